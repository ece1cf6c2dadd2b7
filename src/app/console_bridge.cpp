#include "app/console_bridge.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "platform/qt_dialogs.h"

namespace pelorin {

namespace {

// One row per run of consecutive virtual-key codes whose Qt keys (and texts, where they type one)
// run alongside them. The texts are those of a US layout: the station's own keyboard has no say
// in what a peer meant, and the peer's codes carry no layout of their own.
struct KeyRow {
  std::uint8_t first;
  std::uint8_t last;
  Qt::Key key;    // of `first`; the next codes take the next keys
  bool keypad;    // a key of the numeric keypad
  char16_t text;  // typed by `first`, the next codes the next characters; 0: types nothing
};

constexpr KeyRow kKeys[] = {
    {0x03, 0x03, Qt::Key_Cancel, false, 0},  // Ctrl+Break
    {0x08, 0x08, Qt::Key_Backspace, false, u'\b'},
    {0x09, 0x09, Qt::Key_Tab, false, u'\t'},
    {0x0C, 0x0C, Qt::Key_Clear, false, 0},
    {0x0D, 0x0D, Qt::Key_Return, false, u'\r'},
    {0x10, 0x10, Qt::Key_Shift, false, 0},
    {0x11, 0x11, Qt::Key_Control, false, 0},
    {0x12, 0x12, Qt::Key_Alt, false, 0},
    {0x13, 0x13, Qt::Key_Pause, false, 0},
    {0x14, 0x14, Qt::Key_CapsLock, false, 0},
    {0x1B, 0x1B, Qt::Key_Escape, false, 0x1B},
    {0x1C, 0x1C, Qt::Key_Henkan, false, 0},    // convert
    {0x1D, 0x1D, Qt::Key_Muhenkan, false, 0},  // non-convert
    {0x1F, 0x1F, Qt::Key_Mode_switch, false, 0},
    {0x20, 0x20, Qt::Key_Space, false, u' '},
    {0x21, 0x22, Qt::Key_PageUp, false, 0},  // Page Up, Page Down
    {0x23, 0x23, Qt::Key_End, false, 0},
    {0x24, 0x24, Qt::Key_Home, false, 0},
    {0x25, 0x28, Qt::Key_Left, false, 0},  // Left, Up, Right, Down
    {0x29, 0x29, Qt::Key_Select, false, 0},
    {0x2A, 0x2A, Qt::Key_Printer, false, 0},
    {0x2B, 0x2B, Qt::Key_Execute, false, 0},
    {0x2C, 0x2C, Qt::Key_Print, false, 0},  // Print Screen
    {0x2D, 0x2D, Qt::Key_Insert, false, 0},
    {0x2E, 0x2E, Qt::Key_Delete, false, 0x7F},
    {0x2F, 0x2F, Qt::Key_Help, false, 0},
    {0x30, 0x39, Qt::Key_0, false, u'0'},
    {0x41, 0x5A, Qt::Key_A, false, u'a'},  // without Shift the letter keys type small letters
    {0x5B, 0x5C, Qt::Key_Meta, false, 0},  // left and right Windows keys
    {0x5D, 0x5D, Qt::Key_Menu, false, 0},
    {0x5F, 0x5F, Qt::Key_Sleep, false, 0},
    {0x60, 0x69, Qt::Key_0, true, u'0'},
    {0x6A, 0x6A, Qt::Key_Asterisk, true, u'*'},
    {0x6B, 0x6B, Qt::Key_Plus, true, u'+'},
    {0x6C, 0x6C, Qt::Key_Comma, true, u','},  // separator
    {0x6D, 0x6D, Qt::Key_Minus, true, u'-'},
    {0x6E, 0x6E, Qt::Key_Period, true, u'.'},
    {0x6F, 0x6F, Qt::Key_Slash, true, u'/'},
    {0x70, 0x87, Qt::Key_F1, false, 0},  // F1..F24
    {0x90, 0x90, Qt::Key_NumLock, false, 0},
    {0x91, 0x91, Qt::Key_ScrollLock, false, 0},
    {0xA0, 0xA0, Qt::Key_Shift, false, 0},  // left and right
    {0xA1, 0xA1, Qt::Key_Shift, false, 0},
    {0xA2, 0xA2, Qt::Key_Control, false, 0},
    {0xA3, 0xA3, Qt::Key_Control, false, 0},
    {0xA4, 0xA4, Qt::Key_Alt, false, 0},
    {0xA5, 0xA5, Qt::Key_AltGr, false, 0},  // right Alt: AltGr on a Polish keyboard
    {0xA6, 0xA6, Qt::Key_Back, false, 0},
    {0xA7, 0xA7, Qt::Key_Forward, false, 0},
    {0xA8, 0xA8, Qt::Key_Refresh, false, 0},
    {0xA9, 0xA9, Qt::Key_Stop, false, 0},
    {0xAA, 0xAA, Qt::Key_Search, false, 0},
    {0xAB, 0xAB, Qt::Key_Favorites, false, 0},
    {0xAC, 0xAC, Qt::Key_HomePage, false, 0},
    {0xAD, 0xAD, Qt::Key_VolumeMute, false, 0},
    {0xAE, 0xAE, Qt::Key_VolumeDown, false, 0},
    {0xAF, 0xAF, Qt::Key_VolumeUp, false, 0},
    {0xB0, 0xB0, Qt::Key_MediaNext, false, 0},
    {0xB1, 0xB1, Qt::Key_MediaPrevious, false, 0},
    {0xB2, 0xB2, Qt::Key_MediaStop, false, 0},
    {0xB3, 0xB3, Qt::Key_MediaTogglePlayPause, false, 0},
    {0xB4, 0xB4, Qt::Key_LaunchMail, false, 0},
    {0xB5, 0xB5, Qt::Key_LaunchMedia, false, 0},
    {0xB6, 0xB6, Qt::Key_Launch0, false, 0},
    {0xB7, 0xB7, Qt::Key_Launch1, false, 0},
    {0xBA, 0xBA, Qt::Key_Semicolon, false, u';'},
    {0xBB, 0xBB, Qt::Key_Equal, false, u'='},
    {0xBC, 0xBC, Qt::Key_Comma, false, u','},
    {0xBD, 0xBD, Qt::Key_Minus, false, u'-'},
    {0xBE, 0xBE, Qt::Key_Period, false, u'.'},
    {0xBF, 0xBF, Qt::Key_Slash, false, u'/'},
    {0xC0, 0xC0, Qt::Key_QuoteLeft, false, u'`'},
    {0xDB, 0xDB, Qt::Key_BracketLeft, false, u'['},
    {0xDC, 0xDC, Qt::Key_Backslash, false, u'\\'},
    {0xDD, 0xDD, Qt::Key_BracketRight, false, u']'},
    {0xDE, 0xDE, Qt::Key_Apostrophe, false, u'\''},
    {0xE2, 0xE2, Qt::Key_Backslash, false, u'\\'},  // the key beside the left Shift (102 keys)
    {0xFA, 0xFA, Qt::Key_Play, false, 0},
    {0xFB, 0xFB, Qt::Key_Zoom, false, 0},
    {0xFE, 0xFE, Qt::Key_Clear, false, 0},
};

}  // namespace

std::optional<MappedKey> mapVirtualKey(std::uint8_t vk) {
  for (const KeyRow& row : kKeys) {
    if (vk < row.first || vk > row.last) continue;
    const int step = vk - row.first;
    const auto key = static_cast<Qt::Key>(row.key + step);
    const QString text = row.text == 0 ? QString() : QString(QChar(static_cast<char16_t>(row.text + step)));
    return MappedKey{key, row.keypad ? Qt::KeypadModifier : Qt::NoModifier, text};
  }
  return std::nullopt;
}

namespace {

Qt::KeyboardModifier modifierOf(Qt::Key key) {
  switch (key) {
    case Qt::Key_Shift:
      return Qt::ShiftModifier;
    case Qt::Key_Control:
      return Qt::ControlModifier;
    case Qt::Key_Alt:
      return Qt::AltModifier;
    default:
      return Qt::NoModifier;
  }
}

// What a key of the US layout types with Shift, where that differs from its own text: the
// capital of a letter, the sign over a digit or a punctuation mark. Keys of the numeric keypad
// and those that type no sign keep theirs.
std::optional<QChar> shifted(const MappedKey& key) {
  if (key.modifiers.testFlag(Qt::KeypadModifier) || key.text.size() != 1) return std::nullopt;
  const QChar c = key.text.front();
  if (c >= u'a' && c <= u'z') return c.toUpper();
  constexpr std::u16string_view plain = u"0123456789;=,-./`[\\]'";
  constexpr std::u16string_view withShift = u")!@#$%^&*(:+<_>?~{|}\"";
  static_assert(plain.size() == withShift.size());
  const auto at = plain.find(c.unicode());
  if (at == std::u16string_view::npos) return std::nullopt;
  return QChar(withShift[at]);
}

// The letters of the Polish (programmer's) layout that AltGr, or Ctrl with Alt, types with a
// letter key: small, and with Shift capital.
struct PolishLetter {
  Qt::Key key;
  char16_t small;
  char16_t capital;
};
constexpr PolishLetter kPolishLetters[] = {
    {Qt::Key_A, u'ą', u'Ą'}, {Qt::Key_C, u'ć', u'Ć'}, {Qt::Key_E, u'ę', u'Ę'},
    {Qt::Key_L, u'ł', u'Ł'}, {Qt::Key_N, u'ń', u'Ń'}, {Qt::Key_O, u'ó', u'Ó'},
    {Qt::Key_S, u'ś', u'Ś'}, {Qt::Key_X, u'ź', u'Ź'}, {Qt::Key_Z, u'ż', u'Ż'},
};

const PolishLetter* polishLetter(Qt::Key key) {
  for (const PolishLetter& letter : kPolishLetters)
    if (letter.key == key) return &letter;
  return nullptr;
}

}  // namespace

std::vector<RemoteKeyboard::Event> RemoteKeyboard::press(const MappedKey& key) {
  std::vector<Event> events;
  const Qt::KeyboardModifier modifier = modifierOf(key.key);
  if (modifier != Qt::NoModifier || key.key == Qt::Key_AltGr) {
    // Held until the next other key; pressed again while held, it changes nothing.
    const bool held = key.key == Qt::Key_AltGr ? altGr_ : held_.testFlag(modifier);
    if (!held) {
      events.push_back({QEvent::KeyPress, key.key, held_ | key.modifiers, {}});
      held_ |= modifier;
      altGr_ = altGr_ || key.key == Qt::Key_AltGr;
      heldKeys_.push_back(key.key);
    }
    return events;
  }
  if (key.key == Qt::Key_CapsLock) capsLock_ = !capsLock_;
  Qt::Key typedKey = key.key;
  QString text = key.text;
  // Caps Lock changes the letters only, and Shift turns it round.
  const bool letter = key.key >= Qt::Key_A && key.key <= Qt::Key_Z;
  const bool capital = held_.testFlag(Qt::ShiftModifier) != (letter && capsLock_);
  Qt::KeyboardModifiers modifiers = held_ | key.modifiers;
  const bool level3 = altGr_ || held_.testFlags(Qt::ControlModifier | Qt::AltModifier);
  if (const PolishLetter* polish = level3 ? polishLetter(key.key) : nullptr) {
    // Typed, not a shortcut: the layout takes AltGr (or Ctrl with Alt) for itself, and the key is
    // the capital's, as Qt gives a letter with no key of its own.
    const char16_t typed = capital ? polish->capital : polish->small;
    text = QString(QChar(typed));
    typedKey = static_cast<Qt::Key>(polish->capital);
    modifiers = (held_ & Qt::ShiftModifier) | key.modifiers;
  } else if (level3) {
    text.clear();  // AltGr with a key the layout types nothing with is Ctrl with Alt: a shortcut
    modifiers |= Qt::ControlModifier | Qt::AltModifier;
  } else if (held_.testAnyFlags(Qt::ControlModifier | Qt::AltModifier)) {
    text.clear();  // a shortcut, not typing
  } else if (const auto upper = shifted(key)) {
    if (capital) {
      text = QString(*upper);
      if (!letter) typedKey = static_cast<Qt::Key>(upper->unicode());  // Qt's keys of the signs
    }
  }
  events.push_back({QEvent::KeyPress, typedKey, modifiers, text});
  events.push_back({QEvent::KeyRelease, typedKey, modifiers, text});
  for (const Qt::Key heldKey : heldKeys_) {
    events.push_back({QEvent::KeyRelease, heldKey, held_, {}});
    held_ &= ~modifierOf(heldKey);
  }
  heldKeys_.clear();
  altGr_ = false;
  return events;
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
  // The main window's place, also before it is first shown: a message of the start waits there.
  const QRect place(window_.mapToGlobal(QPoint(0, 0)), window_.size());
  if (QScreen* screen = window_.screen(); screen != nullptr && platformHasScreen()) {
    // The screen's own pixels, as the operator sees them; platforms that keep the screen to
    // themselves (Wayland) give nothing.
    const QPoint at = place.topLeft() - screen->geometry().topLeft();
    const QPixmap shot = screen->grabWindow(0, at.x(), at.y(), place.width(), place.height());
    if (!shot.isNull() && shot.deviceIndependentSize().toSize() == place.size()) return shot.toImage();
  }
  return paintedPlace(place);
}

QImage ConsoleBridge::paintedPlace(const QRect& place) const {
  QImage picture(place.size(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  // The stacking as far as the program knows it: the main window lowest, an open pop-up on top,
  // below it the modal window, below that the active one.
  QWidget* const popup = QApplication::activePopupWidget();
  QWidget* const modal = QApplication::activeModalWidget();
  QWidget* const active = QApplication::activeWindow();
  std::vector<QWidget*> stack{&window_};
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &window_ && w != popup && w != modal && w != active) stack.push_back(w);
  for (QWidget* w : {active, modal, popup})
    if (w != nullptr && w != &window_ && std::find(stack.begin(), stack.end(), w) == stack.end())
      stack.push_back(w);
  QPainter painter(&picture);
  for (QWidget* w : stack) {
    if (!w->isVisible()) continue;
    const QRect shown(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (shown.intersects(place)) painter.drawPixmap(shown.topLeft() - place.topLeft(), w->grab());
  }
  return picture;
}

QWidget* ConsoleBridge::clickTarget(QPoint global) const {
  const auto under = [&](QWidget* window) -> QWidget* {
    QWidget* child = window->childAt(window->mapFromGlobal(global));
    return child != nullptr ? child : window;
  };
  if (QWidget* popup = QApplication::activePopupWidget()) {
    // An open pop-up (a drop-down list, a menu) takes every click, as it takes the mouse of a
    // local user: one on it reaches the item under the point, one beside it closes it.
    return popup->rect().contains(popup->mapFromGlobal(global)) ? under(popup) : popup;
  }
  const auto holds = [&](QWidget* window) {
    return window != nullptr && window->isVisible() && window->rect().contains(window->mapFromGlobal(global));
  };
  if (QWidget* modal = QApplication::activeModalWidget()) {
    // The windows behind a modal one take no click while it is open.
    return holds(modal) ? under(modal) : nullptr;
  }
  // The stacking of the windows is the window system's: the active window is in front, then
  // whichever the window system finds there.
  for (QWidget* window : {QApplication::activeWindow(), QApplication::topLevelAt(global), &window_}) {
    if (holds(window)) return under(window);
  }
  return nullptr;
}

QWidget* ConsoleBridge::keyTarget() const {
  // Where a local user's key goes: into an open pop-up, else the modal window, else the active
  // window; the main window when none of ours is active.
  QWidget* window = QApplication::activePopupWidget();
  if (window == nullptr) window = QApplication::activeModalWidget();
  if (window == nullptr) window = QApplication::activeWindow();
  if (window == nullptr) window = &window_;
  // Before the main window is shown (a message of the start waiting), keys reach only the box.
  if (!window->isVisible()) return nullptr;
  QWidget* focused = window->focusWidget();
  return focused != nullptr ? focused : window;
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
        // Positions are the main window's; it must be on the screen for them to mean anything.
        const QPoint point = window_.mapToGlobal(QPoint(at.x, at.y));
        // Before the main window is shown its place still holds what the screen shows there (a
        // message of the start).
        QWidget* target = clickTarget(point);
        if (target == nullptr) {
          dropped = true;
          return;
        }
        QWidget* window = target->window();
        QWindow* surface = window->windowHandle();
        if (surface == nullptr) {
          dropped = true;
          return;
        }
        // A click brings its window to the front and gives it the keys, as the window system does.
        if (QApplication::activePopupWidget() == nullptr && window != QApplication::activeWindow())
          window->activateWindow();
        // The press and the release go to the window, as the window system hands a local click
        // over, not to the widget hit: Qt then does what a local click does, from the window's own
        // handling on. The widget hit takes the focus when its focus policy takes clicks (a text
        // field the keyboard, a push button of a dialog the default), a press beside an open
        // pop-up closes it, and a right click asks for the context menu.
        const QPointF global(point);
        const QPointF local(surface->mapFromGlobal(point));
        const Qt::MouseButton b = button == MouseButton::Left ? Qt::LeftButton : Qt::RightButton;
        // The event queue owns posted events and frees them after delivery (or with the window).
        QCoreApplication::postEvent(
            surface, new QMouseEvent(QEvent::MouseButtonPress, local, global, b, b, Qt::NoModifier));
        QCoreApplication::postEvent(surface, new QMouseEvent(QEvent::MouseButtonRelease, local, global, b,
                                                             Qt::NoButton, Qt::NoModifier));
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
        QWidget* target = keyTarget();
        if (target == nullptr) {
          dropped = true;
          return;
        }
        // Each key a press and its release: none is left down past the key it applies to.
        for (const RemoteKeyboard::Event& e : keyboard_.press(*mapped))
          QCoreApplication::postEvent(target, new QKeyEvent(e.type, e.key, e.modifiers, e.text));
      },
      cancel);
  if (ran && dropped) log("KEY :" + std::to_string(virtualKey) + " pominięty");
}

}  // namespace pelorin
