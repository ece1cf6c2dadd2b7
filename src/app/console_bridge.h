#pragma once
// The main window as the remote console drives it: the picture of the window's place on the
// screen, clicks and key presses. Called on the console's connection threads; everything that
// touches the window runs on the window thread through the hand-over, and the JPEG compression
// runs back on the connection thread so the displays' timers wait only for the capture.
//
// Clicks and keys reach the program's windows as a local user's input does: a click goes to the
// widget under the point in the open pop-up (a drop-down list, a menu), else in the open modal
// window (a dialog, a message box; the windows it blocks take no click), else in the window of ours
// there; a key goes to the focused control of the pop-up, else of the modal window, else of the
// active window. They are Qt events posted to that widget, not input injected into the desktop.

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

#include "netsvc/console_session.h"
#include "platform/handover.h"

namespace pelorin {

// The Qt key, modifiers and text of a Windows virtual-key code: every code Qt has a key for.
// The text is what the key types on a US layout without Shift (letters small, the numpad with
// Num Lock on). Nothing for codes with no counterpart (mouse buttons, IME keys, unassigned codes).
struct MappedKey {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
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
  // Window thread: the widget a click at `global` reaches, or none when no window of ours (or
  // only a window a modal one blocks) lies there.
  [[nodiscard]] QWidget* clickTarget(QPoint global) const;
  // Window thread: the widget a key press reaches.
  [[nodiscard]] QWidget* keyTarget() const;

  QWidget& window_;
  WindowThreadHandover& handover_;
  ConsoleLog log_;
};

// JPEG file of `image` at quality 80 (any thread). Empty when it cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> encodeJpeg(const QImage& image);

}  // namespace pelorin
