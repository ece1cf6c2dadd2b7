#include "core/timetable_saver.h"

#include "platform/thread_priority.h"

namespace pelorin {

TimetableSaver::TimetableSaver(Done done, Write write)
    : done_(std::move(done)), write_(write ? std::move(write) : Write(&SaveRozklad)) {
  // The first copy's buffer is made (and its pages touched) now, at start, not at the first save.
  spare_ = std::make_unique<sRozklad>();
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
  queue({std::move(nazwa), std::move(image), nullptr});
}

void TimetableSaver::save(std::filesystem::path nazwa, const sRozklad& image) {
  std::unique_ptr<sRozklad> copy;
  {
    const std::lock_guard lock(mutex_);
    copy = std::move(spare_);
  }
  // A fresh 8.5 MB buffer costs the page faults of its first touch on top of the copy.
  if (copy) {
    *copy = image;
  } else {
    copy = std::make_unique<sRozklad>(image);
  }
  queue({std::move(nazwa), nullptr, std::move(copy)});
}

void TimetableSaver::queue(Job job) {
  {
    const std::lock_guard lock(mutex_);
    bool replaced = false;
    for (Job& waiting : jobs_) {
      if (waiting.nazwa == job.nazwa) {
        if (waiting.owned && !spare_) spare_ = std::move(waiting.owned);
        waiting = std::move(job);
        replaced = true;
        break;
      }
    }
    if (!replaced) jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void TimetableSaver::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void TimetableSaver::keepBeforeWriting(std::filesystem::path nazwa) {
  const std::lock_guard lock(mutex_);
  toKeep_ = std::move(nazwa);
}

std::optional<FileResult> TimetableSaver::keepIfDue(const std::filesystem::path& target,
                                                    std::filesystem::path& keptAs) {
  std::filesystem::path file;
  {
    const std::lock_guard lock(mutex_);
    if (!toKeep_) return std::nullopt;
    file = *toKeep_;
  }
  // The same file by another name (an export chosen over it) counts too.
  std::error_code ec;
  if (target != file && !std::filesystem::equivalent(target, file, ec)) return std::nullopt;
  const std::filesystem::path kept = file.string() + ".bad";
  FileResult result = KeepFileBytes(file, kept);
  if (!result.ok() && result.status != FileStatus::Missing) return result;
  if (result.ok()) keptAs = kept;
  const std::lock_guard lock(mutex_);
  toKeep_.reset();
  return std::nullopt;
}

void TimetableSaver::run() {
  // The displays come first: the window thread must win every contest for the processor.
  lowerCurrentThreadPriority();
  std::unique_lock lock(mutex_);
  for (;;) {
    // Every save handed over is written, also when the owner is already going away.
    changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    std::filesystem::path keptAs;
    std::optional<FileResult> notKept = keepIfDue(job.nazwa, keptAs);
    FileResult result = notKept ? std::move(*notKept) : write_(job.nazwa, job.data());
    result.keptAs = std::move(keptAs);
    job.image.reset();
    if (done_) done_(job.nazwa, result);
    lock.lock();
    if (job.owned && !spare_) spare_ = std::move(job.owned);
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace pelorin
