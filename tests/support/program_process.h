#pragma once
// A copy of the real program in a child process, offscreen, with its own settings, runtime and home
// folders, working folder and standard-error file. Every wait on it has a deadline: a copy that has
// not ended by then is killed, so a test fails instead of hanging. A port the copy was told to leave
// to the system (0) is read from the line it says on standard error once the port is bound.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ini_file.h"
#include "support/file_override.h"

namespace pelorin::test {

// How long a copy may take to say or do what it must (a port line, its end after SIGTERM): far
// beyond a start on two busy cores under the sanitizers, which takes seconds. Only a copy that
// never says it waits this out; every other wait returns as soon as it is said.
inline constexpr std::chrono::milliseconds kProgramDeadline{60'000};

struct ProgramLaunch {
  std::filesystem::path folder;         // holds cfg/ (settings), run/ (runtime and lock); the home
  std::filesystem::path workingFolder;  // empty: `folder`
  std::filesystem::path stderrFile;     // empty: folder/stderr.txt
  std::filesystem::path stdoutFile;     // empty: the test's own standard output
  std::string startTime;                // PELORIN_START_TIME; empty: the computer's clock
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;  // set after the defaults
  // Run without the file-permission override (support/file_override.h): as root, a file the
  // owner may not read is then unreadable to the copy too.
  bool withoutFileOverride = false;
};

// A wait status as a shell gives it: the exit code, or 128 + the signal that ended the process.
inline int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The exit status of `pid` once it ends within `timeout` (128 + the signal for one a signal ended);
// nothing when it still runs then: it is killed. Nothing too for a pid that is not our child.
inline std::optional<int> waitProgramExit(pid_t pid, std::chrono::milliseconds timeout) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return exitCode(status);
    if (got < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
}

// Whether `pid` has ended (or is no child of ours), without reaping it: its exit status stays for
// waitProgramExit and stopProgram.
inline bool programEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// The port a copy said it took for `service` ("status page: listening on port 41234" on its
// standard error, for a port option given as 0), waited for at most `timeout`; nothing when the
// copy ended without saying it or the line did not come in time.
inline std::optional<std::uint16_t> saidPort(const std::filesystem::path& stderrFile, pid_t pid,
                                             std::string_view service,
                                             std::chrono::milliseconds timeout = kProgramDeadline) {
  using namespace std::chrono_literals;
  const std::string head = std::string(service) + ": listening on port ";
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Looked at before the file is read: a line said just before the end is still found.
    const bool ended = programEnded(pid);
    std::ifstream in(stderrFile);
    for (std::string line; std::getline(in, line) && !in.eof();) {  // whole lines only
      if (line.rfind(head, 0) != 0) continue;
      const char* first = line.data() + head.size();
      const char* last = line.data() + line.size();
      std::uint16_t port = 0;
      const auto [end, error] = std::from_chars(first, last, port);
      if (error == std::errc() && end == last && port != 0) return port;
    }
    if (ended || std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// Ends a copy as the end of the desktop session does (SIGTERM) and waits for it, at most `deadline`.
inline std::optional<int> stopProgram(pid_t pid, std::chrono::milliseconds deadline = kProgramDeadline) {
  int status = 0;
  const pid_t got = ::waitpid(pid, &status, WNOHANG);
  if (got == pid) return exitCode(status);
  if (got < 0) return std::nullopt;  // reaped before, or not ours
  ::kill(pid, SIGTERM);
  return waitProgramExit(pid, deadline);
}

// Where a copy's standard error goes.
inline std::filesystem::path stderrFileOf(const ProgramLaunch& launch) {
  return launch.stderrFile.empty() ? launch.folder / "stderr.txt" : launch.stderrFile;
}

// Starts a copy; returns its pid.
inline pid_t startProgramProcess(const ProgramLaunch& launch) {
  namespace fs = std::filesystem;
  std::vector<std::string> args = {PELORIN_PROGRAM};
  args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
  const fs::path err = stderrFileOf(launch);
  const fs::path cwd = launch.workingFolder.empty() ? launch.folder : launch.workingFolder;
  const fs::path run = launch.folder / "run";
  std::error_code ec;
  fs::create_directories(run, ec);
  fs::permissions(run, fs::perms::owner_all, ec);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", (launch.folder / "cfg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("PELORIN_LOCK_FILE", (run / "PelorinTS.lock").c_str(), 1);  // not the computer's
    ::setenv("HOME", launch.folder.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (launch.startTime.empty())
      ::unsetenv("PELORIN_START_TIME");
    else
      ::setenv("PELORIN_START_TIME", launch.startTime.c_str(), 1);
    for (const auto& [name, value] : launch.environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (std::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(126);
    if (!launch.stdoutFile.empty() && std::freopen(launch.stdoutFile.c_str(), "w", stdout) == nullptr)
      ::_exit(126);
    if (launch.withoutFileOverride && !dropFileOverrideForExec()) ::_exit(125);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(PELORIN_PROGRAM, argv.data());
    ::_exit(127);
  }
  return pid;
}

// One copy, ended (SIGTERM, then killed after the deadline) when it goes out of scope.
class ProgramProcess {
 public:
  explicit ProgramProcess(const ProgramLaunch& launch)
      : stderrFile_(stderrFileOf(launch)), pid_(startProgramProcess(launch)) {}
  ~ProgramProcess() {
    if (pid_ > 0) stopProgram(pid_);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  std::optional<int> stop(std::chrono::milliseconds deadline = kProgramDeadline) {
    return stopProgram(pid_, deadline);
  }
  std::optional<int> waitExit(std::chrono::milliseconds timeout) { return waitProgramExit(pid_, timeout); }
  // The port the copy said it took for `service` (see saidPort above).
  [[nodiscard]] std::optional<std::uint16_t> saidPort(std::string_view service) const {
    return test::saidPort(stderrFile_, pid_, service);
  }
  // What the copy said on standard error so far.
  [[nodiscard]] std::string stderrText() const { return readWholeFile(stderrFile_).value_or(std::string()); }

 private:
  std::filesystem::path stderrFile_;
  pid_t pid_;
};

}  // namespace pelorin::test
