// libFuzzer target: a file offered as a firmware upgrade file, read as the firmware upload reads it
// (from the disk, checked whole, its head put into the question, its image unscrambled into the
// controller's image). The same bytes are also taken as a raw image to prepare a file from, which
// must check and unscramble back to them.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "core/cp1250.h"
#include "prefs/upgrade_file.h"
#include "support/fuzz_files.h"

namespace {

using namespace pelorin;

const std::filesystem::path& scratchFile() {
  static const std::filesystem::path file = fuzz::scratchFile("FlashROM.zbr");
  return file;
}

// The question shows these texts in a message box: they must be whole UTF-8.
void requireUtf8(const std::string& text) {
  for (const char32_t c : cp1250::decodeUtf8(text))
    if (c == U'\uFFFD') __builtin_trap();
}

void readAsUpload(std::span<const std::uint8_t> bytes) {
  fuzz::writeFile(scratchFile(), bytes);
  const auto read = readFileBytes(scratchFile(), UpgradeFileMax);
  if (!read) __builtin_trap();
  if (read->size() != std::min(bytes.size(), UpgradeFileMax + 1)) __builtin_trap();

  CheckedUpgradeFile file = checkUpgradeFile(*read);
  if (!file.ok()) {
    if (!file.image.empty()) __builtin_trap();  // a refused file hands nothing on
    return;
  }
  if (file.head.Hash.bytes() != UpgradeFileIdentification) __builtin_trap();
  if (file.image.empty() || file.image.size() > FirmwareImageMax) __builtin_trap();
  if (file.image.size() + UpgradeHeadSize != read->size()) __builtin_trap();
  requireUtf8(versionText(file.head.wersja, file.head.subwersja));
  requireUtf8(file.head.Data.utf8());
  requireUtf8(file.head.Time.utf8());

  // As the upload lays it out: the image, then erased flash. Past what is programmed the
  // controller holds erased flash, so an accepted image holds nothing else there.
  std::vector<std::uint8_t> image(UpgradeFileMax + 1, 0xFF);
  scramble(file.image, file.head.key);
  std::copy(file.image.begin(), file.image.end(), image.begin());
  if (std::any_of(image.begin() + FirmwareImageProgrammed, image.end(),
                  [](std::uint8_t b) { return b != 0xFF; }))
    __builtin_trap();
}

void prepareFrom(std::span<const std::uint8_t> raw) {
  UpgradeKey key{};
  for (std::size_t i = 0; i < key.size() && i < raw.size(); ++i) key[i] = raw[raw.size() - 1 - i];
  const PreparedUpgradeFile prepared = prepareUpgradeFile(raw, "2016-03-05", "08:30:00", key);
  if (!prepared.error.empty()) {
    if (!prepared.bytes.empty()) __builtin_trap();
    if (!raw.empty() && raw.size() <= FirmwareImageProgrammed) __builtin_trap();  // every such image fits
    return;
  }
  CheckedUpgradeFile file = checkUpgradeFile(prepared.bytes);
  if (!file.ok() || file.head.key != key) __builtin_trap();
  scramble(file.image, file.head.key);
  if (!std::equal(file.image.begin(), file.image.end(), raw.begin(), raw.end())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  readAsUpload(bytes);
  prepareFrom(bytes);
  return 0;
}
