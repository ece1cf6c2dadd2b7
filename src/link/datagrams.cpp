/*
 * Builds the command datagrams the station computer sends and parses the replies it reads, each on
 * a zeroed array of its kind's fixed length with the command word from byte 0. Builders write
 * fields at the layout offsets through ByteWriter. Parsers first copy a reply into a Reply buffer
 * of its kind's read length, so fields past a short reply read as zero, and then read through
 * ByteReader. The sDateTime and sLEDInfo codecs are shared by the command and reply builders.
 */
#include "link/datagrams.h"

#include <algorithm>

namespace pelorin {
namespace {

// A zero-filled datagram of N bytes with the word's letters from byte 0; the bytes after the word
// stay zero for the builder to fill.
template <std::size_t N>
Datagram<N> withWord(std::string_view word) {
  Datagram<N> d{};
  ByteWriter(d).ascii(0, word);
  return d;
}

// The caller must leave at least N bytes from the span's start. For example, SDTI's subspan from
// byte 10 of 26 holds exactly 16.
template <std::size_t N>
std::span<std::uint8_t, N> fixedSpan(std::span<std::uint8_t> s) {
  return std::span<std::uint8_t, N>(s.data(), N);
}

// A reply copied into a zeroed buffer of the length its kind is read to, or nothing when it is
// shorter than its kind's minimum. Fields past a short reply's end read as 0; nothing is read
// past the datagram itself.
template <Word W>
class Reply {
 public:
  static constexpr std::size_t Length = kindOf(W).replyLength;
  static std::optional<Reply> of(std::span<const std::uint8_t> bytes) {
    // For GETINFO (read length 60, minimum 10), a 9-byte reply is refused, and a 30-byte reply is
    // copied with bytes 30..59 left zero.
    if (bytes.size() < kindOf(W).replyMinimum) return std::nullopt;
    Reply r;
    std::copy_n(bytes.begin(), std::min(bytes.size(), Length), r.bytes_.begin());
    return r;
  }
  [[nodiscard]] ByteReader reader() const { return ByteReader(bytes_); }

 private:
  // Private, so a Reply comes only from of() and always holds a copied reply.
  Reply() = default;
  std::array<std::uint8_t, Length> bytes_{};
};

// Every field a parser reads lies inside the length its kind is read to, so the padded readers
// below always answer.
static_assert(layout::connect::Handle.end() <= kindOf(Word::Connect).replyLength);
static_assert(layout::pwm::Levels.end() <= kindOf(Word::GpwmTab).replyLength);
static_assert(layout::light::Adc.end() <= kindOf(Word::GetLight).replyLength);
static_assert(layout::info::ReplyRecord.end() <= kindOf(Word::GetInfo).replyLength);
static_assert(layout::flash::Page.end() <= kindOf(Word::RPage).replyLength);
// The controller number of each reply lies inside its minimum, so it always comes from the
// received bytes and never from the zero padding.
static_assert(layout::light::Number.end() <= kindOf(Word::GetLight).replyMinimum &&
              layout::pwm::Number.end() <= kindOf(Word::GpwmTab).replyMinimum &&
              layout::info::Number.end() <= kindOf(Word::GetInfo).replyMinimum);

// SPWMTAB and the GPWMTAB reply share their layout: number at byte 7, 16 levels from byte 10.
Datagram<26> levelsDatagram(std::string_view word, std::uint8_t number, const LightTable& levels) {
  auto d = withWord<26>(word);
  ByteWriter w(d);
  w.u8(layout::pwm::Number.offset, number);
  w.bytes(layout::pwm::Levels.offset, levels);
  return d;
}

}  // namespace

// Field i goes to bytes 2i..2i+1, in struct order: second at 0, year at 10, yday at 14.
void encode(const sDateTime& t, std::span<std::uint8_t, sDateTimeSize> out) {
  ByteWriter w(out);
  const std::array<std::uint16_t, 8> fields{t.second, t.minute, t.hour, t.day,
                                            t.month,  t.year,   t.wday, t.yday};
  for (std::size_t i = 0; i < fields.size(); ++i) w.u16le(2 * i, fields[i]);
}

sDateTime decodeDateTime(std::span<const std::uint8_t, sDateTimeSize> in) {
  const ByteReader r(in);
  // The span is 16 bytes, so every field is present; the 0 only answers the optional.
  auto at = [&](std::size_t i) { return r.u16le(2 * i).value_or(0); };
  return {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
}

// The offsets match the struct offsets the header asserts: the eight single bytes at 0..7, IP at
// 8, MAC at 12, host at 18..41, Year little-endian at 42. Byte 49 is always written 0, whatever
// pad holds.
void encode(const sLEDInfo& info, std::span<std::uint8_t, sLEDInfoSize> out) {
  ByteWriter w(out);
  const std::array<std::uint8_t, 8> head{info.version,  info.subvers, info.firmware, info.subfirmware,
                                         info.language, info.LedX,    info.LedY,     info.Color};
  w.bytes(0, head);
  w.bytes(8, info.IP);
  w.bytes(12, info.MAC);
  w.bytes(18, info.host);
  w.u16le(42, info.Year);
  const std::array<std::uint8_t, 6> tail{info.Month, info.Day, info.Hour, info.Min, info.Sec, 0};
  w.bytes(44, tail);
}

sLEDInfo decodeLedInfo(std::span<const std::uint8_t, sLEDInfoSize> in) {
  sLEDInfo i;
  i.version = in[0];
  i.subvers = in[1];
  i.firmware = in[2];
  i.subfirmware = in[3];
  i.language = in[4];
  i.LedX = in[5];
  i.LedY = in[6];
  i.Color = in[7];
  std::copy_n(in.begin() + 8, 4, i.IP.begin());
  std::copy_n(in.begin() + 12, 6, i.MAC.begin());
  std::copy_n(in.begin() + 18, 24, i.host.begin());
  // Low byte first: bytes 0x34, 0x12 give 0x1234.
  i.Year = static_cast<std::uint16_t>(in[42] | (in[43] << 8));
  i.Month = in[44];
  i.Day = in[45];
  i.Hour = in[46];
  i.Min = in[47];
  i.Sec = in[48];
  i.pad = in[49];
  return i;
}

Datagram<26> buildSDTI(const sDateTime& t) {
  auto d = withWord<26>("SDTI");
  // The 16-byte time record fills bytes 10..25, the rest of the datagram.
  encode(t, fixedSpan<16>(std::span(d).subspan(layout::sdti::Time.offset)));
  return d;
}

Datagram<26> buildSPWMTAB(std::uint8_t number, const LightTable& levels) {
  return levelsDatagram("SPWMTAB", number, levels);
}

Datagram<10> buildGPWMTAB(std::uint8_t number) {
  auto d = withWord<10>("GPWMTAB");
  d[layout::pwm::Number.offset] = number;
  return d;
}

Datagram<10> buildGETLIGHT(std::uint8_t number) {
  auto d = withWord<10>("GETLIGHT");
  d[layout::light::Number.offset] = number;
  return d;
}

// The request carries the last information record, cut to its first 48 bytes (RequestRecord) at
// bytes 10..57. Sec and pad are left out, and bytes 58..59 stay zero.
Datagram<60> buildGETINFO(std::uint8_t number, const sLEDInfo& lastInfo) {
  auto d = withWord<60>("GETINFO");
  d[layout::info::Number.offset] = number;
  std::array<std::uint8_t, sLEDInfoSize> record{};
  encode(lastInfo, record);
  ByteWriter(d).bytes(layout::info::RequestRecord.offset,
                      std::span(record).first(layout::info::RequestRecord.size));
  return d;
}

// The status word follows "SHOW" from byte 4. For an unknown status the word is empty and bytes
// 4..9 stay zero.
Datagram<10> buildSHOW(std::int32_t status) {
  auto d = withWord<10>("SHOW");
  std::string_view word;
  switch (status) {
    case static_cast<std::int32_t>(ShowStatus::NOP):
      word = "NOP";
      break;
    case static_cast<std::int32_t>(ShowStatus::DT):
      word = "DT";
      break;
    case static_cast<std::int32_t>(ShowStatus::BLACK):
      word = "BLACK";
      break;
    default:
      break;
  }
  ByteWriter(d).ascii(layout::show::Status.offset, word);
  return d;
}

Datagram<10> buildCONNECT(std::uint8_t handle) {
  auto d = withWord<10>("CONNECT");
  d[layout::connect::Handle.offset] = handle;
  return d;
}

Datagram<34> buildSETIP(std::array<std::uint8_t, 4> address, std::array<std::uint8_t, 6> mac,
                        std::span<const std::uint8_t> host) {
  auto d = withWord<34>("SETIP");
  ByteWriter w(d);
  w.bytes(layout::setip::Address.offset, address);
  w.bytes(layout::setip::Mac.offset, mac);
  // Cutting to SetIpHostMax (18) leaves byte 33, the last of the Host field, as the zero after the
  // name. A 25-character name sends only its first 18 bytes, at 15..32.
  const auto name = host.first(std::min(host.size(), SetIpHostMax));
  // A zero inside the name ends it for the controller; the bytes after it stay zero anyway.
  w.bytes(layout::setip::Host.offset, name);
  return d;
}

// Only bytes 10..33 of the SETIP datagram survive. The address and the first MAC byte fall inside
// the replaced head and become the RESET head's bytes.
Datagram<34> resetAfterSETIP(const Datagram<34>& setip) {
  auto d = setip;
  const auto head = buildRESET();
  std::copy(head.begin(), head.end(), d.begin());
  return d;
}

// Each setting is one byte; bytes 10 and 13 stay zero.
Datagram<14> buildSETUST(const ControllerSettings& s) {
  auto d = withWord<14>("SETUST");
  namespace l = layout::setust;
  d[l::FlashVersion] = s.flashVersion;
  d[l::FlashSubversion] = s.flashSubversion;
  d[l::FirmwareVersion] = s.firmwareVersion;
  d[l::FirmwareSubversion] = s.firmwareSubversion;
  d[l::Width] = s.width;
  d[l::Height] = s.height;
  return d;
}

Datagram<10> buildRESET() { return withWord<10>("RESET"); }

// The datagram is the full 266 bytes, although only the little-endian address at bytes 5..8 is
// set; the page area stays zero.
Datagram<266> buildERASE(std::uint32_t sectorAddress) {
  auto d = withWord<266>("ERASE");
  ByteWriter(d).u32le(layout::flash::Address.offset, sectorAddress);
  return d;
}

// Address at 5..8, then the 256-byte page at 10..265.
Datagram<266> buildPPAGE(std::uint32_t pageAddress, std::span<const std::uint8_t, FlashPageSize> page) {
  auto d = withWord<266>("PPAGE");
  ByteWriter w(d);
  w.u32le(layout::flash::Address.offset, pageAddress);
  w.bytes(layout::flash::Page.offset, page);
  return d;
}

Datagram<10> buildRPAGE(std::uint32_t pageAddress) {
  auto d = withWord<10>("RPAGE");
  ByteWriter(d).u32le(layout::flash::Address.offset, pageAddress);
  return d;
}

Datagram<10> buildUPGRADE() { return withWord<10>("UPGRADE"); }

bool startsWithWord(std::span<const std::uint8_t> bytes, std::string_view word) {
  if (bytes.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (bytes[i] != static_cast<std::uint8_t>(word[i])) return false;  // a zero byte ends the text first
  return true;
}

// The first kind in table order whose word begins the bytes wins. Only kinds with a reply length
// count, so a datagram starting "SDTI" gives nothing.
std::optional<Word> replyWord(std::span<const std::uint8_t> bytes) {
  for (const auto& k : DatagramKinds)
    if (k.replyLength > 0 && startsWithWord(bytes, k.text)) return k.word;
  return std::nullopt;
}

// Only kinds that are sent count, so "TEST" is no command.
std::optional<Word> commandWord(std::span<const std::uint8_t> bytes) {
  for (const auto& k : DatagramKinds)
    if (k.commandLength > 0 && startsWithWord(bytes, k.text)) return k.word;
  return std::nullopt;
}

// Needs 8 bytes; the handle is byte 7.
std::optional<std::uint8_t> parseConnectHandle(std::span<const std::uint8_t> bytes) {
  const auto r = Reply<Word::Connect>::of(bytes);
  if (!r) return std::nullopt;
  return r->reader().u8(layout::connect::Handle.offset);
}

std::optional<LevelsReply> parseLevels(std::span<const std::uint8_t> bytes) {
  const auto r = Reply<Word::GpwmTab>::of(bytes);
  if (!r) return std::nullopt;
  const auto reader = r->reader();
  LevelsReply out;
  // The dereferences always hold a value: the static_asserts above put these fields inside the
  // Reply buffer.
  out.number = *reader.u8(layout::pwm::Number.offset);
  const auto levels = *reader.field(layout::pwm::Levels);
  std::copy(levels.begin(), levels.end(), out.levels.begin());
  return out;
}

std::optional<LightReply> parseLight(std::span<const std::uint8_t> bytes) {
  const auto r = Reply<Word::GetLight>::of(bytes);
  if (!r) return std::nullopt;
  const auto reader = r->reader();
  // Both values travel as unsigned 32-bit and are cast back, so a negative level sent by
  // buildLightReply reads back the same.
  return LightReply{*reader.u8(layout::light::Number.offset),
                    static_cast<std::int32_t>(*reader.u32le(layout::light::Level.offset)),
                    static_cast<std::int32_t>(*reader.u32le(layout::light::Adc.offset))};
}

std::optional<InfoReply> parseInfo(std::span<const std::uint8_t> bytes) {
  const auto r = Reply<Word::GetInfo>::of(bytes);
  if (!r) return std::nullopt;
  const auto reader = r->reader();
  // The 50-byte record at bytes 10..59; the part a short reply lacks decodes as zeros.
  const auto record = *reader.field(layout::info::ReplyRecord);
  return InfoReply{*reader.u8(layout::info::Number.offset),
                   decodeLedInfo(std::span<const std::uint8_t, sLEDInfoSize>(record.data(), sLEDInfoSize))};
}

// A page reply is taken only whole (266 bytes), so no zero padding enters a page.
std::optional<std::array<std::uint8_t, FlashPageSize>> parsePage(std::span<const std::uint8_t> bytes) {
  const auto r = Reply<Word::RPage>::of(bytes);
  if (!r) return std::nullopt;
  std::array<std::uint8_t, FlashPageSize> page{};
  const auto f = *r->reader().field(layout::flash::Page);
  std::copy(f.begin(), f.end(), page.begin());
  return page;
}

// The reply is the CONNECT command itself, echoing the handle at byte 7.
Datagram<10> buildConnectReply(std::uint8_t handle) { return buildCONNECT(handle); }

Datagram<26> buildLevelsReply(std::uint8_t number, const LightTable& levels) {
  return levelsDatagram("GPWMTAB", number, levels);
}

// 18 bytes: number at byte 8, level at 10..13, ADC value at 14..17.
Datagram<18> buildLightReply(std::uint8_t number, std::int32_t light, std::int32_t adc) {
  auto d = withWord<18>("GETLIGHT");
  ByteWriter w(d);
  w.u8(layout::light::Number.offset, number);
  w.u32le(layout::light::Level.offset, static_cast<std::uint32_t>(light));
  w.u32le(layout::light::Adc.offset, static_cast<std::uint32_t>(adc));
  return d;
}

// Unlike the request, the reply carries the whole 50-byte record, filling bytes 10..59.
Datagram<60> buildInfoReply(std::uint8_t number, const sLEDInfo& info) {
  auto d = withWord<60>("GETINFO");
  d[layout::info::Number.offset] = number;
  encode(info, fixedSpan<sLEDInfoSize>(std::span(d).subspan(layout::info::ReplyRecord.offset)));
  return d;
}

}  // namespace pelorin
