#include "app/program.h"

#include <QCoreApplication>
#include <thread>

#include "editors/timetable_files.h"
#include "platform/qt_dialogs.h"
#include "settings/settings.h"
#include "voice/tts_mp3.h"

namespace pelorin {

Program::Program(const Clock& clock, ProgramOptions options)
    : clock_(clock), uploadSleep_(std::move(options.uploadSleep)) {
  // Made here, not among the members' initializers: the station's hooks read members declared
  // after it, which are initialized by now.
  station_ = std::make_unique<Station>(clock, std::move(options.station), stationHooks());
  makeMainWindow(options);
  makeTimetableWindows();
  makePreferences();
  makeSmallWindows();
  makeDispatcher();
  form_->updateMenus();
}

Program::~Program() {
  // Nothing may reach the windows from the link or the station's services now.
  ending_ = true;
  station_->setMessageBoxes(nullptr);
  station_->shutDown();
  // The members go in the reverse order of their declaration: an upload's scope and the upgrade
  // actions, then the main window with its children, the station last.
}

StationHooks Program::stationHooks() {
  StationHooks hooks;
  hooks.saveFailed = [this](const std::filesystem::path& nazwa, const FileResult& result) {
    if (!ending_ && boxes_ != nullptr)
      boxes_->inform(station_->caption().toStdString(), saveFailureMessage(nazwa, result),
                     MessageIcon::Warning);
  };
  hooks.errorLogSink = [this](const QString& line) {
    if (!ending_ && errorLog_ != nullptr) errorLog_->addLine(line);
  };
  return hooks;
}

void Program::makeMainWindow(const ProgramOptions& options) {
  MainFormHooks hooks;
  // The timetable window edits a working copy the station hands out.
  hooks.openTimetable = [this](sRozklad& working) { timetable_->ShowModals(working); };
  hooks.openCalendar = [this](int year, int month) { calendar_->ShowModals(year, month); };
  hooks.openPreferences = [this, &colours = station_->preferences().colours] {
    PrefsOpener opener;
    opener.LEDPen = &colours.LEDPen;
    opener.LEDBack = &colours.LEDBack;
    OpenPreferences(*prefs_, opener);
  };
  hooks.openDaySchedule = [this](int nrLED) {
    PokazDzisiejszeKursy(*daySchedule_, station_->todaySchedules(), *boxes_, nrLED);
  };
  hooks.openAbout = [this] { about_->exec(); };
  hooks.openDispatcher = [this] { dispatcher_->ShowModals(); };
  hooks.exitQuestion = options.exitQuestion;
  form_ = std::make_unique<TMainForm>(station_->mainWindow(), std::move(hooks));
  if (options.boxes == nullptr)
    ownBoxes_ = std::make_unique<QtMessageBoxes>(
        form_.get(), [this](const std::string& line) { station_->logError(QString::fromStdString(line)); });
  if (options.files == nullptr) ownFiles_ = std::make_unique<QtFileDialogs>(form_.get());
  boxes_ = options.boxes != nullptr ? options.boxes : ownBoxes_.get();
  files_ = options.files != nullptr ? options.files : ownFiles_.get();
  station_->setMessageBoxes(boxes_);
}

void Program::makeTimetableWindows() {
  TMainForm& form = *form_;
  calendar_ = new TFormKalendarz(&form);
  runEditor_ = new TFormEdytorKursu(
      clock_, *boxes_, [this](int year, int month) { calendar_->ShowModals(year, month); }, &form);
  // Exports are written on the saver's thread like the timetable file, and a failure is shown then.
  TimetableLinks links;
  links.editor = runEditor_;
  links.exportImage = [this](const std::filesystem::path& nazwa, std::unique_ptr<const sRozklad> image) {
    station_->exportTimetable(nazwa, std::move(image));
  };
  timetable_ = new TFormRozklad(clock_, *boxes_, *files_, std::move(links), &form);
}

void Program::makePreferences() {
  TMainForm& form = *form_;
  // The progress window is made before the preferences window, which keeps a reference to it.
  progress_ = new TFormProgress(&form);
  EventPump prefsPump;
  prefsPump.processEvents = [] { QCoreApplication::processEvents(); };
  const Station::PreferencesParts parts = station_->preferences();
  PrefsContext prefsContext{parts.link, parts.leds, parts.settings, *progress_, *boxes_, *files_, prefsPump};
  prefsContext.runOpenRegistry = parts.runOpenRegistry;
  prefsContext.displays = &parts.displays;
  prefsContext.mainWindow = &form;
  prefsContext.reportFailure = [this](std::string_view step, std::string_view what) {
    station_->reportFailure(step, what);
  };
  // The upgrade buttons, through the upgrade actions made next.
  prefsContext.onUpgrade = [this] { (void)upgrades_->Upgrade(); };
  prefsContext.onUpgradeFlashSPI = [this] { (void)upgrades_->UpgradeFlashSPI(); };
  prefsContext.onPrepareFlash = [this] { (void)upgrades_->PrepareFlash(); };
  prefs_ = new TFormPrefs(prefsContext, &form);
  makeUpgrades(prefsPump);
}

void Program::makeUpgrades(const EventPump& pump) {
  // The actions see the preferences window through its upgrade view.
  const Station::UpgradeParts parts = station_->upgrades();
  UploadEngine::Sleeper sleep = uploadSleep_ ? uploadSleep_ : [](std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
  };
  upgrades_ = std::make_unique<UpgradeActions>(parts.link, parts.leds, parts.graphicData,
                                               parts.graphicDataLoaded, *boxes_, *files_, clock_, pump,
                                               std::move(sleep), prefs_->upgradeView(), &parts.displays);
}

void Program::makeSmallWindows() {
  TMainForm& form = *form_;
  daySchedule_ = new TFormHarmonogram(&form);
  about_ = new TFormAbout(QString::fromUtf8(kProgramTitle), QString::fromUtf8(kProgramRelease), &form);
  errorLog_ = new TFormMessage(&form);
}

void Program::makeDispatcher() {
  const Station::DispatcherParts parts = station_->dispatcher();
  dispatcher_ = new TFormDyspozytor(
      parts.timetable, parts.settings, *boxes_, *files_, serviceSound(voice::TTS2MP3()),
      [this](std::string_view step, std::string_view what) { station_->reportFailure(step, what); },
      form_.get());
}

}  // namespace pelorin
