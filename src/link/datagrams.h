#pragma once
// The controller protocol on UDP: every datagram the station computer sends to a display
// controller or takes from one, declared once. A datagram starts with a ten-byte head (the ASCII
// command word, its parameter bytes where it has any, zero fill) and carries its payload from
// byte 10; numbers are little-endian; every command has a fixed length and bytes no layout names
// are zero. Builders and parsers below read the same field declarations; nothing is cast from
// wire bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "link/wire.h"
#include "render/led_buffers.h"

namespace pelorin {

inline constexpr std::uint16_t LED_UDP_PORT = 6100;
inline constexpr std::size_t DatagramHeadSize = 10;
inline constexpr std::size_t FlashPageSize = 256;
inline constexpr std::size_t ReplyWorkBufferSize = 1401;  // replies are read in their first 1401 bytes

// The command words, in the order the reply handler tests them where they are replies.
enum class Word : std::uint8_t {
  Test,
  Erase,
  PPage,
  RPage,
  Connect,
  GetInfo,
  GpwmTab,
  GetLight,
  Sdti,
  SpwmTab,
  Show,
  SetIp,
  SetUst,
  Reset,
  Upgrade,
  AScreen,
  BScreen,
  CScreen,
  DScreen,
  Screen,
};

// What the protocol says of one command word. `commandLength` is the length of the datagram the
// station computer sends (0: never sent). `replyLength` is how far the handler reads a reply (0:
// no reply is read); `replyMinimum` the bytes a reply must carry to be taken at all. Between the
// two, the bytes a shorter reply lacks read as 0: a controller that sends a cut reply still has
// it taken, as long as its word and its head (which names the controller) came whole.
struct DatagramKind {
  Word word;
  std::string_view text;
  std::size_t commandLength;
  std::size_t replyLength;
  std::size_t replyMinimum;
};

// clang-format off
inline constexpr std::array<DatagramKind, 20> DatagramKinds{{
    // word          text     command reply minimum
    {Word::Test,     "TEST",       0,   4,   4},
    {Word::Erase,    "ERASE",    266,   5,   5},
    {Word::PPage,    "PPAGE",    266,   5,   5},
    {Word::RPage,    "RPAGE",     10, 266, 266},  // a cut page would be compared as written
    {Word::Connect,  "CONNECT",   10,   8,   8},  // the echoed handle
    {Word::GetInfo,  "GETINFO",   60,  60,  10},
    {Word::GpwmTab,  "GPWMTAB",   10,  26,  10},
    {Word::GetLight, "GETLIGHT",  10,  18,  10},
    {Word::Sdti,     "SDTI",      26,   0,   0},
    {Word::SpwmTab,  "SPWMTAB",   26,   0,   0},
    {Word::Show,     "SHOW",      10,   0,   0},
    {Word::SetIp,    "SETIP",     34,   0,   0},
    {Word::SetUst,   "SETUST",    14,   0,   0},
    {Word::Reset,    "RESET",     10,   0,   0},
    {Word::Upgrade,  "UPGRADE",   10,   0,   0},
    {Word::AScreen,  "ASCREEN",  522,   0,   0},
    {Word::BScreen,  "BSCREEN",  522,   0,   0},
    {Word::CScreen,  "CSCREEN",  522,   0,   0},
    {Word::DScreen,  "DSCREEN",  522,   0,   0},
    {Word::Screen,   "SCREEN",   778,   0,   0},
}};
// clang-format on

[[nodiscard]] constexpr const DatagramKind& kindOf(Word w) {
  for (const auto& k : DatagramKinds)
    if (k.word == w) return k;
  return DatagramKinds[0];
}

// Field layouts (offset, size), one namespace per datagram family.
namespace layout {
inline constexpr WireField Head{0, DatagramHeadSize};
namespace sdti {
inline constexpr WireField Time{10, 16};
}
namespace pwm {  // SPWMTAB and GPWMTAB
inline constexpr WireField Number{7, 1};
inline constexpr WireField Levels{10, 16};
}  // namespace pwm
namespace light {  // GETLIGHT
inline constexpr WireField Number{8, 1};
inline constexpr WireField Level{10, 4};
inline constexpr WireField Adc{14, 4};
}  // namespace light
namespace info {  // GETINFO
inline constexpr WireField Number{7, 1};
inline constexpr WireField RequestRecord{10, 48};
inline constexpr WireField ReplyRecord{10, 50};
}  // namespace info
namespace show {
inline constexpr WireField Status{4, 6};
}
namespace connect {
inline constexpr WireField Handle{7, 1};
}
namespace setip {
inline constexpr WireField Address{5, 4};
inline constexpr WireField Mac{9, 6};
inline constexpr WireField Host{15, 19};  // name bytes and their zero byte
}  // namespace setip
namespace setust {
inline constexpr std::size_t FlashVersion = 6, FlashSubversion = 7, FirmwareVersion = 8,
                             FirmwareSubversion = 9, Width = 11, Height = 12;
}
namespace flash {  // ERASE, PPAGE, RPAGE
inline constexpr WireField Address{5, 4};
inline constexpr WireField Page{10, FlashPageSize};
}  // namespace flash
namespace strip {
inline constexpr WireField Letter{0, 1};
inline constexpr WireField Rows{10, 512};
}  // namespace strip
namespace board {
inline constexpr WireField Rows{10, 768};
}
}  // namespace layout

// Date and time as the controllers take it (16 bytes, little-endian, all unsigned 16-bit).
struct sDateTime {
  std::uint16_t second = 0;
  std::uint16_t minute = 0;
  std::uint16_t hour = 0;
  std::uint16_t day = 0;
  std::uint16_t month = 0;
  std::uint16_t year = 0;
  std::uint16_t wday = 0;  // 1 = Sunday .. 7 = Saturday
  std::uint16_t yday = 0;  // 1 = 1 January
  friend bool operator==(const sDateTime&, const sDateTime&) = default;
};
static_assert(sizeof(sDateTime) == 16);
static_assert(offsetof(sDateTime, year) == 10 && offsetof(sDateTime, yday) == 14);

// A controller's information record (50 bytes), the payload of the GETINFO reply.
struct sLEDInfo {
  std::uint8_t version = 0;  // graphic-data ("flash") version
  std::uint8_t subvers = 0;
  std::uint8_t firmware = 0;
  std::uint8_t subfirmware = 0;
  std::uint8_t language = 0;
  std::uint8_t LedX = 0;
  std::uint8_t LedY = 0;
  std::uint8_t Color = 0;
  std::array<std::uint8_t, 4> IP{};   // IP1..IP4, first octet first
  std::array<std::uint8_t, 6> MAC{};  // MAC1..MAC6
  std::array<std::uint8_t, 24> host{};
  std::uint16_t Year = 0;
  std::uint8_t Month = 0;
  std::uint8_t Day = 0;
  std::uint8_t Hour = 0;
  std::uint8_t Min = 0;
  std::uint8_t Sec = 0;
  std::uint8_t pad = 0;
  friend bool operator==(const sLEDInfo&, const sLEDInfo&) = default;
};
static_assert(sizeof(sLEDInfo) == 50);
static_assert(offsetof(sLEDInfo, IP) == 8 && offsetof(sLEDInfo, MAC) == 12 && offsetof(sLEDInfo, host) == 18);
static_assert(offsetof(sLEDInfo, Year) == 42 && offsetof(sLEDInfo, Sec) == 48);

inline constexpr std::size_t sDateTimeSize = 16;
inline constexpr std::size_t sLEDInfoSize = 50;

void encode(const sDateTime& t, std::span<std::uint8_t, sDateTimeSize> out);
[[nodiscard]] sDateTime decodeDateTime(std::span<const std::uint8_t, sDateTimeSize> in);
void encode(const sLEDInfo& info, std::span<std::uint8_t, sLEDInfoSize> out);
[[nodiscard]] sLEDInfo decodeLedInfo(std::span<const std::uint8_t, sLEDInfoSize> in);

// Show statuses of SHOW.
enum class ShowStatus : std::int32_t { NOP = 0, DT = 1, BLACK = 2 };

template <std::size_t N>
using Datagram = std::array<std::uint8_t, N>;

// Commands from the station computer.
[[nodiscard]] Datagram<26> buildSDTI(const sDateTime& t);
[[nodiscard]] Datagram<26> buildSPWMTAB(std::uint8_t number, const LightTable& levels);
[[nodiscard]] Datagram<10> buildGPWMTAB(std::uint8_t number);
[[nodiscard]] Datagram<10> buildGETLIGHT(std::uint8_t number);
[[nodiscard]] Datagram<60> buildGETINFO(std::uint8_t number, const sLEDInfo& lastInfo);
[[nodiscard]] Datagram<10> buildSHOW(std::int32_t status);  // an unknown status sends "SHOW" alone
[[nodiscard]] Datagram<10> buildCONNECT(std::uint8_t handle);
// `host` holds one byte per character; it is cut so that its zero byte stays inside the datagram.
inline constexpr std::size_t SetIpHostMax = layout::setip::Host.size - 1;  // 18 characters
[[nodiscard]] Datagram<34> buildSETIP(std::array<std::uint8_t, 4> address, std::array<std::uint8_t, 6> mac,
                                      std::span<const std::uint8_t> host);
// The restart that follows SETIP: the same datagram with the RESET head over bytes 0..9.
[[nodiscard]] Datagram<34> resetAfterSETIP(const Datagram<34>& setip);
struct ControllerSettings {
  std::uint8_t flashVersion = 0, flashSubversion = 0, firmwareVersion = 0, firmwareSubversion = 0;
  std::uint8_t width = 0, height = 0;
};
[[nodiscard]] Datagram<14> buildSETUST(const ControllerSettings& s);
[[nodiscard]] Datagram<10> buildRESET();
[[nodiscard]] Datagram<266> buildERASE(std::uint32_t sectorAddress);
[[nodiscard]] Datagram<266> buildPPAGE(std::uint32_t pageAddress,
                                       std::span<const std::uint8_t, FlashPageSize> page);
[[nodiscard]] Datagram<10> buildRPAGE(std::uint32_t pageAddress);
[[nodiscard]] Datagram<10> buildUPGRADE();

// The word a datagram starts with: its bytes up to the first zero (or its end) begin with the
// word's letters. Replies are tested in the handler's order; commands likewise for a controller.
[[nodiscard]] bool startsWithWord(std::span<const std::uint8_t> bytes, std::string_view word);
[[nodiscard]] std::optional<Word> replyWord(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<Word> commandWord(std::span<const std::uint8_t> bytes);

// Replies to the station computer. Each parser returns nothing for a datagram shorter than its
// kind's reply minimum, and reads the fields a shorter reply lacks as 0. The levels parser also
// reads SPWMTAB, which shares the layout; whoever takes that command checks its length first.
struct LevelsReply {
  std::uint8_t number = 0;
  LightTable levels{};
};
struct LightReply {
  std::uint8_t number = 0;
  std::int32_t light = 0;
  std::int32_t adc = 0;
};
struct InfoReply {
  std::uint8_t number = 0;
  sLEDInfo info;
};
[[nodiscard]] std::optional<std::uint8_t> parseConnectHandle(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<LevelsReply> parseLevels(
    std::span<const std::uint8_t> bytes);  // GPWMTAB / SPWMTAB
[[nodiscard]] std::optional<LightReply> parseLight(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<InfoReply> parseInfo(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<std::array<std::uint8_t, FlashPageSize>> parsePage(
    std::span<const std::uint8_t> bytes);

// Reply builders, for whatever stands in for a controller.
[[nodiscard]] Datagram<10> buildConnectReply(std::uint8_t handle);
[[nodiscard]] Datagram<26> buildLevelsReply(std::uint8_t number, const LightTable& levels);
[[nodiscard]] Datagram<18> buildLightReply(std::uint8_t number, std::int32_t light, std::int32_t adc);
[[nodiscard]] Datagram<60> buildInfoReply(std::uint8_t number, const sLEDInfo& info);

}  // namespace pelorin
