#include "link/strips.h"

namespace pelorin {
namespace {

constexpr std::size_t RowBytes = 16;

template <std::size_t Rows>
void packRows(const std::array<std::array<std::uint8_t, Rows>, LEDBIGX>& screen, int firstRow, int rows,
              std::uint8_t* out) {
  for (int r = 0; r < rows; ++r) {
    const int y = firstRow + r;
    for (std::size_t i = 0; i < RowBytes; ++i) {
      unsigned byte = 0;
      for (std::size_t b = 0; b < 8; ++b) byte = (byte << 1) | (screen[8 * i + b][y] != 0 ? 1u : 0u);
      out[static_cast<std::size_t>(r) * RowBytes + i] = static_cast<std::uint8_t>(byte);
    }
  }
}

}  // namespace

bool packStrip(const HallScreen& screen, int strip, StripDatagram& out) {
  if (strip < 0 || strip >= StripCount) return false;
  out.fill(0);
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
  const auto rows = r.field(layout::strip::Rows);
  const auto letter = r.u8(0);
  if (!rows || !letter || *letter < 'A' || *letter > 'D' || !startsWithWord(datagram.subspan(1), "SCREEN"))
    return std::nullopt;
  const int strip = *letter - 'A';
  for (int row = 0; row < StripRows; ++row)
    for (std::size_t x = 0; x < LEDBIGX; ++x) {
      const std::uint8_t byte = (*rows)[static_cast<std::size_t>(row) * RowBytes + x / 8];
      screen[x][static_cast<std::size_t>(strip * StripRows + row)] = (byte >> (7 - x % 8)) & 1u;
    }
  return strip;
}

}  // namespace pelorin
