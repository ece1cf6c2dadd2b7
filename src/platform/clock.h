#pragma once
// The program's one clock. Everything that asks "what time is it" asks a Clock, so tests can
// walk through minutes, hours and days by hand and the program can start at a chosen instant
// (PELORIN_START_TIME) and run on from there.
//
// Times are local wall-clock times: the station works in local time and every record stores it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace pelorin {

using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

// A local time broken into the fields the system works with.
struct CivilTime {
  int year = 0;         // e.g. 2016
  int month = 0;        // 1..12
  int day = 0;          // 1..31
  int hour = 0;         // 0..23
  int minute = 0;       // 0..59
  int second = 0;       // 0..59
  int millisecond = 0;  // 0..999
  int dayOfWeek = 0;    // 1 = Sunday .. 7 = Saturday
  int dayOfYear = 0;    // 1..366
  int utcOffset = 0;    // seconds east of UTC in force at this time (changes with summer time)

  [[nodiscard]] int minuteOfDay() const { return hour * 60 + minute; }
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

[[nodiscard]] CivilTime toCivil(LocalTime t);
[[nodiscard]] LocalTime fromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                  int millisecond = 0);

// Parses ISO 8601 local time: "YYYY-MM-DD", "YYYY-MM-DDThh:mm", "YYYY-MM-DDThh:mm:ss"
// (a space may stand for the T). Returns nothing for anything else or an impossible date.
[[nodiscard]] std::optional<LocalTime> parseIsoLocal(std::string_view text);

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual LocalTime now() const = 0;
  // The local time with the UTC offset in force then. When summer time ends the local hour is
  // repeated; only the offset tells the second 02:00 from the first.
  [[nodiscard]] virtual CivilTime civilNow() const { return toCivil(now()); }
};

// The machine's local time, optionally started at a fixed instant and running on from there at
// the machine's pace (monotonic, so a clock change on the machine does not jump it).
class SystemClock final : public Clock {
 public:
  SystemClock();
  explicit SystemClock(LocalTime start);
  [[nodiscard]] LocalTime now() const override;
  [[nodiscard]] CivilTime civilNow() const override;

  // The clock the program runs on: started at PELORIN_START_TIME when that is set. A set but
  // malformed or impossible time gives nothing: the program refuses to start on it.
  [[nodiscard]] static std::unique_ptr<SystemClock> fromEnvironment();

 private:
  std::optional<LocalTime> start_;
  std::chrono::steady_clock::time_point startedAt_;
};

// A clock that moves only when told to. Not thread-safe: tests drive it from one thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(LocalTime t) : t_(t) {}
  [[nodiscard]] LocalTime now() const override { return t_; }
  [[nodiscard]] CivilTime civilNow() const override {
    CivilTime c = toCivil(t_);
    c.utcOffset = utcOffset_;
    return c;
  }
  void set(LocalTime t) { t_ = t; }
  // Sets the local time together with the UTC offset in force (summer time changes).
  void set(LocalTime t, int utcOffsetSeconds) { t_ = t, utcOffset_ = utcOffsetSeconds; }
  void advance(std::chrono::milliseconds d) { t_ += d; }

 private:
  LocalTime t_;
  int utcOffset_ = 0;
};

}  // namespace pelorin
