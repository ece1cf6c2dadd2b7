// The end of the session (SIGTERM) in the program's composition, with the signal caught and
// answered as the entry point does it, against simulated controllers: whatever window or box is
// open and whatever push is under way, the exit's show status "DT" is the last thing both hall
// displays hear, no timer runs afterwards, and the settings are written.

#include "app/session_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/program_options.h"
#include "platform/ini_settings_store.h"
#include "prefs/upgrade_file.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/poll_until.h"
#include "support/station_folder.h"
#include "support/station_timers.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

using test::pump;

// QCoreApplication::exit() leaves every event loop started afterwards ending at once until the
// application's own loop has run; it runs for a moment here, so the next run's windows open.
void letEventLoopsRunAgain() {
  QTimer quit;
  quit.setSingleShot(true);
  QObject::connect(&quit, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  quit.start(0);
  QCoreApplication::exec();
}

// The program, started and shown, with its send timer on (as from the fifth main tick), and the
// session's end answered as the entry point answers it.
class EndingProgram {
 public:
  // `adjust` changes the program's options before it is made.
  explicit EndingProgram(const std::function<void(ProgramOptions&)>& adjust = {}) {
    static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
    sims_ = sim::SimController::startOnOnePort(kAddresses);
    if (sims_.size() != 3) throw std::runtime_error("simulated controllers not started");
    if (!test::writeStationFolder(dir_.path(), {.settings = "WeatherHost=\n"}))
      throw std::runtime_error("station folder not written");
    ProgramOptions options = test::programOptions(dir_.path(), sims_.front()->port(), boxes_, files_);
    if (adjust) adjust(options);
    program_ = std::make_unique<Program>(clock_, std::move(options));
    program_->start();
    for (auto& sim : sims_) sim->setReplyPort(program_->station().replyPort());
    program_->form().show();
    StationTimers::send(program_->station()).start();
    ends_ = sessionEnd_.attach([this] { program_->form().endSession(); });
  }
  ~EndingProgram() {
    ends_.reset();
    program_.reset();
    letEventLoopsRunAgain();
  }
  EndingProgram(const EndingProgram&) = delete;
  EndingProgram& operator=(const EndingProgram&) = delete;

  Program& program() { return *program_; }
  [[nodiscard]] bool ended() const { return sessionEnd_.ended(); }
  [[nodiscard]] sim::SimController& controller(int n) { return *sims_[static_cast<std::size_t>(n - 1)]; }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_.path(); }
  testing::FakeMessageBoxes& boxes() { return boxes_; }
  testing::FakeFileDialogs& files() { return files_; }

  // The session ends (this process gets SIGTERM) as hall display 1 receives the next `word`.
  void endSessionAt(const std::string& word) {
    sims_.front()->setLog([word, signalled = std::make_shared<std::atomic<bool>>(false)](const auto& d) {
      if (sim::leadingWord(d.bytes) == word && !signalled->exchange(true)) ::kill(::getpid(), SIGTERM);
    });
  }

  // The command words hall display n (1, 2) received from the exit's first show status on.
  [[nodiscard]] Words fromTheExit(int n) const {
    Words words;

    for (const auto& d : sims_[static_cast<std::size_t>(n - 1)]->received())
      words.push_back(sim::leadingWord(d.bytes));
    words.erase(words.begin(), std::find(words.begin(), words.end(), "SHOWDT"));
    return words;
  }
  // Waits until both hall displays heard the exit's two show statuses, then a little longer for
  // anything that would follow them.
  void waitForTheExit() const {
    EXPECT_TRUE(test::pollUntil([&] { return fromTheExit(1).size() >= 2 && fromTheExit(2).size() >= 2; }));
    pump(200ms);
  }

  [[nodiscard]] std::uint32_t storedPage(int bay) const {
    const IniSettingsStore stored(QString::fromStdString(test::stationSettings(dir_.path()).string()));
    return stored.readNumber("ccPeron" + std::to_string(bay)).value;
  }

 private:
  // The application, and the signals caught, before the SessionEnd is made.
  static bool prepare() {
    test::testApplication();
    catchSessionEnd();
    return true;
  }

  const bool prepared_ = prepare();
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  test::TempFolder dir_;
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  testing::FakeMessageBoxes boxes_;
  testing::FakeFileDialogs files_;
  SessionEnd sessionEnd_;
  std::unique_ptr<Program> program_;
  Attachment ends_;
};

// Opens the preferences window, runs `inWindow` in it, and returns when the window's loop ends.
void withPreferencesOpen(EndingProgram& p, const std::function<void(TFormPrefs&)>& inWindow) {
  TFormPrefs& prefs = p.program().preferencesWindow();
  QTimer::singleShot(0, [&] {
    ASSERT_EQ(QApplication::activeModalWidget(), &prefs);
    inWindow(prefs);
  });
  auto* preferences = p.program().form().findChild<QAction*>(QStringLiteral("Preferencje"));
  ASSERT_NE(preferences, nullptr);
  preferences->trigger();
}

void startEffect(TFormPrefs& prefs) {
  prefs.findChild<QPushButton*>(QStringLiteral("sLED1"))->pressed();  // the effect's target
  prefs.findChild<QComboBox*>(QStringLiteral("cbEffect"))->setCurrentIndex(effect::Scroll_TEST);
  prefs.findChild<QPushButton*>(QStringLiteral("bStart"))->click();
}

TEST(SessionEnd, WithThePreferencesWindowOpenTheHallDisplaysAreLeftShowingTheClock) {
  for (const bool effectRunning : {false, true}) {
    SCOPED_TRACE(effectRunning ? "with a test effect running" : "idle");
    EndingProgram p;
    withPreferencesOpen(p, [&](TFormPrefs& prefs) {
      if (effectRunning) startEffect(prefs);
      // The window stays open a while, then the session ends.
      QTimer::singleShot(300ms, [] { ASSERT_EQ(::kill(::getpid(), SIGTERM), 0); });
    });
    EXPECT_TRUE(p.ended());
    EXPECT_FALSE(p.program().form().isVisible());
    p.waitForTheExit();
    pump(1500ms);  // longer than a main tick
    for (int n = 1; n <= 2; ++n)
      EXPECT_EQ(p.fromTheExit(n), (Words{"SHOWDT", "SHOWDT"})) << "hall display " << n;
    Station& station = p.program().station();
    for (QTimer* t :
         {&StationTimers::main(station), &StationTimers::send(station), &StationTimers::speak(station)})
      EXPECT_FALSE(t->isActive());
    EXPECT_FALSE(p.program().preferencesWindow().findChild<QTimer*>(QStringLiteral("TimerTest"))->isActive());
  }
}

// The session ends during the first wait of a configuration push (the window's close push, a
// test pattern's "Stop"): the exit's show statuses go out in that wait, and the push sends
// nothing after them.
TEST(SessionEnd, APushUnderWayEndsWithTheExitsShowStatus) {
  const struct {
    const char* what;
    std::function<void(EndingProgram&, TFormPrefs&)> inWindow;
  } cases[] = {
      {"the preferences window's close",
       [](EndingProgram& p, TFormPrefs& prefs) {
         p.endSessionAt("SPWMTAB");
         prefs.close();
       }},
      {"a test pattern's Stop",
       [](EndingProgram& p, TFormPrefs& prefs) {
         startEffect(prefs);
         QTimer::singleShot(300ms, [&p, &prefs] {
           p.endSessionAt("SPWMTAB");
           prefs.findChild<QPushButton*>(QStringLiteral("bStop"))->click();
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EndingProgram p;
    withPreferencesOpen(p, [&](TFormPrefs& prefs) { c.inWindow(p, prefs); });
    EXPECT_TRUE(p.ended());
    p.waitForTheExit();
    for (int n = 1; n <= 2; ++n)
      EXPECT_EQ(p.fromTheExit(n), (Words{"SHOWDT", "SHOWDT"})) << "hall display " << n;
  }
}

// The exit question as the operator sees it, and a session end while it waits for an answer: the
// program ends as after "Tak".
TEST(SessionEnd, WithTheExitQuestionOpenTheProgramEndsAsAfterTak) {
  EndingProgram p;
  TMainForm& form = p.program().form();
  form.findChild<QComboBox*>(QStringLiteral("ccPeron4"))->setCurrentIndex(1);  // "Zegar", written at exit
  struct {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<std::pair<QString, QMessageBox::ButtonRole>> buttons;
    const QWidget* owner = nullptr;
  } seen;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen.title = box->windowTitle();
      seen.text = box->text();
      seen.icon = box->icon();
      for (QAbstractButton* b : box->buttons()) seen.buttons.emplace_back(b->text(), box->buttonRole(b));
      seen.owner = box->parentWidget();
    }
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  });
  EXPECT_TRUE(form.close());  // returns when the question's loop has ended

  EXPECT_EQ(seen.title, QStringLiteral("Zapytanie"));
  EXPECT_EQ(seen.text,
            QStringLiteral("Czy chcesz wyjść z programu?\r\nPamiętaj, że program nadzoruje pracą "
                           "wyświetlaczy, bez tego każdy wyświetlacz będzie wyświetlał tylko godzinę."));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.buttons, (std::vector<std::pair<QString, QMessageBox::ButtonRole>>{
                              {QStringLiteral("Tak"), QMessageBox::YesRole},
                              {QStringLiteral("Nie"), QMessageBox::NoRole}}));
  EXPECT_EQ(seen.owner, &form);

  EXPECT_TRUE(p.ended());
  EXPECT_FALSE(form.isVisible());
  p.waitForTheExit();
  for (int n = 1; n <= 2; ++n)
    EXPECT_EQ(p.fromTheExit(n), (Words{"SHOWDT", "SHOWDT"})) << "hall display " << n;
  EXPECT_EQ(p.storedPage(4), 1U);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// The session ends while an upload writes hall display 1's flash. The upload runs to its end (the
// flash complete, the controller told to start its new firmware); the program says once that the
// exit waits for it and about how long; only after the upload, and the controller's restart, are
// both hall displays switched to the clock, which is the last thing each hears; the settings are
// written and the program's loop ends with code 0.
TEST(SessionEnd, DuringAnUploadTheExitWaitsForItAndStillEndsInTheClock) {
  // The upload's pauses a hundredth as long: the whole of it in well under a second.
  EndingProgram p([](ProgramOptions& o) {
    o.uploadSleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause / 100); };
  });
  std::vector<std::uint8_t> raw(1000);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const PreparedUpgradeFile file =
      prepareUpgradeFile(raw, "12.05.2016", "10:20:00", UpgradeKeyGenerator().draw());
  ASSERT_TRUE(file.error.empty()) << file.error;
  const std::filesystem::path path = p.dir() / "FlashROM.zbr";
  test::writeFile(path, std::span(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
  p.files().paths.push_back(path.string());
  p.boxes().answers.push_back(MessageAnswer::Yes);  // "Czy chcesz uaktualnić uprogramowanie wyświatlacza?"
  p.endSessionAt("PPAGE");                          // as the first page goes out

  // The program's loop, with the upload started from the preferences window (controller 1, the
  // selector's first entry) as the operator starts it.
  QTimer::singleShot(0, [&p] {
    withPreferencesOpen(
        p, [](TFormPrefs& prefs) { prefs.findChild<QPushButton*>(QStringLiteral("btnUpgrade"))->click(); });
  });
  const int code = QCoreApplication::exec();
  EXPECT_TRUE(p.ended());
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(p.program().station().settingsUnsaved());

  const QStringList waits = p.program().station().errorLog().filter(QStringLiteral(
      "Program zakończy pracę po zakończeniu uaktualniania wyświetlacza 1 (127.0.0.50): jeszcze około "));
  EXPECT_EQ(waits.size(), 1) << p.program().station().errorLog().join('\n').toStdString();

  // The flash as the upload leaves it: the image, then erased bytes to the end of its sectors.
  const std::vector<std::uint8_t> flash = p.controller(1).flash();
  std::vector<std::uint8_t> expected(131'072 - 4096, 0xFF);
  std::copy(raw.begin(), raw.end(), expected.begin());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin() + 4096)) << "flash 4096..131071";
  EXPECT_EQ(p.controller(1).upgrades(), 1);

  // The clock is the last thing each hall display hears; hall display 1 hears it after the
  // upload's closing command, once restarted.
  p.waitForTheExit();
  for (int n = 1; n <= 2; ++n)
    EXPECT_EQ(p.fromTheExit(n), (Words{"SHOWDT", "SHOWDT"})) << "hall display " << n;
  const auto heard = p.controller(1).received();
  const auto upgrade = std::find_if(heard.begin(), heard.end(),
                                    [](const auto& d) { return sim::leadingWord(d.bytes) == "UPGRADE"; });
  const auto clock = std::find_if(heard.begin(), heard.end(),
                                  [](const auto& d) { return sim::leadingWord(d.bytes) == "SHOWDT"; });
  EXPECT_LT(upgrade, clock);
  for (auto d = clock; d != heard.end(); ++d) EXPECT_TRUE(d->heard) << "a show status lost in the restart";
}

}  // namespace
}  // namespace pelorin
