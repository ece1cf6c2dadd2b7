#include "app/session_end.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pelorin {
namespace {

int sessionEndFd = -1;
std::atomic<int> sessionEndSignals = 0;
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

extern "C" void onSessionEnd(int signo) {
  if (sessionEndSignals.fetch_add(1) > 0) {
    std::signal(signo, SIG_DFL);
    std::raise(signo);
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(sessionEndFd, &one, sizeof one);
}

}  // namespace

void catchSessionEnd() {
  if (sessionEndFd >= 0) return;
  sessionEndFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (sessionEndFd < 0) {
    // Without it a caught signal could not reach the window thread: the signals keep their
    // default action, which ends the program at once, without the exit's steps.
    std::fprintf(stderr, "PelorinZBR: nie potrafię przechwycić sygnałów końca sesji (%s)\n",
                 std::strerror(errno));
    return;
  }
  struct sigaction action {};
  action.sa_handler = onSessionEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) sigaction(signo, &action, nullptr);
}

SessionEnd::SessionEnd() {
  if (sessionEndFd < 0) return;  // signals not caught (said by catchSessionEnd)
  notifier_.emplace(sessionEndFd, QSocketNotifier::Read);
  QObject::connect(&*notifier_, &QSocketNotifier::activated, &*notifier_, [this] { answer(); });
}

SessionEnd::~SessionEnd() {
  if (!notifier_) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(sessionEndFd, &count, sizeof count);
  sessionEndSignals.store(0);
}

Attachment SessionEnd::attach(std::function<void()> endProgram) {
  endProgram_ = std::move(endProgram);
  return Attachment([this, attached = ++attachment_] {
    if (attachment_ == attached) endProgram_ = nullptr;
  });
}

void SessionEnd::answer() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(sessionEndFd, &count, sizeof count);
  if (ended_) return;
  ended_ = true;
  if (endProgram_) endProgram_();
  QCoreApplication::exit(0);  // also ends a modal window's loop that may be running
}

}  // namespace pelorin
