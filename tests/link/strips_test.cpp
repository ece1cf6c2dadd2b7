/*
 * Checks how a HallScreen is cut into four datagrams of 32 rows each and put back together.
 * packStrip writes the letter 'A' plus the strip index, then "SCREEN", then one bit per pixel with
 * the leftmost pixel in bit 7. unpackStrip undoes packStrip. buildBoardImage's layout is checked
 * for one fully lit row.
 */
#include "link/strips.h"

#include <gtest/gtest.h>

#include <memory>

namespace pelorin {
namespace {

struct Lit {
  int x, y;
  std::uint8_t value;
};

// Pixel (x, y) lands in strip y/32, at byte 10 + 16*(y%32) + x/8 and bit 7 - x%8. For example,
// (16, 95) gives strip 2, byte 10 + 496 + 2 = 508, and bit 7, which is 0x80.
TEST(Strips, OnePixelLandsInItsStripAtItsBit) {
  struct Case {
    Lit pixel;
    int strip;
    std::size_t offset;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {{0, 32, 1}, 1, 10, 0x80},      // top-left of strip B: bit 7 of the first byte
      {{127, 127, 1}, 3, 521, 0x01},  // bottom-right: the last byte's bit 0
      {{9, 0, 255}, 0, 11, 0x40},     // any non-zero value is a set bit
      {{16, 95, 2}, 2, 10 + 16 * 31 + 2, 0x80},
  };
  for (const auto& c : cases) {
    auto screen = std::make_unique<HallScreen>();
    (*screen)[c.pixel.x][c.pixel.y] = c.pixel.value;
    for (int s = 0; s < StripCount; ++s) {
      StripDatagram d{};
      ASSERT_TRUE(packStrip(*screen, s, d));
      EXPECT_EQ(d[0], 'A' + s);
      EXPECT_EQ(std::string(d.begin() + 1, d.begin() + 7), "SCREEN");
      // Bytes 7 to 9, between the header and the pixel data, must stay zero as well.
      for (std::size_t i = 7; i < d.size(); ++i) {
        const std::uint8_t expected = (s == c.strip && i == c.offset) ? c.byte : 0;
        ASSERT_EQ(d[i], expected) << "pixel " << c.pixel.x << "," << c.pixel.y << " strip " << s << " byte "
                                  << i;
      }
    }
  }
}

// An index outside 0..3 is refused, and the datagram is left as it was, so its first byte still
// reads 0x55.
TEST(Strips, OutOfRangeStripIsNotBuilt) {
  const auto screen = std::make_unique<HallScreen>();
  StripDatagram d{};
  d.fill(0x55);
  EXPECT_FALSE(packStrip(*screen, -1, d));
  EXPECT_FALSE(packStrip(*screen, 4, d));
  EXPECT_EQ(d[0], 0x55);
}

// Lighting row 47 fills exactly the last 16 bytes (762 to 777), and every byte from 6 up to 761
// stays zero.
TEST(Strips, BoardImageRow47FullyLit) {
  auto board = std::make_unique<BoardScreen>();
  for (int x = 0; x < LEDX; ++x) (*board)[x][47] = 1;
  const auto d = buildBoardImage(*board);
  ASSERT_EQ(d.size(), 778u);
  EXPECT_EQ(std::string(d.begin(), d.begin() + 6), "SCREEN");
  for (std::size_t i = 6; i < 762; ++i) ASSERT_EQ(d[i], 0) << i;
  for (std::size_t i = 762; i < 778; ++i) EXPECT_EQ(d[i], 0xFF) << i;
}

// The pattern lights about one pixel in five, so a strip packed into the wrong place would show up
// in the final comparison.
TEST(Strips, UnpackingTheFourStripsGivesTheScreenBack) {
  auto screen = std::make_unique<HallScreen>();
  for (int x = 0; x < LEDBIGX; ++x)
    for (int y = 0; y < cLEDBIGY; ++y) (*screen)[x][y] = static_cast<std::uint8_t>((x * 7 + y * 3) % 5 == 0);
  auto back = std::make_unique<HallScreen>();
  for (int s = 0; s < StripCount; ++s) {
    StripDatagram d{};
    ASSERT_TRUE(packStrip(*screen, s, d));
    EXPECT_EQ(unpackStrip(d, *back), s);
    // A datagram one byte short of the full 522 is refused with no strip index.
    EXPECT_FALSE(unpackStrip(std::span(d).first(521), *back).has_value());
  }
  EXPECT_EQ(*back, *screen);
}

}  // namespace
}  // namespace pelorin
