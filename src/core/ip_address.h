#pragma once
// One IPv4 address as the settings and the own-address choice keep it: four octets and the
// dotted text it was made from.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin {

struct tIP {
  std::array<std::uint8_t, 4> IP{};  // octets in dotted order
  std::string IPs;                   // the dotted text, at most 15 characters
  friend bool operator==(const tIP&, const tIP&) = default;
};

// Reads a dotted address text. The text is split at every "." with empty parts dropped; with at
// least four parts whose first four are decimal integers, each of those gives its lowest byte
// (300 gives 44) and the text (cut to 15 characters) is kept. Anything else keeps the octets of
// `fallback` and leaves the text empty. Never throws.
[[nodiscard]] tIP IP2Int(std::string_view text, const std::array<std::uint8_t, 4>& fallback);

}  // namespace pelorin
