#pragma once
// Hand-over of work from a background thread (a socket receiver, a server connection) to the
// window thread, waiting until it has run. The non-GUI code depends only on this interface; the
// program supplies a Qt implementation, tests the inline or the queued one.

#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

namespace pelorin {

// Says an error of handed-over work (its text), on the thread that ran the work.
using HandoverFailure = std::function<void(std::string_view what)>;

class WindowThreadHandover {
 public:
  virtual ~WindowThreadHandover() = default;
  // Runs `work` on the window thread and returns when it has finished. Returns false when the
  // window thread no longer takes work (shutting down) or when `cancel` is requested before the
  // work started; `work` has then not run. Returns false as well when `work` threw: the error
  // ends there, said once through the hand-over's failure report. A stop request must end the
  // wait promptly: the owner of a background thread requests stop and then joins it, possibly on
  // the window thread itself, which then cannot run the work any more.
  virtual bool runAndWait(std::function<void()> work, std::stop_token cancel) = 0;

  bool runAndWait(std::function<void()> work) { return runAndWait(std::move(work), std::stop_token{}); }

 protected:
  // Runs `work`; when it throws, says the error through `failed` (on stderr when unset) and
  // returns false.
  static bool runSaying(const std::function<void()>& work, const HandoverFailure& failed) {
    std::string what;
    try {
      work();
      return true;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "unknown error";
    }
    if (failed) {
      failed(what);
    } else {
      std::fprintf(stderr, "Błąd pracy przekazanej wątkowi okna: %s\n", what.c_str());
      std::fflush(stderr);
    }
    return false;
  }
};

// Runs the work on the calling thread, one at a time: for tests and tools without a window thread.
class InlineHandover final : public WindowThreadHandover {
 public:
  explicit InlineHandover(HandoverFailure failed = {}) : failed_(std::move(failed)) {}

  using WindowThreadHandover::runAndWait;
  bool runAndWait(std::function<void()> work, std::stop_token cancel) override {
    std::lock_guard lock(mutex_);
    if (cancel.stop_requested()) return false;
    return runSaying(work, failed_);
  }

 private:
  HandoverFailure failed_;
  std::mutex mutex_;
};

}  // namespace pelorin
