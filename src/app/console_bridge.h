#pragma once
// The main window as the remote console drives it: the picture of the window's place on the
// screen, clicks and key presses. Called on the console's connection threads; everything that
// touches the window runs on the window thread through the hand-over, and the JPEG compression
// runs back on the connection thread so the displays' timers wait only for the capture.
//
// Clicks and keys reach only the main window and the pop-up it opened (a drop-down list, a
// menu): they are Qt events posted to the widget under the point (or the one with the focus),
// the open pop-up first, as a local user's input is; not input injected into the desktop.

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

#include "netsvc/console_session.h"
#include "platform/handover.h"

namespace pelorin {

// The Qt key and text of a Windows virtual-key code the console takes: letters, digits, Enter,
// Esc, Tab, Backspace, Space, Delete, the arrows and F1..F12. Nothing for any other code.
struct MappedKey {
  Qt::Key key;
  QString text;
};
[[nodiscard]] std::optional<MappedKey> mapVirtualKey(std::uint8_t virtualKey);

class ConsoleBridge final : public ConsoleWindow {
 public:
  // `window` and `handover` must outlive the bridge; `log` takes lines from any thread.
  ConsoleBridge(QWidget& window, WindowThreadHandover& handover, ConsoleLog log);

  std::optional<std::vector<std::uint8_t>> screenshot(std::stop_token cancel) override;
  void click(ClickPoint at, MouseButton button, std::stop_token cancel) override;
  void keyPress(std::uint8_t virtualKey, std::stop_token cancel) override;

  // Window thread: what the screen shows at the window's place, windows above it included,
  // where the platform lets the screen be read; otherwise the window's own picture.
  [[nodiscard]] QImage capture() const;

 private:
  void log(const std::string& line) const;
  // Whether input may reach the window now: a modal window in front blocks it, as it blocks the mouse.
  [[nodiscard]] bool takesInput() const;

  QWidget& window_;
  WindowThreadHandover& handover_;
  ConsoleLog log_;
};

// JPEG file of `image` at quality 80 (any thread). Empty when it cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> encodeJpeg(const QImage& image);

}  // namespace pelorin
