#pragma once
// The main window's previews of the displays: a bay's board or a hall display, drawn from its
// LEDs, a scrolling display turned round as a ring of rows instead of moving its pixels.

#include <QImage>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/previews.h"

namespace pelorin {

// The preview picture of a w x h LED display, all black: each LED a 2 x 2 block, in the
// window's own pixel format, so painting it needs neither scaling nor conversion.
[[nodiscard]] QImage blackImage(int w, int h);

// A preview that reports double clicks with its tag (bay 1..9, hall 10..11).
// A preview picture: paints its image 1:1 and opaque, so a change repaints only its own
// rectangle and never the group box behind it (the previews change up to 11 times a second).
class PreviewLabel final : public QWidget {
  Q_OBJECT
 public:
  PreviewLabel(int tag, QWidget* parent);
  [[nodiscard]] int tag() const { return tag_; }
  void setImage(const QImage& image);
  // The picture as shown, top row first.
  [[nodiscard]] QImage image() const;
  // Shows the LEDs of `screen` ([x][y], lit where non-zero) in `colours`, each a 2 x 2 block:
  // only the LEDs whose colour differs from what the picture shows are painted, and only their
  // rectangle repainted. Nothing at all when the picture shows them already. When the top
  // `scrollRows` rows moved up by one row since (a scrolling display), the picture's rows are
  // turned round and only the row that came in is painted.
  template <std::size_t W, std::size_t H>
  void showLeds(const std::array<std::array<std::uint8_t, H>, W>& screen, PreviewColours colours,
                std::size_t scrollRows = 0);
 signals:
  void doubleClicked(int tag);
  void menuRequested(int tag, QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Picture row (2 x 2 pixels) of LED row y: the top `ringRows_` rows form a ring that starts at
  // `ringTop_`, so that scrolling them moves no pixels; the rows below stay in place.
  [[nodiscard]] std::size_t pictureRow(std::size_t y) const {
    return y < ringRows_ ? (y + ringTop_) % ringRows_ : y;
  }

  int tag_;
  QImage image_;
  std::size_t ringRows_ = 0;
  std::size_t ringTop_ = 0;
  // The LEDs the picture shows and in which colours; empty after the picture was set whole.
  std::vector<std::uint8_t> shownLeds_;
  PreviewColours shownColours_;
};

}  // namespace pelorin
