// The status lines and the page, as the bytes a reader gets.

#include "netsvc/status_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/cp1250.h"

namespace pelorin {
namespace {

using ::testing::ElementsAre;

// Every expected page starts with these bytes; the body lines follow, each ended by CRLF, then the
// closing body and html tags.
constexpr std::string_view kHead =
    "<html>\r\n<head>\r\n<title>ZBR Serwer</title>\r\n<meta http-equiv=\"Refresh\" content=1>\r\n"
    "<meta http-equiv=\"Content-type\" content=\"text/html; charset=windows-1250\" "
    "/>\r\n</head>\r\n<body>\r\n";

// Pins every test to one date, so cases differ only in the time of day; fields not set here keep
// their defaults.
CivilTime at(int hour, int minute, int second = 0) {
  CivilTime t;
  t.year = 2016;
  t.month = 3;
  t.day = 5;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Appends a run going today to bay `bay`'s schedule.
sRelacjaHarmonogram& run(TodaySchedules& s, int bay, int time, std::string_view cel,
                         std::string_view przez1 = {}, std::string_view przez2 = {}, int typ = 0) {
  sHarmonogram& h = *s.slot(bay);
  // The entry goes at index Count before Count grows, so RozkladPos holds the 1-based place: the
  // first run of a bay gets 1.
  sRelacjaHarmonogram& e = h.Harmo[h.Count++];
  // Minutes of the day: 7 * 60 + 5 gives 425, which the page prints as TIM=425.
  e.time = static_cast<std::uint16_t>(time);
  e.RozkladPos = h.Count;
  e.used = true;
  // Texts go in as UTF-8, while the expected lines are passed through cp1250::fromUtf8, so the
  // published lines hold windows-1250 bytes.
  e.cel.setUtf8(cel);
  e.przez1.setUtf8(przez1);
  e.przez2.setUtf8(przez2);
  e.typ = static_cast<std::uint8_t>(typ);
  return e;
}

// Checks that the page is exactly MakeStatusPage of the lines, so the tests that use this compare
// lines only.
std::vector<std::string> rebuild(TodaySchedules& s, const CivilTime& now, rPogoda weather = {}) {
  StatusPage page;
  page.MakeCurrentState(s, RunWindow{10, 10}, now, weather);
  const auto snapshot = page.current();
  EXPECT_EQ(snapshot->page, MakeStatusPage(snapshot->lines));
  return snapshot->lines;
}

// current() gives a snapshot even before any rebuild: no lines, and a body of EMPTY.
TEST(StatusPage, BeforeTheFirstRebuildTheBodyIsEmpty) {
  const StatusPage page;
  EXPECT_TRUE(page.current()->lines.empty());
  EXPECT_EQ(page.current()->page, std::string(kHead) + "EMPTY<br>\r\n</body>\r\n</html>\r\n");
}

TEST(StatusPage, NoRunningRunGivesTheDateAndWeatherLinesOnly) {
  TodaySchedules s;
  // 540 minutes, while now is 424, far past the window of 10.
  run(s, 1, 9 * 60, "Katowice");  // 09:00, outside the window at 07:04
  // The three weather values print in TEM, WIL, CIS order, which is not their order in rPogoda:
  // -35, 1013, 87 becomes TEM=-35, WIL=87, CIS=1013. Date fields carry no zero padding.
  EXPECT_THAT(rebuild(s, at(7, 4, 9), rPogoda{-35, 1013, 87}),
              ElementsAre("DATA|2016|3|5|7|4|9|<br>", "POGODA|TEM=-35|WIL=87|CIS=1013|<br>"));
  EXPECT_THAT(rebuild(s, at(7, 4, 9)),
              ElementsAre("DATA|2016|3|5|7|4|9|<br>", "POGODA|TEM=0|WIL=0|CIS=0|<br>"));
}

TEST(StatusPage, RunLinesTakeTheFirstTwoRunningRunsOfEachBayInBayOrder) {
  TodaySchedules s;
  // Bay 4 is filled first, yet its line comes after bay 3's.
  run(s, 4, 7 * 60 + 5, "Żywiec", "Łodygowice", "", 2);
  // With przez2 set, it is joined to przez1 by " i ", and the comma inside przez1 stays as it is.
  run(s, 3, 7 * 60, "Wisła", "Ustroń, Skoczów", "Brenna", 1);
  run(s, 3, 7 * 60 + 5, "Kraków");
  // A third running run of bay 3, so it gets no line.
  run(s, 3, 7 * 60 + 8, "Opole", "X,Y");
  sRelacjaHarmonogram& later = run(s, 3, 8 * 60, "Gliwice");  // not running yet
  later.used = false;
  const std::vector<std::string> lines = rebuild(s, at(7, 4));
  const std::vector<std::string> expected = {
      "DATA|2016|3|5|7|4|0|<br>",
      "POGODA|TEM=0|WIL=0|CIS=0|<br>",
      cp1250::fromUtf8("KURS|STA=3|TIM=420|CEL=Wisła|PRZ=Ustroń, Skoczów i Brenna|TYP=1|<br>"),
      cp1250::fromUtf8("KURS|STA=3|TIM=425|CEL=Kraków|PRZ=|TYP=0|<br>"),
      cp1250::fromUtf8("KURS|STA=4|TIM=425|CEL=Żywiec|PRZ=Łodygowice|TYP=2|<br>"),
  };
  EXPECT_EQ(lines, expected);
}

TEST(StatusPage, OneRunningRunIsPublishedWithItsBayAndTheViaTextAsTheBoardsJoinIt) {
  TodaySchedules s;
  // With no przez2, the last comma of przez1 becomes " i", so "A,B,C" prints as "A,B iC".
  run(s, 9, 7 * 60 + 5, "Opole", "A,B,C");
  StatusPage page;
  page.MakeCurrentState(s, RunWindow{10, 10}, at(7, 4), {});
  ASSERT_EQ(page.CurrentHarmo().Count, 1);
  // CurrentHarmo records the bay of each running run in stanowisko.
  EXPECT_EQ(page.CurrentHarmo().Harmo[0].stanowisko, 9);
  EXPECT_EQ(page.CurrentHarmo().Harmo[0].time, 425);
  EXPECT_EQ(page.current()->lines.back(), "KURS|STA=9|TIM=425|CEL=Opole|PRZ=A,B iC|TYP=0|<br>");
  EXPECT_EQ(page.current()->page,
            std::string(kHead) +
                "DATA|2016|3|5|7|4|0|<br>\r\nPOGODA|TEM=0|WIL=0|CIS=0|<br>\r\n"
                "KURS|STA=9|TIM=425|CEL=Opole|PRZ=A,B iC|TYP=0|<br>\r\n</body>\r\n</html>\r\n");
}

TEST(StatusPage, AReaderKeepsTheSnapshotItTookWhileRebuildsGoOn) {
  TodaySchedules s;
  StatusPage page;
  page.MakeCurrentState(s, {}, at(7, 4, 1), {});
  // The snapshot is held through a shared pointer, so the later rebuild leaves the one taken here
  // unchanged.
  const auto taken = page.current();
  page.MakeCurrentState(s, {}, at(7, 4, 2), {});
  EXPECT_EQ(taken->lines.front(), "DATA|2016|3|5|7|4|1|<br>");
  EXPECT_EQ(page.current()->lines.front(), "DATA|2016|3|5|7|4|2|<br>");
}

}  // namespace
}  // namespace pelorin
