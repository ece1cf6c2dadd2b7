#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/temp_folder.h"

namespace pelorin {
namespace {

TEST(SingleInstanceLock, SecondCopyIsRefusedUntilTheFirstEnds) {
  test::TempFolder dir;
  {
    auto first = SingleInstanceLock::acquire(dir.path());
    ASSERT_TRUE(first.lock.has_value());
    EXPECT_EQ(SingleInstanceLock::acquire(dir.path()).refusal, LockRefusal::HeldByAnotherCopy);
    auto moved = std::move(*first.lock);  // the lock follows its owner
    EXPECT_EQ(SingleInstanceLock::acquire(dir.path()).refusal, LockRefusal::HeldByAnotherCopy);
  }
  EXPECT_TRUE(SingleInstanceLock::acquire(dir.path()).lock.has_value());
}

TEST(SingleInstanceLock, CrashedCopyDoesNotBlockTheNextStart) {
  test::TempFolder dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = SingleInstanceLock::acquire(dir.path());
    std::abort();  // ends without any clean-up, the lock file stays behind
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "PelorinTS.lock"));
  EXPECT_TRUE(SingleInstanceLock::acquire(dir.path()).lock.has_value());
}

// A folder the lock cannot live in is its own refusal, never "another copy runs".
TEST(SingleInstanceLock, UnusableFoldersAreToldApartFromAnotherCopy) {
  test::TempFolder dir;
  std::ofstream(dir.path() / "file") << "x";
  std::filesystem::create_directories(dir.path() / "shared");
  ::chmod((dir.path() / "shared").c_str(), 0777);
  std::filesystem::create_directories(dir.path() / "target");
  std::filesystem::create_symlink(dir.path() / "target", dir.path() / "link");
  const struct {
    std::filesystem::path folder;
    const char* what;
  } cases[] = {
      {dir.path() / "file" / "PelorinZBR", "the runtime folder is a file"},
      {dir.path() / "file", "the lock folder is a file"},
      {dir.path() / "shared", "writable by others"},
      {dir.path() / "link", "a link to a folder"},
      {"/proc/no-such-folder", "cannot be made"},
  };
  for (const auto& c : cases) {
    const LockAttempt attempt = SingleInstanceLock::acquire(c.folder);
    EXPECT_FALSE(attempt.lock.has_value()) << c.what;
    EXPECT_EQ(attempt.refusal, LockRefusal::CannotCreate) << c.what;
    EXPECT_FALSE(attempt.reason.empty()) << c.what;
  }
}

TEST(SingleInstanceLock, AFolderPreparedByAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  test::TempFolder dir;
  const auto folder = dir.path() / "PelorinZBR-0";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  const LockAttempt attempt = SingleInstanceLock::acquire(folder);
  EXPECT_EQ(attempt.refusal, LockRefusal::CannotCreate);
  EXPECT_FALSE(std::filesystem::exists(folder / "PelorinTS.lock"));
}

}  // namespace
}  // namespace pelorin
