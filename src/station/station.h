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
#include <string>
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
#include "station/info_bar.h"
#include "station/log_feed.h"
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
};

// The info bar's labels, whose texts the station keeps (the boards draw four of them).
enum class InfoLabel { Internet, Wilgoc, Temp, Zegar, Data, Cisnienie };
inline constexpr int kInfoLabels = 6;

// What the station tells the window that shows it. Window thread; a call may come from inside
// the 10 ms send timer (previewChanged), so it must be quick.
class StationView {
 public:
  virtual ~StationView() = default;
  // A bay board (1..9) or a hall display (1..2) was redrawn.
  virtual void previewChanged(PreviewKind kind, int number) = 0;
  // The eleven previews are to be shown anew (each minute).
  virtual void recoverPreviews() = 0;
  // The settings were read at start: the bay pages are to be shown as stored, the previews black.
  virtual void settingsRead() = 0;
  virtual void infoTextChanged(InfoLabel label, const QString& text) = 0;
  virtual void internetChanged(bool connected) = 0;
  // One line of the diagnostic log, already made safe.
  virtual void logAppended(const QString& line) = 0;
};

class Station final : public QObject, public DisplayPauses {
  Q_OBJECT
 public:
  Station(const Clock& clock, StationOptions options, QObject* parent = nullptr);
  ~Station() override;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // The start of supervision, once: settings, graphic data, timetable, schedules, the display
  // link's receiver and the main timer.
  void start();
  // The exit: the timers stop and the displays are told to show only the clock. Once, and for
  // good: it takes the last pause of all, which nothing gives back.
  void stopForExit();
  // Pauses of the displays (the preferences window, an upload): while one is held the main, send
  // and announcement timers stand still and the send timer draws nothing; the last one released
  // brings them back as they were, unless the program is ending (the exit or shutDown()).
  using DisplayPauses::pause;
  [[nodiscard]] bool ending() const override { return stoppedForExit_ || shutDown_; }
  // Writes every setting; false when the store could not be written (said in the error log).
  bool saveSettings();
  // Whether the settings could not be written at the last save (the program's exit code says so).
  [[nodiscard]] bool settingsUnsaved() const { return settingsUnsaved_; }
  // Stops the services and joins their threads (the console, the status page's server, the
  // presence broadcast, the saver, the link's receiver, the weather fetch); also done by the
  // destructor. Work handed to the window thread after this is refused.
  void shutDown();

  // The window that shows the station, for as long as the token is held (none: nothing is shown).
  [[nodiscard]] Attachment attachView(StationView& view);
  // The window the remote console pictures and drives, for as long as the token is held (none
  // attached: its picture requests are closed and its input is dropped). The token's drop waits
  // for the console's calls still inside the window.
  [[nodiscard]] Attachment attachConsoleWindow(ConsoleWindow& window) { return consoleWindow_.attach(window); }
  // Message boxes of the start, the weather fetch and failed saves (default: stderr only).
  void setMessageBoxes(MessageBoxes* boxes) { boxes_ = boxes != nullptr ? boxes : &stderrBoxes_; }
  [[nodiscard]] MessageBoxes& messageBoxes() { return *boxes_; }

  // A timetable save that failed on the saver's thread, reported on the window thread.
  std::function<void(const std::filesystem::path& nazwa, int error)> saveFailed;

  [[nodiscard]] const Clock& clock() const { return clock_; }
  // The caption of the program's boxes: the program's title, release and own address.
  [[nodiscard]] const QString& caption() const { return caption_; }

  // Records and settings, for the windows that show and edit them.
  [[nodiscard]] AppSettings& settings() { return settings_; }
  [[nodiscard]] LedBuffers& ledBuffers() { return *buffers_; }
  [[nodiscard]] const LedBuffers& buffers() const { return *buffers_; }
  [[nodiscard]] sRozklad& timetable() { return *rozklad_; }
  [[nodiscard]] const sRozklad& timetable() const { return *rozklad_; }
  [[nodiscard]] TodaySchedules& schedules() { return schedules_; }
  [[nodiscard]] const TodaySchedules& schedules() const { return schedules_; }
  [[nodiscard]] const sflashMono& graphicData() const { return *flash_; }
  // Whether "Flash.ZBR" was loaded into the graphic data (the controller upload sends it).
  [[nodiscard]] bool graphicDataLoaded() const { return graphicDataLoaded_; }
  [[nodiscard]] PreviewColours& previewColours() { return renderer_->colours; }
  [[nodiscard]] const LedRenderer& renderer() const { return *renderer_; }
  [[nodiscard]] const BoardInputs& boardInputs() const { return renderer_->inputs; }
  [[nodiscard]] const rPogoda& weather() const { return tPogoda; }
  [[nodiscard]] const QString& infoText(InfoLabel label) const { return infoTexts_[static_cast<std::size_t>(label)]; }
  [[nodiscard]] DisplayLink& link() { return *link_; }
  [[nodiscard]] TimetableSaver& saver() { return *saver_; }
  [[nodiscard]] Announcements& announcements() { return *announcements_; }
  [[nodiscard]] InfoBarLogic& infoBar() { return infoBar_; }
  [[nodiscard]] WindowThreadHandover& handover() { return handover_; }

  // The timetable window's working copy: today's schedules hold timetable positions, which an
  // insert, delete, sort or import would move under the boards and the play list meanwhile.
  sRozklad& beginTimetableEdit();
  // Takes the working copy as the timetable, saves it, and rebuilds the schedules and boards.
  void endTimetableEdit();
  // Hands a copy of the timetable to the saver's thread: the displays never wait for the disk.
  void saveTimetable();
  void rebuildSchedules();
  // The run window of the boards from the dispatcher's lead and after times.
  void updateRunWindow();
  // Adds or removes the start-with-session entry.
  void RunOpenRegistry(bool on) const { settingsEnvironment().runOpenRegistry(on); }

  // The hidden diagnostic log (capped): one line, control characters escaped and cut to a
  // bounded length, so whatever a network peer sends cannot break or flood it.
  void appendLog(const QString& line);
  [[nodiscard]] QStringList logLines() const;
  // The error log: each line goes to stderr and to `errorLogSink` (the error-log window) when set.
  void logError(const QString& line);
  std::function<void(const QString&)> errorLogSink;
  [[nodiscard]] const QStringList& errorLog() const { return errorLog_; }

  // Network services.
  [[nodiscard]] const ConsoleServer* console() const { return console_.get(); }
  // Takes the console's log lines from any thread; they reach the log a turn at a time.
  [[nodiscard]] const ConsoleLog& consoleLog() const { return consoleLog_; }
  [[nodiscard]] const rAdapters& adapters() const { return Adapters; }
  [[nodiscard]] const tIP& ownAddress() const { return MyIP; }
  [[nodiscard]] const StatusPage& statusPage() const { return statusPage_; }
  [[nodiscard]] std::uint16_t statusPort() const { return statusServer_ ? statusServer_->port() : 0; }

 private:
  // Tests and benchmarks drive and read the timers through this (tests/support/station_timers.h).
  friend struct StationTimers;

  void paused() override;
  void resumed() override;
  // Starts a timer of the supervision loop, or, while the displays are paused, has it start when
  // the last pause goes.
  void switchOn(QTimer& timer, bool& afterPause);
  // The four timers and the announcements' playback stop.
  void stopTimers();

  void findOwnAddress();
  void openConsole();
  void nextConsoleLogTurn();
  [[nodiscard]] SettingsEnvironment settingsEnvironment() const;
  void reportUnresolvable(const std::string& name);
  void reportSettingsUnwritten(const std::string& note);
  void reportPortsNotBound();
  void TimerInternetTimer();
  void RefreshDateTime();
  void RefreshInfoBar();
  void applyWeather(const WeatherReply& reply);
  void setInfoText(InfoLabel label, const QString& text);  // the label's text and the boards' copy
  void setWeather(const rPogoda& reading);

  const Clock& clock_;
  StationOptions options_;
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
  QtWindowThreadHandover handover_;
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
  std::atomic<bool> weatherBusy_ = false;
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
  bool settingsUnsaved_ = false;
  std::string settingsUnwrittenSaid_;  // the last settings-write failure said
  bool shutDown_ = false;
};

}  // namespace pelorin
