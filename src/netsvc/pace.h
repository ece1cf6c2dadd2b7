#pragma once
// How often a peer may make the program work: a token bucket, and a waiting room around one.
// A peer that asks faster than its rate is not refused; its reader simply waits, so TCP slows
// the sender down and nothing piles up inside the program.

#include <chrono>
#include <mutex>
#include <stop_token>

namespace pelorin {

// `perSecond` tokens come back each second, up to `burst` held at once; the bucket starts full.
// Reckoned on the times the caller gives, so it is the same under a real and a test clock.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;
  TokenBucket(double perSecond, double burst);

  // Takes `cost` tokens at `now` and says how long the taker must wait before the work goes
  // ahead: zero while tokens are left, else until the bucket has earned what it lent.
  [[nodiscard]] Clock::duration take(Clock::time_point now, double cost = 1.0);

 private:
  double perSecond_;
  double burst_;
  double tokens_;
  Clock::time_point last_{};
  bool started_ = false;
};

// A bucket several threads share; a taker sleeps out its wait without holding the lock.
class Pacer {
 public:
  Pacer(double perSecond, double burst) : bucket_(perSecond, burst) {}

  // Waits until `cost` may go ahead. False, without waiting, when that would be after
  // `deadline`, and as soon as `stop` is requested.
  [[nodiscard]] bool wait(std::stop_token stop, TokenBucket::Clock::time_point deadline, double cost = 1.0);

 private:
  std::mutex mutex_;
  TokenBucket bucket_;
};

// Sleeps until `until` or a stop request, whichever comes first; false when stopped.
bool sleepUntil(const std::stop_token& stop, TokenBucket::Clock::time_point until);

}  // namespace pelorin
