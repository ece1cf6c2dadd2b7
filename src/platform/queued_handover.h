#pragma once
// A hand-over that queues work for the window thread, which runs it in runPending(). The program
// calls runPending() from its event loop (a `wake` callback may post that call); tests call it in
// their own wait loops, which is what "processing pending window messages" means there.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/handover.h"

namespace pelorin {

class QueuedHandover final : public WindowThreadHandover {
 public:
  // `wake` is called (on the waiting thread) after work was queued, to have the window thread
  // call runPending() soon; it may be empty when the window thread polls. `failed` says an error
  // of the work (stderr when unset).
  explicit QueuedHandover(std::function<void()> wake = {}, HandoverFailure failed = {})
      : wake_(std::move(wake)), failed_(std::move(failed)) {}

  using WindowThreadHandover::runAndWait;
  bool runAndWait(std::function<void()> work, std::stop_token cancel) override {
    auto item = std::make_shared<Item>();
    item->work = std::move(work);
    {
      std::lock_guard lock(mutex_);
      if (closed_ || cancel.stop_requested()) return false;
      queue_.push_back(item);
    }
    if (wake_) wake_();
    // Registered before taking the lock: a stop already requested runs the callback right here.
    std::stop_callback onStop(cancel, [this] {
      std::lock_guard inner(mutex_);
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return item->state != State::Queued || closed_ || cancel.stop_requested(); });
    if (item->state == State::Queued) {
      item->state = State::Dropped;  // runPending skips it
      return false;
    }
    changed_.wait(lock, [&] { return item->state == State::Done; });
    return item->ran;
  }

  // Window thread: runs every work item queued so far. Returns how many ran.
  int runPending() {
    int ran = 0;
    for (;;) {
      std::shared_ptr<Item> item;
      {
        std::lock_guard lock(mutex_);
        while (!queue_.empty() && queue_.front()->state != State::Queued) queue_.pop_front();
        if (queue_.empty()) return ran;
        item = queue_.front();
        queue_.pop_front();
        item->state = State::Running;
      }
      const bool ok = runSaying(item->work, failed_);
      ++ran;
      std::lock_guard lock(mutex_);
      item->ran = ok;
      item->state = State::Done;
      changed_.notify_all();
    }
  }

  // Takes no more work: every waiting and later runAndWait returns false without running.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  enum class State { Queued, Running, Done, Dropped };
  struct Item {
    std::function<void()> work;
    State state = State::Queued;
    bool ran = false;  // and did not throw
  };

  std::function<void()> wake_;
  HandoverFailure failed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Item>> queue_;
  bool closed_ = false;
};

}  // namespace pelorin
