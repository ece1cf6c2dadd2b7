#include "render/led_text.h"

#include <gtest/gtest.h>

#include "render/font_fixture.h"

namespace pelorin {
namespace {

using test::litSpan;
using test::rowText;

class LedTextTest : public ::testing::Test {
 protected:
  std::unique_ptr<LedBuffers> buffers = std::make_unique<LedBuffers>();
  std::unique_ptr<sflashMono> flash = test::boxFlash();
  Leds leds{*buffers};
  LedText text{leds, *flash};
  const sLED& board(int n) { return buffers->LEDS[static_cast<std::size_t>(n)]; }
};

TEST(Change2PLTest, PolishLettersMapTo128To145AndOthersStay) {
  const std::u16string letters = u"ĄĆĘŁÓŃŚŹŻąćęłóńśźż";
  for (std::size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(Change2PL(letters[i]), 128 + i) << i;
  for (char16_t c : {u'A', u'z', u'°', u'\n', u'Ö', u'\u20AC'}) EXPECT_EQ(Change2PL(c), c);
}

TEST_F(LedTextTest, GlyphCodesComeFromChange2PLAndTheLowByte) {
  text.SetFont(1, fnt8_0);
  // Give the glyphs that "Łódź" must use widths of their own; 211 and 243 (Ó, ó in Latin-1)
  // must not be used.
  auto& f = flash->font8[0];
  f.width[131] = 1;
  f.width[141] = 2;
  f.width[100] = 3;
  f.width[144] = 5;
  f.width[211] = f.width[243] = 50;
  EXPECT_EQ(text.GetWidthText(1, u"Łódź"), 1 + 2 + 3 + 5);
  f.width[0x41] = 9;  // U+0141 is Ł; U+0241 is not Polish and draws glyph 0x41
  EXPECT_EQ(text.GetWidthFont(1, u'\u0241'), 9);
  f.width[176] = 7;
  EXPECT_EQ(text.GetWidthFont(1, u'°'), 7);
}

TEST_F(LedTextTest, MetricsByFontNumber) {
  struct Case {
    int font;
    int width;
    int height;
  };
  for (Case c : {Case{fnt8_3, 4, 7}, Case{fnt16_1, 6, 14}, Case{fnt32_0, 0, 0}, Case{fnt6x8, 7, 7},
                 Case{17, 0, 0}, Case{255, 0, 0}}) {
    text.SetFont(2, c.font);
    EXPECT_EQ(text.GetWidthFont(2, u'x'), c.width) << c.font;
    EXPECT_EQ(text.GetHeightFont(2), c.height) << c.font;
  }
  text.SetFont(2, 256 + fnt8_1);  // the low byte is stored
  EXPECT_EQ(board(2).font, fnt8_1);
  EXPECT_EQ(text.GetWidthText(2, u""), 0);
  // A board outside 1..12: nothing stored, metrics 0.
  text.SetFont(13, fnt8_0);
  EXPECT_EQ(text.GetWidthFont(13, u'x'), 0);
  EXPECT_EQ(text.GetHeightFont(0), 0);
}

TEST_F(LedTextTest, Fnt6x8AdvancesButDrawsNothing) {
  text.SetFont(1, fnt6x8);
  EXPECT_EQ(text.GetWidthText(1, u"abc"), 21);
  text.DrawText(1, 0, 0, u"abc");
  EXPECT_EQ(test::litCount(board(1)), 0);
}

TEST_F(LedTextTest, BitOrderOfEachCellSize) {
  // One lit bit per row; the row says which column it must light.
  flash->font8[1].sizeY = 8;
  flash->font8[1].width[1] = 8;
  flash->font8[1].data[1] = {0x80, 0x01, 0, 0, 0, 0, 0, 0};
  flash->font16[3].sizeY = 2;
  flash->font16[3].width[1] = 16;
  flash->font16[3].data[1][0] = 0x8000;
  flash->font16[3].data[1][1] = 0x0001;
  flash->font32[1].sizeY = 2;
  flash->font32[1].width[1] = 32;
  flash->font32[1].data[1][0] = 0x80000000U;
  flash->font32[1].data[1][1] = 0x1;
  auto& f64 = flash->font64[1];
  f64.sizeY = 4;
  f64.width[1] = 64;
  f64.data[1][0] = std::uint64_t{1} << 63;  // column 62
  f64.data[1][1] = std::uint64_t{1} << 62;  // column 63
  f64.data[1][2] = std::uint64_t{1} << 61;  // column 0
  f64.data[1][3] = 1;                       // column 61
  struct Case {
    int font;
    int row;
    int column;
  };
  for (Case c : {Case{fnt8_1, 0, 0}, Case{fnt8_1, 1, 7}, Case{fnt16_3, 0, 0}, Case{fnt16_3, 1, 15},
                 Case{fnt32_1, 0, 0}, Case{fnt32_1, 1, 31}, Case{fnt64_1, 0, 62}, Case{fnt64_1, 1, 63},
                 Case{fnt64_1, 2, 0}, Case{fnt64_1, 3, 61}}) {
    leds.ClearLED(3);
    text.SetFont(3, c.font);
    text.PutFont(3, 0, 0, u'\x01');
    EXPECT_EQ(litSpan(board(3), c.row, c.row), (test::Span{c.column, c.column}))
        << c.font << " row " << c.row;
  }
}

TEST_F(LedTextTest, WidthAndHeightFromTheFileNeverReadPastTheCell) {
  auto& f = flash->font8[2];
  f.sizeY = 200;
  f.width[7] = 255;
  f.data[7].fill(0xFF);
  text.SetFont(4, fnt8_2);
  EXPECT_EQ(text.PutFont(4, 0, 0, u'\x07'), 255);
  EXPECT_EQ(litSpan(board(4), 0, 47), (test::Span{0, 7}));
  EXPECT_EQ(test::litCount(board(4)), 64);
}

TEST_F(LedTextTest, DrawTextLaysGlyphsOverTheBoard) {
  text.SetFont(1, fnt8_0);
  leds.Pixel(1, 4, 2, 1);  // a lit pixel in the dark spacing column stays lit
  text.DrawText(1, 1, 2, u"ab");
  EXPECT_EQ(rowText(board(1), 2, 0, 10), ".#######...");
  EXPECT_EQ(rowText(board(1), 9, 0, 10), "...........");  // sizeY 7: rows 2..8
  text.DrawText(1, 1, 2, u"ab");
  EXPECT_EQ(rowText(board(1), 2, 0, 10), ".#######...");
  // Off-board pixels are dropped; the advance is still returned.
  EXPECT_EQ(text.PutFont(1, 126, 46, u'x'), 4);
  EXPECT_EQ(rowText(board(1), 47, 124, 127), "..##");
}

TEST_F(LedTextTest, BoxTextIsPlacedWithTruncatingDivisionAndCutAtTheBox) {
  struct Case {
    const char16_t* txt;
    int L, T, W, H;
    bool right;
    test::Span columns;  // lit columns of the box's rows
    int firstRow;        // first lit board row
  };
  // fnt16 glyphs are 6 wide (5 lit), 14 high.
  const Case cases[] = {
      // 3 glyphs = 18 wide in 30: dx 6; (16 - 14) / 2 = 1.
      {u"abc", 10, 5, 30, 16, false, {16, 32}, 6},
      {u"abc", 10, 5, 30, 16, true, {22, 38}, 6},
      // 22 glyphs = 132 wide in 128: dx -2, the text starts at column -2; last column lit 128-...
      {u"aaaaaaaaaaaaaaaaaaaaaa", 0, 20, 128, 16, false, {0, 127}, 21},
      // A right-aligned text wider than its box loses its left part: 4 glyphs (24) in 10.
      {u"abcd", 50, 0, 10, 16, true, {50, 58}, 1},
      // Taller than the box: (10 - 14) / 2 = -2, rows above the box are cut.
      {u"a", 0, 30, 6, 10, false, {0, 4}, 30},
  };
  for (const Case& c : cases) {
    leds.ClearLED(5);
    text.SetFont(5, fnt16_0);
    if (c.right)
      text.DrawTextRightRect(5, c.txt, c.L, c.T, c.W, c.H);
    else
      text.DrawTextMidRect(5, c.txt, c.L, c.T, c.W, c.H);
    EXPECT_EQ(litSpan(board(5), 0, 47), c.columns) << c.L << "," << c.T;
    int first = -1;
    for (int y = 0; y < LEDY && first < 0; ++y)
      if (litSpan(board(5), y, y).left >= 0) first = y;
    EXPECT_EQ(first, c.firstRow) << c.L << "," << c.T;
  }
}

TEST_F(LedTextTest, CentringRoundsTowardZero) {
  // 18 wide in 15: (15 - 18) / 2 = -1, not -2, so the text starts one column left of the box.
  text.SetFont(5, fnt16_0);
  text.DrawTextMidRect(5, u"abc", 20, 0, 15, 16);
  EXPECT_EQ(rowText(board(5), 1, 20, 34), "####.#####.####");
}

TEST_F(LedTextTest, SizeY16AtRowMinusOneDropsTheTopGlyphRow) {
  flash->font16[1].sizeY = 16;
  for (auto& rows : flash->font16[1].data)
    for (int r = 0; r < 16; ++r)
      rows[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(0x8000 >> r % 5);
  text.SetFont(6, fnt16_1);
  text.DrawTextMidRect(6, u"a", 0, -1, 128, 16);
  // dx = (128 - 6) / 2 = 61; board row y shows glyph row y + 1.
  for (int y = 0; y < 15; ++y) EXPECT_EQ(litSpan(board(6), y, y).left, 61 + (y + 1) % 5) << y;
  EXPECT_EQ(litSpan(board(6), 15, 15).left, -1);
}

TEST_F(LedTextTest, OffByOneTextWiderThanTheBox) {
  // 130 wide in 128: starts at L - 1, first and last column cut.
  flash->font16[0].width[u'w'] = 130;
  flash->font16[0].data[u'w'].fill(0xFFFF);
  text.SetFont(7, fnt16_0);
  EXPECT_EQ(text.GetWidthText(7, u"w"), 130);
  text.DrawTextMidRect(7, u"w", 10, 0, 128, 16);
  // The glyph lights its 16 cell columns from x = 9: the box keeps columns 10..24.
  EXPECT_EQ(litSpan(board(7), 0, 15), (test::Span{10, 24}));
}

TEST_F(LedTextTest, BoxOperationsReplaceTheBoxAndLeaveTheRestAlone) {
  for (int x = 0; x < LEDX; ++x)
    for (int y = 0; y < LEDY; ++y) leds.Pixel(8, x, y, 1);
  text.SetFont(8, fnt8_0);
  text.DrawTextMidRect(8, u"", 10, 10, 20, 8);  // empty text: the box is cleared
  EXPECT_EQ(rowText(board(8), 10, 8, 31), "##....................##");
  EXPECT_EQ(rowText(board(8), 17, 8, 31), "##....................##");
  EXPECT_EQ(rowText(board(8), 18, 8, 31), "########################");
  EXPECT_EQ(board(12).font, fnt8_0);  // the scratch board took the font
}

TEST_F(LedTextTest, AllZeroGraphicDataDrawsNothingButStillClearsBoxes) {
  sflashMono empty{};
  LedText blank(leds, empty);
  leds.Pixel(9, 5, 5, 1);
  leds.Pixel(9, 100, 5, 1);
  blank.SetFont(9, fnt16_1);
  EXPECT_EQ(blank.GetWidthText(9, u"12:00"), 0);
  blank.DrawText(9, 0, 0, u"12:00");
  blank.DrawTextMidRect(9, u"12:00", 0, 0, 50, 16);
  EXPECT_EQ(test::litCount(board(9)), 1);
  EXPECT_EQ(leds.GetPixel(9, 100, 5), 1);
}

}  // namespace
}  // namespace pelorin
