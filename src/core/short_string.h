#pragma once
// Fixed-length single-byte strings of the files and the wire: one length byte, then N bytes of
// Windows-1250 text. Only `len` bytes count; the rest is written as zero. A length byte larger
// than N (a damaged file) is read as N.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cp1250.h"

namespace pelorin {

template <std::size_t N>
struct ShortString {
  static_assert(N >= 1 && N <= 255);
  std::uint8_t len = 0;
  std::array<char, N> chars{};

  static constexpr std::size_t capacity = N;

  // The Windows-1250 bytes of the text.
  [[nodiscard]] std::string_view bytes() const { return {chars.data(), std::min<std::size_t>(len, N)}; }
  [[nodiscard]] std::string utf8() const { return cp1250::toUtf8(bytes()); }
  [[nodiscard]] bool empty() const { return len == 0; }

  // Stores Windows-1250 bytes, cut to N; the bytes after the text become zero.
  void assign(std::string_view cp1250bytes) {
    const std::size_t n = std::min(cp1250bytes.size(), N);
    chars.fill(0);
    std::memcpy(chars.data(), cp1250bytes.data(), n);
    len = static_cast<std::uint8_t>(n);
  }
  void setUtf8(std::string_view utf8) { assign(cp1250::fromUtf8(utf8)); }

  // Copies from a string of another capacity, cutting to N.
  template <std::size_t M>
  void assign(const ShortString<M>& other) {
    assign(other.bytes());
  }

  // A damaged length byte is clamped to N and the unused bytes are zeroed.
  void sanitize() { assign(std::string(bytes())); }

  // Only the length byte is clamped; the bytes are left as they are (cheap, for whole files).
  void clampLength() {
    if (len > N) len = static_cast<std::uint8_t>(N);
  }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.bytes() == b.bytes(); }
};

// A one-byte boolean of the files: 0 false, any other value true.
struct Bool8 {
  std::uint8_t raw = 0;
  constexpr Bool8() = default;
  constexpr Bool8(bool b) : raw(b ? 1 : 0) {}  // NOLINT(google-explicit-constructor): reads like bool
  constexpr operator bool() const { return raw != 0; }  // NOLINT(google-explicit-constructor)
};
static_assert(sizeof(Bool8) == 1);

}  // namespace pelorin
