/*
 * Turns a raw firmware image into an upgrade file, and checks such a file before an upload,
 * without touching a window or a controller. prepareUpgradeFile refuses an empty or oversized raw
 * image, fills a head with the identification, version 1.0 and the date and time cut to 15
 * Windows-1250 bytes, then writes the head at its fixed offsets and appends the image XORed with
 * the key. checkUpgradeFile goes the other way: size cap, whole head, readable texts,
 * identification, a non-empty image that fits under its own key. It returns the image still
 * scrambled.
 */
#include "prefs/upgrade_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/cp1250.h"

namespace pelorin {
namespace {

template <std::size_t N>
void putText(std::span<std::uint8_t> out, std::size_t offset, const ShortString<N>& text) {
  // The length byte sits at the offset and the characters right after it, so ShortString<7> at
  // offset 0 fills bytes 0..7 and the key starts at 8.
  out[offset] = text.len;
  std::copy(text.chars.begin(), text.chars.end(), out.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

// Reads a length-prefixed text; nothing when its length byte exceeds the field.
template <std::size_t N>
std::optional<ShortString<N>> getText(std::span<const std::uint8_t> in, std::size_t offset) {
  // A stored length above the field's capacity, such as 16 in a 15-character Data field, makes the
  // head unreadable.
  if (in[offset] > N) return std::nullopt;
  ShortString<N> text;
  text.len = in[offset];
  std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(offset) + 1, N, text.chars.begin());
  return text;
}

// The first `count` characters of a UTF-8 text, converted to Windows-1250 (one byte each).
std::string cp1250Cut(std::string_view utf8, std::size_t count) {
  std::string bytes = cp1250::fromUtf8(utf8);
  if (bytes.size() > count) bytes.resize(count);
  return bytes;
}

}  // namespace

std::string unreadableFileMessage(const std::filesystem::path& path) {
  return "Nie można odczytać pliku " + path.string();
}

std::string unwritableFileMessage(const std::filesystem::path& path) {
  return "Nie można zapisać pliku " + path.string();
}

void scramble(std::span<std::uint8_t> image, const UpgradeKey& key) {
  // The key index wraps every 16 bytes, so image byte 17 is XORed with key[1].
  for (std::size_t i = 0; i < image.size(); ++i) image[i] ^= key[i % UpgradeKeySize];
}

bool firmwareImageFits(std::span<const std::uint8_t> image, const UpgradeKey& key) {
  // The tail check unscrambles each byte from 122,880 onward and requires 0xFF. For a raw image
  // the zero key leaves each byte as it stands.
  if (image.size() > FirmwareImageMax) return false;
  for (std::size_t i = FirmwareImageProgrammed; i < image.size(); ++i)
    if ((image[i] ^ key[i % UpgradeKeySize]) != 0xFF) return false;
  return true;
}

UpgradeKeyGenerator::UpgradeKeyGenerator() {
  std::random_device entropy;
  std::seed_seq seed{entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy()};
  random_.seed(seed);
}

UpgradeKey UpgradeKeyGenerator::draw() {
  std::uniform_int_distribution<int> byte(0, 254);
  UpgradeKey key{};
  for (auto& k : key) k = static_cast<std::uint8_t>(byte(random_));
  return key;
}

void encodeHead(const tUpgradeFile& head, std::span<std::uint8_t, UpgradeHeadSize> out) {
  // Zeroing first leaves every text byte past a field's length at zero.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  putText(out, offsetof(tUpgradeFile, Hash), head.Hash);
  std::copy(head.key.begin(), head.key.end(), out.begin() + offsetof(tUpgradeFile, key));
  out[offsetof(tUpgradeFile, wersja)] = head.wersja;
  out[offsetof(tUpgradeFile, subwersja)] = head.subwersja;
  putText(out, offsetof(tUpgradeFile, Data), head.Data);
  putText(out, offsetof(tUpgradeFile, Time), head.Time);
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte beyond the limit is requested, so a file longer than the limit comes back with limit
  // + 1 bytes and the caller's size check refuses it.
  std::vector<std::uint8_t> bytes(limit + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  // Reaching end of file sets failbit but not badbit, so a short file keeps the bytes actually
  // read (gcount).
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

PreparedUpgradeFile prepareUpgradeFile(std::span<const std::uint8_t> raw, std::string_view date,
                                       std::string_view time, const UpgradeKey& key) {
  if (raw.empty()) return {{}, kUpgradeImageEmpty};
  // The raw image is not scrambled yet, so it is checked with the zero key.
  if (!firmwareImageFits(raw, UpgradeKey{})) return {{}, kUpgradeFileTooLarge};
  tUpgradeFile head;
  head.Hash.assign(UpgradeFileIdentification);
  head.key = key;
  head.wersja = 1;
  head.subwersja = 0;
  // The cut counts Windows-1250 bytes after conversion, one per character.
  head.Data.assign(cp1250Cut(date, decltype(head.Data)::capacity));
  head.Time.assign(cp1250Cut(time, decltype(head.Time)::capacity));

  PreparedUpgradeFile file;
  file.bytes.resize(UpgradeHeadSize + raw.size());
  encodeHead(head, std::span<std::uint8_t, UpgradeHeadSize>(file.bytes.data(), UpgradeHeadSize));
  std::copy(raw.begin(), raw.end(), file.bytes.begin() + UpgradeHeadSize);
  // Only the bytes after the 58-byte head are scrambled, so the head stays readable.
  scramble(std::span(file.bytes).subspan(UpgradeHeadSize), key);
  return file;
}

CheckedUpgradeFile checkUpgradeFile(std::span<const std::uint8_t> file) {
  CheckedUpgradeFile checked;
  if (file.size() > UpgradeFileMax) {
    checked.error = kUpgradeFileTooLarge;
    return checked;
  }
  // Each text is read only when a whole head is present. A shorter file yields nothing here and is
  // reported as not an upgrade file.
  const auto hash =
      file.size() >= UpgradeHeadSize ? getText<7>(file, offsetof(tUpgradeFile, Hash)) : std::nullopt;
  const auto data =
      file.size() >= UpgradeHeadSize ? getText<15>(file, offsetof(tUpgradeFile, Data)) : std::nullopt;
  const auto time =
      file.size() >= UpgradeHeadSize ? getText<15>(file, offsetof(tUpgradeFile, Time)) : std::nullopt;
  if (!hash || !data || !time || hash->bytes() != UpgradeFileIdentification) {
    checked.error = kNotAnUpgradeFile;
    return checked;
  }
  // At this point the file holds at least 58 bytes, so the subtraction cannot wrap.
  const std::size_t imageSize = file.size() - UpgradeHeadSize;
  if (imageSize == 0) {
    checked.error = kUpgradeImageEmpty;
    return checked;
  }
  // The key is copied before the fit check because that check unscrambles with the file's own key.
  std::copy_n(file.begin() + offsetof(tUpgradeFile, key), UpgradeKeySize, checked.head.key.begin());
  if (!firmwareImageFits(file.subspan(UpgradeHeadSize), checked.head.key)) {
    checked.error = kUpgradeFileTooLarge;
    return checked;
  }
  checked.head.Hash = *hash;
  checked.head.wersja = file[offsetof(tUpgradeFile, wersja)];
  checked.head.subwersja = file[offsetof(tUpgradeFile, subwersja)];
  checked.head.Data = *data;
  checked.head.Time = *time;
  checked.image.assign(file.begin() + UpgradeHeadSize, file.end());
  return checked;
}

std::string versionText(unsigned version, unsigned subversion) {
  char text[16];
  // Width and precision 2 pad the subversion with zeros, so 1 and 5 give "1.05".
  std::snprintf(text, sizeof text, "%u.%2.2u", version, subversion);
  return text;
}

}  // namespace pelorin
