// Importing timetable files checked whole, and the message of a save that failed.

#include "editors/timetable_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <random>

#include "editors/timetable_fixture.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::makeRozklad;

// Writes the struct's raw bytes. A negative sizeChange drops that many bytes from the end, while a
// positive one adds a single zero byte whatever its value. So -1 writes sizeof r - 1 bytes and 1
// writes sizeof r + 1.
void writeImage(const fs::path& p, const sRozklad& r, std::ptrdiff_t sizeChange = 0) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&r),
            static_cast<std::streamsize>(sizeof r) + std::min<std::ptrdiff_t>(sizeChange, 0));
  if (sizeChange > 0) out.put('\0');
}

// damage edits a fresh two-run image, and fault is the exact text the check must return.
struct ImportCase {
  const char* what;
  std::function<void(sRozklad&)> damage;
  const char* fault;  // nullptr: the file is taken
};

// The expected texts show what is checked: lengths against capacities of 16, 128 and 254; bays
// stored from 0 but reported from 1; departures up to 1500 minutes; and day values 0..11. Year
// index 2 is reported as 2016 and index 6 as 2020, and day indexes are reported plus one. Type
// values and slots past relacjacount pass unchecked.
TEST(TimetableImport, EachFaultOfARunInUseIsNamedAndNothingIsTaken) {
  const test::TempFolder dir;
  const std::vector<ImportCase> cases = {
      {"sound file", [](sRozklad&) {}, nullptr},
      {"count", [](sRozklad& r) { r.relacjacount = 1025; }, "liczba kursów 1025 przekracza 1024"},
      {"code too long", [](sRozklad& r) { r.slot(2).numerkursu.len = 17; },
       "kurs 2: nazwa kursu ma długość 17 przy pojemności 16"},
      {"remarks too long", [](sRozklad& r) { r.slot(1).uwagi.len = 200; },
       "kurs 1: uwagi ma długość 200 przy pojemności 128"},
      {"sound path too long", [](sRozklad& r) { r.slot(2).pathsound.len = 255; },
       "kurs 2: ścieżka zapowiedzi ma długość 255 przy pojemności 254"},
      {"bay", [](sRozklad& r) { r.slot(2).peron = 9; }, "kurs 2: stanowisko 10 poza zakresem 1..9"},
      {"departure", [](sRozklad& r) { r.slot(1).time = 1501; },
       "kurs 1: czas odjazdu 1501 min przekracza 1500"},
      {"old departure after midnight", [](sRozklad& r) { r.slot(1).time = 1500; }, nullptr},
      {"type outside 0..4", [](sRozklad& r) { r.slot(1).typ = 7; }, nullptr},
      {"day value", [](sRozklad& r) { r.slot(2).rok[2][59] = 12; },
       "kurs 2: stanowisko dnia 60 roku 2016 wynosi 12 (dozwolone 0..11)"},
      {"manual value", [](sRozklad& r) { r.slot(1).rok_user[6][365] = 255; },
       "kurs 1: ręczna wartość dnia 366 roku 2020 wynosi 255 (dozwolone 0..11)"},
      {"manual bay 11", [](sRozklad& r) { r.slot(1).rok_user[0][0] = 11; }, nullptr},
      {"slot past the last run",
       [](sRozklad& r) {
         r.slot(3).peron = 200;
         r.slot(3).numerkursu.len = 99;
       },
       nullptr},
  };
  for (const ImportCase& c : cases) {
    auto image = makeRozklad(2);
    c.damage(*image);
    // An empty result means the image passed every check.
    const auto fault = checkRozkladImage(*image);
    if (c.fault == nullptr) {
      // value_or("") lets the failure output print whatever fault was found.
      EXPECT_FALSE(fault.has_value()) << c.what << ": " << fault.value_or("");
    } else {
      EXPECT_EQ(fault.value_or("none"), c.fault) << c.what;
    }
  }
  // Through a file: the fault is named with the file, and the table in memory stays as it was.
  auto file = makeRozklad(2);
  file->slot(2).peron = 9;
  writeImage(dir.path() / "plan.zrk", *file);
  // The file holds two runs and the target five, so a file that was taken would have changed
  // relacjacount.
  auto target = makeRozklad(5);
  const FileResult result = importRozklad(dir.path() / "plan.zrk", *target);
  EXPECT_EQ(result.message,
            "Plik plan.zrk nie jest poprawnym plikiem rozkładu jazdy: kurs 2: stanowisko 10 poza "
            "zakresem 1..9. Rozkład jazdy nie został zmieniony.");
  EXPECT_EQ(target->relacjacount, 5);
  EXPECT_EQ(testing::code(*target, 5), "K5");
}

// A file one byte short or long is refused on size, a folder as unreadable and a missing name as
// absent. Random bytes of the right size pass the size test but fail at the run count.
TEST(TimetableImport, FilesOfAnotherSizeMissingOrUnreadableAreRefusedWithTheirMessages) {
  const test::TempFolder dir;
  const auto good = makeRozklad(2);
  writeImage(dir.path() / "short.zrk", *good, -1);
  writeImage(dir.path() / "long.zrk", *good, 1);
  fs::create_directory(dir.path() / "folder.zrk");
  std::string garbage(sizeof(sRozklad), '\0');
  // The fixed seed makes the random bytes the same on every run of the test.
  std::mt19937 rng(7);
  for (char& b : garbage) b = static_cast<char>(rng());
  std::ofstream(dir.path() / "garbage.zrk", std::ios::binary) << garbage;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"short.zrk", "Nie potrafię załadować danych z pliku short.zrk. Wielkość pliku jest błędna."},
      {"long.zrk", "Nie potrafię załadować danych z pliku long.zrk. Wielkość pliku jest błędna."},
      {"none.zrk", "Brak pliku none.zrk"},
      {"folder.zrk", "Nie potrafię odczytać pliku folder.zrk."},
      {"garbage.zrk", "Plik garbage.zrk nie jest poprawnym plikiem rozkładu jazdy: liczba kursów"},
  };
  for (const auto& [name, message] : cases) {
    auto target = makeRozklad(5);
    const FileResult result = importRozklad(dir.path() / name, *target);
    EXPECT_FALSE(result.ok()) << name;
    // Only the leading part is compared, since the garbage message goes on with the count read
    // from the random bytes.
    EXPECT_EQ(result.message.substr(0, message.size()), message) << name;
    // Every refusal leaves the target's run count as it was.
    EXPECT_EQ(target->relacjacount, 5) << name;
  }
}

// ENOSPC has its own wording, EACCES and EROFS share one, and any other code gets the system's
// strerror text. Each message names the path, and the tail closes the parenthesis.
TEST(TimetableSave, FailureMessageNamesTheFileAndTheCause) {
  const std::string tail = "). Zmiany obowiązują w programie, ale nie zostały zapisane.";
  EXPECT_EQ(saveFailureMessage("/d/Rozklad.ZBR", ENOSPC),
            "Nie potrafię zapisać pliku /d/Rozklad.ZBR (brak miejsca na dysku" + tail);
  EXPECT_EQ(saveFailureMessage("/d/Rozklad.ZBR", EACCES),
            "Nie potrafię zapisać pliku /d/Rozklad.ZBR (brak uprawnień do zapisu" + tail);
  EXPECT_EQ(saveFailureMessage("/d/Rozklad.ZBR", EROFS),
            "Nie potrafię zapisać pliku /d/Rozklad.ZBR (brak uprawnień do zapisu" + tail);
  EXPECT_EQ(saveFailureMessage("/d/x", EISDIR),
            "Nie potrafię zapisać pliku /d/x (" + std::string(std::strerror(EISDIR)) + tail);
  // A save that wrote nothing because the damaged original could not be kept names the copy.
  const FileResult notKept{FileStatus::KeepFailed,
                           "Nie potrafię zachować uszkodzonego oryginału pliku /d/Rozklad.ZBR jako "
                           "/d/Rozklad.ZBR.bad (Is a directory)",
                           EISDIR};
  // Given a FileResult, KeepFailed keeps its own message and appends that the timetable was not
  // written into the file.
  EXPECT_EQ(saveFailureMessage("/d/Rozklad.ZBR", notKept),
            notKept.message +
                "; rozkład jazdy nie został w nim zapisany. Zmiany obowiązują w programie, ale nie zostały "
                "zapisane.");
  // WriteFailed with an empty message falls back to the wording for its error code, the same as
  // the plain ENOSPC call.
  EXPECT_EQ(saveFailureMessage("/d/Rozklad.ZBR", FileResult{FileStatus::WriteFailed, "", ENOSPC}),
            "Nie potrafię zapisać pliku /d/Rozklad.ZBR (brak miejsca na dysku" + tail);
}

}  // namespace
}  // namespace pelorin
