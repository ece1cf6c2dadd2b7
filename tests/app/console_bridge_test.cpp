// The remote console driving a window on the offscreen platform, over loopback: the screenshot,
// clicks at a point, key presses, and the main window's own console with its settings.

#include "app/console_bridge.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <atomic>
#include <functional>
#include <thread>

#include "app/main_form.h"
#include "netsvc/console_fakes.h"
#include "netsvc/console_server.h"
#include "platform/qt_handover.h"
#include "platform/temp_folder.h"
#include "support/station_folder.h"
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
  while (!done && timer.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    for (std::uint16_t vk : {0x41, 0x42, 0x08, 0x43, 0x31, 0x20, 0x25, 0x2E, 0x10, 0x60})
      c.send({ProtoKey, 0, vk, 0, 0});
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});
    c.readAll(10s);
  });
  // a, b, Backspace, c, 1, Space, Left, Delete: "ac1 " with the cursor moved left and the space deleted.
  EXPECT_EQ(edit_->text(), QStringLiteral("ac1"));
  EXPECT_EQ(keys.presses, 8);  // the two keys not taken never reach it
  EXPECT_EQ(keys.releases, 8);
  edit_->removeEventFilter(&keys);
  const auto lines = log_.lines();
  for (const char* line : {"KEY :65 A", "KEY :16 \\x10", "KEY :16 pominięty", "KEY :96 pominięty"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(ConsoleBridgeTest, InputWhileAModalWindowIsOpenIsDropped) {
  QDialog modal;  // in front of the window, as a message box would be
  modal.setModal(true);
  modal.show();
  QCoreApplication::processEvents();
  whileServing([&] {
    ConsoleClient c(server_->port());
    c.send({ProtoMouse, CMD_LMB_Click, 0, 0, (100U << 16) | 50U});
    c.send({ProtoKey, 0, 0x41, 0, 0});
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});
    c.readAll(10s);
  });
  EXPECT_TRUE(target_->seen.empty());
  EXPECT_TRUE(edit_->text().isEmpty());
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

TEST(VirtualKeys, TheKeysTheConsoleTakes) {
  const struct {
    std::uint8_t vk;
    std::optional<Qt::Key> key;
    const char* text;
  } cases[] = {
      {0x41, Qt::Key_A, "a"},         {0x5A, Qt::Key_Z, "z"},          {0x30, Qt::Key_0, "0"},
      {0x39, Qt::Key_9, "9"},         {0x0D, Qt::Key_Return, "\r"},    {0x1B, Qt::Key_Escape, "\x1b"},
      {0x09, Qt::Key_Tab, "\t"},      {0x08, Qt::Key_Backspace, "\b"}, {0x20, Qt::Key_Space, " "},
      {0x2E, Qt::Key_Delete, "\x7f"}, {0x25, Qt::Key_Left, ""},        {0x26, Qt::Key_Up, ""},
      {0x27, Qt::Key_Right, ""},      {0x28, Qt::Key_Down, ""},        {0x70, Qt::Key_F1, ""},
      {0x7B, Qt::Key_F12, ""},        {0x7C, std::nullopt, ""},        {0x10, std::nullopt, ""},
      {0x60, std::nullopt, ""},       {0x61, std::nullopt, ""},        {0xFF, std::nullopt, ""},
      {0x00, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto mapped = mapVirtualKey(c.vk);
    ASSERT_EQ(mapped.has_value(), c.key.has_value()) << int(c.vk);
    if (!mapped) continue;
    EXPECT_EQ(mapped->key, *c.key) << int(c.vk);
    EXPECT_EQ(mapped->text, QString::fromLatin1(c.text)) << int(c.vk);
  }
}

// The station opens its console at creation and serves the peers of its settings once they are
// read, with the main window attached; ending the station stops it.
// The station and its main window, the console on a free loopback port; the settings list 127.0.0.1.
struct MainWindowWithConsole {
  MainWindowWithConsole() {
    app();
    // The peers quoted (";" starts a comment in the file); empty but well-formed data files, so
    // no message box at start.
    EXPECT_TRUE(test::writeStationFolder(dir.path(),
                                         {.settings = "WeatherHost=\nConsolePeersIP=\"127.0.0.1; nie-adres\"\n",
                                          .timetable = test::StationTimetable::allZero()}));
    // Nothing listens on port 9: the test looks only at the console.
    const StationOptions options = test::loopbackStation(test::stationSettings(dir.path()), 9);
    station = std::make_unique<Station>(clock, options);
    form = std::make_unique<TMainForm>(*station);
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
  ASSERT_NE(station->console(), nullptr);
  const std::uint16_t port = station->console()->port();

  std::size_t before = 99;
  whileServing([&] {
    ConsoleClient c(port);
    c.send({ProtoHarmo, CMD_Get, 1, 0, 0});
    c.closedWithin(3s, &before);
  });
  EXPECT_EQ(before, 0U) << "nobody is served before the settings are read";

  station->infoBar().Internet = [] { return false; };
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
  while (!station->logLines().contains(QStringLiteral("Wysyłamy harmonogram nr:1")) && waited.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const QStringList lines = station->logLines();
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
  ASSERT_NE(station.console(), nullptr);
  station.infoBar().Internet = [] { return false; };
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
      ConsoleClient client(station.console()->port());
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

}  // namespace
}  // namespace pelorin
