/*
 * Checks the civil time helpers: parseIsoLocal accepts only strict local ISO dates and times, and
 * toCivil and fromCivil convert in both directions with week and year days counted. It also checks
 * a ManualClock that is advanced or set by hand, a SystemClock that reports the machine's UTC
 * offset unless it was started at a chosen instant, and SystemClock::fromEnvironment, which starts
 * from PELORIN_START_TIME or from the machine's time.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace pelorin {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(Clock, ParsesIsoLocalTimesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    CivilTime want;  // date and time fields only
  };
  for (const Case& c : {
           // Accepted forms: a date alone, or a date followed by T or a space and then hours and
           // minutes with optional seconds. Unpadded fields, hour 24, minute or second 60, a lone
           // hour, a zone suffix, a sign or another separator are all refused.
           Case{"2016-05-12", true, {2016, 5, 12, 0, 0, 0}},
           Case{"2016-05-12T08:00", true, {2016, 5, 12, 8, 0, 0}},
           Case{"2016-05-12 23:59:59", true, {2016, 5, 12, 23, 59, 59}},
           Case{"2016-02-29T12:30:05", true, {2016, 2, 29, 12, 30, 5}},
           Case{"2017-02-29", false, {}},
           Case{"2016-5-12", false, {}},
           Case{"2016-05-12T24:00", false, {}},
           Case{"2016-05-12T08:60", false, {}},
           Case{"2016-05-12T08:00:60", false, {}},
           Case{"2016-05-12T08", false, {}},
           Case{"2016-05-12T08:00:00Z", false, {}},
           Case{"2016-05-12X08:00", false, {}},
           Case{"+016-05-12", false, {}},
           Case{"", false, {}},
       }) {
    SCOPED_TRACE(c.text);
    const auto t = parseIsoLocal(c.text);
    // A mismatch stops this case at once; refused texts skip the field checks.
    ASSERT_EQ(t.has_value(), c.ok);
    if (!t) continue;
    const CivilTime got = toCivil(*t);
    EXPECT_EQ(got.year, c.want.year);
    EXPECT_EQ(got.month, c.want.month);
    EXPECT_EQ(got.day, c.want.day);
    EXPECT_EQ(got.hour, c.want.hour);
    EXPECT_EQ(got.minute, c.want.minute);
    EXPECT_EQ(got.second, c.want.second);
  }
}

TEST(Clock, CivilFieldsCountAsTheSystemDoes) {
  struct Case {
    int y, m, d;
    // Thursday is 5 under this counting, as the first case shows.
    int dayOfWeek;  // 1 = Sunday
    int dayOfYear;
  };
  for (const Case c : {Case{2016, 5, 12, 5, 133}, Case{2016, 12, 31, 7, 366}, Case{2017, 1, 1, 1, 1},
                       Case{2017, 12, 31, 1, 365}, Case{2014, 1, 1, 4, 1}}) {
    // Hour 13 and minute 7 give minuteOfDay 787; the 250 milliseconds survive the round trip.
    const CivilTime t = toCivil(fromCivil(c.y, c.m, c.d, 13, 7, 9, 250));
    EXPECT_EQ(t.dayOfWeek, c.dayOfWeek) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(t.dayOfYear, c.dayOfYear) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(t.minuteOfDay(), 13 * 60 + 7);
    EXPECT_EQ(t.millisecond, 250);
  }
}

TEST(Clock, ManualClockWalksOverMidnightAndTheYear) {
  ManualClock clock{fromCivil(2016, 12, 31, 23, 59, 30)};
  // 23:59:30 plus 30 seconds crosses into 2017-01-01 00:00, so dayOfYear resets to 1.
  clock.advance(seconds{30});
  const CivilTime t = clock.civilNow();
  EXPECT_EQ(t.year, 2017);
  EXPECT_EQ(t.dayOfYear, 1);
  EXPECT_EQ(t.minuteOfDay(), 0);
  clock.set(fromCivil(2016, 5, 12));
  EXPECT_EQ(clock.civilNow().day, 12);
}

TEST(Clock, TheMachineClockTellsTheUtcOffsetInForce) {
  // TZ is saved and put back afterwards, so later tests see the machine's zone; tzset makes each
  // change take effect.
  const char* saved = std::getenv("TZ");
  const std::string restore = saved ? saved : "";
  ::setenv("TZ", "XST-5", 1);  // a zone without summer time, five hours east of UTC
  ::tzset();
  // utcOffset is in seconds, counted positive east of UTC: 18000 here.
  EXPECT_EQ(SystemClock().civilNow().utcOffset, 5 * 3600);
  // A clock started at a chosen instant runs on evenly and never changes its offset.
  EXPECT_EQ(SystemClock(fromCivil(2016, 10, 30, 2, 59, 59)).civilNow().utcOffset, 0);
  if (saved)
    ::setenv("TZ", restore.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(Clock, StartTimeFromTheEnvironmentRunsOn) {
  ::setenv("PELORIN_START_TIME", "2016-05-12T08:00:00", 1);
  const auto started = SystemClock::fromEnvironment();
  const auto start = fromCivil(2016, 5, 12, 8);
  // The clock runs on from the start time, so less than a minute has passed since it.
  EXPECT_GE(started->now(), start);
  EXPECT_LT(started->now(), start + minutes{1});

  // A malformed or impossible value is refused, never quietly replaced by the machine's time.
  for (const char* bad : {"gestern", "2016-13-01T08:00:00", "2016-02-30T08:00:00", "2016-05-12T24:00:00"}) {
    ::setenv("PELORIN_START_TIME", bad, 1);
    EXPECT_EQ(SystemClock::fromEnvironment(), nullptr) << bad;
  }
  ::unsetenv("PELORIN_START_TIME");
  // Without the variable, the clock reads the machine's time, which lies more than five years
  // after the test date.
  EXPECT_GT(SystemClock::fromEnvironment()->now(), start + hours{24 * 365 * 5});
}

}  // namespace
}  // namespace pelorin
