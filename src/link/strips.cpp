/*
 * Turns display pixel buffers into one-bit-per-pixel image datagrams and back. packRows is the
 * shared packer: packStrip uses it for one 32-row slice of a hall screen behind a strip letter and
 * "SCREEN", buildBoardImage for a whole board picture behind "SCREEN". unpackStrip reverses
 * packStrip's layout for a received strip and writes 0 or 1 into each pixel of the rows it names.
 */
#include "link/strips.h"

#include <algorithm>

namespace pelorin {
namespace {

// Bytes per packed row: 128 columns at 8 per byte.
constexpr std::size_t RowBytes = 16;

// The buffers are column-major, so one output byte (8 columns of a row) is built from 8 column
// streams read in row order: sequential reads the compiler can vectorise across rows.
template <std::size_t Rows>
void packRows(const std::array<std::array<std::uint8_t, Rows>, LEDBIGX>& screen, int firstRow, int rows,
              std::uint8_t* out) {
  // Offsets are taken into each column array, so `first` selects the row range; packStrip passes
  // strip * 32, buildBoardImage 0.
  const auto first = static_cast<std::size_t>(firstRow);
  // Byte i of a row holds columns 8i..8i+7. For example, a lit pixel at x = 10 lands in byte 1
  // through c2, as 0x20.
  for (std::size_t i = 0; i < RowBytes; ++i) {
    const std::uint8_t* c0 = screen[8 * i + 0].data() + first;
    const std::uint8_t* c1 = screen[8 * i + 1].data() + first;
    const std::uint8_t* c2 = screen[8 * i + 2].data() + first;
    const std::uint8_t* c3 = screen[8 * i + 3].data() + first;
    const std::uint8_t* c4 = screen[8 * i + 4].data() + first;
    const std::uint8_t* c5 = screen[8 * i + 5].data() + first;
    const std::uint8_t* c6 = screen[8 * i + 6].data() + first;
    const std::uint8_t* c7 = screen[8 * i + 7].data() + first;
    // Built into a contiguous block first (this loop vectorises), then spread to the rows.
    std::array<std::uint8_t, 64> block{};
    // Caps the rows at the block's 64. A strip needs 32 and a board its LEDY rows, so neither is
    // cut.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(rows), block.size());
    for (std::size_t r = 0; r < n; ++r) {
      block[r] = static_cast<std::uint8_t>((c0[r] != 0 ? 0x80u : 0u) | (c1[r] != 0 ? 0x40u : 0u) |
                                           (c2[r] != 0 ? 0x20u : 0u) | (c3[r] != 0 ? 0x10u : 0u) |
                                           (c4[r] != 0 ? 0x08u : 0u) | (c5[r] != 0 ? 0x04u : 0u) |
                                           (c6[r] != 0 ? 0x02u : 0u) | (c7[r] != 0 ? 0x01u : 0u));
    }
    // Row r's byte i goes to out[r * 16 + i], which is the row-major wire order.
    for (std::size_t r = 0; r < n; ++r) out[r * RowBytes + i] = block[r];
  }
}

}  // namespace

bool packStrip(const HallScreen& screen, int strip, StripDatagram& out) {
  if (strip < 0 || strip >= StripCount) return false;
  // Clearing first leaves no bytes from the previous strip in reused storage.
  out.fill(0);
  // Strip 0..3 becomes 'A'..'D' at byte 0. For example, strip 2 is "CSCREEN" and carries rows
  // 64..95.
  out[0] = static_cast<std::uint8_t>('A' + strip);
  ByteWriter(out).ascii(1, "SCREEN");
  packRows(screen, strip * StripRows, StripRows, out.data() + layout::strip::Rows.offset);
  return true;
}

Datagram<BoardImageLength> buildBoardImage(const BoardScreen& screen) {
  Datagram<BoardImageLength> d{};
  ByteWriter(d).ascii(0, "SCREEN");
  packRows(screen, 0, LEDY, d.data() + layout::board::Rows.offset);
  return d;
}

std::optional<int> unpackStrip(std::span<const std::uint8_t> datagram, HallScreen& screen) {
  const ByteReader r(datagram);
  // Nothing comes back unless the datagram reaches the end of the rows field, so a short datagram
  // fails here before any pixel is written.
  const auto rows = r.field(layout::strip::Rows);
  const auto letter = r.u8(0);
  // The letter must be A..D and the word "SCREEN" must follow it from byte 1.
  if (!rows || !letter || *letter < 'A' || *letter > 'D' || !startsWithWord(datagram.subspan(1), "SCREEN"))
    return std::nullopt;
  const int strip = *letter - 'A';
  for (int row = 0; row < StripRows; ++row)
    for (std::size_t x = 0; x < LEDBIGX; ++x) {
      const std::uint8_t byte = (*rows)[static_cast<std::size_t>(row) * RowBytes + x / 8];
      // Pixels come back as 0 or 1, not as the packer's original non-zero values. For example, x =
      // 10 reads byte 1 shifted right by 7 - 2 = 5.
      screen[x][static_cast<std::size_t>(strip * StripRows + row)] = (byte >> (7 - x % 8)) & 1u;
    }
  return strip;
}

}  // namespace pelorin
