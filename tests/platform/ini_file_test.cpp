/*
 * Tests parseIni and formatIni together. A damaged line is reported by its 1-based number in
 * damagedLines while the rest of the file is still read. Any value, including control characters
 * and bytes that are not UTF-8, comes back unchanged after formatIni then parseIni. Values outside
 * the sections in kSections are reported and dropped, so what is written back parses to the same
 * sections.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>

#include "support/temp_folder.h"

namespace pelorin {
namespace {

// The only sections parseIni is given; values under any other name, such as [other], are reported
// as not taken.
constexpr std::string_view kSections[] = {"text", "number", "switch", "bytes"};

std::string valueOf(const IniContents& c, const std::string& section, const std::string& name) {
  const auto s = c.sections.find(section);
  if (s == c.sections.end()) return "<none>";
  const auto v = s->second.find(name);
  return v == s->second.end() ? "<none>" : v->second;
}

TEST(IniFile, EachDamagedLineCostsOnlyItsOwnValue) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::size_t> damaged;
  } cases[] = {
      {"unbalanced quote", "[number]\ncAfterKurs=\"7\ncbOFF=23\n[text]\nProgramPath=/srv/dane\n", {2}},
      {"junk bytes in the middle",
       std::string("[number]\ncbON=5\n\x01\x02\xff\xfe junk\ncbOFF=23\n[text]\nProgramPath=/srv/dane\n"),
       {3}},
      {"not UTF-8 inside a value",
       std::string("[number]\ncbON=5\ncbOFF=23\n[text]\neHost=LED\xb3\nProgramPath=/srv/dane\n"),
       {5}},
      {"a line that is no value",
       "[number]\ncbON=5\nthis is not a setting\ncbOFF=23\n[text]\nProgramPath=/srv/dane\n",
       {3}},
      {"truncated escape at the end",
       "[number]\ncbON=5\ncbOFF=23\n[text]\nProgramPath=/srv/dane\neHost=\"LED\\",
       {6}},
      {"binary NUL in a line",
       std::string("[number]\ncbON=5\ncbOFF=23\n[text]\nProgramPath=/srv/dane\nX=a\0b\n", 60),
       {6}},
  };
  // The checked values sit both after and before the damaged line, so damage must cost neither
  // earlier nor later lines.
  for (const auto& c : cases) {
    const IniContents parsed = parseIni(c.text, kSections);
    EXPECT_EQ(parsed.damagedLines, c.damaged) << c.what;
    EXPECT_EQ(valueOf(parsed, "number", "cbOFF"), "23") << c.what;
    EXPECT_EQ(valueOf(parsed, "text", "ProgramPath"), "/srv/dane") << c.what;
  }
}

// Values hold comment characters, quotes, newlines, edge spaces and broken UTF-8, so formatIni
// must write each one in a form parseIni reads back byte for byte.
TEST(IniFile, ValuesSurviveAFormatAndParseWhateverTheyHold) {
  IniContents c;
  const std::vector<std::string> values = {"", "plain", " leading and trailing ", "a;b#c", "quote \"",
                                           "back\\slash", "tab\tnew\nline\r", "\x01\x7f", "Dźwięk",
                                           "127.0.0.1, 127.0.0.2",
                                           // bytes that are not UTF-8: alone, cut short, overlong
                                           "\xC1\x42", "LED\xB3", "Dźwi\xC4", "\xC0\xAF\xFF"};
  // Names v0, v1, ... match each value's index, which the failure message prints.
  for (std::size_t i = 0; i < values.size(); ++i) c.sections["text"]["v" + std::to_string(i)] = values[i];
  const IniContents back = parseIni(formatIni(c), kSections);
  EXPECT_TRUE(back.damagedLines.empty());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(valueOf(back, "text", "v" + std::to_string(i)), values[i]) << i;
}

// Every line whose value is not taken is named, and what is written back reads as it was read:
// nothing is kept that a later read would pass over in silence.
TEST(IniFile, LinesNotTakenAreNamedAndNothingIsWrittenBackThatWouldBePassedOver) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::size_t> notTaken;
    const char* lastUser;  // the value of [text] LastUser taken
  } cases[] = {
      {"a byte-order mark before the first section",
       "\xEF\xBB\xBF[text]\r\nLastUser=op\r\n[switch]\ncbNadzor=1\n",
       {},
       "op"},
      {"values before the first section",
       "LastUser=op\nLastHost=x\n[switch]\ncbNadzor=1\n",
       {1, 2},
       "<none>"},
      {"values of a section of no kind", "[switch]\ncbNadzor=1\n[other]\nLastUser=x\n", {4}, "<none>"},
      {"values below damaged section lines",
       "[switch]\ncbNadzor=1\n[]\nLastUser=x\n; a comment\nbroken\n[sw itch]\nY=2\n[text]\nLastUser=op\n",
       {3, 4, 6, 7, 8},
       "op"},
      {"a section line that is not UTF-8",
       "[text]\nLastUser=op\n[sw\xFFitch]\ncbNadzor=2\n[switch]\ncbNadzor=1\n",
       {3, 4},
       "op"},
      {"a section line without its bracket", "[text\nLastUser=x\n[switch]\ncbNadzor=1\n", {1, 2}, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const IniContents read = parseIni(c.text, kSections);
    EXPECT_EQ(read.damagedLines, c.notTaken);
    EXPECT_EQ(valueOf(read, "text", "LastUser"), c.lastUser);
    // Every case has a readable [switch], and [text] is kept only when LastUser was taken, so no
    // other section survives, not even an empty one.
    EXPECT_EQ(read.sections.size(), std::string(c.lastUser) == "<none>" ? 1U : 2U)
        << "only [text] and [switch]";
    // Reparsing the formatted result must give no damage and equal sections.
    const IniContents back = parseIni(formatIni(read), kSections);
    EXPECT_TRUE(back.damagedLines.empty()) << formatIni(read);
    EXPECT_EQ(back.sections, read.sections);
  }
}

// A \r before each newline is dropped and spaces around name and value are trimmed, so "  cbNadzor
// = 1  " reads as "1".
TEST(IniFile, CommentsBlankLinesAndCarriageReturnsAreNoDamage) {
  const IniContents c =
      parseIni("; written by hand\r\n\r\n[switch]\r\n  cbNadzor = 1  \r\n# done\r\n", kSections);
  EXPECT_TRUE(c.damagedLines.empty());
  EXPECT_EQ(valueOf(c, "switch", "cbNadzor"), "1");
}

}  // namespace
}  // namespace pelorin
