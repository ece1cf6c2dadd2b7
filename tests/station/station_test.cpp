// The station with no window at all (a plain core application, no widgets): hall images to
// simulated controllers at the send timer's cadence, the status page served, the console's
// schedule requests answered and its picture requests closed.

#include "station/station.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/data_files.h"
#include "netsvc/console_fakes.h"
#include "sim_controller.h"
#include "support/event_pump.h"
#include "support/sim_marker.h"
#include "support/station_folder.h"
#include "support/station_timers.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

const test::TempFolder& home() {
  static const test::TempFolder folder;
  return folder;
}

void app() {
  static int argc = 1;
  static char name[] = "station_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* instance = [] {
    ::setenv("HOME", home().path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home().path() / "config").c_str(), 1);
    return new QCoreApplication(argc, argv);  // lives to the end of the process, as the program's does
  }();
  static_cast<void>(instance);
}

using test::pump;
using test::pumpUntil;

class HeadlessStation : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
    sims_ =
        sim::SimController::startOnOnePort(kAddresses, [](sim::SimControllerConfig& c) { c.replyPort = 0; });
    ASSERT_EQ(sims_.size(), 3U);
    ASSERT_TRUE(test::writeStationFolder(
        dir_.path(), {.settings = "WeatherHost=\nConsolePeersIP=\"127.0.0.1\"\n",
                      .timetable = test::StationTimetable::copyOf(PELORIN_DEMO_TIMETABLE)}));

    StationOptions options = test::loopbackStation(test::stationSettings(dir_.path()), sims_.front()->port());
    options.internetCheck = [] { return false; };  // never ask this machine's network
    station_ = std::make_unique<Station>(clock_, options);
    station_->start();
  }

  // The status page as its server serves it; empty when it could not be fetched.
  [[nodiscard]] std::string statusPage() const {
    httplib::Client client("127.0.0.1", station_->statusPort());
    const auto page = client.Get("/");
    return page && page->status == 200 ? page->body : std::string();
  }

  test::TempFolder dir_;
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  std::unique_ptr<Station> station_;
};

TEST_F(HeadlessStation, SendsHallImagesAtTheCadenceAndServesTheStatusPage) {
  StationTimers::send(*station_).start();  // as from the fifth main tick on
  pump(1500ms);

  // Strip A of each hall image on hall display 1: one image every nine 10 ms ticks.
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  for (const auto& d : sims_[0]->received())
    if (sim::leadingWord(d.bytes) == "ASCREEN") arrivals.push_back(d.at);
  ASSERT_GE(arrivals.size(), 6U);
  std::vector<double> periods;
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    periods.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
  std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2),
                   periods.end());
  const double median = periods[periods.size() / 2];
  EXPECT_GE(median, 85.0);
  EXPECT_LE(median, 120.0);
  int hall2 = 0;
  for (const auto& d : sims_[1]->received()) hall2 += sim::leadingWord(d.bytes) == "ASCREEN" ? 1 : 0;
  EXPECT_GE(hall2, 6);

  // The main timer has ticked meanwhile: the status page shows the bays' departures.
  ASSERT_NE(station_->statusPort(), 0);
  httplib::Client client("127.0.0.1", station_->statusPort());
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("DATA|2016|5|12|10|20|0|<br>"), std::string::npos) << page->body;
}

TEST_F(HeadlessStation, PausesNestAndTheLastOneGoneBringsTheTimersBackAsTheyWere) {
  QTimer& main = StationTimers::main(*station_);
  QTimer& send = StationTimers::send(*station_);
  ASSERT_TRUE(main.isActive());
  for (const bool sending : {false, true}) {
    SCOPED_TRACE(sending);
    if (sending) {
      send.start();
    } else {
      send.stop();
    }
    DisplayPause window = station_->pause();
    EXPECT_FALSE(main.isActive());
    EXPECT_FALSE(send.isActive());
    EXPECT_TRUE(StationTimers::info(*station_).isActive());  // the info bar is not the displays'
    {
      const DisplayPause upload = station_->pause();
      DisplayPause moved = std::move(window);
      window.reset();  // moved from: holds nothing
      window = std::move(moved);
    }
    EXPECT_FALSE(main.isActive());
    EXPECT_FALSE(send.isActive());
    window.reset();
    EXPECT_TRUE(main.isActive());
    EXPECT_EQ(send.isActive(), sending);
    window.reset();  // once only
    EXPECT_TRUE(main.isActive());
  }
  // The fifth main tick during a pause: the send timer comes with the pause's end, not before.
  send.stop();
  {
    const DisplayPause pause = station_->pause();
    for (int tick = 1; tick <= 5; ++tick) ASSERT_TRUE(QMetaObject::invokeMethod(&main, "timeout"));
    EXPECT_FALSE(send.isActive());
  }
  EXPECT_TRUE(main.isActive());
  EXPECT_TRUE(send.isActive());
}

// An upload started from the open preferences window holds the main timer; however it ends,
// the main timer runs again while the window stays open, and the send timer waits for the
// window. After the exit an upload's end sets nothing going.
TEST_F(HeadlessStation, AnUploadsEndSetsTheMainTimerGoingUnderTheWindowsPause) {
  QTimer& main = StationTimers::main(*station_);
  QTimer& send = StationTimers::send(*station_);
  send.stop();
  DisplayPause window = station_->pause();
  for (int upload = 1; upload <= 2; ++upload) {
    SCOPED_TRACE(upload);
    DisplayPause hold = station_->holdMainTimer();
    EXPECT_FALSE(main.isActive());
    hold.reset();
    EXPECT_TRUE(main.isActive());
    EXPECT_FALSE(send.isActive());
  }
  for (int tick = 1; tick <= 5; ++tick) ASSERT_TRUE(QMetaObject::invokeMethod(&main, "timeout"));
  EXPECT_FALSE(send.isActive());
  window.reset();
  EXPECT_TRUE(main.isActive());
  EXPECT_TRUE(send.isActive());

  window = station_->pause();
  DisplayPause hold = station_->holdMainTimer();
  station_->stopForExit();
  hold.reset();
  window.reset();
  EXPECT_FALSE(main.isActive());
  EXPECT_FALSE(send.isActive());
}

TEST_F(HeadlessStation, AfterTheExitNoPauseGoingStartsATimerOrSendsAnything) {
  StationTimers::send(*station_).start();
  DisplayPause window = station_->pause();
  EXPECT_FALSE(station_->ending());
  station_->stopForExit();
  EXPECT_TRUE(station_->ending());
  ControllerLink& link = station_->preferences().link;
  for (auto& s : sims_) {  // the exit's show statuses have all arrived: a marker follows them
    ASSERT_TRUE(test::markerThroughLink(link, *s));
    s->clearReceived();
  }
  window.reset();
  { const DisplayPause late = station_->pause(); }
  for (QTimer* t : {&StationTimers::main(*station_), &StationTimers::send(*station_),
                    &StationTimers::info(*station_), &StationTimers::speak(*station_)})
    EXPECT_FALSE(t->isActive());
  pump(1200ms);  // a main tick's time
  for (const auto& s : sims_) {
    ASSERT_TRUE(test::markerThroughLink(link, *s));
    EXPECT_TRUE(test::receivedButMarkers(*s).empty()) << s->address();
  }
}

TEST_F(HeadlessStation, TheConsoleAnswersScheduleRequestsAndClosesPictureRequests) {
  const std::uint16_t port = station_->consolePort();
  ASSERT_NE(port, 0);
  auto rozklad = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(PELORIN_DEMO_TIMETABLE, *rozklad).ok());
  const sHarmonogram expected = CreateHarmonogram(*rozklad, 3, 2016, 5, 12);
  ASSERT_GT(expected.Count, 0);

  // The reply is made on the window thread: the event loop runs while the client waits.
  const auto ask = [&](const TDataStart& head) {
    std::vector<std::uint8_t> got;
    bool closed = false;
    std::atomic<bool> finished = false;
    std::thread client([&] {
      test::ConsoleClient c(port);
      c.send(frameMessage(head));
      got = c.readAll(5s, &closed);
      finished = true;
    });
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 6000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    client.join();
    EXPECT_TRUE(closed);
    return got;
  };
  EXPECT_TRUE(ask({ProtoHarmo, CMD_Get, 3, 0, 0}) ==
              frameMessage({2, 1, 3, 0, 12}, test::scheduleBytes(expected)));
  // No window shows the station: there is no picture to send.
  EXPECT_TRUE(ask({ProtoJPG, CMD_Get, 0, 0, 0}).empty());
}

// A window whose drawing fails, and a reply display that fails: every failure is said.
struct FailingView final : StationView {
  void previewChanged(PreviewKind kind, int) override {
    throw std::runtime_error(kind == PreviewKind::Board ? "board preview gone" : "hall preview gone");
  }
  void recoverPreviews() override { throw std::runtime_error("previews gone"); }
  void settingsRead() override {}
  void infoTextChanged(InfoLabel, const QString&) override {}
  void internetChanged(bool) override {}
  void logAppended(const QString&) override {}
};

struct FailingReplyDisplay final : LinkObserver {
  void infoReceived(int) override {
    ++calls;
    throw std::runtime_error("information display gone");
  }
  std::atomic<int> calls = 0;
};

// A failure that comes again on every tick is said in the error log (and so on stderr) once; the
// steps after it still run.
TEST_F(HeadlessStation, AStepFailingOnEveryTickIsSaidOnce) {
  FailingView view;
  std::optional<Attachment> attached(station_->mainWindow().attachView(view));
  QTimer& main = StationTimers::main(*station_);
  QTimer& send = StationTimers::send(*station_);
  for (int minute = 1; minute <= 3; ++minute) {
    clock_.advance(std::chrono::minutes(1));
    ASSERT_TRUE(QMetaObject::invokeMethod(&main, "timeout"));
  }
  for (int tick = 0; tick < 3 * 9; ++tick) ASSERT_TRUE(QMetaObject::invokeMethod(&send, "timeout"));
  attached.reset();

  const QStringList expected = {
      QStringLiteral("Błąd w kroku \"previews\": previews gone"),
      QStringLiteral("Błąd w kroku \"board\": board preview gone"),
  };
  for (const QString& line : expected) EXPECT_EQ(station_->errorLog().count(line), 1) << line.toStdString();
  // Each distinct failure once: no line twice.
  const QStringList log = station_->errorLog();
  EXPECT_EQ(QStringList(log).removeDuplicates(), 0) << log.join(QLatin1Char('\n')).toStdString();
  // The main tick went on past the failing step: the status lines follow the clock.
  EXPECT_NE(statusPage().find("DATA|2016|5|12|10|23|0|<br>"), std::string::npos);
  // The hall images went out after the failing boards.
  EXPECT_TRUE(sims_[0]->waitForCount(1, 2s));
}

TEST_F(HeadlessStation, AFailureOfTheReplyHandlerIsSaidOnce) {
  FailingReplyDisplay display;
  const Station::PreferencesParts parts = station_->preferences();
  ControllerLink& link = parts.link;
  Attachment observed = link.AttachObserver(display);
  ASSERT_NE(station_->replyPort(), 0);
  sims_[0]->setReplyPort(station_->replyPort());
  parts.leds.LEDS[1].IPString.assign(sims_[0]->address());
  for (int asked = 1; asked <= 3; ++asked) {
    link.Send_GetInfo(1);
    QElapsedTimer t;
    t.start();
    while (display.calls < asked && t.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(display.calls, asked);
  }
  QCoreApplication::processEvents();
  observed.reset();
  EXPECT_EQ(station_->errorLog().join(QLatin1Char('\n')).toStdString(),
            "Błąd w kroku \"display replies\": Exception: information display gone");
}

// A socket of another program holding a port on loopback (the station's services are bound there
// too, or on every address, which overlaps).
class PortHolder {
 public:
  explicit PortHolder(int type) : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd_, 1) != 0) ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~PortHolder() { ::close(fd_); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// With the status page's, the console's and the reply port taken, each is said once in the error
// log (and so on stderr), with its port and the system's reason, and the displays are still driven.
TEST(StationPorts, TakenPortsAreSaidOnceAndTheRestRuns) {
  app();
  const PortHolder status(SOCK_STREAM), console(SOCK_STREAM), replies(SOCK_DGRAM);
  ASSERT_NE(status.port(), 0);
  ASSERT_NE(console.port(), 0);
  ASSERT_NE(replies.port(), 0);
  static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
  const auto sims =
      sim::SimController::startOnOnePort(kAddresses, [](sim::SimControllerConfig& c) { c.replyPort = 0; });
  ASSERT_EQ(sims.size(), 3U);
  const test::TempFolder dir;
  ASSERT_TRUE(test::writeStationFolder(dir.path(), {.settings = "WeatherHost=\n"}));
  StationOptions options = test::loopbackStation(test::stationSettings(dir.path()), sims.front()->port());
  options.statusPort = status.port();
  options.consolePort = console.port();
  options.link.listenPort = std::to_string(replies.port());
  ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
  options.internetCheck = [] { return false; };
  Station station(clock, options);
  station.start();
  StationTimers::send(station).start();
  pump(300ms);

  const auto port = [](std::uint16_t p) { return QString::number(p); };
  const QString expected[] = {
      "Nie potrafię otworzyć portu TCP " + port(status.port()) +
          " strony stanu (Address already in use); program działa bez strony stanu.",
      "Nie potrafię otworzyć portu TCP " + port(console.port()) +
          " konsoli zdalnej (Address already in use); program działa bez konsoli zdalnej.",
      "Nie potrafię otworzyć portu UDP " + port(replies.port()) +
          " odpowiedzi wyświetlaczy (Address already in use); program nie odbiera odpowiedzi wyświetlaczy.",
  };
  for (const QString& line : expected) EXPECT_EQ(station.errorLog().count(line), 1) << line.toStdString();
  EXPECT_EQ(station.errorLog().size(), 3) << station.errorLog().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(station.statusPort(), 0);
  EXPECT_EQ(station.consolePort(), 0);
  EXPECT_GT(sims[0]->receivedCount(), 0U) << "the hall images still go out";
}

// Displays that cannot be sent to (here: port 0, which the system refuses) are said in the error
// log, once per display however often the send timer tries, with the settings that hold them.
TEST(StationSends, AFailedSendIsSaidOncePerDisplay) {
  app();
  const test::TempFolder dir;
  ASSERT_TRUE(test::writeStationFolder(dir.path(), {.settings = "WeatherHost=\n"}));
  StationOptions options = test::loopbackStation(test::stationSettings(dir.path()), 0);
  ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
  options.internetCheck = [] { return false; };
  Station station(clock, options);
  station.start();
  QTimer& send = StationTimers::send(station);
  for (int tick = 0; tick < 3 * 9; ++tick) ASSERT_TRUE(QMetaObject::invokeMethod(&send, "timeout"));

  const QStringList said = station.errorLog().filter(QStringLiteral("Nie potrafię wysłać"));
  EXPECT_EQ(said,
            (QStringList{
                QStringLiteral("Nie potrafię wysłać danych na adres 127.0.0.50:0 (LED1_IP, LEDBIG1_IP): "
                               "Invalid argument."),
                QStringLiteral("Nie potrafię wysłać danych na adres 127.0.0.51:0 (LED2_IP, LEDBIG2_IP): "
                               "Invalid argument."),
            }))
      << station.errorLog().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace pelorin
