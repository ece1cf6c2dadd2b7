// The remote console driving a window on the offscreen platform, over loopback: the screenshot,
// clicks at a point, key presses, and the main window's own console with its settings.

#include "app/console_bridge.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <atomic>
#include <functional>
#include <thread>

#include "app/main_form.h"
#include "app/program.h"
#include "app/program_options.h"
#include "netsvc/console_fakes.h"
#include "netsvc/console_server.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_handover.h"
#include "support/fake_dialogs.h"
#include "support/station_folder.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using test::ConsoleClient;

QApplication& app() { return test::testApplication(); }

// Runs `client` on a thread of its own while this (window) thread processes events.
void whileServing(const std::function<void()>& client) {
  std::atomic<bool> done = false;
  std::thread t([&] {
    client();
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 20'000) test::processEventsFor(2ms);
  t.join();
  QCoreApplication::processEvents();  // events the client's messages posted
}

// A widget that notes the mouse presses and releases it receives, at its own coordinates.
class Target final : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<std::string> seen;

 protected:
  void mousePressEvent(QMouseEvent* e) override { note("press", e); }
  void mouseReleaseEvent(QMouseEvent* e) override { note("release", e); }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }

 private:
  void note(const char* what, QMouseEvent* e) {
    seen.push_back(std::string(what) + (e->button() == Qt::LeftButton ? " L " : " R ") +
                   std::to_string(e->position().toPoint().x()) + "," +
                   std::to_string(e->position().toPoint().y()));
  }
};

class ConsoleBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(320, 200);
    QPalette p = window_.palette();
    p.setColor(QPalette::Window, Qt::blue);
    window_.setPalette(p);
    window_.setAutoFillBackground(true);
    target_ = new Target(&window_);  // owned by the window
    target_->setGeometry(40, 30, 100, 60);
    edit_ = new QLineEdit(&window_);
    edit_->setGeometry(160, 30, 120, 24);
    ASSERT_TRUE(test::showAndWaitUntilDrawn(window_));
    edit_->setFocus();
    QCoreApplication::processEvents();

    ConsoleServerConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    ConsoleServer::Services s;
    s.window = &bridge_;
    s.handover = &handover_;
    s.schedules = &schedules_;
    s.log = log_.sink();
    server_ = ConsoleServer::start(config, std::move(s));
    ASSERT_NE(server_, nullptr);
    server_->setPeers(parseConsolePeers("127.0.0.1"));
  }
  void TearDown() override {
    handover_.shutDown();
    server_.reset();
  }

  // Sends the keys through the console, then a picture request answered after them, and serves
  // until it is answered: every key has reached the window by then.
  void sendKeys(const std::vector<std::uint16_t>& keys) {
    whileServing([&] {
      ConsoleClient client(server_->port());
      for (const std::uint16_t vk : keys) client.send({ProtoKey, 0, vk, 0, 0});
      client.send({ProtoJPG, CMD_Get, 0, 0, 0});  // answered after the keys
      client.readAll(10s);
    });
  }

  struct AppFirst {
    AppFirst() { app(); }
  } appFirst_;  // the application exists before the window
  QWidget window_;
  Target* target_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QtWindowThreadHandover handover_;
  TodaySchedules schedules_;
  test::LogLines log_;
  ConsoleBridge bridge_{window_, handover_, log_.sink()};
  std::unique_ptr<ConsoleServer> server_;
};

TEST_F(ConsoleBridgeTest, ScreenshotIsAJpegOfTheWindowsSize) {
  std::vector<std::uint8_t> reply;
  bool closed = false;
  whileServing([&] {
    ConsoleClient c(server_->port());
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});
    reply = c.readAll(10s, &closed);
  });
  EXPECT_TRUE(closed);
  ASSERT_GT(reply.size(), 16U);
  EXPECT_EQ(readBodyLength(std::span<const std::uint8_t, 4>(reply.data(), 4)), reply.size() - 4);
  EXPECT_EQ(readHead(std::span(reply).subspan(4)), (TDataStart{1, 1, 0, 0, 12}));
  const auto jpeg = std::span(reply).subspan(16);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG"));
  EXPECT_EQ(picture.size(), QSize(320, 200));
  // What the window shows: its blue background and the red target where it lies.
  const QColor background = picture.pixelColor(10, 150);
  const QColor red = picture.pixelColor(90, 60);
  EXPECT_GT(background.blue(), 200);
  EXPECT_LT(background.red(), 60);
  EXPECT_GT(red.red(), 200);
  EXPECT_LT(red.blue(), 60);
}

TEST_F(ConsoleBridgeTest, TwoClicksOnOneConnectionReachTheWidgetAtThePoint) {
  whileServing([&] {
    ConsoleClient c(server_->port());
    c.send({ProtoMouse, CMD_LMB_Click, 0, 0, (100U << 16) | 50U});
    c.send({ProtoMouse, CMD_RMB_Click, 0, 0, (41U << 16) | 31U});
    c.send({ProtoMouse, CMD_LMB_Click, 0, 0, (320U << 16) | 10U});  // just outside: dropped
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});                           // ends the connection after the clicks
    c.readAll(10s);
  });
  EXPECT_EQ(target_->seen,
            (std::vector<std::string>{"press L 60,20", "release L 60,20", "press R 1,1", "release R 1,1"}));
  const auto lines = log_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Kliknięcie poza oknem pominięte: 320,10"), lines.end());
}

// Counts the key presses and releases a control receives.
class KeyCounter final : public QObject {
 public:
  int presses = 0;
  int releases = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++presses;
    if (e->type() == QEvent::KeyRelease) ++releases;
    return false;
  }
};

TEST_F(ConsoleBridgeTest, KeyPressesAreTypedIntoTheFocusedControlAndNoneIsLeftDown) {
  KeyCounter keys;
  edit_->installEventFilter(&keys);
  whileServing([&] {
    ConsoleClient c(server_->port());
    for (std::uint16_t vk : {0x41, 0x42, 0x08, 0x43, 0x31, 0x20, 0x25, 0x2E, 0x10, 0x60, 0xBE, 0x61, 0x6E,
                             0xBD, 0x24, 0x2E, 0x23, 0x07})
      c.send({ProtoKey, 0, vk, 0, 0});
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});
    c.readAll(10s);
  });
  // a, b, Backspace, c, 1, Space, Left, Delete: "ac1 " with the cursor moved left and the space
  // deleted; Shift alone types nothing; numpad 0, ".", numpad 1, numpad ".", "-"; Home, Delete, End.
  EXPECT_EQ(edit_->text(), QStringLiteral("c10.1.-"));
  EXPECT_EQ(keys.presses, 17);  // the key with no counterpart never reaches it
  EXPECT_EQ(keys.releases, 17);
  edit_->removeEventFilter(&keys);
  const auto lines = log_.lines();
  for (const char* line : {"KEY :65 A", "KEY :16 \\x10", "KEY :7 pominięty"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// Notes the key presses it receives and keeps every key to itself (Tab moves no focus).
class KeyRecorder final : public QWidget {
 public:
  explicit KeyRecorder(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
  struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    friend bool operator==(const Press&, const Press&) = default;
  };
  std::vector<Press> presses;
  int releases = 0;
  std::vector<std::string> events;  // "+" a press, "-" a release, the key and its modifiers

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return QWidget::event(e);
    const auto* k = static_cast<QKeyEvent*>(e);
    const bool press = e->type() == QEvent::KeyPress;
    if (press)
      presses.push_back({k->key(), k->modifiers(), k->text()});
    else
      ++releases;
    events.push_back((press ? "+" : "-") + QKeySequence(k->key()).toString().toStdString() + " " +
                     QKeySequence(k->modifiers().toInt()).toString().toStdString() + k->text().toStdString());
    return true;
  }
};

void PrintTo(const KeyRecorder::Press& p, std::ostream* os) {
  *os << QKeySequence(p.key).toString().toStdString() << " (0x" << std::hex << p.key << std::dec << ")"
      << " modifiers 0x" << std::hex << p.modifiers.toInt() << std::dec << " \"" << p.text.toStdString()
      << "\"";
}

TEST_F(ConsoleBridgeTest, EachVirtualKeyArrivesAsItsQtKeyWithTheTextItTypes) {
  auto* recorder = new KeyRecorder(&window_);  // owned by the window
  recorder->setGeometry(40, 120, 100, 40);
  recorder->show();
  recorder->setFocus();
  QCoreApplication::processEvents();
  constexpr auto kNone = Qt::NoModifier;
  constexpr auto kPad = Qt::KeypadModifier;
  const struct {
    std::uint8_t vk;
    std::optional<Qt::Key> key;  // nothing: no counterpart, logged and dropped
    Qt::KeyboardModifier modifiers;
    const char* text;
  } cases[] = {
      // letters and digits
      {0x41, Qt::Key_A, kNone, "a"},
      {0x5A, Qt::Key_Z, kNone, "z"},
      {0x30, Qt::Key_0, kNone, "0"},
      {0x39, Qt::Key_9, kNone, "9"},
      // the numeric keypad
      {0x60, Qt::Key_0, kPad, "0"},
      {0x65, Qt::Key_5, kPad, "5"},
      {0x69, Qt::Key_9, kPad, "9"},
      {0x6A, Qt::Key_Asterisk, kPad, "*"},
      {0x6B, Qt::Key_Plus, kPad, "+"},
      {0x6D, Qt::Key_Minus, kPad, "-"},
      {0x6E, Qt::Key_Period, kPad, "."},
      {0x6F, Qt::Key_Slash, kPad, "/"},
      // function keys
      {0x70, Qt::Key_F1, kNone, ""},
      {0x7B, Qt::Key_F12, kNone, ""},
      {0x7C, Qt::Key_F13, kNone, ""},
      {0x87, Qt::Key_F24, kNone, ""},
      // punctuation as a US layout types it
      {0xBA, Qt::Key_Semicolon, kNone, ";"},
      {0xBB, Qt::Key_Equal, kNone, "="},
      {0xBC, Qt::Key_Comma, kNone, ","},
      {0xBD, Qt::Key_Minus, kNone, "-"},
      {0xBE, Qt::Key_Period, kNone, "."},
      {0xBF, Qt::Key_Slash, kNone, "/"},
      {0xC0, Qt::Key_QuoteLeft, kNone, "`"},
      {0xDB, Qt::Key_BracketLeft, kNone, "["},
      {0xDC, Qt::Key_Backslash, kNone, "\\"},
      {0xDD, Qt::Key_BracketRight, kNone, "]"},
      {0xDE, Qt::Key_Apostrophe, kNone, "'"},
      {0xE2, Qt::Key_Backslash, kNone, "\\"},
      // navigation
      {0x21, Qt::Key_PageUp, kNone, ""},
      {0x22, Qt::Key_PageDown, kNone, ""},
      {0x23, Qt::Key_End, kNone, ""},
      {0x24, Qt::Key_Home, kNone, ""},
      {0x25, Qt::Key_Left, kNone, ""},
      {0x26, Qt::Key_Up, kNone, ""},
      {0x27, Qt::Key_Right, kNone, ""},
      {0x28, Qt::Key_Down, kNone, ""},
      {0x2D, Qt::Key_Insert, kNone, ""},
      {0x2E, Qt::Key_Delete, kNone, "\x7f"},
      // editing keys
      {0x08, Qt::Key_Backspace, kNone, "\b"},
      {0x09, Qt::Key_Tab, kNone, "\t"},
      {0x0D, Qt::Key_Return, kNone, "\r"},
      {0x1B, Qt::Key_Escape, kNone, "\x1b"},
      {0x20, Qt::Key_Space, kNone, " "},
      // others Qt has a key for
      {0x14, Qt::Key_CapsLock, kNone, ""},
      {0x2C, Qt::Key_Print, kNone, ""},
      {0x5B, Qt::Key_Meta, Qt::MetaModifier, ""},
      {0x5D, Qt::Key_Menu, kNone, ""},
      {0x90, Qt::Key_NumLock, kNone, ""},
      {0xAF, Qt::Key_VolumeUp, kNone, ""},
      // no counterpart: mouse buttons, an IME key, unassigned codes
      {0x00, std::nullopt, kNone, ""},
      {0x01, std::nullopt, kNone, ""},
      {0x07, std::nullopt, kNone, ""},
      {0x15, std::nullopt, kNone, ""},
      {0x3A, std::nullopt, kNone, ""},
      {0x88, std::nullopt, kNone, ""},
      {0xFF, std::nullopt, kNone, ""},
  };
  std::vector<std::pair<int, KeyRecorder::Press>> expected;  // the code and its press
  for (const auto& c : cases)
    if (c.key) expected.push_back({c.vk, {*c.key, c.modifiers, QString::fromLatin1(c.text)}});
  whileServing([&] {
    ConsoleClient client(server_->port());
    for (const auto& c : cases) client.send({ProtoKey, 0, c.vk, 0, 0});
    client.send({ProtoJPG, CMD_Get, 0, 0, 0});  // answered after the keys
    client.readAll(10s);
  });
  ASSERT_EQ(recorder->presses.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(recorder->presses[i], expected[i].second) << "code " << expected[i].first;
  EXPECT_EQ(recorder->releases, static_cast<int>(expected.size()));
  const auto lines = log_.lines();
  for (const auto& c : cases) {
    const std::string dropped = "KEY :" + std::to_string(c.vk) + " pominięty";
    EXPECT_EQ(std::find(lines.begin(), lines.end(), dropped) != lines.end(), !c.key.has_value()) << int(c.vk);
  }
}

// A peer sends one key at a time: Shift, Ctrl and Alt are held from their own press until the
// next other key, which they apply to, and are let go right after it; Caps Lock turns capitals
// on for later letters until the next Caps Lock, and Shift turns it round. With Ctrl or Alt a key
// is a shortcut and types nothing.
TEST_F(ConsoleBridgeTest, RemoteModifiersApplyToTheNextKeyAndCapsLockToLaterLetters) {
  constexpr std::uint16_t kShift = 0x10, kRightShift = 0xA1, kCtrl = 0x11, kAlt = 0x12, kLeftAlt = 0xA4,
                          kCaps = 0x14;
  const struct {
    const char* what;
    std::vector<std::uint16_t> keys;
    const char* typed;
  } cases[] = {
      {"Shift, K, o", {kShift, 'K', 'O'}, "Ko"},
      {"two Shifts hold one", {kShift, kRightShift, 'K', 'O'}, "Ko"},
      {"the service code", {kShift, 'P', kShift, 'T', kShift, 'S', '2', '0'}, "PTS20"},
      {"Shift over a digit and signs",
       {kShift, '1', '2', kShift, 0xBD, kShift, 0xBA, kShift, 0xDE},
       "!2_:\""},
      {"Shift leaves the keypad", {kShift, 0x61, 0x62}, "12"},
      {"Caps Lock on and off", {kCaps, 'A', 'B', '1', 0xBD, kCaps, 'C'}, "AB1-c"},
      {"Shift under Caps Lock", {kCaps, kShift, 'A', 'B', kCaps, 'C'}, "aBc"},
      {"Ctrl types nothing", {'A', kCtrl, 'B', 'C'}, "ac"},
      {"Alt types nothing", {'A', kAlt, 'B', kLeftAlt, '1', 'C'}, "ac"},
      {"Ctrl and Shift type nothing", {'A', kCtrl, kShift, 'B', 'C'}, "ac"},
      {"Ctrl+A is a shortcut", {'A', 'B', kCtrl, 'A', 'Z'}, "z"},
  };
  for (const auto& c : cases) {
    edit_->clear();
    edit_->setFocus();
    sendKeys(c.keys);
    EXPECT_EQ(edit_->text().toStdString(), c.typed) << c.what;
  }

  // The events themselves: a modifier's press, the key with it, the key's release, and the
  // modifier's release; a second press of a held one makes no event.
  auto* recorder = new KeyRecorder(&window_);  // owned by the window
  recorder->setGeometry(40, 120, 100, 40);
  recorder->show();
  recorder->setFocus();
  QCoreApplication::processEvents();
  sendKeys({kShift, kCtrl, kRightShift, std::uint16_t{0x25}, std::uint16_t{'X'}});
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"+Shift Shift+", "+Control Ctrl+Shift+", "+Left Ctrl+Shift+",
                                      "-Left Ctrl+Shift+", "-Shift Ctrl+", "-Control ", "+X x", "-X x"}));
}

// A Polish station's keyboard types ą ć ę ł ń ó ś ź ż with AltGr (the right Alt) or Ctrl with Alt
// and a letter key, their capitals with Shift or Caps Lock. With any other key AltGr and Ctrl with
// Alt stay shortcuts, and Alt alone types no Polish letter.
TEST_F(ConsoleBridgeTest, AltGrOrCtrlWithAltTypesThePolishLetters) {
  constexpr std::uint16_t kShift = 0x10, kCtrl = 0x11, kAlt = 0x12, kLeftAlt = 0xA4, kAltGr = 0xA5,
                          kCaps = 0x14;
  const struct {
    const char* what;
    std::vector<std::uint16_t> keys;
    const char* typed;
  } cases[] = {
      {"AltGr and each letter",
       {kAltGr, 'A', kAltGr, 'C', kAltGr, 'E', kAltGr, 'L', kAltGr, 'N', kAltGr, 'O', kAltGr, 'S', kAltGr,
        'X', kAltGr, 'Z'},
       "ąćęłńóśźż"},
      {"Shift and AltGr in either order",
       {kShift, kAltGr, 'A', kAltGr, kShift, 'C', kShift, kAltGr, 'E',
        kAltGr, kShift, 'L', kShift, kAltGr, 'N', kShift, kAltGr, 'O',
        kShift, kAltGr, 'S', kShift, kAltGr, 'X', kShift, kAltGr, 'Z'},
       "ĄĆĘŁŃÓŚŹŻ"},
      {"Ctrl with Alt", {kCtrl, kAlt, 'L', kAlt, kCtrl, 'O', kCtrl, kLeftAlt, 'N'}, "łóń"},
      {"Ctrl with AltGr, as Windows sends AltGr", {kCtrl, kAltGr, 'S'}, "ś"},
      {"Ctrl, Shift and Alt", {kCtrl, kShift, kAlt, 'Z'}, "Ż"},
      {"Caps Lock, and Shift under it", {kCaps, kAltGr, 'E', kShift, kAltGr, 'E', kCaps, kAltGr, 'E'}, "Ęęę"},
      {"AltGr for the next key only", {kAltGr, 'A', 'A'}, "ąa"},
      {"AltGr with other keys types nothing",
       {kAltGr, 'B', kAltGr, '1', kAltGr, 0xBD, kAltGr, 0x20, 'C'},
       "c"},
      {"Ctrl with Alt and other keys types nothing", {kCtrl, kAlt, 'B', kAlt, kCtrl, 'U', 'C'}, "c"},
      {"Alt or Ctrl alone types no Polish letter", {kLeftAlt, 'A', kAlt, 'Z', kCtrl, 'L', 'C'}, "c"},
      {"Żory", {kShift, kAltGr, 'Z', 'O', 'R', 'Y'}, "Żory"},
      {"Wisła", {kShift, 'W', 'I', 'S', kAltGr, 'L', 'A'}, "Wisła"},
  };
  for (const auto& c : cases) {
    edit_->clear();
    edit_->setFocus();
    sendKeys(c.keys);
    EXPECT_EQ(edit_->text().toStdString(), c.typed) << c.what;
  }

  // The events: AltGr's press, the letter with the capital's key and without Ctrl or Alt (no
  // control takes it for a shortcut), and the releases; with another key, Ctrl with Alt.
  auto* recorder = new KeyRecorder(&window_);  // owned by the window
  recorder->setGeometry(40, 120, 100, 40);
  recorder->show();
  recorder->setFocus();
  QCoreApplication::processEvents();
  sendKeys({kAltGr, kShift, std::uint16_t{'L'}, kAltGr, std::uint16_t{'O'}, kAltGr, std::uint16_t{'B'}});
  // (A modifier key's own press carries its modifier, as Qt gives it: AltGr's is the group switch.)
  constexpr auto kAltGrItself = Qt::GroupSwitchModifier;
  const std::vector<KeyRecorder::Press> presses{
      {Qt::Key_AltGr, kAltGrItself, {}},
      {Qt::Key_Shift, Qt::ShiftModifier, {}},
      {0x141, Qt::ShiftModifier, QStringLiteral("Ł")},
      {Qt::Key_AltGr, kAltGrItself, {}},
      {Qt::Key_Oacute, Qt::NoModifier, QStringLiteral("ó")},
      {Qt::Key_AltGr, kAltGrItself, {}},
      {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, {}},
  };
  EXPECT_EQ(recorder->presses, presses);
  EXPECT_EQ(recorder->releases, static_cast<int>(presses.size()));
}

// Before the main window is first shown a message of the start may wait at its place: the remote
// operator sees the box there, not the hidden window, and answers it by a key or a click. With
// nothing of the program shown, a key reaches nothing.
TEST_F(ConsoleBridgeTest, BeforeTheWindowIsShownABoxAtItsPlaceIsSeenAndAnswered) {
  window_.hide();
  QCoreApplication::processEvents();
  const struct {
    const char* how;
    std::function<TDataStart(const QMessageBox&)> answer;
  } cases[] = {
      {"Enter",
       [](const QMessageBox&) {
         return TDataStart{ProtoKey, 0, 0x0D, 0, 0};
       }},
      {"a click on its OK",
       [&](const QMessageBox& box) {
         const QPoint at = window_.mapFromGlobal(box.buttons().front()->mapToGlobal(QPoint(5, 5)));
         return TDataStart{ProtoMouse, CMD_LMB_Click, 0, 0,
                           (static_cast<std::uint32_t>(at.x()) << 16) | static_cast<std::uint32_t>(at.y())};
       }},
  };
  for (const auto& c : cases) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pelorin"),
                    QStringLiteral("Wielkość pliku jest błędna."), QMessageBox::Ok, &window_);
    box.setWindowModality(Qt::ApplicationModal);
    ASSERT_TRUE(test::showAndWaitUntilDrawn(box));
    box.move(window_.mapToGlobal(QPoint(10, 10)));  // inside the window's place, not all of it
    QCoreApplication::processEvents();
    ASSERT_TRUE(QRect(10, 10, 300, 180).contains(QRect(QPoint(10, 10), box.size())))
        << box.width() << "x" << box.height();
    std::vector<std::uint8_t> reply;
    whileServing([&] {
      ConsoleClient client(server_->port());
      client.send({ProtoJPG, CMD_Get, 0, 0, 0});
      reply = client.readAll(10s);
    });
    QImage picture;
    ASSERT_GT(reply.size(), 16U) << c.how;
    ASSERT_TRUE(picture.loadFromData(reply.data() + 16, static_cast<int>(reply.size() - 16), "JPG")) << c.how;
    EXPECT_EQ(picture.size(), window_.size());
    // The box where it lies, nothing of the hidden window's blue anywhere.
    const QColor onBox = picture.pixelColor(15, 15);
    const QColor face = box.palette().color(QPalette::Window);
    EXPECT_NEAR(onBox.red(), face.red(), 24) << c.how;
    EXPECT_NEAR(onBox.blue(), face.blue(), 24) << c.how;
    for (const QPoint p : {QPoint(5, 5), QPoint(315, 195)}) {
      const QColor beside = picture.pixelColor(p);
      EXPECT_LT(beside.blue(), 60) << c.how;
    }

    whileServing([&] {
      ConsoleClient client(server_->port());
      client.send(c.answer(box));
      client.send({ProtoJPG, CMD_Get, 0, 0, 0});
      client.readAll(10s);
    });
    EXPECT_FALSE(box.isVisible()) << c.how;
  }

  whileServing([&] {
    ConsoleClient client(server_->port());
    client.send({ProtoKey, 0, 0x41, 0, 0});
    client.send({ProtoJPG, CMD_Get, 0, 0, 0});
    client.readAll(10s);
  });
  const auto lines = log_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "KEY :65 pominięty"), lines.end());
}

// Where a point of `w` lies in the window, as a click message carries it.
std::uint32_t clickAt(const QWidget& window, const QWidget& w, QPoint at) {
  const QPoint p = window.mapFromGlobal(w.mapToGlobal(at));
  return (static_cast<std::uint32_t>(p.x()) << 16) | static_cast<std::uint32_t>(p.y());
}
std::uint32_t clickAt(const QWidget& window, const QWidget& w) {
  return clickAt(window, w, w.rect().center());
}

// A remote click is the operator's mouse: what it hits takes the keyboard where a local click gives
// it (a text field), and the keyboard stays where it was where a local click leaves it (a widget
// that takes no focus). The keys after it land there.
TEST_F(ConsoleBridgeTest, ARemoteClickGivesTheKeyboardToWhatItHitsAsALocalClickDoes) {
  auto* other = new QLineEdit(&window_);  // owned by the window
  other->setGeometry(160, 60, 120, 24);
  other->show();
  const struct {
    const char* what;
    QWidget* clicked;
    QLineEdit* typedInto;
  } cases[] = {
      {"a click on the other field", other, other},
      {"a click on the first field", edit_, edit_},
      {"a click on a widget that takes no focus, after the first field's", target_, edit_},
  };
  for (const auto& c : cases) {
    edit_->clear();
    other->clear();
    whileServing([&] {
      ConsoleClient client(server_->port());
      client.send({ProtoMouse, CMD_LMB_Click, 0, 0, clickAt(window_, *c.clicked)});
      client.send({ProtoKey, 0, 0x41, 0, 0});
      client.send({ProtoKey, 0, 0x42, 0, 0});
      client.send({ProtoJPG, CMD_Get, 0, 0, 0});
      client.readAll(10s);
    });
    EXPECT_EQ(c.typedInto->text(), QStringLiteral("ab")) << c.what;
    QLineEdit* untouched = c.typedInto == edit_ ? other : edit_;
    EXPECT_TRUE(untouched->text().isEmpty()) << c.what;
  }
}

// In a dialog a remote click moves the keyboard and with it the default button as a local click
// does: after a click on a field Enter presses the dialog's default button, after a click on
// another push button (which it presses) Enter presses that one.
TEST_F(ConsoleBridgeTest, InADialogEnterPressesTheDefaultButtonThatARemoteClickLeaves) {
  QDialog dialog(&window_);
  dialog.setModal(true);
  auto* first = new QLineEdit(&dialog);  // the children are owned by the dialog
  first->setGeometry(10, 10, 200, 24);
  auto* second = new QLineEdit(&dialog);
  second->setGeometry(10, 40, 200, 24);
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setGeometry(10, 80, 100, 24);
  ok->setDefault(true);
  auto* other = new QPushButton(QStringLiteral("Inny"), &dialog);
  other->setGeometry(120, 80, 100, 24);
  int okPressed = 0, otherPressed = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++okPressed; });
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherPressed; });
  const struct {
    const char* what;
    QWidget* clicked;
    QString second;  // what the second field holds afterwards
    int okPressed;
    int otherPressed;
  } cases[] = {
      {"a click on the second field, x and Enter", second, QStringLiteral("x"), 1, 0},
      {"a click on \"Inny\", x and Enter", other, QString(), 0, 2},
  };
  for (const auto& c : cases) {
    first->clear();
    second->clear();
    okPressed = otherPressed = 0;
    dialog.setGeometry(QRect(window_.mapToGlobal(QPoint(20, 20)), QSize(280, 160)));
    ASSERT_TRUE(test::showAndWaitUntilDrawn(dialog)) << c.what;
    first->setFocus();
    QCoreApplication::processEvents();
    whileServing([&] {
      ConsoleClient client(server_->port());
      client.send({ProtoMouse, CMD_LMB_Click, 0, 0, clickAt(window_, *c.clicked)});
      client.send({ProtoKey, 0, 0x58, 0, 0});
      client.send({ProtoKey, 0, 0x0D, 0, 0});
      client.send({ProtoJPG, CMD_Get, 0, 0, 0});
      client.readAll(10s);
    });
    EXPECT_TRUE(first->text().isEmpty()) << c.what;
    EXPECT_EQ(second->text(), c.second) << c.what;
    EXPECT_EQ(okPressed, c.okPressed) << c.what;
    EXPECT_EQ(otherPressed, c.otherPressed) << c.what;
    dialog.hide();
  }
}

// A modal window in front (a dialog, a message box) takes the clicks on it and every key, as it
// takes a local user's; the windows behind it take no click.
TEST_F(ConsoleBridgeTest, AModalWindowTakesTheClicksOnItAndTheKeysAndBlocksTheWindowBehind) {
  QDialog modal;
  modal.setModal(true);
  auto* edit = new QLineEdit(&modal);  // owned by the dialog
  edit->setGeometry(10, 10, 100, 24);
  auto* button = new QPushButton(QStringLiteral("Przycisk"), &modal);
  button->setGeometry(10, 40, 100, 24);
  int clicked = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
  // Over the window's right half, not over the target.
  modal.setGeometry(QRect(window_.mapToGlobal(QPoint(160, 100)), QSize(140, 80)));
  ASSERT_TRUE(test::showAndWaitUntilDrawn(modal));
  edit->setFocus();
  QCoreApplication::processEvents();
  const QPoint onButton = window_.mapFromGlobal(button->mapToGlobal(button->rect().center()));
  ASSERT_TRUE(window_.rect().contains(onButton));
  whileServing([&] {
    ConsoleClient c(server_->port());
    c.send({ProtoMouse, CMD_LMB_Click, 0, 0, (100U << 16) | 50U});  // on the target behind: dropped
    c.send({ProtoKey, 0, 0x41, 0, 0});
    c.send({ProtoKey, 0, 0xBE, 0, 0});
    c.send({ProtoMouse, CMD_LMB_Click, 0, 0,
            (static_cast<std::uint32_t>(onButton.x()) << 16) | static_cast<std::uint32_t>(onButton.y())});
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});
    c.readAll(10s);
  });
  EXPECT_TRUE(target_->seen.empty());
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(edit->text(), QStringLiteral("a."));
  EXPECT_TRUE(edit_->text().isEmpty());
  const auto lines = log_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Kliknięcie poza oknem pominięte: 100,50"), lines.end());
}

// A bay's page list opened by a remote click is used and closed by remote input, as a local
// user would: keys and clicks reach the open list, not the window under it.
TEST_F(ConsoleBridgeTest, ARemoteClickOpensADropDownListThatRemoteInputUsesAndCloses) {
  auto* combo = new QComboBox(&window_);  // owned by the window
  combo->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  combo->setGeometry(160, 120, 120, 24);
  combo->show();
  const auto at = [](QPoint p) {
    return (static_cast<std::uint32_t>(p.x()) << 16) | static_cast<std::uint32_t>(p.y());
  };
  const std::uint32_t onCombo = at(QPoint(200, 132));
  // Where item `row` of the open list lies, in the window's coordinates.
  const auto onItem = [&](int row) {
    QAbstractItemView* view = combo->view();
    const QRect r = view->visualRect(view->model()->index(row, 0));
    return at(window_.mapFromGlobal(view->viewport()->mapToGlobal(r.center())));
  };
  const auto send = [&](const std::vector<TDataStart>& messages) {
    whileServing([&] {
      ConsoleClient c(server_->port());
      for (const auto& m : messages) c.send(m);
      c.send({ProtoJPG, CMD_Get, 0, 0, 0});  // answered after the messages before it
      c.readAll(10s);
    });
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  const TDataStart esc{ProtoKey, 0, 0x1B, 0, 0};
  const TDataStart down{ProtoKey, 0, 0x28, 0, 0};
  const TDataStart enter{ProtoKey, 0, 0x0D, 0, 0};
  const struct {
    const char* what;
    std::function<std::vector<TDataStart>()> input;  // sent while the list is open
    int index;                                       // the combo's choice afterwards
  } cases[] = {
      {"Esc closes it unchanged", [&] { return std::vector{esc}; }, 1},
      {"arrows and Enter choose",
       [&] {
         return std::vector{down, down, enter};
       },
       3},
      {"a click on an item chooses it",
       [&] {
         return std::vector<TDataStart>{{ProtoMouse, CMD_LMB_Click, 0, 0, onItem(0)}};
       },
       0},
      {"a click beside it closes it unchanged",
       [&] {
         return std::vector<TDataStart>{{ProtoMouse, CMD_LMB_Click, 0, 0, at(QPoint(20, 180))}};
       },
       1},
  };
  for (const auto& c : cases) {
    combo->setCurrentIndex(1);
    send({{ProtoMouse, CMD_LMB_Click, 0, 0, onCombo}});
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << c.what << ": the click opens the list";
    // A person looks at the list before choosing: a release this soon after the opening click
    // would be taken for the end of that click.
    QElapsedTimer looking;
    looking.start();
    while (looking.elapsed() < QApplication::doubleClickInterval() + 100)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    send(c.input());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.what;
    EXPECT_EQ(combo->currentIndex(), c.index) << c.what;
  }
  EXPECT_TRUE(target_->seen.empty());
}

// The station opens its console at creation and serves the peers of its settings once they are
// read, with the main window attached; ending the station stops it.
// The station and its main window, the console on a free loopback port; the settings list 127.0.0.1.
struct MainWindowWithConsole {
  MainWindowWithConsole() {
    app();
    // The peers quoted (";" starts a comment in the file); empty but well-formed data files, so
    // no message box at start.
    EXPECT_TRUE(test::writeStationFolder(
        dir.path(), {.settings = "WeatherHost=\nConsolePeersIP=\"127.0.0.1; nie-adres\"\n",
                     .timetable = test::StationTimetable::allZero()}));
    // Nothing listens on port 9: the test looks only at the console.
    StationOptions options = test::loopbackStation(test::stationSettings(dir.path()), 9);
    options.internetCheck = [] { return false; };
    station = std::make_unique<Station>(clock, options);
    form = std::make_unique<TMainForm>(station->mainWindow());
  }
  const test::TempFolder dir;
  ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
  std::unique_ptr<Station> station;
  std::unique_ptr<TMainForm> form;
};

TEST(MainWindowConsole, ServesTheSchedulesToThePeersOfTheSettings) {
  MainWindowWithConsole run;
  auto& form = run.form;
  auto& station = run.station;
  const std::uint16_t port = station->consolePort();
  ASSERT_NE(port, 0);

  std::size_t before = 99;
  whileServing([&] {
    ConsoleClient c(port);
    c.send({ProtoHarmo, CMD_Get, 1, 0, 0});
    c.closedWithin(3s, &before);
  });
  EXPECT_EQ(before, 0U) << "nobody is served before the settings are read";

  station->start();
  std::vector<std::uint8_t> reply;
  whileServing([&] {
    ConsoleClient c(port);
    c.send({ProtoHarmo, CMD_Get, 1, 0, 0});
    reply = c.readAll(5s);
  });
  EXPECT_EQ(reply.size(), 4U + 12U + sizeof(sHarmonogram));
  // The console's lines reach the log a turn at a time, a moment later.
  QElapsedTimer waited;
  waited.start();
  while (!station->mainWindow().logLines().contains(QStringLiteral("Wysyłamy harmonogram nr:1")) &&
         waited.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const QStringList lines = station->mainWindow().logLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("ConsolePeersIP: pominięto \"nie-adres\"")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Wysyłamy harmonogram nr:1")));

  form.reset();
  station.reset();
  ConsoleClient late(port);
  EXPECT_FALSE(late.connected());
}

TEST(MainWindowConsole, ABaysPageListOpenedRemotelyIsChosenFromAndClosedRemotely) {
  MainWindowWithConsole run;
  TMainForm& form = *run.form;
  Station& station = *run.station;
  ASSERT_NE(station.consolePort(), 0);
  station.start();
  form.show();
  QCoreApplication::processEvents();
  auto* combo = form.findChild<QComboBox*>(QStringLiteral("ccPeron5"));
  ASSERT_NE(combo, nullptr);
  const QPoint c = combo->mapTo(&form, combo->rect().center());
  const TDataStart open{ProtoMouse, CMD_LMB_Click, 0, 0,
                        (static_cast<std::uint32_t>(c.x()) << 16) | static_cast<std::uint32_t>(c.y())};
  const auto send = [&](std::vector<TDataStart> messages) {
    whileServing([&] {
      ConsoleClient client(station.consolePort());
      for (const auto& m : messages) client.send(m);
      client.send({ProtoJPG, CMD_Get, 0, 0, 0});
      client.readAll(10s);
    });
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  send({open});
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  send({{ProtoKey, 0, 0x28, 0, 0}, {ProtoKey, 0, 0x0D, 0, 0}});  // Down, Enter
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(combo->currentIndex(), 1);
  send({open});
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  send({{ProtoKey, 0, 0x1B, 0, 0}});  // Esc
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(combo->currentIndex(), 1);
}

// The program as the entry point composes it, its console on loopback for 127.0.0.1.
struct ProgramWithConsole {
  ProgramWithConsole() {
    app();
    EXPECT_TRUE(
        test::writeStationFolder(dir.path(), {.settings = "WeatherHost=\nConsolePeersIP=\"127.0.0.1\"\n",
                                              .timetable = test::StationTimetable::allZero()}));
    // Nothing listens on port 9: the test looks only at the windows.
    ProgramOptions options = test::programOptions(dir.path(), 9, boxes, files);
    options.exitQuestion = [] { return true; };
    program = std::make_unique<Program>(clock, options);
    program->start();
    EXPECT_TRUE(test::showAndWaitUntilDrawn(program->form()));
  }
  ~ProgramWithConsole() {
    program->form().close();
    program.reset();
  }
  const test::TempFolder dir;
  ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
  testing::FakeMessageBoxes boxes;
  testing::FakeFileDialogs files;
  std::unique_ptr<Program> program;
};

// An operator at another station: clicks and keys on a connection of its own, on a thread of its
// own, looking at the program between them (through the window thread, as at a screen) while
// the window thread runs the windows, the modal ones in their own event loops included.
class RemoteOperator {
 public:
  explicit RemoteOperator(Program& program) : program_(program), client_(program.station().consolePort()) {}
  ~RemoteOperator() {
    // Whatever a failed step left open is closed, so the window thread's loops end.
    (void)look([] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
      return true;
    });
  }

  // Window thread: where `widget`'s point `at` (its centre by default) lies in the main window.
  [[nodiscard]] QPoint inMainWindow(const QWidget& widget, std::optional<QPoint> at = {}) const {
    return program_.form().mapFromGlobal(widget.mapToGlobal(at.value_or(widget.rect().center())));
  }
  void click(QPoint inMainWindow) {
    EXPECT_TRUE(inMainWindow.x() >= 0 && inMainWindow.y() >= 0);
    client_.send({ProtoMouse, CMD_LMB_Click, 0, 0,
                  (static_cast<std::uint32_t>(inMainWindow.x()) << 16) |
                      static_cast<std::uint32_t>(inMainWindow.y())});
  }
  void key(std::uint16_t virtualKey) { client_.send({ProtoKey, 0, virtualKey, 0, 0}); }

  // Runs `f` on the window thread and gives back what it found.
  template <typename F>
  auto look(F f) -> decltype(f()) {
    decltype(f()) seen{};
    program_.station().mainWindow().handover().runAndWait([&] { seen = f(); });
    return seen;
  }
  bool waitUntil(const std::function<bool()>& seen) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      if (look(seen)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  Program& program_;
  ConsoleClient client_;
};

// "Opcje" -> "Preferencje" by remote clicks; the preferences window is open once it returns true.
bool openPreferencesRemotely(RemoteOperator& op, Program& p) {
  auto* bar = p.form().findChild<QMenuBar*>();
  auto* opcje = p.form().findChild<QMenu*>(QStringLiteral("Opcje"));
  auto* preferencje = p.form().findChild<QAction*>(QStringLiteral("Preferencje"));
  if (bar == nullptr || opcje == nullptr || preferencje == nullptr) return false;
  op.click(op.look([&] { return op.inMainWindow(*bar, bar->actionGeometry(opcje->menuAction()).center()); }));
  if (!op.waitUntil([&] { return QApplication::activePopupWidget() == opcje; })) return false;
  op.click(op.look([&] { return op.inMainWindow(*opcje, opcje->actionGeometry(preferencje).center()); }));
  return op.waitUntil([&] {
    return QApplication::activeModalWidget() == &p.preferencesWindow() && p.preferencesWindow().isVisible();
  });
}

TEST(ProgramRemoteConsole, OpensThePreferencesWindowAndClosesItAgain) {
  ProgramWithConsole run;
  Program& p = *run.program;
  const struct {
    const char* how;
    std::function<void(RemoteOperator&)> close;
  } cases[] = {
      {"Escape", [](RemoteOperator& op) { op.key(0x1B); }},
      {"a click on \"Wyjdź\"",
       [&](RemoteOperator& op) {
         op.click(op.look([&] {
           auto* exit = p.preferencesWindow().findChild<QPushButton*>(QStringLiteral("btnWyjdz"));
           return exit != nullptr ? op.inMainWindow(*exit) : QPoint(-1, -1);
         }));
       }},
  };
  for (const auto& c : cases) {
    whileServing([&] {
      RemoteOperator op(p);
      if (!openPreferencesRemotely(op, p)) {
        ADD_FAILURE() << c.how << ": the preferences window did not open";
        return;
      }
      c.close(op);
      EXPECT_TRUE(op.waitUntil([&] {
        return !p.preferencesWindow().isVisible() && QApplication::activeModalWidget() == nullptr;
      })) << c.how;
    });
  }
}

// In the preferences window a remote click on a field gives it the keys: the letters typed after it
// land there, not in the control that had the keyboard when the window opened.
TEST(ProgramRemoteConsole, KeysLandInTheFieldOfThePreferencesThatARemoteClickHit) {
  ProgramWithConsole run;
  Program& p = *run.program;
  TFormPrefs& prefs = p.preferencesWindow();
  auto* advanced = prefs.findChild<QPushButton*>(QStringLiteral("btnAdvanced"));
  auto* signature = prefs.findChild<QLineEdit*>(QStringLiteral("eSygnatura"));
  auto* host = prefs.findChild<QLineEdit*>(QStringLiteral("eHost"));
  ASSERT_TRUE(advanced != nullptr && signature != nullptr && host != nullptr);
  whileServing([&] {
    RemoteOperator op(p);
    if (!openPreferencesRemotely(op, p)) {
      ADD_FAILURE() << "the preferences window did not open";
      return;
    }
    const QWidget* before = op.look([&] { return prefs.focusWidget(); });
    const QString hostBefore = op.look([&] { return host->text(); });
    op.click(op.look([&] { return op.inMainWindow(*advanced); }));  // the wide layout, with the fields
    if (!op.waitUntil([&] { return signature->isVisible(); })) {
      ADD_FAILURE() << "the wide layout did not open";
      return;
    }
    op.click(op.look([&] { return op.inMainWindow(*signature); }));
    op.key(0x41);
    op.key(0x42);
    EXPECT_TRUE(op.waitUntil([&] { return signature->text() == QStringLiteral("ab"); }))
        << op.look([&] { return signature->text().toStdString(); });
    EXPECT_EQ(op.look([&] { return prefs.focusWidget(); }), signature);
    EXPECT_NE(before, signature);
    EXPECT_EQ(op.look([&] { return host->text(); }), hostBefore);
    op.key(0x1B);
    EXPECT_TRUE(op.waitUntil([&] { return !prefs.isVisible(); }));
  });
}

TEST(ProgramRemoteConsole, AnswersAMessageBox) {
  ProgramWithConsole run;
  Program& p = *run.program;
  const QString text =
      QStringLiteral("Brak dostępu do sieci Internet, niestety parametr temperatury jest niedostępny.");
  const auto box = [&]() -> QMessageBox* {
    auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return b != nullptr && b->isVisible() && b->text() == text ? b : nullptr;
  };
  const struct {
    const char* how;
    std::function<void(RemoteOperator&)> answer;
  } cases[] = {
      {"Enter", [](RemoteOperator& op) { op.key(0x0D); }},
      {"a click on its OK",
       [&](RemoteOperator& op) {
         op.click(op.look([&] {
           QMessageBox* b = box();
           return b != nullptr && !b->buttons().isEmpty() ? op.inMainWindow(*b->buttons().front())
                                                          : QPoint(-1, -1);
         }));
       }},
  };
  if (!platformHasScreen()) {
    // Nobody could see the box: it is said in the error log and waits for no answer.
    whileServing([&] {
      RemoteOperator op(p);
      op.click(
          op.look([&] { return op.inMainWindow(*p.form().findChild<QLabel*>(QStringLiteral("lTemp"))); }));
      EXPECT_TRUE(op.waitUntil([&] { return p.station().errorLog().join(QChar(u'\n')).contains(text); }));
      EXPECT_EQ(op.look([] { return QApplication::activeModalWidget(); }), nullptr);
    });
    return;
  }
  for (const auto& c : cases) {
    whileServing([&] {
      RemoteOperator op(p);
      op.click(
          op.look([&] { return op.inMainWindow(*p.form().findChild<QLabel*>(QStringLiteral("lTemp"))); }));
      if (!op.waitUntil([&] { return box() != nullptr; })) {
        ADD_FAILURE() << c.how << ": the message box did not open";
        return;
      }
      c.answer(op);
      EXPECT_TRUE(op.waitUntil([&] { return QApplication::activeModalWidget() == nullptr; })) << c.how;
    });
  }
}

}  // namespace
}  // namespace pelorin
