#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstanceLock, SecondCopyIsRefusedUntilTheFirstEnds) {
  test::TempFolder dir;
  const fs::path file = dir.path() / "PelorinTS.lock";
  {
    auto first = SingleInstanceLock::acquire(file);
    ASSERT_TRUE(first.lock.has_value());
    EXPECT_EQ(SingleInstanceLock::acquire(file).refusal, LockRefusal::HeldByAnotherCopy);
    auto moved = std::move(*first.lock);  // the lock follows its owner
    EXPECT_EQ(SingleInstanceLock::acquire(file).refusal, LockRefusal::HeldByAnotherCopy);
  }
  EXPECT_TRUE(SingleInstanceLock::acquire(file).lock.has_value());
}

TEST(SingleInstanceLock, CrashedCopyDoesNotBlockTheNextStart) {
  test::TempFolder dir;
  const fs::path file = dir.path() / "PelorinTS.lock";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = SingleInstanceLock::acquire(file);
    std::abort();  // ends without any clean-up, the lock file stays behind
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(SingleInstanceLock::acquire(file).lock.has_value());
}

// The lock is the computer's: where it lies does not depend on who starts the program or from
// where (a runtime folder, a temporary folder or a home of that environment's own).
// An environment variable set, or removed, for one scope; as it was afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SingleInstanceLock, TheDefaultFileIsTheSameInEveryEnvironment) {
  const fs::path computer = SingleInstanceLock::defaultFile();
  EXPECT_TRUE(computer == "/run/lock/PelorinTS.lock" || computer == "/tmp/PelorinTS.lock") << computer;
  test::TempFolder dir;
  const ScopedVariable noOwnLock("PELORIN_LOCK_FILE", nullptr);  // whatever the run's environment names
  const struct {
    const char* name;
    std::string value;
  } environments[] = {
      {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
      {"TMPDIR", dir.path().string()},
      {"HOME", dir.path().string()},
      {"PELORIN_LOCK_FILE", ""},
  };
  for (const auto& e : environments) {
    const ScopedVariable changed(e.name, e.value.c_str());
    EXPECT_EQ(SingleInstanceLock::defaultFile(), computer) << e.name;
    EXPECT_EQ(SingleInstanceLock::fileFromEnvironment(), computer) << e.name;
  }
  // Copies run side by side by tests and benchmarks name a lock of their own.
  const ScopedVariable own("PELORIN_LOCK_FILE", (dir.path() / "own.lock").c_str());
  EXPECT_EQ(SingleInstanceLock::fileFromEnvironment(), dir.path() / "own.lock");
}

// A place the lock cannot live in is its own refusal, never "another copy runs"; nothing planted
// there is followed, written or waited on.
TEST(SingleInstanceLock, UnusableLockFilesAreToldApartFromAnotherCopy) {
  test::TempFolder dir;
  std::ofstream(dir.path() / "file") << "x";
  fs::create_directories(dir.path() / "folder");
  std::ofstream(dir.path() / "target") << "kept";
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0666), 0);
  const struct {
    fs::path file;
    const char* what;
  } cases[] = {
      {dir.path() / "file" / "PelorinTS.lock", "the folder is a file"},
      {dir.path() / "missing" / "PelorinTS.lock", "the folder is missing"},
      {dir.path() / "folder", "a folder in the file's place"},
      {dir.path() / "link", "a link to a file"},
      {dir.path() / "dangling", "a link to nothing"},
      {dir.path() / "pipe", "a named pipe"},
  };
  for (const auto& c : cases) {
    const LockAttempt attempt = SingleInstanceLock::acquire(c.file);
    EXPECT_FALSE(attempt.lock.has_value()) << c.what;
    EXPECT_EQ(attempt.refusal, LockRefusal::CannotCreate) << c.what;
    EXPECT_FALSE(attempt.reason.empty()) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere")) << "the dangling link was not followed";
  std::ifstream target(dir.path() / "target");
  std::string text;
  target >> text;
  EXPECT_EQ(text, "kept");
  // The link's target is not locked either.
  const int fd = ::open((dir.path() / "target").c_str(), O_RDONLY);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

// Whoever makes the lock file, under whatever umask, every other user's copy can open it and is
// refused while the first runs; a file another user made can be locked.
TEST(SingleInstanceLock, EveryUserOfTheComputerSharesTheLock) {
  test::TempFolder dir;
  const fs::path shared = dir.path() / "shared";
  fs::create_directories(shared);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(shared.c_str(), 01777);  // as /run/lock and /tmp are
  const fs::path file = shared / "PelorinTS.lock";

  const mode_t umask = ::umask(077);
  auto first = SingleInstanceLock::acquire(file);
  ::umask(umask);
  ASSERT_TRUE(first.lock.has_value());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644);

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a copy as another user";
  const auto asNobody = [&file] {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      const LockAttempt a = SingleInstanceLock::acquire(file);
      ::_exit(a.refusal == LockRefusal::HeldByAnotherCopy ? 1 : a.lock ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(asNobody(), 1) << "refused while root's copy runs";
  first.lock.reset();
  EXPECT_EQ(asNobody(), 0) << "taken once it ended";

  // A lock file another user left, readable only as its umask allowed: still the lock.
  fs::remove(file);
  std::ofstream(file) << "";
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ::chmod(file.c_str(), 0444);
  EXPECT_TRUE(SingleInstanceLock::acquire(file).lock.has_value());
}

}  // namespace
}  // namespace pelorin
