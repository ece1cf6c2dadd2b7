#pragma once
// The one Windows-1250 <-> Unicode conversion of the project. The files and the wire keep
// Windows-1250 bytes; texts become UTF-8 only at the edge of a window or a log.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelorin::cp1250 {

// Unicode code point of a Windows-1250 byte. The five bytes the code page leaves undefined
// (0x81, 0x83, 0x88, 0x90, 0x98) map to themselves, as Windows does.
[[nodiscard]] char32_t toUnicode(std::uint8_t byte);

// Windows-1250 byte of a code point, or nothing when the code page has none.
[[nodiscard]] std::optional<std::uint8_t> fromUnicode(char32_t cp);

[[nodiscard]] std::string toUtf8(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string toUtf8(std::string_view bytes);
[[nodiscard]] std::u16string toUtf16(std::span<const std::uint8_t> bytes);

// UTF-8 to Windows-1250 bytes. A character the code page lacks becomes '?'; a malformed UTF-8
// sequence becomes '?' per byte.
[[nodiscard]] std::string fromUtf8(std::string_view utf8);

// Splits UTF-8 into code points; a malformed byte yields U+FFFD.
[[nodiscard]] std::u32string decodeUtf8(std::string_view utf8);
void appendUtf8(std::string& out, char32_t cp);

}  // namespace pelorin::cp1250
