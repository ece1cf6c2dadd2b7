#include "render/board_pages.h"

#include "render/render_fixture.h"

namespace pelorin {
namespace {

using test::litSpan;
using test::rowText;
using test::Span;

// Box glyphs: the 16-row fonts are 6 wide (5 lit) and 14 high, the 8-row fonts 4 wide (3 lit)
// and 7 high.
class BoardPagesTest : public test::RendererTest {};

// "St:n" right-aligned in an 18-wide box: 24 wide, so it starts 6 left of the box.
constexpr const char* BayBox = "#####.#####.#####.";

TEST_F(BoardPagesTest, ClockAndDateTimePagesAreCentredInTheTopBox) {
  struct Case {
    int page;
    int hour, minute, second;
    Span columns;
  };
  r.inputs.infoBar.lData = u"10.05.2016";
  const Case cases[] = {
      {PageClock, 8, 5, 9, {43, 83}},      // "8:05:09": 42 wide
      {PageClock, 10, 0, 0, {40, 86}},     // "10:00:00": 48 wide
      {PageDateTime, 8, 5, 9, {13, 113}},  // "10.05.2016   8:05": 102 wide
      {PageDateTime, 23, 59, 0, {10, 116}},
  };
  for (const Case& c : cases) {
    clock.set(fromCivil(2016, 5, 10, c.hour, c.minute, c.second));
    board(4).ShowType = static_cast<std::uint8_t>(c.page);
    r.pages.EngineRefreshLED(4);
    // (16 - 14) / 2 = 1 from the box top at -1: glyph rows 0..13 on board rows 0..13.
    EXPECT_EQ(litSpan(board(4), 0, 47), c.columns) << c.page << " " << c.hour;
    EXPECT_EQ(litSpan(board(4), 0, 0), c.columns);
    EXPECT_EQ(litSpan(board(4), 14, 47), Span{});
  }
}

TEST_F(BoardPagesTest, ABoardIsDrawnAnewWhenWhatItShowsChanges) {
  // A "1" with a dark top row, so that the clock's second shows on the board.
  flash->font16[1].data[u'1'][0] = 0;
  board(4).ShowType = PageClock;
  r.pages.EngineRefreshLED(4);  // 8:05:09
  const auto at09 = board(4).screen;
  previews.clear();
  r.pages.EngineRefreshLED(4);
  EXPECT_EQ(board(4).screen, at09);
  EXPECT_EQ(previews.size(), 1U);  // the preview still hears of every redraw

  clock.set(fromCivil(2016, 5, 10, 8, 5, 10));
  r.pages.EngineRefreshLED(4);
  const auto at10 = board(4).screen;
  EXPECT_NE(at10, at09);

  // What else drew on the board is drawn over.
  board(4).screen[0][47] = 1;
  r.pages.EngineRefreshLED(4);
  EXPECT_EQ(board(4).screen, at10);

  // Once the renderer is told the graphic data changed, the same time is drawn in the new glyphs.
  flash->font16[1].data[u'0'][0] = 0;
  r.drawn.forget();
  r.pages.EngineRefreshLED(4);
  EXPECT_NE(board(4).screen, at10);
}

TEST_F(BoardPagesTest, WeatherPageHasThreeCentredLines) {
  r.inputs.infoBar.lTemp = u"12.5°C";
  r.inputs.infoBar.lWilgoc = u"77%";
  r.inputs.infoBar.lCisnienie = u"1013hPa";
  board(2).ShowType = PageWeather;
  r.pages.EngineRefreshLED(2);
  EXPECT_EQ(litSpan(board(2), 0, 6), (Span{28, 98}));   // 18 glyphs
  EXPECT_EQ(litSpan(board(2), 9, 15), (Span{36, 90}));  // "Wilgotność 77%": 14 glyphs
  EXPECT_EQ(litSpan(board(2), 18, 24), (Span{30, 96}));
  EXPECT_EQ(litSpan(board(2), 7, 8), Span{});
  EXPECT_EQ(litSpan(board(2), 25, 47), Span{});
}

TEST_F(BoardPagesTest, OneRunBoardLayout) {
  addRun(5, 8, 0, "Kraków", 2, "X");
  board(5).ShowType = PageWeather;  // a running run overrides the page
  r.pages.EngineRefreshLED(5);
  const sLED& b = board(5);
  EXPECT_EQ(litSpan(b, 0, 13, 0, 17), (Span{0, 4}));     // pictogram, glyph 5 of fnt16_2
  EXPECT_EQ(litSpan(b, 0, 13, 18, 59), (Span{18, 40}));  // "8:00"
  EXPECT_EQ(litSpan(b, 2, 8, 60, 109), (Span{60, 98}));  // "pospieszny" in fnt8_3
  EXPECT_EQ(litSpan(b, 9, 13, 41, 109), Span{});
  EXPECT_EQ(litSpan(b, 15, 27), (Span{45, 79}));  // "Kraków" centred in (0, 14, 127, 16)
  EXPECT_EQ(litSpan(b, 14, 14), Span{});
  EXPECT_EQ(rowText(b, 30, 0, 32), "##.#####.#####.#####.#####.#####.");  // "przez " then "X" at 27
  EXPECT_EQ(litSpan(b, 29, 41), (Span{0, 31}));  // the destination's last row is row 28
  EXPECT_EQ(litSpan(b, 42, 47), Span{});
  for (int y = 2; y <= 13; ++y) EXPECT_EQ(rowText(b, y, 110, 127), BayBox) << y;
  EXPECT_EQ(litSpan(b, 0, 1, 110, 127), Span{});
  EXPECT_EQ(b.przezPos, 27);
  EXPECT_EQ(b.przezWidth, 6);
  EXPECT_EQ(previews, (std::vector<std::pair<PreviewKind, int>>{{PreviewKind::Board, 5}}));
}

TEST_F(BoardPagesTest, OneRunBoardOfTypeZeroOrUnknownHasNoAbbreviationAndNoViaLabel) {
  for (int typ : {0, 9}) {
    schedules->slot(5)->Count = 0;
    addRun(5, 8, 0, "A", typ);
    r.pages.EngineRefreshLED(5);
    EXPECT_EQ(litSpan(board(5), 0, 13, 41, 109), Span{}) << typ;
    EXPECT_EQ(litSpan(board(5), 29, 47), Span{}) << typ;  // no via text, no "przez "
    EXPECT_EQ(rowText(board(5), 2, 110, 127), BayBox);
  }
}

TEST(RunTypeAbbreviationTest, DocumentedTextsAndNoneForUnknownTypes) {
  struct Case {
    int typ;
    std::u16string_view oneRun, twoRun;
  };
  for (const Case& c :
       {Case{0, u"", u""}, Case{1, u"przyspiesz.", u"przys."}, Case{2, u"pospieszny", u"posp."},
        Case{3, u"eks.", u"eks."}, Case{4, u"kom.", u"kom."}, Case{5, u"", u""}, Case{255, u"", u""},
        Case{-1, u"", u""}}) {
    EXPECT_EQ(oneRunAbbreviation(c.typ), c.oneRun) << c.typ;
    EXPECT_EQ(twoRunAbbreviation(c.typ), c.twoRun) << c.typ;
  }
}

TEST_F(BoardPagesTest, TwoRunBoardHalves) {
  addRun(9, 8, 0, "A", 2);
  addRun(9, 8, 10, "BB", 0);
  addRun(9, 8, 12, "CCCCCCCCCCCC", 0);  // third running run: not shown
  r.pages.EngineRefreshLED(9);
  const sLED& b = board(9);
  EXPECT_EQ(litSpan(b, 0, 9, 0, 62), (Span{0, 62}));     // "odjazd 8:00", 11 glyphs
  EXPECT_EQ(litSpan(b, 2, 8, 63, 127), (Span{63, 81}));  // "posp." and no bay number above
  EXPECT_EQ(litSpan(b, 0, 1, 65, 127), Span{});
  EXPECT_EQ(litSpan(b, 14, 23, 10, 127), (Span{60, 64}));  // "A" centred in (0, 10, 127, 16)
  EXPECT_EQ(litSpan(b, 24, 24), (Span{20, 108}));          // separator
  EXPECT_EQ(litSpan(b, 26, 39, 0, 62), (Span{0, 62}));     // "odjazd 8:10"
  EXPECT_EQ(litSpan(b, 27, 33, 65, 109), Span{});          // type 0: no abbreviation
  EXPECT_EQ(litSpan(b, 40, 47, 10, 109), (Span{57, 67}));  // "BB" centred in (0, 35, 127, 16)
  for (int y = 26; y <= 37; ++y) EXPECT_EQ(rowText(b, y, 110, 127), BayBox) << y;
  EXPECT_EQ(schedules->TrwajaKursy.count, 3);
}

TEST_F(BoardPagesTest, PagesWhenNothingRuns) {
  // Page 4 with a later run: its one-run board; with none: blank.
  addRun(3, 12, 0, "Z");
  board(3).ShowType = PageNextRun;
  r.pages.EngineRefreshLED(3);
  EXPECT_EQ(litSpan(board(3), 0, 13, 18, 59), (Span{18, 46}));  // "12:00"
  clock.set(fromCivil(2016, 5, 10, 13, 0));
  r.pages.EngineRefreshLED(3);
  EXPECT_EQ(test::litCount(board(3)), 0);

  // An unknown page leaves the board and its preview alone.
  board(3).ShowType = 7;
  board(3).screen[1][1] = 1;
  previews.clear();
  r.pages.EngineRefreshLED(3);
  EXPECT_EQ(test::litCount(board(3)), 1);
  EXPECT_TRUE(previews.empty());

  board(3).ShowType = PageBlank;
  r.pages.EngineRefreshLED(3);
  EXPECT_EQ(test::litCount(board(3)), 0);
  EXPECT_EQ(previews.size(), 1U);
}

TEST_F(BoardPagesTest, LongViaTextScrollsTwoPixelsPerRedrawAndWraps) {
  flash->font16[0].width[u'.'] = 5;
  flash->font16[0].width[u'-'] = 4;
  const std::string a16(16, 'a');
  struct Case {
    std::string via;
    int width;
    bool scrolls;
  };
  for (const Case& c : {Case{a16 + "-", 100, false}, Case{a16 + ".", 101, true}}) {
    schedules->slot(1)->Count = 0;
    addRun(1, 8, 0, "K", 0, c.via);
    board(1).przezPos = 27;
    std::vector<int> positions;
    for (int i = 0; i < 60; ++i) {
      r.pages.EngineRefreshLED(1);
      positions.push_back(board(1).przezPos);
    }
    EXPECT_EQ(board(1).przezWidth, c.width);
    if (!c.scrolls) {
      EXPECT_EQ(positions, std::vector<int>(60, 27));
      continue;
    }
    for (int i = 0; i < 53; ++i) EXPECT_EQ(positions[static_cast<std::size_t>(i)], 25 - 2 * i) << i;
    EXPECT_EQ(positions[53], 27);
    EXPECT_EQ(positions[54], 25);
  }
  // At -79 the first copy sits under "przez "; ", " follows at 22 and the second copy at 34.
  board(1).przezPos = -77;
  r.pages.EngineRefreshLED(1);
  ASSERT_EQ(board(1).przezPos, -79);
  EXPECT_EQ(rowText(board(1), 30, 27, 35), ".#####.##");
}

TEST_F(BoardPagesTest, ProgramStartScrollBeginsAtMinusTwo) {
  addRun(2, 8, 0, "K", 0, std::string(20, 'a'));
  r.pages.EngineRefreshLED(2);
  EXPECT_EQ(board(2).przezPos, -2);
}

TEST_F(BoardPagesTest, IndexesThatAreNotInTheScheduleGiveBlankBoards) {
  addRun(6, 8, 0, "A");
  addRun(6, 8, 1, "B");
  schedules->slot(6)->Harmo[1].used = false;
  for (int k : {0, -1, 2, 3, 101, 255}) {
    board(6).screen[0][0] = 1;
    r.pages.LEDDrawRelacja(6, k);
    EXPECT_EQ(test::litCount(board(6)), 0) << k;
  }
  // Running-entry indexes that point outside the schedule are not read.
  schedules->TrwajaKursy.count = 2;
  schedules->TrwajaKursy.harmo[0] = 200;
  schedules->TrwajaKursy.harmo[1] = 0;
  r.pages.LEDDrawTrwajaceKursy(6);
  EXPECT_EQ(test::litCount(board(6)), 0);
  // Bays outside 1..9 are not redrawn, and the preview hook hears only of bays 1..9.
  for (int bay : {0, 10, 12, 13, -1}) r.pages.EngineRefreshLED(bay);
  EXPECT_EQ(previews.size(), 7U);
  for (int board : {0, 12}) r.pages.LEDDrawZegar(board);
  r.hall.LEDBIGSToImg(3);
  EXPECT_EQ(previews.size(), 7U);
}

}  // namespace
}  // namespace pelorin
