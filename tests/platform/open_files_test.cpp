// The open-file limit at start and the connection caps sized from it: whatever the limit, the
// program's own files keep their reserve.

#include "platform/open_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin {
namespace {

TEST(OpenFiles, TheCapsLeaveTheReserveWhateverTheLimit) {
  for (const std::uint64_t limit : {std::uint64_t{1} << 20, std::uint64_t{1024}, std::uint64_t{300},
                                    std::uint64_t{200}, kOwnFileReserve + 2}) {
    const ConnectionCaps caps = connectionCaps(limit);
    EXPECT_LE(caps.statusPage + caps.console + kOwnFileReserve, limit) << limit;
    EXPECT_GE(caps.console, 1U) << limit;
    EXPECT_GE(caps.statusPage, caps.console) << limit;
  }
  // Plenty: the usual caps.
  EXPECT_EQ(connectionCaps(std::uint64_t{1} << 20).statusPage, 1000U);
  EXPECT_EQ(connectionCaps(std::uint64_t{1} << 20).console, 16U);
  // The usual 1024: the status page no longer takes all but 24.
  EXPECT_EQ(connectionCaps(1024).statusPage, 1024U - kOwnFileReserve - 16U);
  // Below the reserve the services still take one connection each.
  EXPECT_EQ(connectionCaps(20).statusPage, 1U);
  EXPECT_EQ(connectionCaps(20).console, 1U);
}

TEST(OpenFiles, TheSoftLimitIsRaisedToTheHardOne) {
  // In a child, so this process keeps its own limit.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    const rlim_t hard = r.rlim_max;
    r.rlim_cur = 200;
    if (::setrlimit(RLIMIT_NOFILE, &r) != 0 || openFileLimit() != 200) ::_exit(2);
    const std::uint64_t raised = raiseOpenFileLimit();
    ::getrlimit(RLIMIT_NOFILE, &r);
    const bool ok = raised == r.rlim_cur && (hard == RLIM_INFINITY ? raised > 200 : raised == hard);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pelorin
