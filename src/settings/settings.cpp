#include "settings/settings.h"

#include <algorithm>
#include <cstdio>

namespace pelorin {
namespace {

std::string numbered(const char* prefix, int n, const char* suffix = "") {
  return prefix + std::to_string(n) + suffix;
}

std::string twoDigits(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%02d", prefix, n);
  return buf;
}

std::string ledName(int n) { return numbered("LED", n, "_IP"); }
std::string ledBigName(int n) { return numbered("LEDBIG", n, "_IP"); }
std::string lightName(int n) { return twoDigits("Light", n); }
std::string lightBigName(int n) { return twoDigits("LightBIG", n); }
std::string peronName(int n) { return numbered("ccPeron", n); }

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

// Reads values one after another. A missing number or switch, a value of the wrong kind or an
// overlong byte value marks the read as failed; the value then keeps what it held, and reading
// goes on so that the good values after it are kept too (a failed read rewrites everything). A
// value that is stored but is not what its setting holds is refused to the store, which keeps the
// file as it was and says so.
class Reader {
 public:
  explicit Reader(SettingsStore& store) : store_(store) {}
  [[nodiscard]] bool failed() const { return failed_; }

  // A missing text reads as empty.
  void text(const std::string& name, std::string& out) {
    const auto r = store_.readText(name);
    if (r.status == ReadStatus::WrongType) {
      refuse(name, r.why);
      return;
    }
    out = r.value;
  }
  // Installation settings of ours: a missing value keeps its default.
  void optionalText(const std::string& name, std::string& out) {
    const auto r = store_.readText(name);
    if (r.status == ReadStatus::WrongType) refuse(name, r.why);
    if (r.ok()) out = r.value;
  }
  void number(const std::string& name, std::uint32_t& out) {
    const auto r = store_.readNumber(name);
    if (!r.ok()) {
      if (r.status == ReadStatus::WrongType)
        refuse(name, r.why);
      else
        failed_ = true;
      return;
    }
    out = r.value;
  }
  // Returns whether the value was read.
  bool boolean(const std::string& name, bool& out) {
    const auto r = store_.readSwitch(name);
    if (!r.ok()) {
      if (r.status == ReadStatus::WrongType)
        refuse(name, r.why);
      else
        failed_ = true;
      return false;
    }
    out = r.value;
    return true;
  }
  // A missing byte value leaves the table; a shorter one replaces only its first bytes. Levels
  // are 1..LightLevelMax: a table holding another is no table (a controller would go dark).
  void table(const std::string& name, LightTable& out) {
    const auto r = store_.readBytes(name);
    if (r.status == ReadStatus::Missing) return;
    const auto isLevel = [](std::uint8_t l) { return l >= 1 && l <= LightLevelMax; };
    if (!r.ok()) return refuse(name, r.why);
    if (r.value.size() > out.size()) return refuse(name, "dłuższa niż 16 bajtów");
    if (!std::all_of(r.value.begin(), r.value.end(), isLevel))
      return refuse(name, "poziom jasności spoza 1.." + std::to_string(LightLevelMax));
    std::copy(r.value.begin(), r.value.end(), out.begin());
  }
  // A value the setting cannot use although the read itself does not fail.
  void refuseOnly(const std::string& name, std::string_view why) { store_.refuse(name, why); }

 private:
  void refuse(const std::string& name, std::string_view why) {
    store_.refuse(name, why);
    failed_ = true;
  }

  SettingsStore& store_;
  bool failed_ = false;
};

Bytes toBytes(const LightTable& t) { return Bytes(t.begin(), t.end()); }

}  // namespace

std::string displayNetwork(const AppSettings& s) {
  return isNetworkPrefix(s.DisplayNetwork) ? s.DisplayNetwork : AppSettings{}.DisplayNetwork;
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

void seedDefaults(LedBuffers& leds) {
  for (auto& led : leds.LEDS) {
    for (int i = 0; i < LightLevelCount; ++i) led.LightLevels[i] = static_cast<std::uint8_t>(i + 1);
    led.ShowType = 0;
  }
  for (auto& big : leds.LEDBig) {
    for (int i = 0; i < LightLevelCount; ++i) big.LightLevels[i] = static_cast<std::uint8_t>(i + 1);
  }
}

namespace {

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

void setAddress(sLED& led, const AppSettings& s, const std::string& text) {
  led.IPString.setUtf8(text);
  led.IP = IP2Int(s, led.IPString.utf8()).IP;
}

void ensureProgramDataPath(AppSettings& s, const SettingsEnvironment& env) {
  if (!s.ProgramDataPath.empty()) return;
  s.ProgramDataPath = defaultProgramDataPath(env);
  env.createFolder(s.ProgramDataPath);
}

}  // namespace

LoadOutcome LoadRegistry(SettingsStore& store, AppSettings& s, LedBuffers& leds,
                         const SettingsEnvironment& env) {
  if (!store.exists()) {
    s.cbStartWindows = true;
    SaveRegistry(store, s, leds, env);
    env.runOpenRegistry(true);
    return LoadOutcome::FirstStart;
  }

  Reader read(store);
  read.optionalText("DisplayNetwork", s.DisplayNetwork);
  if (!isNetworkPrefix(s.DisplayNetwork)) {
    read.refuseOnly("DisplayNetwork", "nie są to trzy liczby 0..255 rozdzielone kropkami");
    s.DisplayNetwork = AppSettings{}.DisplayNetwork;
  }
  read.optionalText("WeatherHost", s.WeatherHost);
  read.optionalText("WeatherStation", s.WeatherStation);
  read.optionalText("ServiceCode", s.ServiceCode);

  for (int n = 1; n <= 9; ++n) {
    std::string text;
    read.text(ledName(n), text);
    setAddress(leds.LEDS[n], s, addressOrDefault(s, text, n));
  }
  for (int n = 1; n <= 2; ++n) {
    std::string text;
    read.text(ledBigName(n), text);
    leds.LEDBig[n].IPString.setUtf8(addressOrDefault(s, text, n));
  }

  read.text("ProgramDataPath", s.ProgramDataPath);
  ensureProgramDataPath(s, env);
  read.text("ProgramPath", s.ProgramPath);
  if (s.ProgramPath.empty()) s.ProgramPath = env.currentDirectory;
  // The selected controller's old address is taken over only when the data folder was set on
  // purpose; otherwise the field keeps its window default.
  if (s.ProgramPath != env.currentDirectory) read.text("eIPOld", s.eIPOld);
  read.text("eIP", s.eIP);
  read.text("eHost", s.eHost);
  read.text("eMAC", s.eMAC);
  read.number("cPixX", s.cPixX);
  read.number("cPixY", s.cPixY);
  read.text("eWersjaFlash", s.eWersjaFlash);
  read.text("ePodWersjaFlash", s.ePodwersjaFirmware);  // both values feed the firmware field
  read.text("eWersjaFirmware", s.eWersjaFirmware);
  read.text("ePodWersjaFirmware", s.ePodwersjaFirmware);
  for (int n = 1; n <= 9; ++n) {
    std::uint32_t page = leds.LEDS[n].ShowType;
    read.number(peronName(n), page);
    // A page number no combo item has leaves the combo without a choice: a blank board.
    leds.LEDS[n].ShowType = static_cast<std::uint8_t>(page < kPageCount ? page : 0);
  }
  for (int n = 1; n <= 9; ++n) read.table(lightName(n), leds.LEDS[n].LightLevels);
  for (int n = 1; n <= 2; ++n) read.table(lightBigName(n), leds.LEDBig[n].LightLevels);

  bool startWithSession = s.cbStartWindows;
  if (read.boolean("RunOnStartWindows", startWithSession) && startWithSession != s.cbStartWindows) {
    // Setting the check box acts like the operator's click: the entry follows it.
    s.cbStartWindows = startWithSession;
    env.runOpenRegistry(startWithSession);
  }
  read.number("cCommingKurs", s.cCommingKurs);
  read.number("cAfterKurs", s.cAfterKurs);
  read.boolean("cbOdtwarzajSlowne", s.cbOdtwarzajSlowne);
  read.boolean("cbOdtwarzajPrzed", s.cbOdtwarzajPrzed);
  read.boolean("cbOdtwarzajDzwiek", s.cbOdtwarzajDzwiek);
  read.text("lDzwiek", s.lDzwiek);
  read.number("cbVolume", s.cbVolume);
  read.number("cbDzwiekVolume", s.cbDzwiekVolume);
  read.boolean("cbNadzor", s.cbNadzor);
  read.number("cbON", s.cbON);
  read.number("cbOFF", s.cbOFF);
  read.text("ConsolePeersIP", s.ConsolePeersIP);

  if (!read.failed()) return LoadOutcome::Read;
  s.cbStartWindows = true;
  SaveRegistry(store, s, leds, env);
  env.runOpenRegistry(true);
  return LoadOutcome::ReadFailure;
}

bool SaveRegistry(SettingsStore& store, AppSettings& s, LedBuffers& leds, const SettingsEnvironment& env) {
  store.writeText("ProgramName", std::string(kProgramTitle) + " " + kProgramRelease);

  for (int n = 1; n <= 9; ++n)
    setAddress(leds.LEDS[n], s, addressOrDefault(s, leds.LEDS[n].IPString.utf8(), n));
  for (int n = 1; n <= 2; ++n) {
    leds.LEDBig[n].IPString.setUtf8(addressOrDefault(s, leds.LEDBig[n].IPString.utf8(), n));
  }
  for (int n = 1; n <= 9; ++n) store.writeText(ledName(n), leds.LEDS[n].IPString.utf8());
  for (int n = 1; n <= 2; ++n) store.writeText(ledBigName(n), leds.LEDBig[n].IPString.utf8());

  ensureProgramDataPath(s, env);
  // The data folder is never changed by the program: keep what is stored.
  const auto stored = store.readText("ProgramPath");
  s.ProgramPath = stored.ok() && !stored.value.empty() ? stored.value : env.currentDirectory;

  store.writeText("ProgramDataPath", s.ProgramDataPath);
  store.writeText("ProgramPath", s.ProgramPath);
  store.writeNumber("cCommingKurs", s.cCommingKurs);
  store.writeNumber("cAfterKurs", s.cAfterKurs);
  store.writeText("eIPOld", s.eIPOld);
  store.writeText("eIP", s.eIP);
  store.writeText("eHost", s.eHost);
  store.writeText("eMAC", s.eMAC);
  store.writeNumber("cPixX", s.cPixX);
  store.writeNumber("cPixY", s.cPixY);
  store.writeText("eWersjaFlash", s.eWersjaFlash);
  store.writeText("ePodWersjaFlash", s.ePodwersjaFirmware);
  store.writeText("eWersjaFirmware", s.eWersjaFirmware);
  store.writeText("ePodWersjaFirmware", s.ePodwersjaFirmware);
  for (int n = 1; n <= 9; ++n) store.writeNumber(peronName(n), leds.LEDS[n].ShowType);
  for (int n = 1; n <= 9; ++n) store.writeBytes(lightName(n), toBytes(leds.LEDS[n].LightLevels));
  for (int n = 1; n <= 2; ++n) store.writeBytes(lightBigName(n), toBytes(leds.LEDBig[n].LightLevels));
  store.writeSwitch("RunOnStartWindows", s.cbStartWindows);
  store.writeSwitch("cbOdtwarzajSlowne", s.cbOdtwarzajSlowne);
  store.writeSwitch("cbOdtwarzajPrzed", s.cbOdtwarzajPrzed);
  store.writeSwitch("cbOdtwarzajDzwiek", s.cbOdtwarzajDzwiek);
  store.writeText("lDzwiek", s.lDzwiek);
  store.writeNumber("cbVolume", s.cbVolume);
  store.writeNumber("cbDzwiekVolume", s.cbDzwiekVolume);
  store.writeSwitch("cbNadzor", s.cbNadzor);
  store.writeNumber("cbON", s.cbON);
  store.writeNumber("cbOFF", s.cbOFF);
  store.writeText("ConsolePeersIP", s.ConsolePeersIP);
  store.writeText("DisplayNetwork", s.DisplayNetwork);
  store.writeText("WeatherHost", s.WeatherHost);
  store.writeText("WeatherStation", s.WeatherStation);
  store.writeText("ServiceCode", s.ServiceCode);
  return store.commit();
}

bool Get_ONOFF(bool cbNadzor, int cbON, int cbOFF, int hour) {
  if (!cbNadzor) return true;
  return cbON <= hour && !(cbOFF <= hour);
}

}  // namespace pelorin
