#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/temp_folder.h"

namespace pelorin {
namespace {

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

  ASSERT_TRUE(entry.addIfMissing("/opt/pelorin/bin/PelorinZBR"));
  const std::string text = readFile(entry.file());
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/opt/pelorin/bin/PelorinZBR\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

  entry.remove();
  EXPECT_FALSE(entry.exists());
  entry.remove();  // removing a missing entry is harmless
}

TEST(AutostartEntry, ExistingEntryIsNotTouched) {
  test::TempFolder home;
  const AutostartEntry entry(home.path());
  ASSERT_TRUE(entry.addIfMissing("/usr/bin/other"));
  ASSERT_TRUE(entry.addIfMissing("/opt/pelorin/PelorinZBR"));
  EXPECT_NE(readFile(entry.file()).find("Exec=/usr/bin/other\n"), std::string::npos);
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
