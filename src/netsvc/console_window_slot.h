#pragma once
// The console's side of the main window: the console's connections call the slot, and the slot
// passes each call on to the window attached at the time, or does nothing while none is (a
// picture request then gets none). The window is attached for as long as the token attach()
// returns. Dropping the token detaches it for good before the window goes: the calls waiting for
// the window thread are withdrawn (their stop token is requested), and the token's drop waits
// until every call still inside the window has returned. So a window may be freed right after
// its token, whatever the console is doing.
//
// Calls come on connection threads; attach() and the token's drop on the window thread, which
// the calls in flight need only for work they have not started yet.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "netsvc/console_session.h"
#include "platform/attachment.h"

namespace pelorin {

class ConsoleWindowSlot final : public ConsoleWindow {
 public:
  ConsoleWindowSlot() = default;
  // Detaches whatever is still attached.
  ~ConsoleWindowSlot() override;
  ConsoleWindowSlot(const ConsoleWindowSlot&) = delete;
  ConsoleWindowSlot& operator=(const ConsoleWindowSlot&) = delete;

  // Attaches `window` in place of any other (which is detached first). The token must not
  // outlive the slot.
  [[nodiscard]] Attachment attach(ConsoleWindow& window);

  std::optional<std::vector<std::uint8_t>> screenshot(std::stop_token cancel) override;
  void click(ClickPoint at, MouseButton button, std::stop_token cancel) override;
  void keyPress(std::uint8_t virtualKey, std::stop_token cancel) override;

 private:
  class Call;
  void detach(std::uint64_t attachment);

  std::mutex mutex_;
  std::condition_variable idle_;
  ConsoleWindow* window_ = nullptr;
  std::uint64_t attachment_ = 0;  // which attach() the window came with
  std::stop_source detached_;     // requested when that window is detached
  int inFlight_ = 0;              // calls inside a window
};

}  // namespace pelorin
