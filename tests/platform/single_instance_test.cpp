#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/temp_folder.h"

namespace pelorin {
namespace {

TEST(SingleInstanceLock, SecondCopyIsRefusedUntilTheFirstEnds) {
  test::TempFolder dir;
  {
    auto first = SingleInstanceLock::acquire(dir.path());
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(SingleInstanceLock::acquire(dir.path()).has_value());
    auto moved = std::move(*first);  // the lock follows its owner
    EXPECT_FALSE(SingleInstanceLock::acquire(dir.path()).has_value());
  }
  EXPECT_TRUE(SingleInstanceLock::acquire(dir.path()).has_value());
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
  EXPECT_TRUE(SingleInstanceLock::acquire(dir.path()).has_value());
}

TEST(SingleInstanceLock, UnusableFolderIsARefusalNotACrash) {
  EXPECT_FALSE(SingleInstanceLock::acquire("/proc/no-such-folder").has_value());
}

}  // namespace
}  // namespace pelorin
