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
// active window. They are Qt events, not input injected into the desktop: a click is posted to the
// window it lands in, which handles it as a local click (the focus goes to what it hits), a key to
// the control that has the focus.

#include <QEvent>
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

// The keyboard's state as a peer's keys make it. A peer sends one key at a time, never two held
// together, so Shift, Ctrl, Alt and AltGr (the right Alt) are held from their press until the next
// other key, which they apply to, and are then released; Caps Lock turns capitals on for later
// letters until the next Caps Lock (Shift then types small ones). AltGr, or Ctrl with Alt, types
// the Polish letters as a Polish keyboard does (A ą, C ć, E ę, L ł, N ń, O ó, S ś, X ź, Z ż, with
// Shift or Caps Lock their capitals); with any other key it is Ctrl with Alt. With Ctrl or Alt a
// key types nothing else: it is a shortcut.
class RemoteKeyboard {
 public:
  struct Event {
    QEvent::Type type;
    Qt::Key key;
    // As the event carries them: the state before it (Qt adds or takes away a modifier key's own).
    Qt::KeyboardModifiers modifiers;
    QString text;
    friend bool operator==(const Event&, const Event&) = default;
  };
  // The key events `key` makes, in order.
  [[nodiscard]] std::vector<Event> press(const MappedKey& key);

 private:
  Qt::KeyboardModifiers held_;
  std::vector<Qt::Key> heldKeys_;  // in the order they were pressed
  bool capsLock_ = false;
  bool altGr_ = false;
};

class ConsoleBridge final : public ConsoleWindow {
 public:
  // `window` and `handover` must outlive the bridge; `log` takes lines from any thread.
  ConsoleBridge(QWidget& window, WindowThreadHandover& handover, ConsoleLog log);

  std::optional<std::vector<std::uint8_t>> screenshot(std::stop_token cancel) override;
  void click(ClickPoint at, MouseButton button, std::stop_token cancel) override;
  void keyPress(std::uint8_t virtualKey, std::stop_token cancel) override;

  // Window thread: what the screen shows at the window's place, windows above it included, also
  // while the window is not shown yet; where the platform does not let the screen be read, the
  // program's own windows that lie there as they stack.
  [[nodiscard]] QImage capture() const;

 private:
  void log(const std::string& line) const;
  // Window thread: the program's shown windows painted at their places within `place` (global
  // coordinates), black where none is.
  [[nodiscard]] QImage paintedPlace(const QRect& place) const;
  // Window thread: the widget a click at `global` reaches, or none when no window of ours (or
  // only a window a modal one blocks) lies there.
  [[nodiscard]] QWidget* clickTarget(QPoint global) const;
  // Window thread: the widget a key press reaches, or none when no window of ours is shown.
  [[nodiscard]] QWidget* keyTarget() const;

  QWidget& window_;
  WindowThreadHandover& handover_;
  ConsoleLog log_;
  RemoteKeyboard keyboard_;  // window thread
};

// JPEG file of `image` at quality 80 (any thread). Empty when it cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> encodeJpeg(const QImage& image);

}  // namespace pelorin
