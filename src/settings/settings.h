#pragma once
// The program's settings: what is read at start and written at exit, under the settings key of
// the store, one value per setting. Qt-free, so the rules can be driven without windows.
//
// The display addresses, brightness tables and board pages live in the pixel-buffer slots the
// display link and the board pages read; everything else lives in AppSettings, where the windows
// that edit a setting find it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/ip_address.h"
#include "platform/settings_store.h"
#include "render/led_buffers.h"

namespace pelorin {

inline constexpr const char* kProgramTitle = "Pelorin Transport System";
inline constexpr const char* kProgramRelease = "2.0 Linux";

// The settings the windows edit and this installation's own; their stored names, kinds and
// defaults are in settingsTable(), which also makes a fresh record's values.
struct AppSettings {
  AppSettings();  // every value at its default

  // Installation settings of this system (not edited by any window).
  std::string DisplayNetwork;  // first three octets of the display network
  std::string WeatherHost;
  std::string WeatherStation;
  // Access code of the upgrade-file preparation: 7 capital letters; empty never shows it.
  std::string ServiceCode;

  std::string ProgramDataPath;
  std::string ProgramPath;
  // Service fields of the preferences window.
  std::string eIPOld;
  std::string eIP;
  std::string eHost;
  std::string eMAC;
  std::uint32_t cPixX;
  std::uint32_t cPixY;
  std::string eWersjaFlash;
  std::string ePodwersjaFirmware;
  std::string eWersjaFirmware;
  // Announcement options of the dispatcher window.
  std::uint32_t cCommingKurs;  // lead time in minutes
  std::uint32_t cAfterKurs;    // after time in minutes
  bool cbOdtwarzajSlowne;
  bool cbOdtwarzajPrzed;
  bool cbOdtwarzajDzwiek;
  std::string lDzwiek;
  std::uint32_t cbVolume;
  std::uint32_t cbDzwiekVolume;
  // Working hours and start with the session.
  bool cbNadzor;
  std::uint32_t cbON;
  std::uint32_t cbOFF;
  bool cbStartWindows;
  // Peers served by the remote console, kept as read.
  std::string ConsolePeersIP;
};

// What the settings rules need from the machine.
struct SettingsEnvironment {
  std::string currentDirectory;  // the process's current directory at start
  std::string documentsFolder;   // the user's Documents folder
  // Adds (true) or removes (false) the start-with-session entry.
  std::function<void(bool)> runOpenRegistry = [](bool) {};
  // Creates one folder level when missing.
  std::function<void(const std::string&)> createFolder = [](const std::string&) {};
};

// The display-network prefix in force: the setting when it is three decimal octets, the code
// default otherwise.
[[nodiscard]] std::string displayNetwork(const AppSettings& s);
// The default address of controller / image address n: the display-network prefix and 49 + n.
[[nodiscard]] std::string defaultAddress(const AppSettings& s, int n);
// The octets of the default address of controller 1 (what an unreadable address text gets).
[[nodiscard]] std::array<std::uint8_t, 4> defaultOctets(const AppSettings& s);
// IP2Int with the fallback of this installation.
[[nodiscard]] tIP IP2Int(const AppSettings& s, std::string_view text);

// Item counts of the combos whose stored number is an item index.
inline constexpr int kHourItems = 24;    // cbON, cbOFF: "0".."23"
inline constexpr int kMinuteItems = 31;  // cCommingKurs, cAfterKurs: 0..30 minutes
inline constexpr int kVolumeItems = 11;  // cbVolume, cbDzwiekVolume: "0%".."100%"
// The item index a combo of `itemCount` items shows for a stored index: -1 (no item selected)
// when it has no such item.
[[nodiscard]] int comboIndex(std::uint32_t stored, int itemCount);
// Working hours [cbON, cbOFF) of one day when enforced (`cbNadzor`); always when not. No wrap past
// midnight: with ON >= OFF there are none.
[[nodiscard]] bool Get_ONOFF(bool cbNadzor, int cbON, int cbOFF, int hour);

// Whether `hour` (0..23) lies inside the working hours as the combos cbON and cbOFF show them: a
// start hour the combo does not have counts as hour 0, an end hour it does not have as never.
[[nodiscard]] bool insideWorkingHours(const AppSettings& s, int hour);

// The default of ProgramDataPath: the Documents folder and "PelorinZBR/".
[[nodiscard]] std::string defaultProgramDataPath(const SettingsEnvironment& env);

// The window defaults that the stored values replace. Brightness tables 1..16, pages blank,
// addresses empty (they become the defaults at the first save).
void seedDefaults(LedBuffers& leds);

// A stored value, its alternative in the order of ValueKind.
using SettingValue = std::variant<std::string, std::uint32_t, bool, Bytes>;

// Where a setting's value lives: a member of AppSettings, or a field of display buffer `n`.
enum class Place : std::uint8_t { App, BayAddress, HallAddress, BayPage, BayLights, HallLights, Title };

// What a missing value does: reads as an empty text, keeps what the setting holds, or fails the
// read.
enum class WhenMissing : std::uint8_t { Empty, Keep, Fail };

// What a setting does with a value of its kind beyond taking it.
enum class Rule : std::uint8_t {
  None,
  NetworkPrefix,  // three decimal octets, else refused (the read goes on as a good read)
  Address,        // trimmed, cut to 20 characters, the default of its number below 7
  Page,           // a page no bay combo has is the blank page
  Levels,         // at most 16 levels, else refused; a level outside 1..LightLevelMax takes
                  // its position's default (said); a shorter table replaces only its first levels
  DataFolder,     // empty: the default folder, created
  ProgramFolder,  // empty: the current directory; saved as stored, never changed by the program
  OnlyElsewhere,  // read only when the data folder is not the current directory
  StartEntry,     // a change adds or removes the start-with-session entry, as a click does
  WrittenOnly,    // the program title: written first at every save, never read
};

// One setting: the stored value's name and kind, where it lives, its default and its rule.
struct Setting {
  std::string name;
  ValueKind kind;
  Place place;
  std::variant<std::monostate, std::string AppSettings::*, std::uint32_t AppSettings::*, bool AppSettings::*>
      member;  // Place::App
  int n = 0;   // the buffer's number for the other places
  SettingValue initial;
  WhenMissing missing;
  Rule rule = Rule::None;
};

// Every setting, in the order of reading; saving writes them in the same order. The file keeps
// each kind's values sorted by name, so the order is not seen there.
[[nodiscard]] const std::vector<Setting>& settingsTable();

// Why `value` is refused by the setting's rule; nothing when the setting takes it.
[[nodiscard]] std::optional<std::string> refusal(const Setting& setting, const SettingValue& value);

// The value the setting holds now.
[[nodiscard]] SettingValue heldValue(const Setting& setting, const AppSettings& s, const LedBuffers& leds);

enum class LoadOutcome { Read, FirstStart, ReadFailure, Unreadable };

// Reads every setting at start. On a first start, or when a number or switch value is missing or
// of the wrong kind (or a brightness value too long), start with the session is switched on and
// the whole configuration is written. A brightness level outside 1..LightLevelMax takes the
// default of its position and is refused to the store, which says so; the read goes on as a good
// one. A store that cannot be read leaves every setting at its default and the start-with-session
// entry as it is, and writes nothing.
LoadOutcome LoadRegistry(SettingsStore& store, AppSettings& s, LedBuffers& leds,
                         const SettingsEnvironment& env);

// Writes every setting (at exit and after a failed read). Returns false when the store could not
// be written.
bool SaveRegistry(SettingsStore& store, AppSettings& s, LedBuffers& leds, const SettingsEnvironment& env);

}  // namespace pelorin
