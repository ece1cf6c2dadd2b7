#include "platform/qt_handover.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace pelorin {

struct QtWindowThreadHandover::Task {
  enum class State { Pending, Done, Failed, Cancelled };
  std::function<void()> work;
  State state = State::Pending;
  std::condition_variable finished;
};

QtWindowThreadHandover::QtWindowThreadHandover(HandoverFailure failed, QObject* parent)
    : QObject(parent), failed_(std::move(failed)) {}

QtWindowThreadHandover::~QtWindowThreadHandover() { shutDown(); }

bool QtWindowThreadHandover::runAndWait(std::function<void()> work, std::stop_token cancel) {
  if (cancel.stop_requested()) return false;
  if (QThread::currentThread() == thread()) {
    // Already on the window thread: queueing and waiting would wait for ourselves.
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
    }
    return runSaying(work, failed_);
  }
  auto task = std::make_shared<Task>();
  task->work = std::move(work);
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    pending_.push_back(task);
  }
  // A stop request withdraws work that has not started; work that has started is waited for. The
  // withdrawal is in place before the work is posted: a stop requested on the window thread just
  // before it takes the work (as the receiver's owner does before joining it) always finds it.
  // A stop requested before this point withdraws the work here and now.
  const std::stop_callback withdraw(cancel, [this, task] {
    std::lock_guard lock(mutex_);
    const auto it = std::find(pending_.begin(), pending_.end(), task);
    if (it == pending_.end()) return;
    pending_.erase(it);
    task->state = Task::State::Cancelled;
    task->finished.notify_all();
  });
  QMetaObject::invokeMethod(
      this, [this, task] { runTask(task); }, Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  task->finished.wait(lock, [&] { return task->state != Task::State::Pending; });
  return task->state == Task::State::Done;
}

void QtWindowThreadHandover::runTask(const std::shared_ptr<Task>& task) {
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find(pending_.begin(), pending_.end(), task);
    if (it == pending_.end()) return;  // cancelled by shutDown
    pending_.erase(it);
  }
  // The work runs without the lock so it may itself hand over or shut down. An error of the work
  // is said here and ends here; the caller is released either way.
  const bool ok = runSaying(task->work, failed_);
  std::lock_guard lock(mutex_);
  task->state = ok ? Task::State::Done : Task::State::Failed;
  task->finished.notify_all();
}

void QtWindowThreadHandover::shutDown() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& task : pending_) {
    task->state = Task::State::Cancelled;
    task->finished.notify_all();
  }
  pending_.clear();
}

}  // namespace pelorin
