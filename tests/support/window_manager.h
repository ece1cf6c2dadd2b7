#pragma once
// A window manager on the test's X server, as a station's desktop has one: openbox, which draws a
// minimise button on every window whatever the window asks for. The test starts it and stops it;
// it is ready once it owns the screen (the ICCCM selection WM_S0) and has taken a window of the
// test's own under its management (given it a WM_STATE), both polled, not guessed.
//
// Beside it, a client of the X server of the test's own, apart from the program's connection: it
// asks the window manager to minimise a window as the manager's button or a pager does (the ICCCM
// WM_CHANGE_STATE message) and reads the state the manager gives a window (WM_STATE).

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace pelorin::test {

class XClient {
 public:
  // ICCCM window states.
  static constexpr std::uint32_t kNormalState = 1;
  static constexpr std::uint32_t kIconicState = 3;

  XClient() : connection_(xcb_connect(nullptr, &screenNumber_)) {
    if (xcb_connection_has_error(connection_) != 0) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_ && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem > 0) root_ = it.data->root;
  }
  ~XClient() { xcb_disconnect(connection_); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  [[nodiscard]] bool connected() const { return xcb_connection_has_error(connection_) == 0 && root_ != 0; }

  // Whether a window manager owns the screen.
  [[nodiscard]] bool windowManagerRuns() {
    const xcb_atom_t selection = atom("WM_S" + std::to_string(screenNumber_));
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr),
        &std::free);
    return owner != nullptr && owner->owner != XCB_NONE;
  }

  // The frame the window manager gives `window` (its _NET_FRAME_EXTENTS), or none yet.
  [[nodiscard]] std::optional<QMargins> frameExtents(std::uint32_t window) {
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
        &std::free);
    if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16)
      return std::nullopt;
    std::uint32_t v[4];  // left, right, top, bottom
    std::memcpy(v, xcb_get_property_value(reply.get()), sizeof v);
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
  }

  // Where the top-left corner of `window`'s inside lies on the screen.
  [[nodiscard]] std::optional<QPoint> onRoot(std::uint32_t window) {
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(connection_,
                                        xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr),
        &std::free);
    if (reply == nullptr) return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
  }

  // A window of this client's own, not mapped yet; the window manager manages it once it gives it
  // a state.
  [[nodiscard]] std::uint32_t makeProbe() {
    const xcb_window_t probe = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 16, 16, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection_);
    return probe;
  }
  void map(std::uint32_t window, bool shown) {
    if (shown)
      xcb_map_window(connection_, window);
    else
      xcb_unmap_window(connection_, window);
    xcb_flush(connection_);
  }
  void destroy(std::uint32_t window) {
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
  }

  // Asks the window manager to minimise `window` (a top-level window of a client).
  void minimise(std::uint32_t window) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_CHANGE_STATE");
    message.data.data32[0] = kIconicState;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

  // The state the window manager gives `window`: kNormalState, kIconicState, or 0 without one.
  [[nodiscard]] std::uint32_t wmState(std::uint32_t window) {
    const xcb_atom_t state = atom("WM_STATE");
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, state, state, 0, 2),
                               nullptr),
        &std::free);
    if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
  }

 private:
  xcb_atom_t atom(const std::string& name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr),
        &std::free);
    return reply != nullptr ? reply->atom : XCB_NONE;
  }

  int screenNumber_ = 0;
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
};

// openbox on the display of DISPLAY, for as long as the object lives.
class WindowManager {
 public:
  // Starts it and waits until it owns the screen (at most 20 s); `error` says why it did not.
  [[nodiscard]] bool start(XClient& x, std::string& error) {
    process_.setProgram(QStringLiteral("openbox"));
    process_.setArguments({QStringLiteral("--sm-disable")});
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start();
    if (!process_.waitForStarted(10'000)) {
      error = "openbox did not start: " + process_.errorString().toStdString();
      return false;
    }
    const auto ended = [&] {
      if (process_.state() == QProcess::Running) return false;
      error = "openbox ended at its start, exit code " + std::to_string(process_.exitCode());
      return true;
    };
    if (!QTest::qWaitFor([&] { return ended() || x.windowManagerRuns(); }, 20'000) || ended()) {
      if (error.empty()) error = "openbox did not take the screen within 20 s";
      return false;
    }
    // It owns the screen before it takes windows, and a window mapped while it is still starting
    // may go unanswered: ready once a window of the test's own is under its management, mapped
    // anew each time the manager has not answered it for a while.
    const std::uint32_t probe = x.makeProbe();
    QElapsedTimer waited;
    waited.start();
    bool manages = false;
    while (!manages && !ended() && waited.elapsed() < 20'000) {
      x.map(probe, true);
      manages = QTest::qWaitFor([&] { return x.wmState(probe) == XClient::kNormalState; }, 250);
      if (!manages) x.map(probe, false);
    }
    x.destroy(probe);
    if (!manages && error.empty()) error = "openbox did not manage a new window within 20 s";
    return manages;
  }
  ~WindowManager() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

 private:
  QProcess process_;
};

}  // namespace pelorin::test
