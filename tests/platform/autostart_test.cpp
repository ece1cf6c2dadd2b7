/*
 * Checks AutostartEntry, which keeps a desktop entry file under the given folder's autostart
 * directory. addIfMissing writes Exec, Path and Type lines only when no file is there yet, and
 * remove deletes the file and succeeds when it is already gone. The last two tests check the
 * escaping used on the way: desktop string escapes for the Path value, and for Exec, quoting in
 * desktopExecValue with those string escapes applied on top.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace pelorin {
namespace {

// Reads the whole file into one string; a missing file gives an empty string.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AutostartEntry, AddWritesTheProgramPathAndRemoveDeletesIt) {
  test::TempFolder home;
  const AutostartEntry entry(home.path());
  EXPECT_EQ(entry.file(), home.path() / "autostart" / "PelorinZBR.desktop");
  EXPECT_FALSE(entry.exists());

  ASSERT_EQ(entry.addIfMissing("/opt/pelorin/bin/PelorinZBR", "/srv/dworzec"), std::error_code{});
  const std::string text = readFile(entry.file());
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/opt/pelorin/bin/PelorinZBR\n"), std::string::npos);
  EXPECT_NE(text.find("\nPath=/srv/dworzec\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

  EXPECT_EQ(entry.remove(), std::error_code{});
  EXPECT_FALSE(entry.exists());
  EXPECT_EQ(entry.remove(), std::error_code{});  // removing a missing entry is harmless
}

TEST(AutostartEntry, ExistingEntryIsNotTouched) {
  test::TempFolder home;
  const AutostartEntry entry(home.path());
  ASSERT_EQ(entry.addIfMissing("/usr/bin/other", "/srv/other"), std::error_code{});
  // Succeeds but leaves the first entry's Exec and Path lines in place.
  ASSERT_EQ(entry.addIfMissing("/opt/pelorin/PelorinZBR", "/srv/dworzec"), std::error_code{});
  const std::string text = readFile(entry.file());
  EXPECT_NE(text.find("Exec=/usr/bin/other\n"), std::string::npos);
  EXPECT_NE(text.find("Path=/srv/other\n"), std::string::npos);
}

// The working folder as a reader of the entry sees it: the line's value after "Path=", with the
// string escapes of the desktop entry format.
TEST(AutostartEntry, PathLineHoldsTheWorkingFolder) {
  const struct {
    const char* folder;
    const char* line;  // nullptr: no Path line
  } cases[] = {
      {"/srv/dworzec", "Path=/srv/dworzec"},
      {"/home/op/Dworzec Łódź/dane", "Path=/home/op/Dworzec Łódź/dane"},  // inner space as it is
      {"/srv/dane ", "Path=/srv/dane\\s"},                                // a trailing space kept
      {" dane", "Path=\\sdane"},                                          // a leading one too
      {"/srv/back\\slash", "Path=/srv/back\\\\slash"},
      {"/srv/a\tb\nc\rd", "Path=/srv/a\\tb\\nc\\rd"},  // control characters never end the line
      {"/srv/$HOME \"x\"", "Path=/srv/$HOME \"x\""},   // no shell quoting outside Exec
      {"", nullptr},
  };
  for (const auto& c : cases) {
    test::TempFolder home;
    const AutostartEntry entry(home.path());
    ASSERT_EQ(entry.addIfMissing("/opt/pelorin/PelorinZBR", c.folder), std::error_code{});
    std::istringstream text(readFile(entry.file()));
    std::vector<std::string> pathLines;
    for (std::string line; std::getline(text, line);) {
      // A prefix test. All matches are collected, so each case also proves there is exactly one
      // Path line.
      if (line.rfind("Path=", 0) == 0) pathLines.push_back(line);
    }
    if (c.line == nullptr) {
      EXPECT_TRUE(pathLines.empty()) << c.folder;
    } else {
      EXPECT_EQ(pathLines, std::vector<std::string>{c.line}) << c.folder;
    }
  }
}

TEST(AutostartEntry, ExecValueQuotesReservedCharacters) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/PelorinZBR", "/usr/bin/PelorinZBR"},
      {"/home/op/My Programs/PelorinZBR", "\"/home/op/My Programs/PelorinZBR\""},
      {"/srv/$HOME/a`b", "\"/srv/\\\\$HOME/a\\\\`b\""},
      {"/srv/say\"hi\"", "\"/srv/say\\\\\"hi\\\\\"\""},
      {"/srv/back\\slash", "\"/srv/back\\\\\\\\slash\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecValue(c.path), c.exec) << c.path;
}

}  // namespace
}  // namespace pelorin
