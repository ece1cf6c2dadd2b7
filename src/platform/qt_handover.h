#pragma once
// The program's hand-over to the window thread: the work is queued to the window thread's event
// loop and the caller waits for it. Once `shutDown()` has been called (or the object is gone) no
// work is taken any more and every caller still waiting returns false, so a background thread
// never hangs on a window thread that has stopped processing events. A caller's stop request
// withdraws its work the same way when it has not started yet. An error the work throws is said
// through the failure report given at construction (stderr when none), and its caller gets false.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/handover.h"

namespace pelorin {

class QtWindowThreadHandover final : public QObject, public WindowThreadHandover {
  Q_OBJECT
 public:
  // Lives on, and hands work to, the thread that creates it (the window thread).
  explicit QtWindowThreadHandover(HandoverFailure failed = {}, QObject* parent = nullptr);
  ~QtWindowThreadHandover() override;

  using WindowThreadHandover::runAndWait;
  bool runAndWait(std::function<void()> work, std::stop_token cancel) override;

  // Called on the window thread when it stops taking work.
  void shutDown();

 private:
  struct Task;
  void runTask(const std::shared_ptr<Task>& task);

  const HandoverFailure failed_;
  std::mutex mutex_;
  bool closed_ = false;
  std::deque<std::shared_ptr<Task>> pending_;
};

}  // namespace pelorin
