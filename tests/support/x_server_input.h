#pragma once
// An operator's keyboard and mouse at the X server the tests run on (its XTEST extension, on a
// connection of its own): the server routes each key to the window that has its focus and each
// click to the window under the pointer, and the program hears them as it hears a person's. Also
// whether a window manager has taken the server, which window has the server's focus, and whether
// the program has read every key and click sent so far.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QPoint>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace pelorin::test {

// Keys by their X keysyms.
inline constexpr std::uint32_t XKeyTab = 0xFF09;
inline constexpr std::uint32_t XKeyEscape = 0xFF1B;
inline constexpr std::uint32_t XKeySpace = 0x0020;

class XServerInput final : public QAbstractNativeEventFilter {
 public:
  // The server that DISPLAY names, when it is reachable and has XTEST; none otherwise. The
  // application must exist: what it reads from the server is watched.
  static std::unique_ptr<XServerInput> open() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
      xcb_disconnect(c);
      return nullptr;
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
      xcb_disconnect(c);
      return nullptr;
    }
    return std::unique_ptr<XServerInput>(new XServerInput(c));
  }
  ~XServerInput() override {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_disconnect(c_);
  }
  XServerInput(const XServerInput&) = delete;
  XServerInput& operator=(const XServerInput&) = delete;

  // Whether a window manager has taken the server: it names its check window on the root window.
  [[nodiscard]] bool windowManagerRuns() const {
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) return false;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply.get()) == 4;
  }

  // The window that has the server's keyboard focus.
  [[nodiscard]] std::uint32_t focusWindow() const {
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return reply ? reply->focus : 0;
  }

  // A key tapped: pressed and let go at once. False when the keyboard has no key for `keysym`.
  bool key(std::uint32_t keysym) {
    const auto code = keycode(keysym);
    if (!code) return false;
    ++keysSent_;
    xcb_test_fake_input(c_, XCB_KEY_PRESS, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
    return true;
  }

  // The pointer moved to `global` and the left button tapped there.
  void click(QPoint global) {
    ++clicksSent_;
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                        static_cast<std::int16_t>(global.x()), static_cast<std::int16_t>(global.y()), 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
  }

  // Whether the program has read the press of every key and click sent so far (it takes a press
  // in the same turn of its event loop as it reads it).
  [[nodiscard]] bool allRead() const { return keysRead_ == keysSent_ && buttonsRead_ == clicksSent_; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int kind = event->response_type & 0x7F;
    if (kind == XCB_KEY_PRESS) ++keysRead_;
    // A press of the button may come as a core event and through the input extension, and there
    // for more than one device: all of them carry the press's time.
    std::optional<std::uint32_t> buttonTime;
    if (kind == XCB_BUTTON_PRESS) buttonTime = reinterpret_cast<const xcb_button_press_event_t*>(event)->time;
    if (kind == XCB_GE_GENERIC && inputExtension_ != 0) {
      const auto* head = static_cast<const ExtensionEventHead*>(message);
      if (head->extension == inputExtension_ && head->eventType == XIButtonPress) buttonTime = head->time;
    }
    if (buttonTime && buttonTime != lastButtonTime_) {
      ++buttonsRead_;
      lastButtonTime_ = buttonTime;
    }
    return false;
  }

 private:
  // The head of an input-extension event as the server sends it.
  struct ExtensionEventHead {
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t deviceId;
    std::uint32_t time;
  };
  static_assert(sizeof(ExtensionEventHead) == 16);
  static constexpr std::uint16_t XIButtonPress = 4;

  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  template <typename T>
  using Reply = std::unique_ptr<T, Free>;

  explicit XServerInput(xcb_connection_t* c)
      : c_(c), root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {
    const char* name = "XInputExtension";
    const Reply<xcb_query_extension_reply_t> input(xcb_query_extension_reply(
        c_, xcb_query_extension(c_, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name),
        nullptr));
    if (input && input->present != 0) inputExtension_ = input->major_opcode;
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  [[nodiscard]] xcb_atom_t atom(const char* name) const {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  [[nodiscard]] std::optional<xcb_keycode_t> keycode(std::uint32_t keysym) const {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!map || map->keysyms_per_keycode == 0) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int k = 0; k < count; ++k)
      if (syms[k * map->keysyms_per_keycode] == keysym)
        return static_cast<xcb_keycode_t>(setup->min_keycode + k);
    return std::nullopt;
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  std::uint8_t inputExtension_ = 0;  // its major opcode
  int keysSent_ = 0;
  int clicksSent_ = 0;
  int keysRead_ = 0;  // window thread, as the two below
  int buttonsRead_ = 0;
  std::optional<std::uint32_t> lastButtonTime_;
};

}  // namespace pelorin::test
