// The dispatcher's logic with scripted dialogs and a recording sound service: the list and its
// grid, switching a run's announcement, choosing its file, the lead-time caption and the making
// of announcement files, including the failures that must keep a run as it was.

#include "editors/dispatcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using voice::SoundResult;

// Reads the whole file into one string; a file that cannot be opened gives an empty string. The
// tests use it to read back the WAV files that the encodeTTS hook below writes as plain text.
std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test builds one desk: a temporary folder, an empty timetable, default settings, scripted
// dialogs and a sound service whose hooks record calls or write files. The model is made last, in
// the constructor body, once every hook is set, with the temporary folder as its base folder.
struct Desk {
  test::TempFolder dir;
  std::unique_ptr<sRozklad> rozklad = std::make_unique<sRozklad>();
  AppSettings settings;
  testing::FakeMessageBoxes boxes;
  testing::FakeFileDialogs files;
  InlineHandover handover;
  std::vector<std::string> calls;
  std::set<int> failMp3Rows;  // rows whose MP3 conversion fails
  DispatcherSound sound;
  std::unique_ptr<DispatcherModel> model;

  Desk() {
    // Only the file name is recorded, so the expectations do not depend on the temporary folder's
    // path.
    sound.play = [this](const fs::path& f, int v, std::stop_token) {
      calls.push_back("play " + f.filename().string() + "@" + std::to_string(v));
      return SoundResult::ok();
    };
    sound.speak = [this](const std::string& t, int v, std::stop_token) {
      calls.push_back("speak " + t + "@" + std::to_string(v));
      return SoundResult::ok();
    };
    // The WAV gets the spoken text itself, so a test can read back what the row composed. A path
    // that cannot be opened for writing, such as a directory standing at that name, gives the WAV
    // failure message with the path.
    sound.encodeTTS = [this](const std::string& text, const fs::path& wav) {
      std::ofstream out(wav);
      if (!out) return SoundResult::failure("Błąd zapisu pliku WAV " + wav.string());
      out << text;
      return SoundResult::ok();
    };
    sound.encodeMP3 = [this](const fs::path& wav, const fs::path& mp3) {
      // The row comes from the first three characters of the MP3 name, e.g.
      // "002_P00_G10-01_X__.mp3" gives 2. std::stoi throws on a name that does not start with
      // digits.
      const int row = std::stoi(mp3.filename().string().substr(0, 3));
      if (failMp3Rows.count(row))
        return SoundResult::failure("Błąd otwarcia biblkioteki DLL liblame_blade.so");
      // Copying the WAV leaves a real MP3 behind, so the play column can find the file.
      fs::copy_file(wav, mp3, fs::copy_options::overwrite_existing);
      return SoundResult::ok();
    };
    model =
        std::make_unique<DispatcherModel>(*rozklad, settings, boxes, files, sound, ErrorSink{}, dir.path());
  }

  srelacja& addRun(int bay, int time, const char* to, const char* via1 = "", const char* via2 = "",
                   int typ = 0) {
    // The count is raised before the slot is taken, so the first run lands in slot 1, the second
    // in slot 2, and so on.
    srelacja& run = rozklad->slot(++rozklad->relacjacount);
    // Bays are 1-based here but stored 0-based: bay 3 is stored as 2, which shows as "P02" in a
    // made file name.
    run.peron = static_cast<std::uint8_t>(bay - 1);
    // Minutes since midnight: 7 * 60 + 5 = 425 shows as " 7:05" in the list and "G07-05" in file
    // names.
    run.time = static_cast<std::uint16_t>(time);
    run.text_to.setUtf8(to);
    run.przez1.setUtf8(via1);
    run.przez2.setUtf8(via2);
    run.typ = static_cast<std::uint8_t>(typ);
    return run;
  }
  // Makes an announcement file exist, with content "x", under the temporary folder, creating its
  // folders first.
  void touch(const std::string& relative) {
    fs::create_directories((dir.path() / relative).parent_path());
    std::ofstream(dir.path() / relative) << "x";
  }
  // Runs a make action to its end as the window's worker would.
  void make(std::optional<DispatcherWork> work) {
    // ASSERT_TRUE returns from this helper only; the failure is still recorded, but the calling
    // test carries on.
    ASSERT_TRUE(work.has_value());
    (*work)(std::stop_token{});
  }
};

TEST(Dispatcher, TheListMirrorsTheTimetable) {
  Desk d;
  d.model->MakeLista();
  // Row 0 is the header, so the data rows are numbered from 1.
  EXPECT_EQ(d.model->ListaCount(), 0) << "an empty timetable: only the header row";

  // Type 2 is shown with the word "Pospieszny".
  d.addRun(3, 7 * 60 + 5, "Biała Łąka", "Y", "", 2);
  srelacja& second = d.addRun(1, 12 * 60 + 30, "Kraków");
  second.playsound = true;
  second.pathsound.setUtf8("mp3\\old.mp3");
  d.model->MakeLista();
  ASSERT_EQ(d.model->ListaCount(), 2);
  const tLista& r = d.model->Lista(1);
  EXPECT_EQ(r.Peron, "3");
  EXPECT_EQ(r.Odjazd, " 7:05");
  EXPECT_EQ(r.Cel, "Biała Łąka");
  EXPECT_EQ(r.typ, "Pospieszny");
  EXPECT_FALSE(r.Use);
  EXPECT_TRUE(d.model->Lista(2).Use);
  // cellText takes the row first, then the column. Column 9 shows the stored path unchanged,
  // backslash included.
  EXPECT_EQ(d.model->cellText(2, 9), "mp3\\old.mp3");
  EXPECT_EQ(d.model->cellText(2, 6), "") << "type 0 has no word";
}

TEST(Dispatcher, RowColoursFollowTheRunType) {
  Desk d;
  // Colours for types 0 to 4 in order. Rows start at 1, so type t sits in row t + 1.
  const std::uint32_t colours[] = {0x000000, 0xA04000, 0x0040E0, 0x0000F0, 0x004000};
  for (int typ = 0; typ <= 4; ++typ) d.addRun(1, 600, "X", "", "", typ);
  d.model->MakeLista();
  for (int typ = 0; typ <= 4; ++typ) EXPECT_EQ(d.model->rowColour(typ + 1), colours[typ]) << typ;
}

TEST(Dispatcher, GadajWithoutItsFileSaysSoAndStaysOff) {
  Desk d;
  srelacja& run = d.addRun(1, 600, "X");
  run.pathsound.setUtf8("mp3/none.mp3");
  d.model->MakeLista();
  EXPECT_EQ(d.model->cellPicture(1, kPlayColumn), ListaPicture::FileMissing);
  // sgSelectCell takes the column first, then the row, the reverse of cellText.
  d.model->sgSelectCell(kGadajColumn, 1);
  // The click acts on the cell selected above.
  d.model->sgClick();
  ASSERT_EQ(d.boxes.shown.size(), 1u);
  EXPECT_EQ(
      d.boxes.shown[0].text,
      "Brak pliku dzwiękowego mp3/none.mp3\r\nWybierz plik dzwiękowy klikając podwójnie na komórkę ścieżki "
      "dzwięku.");
  EXPECT_EQ(d.model->cellPicture(1, kGadajColumn), ListaPicture::Off);
  // The run stays as it was: the click does not switch on an announcement whose file is absent.
  EXPECT_FALSE(run.playsound);

  // With the file there (an old timetable's "\" reads as "/"), the click switches it on and off.
  run.pathsound.setUtf8("mp3\\ok.mp3");
  // The file is made with "/" while the run stores "\", so the lookup must read the stored
  // separator as a folder separator.
  d.touch("mp3/ok.mp3");
  d.model->MakeLista();
  EXPECT_EQ(d.model->cellPicture(1, kPlayColumn), ListaPicture::FilePresent);
  d.model->sgClick();
  EXPECT_TRUE(run.playsound);
  EXPECT_EQ(d.model->cellPicture(1, kGadajColumn), ListaPicture::On);
  d.model->sgClick();
  EXPECT_FALSE(run.playsound);
  // Switching on and off with the file present shows no further message.
  EXPECT_EQ(d.boxes.shown.size(), 1u);
}

TEST(Dispatcher, ChoosingARunsFile) {
  // 1 + 247 + 6 ("/x.mp3") = 254 characters, the longest path accepted; the case below with one
  // more character is refused.
  const std::string dir254 = "/" + std::string(247, 'a') + "/x.mp3";  // 254 characters
  ASSERT_EQ(dir254.size(), 254u);
  const struct {
    const char* what;
    std::optional<std::string> chosen;
    bool taken;
  } cases[] = {
      {"a file", "/data/dźwięki/a.mp3", true},
      {"cancelled", std::nullopt, false},
      {"254 characters", dir254, true},
      {"255 characters", dir254 + "3", false},
      {"outside Windows-1250", "/data/音/a.mp3", false},
  };
  for (const auto& c : cases) {
    Desk d;
    srelacja& run = d.addRun(1, 600, "X");
    run.pathsound.setUtf8("mp3/old.mp3");
    d.model->MakeLista();
    // A queued answer for the next file dialog; std::nullopt stands for a cancelled dialog.
    d.files.paths.push_back(c.chosen);
    d.model->sgSelectCell(kPathColumn, 1);
    // A double click on the path column only changes the run; it never returns work for a worker.
    EXPECT_FALSE(d.model->sgDblClick().has_value()) << c.what;
    EXPECT_EQ(static_cast<bool>(run.playsound), c.taken) << c.what;
    EXPECT_EQ(run.pathsound.utf8(), c.taken ? *c.chosen : "mp3/old.mp3") << c.what;
    EXPECT_EQ(d.model->Lista(1).Use, c.taken) << c.what;
    // A path that was chosen but refused shows exactly one message; a cancelled dialog shows none.
    const bool refused = c.chosen && !c.taken;
    EXPECT_EQ(d.boxes.shown.size(), refused ? 1u : 0u) << c.what;
  }
}

TEST(Dispatcher, PreviewsPlayAtTheirVolumes) {
  Desk d;
  // The volume item is scaled by ten for the service: item 7 is played at 70.
  d.settings.cbVolume = 7;
  // Item 42 does not exist, so the chime is played at volume 0.
  d.settings.cbDzwiekVolume = 42;  // no such item: silent
  d.settings.lDzwiek = "dzwiek\\ding.mp3";
  srelacja& run = d.addRun(1, 600, "X");
  run.pathsound.setUtf8("mp3/a.mp3");
  d.model->MakeLista();
  d.model->sgSelectCell(kPlayColumn, 1);
  // A double click on the play column gives preview work, which the test runs inline instead of on
  // a worker.
  auto preview = d.model->sgDblClick();
  ASSERT_TRUE(preview.has_value());
  (*preview)(std::stop_token{});
  d.model->OdtworzClick()(std::stop_token{});
  d.model->btnSayOneClick()(std::stop_token{});
  // Order: the run's file from the double click, then the chime from OdtworzClick, then the spoken
  // text from btnSayOneClick.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"play a.mp3@70", "play ding.mp3@0",
                                               "speak " + d.model->eZapowiedz + "@70"}));
  // The text is composed for the selected run; bay 1 is read out as "pierwsze".
  EXPECT_NE(d.model->eZapowiedz.find("Stanowisko pierwsze."), std::string::npos);
}

TEST(Dispatcher, LeadTimeCaption) {
  // Polish plural forms: "minuta" for 1, "minuty" for 3 and 22, "minut" for 0, 5, 12, 25 and 30.
  // The 12 case shows that the teens take "minut" even though 12 ends in 2.
  const std::pair<int, const char*> cases[] = {{0, "0 minut"},   {1, "1 minuta"},  {3, "3 minuty"},
                                               {5, "5 minut"},   {12, "12 minut"}, {22, "22 minuty"},
                                               {25, "25 minut"}, {30, "30 minut"}};
  for (const auto& [minutes, item] : cases) EXPECT_EQ(minuteItem(minutes), item);
  EXPECT_EQ(przedCaption(3), "Odtwarzaj na 3 minuty przed przyjazdem");
  EXPECT_EQ(przedCaption(10), "Odtwarzaj na 10 minut przed przyjazdem");
}

TEST(Dispatcher, MakeAllMakesEveryRunsFilesAndSwitchesThemOn) {
  Desk d;
  d.addRun(3, 7 * 60 + 5, "X", "Y");
  d.addRun(1, 8 * 60, "Biała Łąka", "A-B", "C|D");
  d.model->MakeLista();
  std::vector<int> progress;
  // The callback runs once after each row, with the number of rows done and the fixed total.
  d.make(d.model->btnAllClick(d.handover, [&](int done, int total) {
    EXPECT_EQ(total, 2);
    progress.push_back(done);
  }));
  EXPECT_EQ(progress, (std::vector<int>{1, 2}));
  EXPECT_TRUE(d.boxes.shown.empty());
  // Stored as "mp3\" + the name (what other stations read), made in the folder "mp3".
  const std::pair<int, std::string> made[] = {{1, "001_P02_G07-05_X_Y_.mp3"},
                                              {2, "002_P00_G08-00_Biala_Laka_A-B_C_D.mp3"}};
  for (const auto& [nr, name] : made) {
    EXPECT_TRUE(d.rozklad->slot(nr).playsound) << nr;
    // Stored with a backslash even though the file was written through the path separator of the
    // host.
    EXPECT_EQ(d.rozklad->slot(nr).pathsound.utf8(), "mp3\\" + name);
    EXPECT_EQ(d.model->Lista(nr).Path, "mp3\\" + name);
    EXPECT_TRUE(fs::exists(d.dir.path() / "mp3" / name)) << name;
    EXPECT_EQ(d.model->cellPicture(nr, kPlayColumn), ListaPicture::FilePresent) << name;
  }
  // The WAV holds the text the row composes.
  const std::string text = readText(d.dir.path() / "wav/001_P02_G07-05_X_Y_.wav");
  EXPECT_EQ(text,
            "Stanowisko trzecie. Kurs  do miejscowości X, przez miejscowość Y. Planowany odjazd o godzinie "
            "siódmej zero pięć.");
}

// Rows 1 and 2 fail their conversion. Row 2 already had a file and was switched on, so the test
// can check that neither its path nor its switch changes.
TEST(Dispatcher, AFailedConversionKeepsTheRunAsItWas) {
  Desk d;
  for (int i = 0; i < 3; ++i) d.addRun(1, 600 + i, "X");
  d.rozklad->slot(2).pathsound.setUtf8("mp3/good-old.mp3");
  d.rozklad->slot(2).playsound = true;
  d.failMp3Rows = {1, 2};
  d.model->MakeLista();
  d.make(d.model->btnAllClick(d.handover, {}));
  // A failed conversion shows its message and moves on; it does not stop the action.
  ASSERT_EQ(d.boxes.shown.size(), 2u) << "one message per row";
  EXPECT_EQ(d.boxes.shown[0].text, "Błąd otwarcia biblkioteki DLL liblame_blade.so");
  EXPECT_FALSE(d.rozklad->slot(1).playsound);
  // Row 1 had no file before and is left with none, not with the path of the MP3 that failed.
  EXPECT_EQ(d.rozklad->slot(1).pathsound.utf8(), "");
  EXPECT_TRUE(d.rozklad->slot(2).playsound);
  EXPECT_EQ(d.rozklad->slot(2).pathsound.utf8(), "mp3/good-old.mp3");
  EXPECT_TRUE(d.rozklad->slot(3).playsound) << "the action goes on with the next row";
}

TEST(Dispatcher, AWavThatCannotBeWrittenEndsTheActionWithItsPath) {
  Desk d;
  for (int i = 0; i < 3; ++i) d.addRun(1, 600 + i, "X");
  d.model->MakeLista();
  // Taking the work already creates both folders, before it runs; this is what lets the test block
  // a WAV in between.
  std::optional<DispatcherWork> work = d.model->btnAllClick(d.handover, {});
  // The folder was made for the action; the second row's WAV is then kept from being written.
  ASSERT_TRUE(fs::is_directory(d.dir.path() / "wav"));
  ASSERT_TRUE(fs::is_directory(d.dir.path() / "mp3"));
  // A directory at row 2's WAV path (bay 1 is P00, 601 minutes is G10-01, empty vias give "X__")
  // makes the WAV write fail.
  fs::create_directory(d.dir.path() / "wav" / "002_P00_G10-01_X__.wav");
  d.make(std::move(work));
  // A WAV failure stops the action after one message. Row 1 stays made, and row 3 is never
  // reached.
  ASSERT_EQ(d.boxes.shown.size(), 1u);
  EXPECT_NE(d.boxes.shown[0].text.find("Błąd zapisu pliku WAV "), std::string::npos);
  EXPECT_NE(d.boxes.shown[0].text.find("wav/002_P00_G10-01_X__.wav"), std::string::npos);
  EXPECT_TRUE(d.rozklad->slot(1).playsound);
  EXPECT_FALSE(d.rozklad->slot(2).playsound);
  EXPECT_FALSE(d.rozklad->slot(3).playsound) << "rows after it are not made";
}

TEST(Dispatcher, MakeSelectedUsesTheEditedTextAndNeedsARow) {
  Desk d;
  d.model->MakeLista();
  // With no rows, neither action returns work, so nothing is handed to a worker.
  EXPECT_FALSE(d.model->btnMakeSelectClick(d.handover, {}).has_value()) << "empty list";
  EXPECT_FALSE(d.model->btnAllClick(d.handover, {}).has_value()) << "empty list";
  d.addRun(2, 600, "X");
  d.addRun(2, 601, "Y");
  d.model->MakeLista();
  // Row 3 is past the two-row list, so there is nothing to make.
  d.model->RowSelected = 3;
  EXPECT_FALSE(d.model->btnMakeSelectClick(d.handover, {}).has_value()) << "past the list";
  // Selects column 1 of row 2, which also makes row 2 the row to make.
  d.model->sgSelectCell(1, 2);
  // The edited text is used instead of the text the row composes.
  d.model->eZapowiedz = "Tekst dyspozytora.";
  d.make(d.model->btnMakeSelectClick(d.handover, {}));
  // Only the selected row is made and switched on.
  EXPECT_FALSE(d.rozklad->slot(1).playsound);
  EXPECT_TRUE(d.rozklad->slot(2).playsound);
  const std::string text = readText(d.dir.path() / "wav/002_P01_G10-01_Y__.wav");
  EXPECT_EQ(text, "Tekst dyspozytora.");
}

}  // namespace
}  // namespace pelorin
