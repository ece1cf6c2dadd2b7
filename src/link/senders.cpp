/*
 * Builds the display link's command datagrams and sends each one through the shared UDP client to
 * the address held in a controller or hall-display slot. Slot numbers are checked before any
 * buffer is indexed, and the slot number goes into the datagram as its low byte. Waits between
 * repeated sends run the event pump, so window events, including the exit, are handled in the
 * middle of a push. The exiting_ flag that SendExitShowStatus sets is what pushTwice checks after
 * each such wait. Image strips are packed into one reused member buffer before each send.
 */
#include "link/senders.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "link/display_link.h"  // UdpClient

namespace pelorin {
namespace {

// Splits on `separator` and drops empty pieces, so "10..0.0.1." gives four parts and a leading,
// doubled or trailing separator never counts. An empty text gives no parts.
std::vector<std::string_view> nonEmptyParts(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const auto at = text.find(separator);
    const auto part = text.substr(0, at);
    if (!part.empty()) parts.push_back(part);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

// Value of one hexadecimal digit of either case, or -1 for any other character.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One MAC byte from the first two hexadecimal digits of a part; 0 when it has no such two.
std::uint8_t macByte(std::string_view part) {
  if (part.size() < 2 || hexDigit(part[0]) < 0 || hexDigit(part[1]) < 0) return 0;
  // Only the first two characters count: "abc" gives 0xab = 171, and "0A" gives 10.
  return static_cast<std::uint8_t>(hexDigit(part[0]) * 16 + hexDigit(part[1]));
}

// Copies the civil time into the sDateTime aggregate in positional order, second first and day of
// year last; each int is cut to 16 bits.
sDateTime dateTimeOf(const CivilTime& t) {
  const auto u16 = [](int v) { return static_cast<std::uint16_t>(v); };
  return {u16(t.second), u16(t.minute), u16(t.hour),      u16(t.day),
          u16(t.month),  u16(t.year),   u16(t.dayOfWeek), u16(t.dayOfYear)};
}

// Keeps the low eight bits: 300 becomes 44, and -1 becomes 255.
std::uint8_t lowByte(int v) { return static_cast<std::uint8_t>(v); }

}  // namespace

// Parses the whole text as a signed 32-bit decimal after dropping one leading '+', which
// from_chars would reject. Trailing characters, an empty text, a lone "+" or an out-of-range value
// give nothing: "+12" is 12, while "12a" and "" give nothing.
std::optional<std::int32_t> decimalField(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

LinkSenders::LinkSenders(UdpClient& udpc, const LedBuffers& leds, const sLEDInfo& ledInfo, const Clock& clock,
                         EventPump pump)
    : udpc_(udpc), leds_(leds), ledInfo_(ledInfo), clock_(clock), pump_(std::move(pump)) {}

// With neither pump function set, the passes return at once and the count gives no delay.
void LinkSenders::WaitPasses(int passes) {
  for (int i = 0; i < passes; ++i) {
    if (pump_.sleepOneMs) pump_.sleepOneMs();
    if (pump_.processEvents) pump_.processEvents();
  }
}

void LinkSenders::sendTo(std::string_view host, std::span<const std::uint8_t> bytes) {
  udpc_.SendBuffer(host, bytes);  // a failure is a lost datagram, counted by the client
}

void LinkSenders::SendPoziomyJasnosci(int nrLED) {
  if (!inSlots(nrLED, LEDSlots)) return;
  const auto& led = leds_.LEDS[static_cast<std::size_t>(nrLED)];
  sendTo(led.IPString.bytes(), buildSPWMTAB(lowByte(nrLED), led.LightLevels));
}

void LinkSenders::Send_GetPoziomyJasnosci(int nrLED) {
  if (!inSlots(nrLED, LEDSlots)) return;
  sendTo(leds_.LEDS[static_cast<std::size_t>(nrLED)].IPString.bytes(), buildGPWMTAB(lowByte(nrLED)));
}

void LinkSenders::Send_GetJasnosc(int nrLED) {
  if (!inSlots(nrLED, LEDSlots)) return;
  sendTo(leds_.LEDS[static_cast<std::size_t>(nrLED)].IPString.bytes(), buildGETLIGHT(lowByte(nrLED)));
}

void LinkSenders::Send_GetInfo(int nrLED) {
  if (!inSlots(nrLED, LEDSlots)) return;
  sendTo(leds_.LEDS[static_cast<std::size_t>(nrLED)].IPString.bytes(),
         buildGETINFO(lowByte(nrLED), ledInfo_));
}

void LinkSenders::Send_SHOW_STATUS(int nrLED, std::int32_t status) {
  if (!inSlots(nrLED, LEDSlots)) return;
  sendTo(leds_.LEDS[static_cast<std::size_t>(nrLED)].IPString.bytes(), buildSHOW(status));
}

// Goes through SendText to the host the client currently holds, not to a slot address; the built
// bytes are only viewed as characters.
void LinkSenders::Send_CMD_RESET() {
  const auto reset = buildRESET();
  udpc_.SendText(std::string_view(reinterpret_cast<const char*>(reset.data()), reset.size()));
}

void LinkSenders::Send_DateTime(int nrLED) {
  // Checks 1..3 directly instead of using inSlots, so this range is not tied to LEDSlots.
  if (nrLED < 1 || nrLED > 3) return;
  sendTo(leds_.LEDS[static_cast<std::size_t>(nrLED)].IPString.bytes(),
         buildSDTI(dateTimeOf(clock_.civilNow())));
}

// Sends, runs ConfigRepeatRounds event passes, then sends again; nothing in between can cancel the
// second send.
void LinkSenders::sendTwice(int nrLED, const std::function<void(int)>& sendOnce) {
  sendOnce(nrLED);
  WaitPasses(ConfigRepeatRounds);
  sendOnce(nrLED);
}

bool LinkSenders::pushTwice(int nrLED, const std::function<void(int)>& sendOnce) {
  if (exiting_) return false;
  sendOnce(nrLED);
  WaitPasses(ConfigRepeatRounds);
  // exiting_ is read again because the events handled during the wait may have started the exit;
  // false tells the caller to abandon its whole push.
  if (exiting_) return false;
  sendOnce(nrLED);
  return true;
}

void LinkSenders::SendConfigsToLED() {
  // The resulting order is levels to 1 twice, levels to 2 twice, then the date and time the same
  // way, then NOP; the first refused pushTwice ends all the rest.
  const std::function<void(int)> datagrams[] = {
      [this](int nr) { SendPoziomyJasnosci(nr); },
      [this](int nr) { Send_DateTime(nr); },  // each send carries its own time
      [this](int nr) { Send_SHOW_STATUS(nr, static_cast<std::int32_t>(ShowStatus::NOP)); },
  };
  // The exit may come during a wait (its signal or its window's close is handled there): the
  // push ends where it stands, so that the exit's DT is the last thing the displays get.
  for (const auto& sendOnce : datagrams)
    for (int n : {1, 2})
      if (!pushTwice(n, sendOnce)) return;
}

void LinkSenders::SendExitShowStatus() {
  // Set before the first send, so that a configuration push paused in a wait further up the stack
  // sends nothing more once this returns.
  exiting_ = true;
  for (int n : {1, 2})
    sendTwice(n, [this](int nr) { Send_SHOW_STATUS(nr, static_cast<std::int32_t>(ShowStatus::DT)); });
}

SetIpOutcome LinkSenders::SendNewAddress(std::string_view newAddress, std::string_view mac,
                                         std::u16string_view host,
                                         const std::function<std::string()>& presentAddress) {
  // Checks run in order: address part count, MAC part count, then each address part as a number.
  // MAC parts never fail, because a malformed one becomes 0. Parts beyond the fourth and sixth are
  // ignored, and each address number keeps only its low byte, so 300 goes out as 44.
  const auto addressParts = nonEmptyParts(newAddress, '.');
  if (addressParts.size() < 4) return SetIpOutcome::TooFewAddressParts;
  const auto macParts = nonEmptyParts(mac, ':');
  if (macParts.size() < 6) return SetIpOutcome::TooFewMacParts;
  std::array<std::uint8_t, 4> address{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto v = decimalField(addressParts[i]);
    if (!v) return SetIpOutcome::NotANumber;
    address[i] = lowByte(*v);
  }
  std::array<std::uint8_t, 6> macBytes{};
  for (std::size_t i = 0; i < 6; ++i) macBytes[i] = macByte(macParts[i]);
  std::vector<std::uint8_t> name;
  // Each UTF-16 unit keeps only its low byte: U+0141 becomes 0x41.
  for (char16_t c : host) name.push_back(static_cast<std::uint8_t>(c & 0xFF));

  const auto setip = buildSETIP(address, macBytes, name);
  // presentAddress is asked again at each send, so the reset goes to whatever address it gives
  // after the wait.
  sendTo(presentAddress(), setip);
  WaitPasses(SetIpResetRounds);
  sendTo(presentAddress(), resetAfterSETIP(setip));
  return SetIpOutcome::Sent;
}

bool LinkSenders::SendSettings(int nrLED, const std::array<std::string_view, 6>& fields) {
  if (!inSlots(nrLED, LEDSlots)) return false;
  std::array<std::uint8_t, 6> v{};
  // All six fields must parse before anything is sent; the first one that does not returns false
  // and nothing goes out.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto n = decimalField(fields[i]);
    if (!n) return false;
    v[i] = lowByte(*n);
  }
  sendTo(leds_.LEDS[static_cast<std::size_t>(nrLED)].IPString.bytes(),
         buildSETUST({v[0], v[1], v[2], v[3], v[4], v[5]}));
  return true;
}

void LinkSenders::sendStrip(int LEDnr, int ScrNr, const HallScreen& pixels) {
  // packStrip fills strip_, the one buffer reused for every strip; when it refuses, nothing is
  // sent. The destination is always LEDnr's own slot address.
  if (!inSlots(LEDnr, LEDBigCount) || !packStrip(pixels, ScrNr, strip_)) return;
  sendTo(leds_.LEDBig[static_cast<std::size_t>(LEDnr)].IPString.bytes(), strip_);
}

void LinkSenders::SendImgLED(int LEDnr, int ScrNr) {
  if (!inSlots(LEDnr, LEDBigCount)) return;
  sendStrip(LEDnr, ScrNr, leds_.LEDBig[static_cast<std::size_t>(LEDnr)].screen);
}

void LinkSenders::SendTestImgLED(int LEDnr, int ScrNr) {
  // Takes the pixels from the LEDBig entry at index LEDSlots but the address from LEDnr; sendStrip
  // checks LEDnr's range.
  sendStrip(LEDnr, ScrNr, leds_.LEDBig[LEDSlots].screen);
}

void LinkSenders::SendHallImages() {
  // The strip is the outer loop, so strip 0 reaches both displays before strip 1 is sent.
  for (int strip = 0; strip < StripCount; ++strip)
    for (int display = 1; display <= LEDBigCount; ++display) SendImgLED(display, strip);
}

}  // namespace pelorin
