#pragma once
// The station computer's side of the display link: the UDP client that sends every controller
// datagram, the receiver of the controllers' replies and the reply handler with its flags, the
// command senders with the configuration push, and the image strip senders (link/senders.h).
//
// Threads: everything here runs on the window thread. The receiver's thread only waits for
// datagrams and hands each to HandleUdpData through the window-thread hand-over, so the flags,
// LEDInfo and the LedBuffers fields the handler writes need no lock.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "link/controller_link.h"
#include "link/datagrams.h"
#include "link/host_resolver.h"
#include "link/senders.h"
#include "link/socket.h"
#include "link/strips.h"
#include "platform/clock.h"
#include "platform/handover.h"
#include "render/led_buffers.h"

namespace pelorin {

struct LinkConfig {
  std::uint16_t controllerPort = LED_UDP_PORT;            // where commands and images go
  std::string listenPort = std::to_string(LED_UDP_PORT);  // own port for the replies
  std::string listenAddress;                              // empty: all local addresses (bound exclusively)
  NameResolve resolve = ResolveWithSystem;                // controller names that are not dotted quads
};

// A send that failed: its destination's host text and port, and why ("Network is unreachable").
using SendFailedSink =
    std::function<void(const std::string& host, std::uint16_t port, const std::string& cause)>;

// What the link reports as it runs, given at its making. Each may stay unset: then that report
// is dropped.
struct LinkReports {
  // A controller name that resolves to nothing, once per name (its datagrams are dropped).
  NameUnresolvable unresolvable = {};
  // A notice of the reply receiver, on the window thread: a receive that failed, an error of the
  // reply handler. The reply port's failed bind is no notice: ListenFailure() tells it.
  std::function<void(const std::string& text)> receiverNotice = {};
  // A send that failed (see UdpClient).
  SendFailedSink sendFailed = {};
  // A brightness reply of controller `number` held levels outside 1..LightLevelMax, which were not
  // taken (its old levels stay there): each such position (1..16) and level. Once per controller.
  std::function<void(int number, const std::vector<std::pair<int, int>>& refused)> levelsRefused = {};
};

// The UDP client: sends datagrams from its own port to a host text and the controllers' port.
// A send that fails (an address text that names nothing, an unreachable network, a full send
// queue) loses that datagram and nothing else; failures are counted, and told to `sendFailed`
// once per destination host and cause, and again only after a send to that host went out in
// between: a display that cannot be reached every 10 ms is told once, not 100 times a second. A
// host text that is not a dotted quad is a name, resolved in the background: until it has an
// address its datagrams are dropped (counted; an unresolvable name is told by `unresolvable`).
class UdpClient {
 public:
  explicit UdpClient(std::uint16_t port = LED_UDP_PORT, NameResolve resolve = ResolveWithSystem,
                     NameUnresolvable unresolvable = {}, SendFailedSink sendFailed = {});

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
  // A failed send: counted, and told unless this host's cause was told since it was last reached.
  bool failed(std::string_view host, std::uint16_t port, std::string cause);
  void reached(std::string_view host);

  std::uint64_t unresolved_ = 0;
  std::uint64_t failed_ = 0;
  std::string lastError_;
  SendFailedSink sendFailed_;
  // The causes told of each host since it was last reached.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> told_;
};

class DisplayLink final : public ControllerLink {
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

  UdpClient& UDPC() { return udpc_; }

  // ControllerLink.
  [[nodiscard]] Attachment AttachObserver(LinkObserver& observer) override;
  ReplyFlags& Flags() override { return flags_; }
  [[nodiscard]] const sLEDInfo& LEDInfo() const override { return ledInfo_; }
  [[nodiscard]] int LED_Active_PWM() const override { return activePwm_; }
  [[nodiscard]] const std::string& CurrentHost() const override { return udpc_.Host(); }
  void SetCurrentHost(std::string host) override { udpc_.SetHost(std::move(host)); }
  bool SendDatagram(std::string_view host, std::span<const std::uint8_t> bytes) override {
    return udpc_.SendBuffer(host, bytes);
  }
  [[nodiscard]] const std::string& LastSendError() const override { return udpc_.LastError(); }
  void SendPoziomyJasnosci(int nrLED) override { senders_.SendPoziomyJasnosci(nrLED); }
  void Send_GetPoziomyJasnosci(int nrLED) override { senders_.Send_GetPoziomyJasnosci(nrLED); }
  void Send_GetJasnosc(int nrLED) override { senders_.Send_GetJasnosc(nrLED); }
  void Send_GetInfo(int nrLED) override { senders_.Send_GetInfo(nrLED); }
  void Send_DateTime(int nrLED) override { senders_.Send_DateTime(nrLED); }
  void SendConfigsToLED() override { senders_.SendConfigsToLED(); }
  SetIpOutcome SendNewAddress(std::string_view newAddress, std::string_view mac, std::u16string_view host,
                              const std::function<std::string()>& presentAddress) override {
    return senders_.SendNewAddress(newAddress, mac, host, presentAddress);
  }
  bool SendSettings(int nrLED, const std::array<std::string_view, 6>& fields) override {
    return senders_.SendSettings(nrLED, fields);
  }
  void SendTestImgLED(int LEDnr, int ScrNr) override { senders_.SendTestImgLED(LEDnr, ScrNr); }
  void WaitPasses(int passes) override { senders_.WaitPasses(passes); }

  // Further command senders, to the same slots.
  void Send_SHOW_STATUS(int nrLED, std::int32_t status) { senders_.Send_SHOW_STATUS(nrLED, status); }
  void Send_CMD_RESET() { senders_.Send_CMD_RESET(); }
  // The show status DT to controllers 1 and 2, each twice (the program's exit). From its start
  // on, a configuration push sends nothing more, also one the exit came into through its waits:
  // DT is the last thing the hall displays get from the link. (An upload's raw datagrams, which
  // protect a controller's flash, still go.)
  void SendExitShowStatus() { senders_.SendExitShowStatus(); }

  // Waits until controller `nrLED` answers again (after its restart): a CONNECT with a fresh handle,
  // sent anew every `passesEach` passes while no echo of it came, for at most `attempts` of them.
  // Whether it answered.
  bool WaitForAnswer(int nrLED, int passesEach, int attempts);

  // Image strips (0..3) of hall display 1..2 to its image address; out of range sends nothing.
  void SendImgLED(int LEDnr, int ScrNr) { senders_.SendImgLED(LEDnr, ScrNr); }
  // The eight strips of both hall displays in display-road order: 1A 2A 1B 2B 1C 2C 1D 2D.
  void SendHallImages() { senders_.SendHallImages(); }

 private:
  [[nodiscard]] bool isControllerAddress(const std::string& remoteIp) const;

  LedBuffers& leds_;
  WindowThreadHandover& handover_;
  LinkConfig config_;
  std::function<void(const std::string& text)> receiverNotice_;
  decltype(LinkReports::levelsRefused) levelsRefused_;
  std::array<bool, ReplyControllerMax + 1> levelsRefusedSaid_{};  // by controller number
  UdpClient udpc_;
  std::unique_ptr<THxUdp> udp_;
  // The receiver's notices from here on are passed on. Window thread only: the receiver hands its
  // notices over to it.
  bool bindOver_ = false;
  LinkObserver* observer_ = nullptr;
  ReplyFlags flags_;
  sLEDInfo ledInfo_;
  int activePwm_ = 0;
  LinkSenders senders_;
};

}  // namespace pelorin
