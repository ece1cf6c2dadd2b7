#include "link/display_link.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace pelorin {
namespace {

std::string trimmedHost(std::string_view host) {
  const auto first = host.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(host.substr(first, host.find_last_not_of(" \t") - first + 1));
}

}  // namespace

// ---- UdpClient ----

UdpClient::UdpClient(std::uint16_t port, NameResolve resolve, NameUnresolvable unresolvable,
                     SendFailedSink sendFailed)
    : port_(port),
      resolver_(std::move(resolve), HostResolver::RetryAfter, std::move(unresolvable)),
      sendFailed_(std::move(sendFailed)) {
  socket_.OpenSocket();
  socket_.EnableBroadcast();
}

std::optional<in_addr> UdpClient::AddressOf(std::string_view host) const {
  const std::string name = trimmedHost(host);
  in_addr address{};
  if (inet_pton(AF_INET, name.c_str(), &address) == 1) return address;
  return resolver_.known(name);
}

bool UdpClient::SendBuffer(std::string_view host, std::span<const std::uint8_t> bytes) {
  return SendBuffer(host, port_, bytes);
}

bool UdpClient::SendBuffer(std::string_view host, std::uint16_t port, std::span<const std::uint8_t> bytes) {
  const std::string name = trimmedHost(host);
  if (name.empty()) return failed(host, port, "Invalid address: " + std::string(host));
  in_addr address{};
  if (inet_pton(AF_INET, name.c_str(), &address) != 1) {
    // Never the system's resolver here: this is the window thread.
    if (const auto resolved = resolver_.lookup(name)) {
      address = *resolved;
    } else {
      // Dropped while the name resolves; one that never does is told by the resolver.
      ++unresolved_;
      ++failed_;
      lastError_ = "Unresolved address: " + name;
      return false;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = address;
  if (!socket_.SendTo(to, bytes)) return failed(name, port, GetSocketLastError());
  if (!told_.empty()) reached(name);
  return true;
}

bool UdpClient::failed(std::string_view host, std::uint16_t port, std::string cause) {
  ++failed_;
  lastError_ = std::move(cause);
  if (!sendFailed_) return false;
  if (told_[std::string(host)].insert(lastError_).second) sendFailed_(std::string(host), port, lastError_);
  return false;
}

void UdpClient::reached(std::string_view host) {
  if (const auto it = told_.find(host); it != told_.end()) told_.erase(it);
}

bool UdpClient::SendText(std::string_view text) {
  std::string bytes(text);
  for (char& c : bytes)
    if (static_cast<unsigned char>(c) > 127) c = '?';
  return SendBuffer(host_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// ---- DisplayLink ----

DisplayLink::DisplayLink(LedBuffers& leds, WindowThreadHandover& handover, const Clock& clock, EventPump pump,
                         LinkConfig config, LinkReports reports)
    : leds_(leds),
      handover_(handover),
      config_(std::move(config)),
      receiverNotice_(std::move(reports.receiverNotice)),
      levelsRefused_(std::move(reports.levelsRefused)),
      udpc_(config_.controllerPort, config_.resolve, std::move(reports.unresolvable),
            std::move(reports.sendFailed)),
      senders_(udpc_, leds_, ledInfo_, clock, std::move(pump)) {}

// The receive thread hands datagrams to HandleUdpData, which uses the members declared after
// udp_; it is stopped first so that no hand-over can run while those are being destroyed.
DisplayLink::~DisplayLink() { udp_.reset(); }

bool DisplayLink::WaitForAnswer(int nrLED, int passesEach, int attempts) {
  if (!inSlots(nrLED, LEDSlots)) return false;
  const std::string host(leds_.LEDS[static_cast<std::size_t>(nrLED)].IPString.bytes());
  ReplyFlags& f = flags_;
  bool answered = false;
  for (int attempt = 1; attempt <= attempts && !answered; ++attempt) {
    f.CONNECT_PROCESS = true;
    f.CONNECT_RECEIVE = false;
    f.CONNECT_HANDLE = static_cast<std::uint8_t>(f.CONNECT_HANDLE + 1);
    f.CONNECT_HANDLE_RECEIVE = f.CONNECT_HANDLE;
    udpc_.SendBuffer(host, buildCONNECT(f.CONNECT_HANDLE));
    for (int pass = 0; pass < passesEach && !answered; ++pass) {
      senders_.WaitPasses(1);
      answered = f.CONNECT_RECEIVE && f.CONNECT_HANDLE_RECEIVE == f.CONNECT_HANDLE;
      // An echo of an earlier handle is a late answer from before: wait on for this one.
      if (f.CONNECT_RECEIVE && !answered) f.CONNECT_RECEIVE = false;
    }
  }
  f.CONNECT_PROCESS = f.CONNECT_RECEIVE = false;
  return answered;
}

bool DisplayLink::UDP_Start() {
  if (udp_) return udp_->Listening();
  // Datagrams and notices reach the window thread (the receive thread hands them over). The
  // bind's own failure is told by ListenFailure(), to be said once with its port.
  udp_ = std::make_unique<THxUdp>(
      handover_,
      [this](std::span<const std::uint8_t> bytes, const std::string& ip, const std::string& port) {
        HandleUdpData(bytes, ip, port);
      },
      [this](const std::string& text) {
        if (bindOver_ && receiverNotice_) receiverNotice_(text);
      });
  udp_->SetDestinationAddress("255.255.255.255");
  udp_->SetDestinationPort(std::to_string(LED_UDP_PORT));
  // Exclusively: a second copy of the program, or anything else on the port, must not share it.
  const bool listening =
      udp_->SetListeningPort(config_.listenPort, config_.listenAddress, AddressReuse::Exclusive);
  bindOver_ = true;
  return listening;
}

std::uint16_t DisplayLink::ListeningPort() const { return udp_ ? udp_->BoundPort() : 0; }

std::string DisplayLink::ListenFailure() const {
  return udp_ && !udp_->Listening() ? udp_->BindError() : std::string();
}

Attachment DisplayLink::AttachObserver(LinkObserver& observer) {
  observer_ = &observer;
  return Attachment([this, attached = &observer] {
    if (observer_ == attached) observer_ = nullptr;
  });
}

bool DisplayLink::isControllerAddress(const std::string& remoteIp) const {
  in_addr from{};
  if (inet_pton(AF_INET, remoteIp.c_str(), &from) != 1) return false;
  for (int n = 1; n <= ReplyControllerMax; ++n) {
    const auto configured = udpc_.AddressOf(leds_.LEDS[static_cast<std::size_t>(n)].IPString.bytes());
    if (configured && configured->s_addr == from.s_addr) return true;
  }
  return false;
}

void DisplayLink::HandleUdpData(std::span<const std::uint8_t> bytes, const std::string& remoteIp,
                                const std::string& /*port*/) {
  if (!isControllerAddress(remoteIp)) return;
  // A reply is read in its first ReplyWorkBufferSize bytes. The parsers take no reply shorter
  // than its word and head, and read the fields a shorter one lacks as 0.
  const std::span<const std::uint8_t> reply = bytes.first(std::min(bytes.size(), ReplyWorkBufferSize));

  const auto word = replyWord(reply);
  if (!word) return;
  switch (*word) {
    case Word::PPage:
      if (flags_.UPGRADE_PROCESS) flags_.UPGRADE_RPAGE = flags_.UPGRADE_PROGRAMMED = true;
      break;
    case Word::RPage:
      if (flags_.UPGRADE_PROCESS) {
        if (const auto page = parsePage(reply)) {
          flags_.UPGRADE_PAGE = *page;
          flags_.UPGRADE_RPAGE = flags_.UPGRADE_READ = true;
        }
      }
      break;
    case Word::Connect:
      if (const auto handle = parseConnectHandle(reply)) {
        if (flags_.CONNECT_PROCESS) {
          flags_.CONNECT_RECEIVE = true;
          flags_.CONNECT_HANDLE_RECEIVE = *handle;
        } else {
          flags_.CONNECT_RECEIVE = false;
          flags_.CONNECT_HANDLE_RECEIVE = static_cast<std::uint8_t>(flags_.CONNECT_HANDLE - 10);
        }
      }
      break;
    case Word::GetInfo:
      if (const auto info = parseInfo(reply)) {
        ledInfo_ = info->info;
        if (inSlots(info->number, LEDSlots))
          udpc_.SetHost(std::string(leds_.LEDS[info->number].IPString.bytes()));
        if (observer_) observer_->infoReceived(info->number);
      }
      break;
    case Word::GpwmTab:
      // Only levels of 1..LightLevelMax are taken: the table goes back to the controller at every
      // hour and into the settings. Where the reply holds another level (or lacks one, cut
      // short), the old level stays, and the controller's first such reply is said.
      if (const auto levels = parseLevels(reply); levels && inSlots(levels->number, ReplyControllerMax)) {
        auto& led = leds_.LEDS[levels->number];
        std::vector<std::pair<int, int>> refused;
        for (std::size_t i = 0; i < levels->levels.size(); ++i) {
          const std::uint8_t level = levels->levels[i];
          if (level >= 1 && level <= LightLevelMax)
            led.LightLevels[i] = level;
          else
            refused.emplace_back(static_cast<int>(i) + 1, level);
        }
        if (!refused.empty() && !std::exchange(levelsRefusedSaid_[levels->number], true) && levelsRefused_)
          levelsRefused_(levels->number, refused);
        udpc_.SetHost(std::string(led.IPString.bytes()));
        activePwm_ = levels->number;
        if (observer_) observer_->levelsReceived(levels->number);
      }
      break;
    case Word::GetLight:
      if (const auto light = parseLight(reply); light && inSlots(light->number, ReplyControllerMax)) {
        auto& led = leds_.LEDS[light->number];
        led.Light = light->light;
        led.adc_light = light->adc;
        if (observer_) observer_->lightReceived(light->number);
      }
      break;
    default:  // TEST, ERASE and the commands' own words: nothing to do
      break;
  }
}

}  // namespace pelorin
