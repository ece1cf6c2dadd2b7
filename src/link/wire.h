#pragma once
// Bounds-checked access to datagram bytes. Every read of a received datagram goes through
// ByteReader, which answers "not there" instead of reading past the end; every datagram is built
// through ByteWriter into a buffer of its fixed length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pelorin {

// One field of a datagram layout: where it starts and how many bytes it takes.
struct WireField {
  std::size_t offset;
  std::size_t size;
  [[nodiscard]] constexpr std::size_t end() const { return offset + size; }
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  [[nodiscard]] bool has(WireField f) const { return f.end() <= bytes_.size(); }

  [[nodiscard]] std::optional<std::uint8_t> u8(std::size_t offset) const {
    if (offset >= bytes_.size()) return std::nullopt;
    return bytes_[offset];
  }
  [[nodiscard]] std::optional<std::uint16_t> u16le(std::size_t offset) const {
    if (!has({offset, 2})) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  [[nodiscard]] std::optional<std::uint32_t> u32le(std::size_t offset) const {
    if (!has({offset, 4})) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[offset]) |
           (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
  }
  // The bytes of a field, or nothing when the datagram ends inside it.
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> field(WireField f) const {
    if (!has(f)) return std::nullopt;
    return bytes_.subspan(f.offset, f.size);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Writes into a caller's buffer; a write that would not fit is a programming error caught by the
// layouts' static checks, and is dropped here rather than written out of bounds.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

  void u8(std::size_t offset, std::uint8_t v) {
    if (offset < bytes_.size()) bytes_[offset] = v;
  }
  void u16le(std::size_t offset, std::uint16_t v) {
    u8(offset, static_cast<std::uint8_t>(v));
    u8(offset + 1, static_cast<std::uint8_t>(v >> 8));
  }
  void u32le(std::size_t offset, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) u8(offset + i, static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void ascii(std::size_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) u8(offset + i, static_cast<std::uint8_t>(text[i]));
  }
  void bytes(std::size_t offset, std::span<const std::uint8_t> src) {
    for (std::size_t i = 0; i < src.size(); ++i) u8(offset + i, src[i]);
  }

 private:
  std::span<std::uint8_t> bytes_;
};

}  // namespace pelorin
