#pragma once
// What the preferences window and its models (the connection test, the test patterns, the
// controller uploads) use of the display link: the command senders, a raw datagram to one
// controller, the current host, the reply flags and the last information record, and the counted
// waits. The hall image strips and the receiver's start stay with the display link, which
// implements this.
//
// Threads: the window thread only, as the display link.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "link/datagrams.h"
#include "platform/attachment.h"

namespace pelorin {

// Flags of the connection test and the uploads, written by the reply handler and by them.
struct ReplyFlags {
  bool CONNECT_PROCESS = false;             // a connection test waits for its reply
  bool CONNECT_RECEIVE = false;             // a CONNECT reply came during the wait
  std::uint8_t CONNECT_HANDLE = 0;          // handle of the current test
  std::uint8_t CONNECT_HANDLE_RECEIVE = 0;  // handle the reply echoed
  bool CONNECT_USE = false;
  bool UPGRADE_PROCESS = false;                            // an upload runs
  bool UPGRADE_RPAGE = false;                              // a page reply came during the upload
  std::array<std::uint8_t, FlashPageSize> UPGRADE_PAGE{};  // bytes of the last page-read reply
  // Which kind of page reply came, so that each wait of an upload takes only its own kind: a late
  // program reply never passes a read wait, nor a read reply a program wait.
  bool UPGRADE_PROGRAMMED = false;  // a page-program reply came during the upload
  bool UPGRADE_READ = false;        // a page-read reply came; UPGRADE_PAGE holds its bytes
};

// The counted waits: one pass sleeps 1 ms and then processes the pending window events (which
// runs timer ticks and the hand-over of received replies). The program passes
// QCoreApplication::processEvents; tests pump their hand-over queue and count the sleeps.
struct EventPump {
  std::function<void()> processEvents;
  std::function<void()> sleepOneMs = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
};

inline constexpr int ConfigRepeatRounds = 51;  // passes between the two sends of one push datagram
inline constexpr int SetIpResetRounds = 501;   // passes between SETIP and its RESET
inline constexpr int InfoGapRounds = 200;      // passes between the requests after a lamp test
inline constexpr int ReplyControllerMax = 11;  // replies name controllers 1..11

// What the reply handler tells the windows; the preferences window implements it.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  virtual void infoReceived(int /*number*/) {}    // LEDInfo holds the record (the information display)
  virtual void levelsReceived(int /*number*/) {}  // LEDS[n].LightLevels replaced; show the table
  virtual void lightReceived(int /*number*/) {}   // LEDS[n].Light and adc_light replaced
};

// A field of a command built from the preferences' fields (the settings, each part of a new
// address) read as a decimal number: an optional sign, digits, 32-bit range. Nothing when it is
// not one; the command is then refused before anything is sent.
[[nodiscard]] std::optional<std::int32_t> decimalField(std::string_view text);

// Outcome of the new-address command.
enum class SetIpOutcome { Sent, TooFewAddressParts, TooFewMacParts, NotANumber };

class ControllerLink {
 public:
  ControllerLink() = default;
  ControllerLink(const ControllerLink&) = delete;
  ControllerLink& operator=(const ControllerLink&) = delete;

  // Who is told of the replies: `observer`, in place of any other, for as long as the token is
  // held (dropping it detaches that observer). The token must not outlive the link.
  [[nodiscard]] virtual Attachment AttachObserver(LinkObserver& observer) = 0;
  virtual ReplyFlags& Flags() = 0;
  [[nodiscard]] virtual const sLEDInfo& LEDInfo() const = 0;
  // The controller whose brightness table came last.
  [[nodiscard]] virtual int LED_Active_PWM() const = 0;

  // The current host: the target of the restart and the upgrade's closing command.
  [[nodiscard]] virtual const std::string& CurrentHost() const = 0;
  virtual void SetCurrentHost(std::string host) = 0;
  // One datagram to a host text and the controllers' port. False when it was lost; then
  // LastSendError() says why.
  virtual bool SendDatagram(std::string_view host, std::span<const std::uint8_t> bytes) = 0;
  [[nodiscard]] virtual const std::string& LastSendError() const = 0;

  // Command senders. Controller numbers index the LEDS slots: a number outside 1..LEDSlots sends
  // nothing.
  virtual void SendPoziomyJasnosci(int nrLED) = 0;
  virtual void Send_GetPoziomyJasnosci(int nrLED) = 0;
  virtual void Send_GetJasnosc(int nrLED) = 0;
  virtual void Send_GetInfo(int nrLED) = 0;
  virtual void Send_DateTime(int nrLED) = 0;  // 1..3 only
  // Brightness table, date and time, show status NOP to controllers 1 and 2, each twice with
  // ConfigRepeatRounds passes between; a lost send never stops the rest. Once the program's exit
  // has begun (also during one of its waits) it sends nothing more.
  virtual void SendConfigsToLED() = 0;
  // SETIP from the preferences' service fields to `presentAddress()`, SetIpResetRounds passes,
  // then the restart to the address `presentAddress()` gives then. The host name is taken one
  // byte per character (the low 8 bits of its code), at most SetIpHostMax characters.
  virtual SetIpOutcome SendNewAddress(std::string_view newAddress, std::string_view mac,
                                      std::u16string_view host,
                                      const std::function<std::string()>& presentAddress) = 0;
  // SETUST with the six decimal fields (flash version, sub-version, firmware version,
  // sub-version, width, height), each taken modulo 256. False, nothing sent, when one is not a
  // decimal number or the controller number names no slot.
  virtual bool SendSettings(int nrLED, const std::array<std::string_view, 6>& fields) = 0;
  // The test image strip (0..3) of hall display 1..2 to its image address; out of range sends
  // nothing.
  virtual void SendTestImgLED(int LEDnr, int ScrNr) = 0;

  // One counted wait of `passes` passes (sleep 1 ms, process pending events).
  virtual void WaitPasses(int passes) = 0;

 protected:
  ~ControllerLink() = default;
};

}  // namespace pelorin
