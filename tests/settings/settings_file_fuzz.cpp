// libFuzzer target: the settings file as an operator's editor or a damaged disk leaves it, read at
// start by the program's store and the settings rules, written back at exit, and read again at the
// next start. Whatever the file held, the text the store writes reads back whole, and the next
// start reads exactly the settings the first one wrote.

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

const std::filesystem::path& folder() { return fuzz::scratchFolder(); }

// The buffers as a program start finds them (one allocation for every input: the buffers are large).
LedBuffers& freshBuffers() {
  static const auto leds = std::make_unique<LedBuffers>();
  for (auto& led : leds->LEDS) led.IPString.assign(""), led.IP = {};
  for (auto& big : leds->LEDBig) big.IPString.assign("");
  seedDefaults(*leds);
  return *leds;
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
  if (!SaveRegistry(store, s, leds, env)) std::abort();  // the scratch folder is writable
  MemorySettingsStore settled;
  (void)SaveRegistry(settled, s, leds, env);
  return settled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The file's text alone: what is formatted from what was read reads back undamaged and equal.
  const IniContents read = parseIni(text);
  const IniContents again = parseIni(formatIni(read));
  if (!again.damagedLines.empty() || again.sections != read.sections) __builtin_trap();

  const auto file = folder() / "PelorinZBR.ini";
  fuzz::writeFile(file, {data, size});
  const MemorySettingsStore first = startAndExit();
  if (!parseIni(readWholeFile(file).value_or("")).damagedLines.empty()) __builtin_trap();
  const MemorySettingsStore second = startAndExit();
  if (first.values() != second.values()) __builtin_trap();
  std::filesystem::remove(file.string() + ".bad");
  return 0;
}
