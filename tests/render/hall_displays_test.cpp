#include "render/hall_displays.h"

#include <functional>
#include <memory>
#include <vector>

#include "render/led_renderer.h"
#include "render/render_fixture.h"

namespace pelorin {
namespace {

using test::Span;

class HallDisplaysTest : public test::RendererTest {
 protected:
  // Lights board `bay` in column `x` from row 1 down to its lowest row `lowest` (content height
  // lowest + 3).
  void lightBoard(int bay, int lowest, int x) {
    for (int y = 1; y <= lowest; ++y) r.leds.Pixel(bay, x, y, 1);
  }
  int planeLit(int d, int x) {
    int n = 0;
    for (int y = 0; y < PlaneRows; ++y) n += r.leds.GetPixelBigPlane(d, x, y);
    return n;
  }
  Span screenRowSpan(int d, int y) {
    Span s;
    for (int x = 0; x < LEDBIGX; ++x)
      if (r.leds.GetPixelBig(d, x, y) != 0) {
        if (s.left < 0) s.left = x;
        s.right = x;
      }
    return s;
  }
};

TEST_F(HallDisplaysTest, ContentHeight) {
  struct Case {
    int x, y;
    int height;
  };
  for (Case c : {Case{0, 47, 50}, Case{127, 1, 4}, Case{5, 0, 0}, Case{64, 20, 23}}) {
    r.leds.ClearLED(1);
    r.leds.Pixel(1, c.x, c.y, 1);
    EXPECT_EQ(r.hall.contentHeight(1), c.height) << c.y;
  }
  r.leds.ClearLED(1);
  EXPECT_EQ(r.hall.contentHeight(1), 0);
}

TEST_F(HallDisplaysTest, BayFiveGoesToTheLowerSideAndToDisplayTwoOnATie) {
  struct Case {
    int left, right;  // lowest lit row of bay 1 and of bay 6
    int displayOfBay5;
  };
  for (Case c : {Case{17, 17, 2}, Case{10, 30, 1}, Case{30, 10, 2}}) {
    for (int bay = 1; bay <= 9; ++bay) r.leds.ClearLED(bay);
    // Columns left of the separators, which span 20..108.
    lightBoard(1, c.left, 10);
    lightBoard(5, 5, 12);
    lightBoard(6, c.right, 14);
    r.hall.CreateBigLEDS();
    EXPECT_EQ(planeLit(c.displayOfBay5, 12), 5) << c.left << "/" << c.right;
    EXPECT_EQ(planeLit(3 - c.displayOfBay5, 12), 0);
    EXPECT_EQ(planeLit(1, 10), c.left);
    EXPECT_EQ(planeLit(2, 14), c.right);
  }
}

TEST_F(HallDisplaysTest, BoardsStackWithSeparatorsAndBlankBoardsAreLeftOut) {
  lightBoard(2, 17, 3);      // content height 20
  r.leds.Pixel(3, 9, 0, 1);  // lit only in row 0: left out
  lightBoard(4, 7, 5);       // content height 10
  r.hall.CreateBigLEDS();
  const sLEDBIG& d1 = hall(1);
  // Board 2 rows 0..20 at plane rows 1..21, separator at 22, board 4 from 25, separator at 36.
  EXPECT_EQ(d1.planeheight, 24 + 14);
  EXPECT_EQ(r.leds.GetPixelBigPlane(1, 3, 2), 1);   // board row 1
  EXPECT_EQ(r.leds.GetPixelBigPlane(1, 3, 18), 1);  // board row 17
  EXPECT_EQ(r.leds.GetPixelBigPlane(1, 3, 19), 0);
  EXPECT_EQ(r.leds.GetPixelBigPlane(1, 5, 26), 1);  // board 4 row 1
  EXPECT_EQ(r.leds.GetPixelBigPlane(1, 5, 32), 1);  // board 4 row 7
  EXPECT_EQ(planeLit(1, 5), 7);
  EXPECT_EQ(planeLit(1, 9), 0);
  for (int y : {22, 36}) {
    EXPECT_EQ(r.leds.GetPixelBigPlane(1, 20, y) + r.leds.GetPixelBigPlane(1, 108, y), 2) << y;
    EXPECT_EQ(r.leds.GetPixelBigPlane(1, 19, y) + r.leds.GetPixelBigPlane(1, 109, y), 0) << y;
  }
  EXPECT_EQ(planeLit(1, 64), 2);  // only the two separators
  EXPECT_EQ(hall(2).planeheight, 0);
}

TEST_F(HallDisplaysTest, AllBlankShowsOnlyTheClockLineAndSeparator) {
  r.inputs.infoBar.lData = u"10.05.2016";
  hall(1).planeheight = 500;  // whatever was there before
  r.hall.CreateBigLEDS();
  r.hall.LEDBIGDrawDataCzas();
  r.hall.AnimateLedsBig();
  for (int d = 1; d <= 2; ++d) {
    EXPECT_EQ(hall(d).planeheight, 0);
    for (int y = 0; y <= 114; ++y) EXPECT_EQ(screenRowSpan(d, y), Span{}) << y;
    EXPECT_EQ(screenRowSpan(d, 115), (Span{20, 108}));
    EXPECT_EQ(screenRowSpan(d, 116), Span{});
    EXPECT_EQ(screenRowSpan(d, 117), Span{});
    // "10.05.2016   8:05:09": 20 glyphs of 6, centred at 4; glyph rows 0..9 fill rows 118..127.
    for (int y = 118; y <= 127; ++y) EXPECT_EQ(screenRowSpan(d, y), (Span{4, 122})) << y;
  }
  EXPECT_EQ(previews,
            (std::vector<std::pair<PreviewKind, int>>{{PreviewKind::Hall, 1}, {PreviewKind::Hall, 2}}));
}

TEST_F(HallDisplaysTest, ClockLineWiderThanTheScreenIsCutAtBothEnds) {
  r.inputs.infoBar.lData = u"wtorek, 10 maja 2016";  // 20 + 3 + 7 glyphs: 180 wide
  r.hall.LEDBIGDrawDataCzas();
  // Starts at (128 - 180) / 2 = -26: column 0 is inside a glyph, so is column 127.
  EXPECT_EQ(screenRowSpan(1, 120), (Span{0, 127}));
  EXPECT_EQ(r.leds.GetPixelBig(1, 1, 120), 1);
}

TEST_F(HallDisplaysTest, TallStackScrollsAsARingAcrossItsEnd) {
  for (int bay = 1; bay <= 3; ++bay) lightBoard(bay, 37, bay);  // three boards of height 40
  lightBoard(6, 27, 6);                                         // one of height 30
  // Plane row y of display 1 carries y in binary in columns 110..117.
  r.hall.CreateBigLEDS();
  ASSERT_EQ(hall(1).planeheight, 132);
  ASSERT_EQ(hall(2).planeheight, 34);
  for (int y = 0; y <= 132; ++y)
    for (int bit = 0; bit < 8; ++bit)
      if ((y >> bit) & 1) r.leds.PixelBigPlane(1, 110 + bit, y, 1);
  auto planeRowShown = [&](int screenRow) {
    int v = 0;
    for (int bit = 0; bit < 8; ++bit) v |= r.leds.GetPixelBig(1, 110 + bit, screenRow) << bit;
    return v;
  };

  struct Case {
    int planeposBefore;
    int topRow;        // plane row at screen row 0 after the step
    int wrapAtScreen;  // first screen row showing plane row 0, or -1
    int planeposAfter;
  };
  for (Case c : {Case{0, 1, -1, 1}, Case{100, 101, 32, 101}, Case{131, 132, 1, 132}, Case{132, 0, 0, 0}}) {
    hall(1).planepos = c.planeposBefore;
    r.hall.AnimateLedsBig();
    EXPECT_EQ(planeRowShown(0), c.topRow) << c.planeposBefore;
    EXPECT_EQ(hall(1).planepos, c.planeposAfter) << c.planeposBefore;
    if (c.wrapAtScreen > 0) {
      EXPECT_EQ(planeRowShown(c.wrapAtScreen - 1), 132) << c.planeposBefore;
      EXPECT_EQ(planeRowShown(c.wrapAtScreen), 0) << c.planeposBefore;
    }
    for (int y = 0; y <= iLEDBIGY; ++y) {
      const int t = c.planeposBefore + 1;
      const int expected = t + y <= 132 ? t + y : t + y - 133;
      ASSERT_EQ(planeRowShown(y), expected) << c.planeposBefore << " row " << y;
    }
  }
  // Display 2 stays static at plane row 0 and keeps its planepos.
  hall(2).planepos = 7;
  r.hall.AnimateLedsBig();
  EXPECT_EQ(hall(2).planepos, 7);
  EXPECT_EQ(r.leds.GetPixelBig(2, 6, 2), 1);  // board 6 row 1 at plane row 2, screen row 2
  EXPECT_EQ(r.leds.GetPixelBig(2, 6, 29), 0);
}

TEST_F(HallDisplaysTest, ScrollingResumesWhenTheStackGrowsAgain) {
  for (int bay = 1; bay <= 3; ++bay) lightBoard(bay, 37, bay);
  r.hall.CreateBigLEDS();
  hall(1).planepos = 50;
  r.hall.AnimateLedsBig();
  r.leds.ClearLED(3);  // stack shrinks to 88 rows: static, planepos kept
  r.hall.CreateBigLEDS();
  r.hall.AnimateLedsBig();
  EXPECT_EQ(hall(1).planepos, 51);
  EXPECT_EQ(r.leds.GetPixelBig(1, 1, 2), 1);  // plane row 2 at screen row 2
  for (int y = 88; y <= iLEDBIGY; ++y) EXPECT_EQ(screenRowSpan(1, y), Span{}) << y;  // board 3 is gone
  lightBoard(3, 37, 3);
  r.hall.CreateBigLEDS();
  r.hall.AnimateLedsBig();
  EXPECT_EQ(hall(1).planepos, 52);
}

TEST_F(HallDisplaysTest, StackingAgainAfterBoardsChangedGivesWhatStackingThemAfreshGives) {
  struct Case {
    const char* name;
    std::function<void(Leds&)> change;
  };
  const std::vector<Case> cases = {
      {"a pixel inside a bay's rows", [](Leds& l) { l.Pixel(3, 70, 5, 1); }},
      {"two bays, one on each display",
       [](Leds& l) {
         l.Pixel(2, 9, 2, 1);
         l.Pixel(8, 100, 7, 1);
       }},
      {"a bay grows", [](Leds& l) { l.Pixel(3, 4, 30, 1); }},
      {"a bay goes dark", [](Leds& l) { l.ClearLED(7); }},
      {"a dark bay lights", [](Leds& l) { l.Pixel(4, 50, 3, 1); }},
      {"bay 5 changes display", [](Leds& l) { l.Pixel(1, 0, 44, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int bay = 1; bay <= PeronCount; ++bay) r.leds.ClearLED(bay);
    for (int bay : {1, 2, 3, 5, 6, 7, 8, 9}) lightBoard(bay, 8 + bay, bay * 11);
    r.hall.CreateBigLEDS();
    c.change(r.leds);
    r.hall.CreateBigLEDS();

    auto fresh = std::make_unique<LedBuffers>();
    fresh->LEDS = buffers->LEDS;
    LedRenderer f{*fresh, *flash, *schedules, clock};
    f.hall.CreateBigLEDS();
    for (int d = 1; d <= LEDBigCount; ++d) {
      EXPECT_EQ(hall(d).planeheight, fresh->LEDBig[static_cast<std::size_t>(d)].planeheight) << d;
      EXPECT_TRUE(hall(d).plane == fresh->LEDBig[static_cast<std::size_t>(d)].plane) << d;
    }
  }
}

TEST_F(HallDisplaysTest, DarkeningClearsScreensAndPlanes) {
  lightBoard(1, 20, 1);
  r.hall.CreateBigLEDS();
  r.hall.LEDBIGDrawDataCzas();
  r.hall.AnimateLedsBig();
  previews.clear();
  r.hall.ClearHallDisplays();
  for (int d = 1; d <= 2; ++d) {
    for (int y = 0; y < cLEDBIGY; ++y) EXPECT_EQ(screenRowSpan(d, y), Span{}) << y;
    EXPECT_EQ(planeLit(d, 1) + planeLit(d, 64), 0);
  }
  EXPECT_TRUE(previews.empty());  // the previews keep showing the composition

  // Back inside the working hours the same boards are stacked again.
  r.hall.CreateBigLEDS();
  EXPECT_EQ(planeLit(1, 1), 20);
}

}  // namespace
}  // namespace pelorin
