/*
 * Paces work with a token bucket that may run into debt: each take subtracts its cost at once, and
 * the caller waits until the debt is earned back at the bucket's rate. Pacer::wait takes under its
 * mutex, gives the cost back when the wait would pass the deadline, and sleeps outside the lock
 * through sleepUntil.
 */
#include "netsvc/pace.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace pelorin {

TokenBucket::TokenBucket(double perSecond, double burst)
    : perSecond_(perSecond), burst_(burst), tokens_(burst) {}

TokenBucket::Clock::duration TokenBucket::take(Clock::time_point now, double cost) {
  if (started_ && now > last_) {
    const double earned = std::chrono::duration<double>(now - last_).count() * perSecond_;
    tokens_ = std::min(burst_, tokens_ + earned);
  }
  // The clock mark only moves forward, so an earlier `now` earns nothing and is never counted
  // twice.
  if (!started_ || now > last_) last_ = now;
  started_ = true;
  tokens_ -= cost;
  // Example: perSecond 2, burst 5, six takes at one instant leave -1 token, so the sixth waits 0.5
  // s.
  if (tokens_ >= 0) return Clock::duration::zero();
  // What is owed is earned back at the bucket's rate; later takers queue behind it.
  return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(-tokens_ / perSecond_));
}

bool sleepUntil(const std::stop_token& stop, TokenBucket::Clock::time_point until) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate is never true, so the wait ends only at `until` or on a stop; true means the
  // time ran out unstopped.
  return !cv.wait_until(lock, stop, until, [] { return false; }) && !stop.stop_requested();
}

bool Pacer::wait(std::stop_token stop, TokenBucket::Clock::time_point deadline, double cost) {
  TokenBucket::Clock::time_point until;
  {
    std::lock_guard lock(mutex_);
    const auto now = TokenBucket::Clock::now();
    const auto delay = bucket_.take(now, cost);
    until = now + delay;
    if (until > deadline) {
      (void)bucket_.take(now, -cost);  // not taken after all
      return false;
    }
  }
  return sleepUntil(stop, until);
}

}  // namespace pelorin
