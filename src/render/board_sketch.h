#pragma once
// A board drawn from a sketch: what a page puts on a cleared board (fonts, glyphs, texts, lit
// pixels), in order. A board's pixels follow from its sketch and the graphic data alone, so a
// redraw whose sketch is the one last drawn on a board that still holds that drawing's pixels
// leaves the board as it is instead of drawing it again. Window thread only.
//
//   BoardSketch s(text, nrLED);
//   s.SetFont(fnt16_1);
//   s.DrawTextMidRect(u"8:05:09", 0, -1, 128, 16);
//   drawn.draw(s);  // clears the board and draws, unless it already shows this

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/led_text.h"

namespace pelorin {

class BoardSketch {
 public:
  // Borrowed: must outlive the sketch. A board outside 1..LEDSlots gets nothing drawn.
  BoardSketch(LedText& text, int nrLED) : text_(text), nrLED_(nrLED) {
    steps_.reserve(kUsualSteps);  // one allocation for a page's steps
  }

  [[nodiscard]] int board() const { return nrLED_; }

  // The font takes effect on the board at once, so that widths measured while sketching are
  // those of the drawing.
  void SetFont(int Fnt);
  [[nodiscard]] int GetWidthText(std::u16string_view txt) const { return text_.GetWidthText(nrLED_, txt); }
  void PutFont(int X, int Y, char16_t c);
  void DrawText(int X, int Y, std::u16string_view txt);
  void DrawTextMidRect(std::u16string_view txt, int L, int T, int W, int H);
  void DrawTextRightRect(std::u16string_view txt, int L, int T, int W, int H);
  void Pixel(int X, int Y);  // lit

  // Clears the board and draws the sketch on it.
  void drawOn(Leds& leds) const;

  [[nodiscard]] bool sameAs(const BoardSketch& other) const {
    return nrLED_ == other.nrLED_ && steps_ == other.steps_;
  }

 private:
  enum class Op : std::uint8_t { Font, Glyph, Text, MidRect, RightRect, Pixel };
  struct Step {
    Op op;
    int x = 0, y = 0, w = 0, h = 0;
    std::u16string text;
    friend bool operator==(const Step&, const Step&) = default;
  };

  static constexpr std::size_t kUsualSteps = 16;  // the longest page (two runs) takes 15

  LedText& text_;
  int nrLED_;
  std::vector<Step> steps_;
};

// The sketch each board slot was last drawn from and the pixels that drawing left.
class DrawnBoards {
 public:
  // Draws `sketch` on its board unless the board shows it already.
  void draw(Leds& leds, BoardSketch sketch);
  // Every board is drawn anew at its next redraw: after the graphic data changed.
  void forget();

 private:
  struct Drawn {
    std::optional<BoardSketch> sketch;  // nothing known of the board
    std::array<std::array<std::uint8_t, LEDY>, LEDX> pixels{};
  };
  std::array<Drawn, LEDSlots + 1> drawn_{};
};

}  // namespace pelorin
