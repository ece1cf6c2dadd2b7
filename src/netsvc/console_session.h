#pragma once
// What the remote console does with one message: the table of rows, tested in order, each row
// whose condition holds carried out. Qt-free: the window's side (capture, clicks, keys) is the
// ConsoleWindow interface, today's schedules are reached through the window-thread hand-over.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "core/schedules.h"
#include "netsvc/console_protocol.h"
#include "netsvc/pace.h"
#include "platform/handover.h"

namespace pelorin {

enum class MouseButton { Left, Right };

// The main window as the console drives it. Called on a connection thread; an implementation
// does its window work on the window thread and returns once it is done or `cancel` is requested.
class ConsoleWindow {
 public:
  virtual ~ConsoleWindow() = default;
  // A JPEG file (quality 80) of what the screen shows at the main window's place. Nothing when
  // no picture could be made before `cancel`.
  virtual std::optional<std::vector<std::uint8_t>> screenshot(std::stop_token cancel) = 0;
  // A click at `at`, in pixels from the main window's top-left corner.
  virtual void click(ClickPoint at, MouseButton button, std::stop_token cancel) = 0;
  // A press and release of a Windows virtual key.
  virtual void keyPress(std::uint8_t virtualKey, std::stop_token cancel) = 0;
};

// Takes finished log lines (UTF-8, already made safe) from any thread, in the order they are made.
using ConsoleLog = std::function<void(std::string)>;

// Lets one screenshot be made at a time: the others wait their turn, up to their deadline.
class ScreenshotTurn {
 public:
  [[nodiscard]] bool enter(std::stop_token cancel, std::chrono::steady_clock::time_point deadline);
  void leave();

 private:
  std::mutex mutex_;
  std::condition_variable_any free_;
  bool busy_ = false;
};

struct ConsoleContext {
  ConsoleWindow* window = nullptr;  // none: screenshot requests are closed unanswered, input dropped
  WindowThreadHandover* handover = nullptr;
  TodaySchedules* schedules = nullptr;  // touched only through the hand-over
  ConsoleLog log;
  ScreenshotTurn* turn = nullptr;
  // Shared by every connection: how much work the console hands the window thread per second.
  // A screenshot counts as kScreenshotWork, a schedule copy, a replacement, a click or a key as 1.
  Pacer* windowWork = nullptr;
};

inline constexpr double kScreenshotWork = 10;

struct PeerName {
  std::string address;
  std::string port;
};

struct ConsoleOutcome {
  enum class Next { KeepOpen, ReplyAndClose, Close };
  Next next = Next::KeepOpen;
  std::vector<std::uint8_t> reply;  // the whole message as it goes on the wire

  friend bool operator==(const ConsoleOutcome&, const ConsoleOutcome&) = default;
};

// Serves one message whose body (head and payload, at least a head long) has been read whole.
// `cancel` ends waits for the window thread; `deadline` bounds the wait for a screenshot turn.
[[nodiscard]] ConsoleOutcome serveConsoleMessage(std::span<const std::uint8_t> body, const PeerName& peer,
                                                 ConsoleContext& ctx, std::stop_token cancel,
                                                 std::chrono::steady_clock::time_point deadline);

}  // namespace pelorin
