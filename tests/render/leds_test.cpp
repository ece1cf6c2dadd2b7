/*
 * Checks the clipped pixel primitives and block copies of Leds over heap-allocated LedBuffers.
 * Writes outside a board, hall screen or plane do nothing, reads there return 0, and only a
 * value's low byte is kept. The copy tests run each library copy beside a pixel-by-pixel reference
 * built only from Pixel, PixelBig, PixelBigPlane and their reads. Both run on two identically
 * patterned buffer sets, and whole arrays are compared, so a copy that writes outside its clipped
 * area also fails.
 */
#include "render/leds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace pelorin {
namespace {

class LedsTest : public ::testing::Test {
 protected:
  // Declared before leds because members are initialised in declaration order and Leds binds to
  // *buffers when it is built.
  std::unique_ptr<LedBuffers> buffers = std::make_unique<LedBuffers>();
  Leds leds{*buffers};

  // Counts the non-zero pixels of board n, reading every column and row through GetPixel.
  int litBoardPixels(int n) {
    int c = 0;
    for (int x = 0; x < LEDX; ++x)
      for (int y = 0; y < LEDY; ++y) c += leds.GetPixel(n, x, y) != 0;
    return c;
  }
};

TEST_F(LedsTest, OutOfRangeWritesDoNothingAndReadsAreDark) {
  // The test treats slots 0 and 13, column -1 or 128 and row 48 as outside a board, row 128 as
  // outside a hall screen, and row 1024 or column 128 as outside a plane.
  leds.Pixel(0, 5, 5, 1);
  leds.Pixel(13, 5, 5, 1);
  leds.Pixel(1, -1, 0, 1);
  leds.Pixel(1, 128, 0, 1);
  leds.Pixel(1, 0, 48, 1);
  leds.PixelBig(1, 0, 128, 1);
  leds.PixelBigPlane(1, 0, 1024, 1);
  leds.PixelBigPlane(1, 128, 0, 1);
  // Only boards are scanned: every one must still be dark, so no stray write landed on a
  // neighbouring slot or row.
  for (int n = 1; n <= LEDSlots; ++n) EXPECT_EQ(litBoardPixels(n), 0) << n;
  struct Read {
    int slot, x, y;
  };
  for (Read r : {Read{1, 128, 0}, Read{1, 0, 48}, Read{0, 0, 0}, Read{13, 0, 0}, Read{1, -1, 0}})
    EXPECT_EQ(leds.GetPixel(r.slot, r.x, r.y), 0);
  EXPECT_EQ(leds.GetPixelBigPlane(1, 0, 1024), 0);
  EXPECT_EQ(leds.GetPixelBigPlane(13, 0, 0), 0);
}

TEST_F(LedsTest, OnlyTheLowByteIsStored) {
  // 258 is 0x102, so the stored byte is 2; the screen array is read directly to see the byte
  // itself rather than a clipped read.
  leds.PixelBig(1, 0, 0, 258);
  EXPECT_EQ(buffers->LEDBig[1].screen[0][0], 2);
  leds.Pixel(12, 127, 47, 256);
  EXPECT_EQ(leds.GetPixel(12, 127, 47), 0);  // 256 stores 0: dark
  // 0x1FF keeps 0xFF, read back as 255 at the plane's last column and row.
  leds.PixelBigPlane(2, 127, 1023, 0x1FF);
  EXPECT_EQ(leds.GetPixelBigPlane(2, 127, 1023), 255);
}

TEST_F(LedsTest, CopyRectReachingPastTheEdgeDarkensTheDestination) {
  // Board 2 starts fully lit, so every pixel the copy writes dark shows up as a 0.
  for (int x = 0; x < LEDX; ++x)
    for (int y = 0; y < LEDY; ++y) leds.Pixel(2, x, y, 1);
  for (int x = 120; x < LEDX; ++x) leds.Pixel(1, x, 10, 1);
  // Source columns 120..135 of row 10: 120..127 lit, 128..135 off the board and read dark.
  leds.CopyRect(1, 120, 10, 16, 1, 2, 0, 5);
  // Columns 0..7 received the lit source pixels 120..127; columns 8..15 received the dark reads
  // from beyond the board.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(leds.GetPixel(2, x, 5), 1) << x;
  for (int x = 8; x < 16; ++x) EXPECT_EQ(leds.GetPixel(2, x, 5), 0) << x;
  // Column 16 and row 4 lie outside the 16-by-1 destination and keep their 1.
  EXPECT_EQ(leds.GetPixel(2, 16, 5), 1);
  EXPECT_EQ(leds.GetPixel(2, 0, 4), 1);

  leds.CopyRect(1, 0, 0, 0, 5, 2, 0, 0);  // W below 1: nothing
  // A height of -1 also writes nothing, so pixel (0,0) of board 2 stays lit.
  leds.CopyRect(1, 0, 0, 5, -1, 2, 0, 0);
  EXPECT_EQ(leds.GetPixel(2, 0, 0), 1);
}

TEST_F(LedsTest, CopyLED2BIGCopiesHeightPlusOneRows) {
  // Column 7 of board 3 is lit on every row, so the lit count in plane column 7 equals the number
  // of rows that were copied.
  for (int y = 0; y < LEDY; ++y) leds.Pixel(3, 7, y, 1);
  struct Case {
    int height;
    int planeRowsLit;  // counted in column 7 from plane row 100 on
  };
  // Rows 0..height are copied, capped at LEDY, and a height below 1 copies none: height 1 gives 2
  // rows and 10 gives 11. Height 60 copies rows 0..48 (49 rows), but row 48 reads dark, which
  // leaves 48 lit.
  for (Case c : {Case{0, 0}, Case{-5, 0}, Case{1, 2}, Case{10, 11}, Case{60, 48}}) {
    // Cleared per case so the lit rows of earlier cases are not counted again.
    leds.ClearBIGPlane(1);
    leds.CopyLED2BIG(3, c.height, 1, 100);
    int lit = 0;
    for (int y = 0; y < PlaneRows; ++y) lit += leds.GetPixelBigPlane(1, 7, y);
    EXPECT_EQ(lit, c.planeRowsLit) << c.height;
  }
  // Height 60 wrote board row 48, which reads dark, over a lit plane row.
  leds.PixelBigPlane(1, 7, 148, 1);
  leds.CopyLED2BIG(3, 60, 1, 100);
  // Plane row 147 takes board row 47, still lit; row 148 takes the dark board row 48 and loses its
  // 1.
  EXPECT_EQ(leds.GetPixelBigPlane(1, 7, 147), 1);
  EXPECT_EQ(leds.GetPixelBigPlane(1, 7, 148), 0);
}

TEST_F(LedsTest, CopyLED2LEDBIGDropsRowsBelowTheScreen) {
  for (int y = 0; y < LEDY; ++y) leds.Pixel(11, 0, y, 1);
  // Board rows 0..15 map to screen rows 118..133; rows from cLEDBIGY on fall off the screen and
  // are dropped, while those still on it are written.
  leds.CopyLED2LEDBIG(11, 15, 1, 118);
  for (int y = 118; y < cLEDBIGY; ++y) EXPECT_EQ(leds.GetPixelBig(1, 0, y), 1) << y;
  // Row 117 lies above the destination and stays dark.
  EXPECT_EQ(leds.GetPixelBig(1, 0, 117), 0);
}

TEST_F(LedsTest, WholeBufferFillsAndSeparatorLines) {
  // Corners and middle of the hall screen are sampled after the fill.
  leds.SETBIGLED(2);
  for (int x : {0, 64, 127})
    for (int y : {0, 127}) EXPECT_EQ(leds.GetPixelBig(2, x, y), 1);
  leds.ClearBIGLED(2);
  EXPECT_EQ(leds.GetPixelBig(2, 64, 64), 0);

  leds.PixelBigPlane(1, 3, 900, 1);
  leds.ClearBIGPlane(1);
  EXPECT_EQ(leds.GetPixelBigPlane(1, 3, 900), 0);
  // Both separator lines span columns 20..108 inclusive, one on plane row 40 and one on screen row
  // 115.
  leds.LineBIG(1, 40);
  leds.LineLEDBIG(1, 115);
  for (int x = 0; x < LEDBIGX; ++x) {
    const int expected = x >= 20 && x <= 108 ? 1 : 0;
    EXPECT_EQ(leds.GetPixelBigPlane(1, x, 40), expected) << x;
    EXPECT_EQ(leds.GetPixelBig(1, x, 115), expected) << x;
    // The plane rows beside the line stay dark, so the line is one row high.
    EXPECT_EQ(leds.GetPixelBigPlane(1, x, 39) + leds.GetPixelBigPlane(1, x, 41), 0);
  }
}

TEST_F(LedsTest, CopyPlane2BIGWritesTheScrollWindowOnly) {
  // Plane column 5 is lit on every row, so each screen row the window writes shows up lit.
  for (int y = 0; y < PlaneRows; ++y) leds.PixelBigPlane(1, 5, y, 1);
  // The same hall is passed as both hall arguments, with the window starting at plane row 0.
  leds.CopyPlane2BIG(1, 1, 0);
  // Screen rows 0..iLEDBIGY take plane rows top..top+iLEDBIGY; the rows below are not written.
  for (int y = 0; y <= iLEDBIGY; ++y) EXPECT_EQ(leds.GetPixelBig(1, 5, y), 1) << y;
  for (int y = iLEDBIGY + 1; y < cLEDBIGY; ++y) EXPECT_EQ(leds.GetPixelBig(1, 5, y), 0) << y;
  // Rows 114..127 keep what they held.
  leds.PixelBig(1, 9, 120, 1);
  leds.CopyPlane2BIG(1, 1, 0);
  EXPECT_EQ(leds.GetPixelBig(1, 9, 120), 1);
}

// The copies as documented, one pixel at a time through the clipped primitives; the library
// copies whole columns and must come out the same wherever the clipping cuts.
void referenceCopyLED2BIG(Leds& l, int nrLED, int height, int nrBIG, int top, bool toScreen) {
  // As in the library, a height below 1 copies nothing; otherwise rows 0..min(height, LEDY) are
  // copied, so row LEDY is read (dark) and written too.
  if (height < 1) return;
  for (int y = 0; y <= std::min(height, LEDY); ++y)
    for (int x = 0; x < LEDX; ++x) {
      if (toScreen) {
        l.PixelBig(nrBIG, x, top + y, l.GetPixel(nrLED, x, y));
      } else {
        l.PixelBigPlane(nrBIG, x, top + y, l.GetPixel(nrLED, x, y));
      }
    }
}

void referenceCopyPlane2BIG(Leds& l, int nrBIG, int top) {
  // Plane rows top..top+iLEDBIGY fill screen rows 0..iLEDBIGY; a plane row outside the plane reads
  // dark.
  for (int y = 0; y <= iLEDBIGY; ++y)
    for (int x = 0; x < LEDBIGX; ++x) l.PixelBig(nrBIG, x, y, l.GetPixelBigPlane(nrBIG, x, top + y));
}

// Every pixel lit in a pattern that tells rows and columns apart.
void fillPattern(LedBuffers& b) {
  for (int n = 1; n <= LEDSlots; ++n) {
    for (int x = 0; x < LEDX; ++x) {
      for (int y = 0; y < LEDY; ++y)
        b.LEDS[static_cast<std::size_t>(n)].screen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
            static_cast<std::uint8_t>(1 + (x * 7 + y * 3 + n) % 250);
      for (int y = 0; y < PlaneRows; ++y)
        b.LEDBig[static_cast<std::size_t>(n)]
            .plane[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
            static_cast<std::uint8_t>(1 + (x + y * 5 + n) % 250);
      for (int y = 0; y < cLEDBIGY; ++y)
        b.LEDBig[static_cast<std::size_t>(n)]
            .screen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = 255;
    }
  }
}

// Two copies of the same patterned buffers: one for the reference, one for the library.
struct PatternedPair {
  // Separate allocations, so the reference and the library cannot see each other's writes.
  std::pair<std::unique_ptr<LedBuffers>, std::unique_ptr<LedBuffers>> buffers{std::make_unique<LedBuffers>(),
                                                                              std::make_unique<LedBuffers>()};
  Leds reference{*buffers.first};
  Leds library{*buffers.second};
  PatternedPair() {
    fillPattern(*buffers.first);
    fillPattern(*buffers.second);
  }
};

TEST(LedsCopies, ColumnCopiesMatchThePixelByPixelDefinitionWhereverTheyAreClipped) {
  enum class Op { LedToPlane, LedToScreen, PlaneToScreen };
  struct Case {
    const char* name;
    Op op;
    int nrLED, height, nrBIG, top;
  };
  // Tops and heights put the copy inside, across or wholly past each edge; out-of-range board and
  // hall numbers check that those read dark or write nothing.
  const Case cases[] = {
      {
          "inside",
          Op::LedToPlane,
          3,
          20,
          1,
          100,
      },
      {"board row 48 reads dark", Op::LedToPlane, 3, 60, 2, 0},
      {"above the plane", Op::LedToPlane, 4, 30, 1, -5},
      {"past the plane's end", Op::LedToPlane, 4, 48, 1, 1000},
      {"wholly off the plane", Op::LedToPlane, 4, 48, 1, 2000},
      {"unknown board reads dark", Op::LedToPlane, 13, 10, 1, 50},
      {"unknown hall", Op::LedToPlane, 3, 10, 0, 50},
      {"clock line below the screen", Op::LedToScreen, 11, 15, 1, 118},
      {"screen from above", Op::LedToScreen, 11, 15, 2, -10},
      {"window inside the plane", Op::PlaneToScreen, 0, 0, 1, 7},
      {"window past the plane's end", Op::PlaneToScreen, 0, 0, 2, 950},
      {"window above the plane", Op::PlaneToScreen, 0, 0, 1, -3},
  };
  for (const Case& c : cases) {
    PatternedPair pair;
    // expected holds the reference's buffers and actual the library's.
    auto& [expected, actual] = pair.buffers;
    Leds& reference = pair.reference;
    Leds& library = pair.library;
    switch (c.op) {
      case Op::LedToPlane:
        referenceCopyLED2BIG(reference, c.nrLED, c.height, c.nrBIG, c.top, false);
        library.CopyLED2BIG(c.nrLED, c.height, c.nrBIG, c.top);
        break;
      case Op::LedToScreen:
        referenceCopyLED2BIG(reference, c.nrLED, c.height, c.nrBIG, c.top, true);
        library.CopyLED2LEDBIG(c.nrLED, c.height, c.nrBIG, c.top);
        break;
      case Op::PlaneToScreen:
        referenceCopyPlane2BIG(reference, c.nrBIG, c.top);
        // Both hall arguments name the same hall, matching the reference, which copies within one
        // hall.
        library.CopyPlane2BIG(c.nrBIG, c.nrBIG, c.top);
        break;
    }
    // Every hall's whole plane and screen are compared, so a write outside the clipped window or
    // to another hall fails the case.
    for (int n = 1; n <= LEDSlots; ++n) {
      const auto i = static_cast<std::size_t>(n);
      EXPECT_TRUE(expected->LEDBig[i].plane == actual->LEDBig[i].plane) << c.name << ", plane of hall " << n;
      EXPECT_TRUE(expected->LEDBig[i].screen == actual->LEDBig[i].screen)
          << c.name << ", screen of hall " << n;
    }
  }
}

TEST(LedsCopies, CopyRectBetweenBoardsMatchesThePixelByPixelDefinition) {
  struct Case {
    const char* name;
    int src, L, T, W, H, dst, X, Y;
  };
  const Case cases[] = {
      {"box of the scratch board", 12, 0, 14, 127, 16, 3, 0, 14},
      {"source past the right edge", 1, 120, 0, 20, 10, 2, 0, 0},
      {"source above the top", 1, 0, -4, 10, 10, 2, 5, 5},
      {"destination off the left and top", 1, 0, 0, 30, 30, 2, -10, -7},
      {"destination past the bottom", 1, 0, 0, 30, 30, 2, 100, 40},
      {"unknown source reads dark", 0, 0, 0, 40, 40, 2, 3, 3},
      {"unknown destination", 1, 0, 0, 40, 40, 13, 3, 3},
      {"empty", 1, 0, 0, 0, 5, 2, 0, 0},
  };
  for (const Case& c : cases) {
    PatternedPair pair;
    auto& [expected, actual] = pair.buffers;
    Leds& reference = pair.reference;
    Leds& library = pair.library;
    // The reference copies through Pixel and GetPixel, which clip the destination and read dark
    // outside the source.
    for (int ry = 0; ry < c.H; ++ry)
      for (int rx = 0; rx < c.W; ++rx)
        reference.Pixel(c.dst, c.X + rx, c.Y + ry, reference.GetPixel(c.src, c.L + rx, c.T + ry));
    library.CopyRect(c.src, c.L, c.T, c.W, c.H, c.dst, c.X, c.Y);
    for (int n = 1; n <= LEDSlots; ++n) {
      const auto i = static_cast<std::size_t>(n);
      // All boards are compared, not only the destination, so stray writes to another board are
      // caught.
      EXPECT_TRUE(expected->LEDS[i].screen == actual->LEDS[i].screen) << c.name << ", board " << n;
    }
  }
}

}  // namespace
}  // namespace pelorin
