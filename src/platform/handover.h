#pragma once
// Hand-over of work from a background thread (a socket receiver, a server connection) to the
// window thread, waiting until it has run. The non-GUI code depends only on this interface; the
// program supplies a Qt implementation, tests the inline or the queued one.

#include <functional>
#include <mutex>
#include <stop_token>

namespace pelorin {

class WindowThreadHandover {
 public:
  virtual ~WindowThreadHandover() = default;
  // Runs `work` on the window thread and returns when it has finished. Returns false when the
  // window thread no longer takes work (shutting down) or when `cancel` is requested before the
  // work started; `work` has then not run. A stop request must end the wait promptly: the owner of
  // a background thread requests stop and then joins it, possibly on the window thread itself,
  // which then cannot run the work any more.
  virtual bool runAndWait(std::function<void()> work, std::stop_token cancel) = 0;

  bool runAndWait(std::function<void()> work) { return runAndWait(std::move(work), std::stop_token{}); }
};

// Runs the work on the calling thread, one at a time: for tests and tools without a window thread.
class InlineHandover final : public WindowThreadHandover {
 public:
  using WindowThreadHandover::runAndWait;
  bool runAndWait(std::function<void()> work, std::stop_token cancel) override {
    std::lock_guard lock(mutex_);
    if (cancel.stop_requested()) return false;
    work();
    return true;
  }

 private:
  std::mutex mutex_;
};

}  // namespace pelorin
