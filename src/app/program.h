#pragma once
// The program: the station, the main window that shows it and the windows the menus open, made
// and wired in one place. The entry point builds one and runs the message loop; tests build the
// same composition offscreen.
//
// Order of making: the station, the main window, then the calendar, run editor, timetable,
// progress, preferences (with the upgrade actions), day schedule, about, error log and dispatcher
// windows. Each window receives its part of the station (what it shows and edits), never the
// station itself. Window thread only.
//
// Owners: the station and the main window are owned here; every other window has the main window
// as its Qt parent, which frees it, and is only reached from here. What reaches into a window
// without being one (the upgrade actions) is owned here and goes before the main window.

#include <functional>
#include <memory>

#include "app/main_form.h"
#include "editors/about_form.h"
#include "editors/calendar.h"
#include "editors/day_schedule.h"
#include "editors/dispatcher_form.h"
#include "editors/message_form.h"
#include "editors/progress_form.h"
#include "editors/rozklad_form.h"
#include "editors/run_editor.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "prefs/prefs_form.h"
#include "prefs/upgrade_actions.h"
#include "station/station.h"

namespace pelorin {

struct ProgramOptions {
  StationOptions station;
  // The windows' message boxes and file dialogs; none: Qt's, over the main window.
  MessageBoxes* boxes = nullptr;
  FileDialogs* files = nullptr;
  // Asked when the operator closes the main window; unset: the exit question box.
  std::function<bool()> exitQuestion;
  // The fixed pauses between an upload's sends; unset: slept as they stand (tests shorten them).
  UploadEngine::Sleeper uploadSleep;
};

class Program {
 public:
  Program(const Clock& clock, ProgramOptions options);
  // The station's services stop first, then the windows go, the station last.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The start of supervision (after every window exists).
  void start() { station_->start(); }

  [[nodiscard]] Station& station() { return *station_; }
  [[nodiscard]] TMainForm& form() { return *form_; }
  [[nodiscard]] TFormRozklad& timetableWindow() { return *timetable_; }
  [[nodiscard]] TFormKalendarz& calendarWindow() { return *calendar_; }
  [[nodiscard]] TFormEdytorKursu& runEditor() { return *runEditor_; }
  [[nodiscard]] TFormProgress& progressWindow() { return *progress_; }
  [[nodiscard]] TFormPrefs& preferencesWindow() { return *prefs_; }
  [[nodiscard]] UpgradeActions& upgrades() { return *upgrades_; }
  [[nodiscard]] TFormHarmonogram& dayScheduleWindow() { return *daySchedule_; }
  [[nodiscard]] TFormAbout& aboutWindow() { return *about_; }
  [[nodiscard]] TFormMessage& errorLogWindow() { return *errorLog_; }
  [[nodiscard]] TFormDyspozytor& dispatcherWindow() { return *dispatcher_; }

 private:
  // What the station tells the windows: failed saves in a box, the error log's lines in its
  // window (made later; until then, and from the destructor on, they reach no window).
  [[nodiscard]] StationHooks stationHooks();
  // The steps of making, in this order.
  void makeMainWindow(const ProgramOptions& options);
  void makeTimetableWindows();
  void makePreferences();
  void makeUpgrades(const EventPump& pump);
  void makeSmallWindows();
  void makeDispatcher();

  const Clock& clock_;
  const UploadEngine::Sleeper uploadSleep_;
  bool ending_ = false;  // the destructor has begun: the station's hooks reach no window
  // Declared in the order of making; members go in the reverse order.
  std::unique_ptr<Station> station_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<MessageBoxes> ownBoxes_;
  std::unique_ptr<FileDialogs> ownFiles_;
  MessageBoxes* boxes_ = nullptr;
  FileDialogs* files_ = nullptr;
  // Children of the main window.
  TFormRozklad* timetable_ = nullptr;
  TFormKalendarz* calendar_ = nullptr;
  TFormEdytorKursu* runEditor_ = nullptr;
  TFormProgress* progress_ = nullptr;
  TFormPrefs* prefs_ = nullptr;
  TFormHarmonogram* daySchedule_ = nullptr;
  TFormAbout* about_ = nullptr;
  TFormMessage* errorLog_ = nullptr;
  TFormDyspozytor* dispatcher_ = nullptr;
  // They reach into the preferences window.
  std::unique_ptr<UpgradeActions> upgrades_;
};

}  // namespace pelorin
