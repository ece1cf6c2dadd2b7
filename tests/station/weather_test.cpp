/*
 * Tests for how a weather reply is read: where gPos finds text, which number forms FStrToFloat
 * accepts under any locale, half-to-even rounding, and which texts findWeatherTexts cuts from a
 * reply and the reading it makes from them. Most tests run a table of cases and name the failing
 * case in the message.
 */
#include "station/weather.h"

#include <gtest/gtest.h>

#include <clocale>

namespace pelorin {

// Comparing all three readings lets EXPECT_EQ check a whole rPogoda at once.
inline bool operator==(const rPogoda& a, const rPogoda& b) {
  return a.Temperatura == b.Temperatura && a.Cisnienie == b.Cisnienie && a.Wilgotnosc == b.Wilgotnosc;
}

namespace {

// A result is the position just past the match, counting from 1: "bc" in "abcabc" covers 2..3, so
// the result is 4. A start beyond the first match gives 7. No match, an empty needle or a start
// past the text give 0, and a negative start searches from the beginning.
TEST(Weather, gPosFindsCaseInsensitivelyFromAStart) {
  const struct {
    const char* text;
    int start;
    const char* needle;
    int expected;
  } cases[] = {
      {"abcabc", 0, "bc", 4}, {"abcabc", 1, "bc", 4},  {"abcabc", 3, "bc", 7},
      {"abcabc", 6, "bc", 0}, {"abcabc", -5, "BC", 4}, {"ABC", 1, "abc", 4},
      {"ab", 1, "abc", 0},    {"abc", 1, "", 0},       {"abc", 99, "c", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gPos(c.text, c.start, c.needle), c.expected) << c.text << " " << c.start;
}

// A dot or a comma marks the decimal and a leading blank is skipped. Any other form, including a
// blank inside, an exponent or hex, reads as 0 rather than as its leading digits.
TEST(Weather, FStrToFloatReadsTheAcceptedForms) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"12.5", 12.5}, {"12,5", 12.5}, {".5", 0.5}, {"-.5", -0.5}, {"7.", 7},      {"1 013", 0},
      {"", 0},        {" 5", 5},      {"-", 0},    {",", 0},      {"-3.5", -3.5}, {"1.2.3", 0},
      {"5-", 0},      {"--5", 0},     {"1e5", 0},  {"0x10", 0},   {"1013", 1013}, {"abc", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(FStrToFloat(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Weather, FStrToFloatIgnoresTheMachineLocale) {
  // setlocale's returned string may be overwritten by the next call, so it is copied before the
  // loop and restored at the end for the tests that follow.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  for (const char* locale : {"C", "pl_PL.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"}) {
    // Locales not installed on the machine are skipped.
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    EXPECT_DOUBLE_EQ(FStrToFloat("12.5"), 12.5) << locale;
    EXPECT_DOUBLE_EQ(FStrToFloat("12,5"), 12.5) << locale;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// Exact halves go to the even neighbour (122.5 to 122, 127.5 to 128). Values beyond int clamp to
// its maximum.
TEST(Weather, RoundingGoesHalfToEven) {
  EXPECT_EQ(roundHalfEven(122.5), 122);
  EXPECT_EQ(roundHalfEven(127.5), 128);
  EXPECT_EQ(roundHalfEven(-35.0), -35);
  EXPECT_EQ(roundHalfEven(-2.5), -2);
  EXPECT_EQ(roundHalfEven(77.4), 77);
  EXPECT_EQ(roundHalfEven(1e12), 2147483647);
}

// Temperature becomes tenths rounded half to even (12.25 gives 122.5, then 122). Pressure keeps
// its text before the first full stop, blanks included, so "1 013" reads as 0. Blanks are dropped
// from the other two texts.
TEST(Weather, ReplyTextsAndReadings) {
  const struct {
    const char* name;
    const char* reply;
    WeatherTexts texts;
    rPogoda reading;
  } cases[] = {
      {"service reply",
       R"({"id_stacji":"12375","stacja":"Warszawa","temperatura":"-3.5","predkosc_wiatru":"2",)"
       R"("wilgotnosc_wzgledna":"77.4","suma_opadu":"0","cisnienie":"1013.2"})",
       {"-3.5", "77.4", "1013"},
       {-35, 1013, 77}},
      {"halves to even, below",
       R"("temperatura":"12.25","wilgotnosc_wzgledna":"50","cisnienie":"1000")",
       {"12.25", "50", "1000"},
       {122, 1000, 50}},
      {"halves to even, above",
       R"("temperatura":"12.75","wilgotnosc_wzgledna":"50","cisnienie":"1000")",
       {"12.75", "50", "1000"},
       {128, 1000, 50}},
      {"keys in capitals",
       R"("TEMPERATURA":"1.0","WILGOTNOSC_WZGLEDNA":"60.5","CISNIENIE":"990.9")",
       {"1.0", "60.5", "990"},
       {10, 990, 60}},
      {"blanks",
       R"("temperatura":" 4 .5","wilgotnosc_wzgledna":"6 0","cisnienie":"1 013.2")",
       {"4.5", "60", "1 013"},
       {45, 0, 60}},
      {"keys out of order: a value not found sends the next search back to the start",
       R"("cisnienie":"1000","wilgotnosc_wzgledna":"50","temperatura":"3")",
       {"3", "", "1000"},
       {30, 1000, 0}},
      {"empty reply", "", {"", "", ""}, {0, 0, 0}},
      {"garbage", "<html>Service unavailable</html>", {"", "", ""}, {0, 0, 0}},
      {"value without its closing quote", R"("temperatura":"12)", {"", "", ""}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Texts are checked before readings, so a failure shows whether the search or the conversion
    // went wrong.
    const WeatherTexts texts = findWeatherTexts(c.reply);
    EXPECT_EQ(texts, c.texts) << c.name << ": " << texts.temperature << "|" << texts.humidity << "|"
                              << texts.pressure;
    EXPECT_EQ(texts.reading(), c.reading) << c.name;
  }
}

}  // namespace
}  // namespace pelorin
