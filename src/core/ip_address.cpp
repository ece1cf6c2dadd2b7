/*
 * Reads dotted IPv4 text leniently. IP2Int splits at dots and lowestByte reduces each of the first
 * four parts to one byte; any part that is not a decimal integer leaves the caller's fallback
 * octets in place.
 */
#include "core/ip_address.h"

#include <optional>
#include <vector>

namespace pelorin {
namespace {

// The lowest byte of a decimal integer of any length, with an optional sign; nothing when the
// part is not a decimal integer.
std::optional<std::uint8_t> lowestByte(std::string_view part) {
  bool negative = false;
  if (!part.empty() && (part.front() == '-' || part.front() == '+')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  if (part.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    // Taking the remainder at each digit keeps value below 256, so digit strings of any length
    // cannot overflow; "300" goes 3, 30, 300 % 256 = 44.
    value = (value * 10 + static_cast<unsigned>(c - '0')) % 256;
  }
  // A minus sign gives the two's-complement byte: "-1" gives 255, and the outer % 256 turns "-0"
  // into 0, not 256.
  if (negative) value = (256 - value) % 256;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

tIP IP2Int(std::string_view text, const std::array<std::uint8_t, 4>& fallback) {
  tIP result;
  result.IP = fallback;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The <= lets an empty text pass once. Dropping empty parts lets "1..2.3.4" count as four parts,
  // and parts past the fourth ("1.2.3.4.5") are ignored.
  while (start <= text.size()) {
    const std::size_t dot = text.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
    if (end > start) parts.push_back(text.substr(start, end - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 4) return result;
  std::array<std::uint8_t, 4> octets{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto b = lowestByte(parts[i]);
    if (!b) return result;
    octets[i] = *b;
  }
  result.IP = octets;
  result.IPs = std::string(text.substr(0, 15));
  return result;
}

}  // namespace pelorin
