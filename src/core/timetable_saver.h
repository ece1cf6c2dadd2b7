#pragma once
// Saves timetable images off the window thread. The caller hands over its own copy of the image
// (taking it is a memory copy; writing and syncing 8.5 MB is not), the worker writes the copies
// one at a time in the order given, at a lower priority than the window thread, and reports each
// result through `done` on the worker thread. A save still waiting for its turn is replaced by a
// newer one to the same file. The destructor waits for every save handed over.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/data_files.h"
#include "core/records.h"

namespace pelorin {

class TimetableSaver {
 public:
  using Done = std::function<void(const std::filesystem::path& nazwa, const FileResult& result)>;
  using Write = std::function<FileResult(const std::filesystem::path&, const sRozklad&)>;

  // `write` defaults to SaveRozklad (atomic: a temporary file renamed over the old one).
  explicit TimetableSaver(Done done, Write write = {});
  ~TimetableSaver();
  TimetableSaver(const TimetableSaver&) = delete;
  TimetableSaver& operator=(const TimetableSaver&) = delete;

  // Queues a save of `image` to `nazwa` and returns at once.
  void save(std::filesystem::path nazwa, std::unique_ptr<const sRozklad> image);
  // Copies `image` and queues the copy. The copy goes into a buffer kept from an earlier save,
  // already in memory, so the caller's thread spends only the copying itself.
  void save(std::filesystem::path nazwa, const sRozklad& image);
  // Returns once every save handed over so far has ended.
  void wait();
  // Before the next save writes over the file `nazwa` names (by any name), its bytes are kept
  // beside it as `nazwa` + ".bad" (KeepFileBytes) and the save's result says where. Once kept,
  // or when there is no file, saves write as usual; a save whose keeping fails writes nothing
  // and fails, and the next one tries again. For a data file that failed to load.
  void keepBeforeWriting(std::filesystem::path nazwa);

 private:
  struct Job {
    std::filesystem::path nazwa;
    std::unique_ptr<const sRozklad> image;
    std::unique_ptr<sRozklad> owned;  // a pooled copy; given back to the pool once written
    [[nodiscard]] const sRozklad& data() const { return owned ? *owned : *image; }
  };
  void queue(Job job);
  void run();
  // Keeps the file `target` names when it is the one to keep; its result when that failed.
  std::optional<FileResult> keepIfDue(const std::filesystem::path& target, std::filesystem::path& keptAs);

  Done done_;
  Write write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::unique_ptr<sRozklad> spare_;              // one buffer kept for the next copy
  std::optional<std::filesystem::path> toKeep_;  // a file whose bytes go aside before a write
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace pelorin
