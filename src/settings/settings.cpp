#include "settings/settings.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace pelorin {
namespace {

constexpr const char* kDisplayNetwork = "127.0.0";  // the display network's default
constexpr std::uint32_t kPageCount = 5;  // "Pusty", "Zegar", "Data i czas", "Pogoda", "Najbliższy kurs"

// Three decimal octets "a.b.c".
bool isNetworkPrefix(std::string_view text) {
  int parts = 0;
  int digits = 0;
  int value = 0;
  for (const char c : text) {
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = value = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      value = value * 10 + (c - '0');
      if (value > 255) return false;
      ++digits;
    } else {
      return false;
    }
  }
  return digits > 0 && parts == 2;
}

}  // namespace

std::string displayNetwork(const AppSettings& s) {
  return isNetworkPrefix(s.DisplayNetwork) ? s.DisplayNetwork : kDisplayNetwork;
}

std::string defaultAddress(const AppSettings& s, int n) {
  return displayNetwork(s) + "." + std::to_string(49 + n);
}

std::array<std::uint8_t, 4> defaultOctets(const AppSettings& s) {
  return IP2Int(defaultAddress(s, 1), {0, 0, 0, 0}).IP;
}

tIP IP2Int(const AppSettings& s, std::string_view text) { return IP2Int(text, defaultOctets(s)); }

int comboIndex(std::uint32_t stored, int itemCount) {
  return stored < static_cast<std::uint32_t>(itemCount) ? static_cast<int>(stored) : -1;
}

bool insideWorkingHours(const AppSettings& s, int hour) {
  return Get_ONOFF(s.cbNadzor, comboIndex(s.cbON, kHourItems), comboIndex(s.cbOFF, kHourItems), hour);
}

std::string defaultProgramDataPath(const SettingsEnvironment& env) {
  std::string p = env.documentsFolder;
  if (!p.empty() && p.back() != '/') p += '/';
  return p + "PelorinZBR/";
}

namespace {

LightTable defaultLevels() {
  LightTable t{};
  for (int i = 0; i < LightLevelCount; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
  return t;
}

Bytes toBytes(const LightTable& t) { return Bytes(t.begin(), t.end()); }

std::string numbered(const char* prefix, int n, const char* suffix = "") {
  return prefix + std::to_string(n) + suffix;
}

std::string twoDigits(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%02d", prefix, n);
  return buf;
}

std::vector<Setting> makeTable() {
  using W = WhenMissing;
  using K = ValueKind;
  std::vector<Setting> t;
  const auto app = [&t](const char* name, K kind, auto member, SettingValue initial, W missing,
                        Rule rule = Rule::None) {
    t.push_back({name, kind, Place::App, member, 0, std::move(initial), missing, rule});
  };
  const auto buffer = [&t](std::string name, K kind, Place place, int n, SettingValue initial, W missing,
                           Rule rule) {
    t.push_back({std::move(name), kind, place, {}, n, std::move(initial), missing, rule});
  };
  const auto text = [&](const char* name, std::string AppSettings::*m, const char* initial,
                        Rule r = Rule::None) { app(name, K::Text, m, std::string(initial), W::Empty, r); };
  const auto number = [&](const char* name, std::uint32_t AppSettings::*m, std::uint32_t initial) {
    app(name, K::Number, m, initial, W::Fail);
  };
  const auto flag = [&](const char* name, bool AppSettings::*m, bool initial, Rule r = Rule::None) {
    app(name, K::Switch, m, initial, W::Fail, r);
  };
  // The installation settings of ours come first: the default addresses are made from the display
  // network. A missing one keeps its default and is no read failure.
  const auto ours = [&](const char* name, std::string AppSettings::*m, const char* initial,
                        Rule r = Rule::None) { app(name, K::Text, m, std::string(initial), W::Keep, r); };

  buffer("ProgramName", K::Text, Place::Title, 0, std::string(kProgramTitle) + " " + kProgramRelease, W::Keep,
         Rule::WrittenOnly);
  ours("DisplayNetwork", &AppSettings::DisplayNetwork, kDisplayNetwork, Rule::NetworkPrefix);
  ours("WeatherHost", &AppSettings::WeatherHost, "danepubliczne.imgw.pl");
  ours("WeatherStation", &AppSettings::WeatherStation, "12375");
  ours("ServiceCode", &AppSettings::ServiceCode, "");
  for (int n = 1; n <= 9; ++n)
    buffer(numbered("LED", n, "_IP"), K::Text, Place::BayAddress, n, std::string(), W::Empty, Rule::Address);
  for (int n = 1; n <= 2; ++n)
    buffer(numbered("LEDBIG", n, "_IP"), K::Text, Place::HallAddress, n, std::string(), W::Empty,
           Rule::Address);
  text("ProgramDataPath", &AppSettings::ProgramDataPath, "", Rule::DataFolder);
  text("ProgramPath", &AppSettings::ProgramPath, "", Rule::ProgramFolder);
  text("eIPOld", &AppSettings::eIPOld, "", Rule::OnlyElsewhere);
  text("eIP", &AppSettings::eIP, "");
  text("eHost", &AppSettings::eHost, "LED1");
  text("eMAC", &AppSettings::eMAC, "00:1F:00:00:00:32");
  number("cPixX", &AppSettings::cPixX, 3);
  number("cPixY", &AppSettings::cPixY, 5);
  text("eWersjaFlash", &AppSettings::eWersjaFlash, "1");
  // Both subversion values feed the firmware field; the graphic data's is not kept.
  text("ePodWersjaFlash", &AppSettings::ePodwersjaFirmware, "0");
  text("eWersjaFirmware", &AppSettings::eWersjaFirmware, "1");
  text("ePodWersjaFirmware", &AppSettings::ePodwersjaFirmware, "0");
  for (int n = 1; n <= 9; ++n)
    buffer(numbered("ccPeron", n), K::Number, Place::BayPage, n, std::uint32_t{0}, W::Fail, Rule::Page);
  for (int n = 1; n <= 9; ++n)
    buffer(twoDigits("Light", n), K::Bytes, Place::BayLights, n, toBytes(defaultLevels()), W::Keep,
           Rule::Levels);
  for (int n = 1; n <= 2; ++n)
    buffer(twoDigits("LightBIG", n), K::Bytes, Place::HallLights, n, toBytes(defaultLevels()), W::Keep,
           Rule::Levels);
  flag("RunOnStartWindows", &AppSettings::cbStartWindows, true, Rule::StartEntry);
  number("cCommingKurs", &AppSettings::cCommingKurs, 10);
  number("cAfterKurs", &AppSettings::cAfterKurs, 10);
  flag("cbOdtwarzajSlowne", &AppSettings::cbOdtwarzajSlowne, true);
  flag("cbOdtwarzajPrzed", &AppSettings::cbOdtwarzajPrzed, true);
  flag("cbOdtwarzajDzwiek", &AppSettings::cbOdtwarzajDzwiek, true);
  text("lDzwiek", &AppSettings::lDzwiek, "dzwiek/DzwiekZapowiedzi8.mp3");
  number("cbVolume", &AppSettings::cbVolume, 10);
  number("cbDzwiekVolume", &AppSettings::cbDzwiekVolume, 10);
  flag("cbNadzor", &AppSettings::cbNadzor, false);
  number("cbON", &AppSettings::cbON, 5);
  number("cbOFF", &AppSettings::cbOFF, 23);
  // The remote console's peers: a missing value serves no peer.
  text("ConsolePeersIP", &AppSettings::ConsolePeersIP, "");
  return t;
}

// The address text kept for number n: without surrounding blanks (the link sends to the trimmed
// text but takes replies only from the exact address, so a stored blank would drop every reply of
// that controller), cut to the 20 characters of the field, and the default of its number when
// shorter than 7 characters.
std::string addressOrDefault(const AppSettings& s, std::string_view text, int n) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  ShortString<20> cut;
  cut.setUtf8(text);
  const std::string kept = cut.utf8();
  return kept.size() < 7 ? defaultAddress(s, n) : kept;
}

std::size_t slot(const Setting& setting) { return static_cast<std::size_t>(setting.n); }

void setMember(const Setting& setting, AppSettings& s, SettingValue value) {
  std::visit(
      [&](auto member) {
        if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
          using T = std::remove_reference_t<decltype(s.*member)>;
          s.*member = std::get<T>(std::move(value));
        }
      },
      setting.member);
}

// Gives the setting `value` (of its kind), as its rule takes it.
void take(const Setting& setting, SettingValue value, AppSettings& s, LedBuffers& leds,
          const SettingsEnvironment& env) {
  switch (setting.place) {
    case Place::App:
      setMember(setting, s, std::move(value));
      break;
    case Place::BayAddress: {
      sLED& led = leds.LEDS[slot(setting)];
      led.IPString.setUtf8(addressOrDefault(s, std::get<std::string>(value), setting.n));
      led.IP = IP2Int(s, led.IPString.utf8()).IP;
      break;
    }
    case Place::HallAddress:
      leds.LEDBig[slot(setting)].IPString.setUtf8(
          addressOrDefault(s, std::get<std::string>(value), setting.n));
      break;
    case Place::BayPage: {
      const std::uint32_t page = std::get<std::uint32_t>(value);
      // A page number no combo item has leaves the combo without a choice: a blank board.
      leds.LEDS[slot(setting)].ShowType = static_cast<std::uint8_t>(page < kPageCount ? page : 0);
      break;
    }
    case Place::BayLights:
    case Place::HallLights: {
      // A shorter table replaces only its first levels.
      const Bytes& levels = std::get<Bytes>(value);
      LightTable& table = setting.place == Place::BayLights ? leds.LEDS[slot(setting)].LightLevels
                                                            : leds.LEDBig[slot(setting)].LightLevels;
      std::copy(levels.begin(), levels.end(), table.begin());
      break;
    }
    case Place::Title:
      break;
  }
  switch (setting.rule) {
    case Rule::DataFolder:
      if (s.ProgramDataPath.empty()) {
        s.ProgramDataPath = defaultProgramDataPath(env);
        env.createFolder(s.ProgramDataPath);
      }
      break;
    case Rule::ProgramFolder:
      if (s.ProgramPath.empty()) s.ProgramPath = env.currentDirectory;
      break;
    default:
      break;
  }
}

// Gives every level of a stored table outside 1..LightLevelMax the default of its position;
// what was mended, in the operator's words, or nothing when every level was good. A table too
// long for the buffer is left to refusal().
std::optional<std::string> mendLevels(Bytes& levels) {
  if (levels.size() > LightLevelCount) return std::nullopt;
  const LightTable defaults = defaultLevels();
  std::string mended;
  int count = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] >= 1 && levels[i] <= LightLevelMax) continue;
    mended += (count++ == 0 ? "" : ", ") + std::to_string(i + 1) + ": " + std::to_string(levels[i]);
    levels[i] = defaults[i];
  }
  if (count == 0) return std::nullopt;
  const std::string range = "1.." + std::to_string(LightLevelMax);
  return count == 1
             ? "poziom jasności spoza " + range + " (na pozycji " + mended + "); przyjęto tam poziom domyślny"
             : "poziomy jasności spoza " + range + " (na pozycjach " + mended +
                   "); przyjęto tam poziomy domyślne";
}

ReadResult<SettingValue> readValue(const SettingsStore& store, const Setting& setting) {
  const auto as = [](auto r) {
    return ReadResult<SettingValue>(r.status, std::move(r.value), std::move(r.why));
  };
  switch (setting.kind) {
    case ValueKind::Text:
      return as(store.readText(setting.name));
    case ValueKind::Number:
      return as(store.readNumber(setting.name));
    case ValueKind::Switch:
      return as(store.readSwitch(setting.name));
    case ValueKind::Bytes:
      return as(store.readBytes(setting.name));
  }
  return {};
}

void writeValue(SettingsStore& store, const Setting& setting, const SettingValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          store.writeText(setting.name, v);
        else if constexpr (std::is_same_v<T, std::uint32_t>)
          store.writeNumber(setting.name, v);
        else if constexpr (std::is_same_v<T, bool>)
          store.writeSwitch(setting.name, v);
        else
          store.writeBytes(setting.name, v);
      },
      value);
}

}  // namespace

AppSettings::AppSettings() {
  for (const Setting& setting : settingsTable())
    if (setting.place == Place::App) setMember(setting, *this, setting.initial);
}

const std::vector<Setting>& settingsTable() {
  static const std::vector<Setting> table = makeTable();
  return table;
}

std::optional<std::string> refusal(const Setting& setting, const SettingValue& value) {
  switch (setting.rule) {
    case Rule::NetworkPrefix:
      if (!isNetworkPrefix(std::get<std::string>(value)))
        return "nie są to trzy liczby 0..255 rozdzielone kropkami";
      break;
    case Rule::Levels: {
      const Bytes& levels = std::get<Bytes>(value);
      if (levels.size() > LightLevelCount) return "dłuższa niż 16 bajtów";
      if (!std::all_of(levels.begin(), levels.end(),
                       [](std::uint8_t l) { return l >= 1 && l <= LightLevelMax; }))
        return "poziom jasności spoza 1.." + std::to_string(LightLevelMax);
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

SettingValue heldValue(const Setting& setting, const AppSettings& s, const LedBuffers& leds) {
  switch (setting.place) {
    case Place::App:
      return std::visit(
          [&](auto member) -> SettingValue {
            if constexpr (std::is_same_v<decltype(member), std::monostate>)
              return {};
            else
              return s.*member;
          },
          setting.member);
    case Place::BayAddress:
      return leds.LEDS[slot(setting)].IPString.utf8();
    case Place::HallAddress:
      return leds.LEDBig[slot(setting)].IPString.utf8();
    case Place::BayPage:
      return std::uint32_t{leds.LEDS[slot(setting)].ShowType};
    case Place::BayLights:
      return toBytes(leds.LEDS[slot(setting)].LightLevels);
    case Place::HallLights:
      return toBytes(leds.LEDBig[slot(setting)].LightLevels);
    case Place::Title:
      return setting.initial;
  }
  return {};
}

void seedDefaults(LedBuffers& leds) {
  for (auto& led : leds.LEDS) {
    led.LightLevels = defaultLevels();
    led.ShowType = 0;
  }
  for (auto& big : leds.LEDBig) big.LightLevels = defaultLevels();
}

LoadOutcome LoadRegistry(SettingsStore& store, AppSettings& s, LedBuffers& leds,
                         const SettingsEnvironment& env) {
  if (store.unreadable()) {
    // Nothing is known of what is stored: every setting keeps its default (the folders and
    // addresses as their rules make them), the start-with-session entry stays as it is, and
    // nothing is written (the store says why).
    for (const Setting& setting : settingsTable()) {
      if (setting.rule == Rule::WrittenOnly || setting.rule == Rule::OnlyElsewhere ||
          setting.rule == Rule::StartEntry)
        continue;
      take(setting, setting.initial, s, leds, env);
    }
    return LoadOutcome::Unreadable;
  }
  if (!store.exists()) {
    s.cbStartWindows = true;
    SaveRegistry(store, s, leds, env);
    env.runOpenRegistry(true);
    return LoadOutcome::FirstStart;
  }

  // A missing number or switch, a value of the wrong kind or one its rule refuses marks the read
  // as failed; the setting then takes its default, and reading goes on so that the good values
  // after it are kept too (a failed read rewrites everything). A refused value is said by the
  // store, which keeps the file as it was.
  bool failed = false;
  for (const Setting& setting : settingsTable()) {
    if (setting.rule == Rule::WrittenOnly) continue;
    // The selected controller's old address is taken over only when the data folder was set on
    // purpose; otherwise the field keeps its window default.
    if (setting.rule == Rule::OnlyElsewhere && s.ProgramPath == env.currentDirectory) continue;
    ReadResult<SettingValue> read = readValue(store, setting);
    if (read.status == ReadStatus::Missing) {
      if (setting.missing == WhenMissing::Fail) failed = true;
      if (setting.missing != WhenMissing::Empty) continue;
      read = {ReadStatus::Ok, std::string()};
    }
    const bool wrongKind = read.status == ReadStatus::WrongType;
    // A brightness level outside 1..LightLevelMax takes the default of its position; the table's
    // other levels and every other setting are read as they stand.
    if (setting.rule == Rule::Levels && !wrongKind) {
      if (const auto mended = mendLevels(std::get<Bytes>(read.value))) store.refuse(setting.name, *mended);
    }
    if (const auto why = wrongKind ? std::optional(read.why) : refusal(setting, read.value)) {
      store.refuse(setting.name, *why);
      // A display network that is none is ours to mend: its default serves as a good read.
      failed = failed || wrongKind || setting.rule != Rule::NetworkPrefix;
      // The setting takes its default; a brightness table keeps the levels it has.
      if (setting.rule != Rule::Levels) take(setting, setting.initial, s, leds, env);
      continue;
    }
    // Setting the check box acts like the operator's click: the entry follows it.
    if (setting.rule == Rule::StartEntry && std::get<bool>(read.value) != s.cbStartWindows)
      env.runOpenRegistry(std::get<bool>(read.value));
    take(setting, std::move(read.value), s, leds, env);
  }

  // A value no setting reads would be passed over at every start: it is said once and not
  // written back (the store keeps the file as it was).
  for (const std::string& name : store.names()) {
    const auto& table = settingsTable();
    if (std::any_of(table.begin(), table.end(), [&](const Setting& setting) { return setting.name == name; }))
      continue;
    store.refuse(name, "nie jest ustawieniem programu");
    store.forget(name);
  }

  if (!failed) return LoadOutcome::Read;
  s.cbStartWindows = true;
  SaveRegistry(store, s, leds, env);
  env.runOpenRegistry(true);
  return LoadOutcome::ReadFailure;
}

bool SaveRegistry(SettingsStore& store, AppSettings& s, LedBuffers& leds, const SettingsEnvironment& env) {
  for (const Setting& setting : settingsTable()) {
    switch (setting.rule) {
      case Rule::Address:
      case Rule::DataFolder:
        // An address shorter than 7 characters becomes the default of its number, and an empty
        // data folder its default, before either is written.
        take(setting, heldValue(setting, s, leds), s, leds, env);
        break;
      case Rule::ProgramFolder: {
        // The data folder is never changed by the program: keep what is stored.
        const auto stored = store.readText(setting.name);
        take(setting, stored.ok() ? stored.value : std::string(), s, leds, env);
        break;
      }
      default:
        break;
    }
    writeValue(store, setting, heldValue(setting, s, leds));
  }
  return store.commit();
}

bool Get_ONOFF(bool cbNadzor, int cbON, int cbOFF, int hour) {
  if (!cbNadzor) return true;
  return cbON <= hour && !(cbOFF <= hour);
}

}  // namespace pelorin
