#pragma once
// The station computer's side of the display link: the UDP client that sends every controller
// datagram, the receiver of the controllers' replies and the reply handler with its flags, the
// command senders with the configuration push, and the image strip senders.
//
// Threads: everything here runs on the window thread. The receiver's thread only waits for
// datagrams and hands each to HandleUdpData through the window-thread hand-over, so the flags,
// LEDInfo and the LedBuffers fields the handler writes need no lock.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "link/datagrams.h"
#include "link/host_resolver.h"
#include "link/socket.h"
#include "link/strips.h"
#include "platform/clock.h"
#include "platform/handover.h"
#include "render/led_buffers.h"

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

struct LinkConfig {
  std::uint16_t controllerPort = LED_UDP_PORT;            // where commands and images go
  std::string listenPort = std::to_string(LED_UDP_PORT);  // own port for the replies
  std::string listenAddress;                              // empty: all local addresses (bound exclusively)
  NameResolve resolve = ResolveWithSystem;                // controller names that are not dotted quads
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

// What the link reports as it runs, given at its making. Each may stay unset: then that report
// is dropped.
struct LinkReports {
  // A controller name that resolves to nothing, once per name (its datagrams are dropped).
  NameUnresolvable unresolvable = {};
  // A notice of the reply receiver, on the window thread: a receive that failed, an error of the
  // reply handler. The reply port's failed bind is no notice: ListenFailure() tells it.
  std::function<void(const std::string& text)> receiverNotice = {};
};

// What the reply handler tells the windows; the preferences window implements it.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  virtual void infoReceived(int /*number*/) {}    // LEDInfo holds the record (the information display)
  virtual void levelsReceived(int /*number*/) {}  // LEDS[n].LightLevels replaced; show the table
  virtual void lightReceived(int /*number*/) {}   // LEDS[n].Light and adc_light replaced
};

// The UDP client: sends datagrams from its own port to a host text and the controllers' port.
// A send that fails (an address text that names nothing, a full send queue) loses that datagram
// and nothing else; failures are counted. A host text that is not a dotted quad is a name,
// resolved in the background: until it has an address its datagrams are dropped (counted).
class UdpClient {
 public:
  explicit UdpClient(std::uint16_t port = LED_UDP_PORT, NameResolve resolve = ResolveWithSystem,
                     NameUnresolvable unresolvable = {});

  [[nodiscard]] std::uint16_t Port() const { return port_; }
  // The current host: the target of the restart and the upgrade's closing command.
  [[nodiscard]] const std::string& Host() const { return host_; }
  void SetHost(std::string host) { host_ = std::move(host); }

  bool SendBuffer(std::string_view host, std::span<const std::uint8_t> bytes);
  // The same to another port of that host; the current host and the port stay as they are.
  bool SendBuffer(std::string_view host, std::uint16_t port, std::span<const std::uint8_t> bytes);
  // A text to the current host, one byte per character (above 127 becomes '?').
  bool SendText(std::string_view text);

  [[nodiscard]] std::uint64_t FailedSends() const { return failed_; }
  [[nodiscard]] std::uint64_t UnresolvedSends() const { return unresolved_; }
  [[nodiscard]] const std::string& LastError() const { return lastError_; }
  [[nodiscard]] HostResolver& Resolver() { return resolver_; }
  // The address a host text stands for now, without waiting: a dotted quad, or a name resolved
  // already.
  [[nodiscard]] std::optional<in_addr> AddressOf(std::string_view host) const;

 private:
  std::uint16_t port_;
  std::string host_ = "127.0.0.1";
  HostResolver resolver_;
  THxUdpSocket socket_;
  std::uint64_t unresolved_ = 0;
  std::uint64_t failed_ = 0;
  std::string lastError_;
};

// Outcome of the new-address command.
enum class SetIpOutcome { Sent, TooFewAddressParts, TooFewMacParts, NotANumber };

class DisplayLink {
 public:
  DisplayLink(LedBuffers& leds, WindowThreadHandover& handover, const Clock& clock, EventPump pump,
              LinkConfig config = {}, LinkReports reports = {});
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // Creates the receiver and binds the reply port (once; a later call does nothing). Returns
  // whether replies are received.
  bool UDP_Start();
  [[nodiscard]] std::uint16_t ListeningPort() const;  // the bound reply port, 0 when none
  // Why the reply port could not be bound ("Address already in use"); empty when it listens or
  // the receiver was not started.
  [[nodiscard]] std::string ListenFailure() const;

  // The reply handler (window thread).
  void HandleUdpData(std::span<const std::uint8_t> bytes, const std::string& remoteIp,
                     const std::string& port);

  void SetObserver(LinkObserver* observer) { observer_ = observer; }
  UdpClient& UDPC() { return udpc_; }
  ReplyFlags& Flags() { return flags_; }
  [[nodiscard]] const sLEDInfo& LEDInfo() const { return ledInfo_; }
  [[nodiscard]] int LED_Active_PWM() const { return activePwm_; }

  // Command senders. Controller numbers index the LEDS slots: a number outside 1..LEDSlots sends
  // nothing.
  void SendPoziomyJasnosci(int nrLED);
  void Send_GetPoziomyJasnosci(int nrLED);
  void Send_GetJasnosc(int nrLED);
  void Send_GetInfo(int nrLED);
  void Send_SHOW_STATUS(int nrLED, std::int32_t status);
  void Send_CMD_RESET();
  void Send_DateTime(int nrLED);  // 1..3 only
  // Brightness table, date and time, show status NOP to controllers 1 and 2, each twice with
  // ConfigRepeatRounds passes between; a lost send never stops the rest.
  void SendConfigsToLED();
  // The show status DT to controllers 1 and 2, each twice (the program's exit).
  void SendExitShowStatus();
  // SETIP from the preferences' service fields to `presentAddress()`, SetIpResetRounds passes,
  // then the restart to the address `presentAddress()` gives then. The host name is taken one
  // byte per character (the low 8 bits of its code), at most SetIpHostMax characters.
  SetIpOutcome SendNewAddress(std::string_view newAddress, std::string_view mac, std::u16string_view host,
                              const std::function<std::string()>& presentAddress);
  // SETUST with the six decimal fields (flash version, sub-version, firmware version,
  // sub-version, width, height), each taken modulo 256. False, nothing sent, when one is not a
  // decimal number or the controller number names no slot.
  bool SendSettings(int nrLED, const std::array<std::string_view, 6>& fields);

  // Image strips (0..3) of hall display 1..2 to its image address; out of range sends nothing.
  void SendImgLED(int LEDnr, int ScrNr);
  void SendTestImgLED(int LEDnr, int ScrNr);
  // The eight strips of both hall displays in display-road order: 1A 2A 1B 2B 1C 2C 1D 2D.
  void SendHallImages();

  // One counted wait of `passes` passes (sleep 1 ms, process pending events).
  void WaitPasses(int passes);

 private:
  // Whether `n` names one of the slots 1..last (controllers, hall displays).
  [[nodiscard]] static bool inSlots(int n, int last) { return n >= 1 && n <= last; }
  void sendTo(std::string_view host, std::span<const std::uint8_t> bytes);
  void sendTwice(int nrLED, const std::function<void(int)>& sendOnce);
  void sendStrip(int LEDnr, int ScrNr, const HallScreen& pixels);
  [[nodiscard]] bool isControllerAddress(const std::string& remoteIp) const;

  LedBuffers& leds_;
  WindowThreadHandover& handover_;
  const Clock& clock_;
  EventPump pump_;
  LinkConfig config_;
  std::function<void(const std::string& text)> receiverNotice_;
  UdpClient udpc_;
  std::unique_ptr<THxUdp> udp_;
  std::atomic<bool> bindOver_ = false;  // the receiver's notices from here on are passed on
  LinkObserver* observer_ = nullptr;
  ReplyFlags flags_;
  sLEDInfo ledInfo_;
  int activePwm_ = 0;
  std::array<std::uint8_t, ReplyWorkBufferSize> work_{};
  StripDatagram strip_{};
};

}  // namespace pelorin
