// make-flash: writes our own graphic data ("Flash.ZBR"): the 8-row fonts drawn by hand, the
// 16-, 32- and 64-row fonts rasterised from DejaVu by FreeType, the Polish letters at their glyph
// codes, the degree sign and the bus pictogram; logos and animations empty. Before writing it
// checks that the widest texts of the board pages and the hall clock line fit their places.
//
//   make-flash OUTPUT [--fonts DIR]     (DIR defaults to the DejaVu folder of fonts-dejavu-core)

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/flash.h"
#include "hand_drawn.h"
#include "platform/replace_file.h"
#include "render/led_text.h"
#include "truetype.h"

namespace pelorin::flashmaker {
namespace {

const std::u32string kCharacters = [] {
  std::u32string s;
  for (char32_t c = 32; c < 127; ++c) s.push_back(c);
  s += U"ĄĆĘŁÓŃŚŹŻąćęłóńśźż°";
  return s;
}();

constexpr int BusGlyph = 5;

template <typename Font>
void putGlyph(Font& font, int cell, int code, char32_t key, const Glyph& g) {
  const auto G = static_cast<std::size_t>(code);
  font.width[G] = static_cast<std::uint8_t>(std::min(g.width, 255));
  font.key[G] = static_cast<std::uint16_t>(key);
  using Row = std::remove_reference_t<decltype(font.data[G][0])>;
  for (int r = 0; r < cell; ++r) {
    Row bits = 0;
    for (int k = 0; k < cell; ++k) {
      if (!g.lit(k, r)) continue;
      bits = static_cast<Row>(bits | (Row{1} << GlyphBit(cell, k)));
    }
    font.data[G][static_cast<std::size_t>(r)] = bits;
  }
}

// The glyphs moved down by `rows` rows.
std::map<char32_t, Glyph> shiftedDown(std::map<char32_t, Glyph> glyphs, int rows) {
  for (auto& [c, g] : glyphs)
    if (!g.rows.empty()) g.rows.insert(g.rows.begin(), static_cast<std::size_t>(rows), std::vector<bool>{});
  return glyphs;
}

template <typename Font>
void fillFont(Font& font, int cell, int sizeY, const std::map<char32_t, Glyph>& glyphs) {
  font.sizeX = static_cast<std::uint8_t>(cell);
  font.sizeY = static_cast<std::uint8_t>(sizeY);
  for (const auto& [c, g] : glyphs) {
    const int code = Change2PL(static_cast<char16_t>(c)) & 0xFF;
    putGlyph(font, cell, code, c, g);
  }
}

// Ink of a text drawn with DrawText at (x, y) on an empty board.
struct Ink {
  int advance = 0;
  int left = 1000, right = -1000, top = 1000, bottom = -1000;
  [[nodiscard]] bool empty() const { return right < left; }
};

class FitChecker {
 public:
  explicit FitChecker(const sflashMono& flash) : leds_(*buffers_), text_(leds_, flash) {}

  // Ink of `txt` in `font` with its glyphs' top-left at (0, 0); measured on a board where the
  // text starts at (0, 16) so glyph rows above and below stay on the board.
  Ink measure(int font, const std::u16string& txt) {
    constexpr int Y0 = 16;
    leds_.ClearLED(1);
    text_.SetFont(1, font);
    text_.DrawText(1, 0, Y0, txt);
    Ink ink;
    ink.advance = text_.GetWidthText(1, txt);
    for (int x = 0; x < LEDX; ++x)
      for (int y = 0; y < LEDY; ++y)
        if (leds_.GetPixel(1, x, y) != 0) {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y - Y0);
          ink.bottom = std::max(ink.bottom, y - Y0);
        }
    return ink;
  }
  int height(int font) {
    text_.SetFont(1, font);
    return text_.GetHeightFont(1);
  }

  // Text drawn at (x, y) must keep its ink inside columns xmin..xmax and rows ymin..ymax.
  void at(const char* what, int font, const std::u16string& txt, int x, int y, int xmax, int ymin, int ymax,
          int xmin = 0) {
    const Ink ink = measure(font, txt);
    report(what,
           ink.advance <= LEDX && !ink.empty() && x + ink.left >= xmin && x + ink.right <= xmax &&
               y + ink.top >= ymin && y + ink.bottom <= ymax,
           ink, x, y);
  }

  // Text in a box (centred or right-aligned as the box operations place it) must keep its ink
  // inside the box and inside rows ymin..ymax of the board.
  void box(const char* what, int font, const std::u16string& txt, int L, int T, int W, int H, bool right,
           int ymin, int ymax) {
    const Ink ink = measure(font, txt);
    const int dx = right ? W - ink.advance : (W - ink.advance) / 2;
    const int dy = (H - height(font)) / 2;
    const int x = L + dx, y = T + dy;
    report(what,
           !ink.empty() && x + ink.left >= L && x + ink.right < L + W && y + ink.top >= std::max(T, ymin) &&
               y + ink.bottom <= std::min(T + H - 1, ymax),
           ink, x, y);
  }

  [[nodiscard]] bool ok() const { return ok_; }

 private:
  void report(const char* what, bool fits, const Ink& ink, int x, int y) {
    std::printf("%-44s %s  columns %d..%d rows %d..%d\n", what, fits ? "fits" : "DOES NOT FIT", x + ink.left,
                x + ink.right, y + ink.top, y + ink.bottom);
    ok_ = ok_ && fits;
  }

  std::unique_ptr<LedBuffers> buffers_ = std::make_unique<LedBuffers>();
  Leds leds_;
  LedText text_;
  bool ok_ = true;
};

bool checkFits(const sflashMono& flash) {
  FitChecker c(flash);
  // One-run board: pictogram left of the time at 18, the time left of the abbreviation at 60,
  // the abbreviation left of the bay box at 110; rows 14.. belong to the destination box.
  c.at("pictogram", fnt16_2, std::u16string(1, char16_t{BusGlyph}), 0, 0, 17, 0, 13);
  c.at("departure 23:59 on the one-run board", fnt16_2, u"23:59", 18, 0, 59, 0, 13);
  c.at("\"przyspiesz.\" at 60", fnt8_3, u"przyspiesz.", 60, 2, 109, 0, 13);
  c.at("\"pospieszny\" at 60", fnt8_3, u"pospieszny", 60, 2, 109, 0, 13);
  c.box("\"St:9\" in its box", fnt16_0, u"St:9", 110, 2, 18, 12, true, 0, 47);
  c.box("\"przez \" in its box", fnt16_0, u"przez ", 0, 27, 27, 16, true, 0, 47);
  c.at("via text at row 28", fnt16_0, u"Busko, Kielce i Łódź", 27, 28, 127, 28, 47);
  c.box("destination on the one-run board", fnt16_1, u"Bielsko-Biała Główna", 0, 14, 127, 16, false, 14, 27);
  // Two-run board: departure lines above the destinations, abbreviations at 63.
  c.at("\"odjazd 23:59\" upper half", fnt16_0, u"odjazd 23:59", 0, 0, 62, 0, 10);
  c.at("\"odjazd 23:59\" lower half", fnt16_0, u"odjazd 23:59", 0, 26, 62, 25, 35);
  c.at("\"przys.\" at 63", fnt8_3, u"przys.", 63, 2, 109, 2, 9);
  c.box("upper destination", fnt16_1, u"Wrocław Główny", 0, 10, 127, 16, false, 10, 23);
  c.box("lower destination", fnt16_1, u"Wrocław Główny", 0, 35, 127, 16, false, 35, 47);
  c.box("lower destination J", fnt16_1, u"Jędrzejów", 0, 35, 127, 16, false, 35, 47);
  // Pages and the hall clock line (only board rows 0..9 reach the hall displays).
  c.box("clock page", fnt16_1, u"23:59:59", 0, -1, 128, 16, false, 0, 15);
  c.box("date and time page", fnt16_1, u"31.12.2020   23:59", 0, -1, 128, 16, false, 0, 15);
  c.box("hall clock line", fnt16_1, u"31.12.2020   23:59:59", 0, -1, 128, 16, false, 0, 9);
  c.box("weather: temperature", fnt8_3, u"Temperatura -12.5°C", 0, 0, 128, 8, false, 0, 7);
  c.box("weather: humidity", fnt8_3, u"Wilgotność 100.0%", 0, 9, 128, 8, false, 9, 16);
  c.box("weather: pressure", fnt8_3, u"Ciśnienie 1013hPa", 0, 18, 128, 8, false, 18, 25);
  return c.ok();
}

std::string fontPath(const std::string& dir, const char* name) { return dir + "/" + name; }

int run(const std::string& output, const std::string& fontDir) {
  auto ft = TrueTypeRasteriser::open();
  if (!ft) {
    std::cerr << "make-flash: FreeType cannot start\n";
    return 1;
  }
  auto flash = std::make_unique<sflashMono>();

  const auto small = smallFont();
  for (auto& f : flash->font8) fillFont(f, 8, 8, small);

  const std::string sans = fontPath(fontDir, "DejaVuSansCondensed.ttf");
  const std::string sansBold = fontPath(fontDir, "DejaVuSansCondensed-Bold.ttf");
  // 16-row fonts. 0: via texts and labels, the small font two rows down, so that 14 rows
  // (sizeY) centre it in the label boxes at the height of the via text. 1: destinations and
  // clocks, capitals on rows 1..9 (only board rows 0..9 reach the hall clock line) and three
  // rows below for descenders, which the lower destination of a two-run board needs whole.
  // 2: the departure time beside the pictogram, rows 1..12 (row 14 on is the destination's).
  fillFont(flash->font16[0], 16, 14, shiftedDown(small, 2));
  fillFont(flash->font16[1], 16, 16, ft->render({sans, 9, 9, 16, 3, 12}, kCharacters));
  fillFont(flash->font16[2], 16, 16, ft->render({sansBold, 12, 12, 16, 4, 13}, kCharacters));
  putGlyph(flash->font16[2], 16, BusGlyph, BusGlyph, busPictogram());
  fillFont(flash->font16[3], 16, 16, ft->render({sans, 11, 12, 16, 4, 15}, kCharacters));
  fillFont(flash->font32[0], 32, 32, ft->render({sansBold, 22, 25, 32, 7, 31}, kCharacters));
  fillFont(flash->font32[1], 32, 32, ft->render({sans, 22, 25, 32, 7, 31}, kCharacters));
  fillFont(flash->font64[0], 64, 64, ft->render({sansBold, 44, 50, 64, 14, 63}, kCharacters));
  fillFont(flash->font64[1], 64, 64, ft->render({sans, 44, 50, 64, 14, 63}, kCharacters));

  if (!checkFits(*flash)) {
    std::cerr << "make-flash: some texts do not fit their places\n";
    return 1;
  }

  const std::filesystem::path out(output);
  if (const std::error_code error =
          replaceFile(out, {reinterpret_cast<const std::byte*>(flash.get()), sizeof(sflashMono)},
                      {.createFolder = true})) {
    std::cerr << "make-flash: cannot write " << out << ": " << error.message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace pelorin::flashmaker

int main(int argc, char** argv) {
  std::string output;
  std::string fontDir = "/usr/share/fonts/truetype/dejavu";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--fonts" && i + 1 < argc) {
      fontDir = argv[++i];
    } else if (output.empty() && !a.starts_with("--")) {
      output = a;
    } else {
      output.clear();
      break;
    }
  }
  if (output.empty()) {
    std::cerr << "usage: make-flash OUTPUT [--fonts DIR]\n";
    return 2;
  }
  try {
    return pelorin::flashmaker::run(output, fontDir);
  } catch (const std::exception& e) {
    std::cerr << "make-flash: " << e.what() << "\n";
    return 1;
  }
}
