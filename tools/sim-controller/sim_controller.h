#pragma once
// A stand-in for one LED display controller, for tests and the demo. It listens on one address
// and port, keeps what the commands set (brightness table, clock, show status, the hall image
// from the latest strips, flash pages), answers the requests the station computer relies on
// (CONNECT, GETINFO, GPWMTAB, GETLIGHT, and the flash page commands) from its own address to the
// sender's address at the reply port, and records every datagram with its arrival time.
// Fault switches make it drop, delay, truncate or garble its replies, or send them from another
// address. All accessors are thread-safe; the controller runs on a thread of its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/datagrams.h"
#include "link/socket.h"
#include "link/strips.h"

namespace pelorin::sim {

enum class Fault { None, Drop, Delay, Truncate, WrongAddress, Garbage };

struct FaultSettings {
  Fault fault = Fault::None;
  std::chrono::milliseconds delay{0};        // Delay: how late each reply leaves
  std::size_t truncateTo = 5;                // Truncate: bytes of each reply that leave
  std::string wrongAddress = "127.0.0.250";  // WrongAddress: the loopback address replies come from
};

struct SimControllerConfig {
  std::string address = "127.0.0.2";
  std::uint16_t port = LED_UDP_PORT;  // 0: a free port chosen by the system
  std::uint16_t replyPort = LED_UDP_PORT;
  sLEDInfo info = defaultInfo();
  LightTable levels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::int32_t light = 7;
  std::int32_t adc = 512;
  AddressReuse reuse = AddressReuse::Shared;

  static sLEDInfo defaultInfo();
};

struct ReceivedDatagram {
  std::chrono::steady_clock::time_point at;
  std::vector<std::uint8_t> bytes;
  std::string fromAddress;
  std::uint16_t fromPort = 0;
};

class SimController {
 public:
  // Binds and starts answering; nothing when the address and port cannot be bound.
  [[nodiscard]] static std::unique_ptr<SimController> start(SimControllerConfig config);
  ~SimController();
  SimController(const SimController&) = delete;
  SimController& operator=(const SimController&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::string& address() const { return config_.address; }

  void setFault(const FaultSettings& fault);
  void setReplyPort(std::uint16_t port);
  // Called on the controller's thread for every datagram, after it was recorded.
  void setLog(std::function<void(const ReceivedDatagram&)> log);

  [[nodiscard]] std::vector<ReceivedDatagram> received() const;
  [[nodiscard]] std::size_t receivedCount() const;
  // Waits until at least `count` datagrams were recorded; false after `timeout`.
  [[nodiscard]] bool waitForCount(std::size_t count, std::chrono::milliseconds timeout) const;
  void clearReceived();

  [[nodiscard]] HallScreen image() const;  // the 128 x 128 image of the latest strips
  [[nodiscard]] LightTable levels() const;
  [[nodiscard]] std::optional<sDateTime> clock() const;          // the last SDTI
  [[nodiscard]] std::optional<std::int32_t> showStatus() const;  // 0 NOP, 1 DT, 2 BLACK, -1 other
  [[nodiscard]] bool writePng(const std::string& path) const;

 private:
  explicit SimController(SimControllerConfig config);
  void run(const std::stop_token& stop);
  void handle(std::span<const std::uint8_t> bytes, const std::string& from);
  void reply(std::span<const std::uint8_t> bytes, const std::string& to);
  void sendNow(const std::vector<std::uint8_t>& bytes, const std::string& to, std::uint16_t port);
  void sendDue();

  SimControllerConfig config_;
  std::uint16_t port_ = 0;
  THxUdpSocket socket_;
  THxUdpSocket wrongSocket_;
  int wakeFd_ = -1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  FaultSettings fault_;
  std::uint16_t replyPort_ = LED_UDP_PORT;
  std::function<void(const ReceivedDatagram&)> log_;
  std::vector<ReceivedDatagram> received_;
  HallScreen image_{};
  LightTable levels_{};
  std::optional<sDateTime> clock_;
  std::optional<std::int32_t> show_;
  std::map<std::uint32_t, std::array<std::uint8_t, FlashPageSize>> flash_;
  std::uint32_t garbageSeed_ = 12345;

  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::vector<std::uint8_t> bytes;
    std::string to;
    std::uint16_t port;
  };
  std::vector<Pending> pending_;  // delayed replies, touched by the controller's thread only

  std::jthread thread_;
};

}  // namespace pelorin::sim
