/*
 * A background thread writes timetable images to files one at a time. `save` queues an image per
 * path and `wait` blocks until nothing is queued or being written. Under `mutex_`, `jobs_`,
 * `busy_` and `stop_` are shared with `run`, which writes each job outside the lock and then calls
 * `done_`. The destructor sets `stop_` and joins only after every queued job has been written.
 */
#include "editors/timetable_saver.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelorin {

TimetableSaver::TimetableSaver(Done done, Write write)
    : done_(std::move(done)), write_(write ? std::move(write) : Write(&SaveRozklad)) {
  worker_ = std::thread([this] { run(); });
}

TimetableSaver::~TimetableSaver() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void TimetableSaver::save(std::filesystem::path nazwa, std::unique_ptr<const sRozklad> image) {
  {
    const std::lock_guard lock(mutex_);
    bool replaced = false;
    for (Job& job : jobs_) {
      // A second save for a queued path only swaps the image, so the job keeps its place in the
      // queue.
      if (job.nazwa == nazwa) {
        job.image = std::move(image);
        replaced = true;
        break;
      }
    }
    if (!replaced) jobs_.push_back({std::move(nazwa), std::move(image)});
  }
  changed_.notify_all();
}

void TimetableSaver::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void TimetableSaver::run() {
  // The displays come first: the window thread must win every contest for the processor.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Every save handed over is written, also when the owner is already going away.
    changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    // The queue is empty here only once stop_ is set, so jobs still queued at shutdown are written
    // first.
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // busy_ keeps wait() blocked while the job is being written, after it has already left the
    // queue.
    busy_ = true;
    lock.unlock();
    FileResult result = write_(job.nazwa, *job.image);
    job.image.reset();
    if (done_) done_(job.nazwa, result);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace pelorin
