/*
 * Converts between LocalTime and CivilTime with the chrono calendar types, parses strict
 * fixed-width ISO local times, and implements SystemClock. Without a start instant, each reading
 * asks the machine for its local time through localtime_r. With one, the clock adds the
 * steady_clock time elapsed since construction to that instant. fromEnvironment chooses between
 * the two from PELORIN_START_TIME.
 */
#include "platform/clock.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

namespace pelorin {

using namespace std::chrono;

CivilTime toCivil(LocalTime t) {
  const local_days date = floor<days>(t);
  const year_month_day ymd{date};
  const hh_mm_ss<milliseconds> tod{t - date};
  CivilTime c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.hour = static_cast<int>(tod.hours().count());
  c.minute = static_cast<int>(tod.minutes().count());
  c.second = static_cast<int>(tod.seconds().count());
  c.millisecond = static_cast<int>(tod.subseconds().count());
  // c_encoding counts Sunday as 0, so +1 maps Sunday to 1 and Saturday to 7.
  c.dayOfWeek = static_cast<int>(weekday{date}.c_encoding()) + 1;
  // For example, 1 February lies 31 days after 1 January, giving day 32.
  c.dayOfYear = static_cast<int>((date - local_days{ymd.year() / January / 1}).count()) + 1;
  return c;
}

LocalTime fromCivil(int y, int mo, int d, int h, int mi, int s, int ms) {
  const local_days date{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}};
  // The time fields are added as durations, so an hour of 25 would roll into the next day;
  // parseIsoLocal checks the ranges before calling.
  return LocalTime{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

namespace {

// Requires exactly `len` ASCII digits within the text, so signs, spaces and short fields all fail.
bool readInt(std::string_view text, std::size_t pos, std::size_t len, int& out) {
  if (pos + len > text.size()) return false;
  const char* first = text.data() + pos;
  const char* last = first + len;
  for (const char* p = first; p != last; ++p)
    if (*p < '0' || *p > '9') return false;
  return std::from_chars(first, last, out).ptr == last;
}

}  // namespace

std::optional<LocalTime> parseIsoLocal(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (text.size() < 10 || !readInt(text, 0, 4, y) || text[4] != '-' || !readInt(text, 5, 2, mo) ||
      text[7] != '-' || !readInt(text, 8, 2, d))
    return std::nullopt;
  if (text.size() > 10) {
    // Only lengths 10, 16 and 19 can pass: 17 or 18 fail at the length check below.
    if ((text[10] != 'T' && text[10] != ' ') || text.size() < 16 || !readInt(text, 11, 2, h) ||
        text[13] != ':' || !readInt(text, 14, 2, mi))
      return std::nullopt;
    if (text.size() > 16) {
      if (text.size() != 19 || text[16] != ':' || !readInt(text, 17, 2, s)) return std::nullopt;
    }
  }
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() rejects impossible dates such as 2015-02-29, month 13 or day 0. Hour 24 and second 60 are
  // refused as well.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return fromCivil(y, mo, d, h, mi, s);
}

SystemClock::SystemClock() : startedAt_(steady_clock::now()) {}

// The start instant is tied to the moment of construction; now() then runs on from it.
SystemClock::SystemClock(LocalTime start) : start_(start), startedAt_(steady_clock::now()) {}

namespace {

// The machine's local time and the UTC offset in force then, from one reading of the clock.
CivilTime machineLocalTime() {
  const auto sys = system_clock::now();
  const std::time_t tt = system_clock::to_time_t(sys);
  std::tm tm{};
  localtime_r(&tt, &tm);
  const auto ms = duration_cast<milliseconds>(sys.time_since_epoch()) % 1000;
  // tm_year counts from 1900 and tm_mon from 0. The round trip through fromCivil also fills
  // dayOfWeek and dayOfYear.
  CivilTime c = toCivil(fromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                  tm.tm_sec, static_cast<int>(ms.count())));
  c.utcOffset = static_cast<int>(tm.tm_gmtoff);
  return c;
}

}  // namespace

LocalTime SystemClock::now() const {
  if (start_) return *start_ + duration_cast<milliseconds>(steady_clock::now() - startedAt_);
  const CivilTime c = machineLocalTime();
  // The offset is dropped, so when summer time ends this value steps back an hour.
  return fromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
}

CivilTime SystemClock::civilNow() const {
  // A clock started at a chosen instant runs on evenly: it never changes its offset.
  if (start_) return toCivil(now());
  return machineLocalTime();
}

std::unique_ptr<SystemClock> SystemClock::fromEnvironment() {
  if (const char* env = std::getenv("PELORIN_START_TIME"); env != nullptr && *env != '\0') {
    if (auto start = parseIsoLocal(env)) return std::make_unique<SystemClock>(*start);
    // A set but unparsable value gives no clock at all, not the machine's clock.
    return nullptr;
  }
  return std::make_unique<SystemClock>();
}

}  // namespace pelorin
