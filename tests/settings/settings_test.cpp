/*
 * Tests the settings load and save cycle. LoadRegistry reads a MemorySettingsStore into
 * AppSettings and default-seeded LED buffers, reports a LoadOutcome and reports refused values
 * back to the store; SaveRegistry writes everything back. `Start` models one program start and
 * records the start-with-session and folder hooks, and `customisedStore` builds a store as an
 * earlier run saved it. Table-driven tests walk settingsTable to check each setting's read, kind
 * check, missing-value rule and round trip; the working-hours checks close the file.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelorin {
namespace {

// A program start against a store: fresh settings and buffers with their window defaults.
struct Start {
  AppSettings s;
  std::unique_ptr<LedBuffers> leds = std::make_unique<LedBuffers>();
  std::vector<bool> runOpenCalls;
  std::vector<std::string> createdFolders;
  SettingsEnvironment env;
  LoadOutcome outcome{};

  // The hooks capture this, so they record into this object only. The buffers are seeded before
  // LoadRegistry so that unread or refused values keep their defaults.
  explicit Start(MemorySettingsStore& store, std::string cwd = "/srv/station") {
    env.currentDirectory = std::move(cwd);
    env.documentsFolder = "/home/op/Documents";
    env.runOpenRegistry = [this](bool on) { runOpenCalls.push_back(on); };
    env.createFolder = [this](const std::string& f) { createdFolders.push_back(f); };
    seedDefaults(*leds);
    outcome = LoadRegistry(store, s, *leds, env);
  }
  bool exit(MemorySettingsStore& store) { return SaveRegistry(store, s, *leds, env); }
};

// The levels 1..16; the first-start test shows this is the seeded default table.
LightTable oneToSixteen() {
  LightTable t{};
  for (int i = 0; i < 16; ++i) t[i] = static_cast<std::uint8_t>(i + 1);
  return t;
}

// A store as an earlier run left it, with some values away from their defaults.
MemorySettingsStore customisedStore() {
  MemorySettingsStore store;
  // The first start on an empty store writes every default; the changes below are then saved over
  // them by exit.
  Start first(store);
  first.s.cbOFF = 21;
  first.s.cbON = 6;
  first.s.ConsolePeersIP = "192.168.1.7; 192.168.1.8";
  first.s.lDzwiek = "dzwiek/gong.mp3";
  first.s.cbStartWindows = false;
  first.leds->LEDS[4].ShowType = 1;
  first.leds->LEDS[1].IPString.assign("192.168.1.61");
  EXPECT_TRUE(first.exit(store));
  return store;
}

TEST(Settings, FirstStartWritesEveryValueWithItsDefault) {
  MemorySettingsStore store;
  Start start(store);
  EXPECT_EQ(start.outcome, LoadOutcome::FirstStart);
  // On a first start the start-with-session hook is called once, switching it on.
  EXPECT_EQ(start.runOpenCalls, std::vector<bool>{true});
  EXPECT_TRUE(start.s.cbStartWindows);

  // The 56 values, the remote console's peers and the four installation settings of ours.
  EXPECT_EQ(store.values().size(), 56U + 1U + 4U);
  EXPECT_EQ(store.writeOrder().front(), "ProgramName");
  // The defaults for the display boards and halls end in 49 plus the number: .50 for LED1, .58 for
  // LED9 and .51 for LEDBIG2.
  EXPECT_EQ(store.readText("LED1_IP").value, "127.0.0.50");
  EXPECT_EQ(store.readText("LED9_IP").value, "127.0.0.58");
  EXPECT_EQ(store.readText("LEDBIG2_IP").value, "127.0.0.51");
  EXPECT_EQ(store.readText("ProgramPath").value, "/srv/station");
  // The data folder is the documents folder plus "PelorinZBR/", and it is created once.
  EXPECT_EQ(store.readText("ProgramDataPath").value, "/home/op/Documents/PelorinZBR/");
  EXPECT_EQ(start.createdFolders, std::vector<std::string>{"/home/op/Documents/PelorinZBR/"});
  EXPECT_EQ(store.readText("eHost").value, "LED1");
  EXPECT_EQ(store.readText("eMAC").value, "00:1F:00:00:00:32");
  EXPECT_EQ(store.readText("lDzwiek").value, "dzwiek/DzwiekZapowiedzi8.mp3");
  const LightTable table = oneToSixteen();
  EXPECT_EQ(store.readBytes("Light05").value, Bytes(table.begin(), table.end()));
  EXPECT_EQ(store.readBytes("LightBIG02").value.size(), 16U);
  const struct {
    const char* name;
    std::uint32_t value;
  } numbers[] = {{"cPixX", 3},         {"cPixY", 5},       {"ccPeron1", 0},  {"ccPeron9", 0},
                 {"cCommingKurs", 10}, {"cAfterKurs", 10}, {"cbVolume", 10}, {"cbDzwiekVolume", 10},
                 {"cbON", 5},          {"cbOFF", 23}};
  for (const auto& n : numbers) EXPECT_EQ(store.readNumber(n.name).value, n.value) << n.name;
  EXPECT_TRUE(store.readSwitch("RunOnStartWindows").value);
  EXPECT_TRUE(store.readSwitch("cbOdtwarzajDzwiek").value);
  EXPECT_FALSE(store.readSwitch("cbNadzor").value);
  EXPECT_TRUE(store.readText("ConsolePeersIP").ok());
  // The address text is also parsed into the board's four address bytes.
  EXPECT_EQ(start.leds->LEDS[1].IP, (std::array<std::uint8_t, 4>{127, 0, 0, 50}));
}

TEST(Settings, StoredValuesComeBackAndTheSwitchedOffEntryIsRemovedAtEveryStart) {
  MemorySettingsStore store = customisedStore();
  Start start(store);
  EXPECT_EQ(start.outcome, LoadOutcome::Read);
  EXPECT_EQ(start.s.cbOFF, 21U);
  EXPECT_EQ(start.s.cbON, 6U);
  EXPECT_EQ(start.s.ConsolePeersIP, "192.168.1.7; 192.168.1.8");
  EXPECT_EQ(start.s.lDzwiek, "dzwiek/gong.mp3");
  EXPECT_EQ(start.leds->LEDS[4].ShowType, 1);
  EXPECT_EQ(start.leds->LEDS[1].IP, (std::array<std::uint8_t, 4>{192, 168, 1, 61}));
  EXPECT_FALSE(start.s.cbStartWindows);
  // cbStartWindows was saved off, so every start calls the hook with false.
  EXPECT_EQ(start.runOpenCalls, std::vector<bool>{false});
}

// Each of these makes the read fail; the other stored values must survive the rewrite.
TEST(Settings, AFailedReadKeepsEveryGoodValueAndSwitchesStartWithTheSessionOn) {
  // A value that is there but not what its setting holds is refused to the store (which says so);
  // a missing one is not.
  using Refused = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* name;
    void (*damage)(MemorySettingsStore&);
    Refused refused;
  } cases[] = {
      {"cbOFF deleted", [](MemorySettingsStore& st) { st.erase("cbOFF"); }, {}},
      {"RunOnStartWindows deleted", [](MemorySettingsStore& st) { st.erase("RunOnStartWindows"); }, {}},
      {"cPixX of the wrong kind",
       [](MemorySettingsStore& st) { st.writeText("cPixX", "3"); },
       {{"cPixX", "zapisana jako wartość innego rodzaju"}}},
      {"address of the wrong kind",
       [](MemorySettingsStore& st) { st.writeNumber("LED3_IP", 7); },
       {{"LED3_IP", "zapisana jako wartość innego rodzaju"}}},
      {"brightness of 17 bytes",
       [](MemorySettingsStore& st) { st.writeBytes("Light03", Bytes(17, 9)); },
       {{"Light03", "dłuższa niż 16 bajtów"}}},
      {"weather station of the wrong kind",
       [](MemorySettingsStore& st) { st.writeSwitch("WeatherStation", true); },
       {{"WeatherStation", "zapisana jako wartość innego rodzaju"}}},
  };
  // Each case starts from the customised store, so the expectations below are the customised
  // values, not the defaults.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySettingsStore store = customisedStore();
    c.damage(store);
    Start start(store);
    EXPECT_EQ(store.refused(), c.refused);
    EXPECT_EQ(start.outcome, LoadOutcome::ReadFailure);
    ASSERT_FALSE(start.runOpenCalls.empty());
    // After a failed read the last hook call switches start-with-session on, although the stored
    // value was off.
    EXPECT_TRUE(start.runOpenCalls.back());
    // Written again at once: good values as they were, the damaged one at its default.
    EXPECT_TRUE(store.readSwitch("RunOnStartWindows").value);
    EXPECT_EQ(store.readNumber("cbON").value, 6U);
    // 1 here comes from the ShowType of board 4 that customisedStore saved.
    EXPECT_EQ(store.readNumber("ccPeron4").value, 1U);
    EXPECT_EQ(store.readText("lDzwiek").value, "dzwiek/gong.mp3");
    EXPECT_EQ(store.readText("ConsolePeersIP").value, "192.168.1.7; 192.168.1.8");
    EXPECT_EQ(store.readText("LED1_IP").value, "192.168.1.61");
    EXPECT_EQ(store.readNumber("cPixX").value, 3U);
    EXPECT_TRUE(store.readText("LED3_IP").ok());
    EXPECT_EQ(store.readBytes("Light03").value.size(), 16U);
    for (const std::uint8_t level : store.readBytes("Light03").value) {
      EXPECT_GE(level, 1);
      EXPECT_LE(level, LightLevelMax);
    }
    // Only the case that deleted cbOFF gets its default of 23; every other case keeps the stored
    // 21.
    EXPECT_EQ(store.readNumber("cbOFF").value, std::string(c.name) == "cbOFF deleted" ? 23U : 21U);
  }
}

// A level outside 1..64 is no read failure: that position takes its default (the level of the
// seeded table there), the table's other levels and every other setting stay as stored, nothing
// is written at start, and the store is told what was mended.
TEST(Settings, AStoredLevelOutsideTheRangeTakesItsPositionsDefaultAndNothingElse) {
  const auto with = [](LightTable t, std::size_t at, std::uint8_t level) {
    t[at] = level;
    return t;
  };
  LightTable forties{};
  forties.fill(40);
  Bytes fortiesThen65(forties.begin(), forties.end());
  fortiesThen65.back() = 65;
  LightTable fromTwoHundred{};
  for (std::size_t i = 0; i < fromTwoHundred.size(); ++i)
    fromTwoHundred[i] = static_cast<std::uint8_t>(200 + i);
  const struct {
    const char* name;
    Bytes stored;
    LightTable expected;
    const char* why;
  } cases[] = {
      {"Light03",
       {0, 5},
       with(oneToSixteen(), 1, 5),
       "poziom jasności spoza 1..64 (na pozycji 1: 0); przyjęto tam poziom domyślny"},
      {"Light09", fortiesThen65, with(forties, 15, 16),
       "poziom jasności spoza 1..64 (na pozycji 16: 65); przyjęto tam poziom domyślny"},
      {"LightBIG02", Bytes(fromTwoHundred.begin(), fromTwoHundred.end()), oneToSixteen(),
       "poziomy jasności spoza 1..64 (na pozycjach 1: 200, 2: 201, 3: 202, 4: 203, 5: 204, 6: 205, 7: 206, "
       "8: 207, 9: 208, 10: 209, 11: 210, 12: 211, 13: 212, 14: 213, 15: 214, 16: 215); przyjęto tam poziomy "
       "domyślne"},
      {"Light01",
       {65, 64, 1, 255},
       with(with(oneToSixteen(), 1, 64), 2, 1),
       "poziomy jasności spoza 1..64 (na pozycjach 1: 65, 4: 255); przyjęto tam poziomy domyślne"},
  };
  using Refused = std::vector<std::pair<std::string, std::string>>;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySettingsStore store = customisedStore();
    store.writeBytes(c.name, c.stored);
    const auto before = store.values();
    Start start(store);
    EXPECT_EQ(start.outcome, LoadOutcome::Read);
    EXPECT_EQ(store.refused(), (Refused{{c.name, c.why}}));
    // Mending a level does not count as a failed read, so nothing is rewritten at start; the
    // mended table is only written by exit.
    EXPECT_EQ(store.values(), before) << "nothing written at start";
    EXPECT_EQ(start.runOpenCalls, std::vector<bool>{false}) << "start with the session stays off";
    EXPECT_FALSE(start.s.cbStartWindows);
    EXPECT_EQ(start.s.cbOFF, 21U);
    const bool hall = std::string_view(c.name).starts_with("LightBIG");
    // The slot number is the name's last character, which works only for single-digit numbers such
    // as these.
    const std::size_t n = static_cast<std::size_t>(c.name[std::string_view(c.name).size() - 1] - '0');
    EXPECT_EQ(hall ? start.leds->LEDBig[n].LightLevels : start.leds->LEDS[n].LightLevels, c.expected);
    ASSERT_TRUE(start.exit(store));
    EXPECT_EQ(store.readBytes(c.name).value, Bytes(c.expected.begin(), c.expected.end()));
    EXPECT_FALSE(store.readSwitch("RunOnStartWindows").value);
  }
}

// Settings that cannot be read are not known: every setting takes its default, the
// start-with-session entry is neither added nor removed, and nothing is written.
TEST(Settings, AStoreThatCannotBeReadLeavesTheDefaultsAndWritesNothing) {
  MemorySettingsStore store = customisedStore();
  store.setUnreadable();
  const auto before = store.values();
  Start start(store);
  // Unreadable is its own outcome, so the rewrite done after a failed read is skipped.
  EXPECT_EQ(start.outcome, LoadOutcome::Unreadable);
  EXPECT_EQ(store.values(), before);
  EXPECT_TRUE(start.runOpenCalls.empty());
  EXPECT_EQ(start.s.cbOFF, 23U);
  EXPECT_EQ(start.s.ProgramPath, "/srv/station");
  EXPECT_EQ(start.leds->LEDS[1].IPString.utf8(), "127.0.0.50");
  EXPECT_EQ(start.leds->LEDS[4].ShowType, 0);
  // A save after an unreadable start reports failure.
  EXPECT_FALSE(start.exit(store));
}

TEST(Settings, ShortAddressTextsTakeTheDefaultOfTheirNumber) {
  MemorySettingsStore store = customisedStore();
  store.writeText("LED2_IP", "10.1");
  store.writeText("LEDBIG1_IP", "");
  // Each short text falls back to its own number's default: LED2 gets .51, LED5 .54 and LEDBIG1
  // .50.
  store.erase("LED5_IP");  // a missing text reads as empty
  Start start(store);
  EXPECT_EQ(start.outcome, LoadOutcome::Read);
  EXPECT_EQ(start.leds->LEDS[2].IPString.utf8(), "127.0.0.51");
  EXPECT_EQ(start.leds->LEDS[5].IPString.utf8(), "127.0.0.54");
  EXPECT_EQ(start.leds->LEDBig[1].IPString.utf8(), "127.0.0.50");
  start.exit(store);
  EXPECT_EQ(store.readText("LED2_IP").value, "127.0.0.51");
}

TEST(Settings, AddressTextsAreKeptWithoutSurroundingBlanks) {
  // The link takes replies only from the exact stored address: a blank left on it would make
  // that controller's replies vanish while the sends still reach it.
  const struct {
    const char* name;
    const char* stored;
    const char* kept;
  } cases[] = {{"LED1_IP", " 192.168.1.61 ", "192.168.1.61"},
               {"LED2_IP", "10.0.0.9\t", "10.0.0.9"},
               {"LEDBIG2_IP", "\t 192.168.1.70", "192.168.1.70"},
               {"LED3_IP", "  1.2.3   ", "127.0.0.52"},  // shorter than 7 once trimmed
               {"LED4_IP", "      192.168.100.100", "192.168.100.100"}};
  for (const auto& c : cases) {
    MemorySettingsStore store = customisedStore();
    store.writeText(c.name, c.stored);
    Start start(store);
    const std::string name = c.name;
    const bool hall = name.starts_with("LEDBIG");
    // The digit follows "LEDBIG" at index 6 or "LED" at index 3; only single-digit numbers are
    // used.
    const int n = name[hall ? 6 : 3] - '0';
    const auto& text = hall ? start.leds->LEDBig[n].IPString : start.leds->LEDS[n].IPString;
    EXPECT_EQ(text.utf8(), c.kept) << c.name;
    if (!hall) {
      // For boards, the parsed address bytes must match the trimmed text.
      EXPECT_EQ(start.leds->LEDS[n].IP, IP2Int(c.kept, {}).IP) << c.name;
    }
    start.exit(store);
    EXPECT_EQ(store.readText(c.name).value, c.kept) << c.name;
  }
}

TEST(Settings, LongAddressThatIsNoAddressKeepsItsTextWithTheDefaultBytes) {
  MemorySettingsStore store = customisedStore();
  store.writeText("LED2_IP", "station-display.local");
  Start start(store);
  // The text is kept but cut to 20 characters; the address bytes are not parsed from it and hold
  // the value the test expects.
  EXPECT_EQ(start.leds->LEDS[2].IPString.utf8(), "station-display.loca");  // cut to 20
  EXPECT_EQ(start.leds->LEDS[2].IP, (std::array<std::uint8_t, 4>{127, 0, 0, 50}));
}

TEST(Settings, DisplayNetworkPrefixMakesTheDefaults) {
  const struct {
    const char* prefix;
    const char* address3;
  } cases[] = {{"10.20.30", "10.20.30.52"},
               {"192.168.001", "192.168.001.52"},
               {"10.20.300", "127.0.0.52"},
               {"10.20", "127.0.0.52"},
               {"10.20.30; rm", "127.0.0.52"}};
  for (const auto& c : cases) {
    MemorySettingsStore store = customisedStore();
    store.writeText("DisplayNetwork", c.prefix);
    store.erase("LED3_IP");
    Start start(store);
    EXPECT_EQ(start.leds->LEDS[3].IPString.utf8(), c.address3) << c.prefix;
    // A prefix that is not one is refused (and said), though the read goes on as a good read.
    EXPECT_EQ(start.outcome, LoadOutcome::Read) << c.prefix;
    // An invalid prefix gives exactly one refusal; a valid one gives none.
    EXPECT_EQ(store.refused().size(), std::string(c.address3) == "127.0.0.52" ? 1U : 0U) << c.prefix;
  }
}

TEST(Settings, ServiceCodeIsReadWhenStoredAndEmptyWhenMissing) {
  MemorySettingsStore store = customisedStore();
  // This temporary start reads the customised store, where ServiceCode was never written.
  EXPECT_EQ(Start(store).s.ServiceCode, "");
  store.writeText("ServiceCode", "QWERTYU");
  Start start(store);
  EXPECT_EQ(start.outcome, LoadOutcome::Read);
  EXPECT_EQ(start.s.ServiceCode, "QWERTYU");
  store.erase("ServiceCode");
  Start missing(store);
  EXPECT_EQ(missing.outcome, LoadOutcome::Read);  // an installation setting of ours may be absent
  EXPECT_EQ(missing.s.ServiceCode, "");
}

TEST(Settings, CombosAndBrightnessTables) {
  MemorySettingsStore store = customisedStore();
  store.writeNumber("cPixX", 1);
  store.writeNumber("cPixY", 2);
  store.writeNumber("ccPeron6", 4);
  // A page number outside the combo's items leaves ShowType at 0 without failing the read.
  store.writeNumber("ccPeron7", 9);  // no such page
  // Ten stored levels replace positions 1..10 only; positions 11..16 keep the defaults 11..16.
  store.writeBytes("Light03", Bytes(10, 40));
  // A missing brightness table keeps its default and does not fail the read.
  store.erase("LightBIG01");
  Start start(store);
  EXPECT_EQ(start.outcome, LoadOutcome::Read);
  EXPECT_EQ(start.s.cPixX, 1U);
  EXPECT_EQ(start.s.cPixY, 2U);
  EXPECT_EQ(start.leds->LEDS[6].ShowType, 4);
  EXPECT_EQ(start.leds->LEDS[7].ShowType, 0);
  LightTable expected = oneToSixteen();
  std::fill(expected.begin(), expected.begin() + 10, 40);
  EXPECT_EQ(start.leds->LEDS[3].LightLevels, expected);
  EXPECT_EQ(start.leds->LEDBig[1].LightLevels, oneToSixteen());
}

TEST(Settings, WorkingHoursAsTheHourCombosShowThem) {
  // A stored hour that the combos ("0".."23") do not have leaves the combo without an item.
  const struct {
    std::uint32_t on, off;
    int hour;
    bool inside;
  } cases[] = {
      {5, 23, 4, false},           {5, 23, 5, true},
      {5, 23, 23, false},          {24, 23, 0, true},  // no start item: from hour 0
      {5, 24, 12, false},                              // no end item: never
      {5, 4294967295U, 12, false},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store = customisedStore();
    store.writeSwitch("cbNadzor", true);
    store.writeNumber("cbON", c.on);
    store.writeNumber("cbOFF", c.off);
    Start start(store);
    EXPECT_EQ(insideWorkingHours(start.s, c.hour), c.inside) << c.on << ".." << c.off << " at " << c.hour;
  }
}

TEST(Settings, FoldersAndTheOldAddressField) {
  MemorySettingsStore store = customisedStore();
  store.writeText("eIPOld", "192.168.1.99");
  store.writeText("ProgramPath", "");
  store.writeText("ProgramDataPath", "");
  {
    // The empty ProgramPath and ProgramDataPath are replaced by the current folder and the
    // documents default.
    Start start(store, "/srv/run");
    EXPECT_EQ(start.s.ProgramPath, "/srv/run");
    EXPECT_EQ(start.s.ProgramDataPath, "/home/op/Documents/PelorinZBR/");
    EXPECT_EQ(start.s.eIPOld, "");  // data folder is the current one: window default kept
    start.exit(store);
    EXPECT_EQ(store.readText("ProgramPath").value, "/srv/run");
  }
  store.writeText("eIPOld", "192.168.1.99");
  // Run from another folder, the start reads the stored eIPOld; ProgramPath is the one the first
  // start saved.
  Start elsewhere(store, "/home/op");
  EXPECT_EQ(elsewhere.s.ProgramPath, "/srv/run");
  EXPECT_EQ(elsewhere.s.eIPOld, "192.168.1.99");
}

TEST(Settings, BothSubversionValuesFeedTheFirmwareField) {
  MemorySettingsStore store = customisedStore();
  store.writeText("ePodWersjaFlash", "7");
  store.writeText("ePodWersjaFirmware", "3");
  Start start(store);
  // With both stored, the firmware value is the one held, and saving writes it under the flash
  // name too.
  EXPECT_EQ(start.s.ePodwersjaFirmware, "3");
  start.exit(store);
  EXPECT_EQ(store.readText("ePodWersjaFlash").value, "3");
}

TEST(Settings, SaveReportsAStoreThatCannotBeWritten) {
  MemorySettingsStore store = customisedStore();
  store.setWritable(false);
  Start start(store);
  EXPECT_FALSE(start.exit(store));
}

// A value of each setting that its rule takes and that is not its default; settings kept in one
// place get one value.
SettingValue sampleValue(const Setting& setting) {
  // Settings that share one place, member and number get the value of the first such setting, so
  // they do not overwrite each other with different values.
  const auto& table = settingsTable();
  const auto first = std::find_if(table.begin(), table.end(), [&](const Setting& other) {
    return other.place == setting.place && other.member == setting.member && other.n == setting.n;
  });
  const auto index = static_cast<std::uint32_t>(first - table.begin());
  switch (setting.rule) {
    case Rule::NetworkPrefix:
      return std::string("10.20.30");
    case Rule::Address:
      // The third part is 1 for hall addresses and 0 for boards, and the fourth is the setting's
      // number, which keeps each address distinct.
      return "10.9." + std::to_string(setting.place == Place::HallAddress) + "." + std::to_string(setting.n);
    case Rule::Page:
      // Pages stay in 1..4.
      return std::uint32_t(setting.n % 4 + 1);
    case Rule::Levels:
      return Bytes(16, static_cast<std::uint8_t>(index));
    case Rule::DataFolder:
      return std::string("/srv/dane/");
    case Rule::ProgramFolder:
      return std::string("/srv/elsewhere");
    default:
      break;
  }
  switch (setting.kind) {
    case ValueKind::Text:
      return "v" + std::to_string(index);
    case ValueKind::Number:
      return 100 + index;
    case ValueKind::Switch:
      // The opposite of the default, so a value that was not read would show.
      return !std::get<bool>(setting.initial);
    case ValueKind::Bytes:
      break;
  }
  return Bytes{1};
}

void write(MemorySettingsStore& store, const std::string& name, const SettingValue& value) {
  // The store write chosen matches the value's variant alternative: text, number, switch or bytes.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          store.writeText(name, v);
        else if constexpr (std::is_same_v<T, std::uint32_t>)
          store.writeNumber(name, v);
        else if constexpr (std::is_same_v<T, bool>)
          store.writeSwitch(name, v);
        else
          store.writeBytes(name, v);
      },
      value);
}

// Written-only settings are saved but not read, so read tests skip them.
bool readable(const Setting& setting) { return setting.rule != Rule::WrittenOnly; }

TEST(SettingsTable, EverySettingIsReadIntoItsPlaceAndWrittenBackAsItsKind) {
  MemorySettingsStore store = customisedStore();
  for (const Setting& setting : settingsTable())
    if (readable(setting)) write(store, setting.name, sampleValue(setting));
  Start start(store);
  EXPECT_EQ(start.outcome, LoadOutcome::Read);
  EXPECT_TRUE(store.refused().empty());
  for (const Setting& setting : settingsTable())
    if (readable(setting)) {
      EXPECT_EQ(heldValue(setting, start.s, *start.leds), sampleValue(setting)) << setting.name;
    }

  MemorySettingsStore fresh;
  fresh.writeText("ProgramPath", "/srv/elsewhere");  // the data folder is kept as stored
  ASSERT_TRUE(start.exit(fresh));
  // One value per table entry: written-only settings are written with their initial value and
  // every other setting with its sample.
  EXPECT_EQ(fresh.values().size(), settingsTable().size());
  for (const Setting& setting : settingsTable()) {
    ASSERT_TRUE(fresh.values().contains(setting.name)) << setting.name;
    EXPECT_EQ(fresh.values().at(setting.name), readable(setting) ? sampleValue(setting) : setting.initial)
        << setting.name;
  }
}

TEST(SettingsTable, EverySettingRefusesAValueOfAnotherKindAndTakesItsDefault) {
  for (const Setting& setting : settingsTable()) {
    if (!readable(setting)) continue;
    SCOPED_TRACE(setting.name);
    MemorySettingsStore store = customisedStore();
    // A number for text settings and a text for the rest, so every value is of the wrong kind.
    if (setting.kind == ValueKind::Text)
      store.writeNumber(setting.name, 7);
    else
      store.writeText(setting.name, "7");
    Start start(store, "/home/op");  // the data folder is set on purpose: every value is read
    using Refused = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(store.refused(), (Refused{{setting.name, "zapisana jako wartość innego rodzaju"}}));
    EXPECT_EQ(start.outcome, LoadOutcome::ReadFailure);
    // The rewritten value is of the setting's own kind; this relies on ValueKind's order matching
    // the order of SettingValue's alternatives.
    EXPECT_EQ(store.values().at(setting.name).index(), static_cast<std::size_t>(setting.kind));
    // Settings with a rule may mend the value in other ways, so only the ones without a rule are
    // checked against their initial value.
    if (setting.rule == Rule::None) {
      EXPECT_EQ(heldValue(setting, start.s, *start.leds), setting.initial);
    }
  }
}

// A stored value that no setting reads would be passed over at every start: said, and gone.
TEST(SettingsTable, AValueOfNoSettingIsSaidAndNotWrittenBack) {
  MemorySettingsStore store = customisedStore();
  store.writeText("cbNadozr", "1");
  store.writeNumber("LED10_IP", 7);
  Start start(store);
  using Refused = std::vector<std::pair<std::string, std::string>>;
  // The expected refusals are ordered by name (uppercase before lowercase), not in the order they
  // were written.
  EXPECT_EQ(store.refused(), (Refused{{"LED10_IP", "nie jest ustawieniem programu"},
                                      {"cbNadozr", "nie jest ustawieniem programu"}}));
  EXPECT_EQ(start.outcome, LoadOutcome::Read);
  ASSERT_TRUE(start.exit(store));
  // After exit the store holds only the table's settings, so both unknown names are gone.
  EXPECT_EQ(store.values().size(), settingsTable().size());
}

TEST(SettingsTable, AMissingValueFailsTheReadOnlyWhereItsSettingSaysSo) {
  for (const Setting& setting : settingsTable()) {
    if (!readable(setting)) continue;
    SCOPED_TRACE(setting.name);
    MemorySettingsStore store = customisedStore();
    store.erase(setting.name);
    Start start(store, "/home/op");
    EXPECT_TRUE(store.refused().empty());
    EXPECT_EQ(start.outcome,
              setting.missing == WhenMissing::Fail ? LoadOutcome::ReadFailure : LoadOutcome::Read);
    if (setting.missing == WhenMissing::Keep) {
      EXPECT_EQ(heldValue(setting, start.s, *start.leds), setting.initial);
    }
  }
}

TEST(WorkingHours, OnlyWhenEnforcedAndWithoutWrap) {
  const struct {
    bool enforced;
    int on, off, hour;
    bool inside;
  } cases[] = {
      {false, 5, 23, 2, true}, {true, 5, 23, 4, false},  {true, 5, 23, 5, true},
      {true, 5, 23, 22, true}, {true, 5, 23, 23, false}, {true, 22, 6, 23, false},
      {true, 22, 6, 3, false}, {true, -1, 23, 0, true},  {true, 5, -1, 12, false},
  };
  // When not enforced, every hour is inside. Otherwise an hour is inside only when on <= hour <
  // off, with no wrap past midnight, so 22..6 holds no hour. An on of -1 counts from hour 0, and
  // an off of -1 holds no hour.
  for (const auto& c : cases) {
    EXPECT_EQ(Get_ONOFF(c.enforced, c.on, c.off, c.hour), c.inside)
        << c.on << ".." << c.off << " at " << c.hour;
  }
}

}  // namespace
}  // namespace pelorin
