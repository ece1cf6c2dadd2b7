#pragma once
// Controller firmware upgrade files: a 58-byte head that identifies the file and records its
// version and preparation time, followed by the firmware image scrambled with a key drawn for
// that file (image byte i XOR key[i mod 16]; the same operation unscrambles). Preparing a file
// from a raw image and checking a file before an upload both live here, free of windows, so the
// checks are complete before anything reaches a controller.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/short_string.h"

namespace pelorin {

// Every upgrade file carries this text in its head; a file without it is not an upgrade file.
inline constexpr std::string_view UpgradeFileIdentification = "PELORIN";

inline constexpr std::size_t UpgradeKeySize = 16;
using UpgradeKey = std::array<std::uint8_t, UpgradeKeySize>;

// The head of an upgrade file, fields back to back (single bytes only, so no padding).
struct tUpgradeFile {
  ShortString<7> Hash;  // length 7 and the identification text
  UpgradeKey key{};     // each byte 0..254, drawn anew for every file
  std::uint8_t wersja = 0;
  std::uint8_t subwersja = 0;
  ShortString<15> Data;  // preparation date, Windows-1250
  ShortString<15> Time;  // preparation time, Windows-1250
};
inline constexpr std::size_t UpgradeHeadSize = 58;
static_assert(sizeof(tUpgradeFile) == UpgradeHeadSize);
static_assert(offsetof(tUpgradeFile, Hash) == 0 && offsetof(tUpgradeFile, key) == 8);
static_assert(offsetof(tUpgradeFile, wersja) == 24 && offsetof(tUpgradeFile, subwersja) == 25);
static_assert(offsetof(tUpgradeFile, Data) == 26 && offsetof(tUpgradeFile, Time) == 42);
static_assert(UpgradeFileIdentification.size() == decltype(tUpgradeFile::Hash)::capacity);

// The largest upgrade file the upload reads, and so the largest image it takes. The upload
// writes pages 16..495 (flash 4096..126,975), i.e. the first 122,880 image bytes; the bytes after
// them land in the last sector it erases, which leaves them 0xFF without their being sent. An
// image may run on past the programmed bytes only where it is 0xFF, what the controller then holds
// anyway; any other byte there would be lost, so such an image is refused on both sides.
inline constexpr std::size_t UpgradeFileMax = 126'976;
inline constexpr std::size_t FirmwareImageProgrammed = 122'880;
inline constexpr std::size_t FirmwareImageMax = UpgradeFileMax - UpgradeHeadSize;  // 126,918

// Messages for the operator (UTF-8).
inline constexpr const char* kNotAnUpgradeFile = "To nie jest plik do uaktualnienia!";
inline constexpr const char* kUpgradeFileTooLarge =
    "Plik danych jest za duży, to nie jest plik do uaktualnienia!";
inline constexpr const char* kUpgradeImageEmpty = "Plik nie zawiera danych do uaktualnienia!";
[[nodiscard]] std::string unreadableFileMessage(const std::filesystem::path& path);
[[nodiscard]] std::string unwritableFileMessage(const std::filesystem::path& path);

// Image byte i XOR key[i mod 16], in place. Applied twice it gives the image back.
void scramble(std::span<std::uint8_t> image, const UpgradeKey& key);

// Whether the controller ends up holding all of an image: at most FirmwareImageMax bytes, and
// 0xFF after the first FirmwareImageProgrammed. `image` is as scrambled with `key`; a raw image
// goes with the zero key.
[[nodiscard]] bool firmwareImageFits(std::span<const std::uint8_t> image, const UpgradeKey& key);

// Draws keys from a generator seeded by the system's entropy source.
class UpgradeKeyGenerator {
 public:
  UpgradeKeyGenerator();
  [[nodiscard]] UpgradeKey draw();

 private:
  std::mt19937 random_;
};

void encodeHead(const tUpgradeFile& head, std::span<std::uint8_t, UpgradeHeadSize> out);

// A whole file's bytes, or nothing when it cannot be read. Reads at most `limit` + 1 bytes, which
// is enough to tell that a file is too large.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path,
                                                                     std::size_t limit);

// A prepared upgrade file, or the message why the raw image was refused.
struct PreparedUpgradeFile {
  std::vector<std::uint8_t> bytes;  // head and scrambled image; empty when refused
  std::string error;
};
// `date` and `time` are UTF-8 texts, cut to 15 characters in the head.
[[nodiscard]] PreparedUpgradeFile prepareUpgradeFile(std::span<const std::uint8_t> raw, std::string_view date,
                                                     std::string_view time, const UpgradeKey& key);

// A checked upgrade file: its head and its image, still scrambled.
struct CheckedUpgradeFile {
  tUpgradeFile head;
  std::vector<std::uint8_t> image;
  std::string error;  // empty when the file passed every check
  [[nodiscard]] bool ok() const { return error.empty(); }
};
// Every check an upgrade file must pass before a controller is touched: at most UpgradeFileMax
// bytes, a whole head, the identification text exactly, date and time length bytes within their
// fields, an image of at least one byte that fits (firmwareImageFits).
[[nodiscard]] CheckedUpgradeFile checkUpgradeFile(std::span<const std::uint8_t> file);

// The version as the question shows it, "%d.%2.2d" (1 and 0 give "1.00").
[[nodiscard]] std::string versionText(unsigned version, unsigned subversion);

}  // namespace pelorin
