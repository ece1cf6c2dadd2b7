// libFuzzer target: the settings file as an operator's editor or a damaged disk leaves it, read at
// start by the program's store and the settings rules, written back at exit, and read again at the
// next start. Whatever the file held, the text the store writes reads back whole, no setting holds
// a value its rule refuses, and the next start reads exactly the settings the first one wrote.
//
// The first input byte chooses the file: even, the rest of the input as it is; odd, a file of
// every setting of the settings table, each value a line of the input in its setting's section
// (or, when the line starts with a byte 1..4, in the section of that kind of ValueKind), so every setting's
// rule is reached without the fuzzer having to find its name.

#include <stdlib.h>

#include <QString>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/ini_settings_store.h"
#include "settings/settings.h"
#include "support/fuzz_files.h"

namespace {

using namespace pelorin;

constexpr std::string_view kSections[] = {"text", "number", "switch", "bytes"};

const std::filesystem::path& folder() { return fuzz::scratchFolder(); }

// The buffers as a program start finds them (one allocation for every input: the buffers are large).
LedBuffers& freshBuffers() {
  static const auto leds = std::make_unique<LedBuffers>();
  for (auto& led : leds->LEDS) led.IPString.assign(""), led.IP = {};
  for (auto& big : leds->LEDBig) big.IPString.assign("");
  seedDefaults(*leds);
  return *leds;
}

// The file of every setting, its values from the lines of `input`.
std::string tableFile(std::string_view input) {
  IniContents file;
  for (const Setting& setting : settingsTable()) {
    if (input.empty()) break;
    const auto end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    if (line.empty()) continue;  // a missing value
    ValueKind kind = setting.kind;
    if (line.front() >= 1 && line.front() <= 4) {
      kind = static_cast<ValueKind>(line.front() - 1);
      line.remove_prefix(1);
    }
    file.sections[std::string(kSections[static_cast<std::size_t>(kind)])][setting.name] = std::string(line);
  }
  return formatIni(file);
}

// One program start and exit on the settings file of `folder()`: the values the rules settled on,
// as the store of the next start would be given them.
MemorySettingsStore startAndExit() {
  IniSettingsStore store(QString::fromStdString(folder().string()));
  SettingsEnvironment env;
  env.currentDirectory = "/srv/station";
  env.documentsFolder = "/home/op/Documents";
  AppSettings s;
  LedBuffers& leds = freshBuffers();
  (void)LoadRegistry(store, s, leds, env);
  for (const Setting& setting : settingsTable())
    if (refusal(setting, heldValue(setting, s, leds))) __builtin_trap();
  if (!SaveRegistry(store, s, leds, env)) std::abort();  // the scratch folder is writable
  MemorySettingsStore settled;
  (void)SaveRegistry(settled, s, leds, env);
  return settled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = (data[0] & 1) != 0 ? tableFile(input) : std::string(input);

  // The file's text alone: what is formatted from what was read reads back undamaged and equal.
  const IniContents read = parseIni(text, kSections);
  const IniContents again = parseIni(formatIni(read), kSections);
  if (!again.damagedLines.empty() || again.sections != read.sections) __builtin_trap();

  const auto file = folder() / "PelorinZBR.ini";
  fuzz::writeFile(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  const MemorySettingsStore first = startAndExit();
  if (!parseIni(readWholeFile(file).value_or(""), kSections).damagedLines.empty()) __builtin_trap();
  const MemorySettingsStore second = startAndExit();
  if (first.values() != second.values()) __builtin_trap();
  std::filesystem::remove(file.string() + ".bad");
  return 0;
}
