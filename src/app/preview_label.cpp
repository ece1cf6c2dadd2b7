#include "app/preview_label.h"

#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "editors/qt_colour.h"
#include "render/led_buffers.h"

namespace pelorin {

QImage blackImage(int w, int h) {
  QImage img(w * 2, h * 2, QImage::Format_RGB32);
  img.fill(Qt::black);
  return img;
}

PreviewLabel::PreviewLabel(int tag, QWidget* parent) : QWidget(parent), tag_(tag) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewLabel::setImage(const QImage& image) {
  image_ = image;
  ringTop_ = 0;
  shownLeds_.clear();
  update();
}

QImage PreviewLabel::image() const {
  if (ringTop_ == 0) return image_;
  QImage shown = image_.copy();
  const auto line = static_cast<std::size_t>(image_.bytesPerLine());
  for (std::size_t y = 0; y < ringRows_; ++y)
    for (std::size_t half = 0; half < 2; ++half)
      std::memcpy(shown.scanLine(static_cast<int>(2 * y + half)),
                  image_.constScanLine(static_cast<int>(2 * pictureRow(y) + half)), line);
  return shown;
}

template <std::size_t W, std::size_t H>
void PreviewLabel::showLeds(const std::array<std::array<std::uint8_t, H>, W>& screen, PreviewColours colours,
                            std::size_t scrollRows) {
  static_assert(sizeof(screen) == W * H);
  // Most redraws give the LEDs and colours shown already.
  if (shownColours_ == colours && shownLeds_.size() == W * H &&
      std::memcmp(shownLeds_.data(), screen.data(), W * H) == 0)
    return;
  if (image_.width() != 2 * static_cast<int>(W) || image_.height() != 2 * static_cast<int>(H) ||
      image_.format() != QImage::Format_RGB32) {
    image_ = blackImage(static_cast<int>(W), static_cast<int>(H));
    ringTop_ = 0;
  }
  scrollRows = std::min(scrollRows, H);
  if (scrollRows != ringRows_) {
    if (ringTop_ != 0) image_ = image();
    ringTop_ = 0;
    ringRows_ = scrollRows;
  }
  const QRgb pen = bgr(colours.LEDPen).rgb();
  const QRgb back = bgr(colours.LEDBack).rgb();
  // In the colours shown, only the LEDs that went on or off can differ; else any of them.
  const bool onlySwitched = shownColours_ == colours && shownLeds_.size() == W * H;
  // The picture is the only copy (nothing else holds it), so writing to it copies nothing.
  uchar* bits = image_.bits();
  const auto stride = static_cast<std::size_t>(image_.bytesPerLine());

  // A scrolling display moves its top rows up by one LED row per step: the ring of picture rows
  // turns by one, the row that went out at the top comes back as the bottom one, and only what
  // differs there (and whatever else changed) is painted.
  const bool scrolled = onlySwitched && scrollRows > 1 && [&] {
    for (std::size_t x = 0; x < W; ++x)
      if (std::memcmp(screen[x].data(), shownLeds_.data() + x * H + 1, scrollRows - 1) != 0) return false;
    return true;
  }();
  if (scrolled) {
    ringTop_ = (ringTop_ + 1) % scrollRows;
    for (std::size_t x = 0; x < W; ++x) {
      std::uint8_t* column = shownLeds_.data() + x * H;
      std::rotate(column, column + 1, column + scrollRows);
    }
  }

  int left = static_cast<int>(W), right = -1, top = static_cast<int>(H), bottom = -1;
  for (std::size_t x = 0; x < W; ++x) {
    const auto& column = screen[x];
    const std::uint8_t* shown = onlySwitched ? shownLeds_.data() + x * H : nullptr;
    if (shown != nullptr && std::memcmp(shown, column.data(), H) == 0) continue;
    for (std::size_t y = 0; y < H; ++y) {
      const bool lit = column[y] != 0;
      if (shown != nullptr && lit == (shown[y] != 0)) continue;
      const QRgb want = lit ? pen : back;
      const std::size_t row = pictureRow(y);
      auto* row0 = reinterpret_cast<QRgb*>(bits + 2 * row * stride) + 2 * x;
      if (*row0 == want) continue;
      auto* row1 = reinterpret_cast<QRgb*>(bits + (2 * row + 1) * stride) + 2 * x;
      row0[0] = row0[1] = row1[0] = row1[1] = want;
      left = std::min(left, static_cast<int>(x));
      right = static_cast<int>(x);
      top = std::min(top, static_cast<int>(y));
      bottom = std::max(bottom, static_cast<int>(y));
    }
  }
  shownLeds_.resize(W * H);
  std::memcpy(shownLeds_.data(), screen.data(), W * H);
  shownColours_ = colours;
  // The window's own copy of the picture is moved as well, so only what changed is painted anew.
  if (scrolled) scroll(0, -2, QRect(0, 0, 2 * static_cast<int>(W), 2 * static_cast<int>(scrollRows)));
  if (right >= 0) update(2 * left, 2 * top, 2 * (right - left + 1), 2 * (bottom - top + 1));
}

void PreviewLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect r = event->rect();
  if (image_.isNull()) {
    painter.fillRect(r, Qt::black);
    return;
  }
  const int top = 2 * static_cast<int>(ringTop_);
  if (top == 0) {
    painter.drawImage(r, image_, r);
    return;
  }
  // The ring's rows in two pieces (those before the picture's row 0, then the rest), then the
  // rows below it as they are.
  const int ring = 2 * static_cast<int>(ringRows_);
  const auto rows = [&](int first, int end) { return r & QRect(r.left(), first, r.width(), end - first); };
  if (const QRect a = rows(0, ring - top); !a.isEmpty()) painter.drawImage(a, image_, a.translated(0, top));
  if (const QRect b = rows(ring - top, ring); !b.isEmpty())
    painter.drawImage(b, image_, b.translated(0, top - ring));
  if (const QRect c = rows(ring, std::max(ring, r.bottom() + 1)); !c.isEmpty())
    painter.drawImage(c, image_, c);
}

void PreviewLabel::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  emit menuRequested(tag_, event->globalPos());
}

void PreviewLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  emit doubleClicked(tag_);
}

// The previews the main window shows: a bay's board and a hall display.
template void PreviewLabel::showLeds(const std::array<std::array<std::uint8_t, LEDY>, LEDX>&, PreviewColours,
                                     std::size_t);
template void PreviewLabel::showLeds(const std::array<std::array<std::uint8_t, cLEDBIGY>, LEDBIGX>&,
                                     PreviewColours, std::size_t);

}  // namespace pelorin
