#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>

#include "support/temp_folder.h"

namespace pelorin {
namespace {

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
  for (const auto& c : cases) {
    const IniContents parsed = parseIni(c.text);
    EXPECT_EQ(parsed.damagedLines, c.damaged) << c.what;
    EXPECT_EQ(valueOf(parsed, "number", "cbOFF"), "23") << c.what;
    EXPECT_EQ(valueOf(parsed, "text", "ProgramPath"), "/srv/dane") << c.what;
  }
}

TEST(IniFile, ValuesSurviveAFormatAndParseWhateverTheyHold) {
  IniContents c;
  const std::vector<std::string> values = {"", "plain", " leading and trailing ", "a;b#c", "quote \"",
                                           "back\\slash", "tab\tnew\nline\r", "\x01\x7f", "Dźwięk",
                                           "127.0.0.1, 127.0.0.2",
                                           // bytes that are not UTF-8: alone, cut short, overlong
                                           "\xC1\x42", "LED\xB3", "Dźwi\xC4", "\xC0\xAF\xFF"};
  for (std::size_t i = 0; i < values.size(); ++i) c.sections["text"]["v" + std::to_string(i)] = values[i];
  const IniContents back = parseIni(formatIni(c));
  EXPECT_TRUE(back.damagedLines.empty());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(valueOf(back, "text", "v" + std::to_string(i)), values[i]) << i;
}

// What the store writes back must read as it was read, or every later start would find the file
// damaged again.
TEST(IniFile, WhatWasReadIsWrittenBackToReadTheSame) {
  const struct {
    const char* what;
    std::string text;
    std::string valueBeforeAnySection;
  } cases[] = {
      {"a value before the first section", "LastUser=op\n[switch]\ncbNadzor=1\n", "op"},
      {"values below a damaged section line", "[switch]\ncbNadzor=1\n[]\nLastUser=x\n[sw itch]\nY=2\n",
       "<none>"},
      {"a byte-order mark before the first section",
       "\xEF\xBB\xBF[text]\r\nLastUser=op\r\n[switch]\ncbNadzor=1\n", "op"},
  };
  for (const auto& c : cases) {
    const IniContents read = parseIni(c.text);
    const IniContents back = parseIni(formatIni(read));
    EXPECT_TRUE(back.damagedLines.empty()) << c.what << "\n" << formatIni(read);
    EXPECT_EQ(back.sections, read.sections) << c.what;
    EXPECT_EQ(valueOf(back, "switch", "cbNadzor"), "1") << c.what;
    EXPECT_EQ(valueOf(back, "", "LastUser"), c.valueBeforeAnySection) << c.what;
  }
}

TEST(IniFile, CommentsBlankLinesAndCarriageReturnsAreNoDamage) {
  const IniContents c = parseIni("; written by hand\r\n\r\n[switch]\r\n  cbNadzor = 1  \r\n# done\r\n");
  EXPECT_TRUE(c.damagedLines.empty());
  EXPECT_EQ(valueOf(c, "switch", "cbNadzor"), "1");
}

}  // namespace
}  // namespace pelorin
