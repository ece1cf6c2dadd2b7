#include "app/program.h"

#include <QComboBox>
#include <QCoreApplication>
#include <thread>

#include "editors/timetable_files.h"
#include "platform/qt_dialogs.h"
#include "prefs/upgrade_gauges_qt.h"
#include "settings/settings.h"
#include "voice/tts_mp3.h"

namespace pelorin {

Program::Program(const Clock& clock, ProgramOptions options)
    : clock_(clock), station_(std::make_unique<Station>(clock, std::move(options.station))) {
  Station& station = *station_;
  form_ = std::make_unique<TMainForm>(station);
  TMainForm& form = *form_;
  if (options.boxes == nullptr) ownBoxes_ = std::make_unique<QtMessageBoxes>(&form);
  if (options.files == nullptr) ownFiles_ = std::make_unique<QtFileDialogs>(&form);
  boxes_ = options.boxes != nullptr ? options.boxes : ownBoxes_.get();
  files_ = options.files != nullptr ? options.files : ownFiles_.get();
  station.setMessageBoxes(boxes_);
  station.saveFailed = [this](const std::filesystem::path& nazwa, int error) {
    boxes_->inform(station_->caption().toStdString(), saveFailureMessage(nazwa, error), MessageIcon::Warning);
  };

  // The timetable window edits a working copy the station hands out; exports are written on the
  // saver's thread like the timetable file, and a failure is shown then.
  formRozklad_ = std::make_unique<TFormRozklad>(clock_, *boxes_, *files_, &form);
  formRozklad_->setExport([this](const std::filesystem::path& nazwa, std::unique_ptr<const sRozklad> image) {
    station_->saver().save(nazwa, std::move(image));
  });
  form.openTimetable = [this](sRozklad& working) { formRozklad_->ShowModals(working); };
  kalendarz_ = std::make_unique<TFormKalendarz>(&form);
  edytorKursu_ = std::make_unique<TFormEdytorKursu>(clock_, *boxes_, &form);
  formRozklad_->setRunEditing(edytorKursu_.get());
  edytorKursu_->openCalendar = [this](int year, int month) { kalendarz_->ShowModals(year, month); };
  form.openCalendar = [this](int year, int month) { kalendarz_->ShowModals(year, month); };

  // The progress window is made before the preferences window, which keeps a reference to it.
  formProgress_ = std::make_unique<TFormProgress>(&form);
  EventPump prefsPump;
  prefsPump.processEvents = [] { QCoreApplication::processEvents(); };
  prefsPump.sleepOneMs = PacedMillisecondSleeper{};
  PrefsContext prefsContext{station.link(), station.ledBuffers(), station.settings(), *formProgress_,
                            *boxes_,        *files_,              prefsPump};
  prefsContext.runOpenRegistry = [this](bool on) { station_->RunOpenRegistry(on); };
  prefsContext.displays = &station;
  prefsContext.mainWindow = &form;
  prefs_ = std::make_unique<TFormPrefs>(prefsContext, &form);
  station.link().SetObserver(prefs_.get());
  // The upgrade buttons. While an upload runs the window is disabled and takes no command, and
  // holds a pause of the displays besides the window's own.
  TFormPrefs& prefs = *prefs_;
  UpgradeHooks upgradeHooks;
  upgradeHooks.selectedController = [&prefs] { return prefs.selectedController(); };
  upgradeHooks.selectorText = [&prefs] { return prefs.eOldIP()->currentText().toStdString(); };
  upgradeHooks.setWindowEnabled = [this](bool on) {
    if (on)
      uploading_.reset();
    else if (!uploading_)
      uploading_.emplace(*prefs_);
  };
  upgradeHooks.stopTestEffect = [&prefs] { prefs.StopTestBeforeUpload(); };
  upgradeHooks.testInit = [&prefs] { prefs.TestInit(); };
  upgradeHooks.prepareConnectionTest = [&prefs] { prefs.setLampsGrey(); };
  upgradeHooks.connectionTest = [&prefs](int n) {
    for (int attempt = 1; attempt <= 3; ++attempt)
      if (prefs.LedConnect(n, attempt)) return true;
    return false;
  };
  upgradeHooks.startAutomaticTest = [&prefs] { prefs.StartAutomaticTest(); };
  // "Przygotowanie " does nothing unless "Sygnatura" holds the service code at the click.
  upgradeHooks.signatureMatches = [&prefs] { return prefs.signatureMatches(); };
  upgradeHooks.graphicDataLoaded = [this] { return station_->graphicDataLoaded(); };
  upgradeHooks.gauges = progressBarGauges(prefs.gErase(), prefs.gProgram(), prefs.gRead());
  upgrades_ = std::make_unique<UpgradeActions>(
      station.link(), station.ledBuffers(), station.graphicData(), *boxes_, *files_, clock_, prefsPump,
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }, upgradeHooks);
  prefs.onUpgrade = [this] { (void)upgrades_->Upgrade(); };
  prefs.onUpgradeFlashSPI = [this] { (void)upgrades_->UpgradeFlashSPI(); };
  prefs.onPrepareFlash = [this] { (void)upgrades_->PrepareFlash(); };
  form.openPreferences = [this] {
    PrefsOpener opener;
    opener.LEDPen = &station_->previewColours().LEDPen;
    opener.LEDBack = &station_->previewColours().LEDBack;
    OpenPreferences(*prefs_, opener);
  };

  harmonogram_ = std::make_unique<TFormHarmonogram>(&form);
  form.openDaySchedule = [this](int nrLED) {
    PokazDzisiejszeKursy(*harmonogram_, station_->schedules(), *boxes_, nrLED);
  };

  formAbout_ = std::make_unique<TFormAbout>(QString::fromUtf8(kProgramTitle), QString::fromUtf8(kProgramRelease),
                                            &form);
  form.openAbout = [this] { formAbout_->exec(); };
  formMessage_ = std::make_unique<TFormMessage>(&form);
  station.errorLogSink = [this](const QString& line) { formMessage_->addLine(line); };
  formDyspozytor_ = std::make_unique<TFormDyspozytor>(station.timetable(), station.settings(), *boxes_, *files_,
                                                      serviceSound(voice::TTS2MP3()), &form);
  form.openDispatcher = [this] { formDyspozytor_->ShowModals(); };
  form.updateMenus();
}

Program::~Program() {
  // Nothing may reach the windows from the link or the station's services now.
  station_->errorLogSink = nullptr;
  station_->saveFailed = nullptr;
  station_->setMessageBoxes(nullptr);
  station_->shutDown();
  uploading_.reset();
  formDyspozytor_.reset();
  formMessage_.reset();
  formAbout_.reset();
  harmonogram_.reset();
  upgrades_.reset();
  prefs_.reset();
  formProgress_.reset();
  edytorKursu_.reset();
  kalendarz_.reset();
  formRozklad_.reset();
  form_.reset();
}

}  // namespace pelorin
