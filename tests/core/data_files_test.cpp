/*
 * Checks reading and writing the timetable file Rozklad.ZBR and the graphic file Flash.ZBR as raw
 * images of sRozklad and sflashMono. A load refuses any file whose size differs from the record's,
 * and leaves the record exactly as it was when it refuses; markedTimetable and expectMarked check
 * this. A load that succeeds clamps damaged counts and length bytes. A save is checked to write
 * the same bytes as the record and to replace the old file without leaving a temporary beside it.
 * KeepFileBytes is checked to report, in its message, why it could not copy a damaged file aside.
 */
#include "core/data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "support/file_override.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

using test::TempFolder;

// The whole file is the record's image, so the file size the loader accepts is exactly this.
constexpr std::size_t kRozkladSize = sizeof(sRozklad);

std::vector<char> readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The record's bytes as they lie in memory, to compare with file contents or with another record.
std::vector<char> imageOf(const sRozklad& r) {
  const auto* b = reinterpret_cast<const char*>(&r);
  return {b, b + sizeof r};
}

// A timetable whose bytes differ from zero in every part of a run that matters.
std::unique_ptr<sRozklad> sampleTimetable() {
  auto r = std::make_unique<sRozklad>();
  r->aktualizacja = 42'500.75;
  r->relacjacount = 3;
  // Slots are numbered from 1, and slots 1 to 3 match relacjacount.
  for (int i = 1; i <= 3; ++i) {
    srelacja& s = r->slot(i);
    s.use = true;
    s.time = static_cast<std::uint16_t>(400 + i);
    s.typ = static_cast<std::uint8_t>(i);
    s.numerkursu.setUtf8("K" + std::to_string(i));
    s.text_to.setUtf8("Zakopane Łężyca");
    // 40 bytes fill the via field to its capacity of 40, so a save that cut the field would show
    // in the image.
    s.przez1.setUtf8(std::string(40, 'x'));
    s.pathsound.setUtf8("mp3/kurs" + std::to_string(i) + ".mp3");
    s.peron = static_cast<std::uint8_t>(i);
    // Year index 2 is 2016 (the tables start at 2014), and day index 365 is its 366th day, 31
    // December, which only a leap year has.
    s.rok[2][365] = static_cast<std::uint8_t>(i + 1);
    // Year index 6 is 2020, the last year of the tables; day index 0 is 1 January.
    s.rok_user[6][0] = 7;
    s.rok_user_bool[6][0] = true;
  }
  return r;
}

// Marks a record so that "left as it was" can be seen after a refused load.
std::unique_ptr<sRozklad> markedTimetable() {
  // Values that no refused load would leave behind, so that any write into the record shows up.
  auto r = std::make_unique<sRozklad>();
  r->relacjacount = 7;
  r->aktualizacja = 1.5;
  r->slot(1).text_to.setUtf8("Przed");
  return r;
}

void expectMarked(const sRozklad& r) {
  EXPECT_EQ(r.relacjacount, 7);
  EXPECT_EQ(r.aktualizacja, 1.5);
  EXPECT_EQ(r.slot(1).text_to.utf8(), "Przed");
}

const std::string kSizeMessage =
    "Nie potrafię załadować danych z pliku Rozklad.ZBR. Wielkość pliku jest błędna.";

TEST(LoadRozklad, RefusesEveryFileOfAnotherSize) {
  struct Case {
    const char* what;
    std::size_t size;
  };
  for (const Case c :
       {Case{"one byte short", kRozkladSize - 1}, Case{"one byte long", kRozkladSize + 1}, Case{"empty", 0},
        Case{"truncated copy", kRozkladSize / 2}, Case{"graphic data", sizeof(sflashMono)}}) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    // The bytes are all 0x01, so a load that wrote even part of them would change the marked
    // count.
    test::writeFile(dir / "Rozklad.ZBR", std::vector<char>(c.size, '\x01'));
    auto r = markedTimetable();
    const FileResult res = LoadRozklad(dir / "Rozklad.ZBR", *r);
    EXPECT_EQ(res.status, FileStatus::WrongSize);
    EXPECT_EQ(res.message, kSizeMessage);
    expectMarked(*r);
  }
}

TEST(LoadRozklad, MissingFileIsNamedWithoutItsFolder) {
  TempFolder dir;
  auto r = markedTimetable();
  const FileResult res = LoadRozklad(dir / "Rozklad.ZBR", *r);
  EXPECT_EQ(res.status, FileStatus::Missing);
  // The message names only "Rozklad.ZBR", not the temporary folder it was looked for in.
  EXPECT_EQ(res.message, "Brak pliku Rozklad.ZBR");
  expectMarked(*r);

  // A missing folder counts as a missing file, not as an unreadable one.
  const FileResult inMissingFolder = LoadRozklad(dir / "nie-ma" / "Rozklad.ZBR", *r);
  EXPECT_EQ(inMissingFolder.status, FileStatus::Missing);
}

void expectUnreadable(const std::filesystem::path& file) {
  auto r = markedTimetable();
  const FileResult res = LoadRozklad(file, *r);
  EXPECT_EQ(res.status, FileStatus::Unreadable);
  EXPECT_EQ(res.message, "Nie potrafię odczytać pliku Rozklad.ZBR.");
  expectMarked(*r);
}

TEST(LoadRozklad, AFolderOfThatNameIsUnreadable) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "Rozklad.ZBR");
  expectUnreadable(dir / "Rozklad.ZBR");
}

TEST(LoadRozklad, ANamedPipeOfThatNameIsUnreadableAndDoesNotBlock) {
  TempFolder dir;
  // Opening a FIFO for reading in blocking mode waits for a writer, so a loader that did that
  // would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "Rozklad.ZBR").c_str(), 0600), 0);  // no writer ever opens it
  expectUnreadable(dir / "Rozklad.ZBR");
}

TEST(LoadRozklad, AFileWithoutReadPermissionIsUnreadable) {
  TempFolder dir;
  test::writeFile(dir / "Rozklad.ZBR", std::vector<char>(kRozkladSize, 0));
  ::chmod((dir / "Rozklad.ZBR").c_str(), 0);
  const test::WithoutFileOverride asAUser;
  expectUnreadable(dir / "Rozklad.ZBR");
}

// A damaged file that cannot be kept aside: the message names the file, the copy and the cause,
// whether the file could not be read, is no file at all, or its copy could not be written.
TEST(KeepFileBytes, WhatCannotBeKeptIsSaidWithItsCause) {
  const struct {
    const char* name;
    void (*make)(const std::filesystem::path& file);  // the damaged file, or what stands there
    bool badIsAFolder;                                // a folder is in the copy's way
    std::string cause;
  } cases[] = {
      {"a folder in the copy's way", [](const auto& f) { test::writeFile(f, std::vector<char>(9, 'x')); },
       true, std::strerror(EISDIR)},
      {"writable but unreadable",
       [](const auto& f) {
         test::writeFile(f, std::vector<char>(9, 'x'));
         ::chmod(f.c_str(), 0200);
       },
       false, "brak uprawnień do odczytu"},
      {"a folder in the file's place", [](const auto& f) { std::filesystem::create_directory(f); }, false,
       "w jego miejscu jest folder, a nie plik"},
      {"a named pipe in the file's place", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       false, "w jego miejscu jest potok nazwany (FIFO), a nie plik"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const auto file = dir / "Rozklad.ZBR";
    const auto kept = dir / "Rozklad.ZBR.bad";
    c.make(file);
    // A folder that holds an entry stands where the copy would go, so the copy cannot be put
    // there.
    if (c.badIsAFolder) std::filesystem::create_directories(kept / "inside");
    const test::WithoutFileOverride asAUser;
    const FileResult result = KeepFileBytes(file, kept);
    EXPECT_EQ(result.status, FileStatus::KeepFailed);
    EXPECT_EQ(result.message, "Nie potrafię zachować uszkodzonego oryginału pliku " + file.string() +
                                  " jako " + kept.string() + " (" + c.cause + ")");
    // A folder already in the copy's place stays; in every other case no copy is made.
    EXPECT_EQ(std::filesystem::is_directory(kept), c.badIsAFolder);
    // Two entries when the folder was in the way (the file and that folder), else only the file or
    // what stands in its place. Any extra entry would be a leftover temporary.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), c.badIsAFolder ? 2 : 1)
        << "no temporary left";
  }
}

TEST(LoadRozklad, ClampsAbsurdCountsAndLengthBytes) {
  TempFolder dir;
  std::vector<char> image(kRozkladSize, 0);
  auto put = [&](std::size_t offset, std::uint8_t v) { image[offset] = static_cast<char>(v); };
  // Bytes 8 and 9 hold relacjacount; both set to 0xFF read as 65535, which the load must bring
  // down to RelacjaMax.
  put(8, 0xFF);  // relacjacount 65535
  put(9, 0xFF);
  constexpr std::size_t slot1 = 10;
  // The offset of the 1024th slot; the test reads its pathsound back through slot(RelacjaMax).
  constexpr std::size_t slot1024 = 10 + 1023 * sizeof(srelacja);
  put(slot1 + 11, 200);       // numerkursu, capacity 16
  put(slot1 + 28, 255);       // uwagi, 128
  put(slot1 + 157, 41);       // text_from, 40
  put(slot1 + 198, 255);      // text_to, 40
  // A length equal to the capacity is valid and must stay 40. The other length bytes are set past
  // their capacities and must be cut down to them.
  put(slot1 + 239, 40);       // przez1 at capacity: kept
  put(slot1 + 280, 99);       // przez2, 40
  put(slot1024 + 8028, 255);  // pathsound, 254
  test::writeFile(dir / "Rozklad.ZBR", image);

  auto r = std::make_unique<sRozklad>();
  // Damaged lengths do not make the load fail: the file is taken, with each value clamped.
  ASSERT_TRUE(LoadRozklad(dir / "Rozklad.ZBR", *r).ok());
  EXPECT_EQ(r->relacjacount, RelacjaMax);
  const srelacja& s = r->slot(1);
  EXPECT_EQ(s.numerkursu.len, 16);
  EXPECT_EQ(s.uwagi.len, 128);
  EXPECT_EQ(s.text_from.len, 40);
  EXPECT_EQ(s.text_to.len, 40);
  EXPECT_EQ(s.przez1.len, 40);
  EXPECT_EQ(s.przez2.len, 40);
  EXPECT_EQ(r->slot(RelacjaMax).pathsound.len, 254);
}

TEST(SaveRozklad, SaveThenLoadIsByteIdentical) {
  TempFolder dir;
  const auto original = sampleTimetable();
  ASSERT_TRUE(SaveRozklad(dir / "Rozklad.ZBR", *original).ok());
  // The file is the record's image byte for byte, with nothing added and nothing reordered.
  EXPECT_EQ(readBytes(dir / "Rozklad.ZBR"), imageOf(*original));

  auto loaded = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(dir / "Rozklad.ZBR", *loaded).ok());
  EXPECT_EQ(imageOf(*loaded), imageOf(*original));

  // Export under another name and import it: the same bytes again.
  ASSERT_TRUE(SaveRozklad(dir / "kopia.zrk", *loaded).ok());
  auto imported = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(dir / "kopia.zrk", *imported).ok());
  EXPECT_EQ(imageOf(*imported), imageOf(*original));
}

TEST(SaveRozklad, ReplacesAnOldFileAndLeavesNothingBeside) {
  TempFolder dir;
  // An old file of the wrong size, with its own mode, that the save must replace.
  test::writeFile(dir / "Rozklad.ZBR", std::vector<char>(100, 'x'));
  ::chmod((dir / "Rozklad.ZBR").c_str(), 0640);
  const auto r = sampleTimetable();
  ASSERT_TRUE(SaveRozklad(dir / "Rozklad.ZBR", *r).ok());
  EXPECT_EQ(std::filesystem::file_size(dir / "Rozklad.ZBR"), kRozkladSize);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Rozklad.ZBR").c_str(), &st), 0);
  // The new file keeps the old file's permission bits, 0640, and the folder holds nothing but it.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SaveRozklad, AFailedSaveNamesTheFileAndKeepsTheOldOne) {
  TempFolder dir;
  const auto r = sampleTimetable();

  const FileResult noFolder = SaveRozklad(dir / "nie-ma" / "Rozklad.ZBR", *r);
  EXPECT_EQ(noFolder.status, FileStatus::WriteFailed);
  EXPECT_EQ(noFolder.message,
            "Nie potrafię zapisać pliku " + (dir / "nie-ma" / "Rozklad.ZBR").string() + ".");

  // The rename cannot replace a folder that holds something: the folder stays, no temp file.
  std::filesystem::create_directories(dir / "Rozklad.ZBR" / "inside");
  const FileResult overFolder = SaveRozklad(dir / "Rozklad.ZBR", *r);
  EXPECT_EQ(overFolder.status, FileStatus::WriteFailed);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Rozklad.ZBR"));
  // The single entry is the folder itself, so no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(LoadFlash, LoadsTheExactSizeAndRefusesAnyOther) {
  TempFolder dir;
  auto flash = std::make_unique<sflashMono>();
  // A missing graphic file gets the same kind of message as the timetable, naming only
  // "Flash.ZBR".
  EXPECT_EQ(LoadFlash(dir / "Flash.ZBR", *flash).message, "Brak pliku Flash.ZBR");

  test::writeFile(dir / "Flash.ZBR", std::vector<char>(sizeof(sflashMono) - 1, '\x05'));
  const FileResult shortFile = LoadFlash(dir / "Flash.ZBR", *flash);
  EXPECT_EQ(shortFile.status, FileStatus::WrongSize);
  EXPECT_EQ(shortFile.message,
            "Nie potrafię załadować danych z pliku Flash.ZBR. Wielkość pliku jest błędna.");
  // The refused short file left the record untouched: the width read here is still 0.
  EXPECT_EQ(flash->font8[0].width[65], 0);

  std::vector<char> image(sizeof(sflashMono), 0);
  image[0] = 3;                                     // version
  // Inside font8[0] the width table starts 3 bytes in, so this sets entry 65; the load must place
  // it at font8[0].width[65].
  image[offsetof(sflashMono, font8) + 3 + 65] = 6;  // width of 'A' in font8[0]
  test::writeFile(dir / "Flash.ZBR", image);
  ASSERT_TRUE(LoadFlash(dir / "Flash.ZBR", *flash).ok());
  EXPECT_EQ(flash->version, 3);
  EXPECT_EQ(flash->font8[0].width[65], 6);
}

}  // namespace
}  // namespace pelorin
