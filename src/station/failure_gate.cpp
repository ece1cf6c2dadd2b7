/*
 * Decides for each failure key whether the error log says it, skips it as a repeat, or holds it
 * back. said_ and order_ form a recency list capped at `remembered`. The minute window counts what
 * is said and gathers what is held back, folding that into heldUnsaid_ when the minute turns.
 */
#include "station/failure_gate.h"

namespace pelorin {

void FailureGate::turnMinute(LocalTime now) {
  // A minute is [start, start+1min): with start 10:00:30, 10:01:29 keeps it; 10:01:30, or a clock
  // set back before 10:00:30, starts a new one.
  if (minuteStart_ && now >= *minuteStart_ && now < *minuteStart_ + std::chrono::minutes(1)) return;
  heldUnsaid_ += heldKeys_.size() + heldOver_;
  heldKeys_.clear();
  heldOver_ = 0;
  saidThisMinute_ = 0;
  minuteStart_ = now;
}

FailureGate::Admission FailureGate::admit(std::string_view key, LocalTime now) {
  if (const auto found = said_.find(key); found != said_.end()) {
    // splice keeps the node, so the iterator and string_view in said_ stay valid.
    order_.splice(order_.begin(), order_, found->second);  // met again: kept the longest
    return {Verdict::Repeat, 0};
  }
  turnMinute(now);
  if (saidThisMinute_ >= limits_.perMinute) {
    if (heldKeys_.size() < limits_.remembered) {
      heldKeys_.emplace(key);
    } else if (!heldKeys_.contains(key)) {
      ++heldOver_;
    }
    return {Verdict::HeldBack, 0};
  }
  ++saidThisMinute_;
  order_.emplace_front(key);
  // The map's key views the list's own string, not the caller's key, so it lives as long as the
  // node.
  said_.emplace(order_.front(), order_.begin());
  while (order_.size() > limits_.remembered) {
    // The map entry goes first, because its key views the string pop_back destroys.
    said_.erase(order_.back());
    order_.pop_back();
  }
  const std::size_t held = heldUnsaid_;
  heldUnsaid_ = 0;
  return {Verdict::Say, held};
}

std::size_t FailureGate::takeHeldBack(LocalTime now) {
  if (!minuteStart_) return 0;
  // While the minute runs its count stays unsaid and nothing turns.
  if (now >= *minuteStart_ && now < *minuteStart_ + std::chrono::minutes(1)) return 0;
  turnMinute(now);
  const std::size_t held = heldUnsaid_;
  heldUnsaid_ = 0;
  return held;
}

std::size_t FailureGate::takeAllHeldBack() {
  const std::size_t held = heldUnsaid_ + heldKeys_.size() + heldOver_;
  heldUnsaid_ = heldOver_ = 0;
  heldKeys_.clear();
  return held;
}

std::optional<LocalTime> FailureGate::minuteEnd() const {
  if (!minuteStart_) return std::nullopt;
  return *minuteStart_ + std::chrono::minutes(1);
}

}  // namespace pelorin
