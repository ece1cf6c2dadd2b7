#pragma once
// The main window: the info bar, the nine bay panels with their page combos and previews, the
// two hall previews, and the timers of the supervision loop. It owns the program-wide records
// (timetable, graphic data, display buffers, today's schedules, weather reading) and the display
// link. Window thread only.

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/announcements.h"
#include "app/info_bar.h"
#include "app/log_feed.h"
#include "settings/settings.h"
#include "app/supervision.h"
#include "app/weather.h"
#include "app/weather_client.h"
#include "core/flash.h"
#include "core/records.h"
#include "core/schedules.h"
#include "editors/timetable_saver.h"
#include "link/display_link.h"
#include "netsvc/console_server.h"
#include "netsvc/adapters.h"
#include "netsvc/presence.h"
#include "netsvc/status_page.h"
#include "netsvc/status_server.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_handover.h"
#include "platform/ini_settings_store.h"
#include "platform/settings_store.h"
#include "render/led_renderer.h"

class QComboBox;
class QGroupBox;
class QMenu;
class QMenuBar;
class QPlainTextEdit;

namespace pelorin {

// A label of the info bar: reports clicks.
class ClickLabel final : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// A preview that reports double clicks with its tag (bay 1..9, hall 10..11).
// A preview picture: paints its image 1:1 and opaque, so a change repaints only its own
// rectangle and never the group box behind it (the previews change up to 11 times a second).
class PreviewLabel final : public QWidget {
  Q_OBJECT
 public:
  PreviewLabel(int tag, QWidget* parent);
  [[nodiscard]] int tag() const { return tag_; }
  void setImage(const QImage& image);
  [[nodiscard]] const QImage& image() const { return image_; }
 signals:
  void doubleClicked(int tag);
  void menuRequested(int tag, QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int tag_;
  QImage image_;
};

// What the program entry passes to the window.
struct MainFormOptions {
  LinkConfig link;         // controller and reply ports
  QString settingsFolder;  // empty: the default settings folder
  MessageBoxes* boxes = nullptr;  // empty: Qt's message boxes over the window
  // The remote console: its port (0: one the system chooses) and the IPv4 address it listens on.
  std::uint16_t consolePort = CONSOLE_TCP_PORT;
  std::string consoleAddress = "0.0.0.0";
  // Network services: the status page's TCP port (0: one the system chooses), the presence
  // broadcast's UDP port, and where the adapters come from (none: the kernel).
  std::uint16_t statusPort = STATUS_PAGE_PORT;
  std::uint16_t presencePort = PRESENT_UDP_PORT;
  std::shared_ptr<const AdapterSource> adapterSource;
};

class ConsoleBridge;

class TMainForm final : public QWidget {
  Q_OBJECT
 public:
  TMainForm(const Clock& clock, MainFormOptions options, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Start of supervision, once, after every window exists.
  void StartProgram();

  // Seams for the windows of other subsystems (empty: nothing happens).
  std::function<void(int nrLED)> openDaySchedule;  // PokazDzisiejszeKursy
  std::function<void(int year, int month)> openCalendar;
  // Today's schedules for the day-schedule window, which replaces a slot (window thread).
  [[nodiscard]] TodaySchedules& schedulesForEditing() { return schedules_; }
  std::function<bool()> preferencesShowing;
  // The preferences window: its opener (menu "Opcje" -> "Preferencje") and what it works on.
  std::function<void()> openPreferences;
  [[nodiscard]] AppSettings& settings() { return settings_; }
  [[nodiscard]] LedBuffers& ledBuffers() { return *buffers_; }
  [[nodiscard]] PreviewColours& previewColours() { return renderer_->colours; }
  void RunOpenRegistry(bool on) const { settingsEnvironment().runOpenRegistry(on); }

  // Asked when the operator closes the window; the default shows the exit question.
  std::function<bool()> exitQuestion;

  // The windows the menus and the previews' pop-up open, modally and with this window out of the
  // topmost band meanwhile (openDaySchedule, openCalendar and openPreferences above too). A menu
  // item whose window is not set is disabled.
  std::function<void(sRozklad& working)> openTimetable;  // "Edytor kursów", on a working copy
  std::function<void()> openDispatcher;                  // "Dyspozytor"; the timetable is saved after
  std::function<void()> openAbout;                       // "Informacja"

  // Enables the menu items whose windows are set; also done each time a menu opens.
  void updateMenus();
  // Opens today's schedule of bay or hall preview `nrLED` (1..11).
  void PokazDzisiejszeKursy(int nrLED);
  // The menu items' and pop-up items' actions.
  void EdytorKursowClick();
  void DyspozytorClick();
  void PreferencjeClick();
  void KalendarzClick();
  void InformacjaClick();
  // The pop-up menu as it opens on preview `tag` (shown by a right click).
  QMenu* previewMenu(int tag);
  [[nodiscard]] QMenuBar* menuBar() const { return menuBar_; }
  [[nodiscard]] const sRozklad& timetable() const { return *rozklad_; }
  [[nodiscard]] sRozklad& timetable() { return *rozklad_; }
  [[nodiscard]] TimetableSaver& saver() { return *saver_; }
  // The announcement start timer (100 ms): held off while the preferences window is open.
  [[nodiscard]] QTimer& speakTimer() { return TimerSpeak; }
  [[nodiscard]] Announcements& announcements() { return *announcements_; }

  // The end of the desktop session (a signal): the program's exit as after "Tak" in the exit
  // question, without asking.
  void endSession();

  // The error log: each line goes to stderr and to `errorLogSink` (the error-log window) when set.
  void logError(const QString& line);
  std::function<void(const QString&)> errorLogSink;
  [[nodiscard]] const QStringList& errorLog() const { return errorLog_; }
  // Whether the settings could not be written at the last close (the program's exit code says so).
  [[nodiscard]] bool settingsUnsaved() const { return settingsUnsaved_; }

  // For tests: the state the timers work on.
  [[nodiscard]] const LedBuffers& buffers() const { return *buffers_; }
  [[nodiscard]] const rPogoda& weather() const { return tPogoda; }
  [[nodiscard]] const BoardInputs& boardInputs() const { return renderer_->inputs; }
  [[nodiscard]] const TodaySchedules& schedules() const { return schedules_; }
  [[nodiscard]] InfoBarLogic& infoBar() { return infoBar_; }
  [[nodiscard]] QString weatherLabels() const;  // temperature, humidity, pressure, "|" between
  [[nodiscard]] DisplayLink* link() { return link_.get(); }
  [[nodiscard]] QTimer& sendTimer() { return TimerSendImage; }
  [[nodiscard]] QTimer& mainTimer() { return MainTimer; }
  [[nodiscard]] const ConsoleServer* console() const { return console_.get(); }
  // The graphic data, and whether "Flash.ZBR" was loaded into it (the controller upload sends it).
  [[nodiscard]] const sflashMono& graphicData() const { return *flash_; }
  [[nodiscard]] bool graphicDataLoaded() const { return graphicDataLoaded_; }

  // The hidden diagnostic log Memo2 (capped): one line, control characters escaped and cut to
  // a bounded length, so whatever a network peer sends cannot break or flood it. Window thread.
  void appendLog(const QString& line);
  [[nodiscard]] QStringList logLines() const;
  // Network services, for tests.
  [[nodiscard]] const rAdapters& adapters() const { return Adapters; }
  [[nodiscard]] const tIP& ownAddress() const { return MyIP; }
  [[nodiscard]] const StatusPage& statusPage() const { return statusPage_; }
  [[nodiscard]] std::uint16_t statusPort() const { return statusServer_ ? statusServer_->port() : 0; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void FormCreate();
  void buildLayout();
  void InitiationStartProgram();
  void makePreviews();  // black preview images (step 4 of the start)
  void RecoveryBigImages();
  void showPreview(std::size_t tag);
  void previewChanged(PreviewKind kind, int number);
  void stayOnTop();
  [[nodiscard]] SettingsEnvironment settingsEnvironment() const;
  void reportUnresolvable(const std::string& name);
  void rebuildSchedules();
  void updateRunWindow();
  void buildMenus();
  void withoutTopmost(const std::function<void()>& window);
  void saveTimetable();
  void showSaveFailure(const std::filesystem::path& nazwa, int error);
  void openConsole();

  // Info bar.
  void TimerInternetTimer();
  void RefreshDateTime();
  void RefreshInfoBar();
  void applyWeather(const WeatherReply& reply);
  void labelClicked(const QString& connectedText, const QString& offlineText, InfoBarLogic::Click kind);
  void setInternetLabel(bool connected);
  void setInfoText(ClickLabel* label, const QString& text);  // label and the boards' copy of it
  void setWeather(const rPogoda& reading);

  const Clock& clock_;
  MainFormOptions options_;
  QtMessageBoxes messages_{this};
  QStringList errorLog_;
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
  // The remote console reads and replaces schedules_ and drives this window; it is stopped and
  // joined before either is freed.
  std::unique_ptr<ConsoleBridge> consoleBridge_;
  // The console's log lines, shown a turn at a time however fast a peer makes them.
  LogFeed consoleLog_{LogFeed::Limits{}};
  void nextConsoleLogTurn();
  std::unique_ptr<ConsoleServer> console_;

  rPogoda tPogoda;
  InfoBarLogic infoBar_;
  std::thread weatherThread_;
  std::atomic<bool> weatherBusy_ = false;
  std::uint64_t weatherFetch_ = 0;  // the latest fetch; only its reply is shown (window thread)

  MainTimerLogic mainLogic_;
  SendTimerLogic sendLogic_;
  QTimer MainTimer;
  QTimer TimerSendImage;
  QTimer TimerInternet;

  ClickLabel* lInternet = nullptr;
  ClickLabel* lWilgoc = nullptr;
  ClickLabel* lTemp = nullptr;
  ClickLabel* lZegar = nullptr;
  ClickLabel* lData = nullptr;
  ClickLabel* lCisnienie = nullptr;
  std::array<QComboBox*, 10> ccPeron{};  // 1..9
  std::array<PreviewLabel*, 12> iLED{};  // 1..9 bays, 10 and 11 the halls (iLEDA, iLEDB)
  std::array<QImage, 12> previewImages_;
  // The pixels each preview shows now (nothing: a black preview made anew).
  std::array<std::optional<decltype(sLED::screen)>, 10> shownBoards_;
  std::array<std::optional<decltype(sLEDBIG::screen)>, 3> shownHalls_;
  bool exitConfirmed_ = false;
  bool sessionEnding_ = false;
  bool settingsUnsaved_ = false;

  // Network services: the adapters and own address (filled once in FormCreate), the presence
  // broadcast, the status lines and the status page's server (which reads them until it stops).
  QPlainTextEdit* Memo2 = nullptr;
  rAdapters Adapters;
  tIP MyIP;
  std::unique_ptr<PresenceBroadcast> presence_;
  StatusPage statusPage_;
  std::unique_ptr<StatusServer> statusServer_;
  QString statusServerError_;

  // Announcements: the play list, its start timer and the player thread.
  QTimer TimerSpeak;
  std::unique_ptr<Announcements> announcements_;

  MessageBoxes* boxes_ = nullptr;  // options' boxes, else messages_
  QMenuBar* menuBar_ = nullptr;
  QMenu* popup_ = nullptr;
  int popupTag_ = 0;  // GetLEDNumber: the preview the pop-up was opened on
  std::unique_ptr<TimetableSaver> saver_;
};

}  // namespace pelorin
