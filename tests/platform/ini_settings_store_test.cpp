#include "platform/ini_settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTextStream>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/replace_file.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

QString folderOf(const test::TempFolder& t) { return QString::fromStdString(t.path().string()); }

void writeSettingsFile(const test::TempFolder& t, const std::string& text) {
  ASSERT_FALSE(replaceFile(t.path() / "PelorinZBR.ini", text));
}

TEST(IniSettingsStore, ValuesOfEveryKindSurviveAReopen) {
  test::TempFolder dir;
  {
    IniSettingsStore store(folderOf(dir));
    EXPECT_FALSE(store.exists());
    store.writeText("lDzwiek", "dzwiek/Dźwięk.mp3");
    store.writeNumber("cbOFF", 23);
    store.writeSwitch("cbNadzor", true);
    store.writeBytes("Light01", {1, 2, 255, 0});
    ASSERT_TRUE(store.commit());
  }
  IniSettingsStore store(folderOf(dir));
  EXPECT_TRUE(store.exists());
  EXPECT_EQ(store.readText("lDzwiek").value, "dzwiek/Dźwięk.mp3");
  EXPECT_EQ(store.readNumber("cbOFF").value, 23U);
  EXPECT_TRUE(store.readSwitch("cbNadzor").value);
  EXPECT_EQ(store.readBytes("Light01").value, (Bytes{1, 2, 255, 0}));
  EXPECT_TRUE(store.readBytes("Light01").ok());
}

TEST(IniSettingsStore, MissingAndWrongKindAreToldApart) {
  test::TempFolder dir;
  IniSettingsStore store(folderOf(dir));
  store.writeText("cbOFF", "23");
  store.writeNumber("cbON", 5);
  EXPECT_EQ(store.readNumber("cbOFF").status, ReadStatus::WrongType);
  EXPECT_EQ(store.readText("cbON").status, ReadStatus::WrongType);
  EXPECT_EQ(store.readSwitch("cbON").status, ReadStatus::WrongType);
  EXPECT_EQ(store.readBytes("cbON").status, ReadStatus::WrongType);
  EXPECT_EQ(store.readNumber("cAfterKurs").status, ReadStatus::Missing);
  EXPECT_EQ(store.readText("eHost").status, ReadStatus::Missing);

  store.writeNumber("cbOFF", 22);  // a write replaces the value of the other kind
  EXPECT_EQ(store.readNumber("cbOFF").value, 22U);
  EXPECT_EQ(store.readText("cbOFF").status, ReadStatus::WrongType);
}

TEST(IniSettingsStore, HandEditedValuesThatDoNotParseAreWrongType) {
  test::TempFolder dir;
  {
    QFile f(folderOf(dir) + "/PelorinZBR.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QTextStream(&f) << "[number]\ncbON=five\ncbOFF=-1\ncPixX= 3 \n"
                    << "[switch]\ncbNadzor=2\nRunOnStartWindows=1\n"
                    << "[bytes]\nLight01=0g\nLight02=010\nLight03=0A0b\n";
  }
  IniSettingsStore store(folderOf(dir));
  const struct {
    ReadStatus got;
    ReadStatus expected;
    const char* name;
  } cases[] = {
      {store.readNumber("cbON").status, ReadStatus::WrongType, "cbON"},
      {store.readNumber("cbOFF").status, ReadStatus::WrongType, "cbOFF"},
      {store.readNumber("cPixX").status, ReadStatus::Ok, "cPixX"},
      {store.readSwitch("cbNadzor").status, ReadStatus::WrongType, "cbNadzor"},
      {store.readSwitch("RunOnStartWindows").status, ReadStatus::Ok, "RunOnStartWindows"},
      {store.readBytes("Light01").status, ReadStatus::WrongType, "Light01"},
      {store.readBytes("Light02").status, ReadStatus::WrongType, "Light02"},
      {store.readBytes("Light03").status, ReadStatus::Ok, "Light03"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_EQ(store.readBytes("Light03").value, (Bytes{10, 11}));
}

// A file that is there but cannot be read is no first start: the store holds nothing, says so
// at once with the file and the cause, and never writes over what is in the file's place.
TEST(IniSettingsStore, AFileThatCannotBeReadIsSaidAndNeverWrittenOver) {
  const struct {
    const char* name;
    void (*make)(const std::filesystem::path& folder);  // puts something where the file goes
    std::string folder;                                 // the settings folder, inside the test's
    const char* cause;
  } cases[] = {
      {"a folder in its place",
       [](const std::filesystem::path& f) {
         std::filesystem::create_directories(f / "PelorinZBR.ini" / "x");
       },
       "cfg", "w jego miejscu jest folder, a nie plik"},
      {"a named pipe in its place",
       [](const std::filesystem::path& f) {
         std::filesystem::create_directories(f);
         ASSERT_EQ(::mkfifo((f / "PelorinZBR.ini").c_str(), 0600), 0);
       },
       "cfg", "w jego miejscu jest potok nazwany (FIFO), a nie plik"},
      {"a settings folder that is a file",
       [](const std::filesystem::path& f) { ASSERT_FALSE(replaceFile(f, "not a folder")); }, "cfg",
       " nie jest folderem"},
      {"a file on the settings folder's way",
       [](const std::filesystem::path& f) { ASSERT_FALSE(replaceFile(f.parent_path(), "not a folder")); },
       "up/cfg", " nie jest folderem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    const std::filesystem::path folder = dir.path() / c.folder;
    c.make(folder);
    const auto snapshot = [&] {
      std::string out;
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        out += e.path().string() + (e.is_regular_file() ? "=" + readWholeFile(e.path()).value_or("?") : "") +
               "\n";
      return out;
    };
    const std::string before = snapshot();
    IniSettingsStore store(QString::fromStdString(folder.string()));
    const std::string file = store.fileName().toStdString();
    // The path of what blocks the way, for a folder that is a file.
    const std::string cause = c.cause[0] == ' '
                                  ? (c.folder == "cfg" ? folder : folder.parent_path()).string() + c.cause
                                  : std::string(c.cause);
    EXPECT_EQ(store.damageNote(), "Nie potrafię odczytać pliku ustawień " + file + " (" + cause +
                                      "). Program działa na ustawieniach domyślnych i przy zamknięciu nie "
                                      "zapisze niczego w miejsce tego pliku.");
    EXPECT_TRUE(store.exists());
    EXPECT_TRUE(store.unreadable());
    EXPECT_EQ(store.readNumber("cbOFF").status, ReadStatus::Missing);
    store.writeNumber("cbOFF", 23);
    EXPECT_FALSE(store.commit());
    EXPECT_EQ(store.writeFailureNote(), "Nie zapisuję ustawień w pliku " + file +
                                            ": przy starcie nie potrafiłem go odczytać (" + cause +
                                            "), więc zostaje taki, jaki był. Zmiany ustawień z tej pracy "
                                            "programu nie zostały zapisane.");
    EXPECT_EQ(snapshot(), before) << "nothing written, nothing kept aside";
  }
}

TEST(IniSettingsStore, ADamagedFileKeepsItsOtherValuesAndTheOriginal) {
  test::TempFolder dir;
  const auto ini = dir.path() / "PelorinZBR.ini";
  const std::string damaged =
      "[number]\ncAfterKurs=\"7\ncbOFF=22\n[text]\nProgramPath=/srv/dane\nConsolePeersIP=127.0.0.1\n";
  {
    QFile f(QString::fromStdString(ini.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged.data(), static_cast<qint64>(damaged.size()));
  }
  IniSettingsStore store(folderOf(dir));
  EXPECT_NE(store.damageNote().find("PelorinZBR.ini.bad"), std::string::npos);
  EXPECT_EQ(store.readNumber("cAfterKurs").status, ReadStatus::Missing);
  EXPECT_EQ(store.readNumber("cbOFF").value, 22U);
  EXPECT_EQ(store.readText("ProgramPath").value, "/srv/dane");
  EXPECT_EQ(store.readText("ConsolePeersIP").value, "127.0.0.1");

  // The original is kept before the rewrite; the rewrite is whole and reads cleanly.
  QFile bad(QString::fromStdString(ini.string() + ".bad"));
  ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
  EXPECT_EQ(bad.readAll().toStdString(), damaged);
  store.writeNumber("cAfterKurs", 10);
  ASSERT_TRUE(store.commit());
  const IniSettingsStore reread(folderOf(dir));
  EXPECT_TRUE(reread.damageNote().empty());
  EXPECT_EQ(reread.readNumber("cAfterKurs").value, 10U);
  EXPECT_EQ(reread.readText("ProgramPath").value, "/srv/dane");
}

// An editor that saves UTF-8 with a byte-order mark: the first section is read like the others.
TEST(IniSettingsStore, AByteOrderMarkIsNoDamage) {
  test::TempFolder dir;
  writeSettingsFile(dir, "\xEF\xBB\xBF[bytes]\r\nLight01=0a0b\r\n[text]\r\nConsolePeersIP=127.0.0.7\r\n");
  IniSettingsStore store(folderOf(dir));
  EXPECT_EQ(store.damageNote(), "");
  EXPECT_EQ(store.readBytes("Light01").value, (Bytes{10, 11}));
  EXPECT_EQ(store.readText("ConsolePeersIP").value, "127.0.0.7");
  ASSERT_TRUE(store.commit());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "PelorinZBR.ini.bad"));
}

// A damaged section line costs the values below it: each of their lines is named, the original
// kept, and the file written back holds none of them (nor anything else a start would pass over).
TEST(IniSettingsStore, ADamagedSectionLineNamesEveryLineNotTaken) {
  test::TempFolder dir;
  const std::string original =
      "LastUser=op\n[bytes\nLight01=0102\nLight02=0102\n\nLight03=0102\n[text]\nConsolePeersIP=127.0.0.7\n"
      "[other]\nX=1\n";
  writeSettingsFile(dir, original);
  IniSettingsStore store(folderOf(dir));
  const std::string ini = (dir.path() / "PelorinZBR.ini").string();
  EXPECT_EQ(store.damageNote(), "Plik ustawień " + ini +
                                    " jest uszkodzony (wiersze 1–4, 6, 10): wartości z tych wierszy przyjęto "
                                    "domyślne. Oryginał zachowano jako " +
                                    ini + ".bad.");
  EXPECT_EQ(store.readBytes("Light01").status, ReadStatus::Missing);
  EXPECT_EQ(store.readText("ConsolePeersIP").value, "127.0.0.7");
  ASSERT_TRUE(store.commit());
  EXPECT_EQ(readWholeFile(ini), "[text]\nConsolePeersIP=127.0.0.7\n");
  EXPECT_EQ(readWholeFile(ini + ".bad"), original);
}

// Values that are there but not what their setting holds: each read gives its reason, the store
// keeps the file as it was before anything is written and says so once, and a value longer than
// any of its kind is neither kept nor written back.
TEST(IniSettingsStore, RefusedValuesAreSaidOnceAndTheOriginalIsKept) {
  test::TempFolder dir;
  const auto ini = dir.path() / "PelorinZBR.ini";
  const std::string tooLongText(IniSettingsStore::valueLimit(ValueKind::Text) + 1, '7');
  const std::string original =
      "[switch]\nRunOnStartWindows=banana\ncbNadzor=1\n"
      "[bytes]\nLightBIG01=" +
      std::string(80, 'a') + "\nLight01=" + std::string(32, 'f') +
      "\nLight02=0102\n"
      "[number]\ncbON=5\ncbOFF=0x17\nLED1_IP=127\n"
      "[text]\nWeatherStation=" +
      tooLongText + "\nWeatherHost=\nJunk=" + tooLongText + "\n";
  {
    QFile f(QString::fromStdString(ini.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(original.data(), static_cast<qint64>(original.size()));
  }
  IniSettingsStore store(folderOf(dir));
  EXPECT_TRUE(store.damageNote().empty()) << "every line is well formed";
  const auto read = [](const auto& r) { return std::make_pair(r.status, r.why); };
  const struct {
    std::pair<ReadStatus, std::string> got;
    ReadStatus status;
    const char* why;
  } cases[] = {
      {read(store.readSwitch("RunOnStartWindows")), ReadStatus::WrongType, "nie jest 0 ani 1"},
      {read(store.readBytes("LightBIG01")), ReadStatus::WrongType, "dłuższa niż 16 bajtów"},
      {read(store.readNumber("cbOFF")), ReadStatus::WrongType, "nie jest liczbą 0..4294967295"},
      {read(store.readText("LED1_IP")), ReadStatus::WrongType, "zapisana w sekcji [number], a nie [text]"},
      {read(store.readText("WeatherStation")), ReadStatus::WrongType, "dłuższa niż 4096 bajtów"},
      // 16 bytes of 255 are bytes; the settings reader refuses them as brightness levels.
      {read(store.readBytes("Light01")), ReadStatus::Ok, ""},
      {read(store.readSwitch("cbNadzor")), ReadStatus::Ok, ""},
      {read(store.readText("WeatherHost")), ReadStatus::Ok, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.first, c.status) << c.why;
    EXPECT_EQ(c.got.second, c.why);
  }

  // What the reader refuses (the two values too long were refused when the file was read).
  store.refuse("RunOnStartWindows", "nie jest 0 ani 1");
  store.refuse("Light01", "poziom jasności spoza 1..64");
  store.refuse("WeatherStation", "dłuższa niż 4096 bajtów");  // once per name
  const std::string note = store.takeRefusedNote();
  EXPECT_EQ(note,
            "Plik ustawień " + ini.string() +
                " zawiera niepoprawne wartości: LightBIG01 (dłuższa niż 16 bajtów), Junk (dłuższa niż 4096 "
                "bajtów), WeatherStation (dłuższa niż 4096 bajtów), RunOnStartWindows (nie jest 0 ani 1), "
                "Light01 (poziom jasności spoza 1..64); przyjęto dla nich wartości domyślne. Oryginał "
                "zachowano jako " +
                ini.string() + ".bad.");
  EXPECT_EQ(store.takeRefusedNote(), "") << "said once";
  store.refuse("cbOFF", "nie jest liczbą 0..4294967295");
  EXPECT_NE(store.takeRefusedNote().find("cbOFF"), std::string::npos) << "a later refusal is said on its own";

  QFile bad(QString::fromStdString(ini.string() + ".bad"));
  ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
  EXPECT_EQ(bad.readAll().toStdString(), original);

  // Written back: the good values, without the values too long for their kind.
  store.writeBytes("Light01", {1, 2});
  ASSERT_TRUE(store.commit());
  const IniSettingsStore reread(folderOf(dir));
  EXPECT_EQ(reread.readText("WeatherStation").status, ReadStatus::Missing);
  EXPECT_EQ(reread.readText("Junk").status, ReadStatus::Missing);
  EXPECT_EQ(reread.readNumber("cbON").value, 5U);
  EXPECT_LT(std::filesystem::file_size(ini), 1000U);
}

// A name in its own kind's section and in another's is read from its own; the other is said and
// kept in the ".bad" copy before the write drops it.
TEST(IniSettingsStore, AValueAlsoInAnotherKindsSectionIsSaidBeforeItIsDropped) {
  test::TempFolder dir;
  const std::string original = "[number]\ncbOFF=22\n[text]\ncbOFF=21\nConsolePeersIP=127.0.0.7\n";
  writeSettingsFile(dir, original);
  IniSettingsStore store(folderOf(dir));
  EXPECT_EQ(store.readNumber("cbOFF").value, 22U);
  const std::string ini = (dir.path() / "PelorinZBR.ini").string();
  EXPECT_EQ(store.takeRefusedNote(),
            "Plik ustawień " + ini +
                " zawiera niepoprawne wartości: cbOFF (zapisana w kilku sekcjach ([number], [text]); wzięto "
                "wartość z sekcji jej rodzaju, pozostałe pominięto); przyjęto dla nich wartości domyślne. "
                "Oryginał zachowano jako " +
                ini + ".bad.");
  store.writeNumber("cbOFF", 22);
  ASSERT_TRUE(store.commit());
  EXPECT_EQ(readWholeFile(ini), "[number]\ncbOFF=22\n\n[text]\nConsolePeersIP=127.0.0.7\n");
  EXPECT_EQ(readWholeFile(ini + ".bad"), original);
}

// The original of a damaged file that cannot be kept aside: the note gives the cause.
TEST(IniSettingsStore, AnOriginalThatCannotBeKeptIsSaidWithTheCause) {
  test::TempFolder dir;
  writeSettingsFile(dir, "[number]\ncbOFF=\"22\n");
  std::filesystem::create_directories(dir.path() / "PelorinZBR.ini.bad" / "x");  // in the way
  const IniSettingsStore store(folderOf(dir));
  const std::string ini = (dir.path() / "PelorinZBR.ini").string();
  EXPECT_EQ(store.damageNote(),
            "Plik ustawień " + ini +
                " jest uszkodzony (wiersze 2): wartości z tych wierszy przyjęto domyślne. "
                "Nie potrafię zachować oryginału jako " +
                ini + ".bad (" + std::strerror(EISDIR) + ").");
}

// A damaged or refused original that cannot be kept aside is not written over either: the write
// is refused with the cause, and the file keeps what the operator wrote.
TEST(IniSettingsStore, AnOriginalThatCannotBeKeptIsNotWrittenOver) {
  const std::pair<const char*, std::string> cases[] = {
      {"damaged", "[number]\ncbOFF=\"22\n"},
      {"refused", "[bytes]\nLight01=" + std::string(40, '1') + "\n"},
  };
  for (const auto& [what, original] : cases) {
    SCOPED_TRACE(what);
    test::TempFolder dir;
    writeSettingsFile(dir, original);
    std::filesystem::create_directories(dir.path() / "PelorinZBR.ini.bad" / "x");  // in the way
    IniSettingsStore store(folderOf(dir));
    (void)store.takeRefusedNote();
    store.writeNumber("cbOFF", 22);
    EXPECT_FALSE(store.commit());
    const std::string ini = (dir.path() / "PelorinZBR.ini").string();
    EXPECT_EQ(store.writeFailureNote(), "Nie zapisuję ustawień w pliku " + ini +
                                            ": nie potrafię zachować jego oryginału jako " + ini + ".bad (" +
                                            std::strerror(EISDIR) +
                                            "), więc zostaje taki, jaki był. Zmiany ustawień z tej pracy "
                                            "programu nie zostały zapisane.");
    EXPECT_EQ(readWholeFile(ini), original);
    // Once the way is clear the original is kept and the file written.
    std::filesystem::remove_all(dir.path() / "PelorinZBR.ini.bad");
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(readWholeFile(ini + ".bad"), original);
  }
}

// A file with nothing refused and nothing damaged leaves no ".bad" copy, even after a write.
TEST(IniSettingsStore, ACleanFileIsNotKeptAside) {
  test::TempFolder dir;
  {
    IniSettingsStore first(folderOf(dir));
    first.writeText("WeatherStation", std::string(IniSettingsStore::valueLimit(ValueKind::Text), 'x'));
    first.writeBytes("Light01", Bytes(16, 1));
    ASSERT_TRUE(first.commit());
  }
  IniSettingsStore store(folderOf(dir));
  EXPECT_TRUE(store.readText("WeatherStation").ok()) << "a text of the limit's length is a text";
  EXPECT_TRUE(store.readBytes("Light01").ok());
  EXPECT_EQ(store.takeRefusedNote(), "");
  ASSERT_TRUE(store.commit());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "PelorinZBR.ini.bad"));
}

}  // namespace
}  // namespace pelorin
