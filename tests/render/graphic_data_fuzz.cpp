// libFuzzer target: a graphic-data file ("Flash.ZBR") loaded, then text drawn with its fonts on a
// board as the board pages draw it: at a point, centred and right-aligned in a box.
//
// The first input byte chooses the file: even, the input itself (sizes, truncations); odd, the
// generated graphic data with the input's bytes written over the chosen font. The rest of an odd
// input is
//   board, font, x (2 bytes), y (2), box left, top (signed), width, height, offset (4),
//   patch length (2), the patch, then the text (UTF-16LE)
// and the patch lands at the start of the font's record (metrics, widths) and at the offset within
// it (glyph rows). Whatever the file holds, a glyph lights only its own board's pixels, and every
// pixel stays lit or dark.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "render/led_text.h"
#include "render/leds.h"
#include "support/fuzz_files.h"

namespace {

using namespace pelorin;

// The generated graphic data (zeros when it is missing), and a file holding it that each input
// patches and restores.
struct Base {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(sizeof(sflashMono));
  std::filesystem::path file = fuzz::scratchFile("Flash.ZBR");
  Base() {
    std::ifstream in(PELORIN_GRAPHIC_DATA, std::ios::binary);
    std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (read.size() == bytes.size()) bytes = std::move(read);
    fuzz::writeFile(file, bytes);
  }
};

// Where font `number`'s record lies in the file and how long it is; the whole file for numbers
// without glyph data.
struct Span {
  std::size_t at, size;
};
Span fontRecord(int number) {
  const auto n = static_cast<std::size_t>(number);
  if (number < fnt16_0) return {offsetof(sflashMono, font8) + n * sizeof(sfont8), sizeof(sfont8)};
  if (number < fnt32_0) return {offsetof(sflashMono, font16) + (n - 8) * sizeof(sfont16), sizeof(sfont16)};
  if (number < fnt64_0) return {offsetof(sflashMono, font32) + (n - 12) * sizeof(sfont32), sizeof(sfont32)};
  if (number < fnt6x8) return {offsetof(sflashMono, font64) + (n - 14) * sizeof(sfont64), sizeof(sfont64)};
  return {0, sizeof(sflashMono)};
}

struct Reader {
  const std::uint8_t* p;
  std::size_t left;
  template <class T>
  T take() {
    T v{};
    const std::size_t n = std::min(sizeof v, left);
    std::memcpy(&v, p, n);
    p += n, left -= n;
    return v;
  }
};

void write(int fd, const std::uint8_t* data, std::size_t size, std::size_t at) {
  if (::pwrite(fd, data, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Base base;
  static const auto flash = std::make_unique<sflashMono>();
  static const auto buffers = std::make_unique<LedBuffers>();
  if (size < 1) return 0;

  if ((data[0] & 1) == 0) {
    static const std::filesystem::path file = fuzz::scratchFile("short.ZBR");
    fuzz::writeFile(file, {data + 1, size - 1});
    if (LoadFlash(file, *flash).ok() != (size - 1 == sizeof(sflashMono))) __builtin_trap();
    return 0;
  }

  Reader in{data + 1, size - 1};
  const int board = in.take<std::uint8_t>() % (LEDSlots + 2);
  const int font = in.take<std::uint8_t>() % 20;
  const int x = in.take<std::int16_t>(), y = in.take<std::int16_t>();
  const int left = in.take<std::int8_t>(), top = in.take<std::int8_t>();
  const int width = in.take<std::uint8_t>(), height = in.take<std::uint8_t>();
  const std::uint32_t offset = in.take<std::uint32_t>();
  const std::size_t patchSize = std::min<std::size_t>(in.take<std::uint16_t>(), in.left);
  const std::uint8_t* patch = in.p;
  in.p += patchSize, in.left -= patchSize;
  std::u16string text(in.left / 2, u'\0');
  std::memcpy(text.data(), in.p, text.size() * 2);

  // The file: the base with the patch over the font, loaded, and the base written back.
  const Span record = fontRecord(font);
  const std::size_t spots[] = {record.at, record.at + offset % record.size};
  const int fd = ::open(base.file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  for (const std::size_t at : spots) write(fd, patch, std::min(patchSize, sizeof(sflashMono) - at), at);
  const bool loaded = LoadFlash(base.file, *flash).ok();
  for (const std::size_t at : spots)
    write(fd, base.bytes.data() + at, std::min(patchSize, sizeof(sflashMono) - at), at);
  ::close(fd);
  if (!loaded) __builtin_trap();

  Leds leds(*buffers);
  for (int b = 1; b <= LEDSlots; ++b) leds.ClearLED(b);
  LedText led(leds, *flash);
  led.SetFont(board, font);
  (void)led.GetWidthText(board, text);
  (void)led.GetHeightFont(board);
  led.DrawText(board, x, y, text);
  led.DrawTextMidRect(board, text, left, top, width, height);
  led.DrawTextRightRect(board, text, left, top, width, height);

  for (int b = 1; b <= LEDSlots; ++b) {
    for (const auto& column : buffers->LEDS[static_cast<std::size_t>(b)].screen) {
      for (const std::uint8_t pixel : column) {
        if (pixel > 1) __builtin_trap();
        if (pixel != 0 && b != board && b != TextScratchBoard) __builtin_trap();
      }
    }
  }
  return 0;
}
