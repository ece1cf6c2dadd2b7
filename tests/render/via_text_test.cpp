/*
 * Tests three text helpers: splitting a UTF-16 string at a delimiter, joining two via-place
 * strings into one phrase with "i" before the last place, and turning code page 1250 bytes into
 * UTF-16 text.
 */
#include "render/via_text.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(SplitTest, ItemsAtEachDelimiter) {
  struct Case {
    std::u16string str;
    std::u16string sub;
    std::vector<std::u16string> items;
  };
  const Case cases[] = {
      {u"", u",", {}},
      {u",", u",", {u""}},
      {u"a", u",", {u"a"}},
      {u"a,", u",", {u"a", u""}},
      {u",a", u",", {u"", u"a"}},
      {u"a,,b", u",", {u"a", u"", u"b"}},
      {u"a, b", u",", {u"a", u" b"}},
      {u"a, b, c", u", ", {u"a", u"b", u"c"}},
      {u"abc", u"", {u"abc"}},
  };
  // Starts non-empty and is reused across cases, so each expectation also shows that Split
  // replaces the list's earlier contents.
  std::vector<std::u16string> list{u"left over"};
  for (const Case& c : cases) {
    Split(c.str, c.sub, list);
    EXPECT_EQ(list, c.items);
  }
}

TEST(PreparePrzezTest, JoinsTheViaPlacesWithCommasAndAFinalI) {
  struct Case {
    std::u16string przez1;
    std::u16string przez2;
    std::u16string expected;
  };
  // When przez2 is set, the two parts are joined with " i " and przez1's commas stay. With przez2
  // empty, the last comma of przez1 becomes " i" and what follows is kept as it is, so "A,B,C"
  // gives "A,B iC".
  const Case cases[] = {
      {u"", u"", u""},
      {u"X", u"", u"X"},
      {u"", u"Y", u"Y"},
      {u"X", u"Y", u"X i Y"},
      {u"X, Y", u"Z", u"X, Y i Z"},
      {u"X,Y", u"", u"X iY"},
      {u"A,B,C", u"", u"A,B iC"},
      {u"Kraków,", u"", u"Kraków i"},
      {u"Łódź, Góra Kalwaria, Grójec", u"Radom", u"Łódź, Góra Kalwaria, Grójec i Radom"},
  };
  for (const Case& c : cases) EXPECT_EQ(PreparePrzez(c.przez1, c.przez2), c.expected);
}

TEST(Cp1250ToTextTest, PolishBytesBecomeTheirLetters) {
  EXPECT_EQ(cp1250ToText("\xA3\xF3\x64\x9F"), u"Łódź");
  EXPECT_EQ(cp1250ToText(""), u"");
}

}  // namespace
}  // namespace pelorin
