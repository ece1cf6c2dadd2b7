#pragma once
// The station: everything the supervisor does apart from its windows. It owns the records
// (timetable, graphic data, display buffers, today's schedules, weather reading), the settings
// store and values, the display link, the network services (own address, presence broadcast,
// status page and its server, remote console), the announcements, the timetable saver, the
// weather fetch and the supervision loop with its timers. It runs with no window at all: the
// hall images, the clock display, the status page, the console's schedule requests and the
// announcements need none. A window that shows the station attaches itself as its view; the
// console's picture, clicks and keys reach a window only while one is attached.
//
// The timers are the station's own: the windows pause the displays with a scoped token
// (pause()), and the exit's stop is final (no token released afterwards restarts anything).
//
// Qt Core only (timers, the event loop, the window-thread hand-over, the INI store). Everything
// here runs on the thread that made the station (the window thread); the 10 ms send timer runs
// there too.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/flash.h"
#include "core/records.h"
#include "core/schedules.h"
#include "core/timetable_saver.h"
#include "link/display_link.h"
#include "netsvc/adapters.h"
#include "netsvc/console_server.h"
#include "netsvc/console_window_slot.h"
#include "netsvc/presence.h"
#include "netsvc/status_page.h"
#include "netsvc/status_server.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display_pause.h"
#include "platform/ini_settings_store.h"
#include "platform/qt_handover.h"
#include "render/led_renderer.h"
#include "settings/settings.h"
#include "station/announcements.h"
#include "station/failure_gate.h"
#include "station/info_bar.h"
#include "station/log_feed.h"
#include "station/station_view.h"
#include "station/supervision.h"
#include "station/weather.h"
#include "station/weather_client.h"

namespace pelorin {

// Where the station's services listen and where its settings are kept.
struct StationOptions {
  LinkConfig link;         // controller and reply ports
  QString settingsFolder;  // empty: the default settings folder
  // The remote console: its port (0: one the system chooses) and the IPv4 address it listens on.
  std::uint16_t consolePort = CONSOLE_TCP_PORT;
  std::string consoleAddress = "0.0.0.0";
  // Network services: the status page's TCP port (0: one the system chooses), the presence
  // broadcast's UDP port, and where the adapters come from (none: the kernel).
  std::uint16_t statusPort = STATUS_PAGE_PORT;
  std::uint16_t presencePort = PRESENT_UDP_PORT;
  std::shared_ptr<const AdapterSource> adapterSource;
  // Whether the computer reaches the internet (the info bar's test); unset: the system's own test.
  std::function<bool()> internetCheck;
};

// What the station tells the program, given at its making. Each may stay unset.
struct StationHooks {
  // A timetable save that failed on the saver's thread, reported on the window thread; unset:
  // nothing shows it (a station without windows).
  std::function<void(const std::filesystem::path& nazwa, const FileResult& result)> saveFailed = {};
  // Each line of the error log after it went to stderr (the error-log window); unset: stderr
  // and errorLog() only.
  std::function<void(const QString& line)> errorLogSink = {};
};

class Station final : public QObject, public DisplayPauses, private MainWindowStation {
  Q_OBJECT
 public:
  Station(const Clock& clock, StationOptions options, StationHooks hooks = {}, QObject* parent = nullptr);
  ~Station() override;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // The start of supervision, once: settings, graphic data, timetable, schedules, the display
  // link's receiver and the main timer.
  void start();
  // The exit: the timers stop and the displays are told to show only the clock. Once, and for
  // good: it takes the last pause of all, which nothing gives back. During an upload it says
  // that it waits for it and about how long, and the displays are told when the upload ends (a
  // hall display that was uploaded to, once it answers again after its restart).
  void stopForExit() override;
  // Pauses of the displays (the preferences window, an upload): while one is held the main, send
  // and announcement timers stand still and the send timer draws nothing; the last one released
  // brings them back as they were, unless the program is ending (the exit or shutDown()).
  using DisplayPauses::pause;
  [[nodiscard]] bool ending() const override { return stoppedForExit_ || shutDown_; }
  // Writes every setting; false when the store could not be written (said in the error log).
  bool saveSettings() override;
  // Whether the settings could not be written at the last save (the program's exit code says so).
  [[nodiscard]] bool settingsUnsaved() const { return settingsUnsaved_; }
  // Stops the services and joins their threads (the console, the status page's server, the
  // presence broadcast, the saver, the link's receiver, the weather fetch); also done by the
  // destructor. Work handed to the window thread after this is refused.
  void shutDown();

  // Message boxes of the start, the weather fetch and failed saves (default: stderr only).
  void setMessageBoxes(MessageBoxes* boxes) { boxes_ = boxes != nullptr ? boxes : &stderrBoxes_; }

  // The caption of the program's boxes: the program's title, release and own address.
  [[nodiscard]] const QString& caption() const override { return caption_; }

  // What the composition hands each window. A window gets its part and nothing else of the
  // station; the station outlives every window.
  // The main window.
  [[nodiscard]] MainWindowStation& mainWindow() { return *this; }
  // The preferences window: the settings and the displays' addresses and levels it edits, the
  // link it tests and configures the controllers through, the previews' colours, the displays'
  // pauses, and the start-with-session entry (added or removed; returns whether it is there).
  struct PreferencesParts {
    ControllerLink& link;
    LedBuffers& leds;
    AppSettings& settings;
    PreviewColours& colours;
    DisplayPauses& displays;
    std::function<bool(bool on)> runOpenRegistry;
  };
  [[nodiscard]] PreferencesParts preferences();
  // The controller uploads: the link, the displays' addresses and the graphic data, whether
  // "Flash.ZBR" was loaded into it (known after start()), and the displays' pauses, told of each
  // upload under way (the exit waits for it).
  struct UpgradeParts {
    ControllerLink& link;
    const LedBuffers& leds;
    const sflashMono& graphicData;
    std::function<bool()> graphicDataLoaded;
    DisplayPauses& displays;
  };
  [[nodiscard]] UpgradeParts upgrades();
  // The dispatcher: the timetable whose announcements it edits and the settings of its sounds.
  struct DispatcherParts {
    sRozklad& timetable;
    AppSettings& settings;
  };
  [[nodiscard]] DispatcherParts dispatcher() { return {*rozklad_, settings_}; }
  // The day-schedule window: today's schedules, which it shows and changes.
  [[nodiscard]] TodaySchedules& todaySchedules() { return schedules_; }
  // The timetable window's exports, written on the saver's thread like the timetable file.
  void exportTimetable(const std::filesystem::path& nazwa, std::unique_ptr<const sRozklad> image);
  // Returns once every timetable save and export handed to the saver's thread so far has
  // reached the disk (or failed); after shutDown() they all have.
  void waitForSaves() {
    if (saver_) saver_->wait();
  }

  // The ports the station's services took, which a peer connects to (chosen by the system when
  // the options said 0): the status page's and the console's TCP ports, 0 while the service does
  // not listen; the UDP port the controllers' replies come to, 0 when none is bound.
  [[nodiscard]] std::uint16_t statusPort() const { return statusServer_ ? statusServer_->port() : 0; }
  [[nodiscard]] std::uint16_t consolePort() const { return console_ ? console_->port() : 0; }
  [[nodiscard]] std::uint16_t replyPort() const { return link_->ListeningPort(); }

  // The error log: each line goes to stderr and to the hooks' `errorLogSink` when set.
  void logError(const QString& line) override;
  // A step that failed and was abandoned (a guarded action of a timer, a menu or the start; a
  // notice of the display link's receiver): said in the error log as "Błąd w kroku "step": what",
  // once for each distinct step and message however often it comes again, so that a failure of
  // every 10 ms tick cannot flood the log. At most kFailuresPerMinute new failures are said in a
  // minute of the program's clock; those beyond are held back, and one line says how many once
  // that minute is over (or at the shut-down). A failure held back is said when it comes again.
  void reportFailure(std::string_view step, std::string_view what) override;
  static constexpr std::size_t kFailuresPerMinute = 30;
  [[nodiscard]] const QStringList& errorLog() const { return errorLog_; }

 private:
  // Tests and benchmarks drive the timers through this (tests/support/station_timers.h).
  friend struct StationTimers;

  // MainWindowStation
  [[nodiscard]] const Clock& clock() const override { return clock_; }
  [[nodiscard]] QStringList logLines() const override;
  [[nodiscard]] Attachment attachView(StationView& view) override;
  [[nodiscard]] Attachment attachConsoleWindow(ConsoleWindow& window) override {
    return consoleWindow_.attach(window);
  }
  [[nodiscard]] WindowThreadHandover& handover() override { return handover_; }
  // Takes the console's log lines from any thread; they reach the log a turn at a time.
  [[nodiscard]] const ConsoleLog& consoleLog() const override { return consoleLog_; }
  [[nodiscard]] const LedBuffers& buffers() const override { return *buffers_; }
  [[nodiscard]] const LedRenderer& renderer() const override { return *renderer_; }
  void setBayPage(int bay, std::uint8_t page) override;
  bool infoLabelClicked(InfoBarLogic::Click kind) override;
  // The timetable window's working copy: today's schedules hold timetable positions, which an
  // insert, delete, sort or import would move under the boards and the play list meanwhile.
  sRozklad& beginTimetableEdit() override;
  // Takes the working copy as the timetable, saves it, and rebuilds the schedules and boards.
  void endTimetableEdit() override;
  // Hands a copy of the timetable to the saver's thread: the displays never wait for the disk.
  void saveTimetable() override;

  void rebuildSchedules();
  // The run window of the boards from the dispatcher's lead and after times.
  void updateRunWindow();
  // Adds or removes the start-with-session entry; a failure is said once in the error log. The
  // setting then holds whether the entry is there, which it returns.
  bool RunOpenRegistry(bool on);
  // The hidden diagnostic log (capped): one line, control characters escaped and cut to a
  // bounded length, so whatever a network peer sends cannot break or flood it.
  void appendLog(const QString& line);

  // The steps of making, in this order: the boards' and halls' drawing, the link and the network
  // services, the timetable's saver and working copy, the announcements, the supervision timers,
  // the info bar; then the own address and the console.
  void wireRenderer();
  void wireServices();
  void wireSaver();
  // Runs on the saver's thread after each save: its failure and any kept bytes are said on the
  // window thread.
  void saveEnded(const std::filesystem::path& nazwa, const FileResult& result);
  void wireVoice();
  void wireTimers();
  void wireInfoBar();
  // What the timers' logic and the info bar do, made with them (before the constructor's body).
  [[nodiscard]] MainTimerActions mainTimerActions();
  [[nodiscard]] SendTimerActions sendTimerActions();
  [[nodiscard]] InfoBarLogic::Hooks infoBarHooks();

  void paused() override;
  void resumed() override;
  void mainTimerHeld() override;
  void mainTimerReleased() override;
  void uploadBegan(UploadUnderWay upload) override;
  void uploadEnded() override;
  // After an upload the exit waited for: waits until the uploaded controller, when it is a hall
  // display, answers again after its restart (said when it does not).
  void waitForRestart(int controller);
  // Starts a timer of the supervision loop, or, while the displays are paused, has it start when
  // the last pause goes.
  void switchOn(QTimer& timer, bool& afterPause);
  // The four timers and the announcements' playback stop.
  void stopTimers();

  void findOwnAddress();
  void openConsole();
  void nextConsoleLogTurn();
  [[nodiscard]] SettingsEnvironment settingsEnvironment();
  // The address settings (LEDn_IP, LEDBIGn_IP) that hold `address`, for the operator to correct.
  [[nodiscard]] QString settingsHolding(const std::string& address) const;
  void reportUnresolvable(const std::string& name);
  // A controller's brightness reply with levels outside 1..64 (not taken): position and level.
  void reportLevelsRefused(int number, const std::vector<std::pair<int, int>>& refused);
  void reportSendFailed(const std::string& host, std::uint16_t port, const std::string& cause);
  void reportSettingsUnwritten(const std::string& note);
  // The count of failures held back: said once their minute is over, or arranged for then.
  void sayHeldBack(std::size_t count);
  void armHeldBack();
  void reportPortsNotBound();
  void TimerInternetTimer();
  void RefreshDateTime();
  void RefreshInfoBar();
  void applyWeather(const WeatherReply& reply);
  void setInfoText(InfoLabel label, const QString& text);  // the label's text and the boards' copy
  void setWeather(const rPogoda& reading);

  const Clock& clock_;
  StationOptions options_;
  const StationHooks hooks_;
  StderrMessageBoxes stderrBoxes_;
  MessageBoxes* boxes_ = &stderrBoxes_;
  StationView* view_ = nullptr;
  QString caption_;
  QStringList errorLog_;
  std::deque<QString> log_;
  std::unique_ptr<IniSettingsStore> store_;
  AppSettings settings_;

  std::unique_ptr<LedBuffers> buffers_;
  std::unique_ptr<sRozklad> rozklad_;
  std::unique_ptr<sRozklad> working_;  // the timetable window's working copy
  std::unique_ptr<sflashMono> flash_;
  bool graphicDataLoaded_ = false;
  TodaySchedules schedules_;
  std::unique_ptr<LedRenderer> renderer_;
  // Work the services hand to the window thread; an error it throws is said as a failed step.
  QtWindowThreadHandover handover_{
      [this](std::string_view what) { reportFailure("hand-over to the window thread", what); }};
  std::unique_ptr<DisplayLink> link_;
  // The remote console reads and replaces schedules_ and drives the attached window; it is
  // stopped and joined before either is freed.
  ConsoleWindowSlot consoleWindow_;
  // The console's log lines, shown a turn at a time however fast a peer makes them.
  LogFeed consoleLogFeed_{LogFeed::Limits{}};
  ConsoleLog consoleLog_;
  std::unique_ptr<ConsoleServer> console_;

  rPogoda tPogoda;
  std::array<QString, kInfoLabels> infoTexts_;
  InfoBarLogic infoBar_;
  std::thread weatherThread_;
  bool weatherBusy_ = false;        // a fetch is under way (its reply clears it on the window thread)
  std::uint64_t weatherFetch_ = 0;  // the latest fetch; only its reply is shown (window thread)

  MainTimerLogic mainLogic_;
  SendTimerLogic sendLogic_;
  QTimer MainTimer;
  QTimer TimerSendImage;
  QTimer TimerInternet;

  // Network services: the adapters and own address (found once at creation), the presence
  // broadcast, the status lines and the status page's server (which reads them until it stops).
  rAdapters Adapters;
  tIP MyIP;
  std::unique_ptr<PresenceBroadcast> presence_;
  StatusPage statusPage_;
  std::unique_ptr<StatusServer> statusServer_;
  QString statusServerError_;
  QString statusServerCause_;  // why its port could not be bound
  QString consoleCause_;       // why the console's port could not be bound

  // Announcements: the play list, its start timer and the player thread.
  QTimer TimerSpeak;
  std::unique_ptr<Announcements> announcements_;

  std::unique_ptr<TimetableSaver> saver_;
  // The pauses held, and what runs again when the last one goes.
  int pauses_ = 0;
  struct {
    bool main = false;
    bool send = false;
    bool speak = false;
  } afterPause_;
  bool stoppedForExit_ = false;
  std::optional<UploadUnderWay> upload_;  // the upload under way
  bool exitAfterUpload_ = false;          // the exit waits for it
  bool settingsUnsaved_ = false;
  std::string settingsUnwrittenSaid_;  // the last settings-write failure said
  // Step and message of each failure said, and the rate of new ones; the timer says the count
  // of those held back once their minute is over.
  FailureGate failures_{FailureGate::Limits{.perMinute = kFailuresPerMinute}};
  QTimer heldBackTimer_;
  // What the station's guarded steps report to.
  const ErrorSink reportStep_ = [this](std::string_view step, std::string_view what) {
    reportFailure(step, what);
  };
  bool shutDown_ = false;
};

}  // namespace pelorin
