#include "app/console_bridge.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

namespace pelorin {

std::optional<MappedKey> mapVirtualKey(std::uint8_t vk) {
  if (vk >= 'A' && vk <= 'Z') {
    // Without Shift the letter keys type small letters.
    return MappedKey{static_cast<Qt::Key>(Qt::Key_A + (vk - 'A')), QString(QChar(vk - 'A' + 'a'))};
  }
  if (vk >= '0' && vk <= '9')
    return MappedKey{static_cast<Qt::Key>(Qt::Key_0 + (vk - '0')), QString(QChar(vk))};
  if (vk >= 0x70 && vk <= 0x7B) return MappedKey{static_cast<Qt::Key>(Qt::Key_F1 + (vk - 0x70)), QString()};
  switch (vk) {
    case 0x08:
      return MappedKey{Qt::Key_Backspace, QStringLiteral("\b")};
    case 0x09:
      return MappedKey{Qt::Key_Tab, QStringLiteral("\t")};
    case 0x0D:
      return MappedKey{Qt::Key_Return, QStringLiteral("\r")};
    case 0x1B:
      return MappedKey{Qt::Key_Escape, QString(QChar(0x1B))};
    case 0x20:
      return MappedKey{Qt::Key_Space, QStringLiteral(" ")};
    case 0x25:
      return MappedKey{Qt::Key_Left, QString()};
    case 0x26:
      return MappedKey{Qt::Key_Up, QString()};
    case 0x27:
      return MappedKey{Qt::Key_Right, QString()};
    case 0x28:
      return MappedKey{Qt::Key_Down, QString()};
    case 0x2E:
      return MappedKey{Qt::Key_Delete, QString(QChar(0x7F))};
    default:
      return std::nullopt;
  }
}

std::vector<std::uint8_t> encodeJpeg(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(80);
  if (!writer.write(image)) return {};
  return {bytes.begin(), bytes.end()};
}

ConsoleBridge::ConsoleBridge(QWidget& window, WindowThreadHandover& handover, ConsoleLog log)
    : window_(window), handover_(handover), log_(std::move(log)) {}

void ConsoleBridge::log(const std::string& line) const {
  if (log_) log_(safeLogLine(line));
}

QImage ConsoleBridge::capture() const {
  const QSize size = window_.size();
  if (QScreen* screen = window_.screen(); screen != nullptr && window_.isVisible()) {
    // The screen's own pixels, as the operator sees them; platforms that keep the screen to
    // themselves (Wayland) give nothing, and then the window paints its picture itself.
    const QPoint at = window_.mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    const QPixmap shot = screen->grabWindow(0, at.x(), at.y(), size.width(), size.height());
    if (!shot.isNull() && shot.deviceIndependentSize().toSize() == size) return shot.toImage();
  }
  return window_.grab().toImage();
}

bool ConsoleBridge::takesInput() const {
  const QWidget* modal = QApplication::activeModalWidget();
  return window_.isVisible() && window_.isEnabled() && (modal == nullptr || modal == &window_);
}

std::optional<std::vector<std::uint8_t>> ConsoleBridge::screenshot(std::stop_token cancel) {
  QImage picture;
  if (!handover_.runAndWait([&] { picture = capture(); }, cancel)) return std::nullopt;
  auto jpeg = encodeJpeg(picture);
  if (jpeg.empty()) {
    log("Zrzut ekranu nieudany");
    return std::nullopt;
  }
  return jpeg;
}

void ConsoleBridge::click(ClickPoint at, MouseButton button, std::stop_token cancel) {
  bool dropped = false;
  const bool ran = handover_.runAndWait(
      [&] {
        const QPoint p(at.x, at.y);
        if (!window_.rect().contains(p) || !takesInput()) {
          dropped = true;
          return;
        }
        const QPoint global = window_.mapToGlobal(p);
        QWidget* target = nullptr;
        if (QWidget* popup = QApplication::activePopupWidget()) {
          // An open pop-up (a drop-down list, a menu) takes every click, as it takes the mouse
          // of a local user: one on it reaches the item under the point, one beside it closes it.
          const QPoint onPopup = popup->mapFromGlobal(global);
          target = popup->rect().contains(onPopup) ? popup->childAt(onPopup) : nullptr;
          if (target == nullptr) target = popup;
        } else {
          target = window_.childAt(p);
          if (target == nullptr) target = &window_;
        }
        const QPointF local = target->mapFromGlobal(QPointF(global));
        const Qt::MouseButton b = button == MouseButton::Left ? Qt::LeftButton : Qt::RightButton;
        // The event queue owns posted events and frees them after delivery (or with the widget).
        QCoreApplication::postEvent(
            target, new QMouseEvent(QEvent::MouseButtonPress, local, QPointF(global), b, b, Qt::NoModifier));
        QCoreApplication::postEvent(
            target, new QMouseEvent(QEvent::MouseButtonRelease, local, QPointF(global), b, Qt::NoButton,
                                    Qt::NoModifier));
      },
      cancel);
  if (ran && dropped)
    log("Kliknięcie poza oknem pominięte: " + std::to_string(at.x) + "," + std::to_string(at.y));
}

void ConsoleBridge::keyPress(std::uint8_t virtualKey, std::stop_token cancel) {
  const auto mapped = mapVirtualKey(virtualKey);
  if (!mapped) {
    log("KEY :" + std::to_string(virtualKey) + " pominięty");
    return;
  }
  bool dropped = false;
  const bool ran = handover_.runAndWait(
      [&] {
        if (!takesInput()) {
          dropped = true;
          return;
        }
        // Keys go where a local user's would: into an open pop-up first.
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* target = popup != nullptr ? popup->focusWidget() : window_.focusWidget();
        if (target == nullptr) target = popup != nullptr ? popup : &window_;
        // A press and its release: a key is never left down.
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyPress, mapped->key, Qt::NoModifier, mapped->text));
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyRelease, mapped->key, Qt::NoModifier, mapped->text));
      },
      cancel);
  if (ran && dropped) log("KEY :" + std::to_string(virtualKey) + " pominięty");
}

}  // namespace pelorin
