#pragma once
// A stand-in for one LED display controller, for tests and the demo. It listens on one address
// and port, keeps what the commands set (brightness table, clock, show status, the hall image
// from the latest strips, flash pages), answers the requests the station computer relies on
// (CONNECT, GETINFO, GPWMTAB, GETLIGHT, and the flash page commands) from its own address to the
// sender's address at the reply port, and records every datagram with its arrival time (the
// kernel's, however late the controller's thread takes it).
// Fault switches make it drop, delay, truncate or garble its replies, or send them from another
// address. All accessors are thread-safe; the controller runs on a thread of its own.
//
// Its flash is 1 MiB and behaves like flash: ERASE sets a sector to 0xFF and PPAGE can only clear
// bits, so a page programmed without an erase reads back wrong. Writes into the first sector,
// misaligned or beyond the end are refused (no reply) and recorded. UPGRADE and RESET restart it:
// they are counted, and for a set time afterwards it hears nothing. Per-command-word faults lose
// or delay replies; flash faults garble a page's read-back, skip programming a page, or make the
// controller fall silent after a number of pages; a CONNECT fault echoes a wrong handle.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/datagrams.h"
#include "link/socket.h"
#include "link/strips.h"
#include "platform/unique_fd.h"

namespace pelorin::sim {

enum class Fault { None, Drop, Delay, Truncate, WrongAddress, Garbage };

struct FaultSettings {
  Fault fault = Fault::None;
  std::chrono::milliseconds delay{0};        // Delay: how late each reply leaves
  std::size_t truncateTo = 5;                // Truncate: bytes of each reply that leave
  std::string wrongAddress = "127.0.0.250";  // WrongAddress: the loopback address replies come from
};

// Faults of the replies to one command word.
struct WordFault {
  int loseFirst = 0;                   // the first N replies are lost
  int loseEvery = 0;                   // every Nth reply (N, 2N, ...) is lost
  std::chrono::milliseconds delay{0};  // replies leave this late
  int delayFirst = 0;                  // only the first N replies are delayed; 0: all of them
};

// Faults of the flash commands and the connection test.
struct FlashFaults {
  std::optional<std::uint32_t> corruptRead{};  // page address whose read-back comes garbled
  int corruptReads = 0;                        // how many times; 0: every time
  std::optional<std::uint32_t> skipProgram{};  // page address acknowledged but never programmed
  std::optional<int> silentAfterPages{};       // after N programmed pages nothing is answered
  bool wrongConnectHandle = false;             // CONNECT echoes the handle plus one
};

// A flash write the controller refused.
struct RefusedWrite {
  Word word;
  std::uint32_t address;
};

inline constexpr std::uint32_t SimFlashSize = 1'048'576;
inline constexpr std::uint32_t SimSectorSize = 4096;

struct SimControllerConfig {
  std::string address = "127.0.0.2";
  std::uint16_t port = LED_UDP_PORT;       // 0: a free port chosen by the system
  std::uint16_t replyPort = LED_UDP_PORT;  // 0: no replies (the station's port is not known yet)
  sLEDInfo info = defaultInfo();
  LightTable levels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::int32_t light = 7;
  std::int32_t adc = 512;
  AddressReuse reuse = AddressReuse::Shared;
  std::chrono::milliseconds restartTime{200};  // deaf after UPGRADE or RESET

  static sLEDInfo defaultInfo();
  // What the flash holds before any command: a boot sector and old firmware and data, no byte
  // erased, so a missing erase or a stray write shows.
  static std::uint8_t initialFlashByte(std::uint32_t address);
};

// The command word a datagram begins with: its leading capital letters ("ASCREEN", "SHOWDT").
[[nodiscard]] std::string leadingWord(std::span<const std::uint8_t> bytes);

struct ReceivedDatagram {
  std::chrono::steady_clock::time_point at;  // its arrival at the controller's socket
  std::vector<std::uint8_t> bytes;
  std::string fromAddress;
  std::uint16_t fromPort = 0;
  bool heard = true;  // false: it came while the controller restarted, and had no effect
};

class SimController {
 public:
  // Binds and starts answering; nothing when the address and port cannot be bound.
  [[nodiscard]] static std::unique_ptr<SimController> start(SimControllerConfig config);
  // Controllers on `addresses`, all on one port the system chooses for the first; started anew
  // (up to 20 times) when another process took that port on a later address meanwhile.
  // `configure` adjusts each one's settings. Empty when they cannot all be started.
  [[nodiscard]] static std::vector<std::unique_ptr<SimController>> startOnOnePort(
      std::span<const char* const> addresses,
      const std::function<void(SimControllerConfig&)>& configure = {});
  ~SimController();
  SimController(const SimController&) = delete;
  SimController& operator=(const SimController&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::string& address() const { return config_.address; }

  void setFault(const FaultSettings& fault);
  void setWordFault(Word word, const WordFault& fault);
  void setFlashFaults(const FlashFaults& faults);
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

  [[nodiscard]] std::vector<std::uint8_t> flash() const;  // SimFlashSize bytes
  [[nodiscard]] std::vector<RefusedWrite> refusedWrites() const;
  [[nodiscard]] int upgrades() const;                      // restarts by UPGRADE
  [[nodiscard]] int resets() const;                        // restarts by RESET
  [[nodiscard]] std::optional<BoardScreen> board() const;  // the last SCREEN picture

 private:
  explicit SimController(SimControllerConfig config);
  void run(const std::stop_token& stop);
  void handle(std::span<const std::uint8_t> bytes, const std::string& from);
  void reply(std::span<const std::uint8_t> bytes, const std::string& to, std::chrono::milliseconds delay);
  // The flash commands, under the lock; the reply, or nothing.
  std::vector<std::uint8_t> flashCommand(Word word, const ByteReader& r);
  [[nodiscard]] bool writable(Word word, std::uint32_t address, std::uint32_t alignment);
  void sendNow(const std::vector<std::uint8_t>& bytes, const std::string& to, std::uint16_t port);
  void sendDue();

  SimControllerConfig config_;
  std::uint16_t port_ = 0;
  THxUdpSocket socket_;
  THxUdpSocket wrongSocket_;
  UniqueFd wakeFd_;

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
  std::vector<std::uint8_t> flash_;
  std::vector<RefusedWrite> refused_;
  std::map<Word, WordFault> wordFaults_;
  std::map<Word, int> replies_;  // replies made per word, faults counted in
  FlashFaults flashFaults_;
  int corruptedReads_ = 0;
  int programmedPages_ = 0;
  int upgrades_ = 0;
  int resets_ = 0;
  std::chrono::steady_clock::time_point deafUntil_{};
  std::optional<BoardScreen> board_;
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
