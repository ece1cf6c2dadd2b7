#pragma once
// The error log's gate for failed steps. Each failure (its step and message) is said once however
// often it comes again, and at most `perMinute` new ones are said in a minute of the program's
// clock: the new ones beyond that are held back and counted, and once that minute is over one
// line says how many were. The log never goes deaf: a failure held back is said when it comes
// again after its minute, and a new one after a burst is said as soon as the minute is over.
//
// Only the `remembered` failures said most recently (or met again most recently) are kept, so a
// station that meets distinct messages (addresses, files, peers) for months keeps a bounded
// memory; a failure forgotten that way is said again when it comes back.
//
// Qt-free; its time comes from the caller (the program's clock). One thread (the window thread).

#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/clock.h"

namespace pelorin {

class FailureGate {
 public:
  struct Limits {
    std::size_t perMinute = 30;     // new failures said in one minute
    std::size_t remembered = 1000;  // failures kept to be said only once
  };
  explicit FailureGate(Limits limits) : limits_(limits) {}

  enum class Verdict {
    Say,       // new: say it now
    Repeat,    // said before: nothing
    HeldBack,  // new, but this minute's lines are used up: counted
  };
  struct Admission {
    Verdict verdict = Verdict::Repeat;
    // With Say: the failures held back in a minute that is over and not yet said (0: none), to be
    // said in a line of their own before this one.
    std::size_t heldBack = 0;
  };
  // The failure `key` at `now`.
  [[nodiscard]] Admission admit(std::string_view key, LocalTime now);

  // The count of failures held back in a minute that is over at `now`, once (0: none, or the
  // minute still runs).
  [[nodiscard]] std::size_t takeHeldBack(LocalTime now);
  // The count of every failure held back so far, the present minute's too, once (the shut-down).
  [[nodiscard]] std::size_t takeAllHeldBack();
  // Whether failures are held back whose count is not said yet.
  [[nodiscard]] bool holding() const { return heldUnsaid_ + heldKeys_.size() + heldOver_ > 0; }
  // When the present minute ends; nothing before the first failure.
  [[nodiscard]] std::optional<LocalTime> minuteEnd() const;

 private:
  // Starts a new minute at `now` when the present one is over (or the clock was set back).
  void turnMinute(LocalTime now);

  Limits limits_;
  std::optional<LocalTime> minuteStart_;
  std::size_t saidThisMinute_ = 0;
  // The failures held back: those of the present minute (distinct, up to `remembered` of them;
  // any more are counted in heldOver_), and the count of an earlier minute not yet said.
  std::set<std::string, std::less<>> heldKeys_;
  std::size_t heldOver_ = 0;
  std::size_t heldUnsaid_ = 0;
  // The failures said, most recently met first; the map's keys view the list's strings.
  std::list<std::string> order_;
  std::unordered_map<std::string_view, std::list<std::string>::iterator> said_;
};

}  // namespace pelorin
