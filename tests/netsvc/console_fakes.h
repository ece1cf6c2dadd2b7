/*
 * Test doubles for the console server. RecordingWindow stores each screenshot, click and key
 * request as a text line under a mutex, so a test thread can read them with calls() while server
 * threads keep adding more. LogLines collects the server's log lines through the callback returned
 * by sink(). sampleSchedule, scheduleBytes and body build schedules, their raw bytes and message
 * bodies. ConsoleClient sends framed messages over TCP and reads replies with a time limit.
 */
#pragma once
// A console window that records what it was asked to do, a schedule to serve, and a client that
// speaks the console's framing over loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "netsvc/console_session.h"

namespace pelorin::test {

class RecordingWindow final : public ConsoleWindow {
 public:
  // A public field, so a test can change or empty what every screenshot returns.
  std::optional<std::vector<std::uint8_t>> picture =
      std::vector<std::uint8_t>{0xFF, 0xD8, 'j', 'p', 'g', 0xFF, 0xD9};

  std::optional<std::vector<std::uint8_t>> screenshot(std::stop_token) override {
    record("screenshot");
    return picture;
  }
  void click(ClickPoint at, MouseButton button, std::stop_token) override {
    // Recorded as "L x,y" or "R x,y", which are the strings the server tests compare against.
    record(std::string(button == MouseButton::Left ? "L " : "R ") + std::to_string(at.x) + "," +
           std::to_string(at.y));
  }
  void keyPress(std::uint8_t virtualKey, std::stop_token) override {
    record("key " + std::to_string(virtualKey));
  }

  // Returns a copy taken under the lock, so the caller can iterate over it while recording goes
  // on.
  [[nodiscard]] std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Log lines as the server hands them over.
class LogLines {
 public:
  // The callback captures this, so the LogLines object must outlive every server holding the sink.
  ConsoleLog sink() {
    return [this](std::string line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    };
  }
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A schedule with `count` valid entries (times 06:00 on, slots 1..count, short texts).
inline sHarmonogram sampleSchedule(int count, int firstTime = 360) {
  sHarmonogram h;
  // count must be one the schedule's entry() accepts; entry i gets time firstTime + 10*i, so with
  // the defaults the first entry is at 370.
  h.Count = static_cast<std::uint8_t>(count);
  for (int i = 1; i <= count; ++i) {
    auto& e = h.entry(i);
    e.time = static_cast<std::uint16_t>(firstTime + 10 * i);
    e.RozkladPos = i;
    e.used = true;
    e.cel.assign("Cel " + std::to_string(i));
    e.przez1.assign("Przez");
    // i % 5 keeps every type within 0..4, which scheduleProblem accepts.
    e.typ = static_cast<std::uint8_t>(i % 5);
    e.pathsound.assign("mp3/" + std::to_string(i) + ".mp3");
  }
  return h;
}

inline std::vector<std::uint8_t> scheduleBytes(const sHarmonogram& h) {
  // Copies the struct's bytes as they are in memory; tests compare this against the bytes the
  // server sends and receives.
  std::vector<std::uint8_t> out(sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

// A body: the head and `payload`.
inline std::vector<std::uint8_t> body(const TDataStart& head, std::span<const std::uint8_t> payload = {}) {
  auto framed = frameMessage(head, payload);
  // Drops the leading length field, leaving the head and payload that a served message starts
  // from.
  return {framed.begin() + kLengthFieldSize, framed.end()};
}

// A blocking TCP client on loopback, bound to `localAddress` before connecting.
class ConsoleClient {
 public:
  ConsoleClient(std::uint16_t port, const char* localAddress = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, localAddress, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // connected() reports only whether connect succeeded.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~ConsoleClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  ConsoleClient(const ConsoleClient&) = delete;
  ConsoleClient& operator=(const ConsoleClient&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }
  [[nodiscard]] int fd() const { return fd_; }

  bool send(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE. The
      // loop covers partial sends.
      const ssize_t r = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (r <= 0) return false;
      sent += static_cast<std::size_t>(r);
    }
    return true;
  }
  bool send(const TDataStart& head, std::span<const std::uint8_t> payload = {}) {
    return send(frameMessage(head, payload));
  }

  // Reads whatever arrives until the peer closes or `timeout` passes. `closed` tells which.
  std::vector<std::uint8_t> readAll(std::chrono::milliseconds timeout, bool* closed = nullptr) {
    std::vector<std::uint8_t> out;
    const auto until = std::chrono::steady_clock::now() + timeout;
    if (closed != nullptr) *closed = false;
    for (;;) {
      // The remaining time is recomputed on every pass, so the whole read is bounded by timeout.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) return out;
      pollfd p{fd_, POLLIN, 0};
      // A poll that times out or fails just loops, and the deadline check above ends the read.
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      std::uint8_t buf[65536];
      const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
      // Zero means the peer closed. An error is also reported as closed.
      if (r <= 0) {
        if (closed != nullptr) *closed = true;
        return out;
      }
      out.insert(out.end(), buf, buf + r);
    }
  }

  // Whether the server closed the connection within `timeout` (with nothing sent before).
  bool closedWithin(std::chrono::milliseconds timeout, std::size_t* bytesBefore = nullptr) {
    bool closed = false;
    const auto got = readAll(timeout, &closed);
    // The count includes whatever arrived before the close or the timeout.
    if (bytesBefore != nullptr) *bytesBefore = got.size();
    return closed;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace pelorin::test
