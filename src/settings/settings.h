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
#include <string>

#include "netsvc/ip_address.h"
#include "platform/settings_store.h"
#include "render/led_buffers.h"

namespace pelorin {

inline constexpr const char* kProgramTitle = "Pelorin Transport System";
inline constexpr const char* kProgramRelease = "2.0 Linux";

struct AppSettings {
  // Installation settings of this system (not edited by any window).
  std::string DisplayNetwork = "127.0.0";  // first three octets of the display network
  std::string WeatherHost = "danepubliczne.imgw.pl";
  std::string WeatherStation = "12375";
  // Access code of the upgrade-file preparation: 7 capital letters; empty never shows it.
  std::string ServiceCode;

  std::string ProgramDataPath;
  std::string ProgramPath;
  // Service fields of the preferences window.
  std::string eIPOld;
  std::string eIP;
  std::string eHost = "LED1";
  std::string eMAC = "00:1F:00:00:00:32";
  std::uint32_t cPixX = 3;
  std::uint32_t cPixY = 5;
  std::string eWersjaFlash = "1";
  std::string ePodwersjaFirmware = "0";
  std::string eWersjaFirmware = "1";
  // Announcement options of the dispatcher window.
  std::uint32_t cCommingKurs = 10;  // lead time in minutes
  std::uint32_t cAfterKurs = 10;    // after time in minutes
  bool cbOdtwarzajSlowne = true;
  bool cbOdtwarzajPrzed = true;
  bool cbOdtwarzajDzwiek = true;
  std::string lDzwiek = "dzwiek/DzwiekZapowiedzi8.mp3";
  std::uint32_t cbVolume = 10;
  std::uint32_t cbDzwiekVolume = 10;
  // Working hours and start with the session.
  bool cbNadzor = false;
  std::uint32_t cbON = 5;
  std::uint32_t cbOFF = 23;
  bool cbStartWindows = true;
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

enum class LoadOutcome { Read, FirstStart, ReadFailure };

// Reads every setting at start. On a first start, or when a number or switch value is missing or
// of the wrong kind (or a brightness value too long), start with the session is switched on and
// the whole configuration is written.
LoadOutcome LoadRegistry(SettingsStore& store, AppSettings& s, LedBuffers& leds,
                         const SettingsEnvironment& env);

// Writes every setting (at exit and after a failed read). Returns false when the store could not
// be written.
bool SaveRegistry(SettingsStore& store, AppSettings& s, LedBuffers& leds, const SettingsEnvironment& env);

}  // namespace pelorin
