#pragma once
// Hand-over of work from a background thread (a socket receiver, a server connection) to the
// window thread, waiting until it has run. The non-GUI code depends only on this interface; the
// program supplies a Qt implementation, tests the inline one.

#include <functional>
#include <mutex>

namespace pelorin {

class WindowThreadHandover {
 public:
  virtual ~WindowThreadHandover() = default;
  // Runs `work` on the window thread and returns when it has finished. Returns false when the
  // window thread no longer takes work (shutting down); `work` has then not run.
  virtual bool runAndWait(std::function<void()> work) = 0;
};

// Runs the work on the calling thread, one at a time: for tests and tools without a window thread.
class InlineHandover final : public WindowThreadHandover {
 public:
  bool runAndWait(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    work();
    return true;
  }

 private:
  std::mutex mutex_;
};

}  // namespace pelorin
