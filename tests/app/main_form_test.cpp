// The main window in-process on the offscreen platform, against simulated controllers.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/program.h"
#include "app/program_options.h"
#include "core/data_files.h"
#include "platform/autostart.h"
#include "platform/ini_settings_store.h"
#include "sim_controller.h"
#include "support/station_folder.h"
#include "support/station_timers.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QApplication& app() { return test::testApplication(); }

using test::pump;
using test::pumpUntil;

std::string word(const sim::ReceivedDatagram& d) { return sim::leadingWord(d.bytes); }

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override { start(""); }
  void TearDown() override {
    for (const auto& box : boxes_.shown)
      ADD_FAILURE() << "a box nobody expected: " << box.title << ": " << box.text;
  }

  // Starts the window with `settings` added to the settings file's text values.
  void start(const std::string& settings) {
    app();
    static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
    sims_ = sim::SimController::startOnOnePort(kAddresses, [](sim::SimControllerConfig& c) {
      c.replyPort = 0;  // the window's replies are not looked at here
    });
    ASSERT_EQ(sims_.size(), 3U);
    ASSERT_TRUE(test::writeStationFolder(
        dir_.path(), {.settings = settings.empty() ? std::string("WeatherHost=\n") : settings,
                      .timetable = test::StationTimetable::copyOf(PELORIN_DEMO_TIMETABLE)}));

    ProgramOptions options = test::programOptions(dir_.path(), sims_.front()->port(), boxes_, files_);
    StationOptions& station = options.station;
    if (resolve_) station.link.resolve = resolve_;
    station.internetCheck = [this] { return online_; };  // never ask this machine's network
    options.exitQuestion = [this] { return exitAnswer_; };
    program_ = std::make_unique<Program>(clock_, options);
    form_ = &program_->form();
    station_ = &program_->station();
    program_->start();
    form_->show();
  }

  [[nodiscard]] std::vector<std::string> words(int n) const {
    std::vector<std::string> out;
    for (const auto& d : sims_[static_cast<std::size_t>(n - 1)]->received()) out.push_back(word(d));
    return out;
  }
  // Strips A and B (the upper half) that hall display n received.
  [[nodiscard]] int upperStrips(int n) const {
    int count = 0;
    for (const auto& w : words(n)) count += w == "ASCREEN" || w == "BSCREEN" ? 1 : 0;
    return count;
  }
  [[nodiscard]] bool received(int n, const std::string& word) const {
    const auto w = words(n);
    return std::find(w.begin(), w.end(), word) != w.end();
  }
  // Sends a marker datagram to hall displays 1 and 2 after everything the program sent so far,
  // and waits for both: what did not arrive before it was not sent.
  void waitForMarker() {
    static constexpr std::uint8_t marker[] = {'M', 'A', 'R', 'K', 'E', 'R', 0, 0};
    for (const char* host : {"127.0.0.50", "127.0.0.51"})
      ASSERT_TRUE(station_->preferences().link.SendDatagram(host, marker));
    ASSERT_TRUE(pumpUntil([this] { return received(1, "MARKER") && received(2, "MARKER"); }));
  }
  // The line of the status page that starts with `head`, as of a main tick now; empty when none.
  [[nodiscard]] std::string statusLine(const std::string& head) const {
    EXPECT_TRUE(QMetaObject::invokeMethod(&StationTimers::main(*station_), "timeout"));
    httplib::Client client("127.0.0.1", station_->statusPort());
    const auto page = client.Get("/");
    if (!page) return {};
    const auto at = page->body.find(head);
    return at == std::string::npos ? std::string() : page->body.substr(at, page->body.find("<br>", at) - at);
  }
  [[nodiscard]] std::string settingsText() const {
    std::ifstream in(dir_.path() / "settings" / "PelorinZBR.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::TempFolder dir_;
  testing::FakeMessageBoxes boxes_;  // a box shown fails the test in TearDown
  testing::FakeFileDialogs files_;
  NameResolve resolve_;     // unset: the system's resolver
  bool online_ = true;      // the internet test's answer
  bool exitAnswer_ = true;  // the exit question's answer
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  std::unique_ptr<Program> program_;
  TMainForm* form_ = nullptr;
  Station* station_ = nullptr;
};

TEST_F(MainFormTest, BayComboChoosesTheBoardPageAndIsStoredAtExit) {
  auto* combo = form_->findChild<QComboBox*>(QStringLiteral("ccPeron4"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 5);
  EXPECT_EQ(combo->itemText(4), QStringLiteral("Najbliższy kurs"));
  combo->setCurrentIndex(1);  // "Zegar"
  EXPECT_EQ(station_->mainWindow().buffers().LEDS[4].ShowType, 1);

  EXPECT_TRUE(form_->close());
  const IniSettingsStore stored(QString::fromStdString((dir_.path() / "settings").string()));
  EXPECT_EQ(stored.readNumber("ccPeron4").value, 1U);
}

TEST_F(MainFormTest, OpensCentredWithOnlyTheSystemMenuAndTheCloseBox) {
  const Qt::WindowFlags flags = form_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));  // the title bar holds what is named here
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  // Centred along each side the screen has room for; along one it has not (the offscreen
  // platform's screen is 800 by 600) the window's left or top edge is the screen's, so that its
  // title bar and menus stay on it.
  const QRect frame = form_->frameGeometry();
  const QRect area = form_->screen()->availableGeometry();
  const QPoint offCentre = frame.center() - area.center();
  if (frame.width() <= area.width()) {
    EXPECT_LE(std::abs(offCentre.x()), 1) << offCentre.x();
  } else {
    EXPECT_EQ(frame.left(), area.left());
  }
  if (frame.height() <= area.height()) {
    EXPECT_LE(std::abs(offCentre.y()), 1) << offCentre.y();
  } else {
    EXPECT_EQ(frame.top(), area.top());
  }
}

TEST_F(MainFormTest, DateAndTimeLabelsUseTheStationsFormatsWhateverTheLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto* date = form_->findChild<QLabel*>(QStringLiteral("lData"));
  auto* time = form_->findChild<QLabel*>(QStringLiteral("lZegar"));
  ASSERT_NE(date, nullptr);
  ASSERT_NE(time, nullptr);
  pumpUntil([&] { return time->text() != QStringLiteral("---"); });  // the info-bar timer's first tick
  QLocale::setDefault(saved);
  EXPECT_EQ(date->text(), QStringLiteral("12.05.2016"));  // it also goes onto the boards' clock line
  EXPECT_EQ(time->text(), QStringLiteral("10:20:00"));
  EXPECT_EQ(station_->mainWindow().renderer().inputs.infoBar.lData, u"12.05.2016");
}

TEST_F(MainFormTest, CaptionEndsInTheOwnAddressInTheDisplayNetwork) {
  EXPECT_TRUE(form_->windowTitle().endsWith(QStringLiteral(" IP:127.0.0.1")))
      << form_->windowTitle().toStdString();
}

TEST_F(MainFormTest, StartWithTheSessionRunsTheProgramInItsDataFolder) {
  // The settings file given at start has no start switch: reading it wrote the entry already.
  const AutostartEntry entry(AutostartEntry::defaultConfigHome());
  ASSERT_EQ(entry.remove(), std::error_code{});
  station_->preferences().runOpenRegistry(true);
  std::ifstream in(entry.file());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nPath=" + (dir_.path() / "data").string() + "\n"), std::string::npos)
      << text.str();
  station_->preferences().runOpenRegistry(false);
  EXPECT_FALSE(entry.exists());
}

TEST_F(MainFormTest, AnEntryThatCannotBeAddedIsSaidOnceAndNotShownAsThere) {
  namespace fs = std::filesystem;
  const AutostartEntry entry(AutostartEntry::defaultConfigHome());
  fs::remove_all(entry.folder());
  std::ofstream(entry.folder()) << "a file where the autostart folder should be";
  const auto said = [this] {
    return station_->errorLog().filter(QStringLiteral("Nie potrafię dodać wpisu")).size();
  };
  for (int attempt = 0; attempt < 2; ++attempt) station_->preferences().runOpenRegistry(true);
  EXPECT_EQ(said(), 1) << station_->errorLog().join('\n').toStdString();
  EXPECT_FALSE(station_->preferences().settings.cbStartWindows);
  fs::remove(entry.folder());
}

// A display network that is not three octets is replaced by the default for the addresses; the
// own address in the caption comes from the same network.
class MalformedNetworkTest : public MainFormTest {
 protected:
  void SetUp() override { start("WeatherHost=\nDisplayNetwork=127.0.0.\n"); }
};

TEST_F(MalformedNetworkTest, CaptionUsesTheNetworkTheAddressesUse) {
  EXPECT_EQ(station_->mainWindow().buffers().LEDS[1].IPString.utf8(), "127.0.0.50");
  EXPECT_TRUE(form_->windowTitle().endsWith(QStringLiteral(" IP:127.0.0.1")))
      << form_->windowTitle().toStdString();
}

TEST_F(MainFormTest, TheFifthMainTickLeavesARunningSendTimerAlone) {
  StationTimers::main(*station_).stop();  // its ticks are driven by hand below
  // The first tick is a new day and hour: its pushes wait, processing events meanwhile.
  ASSERT_TRUE(QMetaObject::invokeMethod(&StationTimers::main(*station_), "timeout"));
  StationTimers::send(*station_).start();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 8) {
  }  // most of the current 10 ms step passes, without the event loop
  for (int tick = 2; tick <= 5; ++tick)
    ASSERT_TRUE(QMetaObject::invokeMethod(&StationTimers::main(*station_), "timeout"));
  EXPECT_TRUE(StationTimers::send(*station_).isActive());
  // Restarting it would begin the step anew and delay the hall image by up to 10 ms.
  EXPECT_LT(StationTimers::send(*station_).remainingTime(), 5);
}

TEST_F(MainFormTest, AnsweringNoSendsNothingAndSavesNothing) {
  ASSERT_TRUE(pumpUntil([this] { return received(1, "SHOWNOP") && received(2, "SHOWNOP"); }))
      << "the first tick's push went out";
  for (auto& s : sims_) s->clearReceived();
  const std::string before = settingsText();
  exitAnswer_ = false;
  EXPECT_FALSE(form_->close());
  waitForMarker();
  for (int n = 1; n <= 2; ++n) {
    for (const auto& w : words(n)) EXPECT_NE(w, "SHOWDT") << n;
  }
  EXPECT_EQ(settingsText(), before);
  EXPECT_TRUE(StationTimers::main(*station_).isActive());
}

TEST_F(MainFormTest, AnsweringYesStopsTheTimersThenSwitchesBothHallDisplaysToTheClock) {
  StationTimers::send(*station_).start();  // as from the fifth main tick on
  const auto pushedAndDrawn = [this](int n) { return received(n, "SHOWNOP") && received(n, "DSCREEN"); };
  ASSERT_TRUE(pumpUntil([&] { return pushedAndDrawn(1) && pushedAndDrawn(2); }))
      << "the first hour push and strips went out";
  for (auto& s : sims_) s->clearReceived();
  EXPECT_TRUE(form_->close());
  EXPECT_FALSE(StationTimers::main(*station_).isActive());
  EXPECT_FALSE(StationTimers::send(*station_).isActive());
  waitForMarker();

  // Four show-status datagrams in the order address 1, 1, 2, 2, and nothing after them. The
  // controllers' threads stamp the arrivals, so times are compared with some slack; the waits
  // between the two sends to one address are far longer than that.
  constexpr auto slack = 20ms;
  std::array<std::vector<std::chrono::steady_clock::time_point>, 3> shows;
  std::vector<std::chrono::steady_clock::time_point> others;
  for (int n = 1; n <= 3; ++n) {
    for (const auto& d : sims_[static_cast<std::size_t>(n - 1)]->received()) {
      if (word(d) == "SHOWDT") {
        shows[static_cast<std::size_t>(n - 1)].push_back(d.at);
      } else if (word(d) != "MARKER") {
        others.push_back(d.at);
      }
    }
  }
  ASSERT_EQ(shows[0].size(), 2U);
  ASSERT_EQ(shows[1].size(), 2U);
  EXPECT_TRUE(shows[2].empty());
  EXPECT_GE(shows[0][1] - shows[0][0], 40ms);  // 51 passes of at least 1 ms between the two
  EXPECT_GE(shows[1][1] - shows[1][0], 40ms);
  EXPECT_LE(shows[0][1], shows[1][0] + slack);  // address 1 twice, then address 2
  for (const auto at : others)
    EXPECT_LE(at, shows[0][0] + slack) << "a datagram after the exit's show status";
}

// Departure minute and timetable slot of every entry of bays 1..9.
std::vector<std::pair<int, int>> entries(const sHarmonogram& h) {
  std::vector<std::pair<int, int>> out;
  for (int i = 1; i <= h.count(); ++i) out.emplace_back(h.entry(i).time, h.entry(i).RozkladPos);
  return out;
}

TEST_F(MainFormTest, MidnightRebuildsTodaysSchedulesForTheNewDay) {
  const auto owner = std::make_unique<sRozklad>();
  sRozklad& timetable = *owner;
  ASSERT_TRUE(LoadRozklad(dir_.path() / "data" / "Rozklad.ZBR", timetable).ok());
  // Saturday 14 May 2016 and Pentecost Sunday: the two days' schedules differ.
  const auto scheduleOf = [&](int day) {
    std::vector<std::vector<std::pair<int, int>>> bays;
    for (int bay = 1; bay <= 9; ++bay)
      bays.push_back(entries(CreateHarmonogram(timetable, bay, 2016, 5, day)));
    return bays;
  };
  const auto shown = [&] {
    std::vector<std::vector<std::pair<int, int>>> bays;
    for (int bay = 1; bay <= 9; ++bay) bays.push_back(entries(*station_->todaySchedules().slot(bay)));
    return bays;
  };
  ASSERT_NE(scheduleOf(14), scheduleOf(15));

  const auto the14th = scheduleOf(14);
  const auto the15th = scheduleOf(15);
  clock_.set(fromCivil(2016, 5, 14, 23, 59, 58));
  EXPECT_TRUE(pumpUntil([&] { return shown() == the14th; }))
      << "a tick on the 14th: a new day against the 12th";
  clock_.set(fromCivil(2016, 5, 15, 0, 0, 0));
  EXPECT_TRUE(pumpUntil([&] { return shown() == the15th; }));
}

// Hall display 1 is set up by a name that the name server never answers for.
class SilentNameServerTest : public MainFormTest {
 protected:
  void SetUp() override {
    resolve_ = [gate = gate_](const std::string&) {
      ++gate->asked;
      std::unique_lock lock(gate->mutex);
      gate->cv.wait(lock, [&] { return gate->released; });
      return std::optional<in_addr>{};
    };
    start("WeatherHost=\nLEDBIG1_IP=hall-one.station\n");
  }
  void TearDown() override {
    MainFormTest::TearDown();
    std::lock_guard lock(gate_->mutex);
    gate_->released = true;
    gate_->cv.notify_all();
  }
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::atomic<int> asked = 0;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(SilentNameServerTest, TheOtherHallDisplaysImagesGoOnMeanwhile) {
  StationTimers::send(*station_).start();
  pump(300ms);
  sims_[1]->clearReceived();
  // One image every 90 ms, strips A and B of it among its four; a send waiting on this name server
  // would hold the window thread for good and leave none.
  EXPECT_TRUE(pumpUntil([&] { return upperStrips(2) >= 4 * 2; })) << upperStrips(2);
  EXPECT_GT(gate_->asked.load(), 0) << "the sends to hall display 1 ask for its name meanwhile";
}

// A name that cannot be found is said once in the error log, with the setting that holds it.
class UnknownNameTest : public MainFormTest {
 protected:
  void SetUp() override {
    resolve_ = [](const std::string&) { return std::optional<in_addr>{}; };
    start("WeatherHost=\nLEDBIG2_IP=nowhere.station\n");
  }
};

TEST_F(UnknownNameTest, IsReportedOnceWithItsSetting) {
  StationTimers::send(*station_).start();
  const auto said = [this] { return station_->errorLog().filter(QStringLiteral("nowhere.station")); };
  ASSERT_TRUE(pumpUntil([&] { return !said().isEmpty(); }));
  // Twenty more images' sends (their upper strips) to that name, none of them said again: each image goes to
  // hall display 1 with the same send.
  sims_[0]->clearReceived();
  ASSERT_TRUE(pumpUntil([&] { return upperStrips(1) >= 4 * 10; })) << upperStrips(1);
  const QStringList lines = said();
  ASSERT_EQ(lines.size(), 1) << station_->errorLog().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(lines.front().contains(QStringLiteral("LEDBIG2_IP")));
}

// A local HTTPS weather service with the test authority's certificate; slow on purpose.
// A weather service that holds its answer until the test lets it go, so "slow" does not depend
// on how busy the machine is.
class SlowWeatherService {
 public:
  SlowWeatherService() : server_(tls("server.pem").c_str(), tls("server.key").c_str()) {
    server_.Get(R"(/api/data/synop/id/12375)", [this](const httplib::Request&, httplib::Response& res) {
      requested_ = true;
      for (int i = 0; i < 1000 && !released_; ++i) std::this_thread::sleep_for(10ms);
      res.set_content(R"({"temperatura":"-3.5","wilgotnosc_wzgledna":"77.4","cisnienie":"1013.2"})",
                      "application/json");
      answered_ = true;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~SlowWeatherService() {
    released_ = true;
    server_.stop();
    thread_.join();
  }
  static std::string tls(const char* name) {
    return std::string(std::getenv("PELORIN_TEST_DATA")) + "/tls/" + name;
  }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] bool requested() const { return requested_; }
  void release() { released_ = true; }
  [[nodiscard]] bool answered() const { return answered_; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> requested_ = false;
  std::atomic<bool> released_ = false;
  std::atomic<bool> answered_ = false;
};

class WeatherWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    // The program trusts the system's authorities; here the test authority stands in for them.
    ::setenv("SSL_CERT_FILE", SlowWeatherService::tls("ca.pem").c_str(), 1);
    start("WeatherHost=127.0.0.1:" + std::to_string(service_.port()) + "\nWeatherStation=12375\n");
  }
  SlowWeatherService service_;
};

TEST_F(WeatherWindowTest, ASlowWeatherServiceDoesNotHoldUpTheDisplays) {
  StationTimers::send(*station_).start();
  QElapsedTimer t;
  t.start();
  while (!service_.requested() && t.elapsed() < 10000) pump(20ms);  // the first info-bar tick asks
  ASSERT_TRUE(service_.requested());
  sims_[0]->clearReceived();
  pump(1000ms);  // the service is still thinking
  int strips = 0;
  for (const auto& d : sims_[0]->received()) strips += word(d) == "ASCREEN" ? 1 : 0;
  EXPECT_GE(strips, 3);  // hall images go on meanwhile (one every 90 ms when the machine is idle)
  EXPECT_EQ(statusLine("POGODA|"), "POGODA|TEM=0|WIL=0|CIS=0|");
  // Meanwhile the weather pages draw the labels as they stand.
  EXPECT_EQ(station_->mainWindow().renderer().inputs.infoBar.lTemp, u"---");
  EXPECT_EQ(station_->mainWindow().renderer().inputs.infoBar.lCisnienie, u"---");

  service_.release();
  t.restart();
  while (form_->weatherLabels() == QStringLiteral("---|---|---") && t.elapsed() < 10000) pump(50ms);
  EXPECT_EQ(statusLine("POGODA|"), "POGODA|TEM=-35|WIL=77|CIS=1013|");
  EXPECT_EQ(form_->weatherLabels(), QStringLiteral("-3.5°C|77.4%|1013hPa"));
  EXPECT_EQ(station_->mainWindow().renderer().inputs.infoBar.lWilgoc, u"77.4%");
}

TEST_F(WeatherWindowTest, AReplyThatArrivesAfterTheConnectionWentIsNotShown) {
  QElapsedTimer waited;
  waited.start();
  while (!service_.requested() && waited.elapsed() < 10000) pump(20ms);
  ASSERT_TRUE(service_.requested());
  // The connection goes while the service is still thinking; a click finds it gone.
  online_ = false;
  station_->mainWindow().infoLabelClicked(InfoBarLogic::Click::Reading);
  service_.release();
  waited.restart();
  while (!service_.answered() && waited.elapsed() < 10000) pump(20ms);
  pump(500ms);  // the old reply comes back meanwhile
  EXPECT_EQ(form_->weatherLabels(), QStringLiteral("---|---|---"));
  EXPECT_EQ(statusLine("POGODA|"), "POGODA|TEM=0|WIL=0|CIS=0|");
  EXPECT_EQ(station_->mainWindow().renderer().inputs.infoBar.lTemp, u"---");
}

}  // namespace
}  // namespace pelorin
