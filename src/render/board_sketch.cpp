/*
 * Records a page's drawing as an ordered list of steps and replays it on a cleared board. Each
 * sketching call appends one Step; SetFont also sets the font on the board at once, so
 * GetWidthText measures in the font the replay will use. drawOn clears the board and replays the
 * steps through LedText and Leds. DrawnBoards keeps, per slot, the last sketch and the screen it
 * left, and skips the replay only when both still match.
 */
#include "render/board_sketch.h"

#include <utility>

namespace pelorin {

void BoardSketch::SetFont(int Fnt) {
  text_.SetFont(nrLED_, Fnt);
  // The font number is kept in the step's x field, which drawOn reads back.
  steps_.push_back({Op::Font, Fnt, 0, 0, 0, {}});
}

// The glyph is stored as a one-character text; drawOn takes its front().
void BoardSketch::PutFont(int X, int Y, char16_t c) { steps_.push_back({Op::Glyph, X, Y, 0, 0, {c}}); }

void BoardSketch::DrawText(int X, int Y, std::u16string_view txt) {
  steps_.push_back({Op::Text, X, Y, 0, 0, std::u16string(txt)});
}

void BoardSketch::DrawTextMidRect(std::u16string_view txt, int L, int T, int W, int H) {
  steps_.push_back({Op::MidRect, L, T, W, H, std::u16string(txt)});
}

void BoardSketch::DrawTextRightRect(std::u16string_view txt, int L, int T, int W, int H) {
  steps_.push_back({Op::RightRect, L, T, W, H, std::u16string(txt)});
}

void BoardSketch::Pixel(int X, int Y) { steps_.push_back({Op::Pixel, X, Y, 0, 0, {}}); }

void BoardSketch::drawOn(Leds& leds) const {
  leds.ClearLED(nrLED_);
  for (const Step& s : steps_) {
    switch (s.op) {
      case Op::Font:
        text_.SetFont(nrLED_, s.x);
        break;
      case Op::Glyph:
        text_.PutFont(nrLED_, s.x, s.y, s.text.front());
        break;
      case Op::Text:
        text_.DrawText(nrLED_, s.x, s.y, s.text);
        break;
      case Op::MidRect:
        text_.DrawTextMidRect(nrLED_, s.text, s.x, s.y, s.w, s.h);
        break;
      case Op::RightRect:
        text_.DrawTextRightRect(nrLED_, s.text, s.x, s.y, s.w, s.h);
        break;
      case Op::Pixel:
        leds.Pixel(nrLED_, s.x, s.y, 1);
        break;
    }
  }
}

void DrawnBoards::draw(Leds& leds, BoardSketch sketch) {
  sLED* board = leds.board(sketch.board());
  if (board == nullptr) return;
  Drawn& d = drawn_[static_cast<std::size_t>(sketch.board())];
  // The pixels are compared too: whatever else wrote on the board since is drawn over.
  if (d.sketch && d.sketch->sameAs(sketch) && d.pixels == board->screen) return;
  sketch.drawOn(leds);
  // The screen is copied after drawing, so the next comparison checks against exactly what this
  // sketch produced.
  d.pixels = board->screen;
  d.sketch.emplace(std::move(sketch));
}

void DrawnBoards::forget() {
  // Only the sketches are dropped: without one, the check in draw() fails and the next draw
  // replays in full.
  for (Drawn& d : drawn_) d.sketch.reset();
}

}  // namespace pelorin
