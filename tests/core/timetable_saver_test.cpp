// Saving timetable images off the window thread: failures reported, images taken as handed
// over, one save at a time with a waiting save replaced by a newer one.

#include "core/timetable_saver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A run recognisable by its code "K<n>".
srelacja makeRun(int n) {
  srelacja r{};
  r.use = true;
  r.numerkursu.setUtf8("K" + std::to_string(n));
  return r;
}

// A timetable of `count` runs K1..K<count>.
std::unique_ptr<sRozklad> makeRozklad(int count) {
  auto r = std::make_unique<sRozklad>();
  for (int i = 1; i <= count; ++i) r->slot(i) = makeRun(i);
  r->relacjacount = static_cast<std::uint16_t>(count);
  return r;
}

TEST(TimetableSave, AFailedSaveIsReportedLeavesNoTemporaryFileAndTheNextSaveWorks) {
  const test::TempFolder dir;
  const fs::path target = dir.path() / "Rozklad.ZBR";
  fs::create_directory(target);  // runs as root in CI: a folder in the way makes the save fail
  std::mutex m;
  std::vector<std::pair<fs::path, FileResult>> results;
  {
    TimetableSaver saver([&](const fs::path& nazwa, const FileResult& r) {
      const std::lock_guard lock(m);
      results.emplace_back(nazwa, r);
    });
    saver.save(target, makeRozklad(3));
    saver.wait();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_FALSE(results[0].second.ok());
    EXPECT_NE(results[0].second.error, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              1);  // the folder only

    fs::remove(target);
    saver.save(target, makeRozklad(3));
  }  // the last save is awaited
  ASSERT_EQ(results.size(), 2U);
  EXPECT_TRUE(results[1].second.ok());
  auto back = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(target, *back).ok());
  EXPECT_EQ(back->relacjacount, 3);
}

TEST(TimetableSave, EachSaveWritesTheImageAsItWasWhenHandedOver) {
  const test::TempFolder dir;
  TimetableSaver saver({});
  auto live = makeRozklad(2);
  for (int count = 2; count <= 4; ++count) {
    live->relacjacount = static_cast<std::uint16_t>(count);
    live->slot(count) = makeRun(100 + count);
    saver.save(dir.path() / ("copy" + std::to_string(count) + ".ZBR"),
               *live);  // the buffer of an earlier save is reused
    live->slot(1).numerkursu.setUtf8("changed afterwards");
    saver.wait();
  }
  for (int count = 2; count <= 4; ++count) {
    auto back = std::make_unique<sRozklad>();
    ASSERT_TRUE(LoadRozklad(dir.path() / ("copy" + std::to_string(count) + ".ZBR"), *back).ok());
    EXPECT_EQ(back->relacjacount, count);
    EXPECT_EQ(back->slot(count).numerkursu.utf8(), "K" + std::to_string(100 + count));
  }
}

TEST(TimetableSave, SavesRunOneAtATimeAndAWaitingSaveIsReplacedByANewerOne) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  int running = 0, most = 0;
  std::vector<std::string> written;
  TimetableSaver saver({}, [&](const fs::path& nazwa, const sRozklad& r) {
    std::unique_lock lock(m);
    most = std::max(most, ++running);
    cv.wait(lock, [&] { return release; });
    written.push_back(nazwa.string() + ":" + std::to_string(r.relacjacount));
    --running;
    return FileResult{};
  });
  saver.save("a", makeRozklad(1));  // taken at once, waits for the release
  while (true) {
    const std::lock_guard lock(m);
    if (running == 1) break;
  }
  saver.save("b", makeRozklad(2));
  saver.save("a", makeRozklad(3));
  saver.save("a", makeRozklad(4));  // replaces the waiting 3
  {
    const std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  saver.wait();
  EXPECT_EQ(most, 1);
  EXPECT_EQ(written, (std::vector<std::string>{"a:1", "b:2", "a:4"}));
}

std::string contents(const fs::path& file) {
  std::string out(fs::file_size(file), '\0');
  std::ifstream(file, std::ios::binary).read(out.data(), static_cast<std::streamsize>(out.size()));
  return out;
}

// A file that failed to load: its bytes go aside before the first save over it, by whatever name
// the save reaches it; a save elsewhere keeps nothing; when they cannot go aside nothing is
// written over it and the next save tries again; once kept, saves write as usual.
TEST(TimetableSave, TheBytesOfAFileToKeepGoAsideBeforeTheFirstSaveOverIt) {
  const test::TempFolder dir;
  const fs::path target = dir.path() / "Rozklad.ZBR";
  const fs::path kept = dir.path() / "Rozklad.ZBR.bad";
  const std::string damaged = "one byte too long, or any other bytes";
  std::ofstream(target, std::ios::binary) << damaged;
  std::vector<FileResult> results;
  TimetableSaver saver([&](const fs::path&, const FileResult& r) { results.push_back(r); });
  saver.keepBeforeWriting(target);
  const auto save = [&](const fs::path& where, int count) {
    saver.save(where, makeRozklad(count));
    saver.wait();
    return results.back();
  };

  EXPECT_TRUE(save(dir.path() / "export.zrk", 1).keptAs.empty());  // another file
  EXPECT_FALSE(fs::exists(kept));

  fs::create_directory(kept);  // in the way: the bytes cannot go aside
  const FileResult refused = save(target, 2);
  EXPECT_EQ(refused.status, FileStatus::KeepFailed);
  EXPECT_NE(refused.message.find(kept.string()), std::string::npos) << refused.message;
  EXPECT_EQ(contents(target), damaged);
  fs::remove(kept);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temporary

  const FileResult first = save(dir.path() / "." / "Rozklad.ZBR", 3);
  EXPECT_TRUE(first.ok());
  EXPECT_EQ(first.keptAs, kept);
  EXPECT_EQ(contents(kept), damaged);
  EXPECT_EQ(fs::file_size(target), sizeof(sRozklad));

  const FileResult second = save(target, 4);
  EXPECT_TRUE(second.ok());
  EXPECT_TRUE(second.keptAs.empty());
  EXPECT_EQ(contents(kept), damaged);
  auto back = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(target, *back).ok());
  EXPECT_EQ(back->relacjacount, 4);
}

TEST(TimetableSave, AMissingFileToKeepKeepsNothing) {
  const test::TempFolder dir;
  const fs::path target = dir.path() / "Rozklad.ZBR";
  FileResult result;
  {
    TimetableSaver saver([&](const fs::path&, const FileResult& r) { result = r; });
    saver.keepBeforeWriting(target);
    saver.save(target, makeRozklad(1));
  }
  EXPECT_TRUE(result.ok());
  EXPECT_TRUE(result.keptAs.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "Rozklad.ZBR.bad"));
}

}  // namespace
}  // namespace pelorin
