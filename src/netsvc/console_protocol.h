#pragma once
// The remote console's wire format: every message is a 4-byte big-endian body length and the
// body; the body starts with the 12-byte little-endian head `TDataStart`, then the payload.
// Declared once here; the server, the tests and the fuzz target read and write through it.

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace pelorin {

inline constexpr std::uint16_t CONSOLE_TCP_PORT = 6101;

// Message families (`Proto`).
inline constexpr std::uint16_t ProtoJPG = 1;
inline constexpr std::uint16_t ProtoHarmo = 2;
inline constexpr std::uint16_t ProtoMouse = 3;
inline constexpr std::uint16_t ProtoKey = 4;
// Commands within a family (`Command`).
inline constexpr std::uint16_t CMD_Send = 1;
inline constexpr std::uint16_t CMD_Rec = 2;
inline constexpr std::uint16_t CMD_Get = 3;
inline constexpr std::uint16_t CMD_Confirm = 4;
inline constexpr std::uint16_t CMD_LMB_Click = 5;
inline constexpr std::uint16_t CMD_RMB_Click = 6;

// The head of every body, as it lies on the wire (little-endian).
struct TDataStart {
  std::uint16_t Proto = 0;
  std::uint16_t Command = 0;
  std::uint16_t Number = 0;  // bay 1..9, virtual-key code, or 0
  std::uint16_t reserved = 0;
  std::uint32_t DataSize = 0;  // 12 in replies; the click position in clicks (x high, y low)

  friend bool operator==(const TDataStart&, const TDataStart&) = default;
};
static_assert(std::is_trivially_copyable_v<TDataStart>);
static_assert(sizeof(TDataStart) == 12);
static_assert(offsetof(TDataStart, Proto) == 0);
static_assert(offsetof(TDataStart, Command) == 2);
static_assert(offsetof(TDataStart, Number) == 4);
static_assert(offsetof(TDataStart, reserved) == 6);
static_assert(offsetof(TDataStart, DataSize) == 8);

inline constexpr std::size_t kLengthFieldSize = 4;
inline constexpr std::size_t kHeadSize = sizeof(TDataStart);
// A replacement request: the head and one whole schedule. No command uses a longer body, so a
// longer announced length is refused before anything is allocated for it.
inline constexpr std::size_t kScheduleBodySize = kHeadSize + sizeof(sHarmonogram);
inline constexpr std::size_t kMaxBodySize = kScheduleBodySize;
static_assert(kScheduleBodySize == 39'216);

// Whether an announced body length can be served: a head must fit, and no command needs more
// than a whole schedule.
[[nodiscard]] constexpr bool acceptableBodyLength(std::uint32_t n) {
  return n >= kHeadSize && n <= kMaxBodySize;
}

[[nodiscard]] std::uint32_t readBodyLength(std::span<const std::uint8_t, kLengthFieldSize> bytes);
// The head of a body; nothing when the body is shorter than a head.
[[nodiscard]] std::optional<TDataStart> readHead(std::span<const std::uint8_t> body);
void writeHead(const TDataStart& head, std::span<std::uint8_t, kHeadSize> out);

// A whole message on the wire: length, head, payload.
[[nodiscard]] std::vector<std::uint8_t> frameMessage(const TDataStart& head,
                                                     std::span<const std::uint8_t> payload = {});

// Click position carried in `DataSize`: x in the upper 16 bits, y in the lower.
struct ClickPoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};
[[nodiscard]] constexpr ClickPoint clickPoint(std::uint32_t dataSize) {
  return {static_cast<std::uint16_t>(dataSize >> 16), static_cast<std::uint16_t>(dataSize & 0xFFFFU)};
}

// The peers the console serves, from the setting "ConsolePeersIP": dotted IPv4 addresses
// separated by ";", blanks around them ignored. Entries that are not an address are left out
// and reported in `rejected`; an empty list serves nobody.
struct ConsolePeers {
  std::vector<in_addr_t> allowed;  // network byte order
  std::vector<std::string> rejected;

  // Exact address equality: 127.0.0.1 never admits 127.0.0.10. An IPv4-mapped IPv6 peer is
  // compared by its IPv4 address; any other IPv6 peer is not served.
  [[nodiscard]] bool admits(const sockaddr_storage& peer) const;
  [[nodiscard]] bool admits(in_addr_t address) const;
};
[[nodiscard]] ConsolePeers parseConsolePeers(std::string_view text);

// Why a received schedule cannot be taken, or nothing when every value is one the boards, the
// play list and the windows can use: a count up to 100 and, in each entry in force, a timetable
// slot 1..1024, a time 0..1439, a run type 0..4 and text lengths within their fields.
[[nodiscard]] std::optional<std::string> scheduleProblem(const sHarmonogram& h);

// A log line made from text a peer sent: control characters written as \xNN, cut to
// `kMaxLogLine` bytes (at a character boundary) with "..." after a cut.
inline constexpr std::size_t kMaxLogLine = 300;
[[nodiscard]] std::string safeLogLine(std::string_view utf8);

// The character a key message's log line shows for `Number` (the code point, UTF-8).
[[nodiscard]] std::string keyCharacter(std::uint16_t number);

}  // namespace pelorin
