/*
 * Checks the conversion between UTF-8 and the single-byte code page of the data files, and
 * ShortString, which keeps such bytes behind a length byte with a fixed capacity. Whole strings go
 * through cp1250::fromUtf8 and toUtf8, single characters through toUnicode and fromUnicode.
 */
#include "core/cp1250.h"

#include <gtest/gtest.h>

#include "core/short_string.h"

namespace pelorin {
namespace {

TEST(Cp1250, PolishLettersRoundTrip) {
  const std::string utf8 = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż Łódź °";
  const std::string bytes = cp1250::fromUtf8(utf8);
  // 25 bytes, one for each character: nine capitals, nine small letters, two spaces, the four
  // letters of "Łódź" and the degree sign.
  ASSERT_EQ(bytes.size(), 25u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0xA3);   // Ł
  EXPECT_EQ(static_cast<unsigned char>(bytes[14]), 0xF3);  // ó
  EXPECT_EQ(static_cast<unsigned char>(bytes[24]), 0xB0);  // °
  EXPECT_EQ(cp1250::toUtf8(bytes), utf8);
}

TEST(Cp1250, EveryByteRoundTrips) {
  // toUnicode and fromUnicode must undo each other for all 256 byte values, so no byte is lost or
  // changed by a trip through Unicode.
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = cp1250::toUnicode(static_cast<std::uint8_t>(b));
    const auto back = cp1250::fromUnicode(cp);
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
}

TEST(Cp1250, UnmappableAndMalformedBecomeQuestionMarks) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"日本", "??"},             // no such letters in the code page
      {"a\xC3", "a?"},            // cut-off sequence
      {"\xC0\xAF", "??"},         // overlong
      {"\xED\xA0\x80x", "???x"},  // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(cp1250::fromUtf8(c.in), c.out) << c.in;
}

TEST(ShortString, CutsAndClampsDamagedLength) {
  ShortString<5> s;
  // The cut is made at five code-page bytes, not five UTF-8 bytes, so the result is "Krakó": ó
  // takes one byte in the code page.
  s.setUtf8("Kraków Główny");
  EXPECT_EQ(s.len, 5);
  EXPECT_EQ(s.utf8(), "Krakó");
  s.len = 200;  // a damaged file
  // bytes() keeps to the capacity even while len is out of range, and sanitize() then writes the
  // clamped length back.
  EXPECT_EQ(s.bytes().size(), 5u);
  s.sanitize();
  EXPECT_EQ(s.len, 5);

  ShortString<39> cel;
  ShortString<40> to;
  to.assign(std::string(40, 'x'));
  // Copying between capacities cuts to the smaller one, 40 down to 39.
  cel.assign(to);
  EXPECT_EQ(cel.len, 39);
}

}  // namespace
}  // namespace pelorin
