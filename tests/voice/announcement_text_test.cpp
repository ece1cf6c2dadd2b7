/*
 * Checks how one announcement row becomes a spoken Polish sentence, how a departure time is
 * spelled out in words, and the small helpers behind both: list splitting, digit stripping,
 * run-type words and MP3 file names. Expected strings are compared byte for byte, so the doubled
 * and trailing blanks the composer produces are part of what is pinned down. PrepareZapowiedz's
 * result is optional: an unusable bay refuses the whole sentence rather than yielding a partial
 * one. AnnouncementName must turn accented and punctuation characters into a form usable as a file
 * name, while keeping rows with equal names apart.
 */
#include "voice/announcement_text.h"

#include <gtest/gtest.h>

namespace pelorin::voice {
namespace {

// One sentence case: the row to compose and the exact text expected; name is printed when the
// comparison fails.
struct SentenceCase {
  const char* name;
  AnnouncementRow row;
  const char* expected;
};

TEST(PrepareZapowiedz, ComposesTheSentence) {
  // The cases fix several rules. An empty type field leaves two blanks after "Kurs". One via item
  // takes the singular "miejscowość", two or more take "miejscowości". Split items keep their
  // leading blank, so "Y, Z" plus "W" gives "Y,  Z i  W". Bay 0 is said as "brak", bays 1..11 as
  // words, and a bay above 11 as its digits.
  const SentenceCase cases[] = {
      {"one via, minutes 1..9",
       {"3", " 7:05", "X", "Y", "", "Pospieszny"},
       "Stanowisko trzecie. Kurs Pospieszny do miejscowości X, przez miejscowość Y. Planowany odjazd o "
       "godzinie siódmej zero pięć."},
      {"type 0 leaves two blanks; whole hour ends in a blank",
       {"1", " 8:00", "Kielce", "", "", ""},
       "Stanowisko pierwsze. Kurs  do miejscowości Kielce. Planowany odjazd o godzinie ósmej ."},
      {"three items through both fields, plural",
       {"9", "21:47", "X", "Y, Z", "W", "Ekspresowy"},
       "Stanowisko dziewiąte. Kurs Ekspresowy do miejscowości X, przez miejscowości Y,  Z i  W. "
       "Planowany odjazd o godzinie dwudziestej pierwszej czterdzieści siedem."},
      {"trailing comma gives an empty last item",
       {"2", "12:30", "X", "Y,", "", "Pospieszny"},
       "Stanowisko drugie. Kurs Pospieszny do miejscowości X, przez miejscowości Y i . Planowany odjazd "
       "o godzinie dwunastej trzydzieści ."},
      {"only the second via field",
       {"11", "13:15", "X", "", "Q", "Przyspieszony"},
       "Stanowisko jedenaste. Kurs Przyspieszony do miejscowości X, przez miejscowość Q. Planowany "
       "odjazd o godzinie trzynastej piętnaście ."},
      {"bay 0",
       {"0", " 0:00", "X", "", "", "Komunikacji miejskiej"},
       "Stanowisko brak. Kurs Komunikacji miejskiej do miejscowości X. Planowany odjazd o godzinie zero ."},
      {"bay above 11 said as its number",
       {"12", " 6:20", "X", "", "", ""},
       "Stanowisko 12. Kurs  do miejscowości X. Planowany odjazd o godzinie szóstej dwadzieścia ."},
  };
  // Wrapping the expectation in an optional makes a nullopt result fail with the case name instead
  // of comparing against nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(PrepareZapowiedz(c.row), std::optional<std::string>(c.expected)) << c.name;
  }
}

TEST(PrepareZapowiedz, BayThatIsNotANumberGivesNothing) {
  // An empty bay, one with letters, one with trailing letters, and one too large for an int all
  // make the whole sentence nullopt.
  for (const char* peron : {"", "x", "3a", "99999999999"}) {
    EXPECT_EQ(PrepareZapowiedz({peron, " 7:05", "X", "", "", ""}), std::nullopt) << peron;
  }
}

TEST(PrepareGodzinaSlownie, SpellsTheTime) {
  // Minutes 1..9 are said as "zero" plus the digit. A whole hour, a round ten and 10..19 end in a
  // blank, while compound minutes such as 47 do not. "21474836:47" keeps the digits 2147483647,
  // the largest signed 32-bit value, so it still parses: hour 21474836 has no word and only 47 is
  // spoken. "99:99" has no hour word and no word for tens of 9, leaving just "dziewięć".
  const std::pair<const char*, const char*> cases[] = {
      {" 7:05", "siódmej zero pięć"},
      {"13:15", "trzynastej piętnaście "},
      {"21:47", "dwudziestej pierwszej czterdzieści siedem"},
      {"12:30", "dwunastej trzydzieści "},
      {" 8:00", "ósmej "},
      {" 0:00", "zero "},
      {"23:59", "dwudziestej trzeciej pięćdziesiąt dziewięć"},
      {"10:10", "dziesiątej dziesięć "},
      {"11:11", "jedenastej jedenaście "},
      {"14:12", "czternastej dwanaście "},
      {"15:13", "piętnastej trzynaście "},
      {"16:14", "szesnastej czternaście "},
      {"17:16", "siedemnastej szesnaście "},
      {"18:17", "osiemnastej siedemnaście "},
      {"19:18", "dziewiętnastej osiemnaście "},
      {"20:19", "dwudziestej dziewiętnaście "},
      {"22:20", "dwudziestej drugiej dwadzieścia "},
      {" 9:40", "dziewiątej czterdzieści "},
      {" 1:50", "pierwszej pięćdziesiąt "},
      {" 2:21", "drugiej dwadzieścia jeden"},
      {" 3:32", "trzeciej trzydzieści dwie"},
      {" 4:43", "czwartej czterdzieści trzy"},
      {" 5:54", "piątej pięćdziesiąt cztery"},
      {" 6:06", "szóstej zero sześć"},
      {" 7:07", "siódmej zero siedem"},
      {" 8:08", "ósmej zero osiem"},
      // Hours past 23 have no word; tens 6..9 have none either.
      {"24:00", ""},
      {"99:99", "dziewięć"},
      {"", "zero "},
      // Digits beyond a signed 32-bit integer are spoken as midnight.
      {"99999999999", "zero "},
      {"21474836:47", "czterdzieści siedem"},
  };
  // The input is quoted in the failure message so leading blanks and empty input stay visible.
  for (const auto& [odjazd, expected] : cases) {
    EXPECT_EQ(PrepareGodzinaSlownie(odjazd), expected) << '"' << odjazd << '"';
  }
}

TEST(Split, KeepsEmptyItemsAndBlanks) {
  using V = std::vector<std::string>;
  // Empty input gives no items, and empty items at the front or middle are kept. Text ending in a
  // delimiter gives one empty last item, even when it ends in two delimiters ("Y,," gives only "Y"
  // and "").
  const std::pair<const char*, V> cases[] = {
      {"", V{}},
      {"Y", V{"Y"}},
      {"Y, Z", V{"Y", " Z"}},
      {",Y", V{"", "Y"}},
      {"Y,,Z", V{"Y", "", "Z"}},
      {"Y,", V{"Y", ""}},
      {",", V{""}},
      {"Y,,", V{"Y", ""}},
  };
  for (const auto& [str, expected] : cases) EXPECT_EQ(Split(str, ","), expected) << '"' << str << '"';
  // A multi-character delimiter is matched whole, so ", " leaves the items without their leading
  // blank.
  EXPECT_EQ(Split("a, b, c", ", "), (V{"a", "b", "c"}));
}

// The result always starts with "0" and then holds the ASCII digits only. Text without digits
// still gives "0", and multibyte letters such as ą and ł are dropped.
TEST(ZostawCyfry, KeepsDigitsAfterALeadingZero) {
  EXPECT_EQ(ZostawCyfry(" 7:05"), "0705");
  EXPECT_EQ(ZostawCyfry("12:30"), "01230");
  EXPECT_EQ(ZostawCyfry("ab"), "0");
  EXPECT_EQ(ZostawCyfry("ą1ł2"), "012");
}

TEST(TypSlownie, WordsOfTheRunTypes) {
  // Only 2 and 4 are checked against words here; 0, codes from 5 up to 255, and negatives all give
  // an empty string.
  EXPECT_EQ(TypSlownie(0), "");
  EXPECT_EQ(TypSlownie(2), "Pospieszny");
  EXPECT_EQ(TypSlownie(4), "Komunikacji miejskiej");
  EXPECT_EQ(TypSlownie(5), "");
  EXPECT_EQ(TypSlownie(255), "");
  EXPECT_EQ(TypSlownie(-1), "");
}

TEST(AnnouncementName, BuildsFileSystemSafeNames) {
  struct Case {
    int nr, peron, time;
    const char *cel, *przez1, *przez2, *expected;
  };
  // The name is the row number padded to three digits (1000 and 1024 keep four), then "P" and the
  // bay in two digits, then "G" and the minutes as HH-MM. After that come the destination and both
  // via fields joined by "_". For example, 7*60+5 = 425 minutes gives "G07-05". Empty via fields
  // still leave their separators, hence "X__". Polish letters become plain ASCII, a hyphen stays,
  // and punctuation becomes "_".
  const Case cases[] = {
      {7, 2, 7 * 60 + 5, "X", "Y", "", "007_P02_G07-05_X_Y_"},
      {1, 0, 0, "Biała Łąka", "A-B", "C", "001_P00_G00-00_Biala_Laka_A-B_C"},
      {1000, 8, 23 * 60 + 59, "X", "", "", "1000_P08_G23-59_X__"},
      {1024, 10, 60, "Żółć", "Ęą", "Ńń", "1024_P10_G01-00_Zolc_Ea_Nn"},
      // A backslash or a bar would make a folder or an invalid name elsewhere.
      {5, 1, 600, "a\\b", "c|d", "e/f", "005_P01_G10-00_a_b_c_d_e_f"},
      {5, 1, 600, "~!@#$%^&*()_+`=", "[{]};:\",.", "<>?'", "005_P01_G10-00_______________________________"},
      // Characters the table does not know pass unchanged.
      {5, 1, 600, "Ü-é", "", "", "005_P01_G10-00_Ü-é__"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnnouncementName(c.nr, c.peron, c.time, c.cel, c.przez1, c.przez2), c.expected) << c.expected;
  }
}

TEST(EliminateSigns, NamesDifferingOnlyInMappedLettersDifferByRow) {
  EXPECT_EQ(EliminateSigns("Łódź"), EliminateSigns("Lodz"));
  // EliminateSigns maps "Łódź" and "Lodz" to the same text, so only the leading row number keeps
  // their file names apart.
  EXPECT_NE(AnnouncementName(1, 0, 0, "Łódź", "", ""), AnnouncementName(2, 0, 0, "Lodz", "", ""));
}

}  // namespace
}  // namespace pelorin::voice
