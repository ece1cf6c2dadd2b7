/*
 * Converts between Windows-1250 bytes and Unicode through one table, kHigh, for the upper half of
 * the code page. toUnicode reads it directly, and fromUnicode reads a reverse table built from it
 * at compile time. Text leaves through appendUtf8 or toUtf16 and comes in through decodeUtf8.
 * fromUtf8 chains decodeUtf8 and fromUnicode, so any code point without a byte, U+FFFD included,
 * becomes '?'.
 */
#include "core/cp1250.h"

#include <array>

namespace pelorin::cp1250 {
namespace {

// Code points of the bytes 0x80..0xFF; below 0x80 the code page is ASCII.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Built during constant evaluation, so every kHigh entry must be below the table's size, or the
// constexpr kReverse fails to compile.
struct Reverse {
  // A 0 entry means no byte, which is why fromUnicode answers code point 0 before the lookup.
  std::array<std::uint8_t, 0x2200> table{};  // code point -> byte, 0 where none (covers U+0000..U+21FF)
  constexpr Reverse() {
    for (unsigned i = 0; i < 128; ++i) table[i] = static_cast<std::uint8_t>(i);
    // Runs after the ASCII loop, so an upper-half entry that lands on an already set slot
    // overwrites it.
    for (unsigned i = 0; i < 128; ++i) table[kHigh[i]] = static_cast<std::uint8_t>(0x80 + i);
  }
};
constexpr Reverse kReverse{};

}  // namespace

char32_t toUnicode(std::uint8_t byte) { return byte < 0x80 ? char32_t{byte} : char32_t{kHigh[byte - 0x80u]}; }

std::optional<std::uint8_t> fromUnicode(char32_t cp) {
  if (cp == 0) return std::uint8_t{0};
  // Code points past the table, such as U+FFFD at 0xFFFD, have no byte.
  if (cp >= kReverse.table.size()) return std::nullopt;
  const std::uint8_t b = kReverse.table[cp];
  if (b == 0) return std::nullopt;
  return b;
}

// The lead byte's prefix tells the sequence length. For example, U+00E9 takes the two-byte branch:
// 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F) gives 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string toUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) appendUtf8(out, toUnicode(b));
  return out;
}

std::string toUtf8(std::string_view bytes) {
  // The chars are read as unsigned bytes, so those at 0x80 or above index kHigh instead of turning
  // negative.
  return toUtf8(std::span{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::u16string toUtf16(std::span<const std::uint8_t> bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // kHigh holds char16_t, so every result fits one UTF-16 unit and the cast loses nothing.
  for (std::uint8_t b : bytes) out.push_back(static_cast<char16_t>(toUnicode(b)));
  return out;
}

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // Each refusal consumes one byte only, so the bytes after it are looked at again as possible
      // leads.
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The last continuation sits at i+extra and must lie inside the string. For example,
    // "\xE2\x82" at the end yields U+FFFD, then 0x82 alone yields a second one.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {  // sequence cut off by the end
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // A lead of 0xF4 with a continuation above 0x8F gives more than 0x10FFFF, which the next test
    // catches.
    const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string fromUtf8(std::string_view utf8) {
  std::string out;
  // decodeUtf8 yields at most one code point per input byte, so the output is never longer than
  // this.
  out.reserve(utf8.size());
  for (char32_t cp : decodeUtf8(utf8)) {
    const auto b = fromUnicode(cp);
    out.push_back(b ? static_cast<char>(*b) : '?');
  }
  return out;
}

}  // namespace pelorin::cp1250
