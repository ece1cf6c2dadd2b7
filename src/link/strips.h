#pragma once
// Image datagrams of the displays: a hall display's 128 x 128 screen goes as four 32-row strips
// ("ASCREEN".."DSCREEN", 522 bytes), a bay board's 128 x 48 picture as one "SCREEN" (778 bytes).
// One bit per pixel, 16 bytes per row, the leftmost column of each byte in bit 7; a bit is set
// exactly when the buffer pixel is non-zero.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "link/datagrams.h"
#include "render/led_buffers.h"

namespace pelorin {

inline constexpr int StripCount = 4;
inline constexpr int StripRows = 32;
inline constexpr std::size_t StripLength = 522;
inline constexpr std::size_t BoardImageLength = 778;
using HallScreen = std::array<std::array<std::uint8_t, cLEDBIGY>, LEDBIGX>;  // [x][y]
using BoardScreen = std::array<std::array<std::uint8_t, LEDY>, LEDX>;        // [x][y]
using StripDatagram = Datagram<StripLength>;

static_assert(layout::strip::Rows.end() == StripLength && StripRows * 16 == layout::strip::Rows.size);
static_assert(layout::board::Rows.end() == BoardImageLength && LEDY * 16 == layout::board::Rows.size);

// Strip `strip` (0..3: A..D) of a hall screen into `out`; false (nothing written) outside 0..3.
bool packStrip(const HallScreen& screen, int strip, StripDatagram& out);
[[nodiscard]] Datagram<BoardImageLength> buildBoardImage(const BoardScreen& screen);

// The other way round, for whatever stands in for a display: which strip a datagram is and its
// rows unpacked into `screen`. Nothing for a datagram that is no strip or is shorter than one.
[[nodiscard]] std::optional<int> unpackStrip(std::span<const std::uint8_t> datagram, HallScreen& screen);

}  // namespace pelorin
