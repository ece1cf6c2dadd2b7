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
#include "platform/ini_file.h"
#include "platform/replace_file.h"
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

// A burst of distinct failures (peers, addresses, files) fills the minute's lines and the rest
// are held back; the log is not deaf afterwards: a minute later a new failure is said, after the
// count of those held back, and so is one held back that comes again. Months of new failures
// keep being said.
TEST_F(HeadlessStation, TheErrorLogSaysABoundedRateAndNeverGoesDeaf) {
  const auto line = [](int n) { return QStringLiteral("Błąd w kroku \"peer\": failure %1").arg(n); };
  const auto failure = [](int n) { return "failure " + std::to_string(n); };
  const int burst = static_cast<int>(Station::kFailuresPerMinute) + 50;
  const qsizetype atStart = station_->errorLog().size();
  for (int n = 1; n <= burst; ++n) station_->reportFailure("peer", failure(n));
  QStringList log = station_->errorLog().mid(atStart);
  EXPECT_EQ(log.size(), static_cast<qsizetype>(Station::kFailuresPerMinute)) << log.join('\n').toStdString();
  EXPECT_EQ(log.last(), line(static_cast<int>(Station::kFailuresPerMinute)));

  clock_.advance(std::chrono::minutes(1));
  station_->reportFailure("peer", failure(burst));  // held back before: said now
  station_->reportFailure("peer", failure(1));      // said before: never again
  station_->reportFailure("later", "a new failure");
  log = station_->errorLog().mid(atStart + static_cast<qsizetype>(Station::kFailuresPerMinute));
  EXPECT_EQ(log,
            (QStringList{QStringLiteral("Wstrzymane błędy: 50 (dziennik zapisuje najwyżej 30 nowych błędów "
                                        "na minutę; każdy z nich zostanie zapisany, gdy wystąpi ponownie)."),
                         line(burst), QStringLiteral("Błąd w kroku \"later\": a new failure")}));

  // Far more distinct failures than one minute's, spread over hours: every one is said.
  const qsizetype before = station_->errorLog().size();
  for (int n = 1; n <= 300; ++n) {
    if (n % 10 == 0) clock_.advance(std::chrono::minutes(1));
    station_->reportFailure("hourly", failure(n));
  }
  EXPECT_EQ(station_->errorLog().size() - before, 300);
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

struct LevelsSeen final : LinkObserver {
  void levelsReceived(int) override { ++replies; }
  int replies = 0;
};

std::string hexOf(const LightTable& levels) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t l : levels) out += kHex[l >> 4], out += kHex[l & 15];
  return out;
}

// Brightness levels outside 1..64, stored or replied by a controller, reach neither a controller
// nor the settings: a stored one takes its position's default, a replied one leaves the old level;
// each is said once, and no other setting changes (the start writes nothing, the exit writes every
// value as it was read).
TEST(StationLevels, NoLevelOutside1To64IsSentOrSaved) {
  app();
  LightTable fromTwoHundred{};
  for (std::size_t i = 0; i < fromTwoHundred.size(); ++i)
    fromTwoHundred[i] = static_cast<std::uint8_t>(200 + i);
  LightTable oneTooBright{};
  for (std::size_t i = 0; i < oneTooBright.size(); ++i) oneTooBright[i] = static_cast<std::uint8_t>(30 + i);
  oneTooBright[7] = 65;
  LightTable oneTooBrightTaken = oneTooBright;
  oneTooBrightTaken[7] = 8;  // the seeded level stays
  const LightTable seeded{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const struct {
    const char* name;
    const char* stored;                 // Light01 in the settings file; empty: as the first run wrote it
    std::optional<LightTable> replied;  // what controller 1 answers GPWMTAB with, asked twice
    LightTable expected;
    const char* said;
  } cases[] = {
      {"a stored level 0 and one of 65", "00020304050607080941", std::nullopt, seeded,
       "Light01 (poziomy jasności spoza 1..64 (na pozycjach 1: 0, 10: 65); przyjęto tam poziomy domyślne)"},
      {"a reply of levels 200..215", "", fromTwoHundred, seeded,
       "Wyświetlacz nr 1 (127.0.0.50) podał w tabeli jasności poziomy spoza 1..64 (pozycja: poziom 1: 200, "
       "2: 201, 3: 202, 4: 203, 5: 204, 6: 205, 7: 206, 8: 207, 9: 208, 10: 209, 11: 210, 12: 211, 13: 212, "
       "14: 213, 15: 214, 16: 215); tych poziomów nie przyjęto, zostały poprzednie."},
      {"a reply with one level of 65", "", oneTooBright, oneTooBrightTaken,
       "Wyświetlacz nr 1 (127.0.0.50) podał w tabeli jasności poziomy spoza 1..64 (pozycja: poziom 8: 65); "
       "tych poziomów nie przyjęto, zostały poprzednie."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempFolder dir;
    static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
    const auto sims = sim::SimController::startOnOnePort(kAddresses, [&](sim::SimControllerConfig& sc) {
      sc.replyPort = 0;
      if (c.replied) sc.levels = *c.replied;
    });
    ASSERT_EQ(sims.size(), 3U);
    ASSERT_TRUE(test::writeStationFolder(dir.path(), {.settings = "WeatherHost=\n"}));
    StationOptions options = test::loopbackStation(test::stationSettings(dir.path()), sims.front()->port());
    options.internetCheck = [] { return false; };
    ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
    const auto ini = test::stationSettings(dir.path()) / "PelorinZBR.ini";
    {
      // The first run writes every value; then the operator's own.
      Station first(clock, options);
      first.start();
      ASSERT_TRUE(first.saveSettings());
    }
    IniContents all = parseIni(readWholeFile(ini).value_or(""),
                               std::array<std::string_view, 4>{"text", "number", "switch", "bytes"});
    all.sections["switch"]["RunOnStartWindows"] = "0";
    all.sections["number"]["cbOFF"] = "21";
    if (*c.stored != '\0') all.sections["bytes"]["Light01"] = c.stored;
    ASSERT_FALSE(replaceFile(ini, formatIni(all)));
    const std::string before = readWholeFile(ini).value_or("");

    Station station(clock, options);
    station.start();
    EXPECT_EQ(readWholeFile(ini), before) << "nothing written at start";
    const Station::PreferencesParts parts = station.preferences();
    LevelsSeen seen;
    const Attachment observed = parts.link.AttachObserver(seen);
    if (c.replied) {
      sims[0]->setReplyPort(station.replyPort());
      for (int asked = 1; asked <= 2; ++asked) {
        parts.link.Send_GetPoziomyJasnosci(1);
        ASSERT_TRUE(test::pumpUntil([&] { return seen.replies == asked; }));
      }
    }
    EXPECT_EQ(parts.leds.LEDS[1].LightLevels, c.expected);
    EXPECT_EQ(station.errorLog().filter(QString::fromUtf8(c.said)).size(), 1)
        << station.errorLog().join(QLatin1Char('\n')).toStdString();

    // Sent as the hour's push sends it: the controller now holds the table.
    parts.link.SendPoziomyJasnosci(1);
    ASSERT_TRUE(test::pumpUntil([&] { return sims[0]->levels() == c.expected; }));

    ASSERT_TRUE(station.saveSettings());
    IniContents saved = parseIni(readWholeFile(ini).value_or(""),
                                 std::array<std::string_view, 4>{"text", "number", "switch", "bytes"});
    EXPECT_EQ(saved.sections["bytes"]["Light01"], hexOf(c.expected));
    saved.sections["bytes"]["Light01"] = all.sections["bytes"]["Light01"];
    EXPECT_EQ(saved.sections, all.sections) << "every other value as it was";
  }
}

}  // namespace
}  // namespace pelorin
