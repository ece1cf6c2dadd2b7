// The start's sweep of temporary files that interrupted saves left: exactly the names the saves
// make, in the folders they make them in, and nothing else, links above all.

#include "platform/leftover_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "support/temp_folder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

TEST(LeftoverFiles, OnlyTheSavesOwnTemporariesGo) {
  test::TempFolder dir;
  const fs::path data = dir.path() / "data";  // the timetable's folder
  const fs::path work = dir.path() / "work";  // announcements: work/mp3, work/wav
  const fs::path cfg = dir.path() / "cfg";    // the settings folder
  const fs::path autostart = dir.path() / "autostart";
  for (const fs::path& p : {data, work / "mp3", work / "wav", cfg, autostart}) fs::create_directories(p);
  const fs::path outside = dir.path() / "precious";
  std::ofstream(outside) << "keep";

  const struct {
    fs::path path;
    bool goes;
  } cases[] = {
      {data / ".Rozklad.ZBR.a1B2c3", true},
      {data / ".Rozklad.ZBR.XXXXXX", true},
      {data / "Rozklad.ZBR", false},
      {data / ".Rozklad.ZBR.bad.a1B2c3", true},  // a kept copy's, interrupted
      {data / "Rozklad.ZBR.bad", false},         // the kept copy itself
      {data / ".Rozklad.ZBR.bak", false},        // not six characters
      {data / ".Rozklad.ZBR.a1B2c3d", false},    // seven
      {data / ".Rozklad.ZBR.a1-2c3", false},     // not letters and digits
      {data / "Rozklad.ZBR.a1B2c3", false},      // no dot in front
      {data / ".Flash.ZBR.a1B2c3", false},       // never saved by the program
      {data / ".Rozklad.ZBR.a1B2c3.old", false},
      {data / ".PelorinZBR.ini.a1B2c3", false},  // a settings name, but not in the settings folder
      {data / ".Kurs.mp3.a1B2c3", false},        // an announcement name, but not in mp3/
      {work / "mp3" / ".Kurs 12 Wisła.mp3.Qw3rTy", true},
      {work / "mp3" / ".Kurs.mp3.a1B2c3", true},
      {work / "mp3" / "Kurs.mp3", false},
      {work / "mp3" / "Kurs.mp3.a1B2c3", false},  // no dot in front
      {work / "mp3" / "..mp3.a1B2c3", false},     // no name before ".mp3"
      {work / "mp3" / ".Kurs.wav.a1B2c3", false},
      {work / "wav" / ".Kurs.wav.a1B2c3", true},
      {work / "wav" / ".Kurs.mp3.a1B2c3", false},
      {work / ".Rozklad.ZBR.a1B2c3", false},  // the timetable's name outside its folder
      {cfg / ".PelorinZBR.ini.a1B2c3", true},
      {cfg / ".PelorinZBR.ini.bad.a1B2c3", true},  // the kept copy of a damaged file
      {cfg / "PelorinZBR.ini", false},
      {cfg / "PelorinZBR.ini.bad", false},
      {cfg / "PelorinZBR.ini.a1B2c3", false},
      {cfg / ".PelorinZBR.ini.a1B2c", false},
      {autostart / ".PelorinZBR.desktop.a1B2c3", true},
      {autostart / "PelorinZBR.desktop", false},
      {autostart / "PelorinZBR.desktop.tmp", false},
  };
  for (const auto& c : cases) std::ofstream(c.path) << "x";
  // A link with a temporary's name stays, and so does what it points to; so does a folder.
  fs::create_symlink(outside, data / ".Rozklad.ZBR.L1nk00");
  fs::create_directory(cfg / ".PelorinZBR.ini.F0lder");

  const auto removed = removeProgramSaveTemporaries(data, work, cfg, autostart);

  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(c.path), !c.goes) << c.path;
    EXPECT_EQ(std::count(removed.begin(), removed.end(), c.path), c.goes ? 1 : 0) << c.path;
  }
  EXPECT_EQ(removed.size(), static_cast<std::size_t>(std::count_if(std::begin(cases), std::end(cases),
                                                                   [](const auto& c) { return c.goes; })));
  EXPECT_TRUE(fs::is_symlink(data / ".Rozklad.ZBR.L1nk00"));
  EXPECT_TRUE(fs::is_directory(cfg / ".PelorinZBR.ini.F0lder"));
  EXPECT_TRUE(fs::exists(outside));
}

TEST(LeftoverFiles, AnAnnouncementFolderThatIsALinkIsNotEntered) {
  test::TempFolder dir;
  fs::create_directories(dir.path() / "elsewhere");
  const fs::path stranger = dir.path() / "elsewhere" / ".Kurs.mp3.a1B2c3";
  std::ofstream(stranger) << "x";
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "mp3");
  EXPECT_TRUE(removeProgramSaveTemporaries(dir.path(), dir.path(), dir.path(), dir.path()).empty());
  EXPECT_TRUE(fs::exists(stranger));
  // Missing folders are no error.
  EXPECT_TRUE(removeProgramSaveTemporaries(dir.path() / "none", dir.path() / "none", dir.path() / "none",
                                           dir.path() / "none")
                  .empty());
}

}  // namespace
}  // namespace pelorin
