#pragma once
// A copy of the real program in a child process, offscreen, with its own settings, runtime and home
// folders, working folder and standard-error file. Every wait on it has a deadline: a copy that has
// not ended by then is killed, so a test fails instead of hanging.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelorin::test {

struct ProgramLaunch {
  std::filesystem::path folder;         // holds cfg/ (settings), run/ (runtime and lock); the home
  std::filesystem::path workingFolder;  // empty: `folder`
  std::filesystem::path stderrFile;     // empty: folder/stderr.txt
  std::string startTime;                // PELORIN_START_TIME; empty: the computer's clock
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;  // set after the defaults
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

// Ends a copy as the end of the desktop session does (SIGTERM) and waits for it, at most `deadline`.
inline std::optional<int> stopProgram(pid_t pid,
                                      std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  int status = 0;
  const pid_t got = ::waitpid(pid, &status, WNOHANG);
  if (got == pid) return exitCode(status);
  if (got < 0) return std::nullopt;  // reaped before, or not ours
  ::kill(pid, SIGTERM);
  return waitProgramExit(pid, deadline);
}

// Starts a copy; returns its pid.
inline pid_t startProgramProcess(const ProgramLaunch& launch) {
  namespace fs = std::filesystem;
  std::vector<std::string> args = {PELORIN_PROGRAM};
  args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
  const fs::path err = launch.stderrFile.empty() ? launch.folder / "stderr.txt" : launch.stderrFile;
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
  explicit ProgramProcess(const ProgramLaunch& launch) : pid_(startProgramProcess(launch)) {}
  ~ProgramProcess() {
    if (pid_ > 0) stopProgram(pid_);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  std::optional<int> stop(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    return stopProgram(pid_, deadline);
  }
  std::optional<int> waitExit(std::chrono::milliseconds timeout) { return waitProgramExit(pid_, timeout); }

 private:
  pid_t pid_;
};

}  // namespace pelorin::test
