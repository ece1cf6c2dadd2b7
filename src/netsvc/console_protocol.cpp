/*
 * Encodes and decodes the remote console's framing and head, and checks what a peer sends.
 * readBodyLength and readHead decode an incoming message, while writeHead and frameMessage build
 * outgoing ones with the local le/putLe helpers. parseConsolePeers builds the address list that
 * ConsolePeers::admits tests connections against. scheduleProblem vets a received schedule.
 * safeLogLine and keyCharacter turn peer-supplied text and key codes into printable UTF-8 through
 * the shared escape, encode and decode helpers.
 */
#include "netsvc/console_protocol.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pelorin {
namespace {

// There is no bounds check here. Callers must make sure at + 1 and at + 3 lie inside the span.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void putLe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// Only space, tab, CR and LF count as blanks.
std::string_view trimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Masks to one byte, so the escape is always four characters: "\x" and two hex digits.
void appendHexEscape(std::string& out, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", value & 0xFFU);
  out += buf;
}

// Encodes only up to three bytes, which covers every 16-bit value. The only caller is
// keyCharacter, which keeps surrogates out.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Length of the well-formed UTF-8 sequence at the start of `s` and its code point; 0 when the
// bytes there are not one.
std::size_t utf8Sequence(std::string_view s, char32_t& c) {
  // Reads s[0] unchecked, so `s` must not be empty. safeLogLine only calls it while text remains.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. For example, C0 80 decodes to 0,
  // which is below min 0x80, so the result is 0.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

// Covers C0 controls, DEL and the C1 range 0x80..0x9F.
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

}  // namespace

// The length prefix is big-endian, unlike the little-endian head.
std::uint32_t readBodyLength(std::span<const std::uint8_t, kLengthFieldSize> bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
         (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

std::optional<TDataStart> readHead(std::span<const std::uint8_t> body) {
  // This size check is what makes the unchecked le16 and le32 reads below stay in range.
  if (body.size() < kHeadSize) return std::nullopt;
  TDataStart h;
  h.Proto = le16(body, offsetof(TDataStart, Proto));
  h.Command = le16(body, offsetof(TDataStart, Command));
  h.Number = le16(body, offsetof(TDataStart, Number));
  h.reserved = le16(body, offsetof(TDataStart, reserved));
  h.DataSize = le32(body, offsetof(TDataStart, DataSize));
  return h;
}

void writeHead(const TDataStart& head, std::span<std::uint8_t, kHeadSize> out) {
  putLe16(out, offsetof(TDataStart, Proto), head.Proto);
  putLe16(out, offsetof(TDataStart, Command), head.Command);
  putLe16(out, offsetof(TDataStart, Number), head.Number);
  putLe16(out, offsetof(TDataStart, reserved), head.reserved);
  putLe32(out, offsetof(TDataStart, DataSize), head.DataSize);
}

std::vector<std::uint8_t> frameMessage(const TDataStart& head, std::span<const std::uint8_t> payload) {
  // For an empty payload, body is 12, the output is 16 bytes and the prefix reads 00 00 00 0C.
  const std::size_t body = kHeadSize + payload.size();
  std::vector<std::uint8_t> out(kLengthFieldSize + body);
  const auto n = static_cast<std::uint32_t>(body);
  out[0] = static_cast<std::uint8_t>(n >> 24);
  out[1] = static_cast<std::uint8_t>((n >> 16) & 0xFF);
  out[2] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
  out[3] = static_cast<std::uint8_t>(n & 0xFF);
  writeHead(head, std::span<std::uint8_t, kHeadSize>(out.data() + kLengthFieldSize, kHeadSize));
  std::copy(payload.begin(), payload.end(),
            out.begin() + static_cast<std::ptrdiff_t>(kLengthFieldSize + kHeadSize));
  return out;
}

bool ConsolePeers::admits(in_addr_t address) const {
  // A linear search, so duplicates only cost time, and parseConsolePeers keeps them out anyway.
  return std::find(allowed.begin(), allowed.end(), address) != allowed.end();
}

bool ConsolePeers::admits(const sockaddr_storage& peer) const {
  if (peer.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&peer);
    return admits(a->sin_addr.s_addr);
  }
  if (peer.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&peer);
    // The IPv4 part of a mapped address is its last four bytes. They are already in network order,
    // like s_addr.
    if (!IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) return false;
    in_addr_t v4 = 0;
    std::memcpy(&v4, a->sin6_addr.s6_addr + 12, sizeof v4);
    return admits(v4);
  }
  return false;
}

ConsolePeers parseConsolePeers(std::string_view text) {
  ConsolePeers peers;
  // Each pass takes the text up to the next ';'. An entry that is empty after trimming, as in
  // "a;;b" or after a trailing ';', is skipped without a report.
  for (;;) {
    const auto semicolon = text.find(';');
    const std::string_view entry = trimBlanks(text.substr(0, semicolon));
    if (!entry.empty()) {
      // inet_pton takes exactly four decimal octets: no short forms, hex or octal, no names.
      in_addr a{};
      // inet_pton needs a NUL-terminated string, which a string_view does not guarantee.
      const std::string copy(entry);
      if (::inet_pton(AF_INET, copy.c_str(), &a) == 1) {
        if (!peers.admits(a.s_addr)) peers.allowed.push_back(a.s_addr);
      } else {
        // Rejected entries go through safeLogLine before they are logged.
        peers.rejected.push_back(safeLogLine(entry));
      }
    }
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return peers;
}

std::optional<std::string> scheduleProblem(const sHarmonogram& h) {
  // This is checked before any entry is read, so entry(i) is only reached for i in 1..Count. A
  // negative Count has no entries to check.
  if (h.Count > HarmoMax) return "Count " + std::to_string(h.Count);
  for (int i = 1; i <= h.Count; ++i) {
    const sRelacjaHarmonogram& e = h.entry(i);
    // The message names the 1-based entry and the first field found out of range.
    const std::string where = "wpis " + std::to_string(i) + ": ";
    if (e.RozkladPos < 1 || e.RozkladPos > RelacjaMax)
      return where + "RozkladPos " + std::to_string(e.RozkladPos);
    // 1439 is the last minute of the day: 23 * 60 + 59.
    if (e.time > 1439) return where + "time " + std::to_string(e.time);
    if (e.typ > 4) return where + "typ " + std::to_string(e.typ);
    // A length byte larger than its field's capacity would make that text read past its field.
    if (e.przez1.len > e.przez1.capacity) return where + "przez1 " + std::to_string(e.przez1.len);
    if (e.przez2.len > e.przez2.capacity) return where + "przez2 " + std::to_string(e.przez2.len);
    if (e.cel.len > e.cel.capacity) return where + "cel " + std::to_string(e.cel.len);
    // pathsound holds up to 255 characters: any length byte fits it.
  }
  return std::nullopt;
}

std::string safeLogLine(std::string_view utf8) {
  std::string out;
  // Reserves room for three more bytes, since a cut line can reach kMaxLogLine plus "...".
  out.reserve(std::min(utf8.size(), kMaxLogLine) + 3);
  while (!utf8.empty()) {
    char32_t c = 0;
    const std::size_t n = utf8Sequence(utf8, c);
    std::string chunk;
    if (n == 0) {
      // A malformed byte becomes \xNN and only one byte is consumed, so decoding resumes at the
      // next byte.
      appendHexEscape(chunk, static_cast<unsigned char>(utf8[0]));
    } else if (isControl(c)) {
      // Control code points are all below 0xA0, so the byte mask in appendHexEscape keeps their
      // full value. For example, C2 85 becomes "\x85".
      appendHexEscape(chunk, static_cast<unsigned>(c));
    } else {
      chunk.assign(utf8.substr(0, n));
    }
    // The cut falls between whole chunks, so it never splits a character or an escape.
    if (out.size() + chunk.size() > kMaxLogLine) {
      out += "...";
      break;
    }
    out += chunk;
    utf8.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

std::string keyCharacter(std::uint16_t number) {
  std::string out;
  if (number >= 0xD800 && number <= 0xDFFF) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(number));
    return buf;
  }
  if (isControl(number)) {
    appendHexEscape(out, number);
    return out;
  }
  appendUtf8(out, number);
  return out;
}

}  // namespace pelorin
