// Program entry: one copy per user, the main window, the start of supervision, the message loop.

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "app/main_form.h"
#include "settings/settings.h"
#include "editors/about_form.h"
#include "editors/calendar.h"
#include "editors/day_schedule.h"
#include "editors/dispatcher_form.h"
#include "editors/message_form.h"
#include "editors/progress_form.h"
#include "editors/rozklad_form.h"
#include "editors/run_editor.h"
#include "platform/clock.h"
#include "platform/open_files.h"
#include "platform/qt_dialogs.h"
#include "platform/single_instance.h"
#include "prefs/prefs_form.h"
#include "prefs/upgrade_actions.h"
#include "prefs/upgrade_gauges_qt.h"

namespace {

// The application error handler: an error that an event handler leaves unhandled is swallowed
// there, with no message; the handler stops at that point and the program goes on.
class PelorinApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      return false;
    }
  }
};

// A bad command line is refused as command-line programs do: a message and exit code 2.
[[noreturn]] void refuse(const QString& message) {
  std::fprintf(stderr, "PelorinZBR: %s\n", message.toUtf8().constData());
  std::exit(2);
}

std::optional<std::uint16_t> portOption(const QCommandLineParser& parser, const QString& name) {
  if (!parser.isSet(name)) return std::nullopt;
  bool ok = false;
  const uint port = parser.value(name).toUInt(&ok);
  if (!ok || port < 1 || port > 65535)
    refuse(QStringLiteral("--%1: \"%2\" is not a port (1..65535)").arg(name, parser.value(name)));
  return static_cast<std::uint16_t>(port);
}

// Ending the desktop session (shutdown, logout), Ctrl-C or a service manager's stop: the signal
// handler only counts and wakes the window thread, which ends the program as "Tak" in the exit
// question does. A second signal while that runs ends the program at once.
int sessionEndFd = -1;
std::atomic<int> sessionEndSignals = 0;
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

extern "C" void onSessionEnd(int signo) {
  if (sessionEndSignals.fetch_add(1) > 0) {
    std::signal(signo, SIG_DFL);
    std::raise(signo);
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(sessionEndFd, &one, sizeof one);
}

void catchSessionEnd() {
  sessionEndFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = onSessionEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) sigaction(signo, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The status page and the console size their connection caps from what this leaves.
  pelorin::raiseOpenFileLimit();
  catchSessionEnd();
  PelorinApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("PelorinZBR"));
  // Qt's own dialogs (files, message-box defaults) in Polish, as the rest of the program.
  QTranslator qtPolish;
  if (qtPolish.load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtPolish);

  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption controllerPort(QStringLiteral("controller-port"),
                                          QStringLiteral("UDP port of the display controllers (6100)."),
                                          QStringLiteral("port"));
  const QCommandLineOption replyPort(QStringLiteral("reply-port"),
                                     QStringLiteral("Own UDP port for the controllers' replies (6100)."),
                                     QStringLiteral("port"));
  parser.addOption(controllerPort);
  parser.addOption(replyPort);
  const QCommandLineOption consolePort(QStringLiteral("console-port"),
                                       QStringLiteral("TCP port of the remote console (6101)."),
                                       QStringLiteral("port"));
  parser.addOption(consolePort);
  const QCommandLineOption statusPort(QStringLiteral("status-port"),
                                      QStringLiteral("TCP port of the status page (6110)."), QStringLiteral("port"));
  const QCommandLineOption presencePort(QStringLiteral("presence-port"),
                                        QStringLiteral("UDP port of the presence broadcast (65535)."),
                                        QStringLiteral("port"));
  parser.addOption(statusPort);
  parser.addOption(presencePort);
  if (!parser.parse(QCoreApplication::arguments())) refuse(parser.errorText());
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    refuse(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

  pelorin::MainFormOptions options;
  if (const auto p = portOption(parser, controllerPort.names().first())) options.link.controllerPort = *p;
  if (const auto p = portOption(parser, replyPort.names().first())) options.link.listenPort = std::to_string(*p);
  if (const auto p = portOption(parser, consolePort.names().first())) options.consolePort = *p;
  if (const auto p = portOption(parser, statusPort.names().first())) options.statusPort = *p;
  if (const auto p = portOption(parser, presencePort.names().first())) options.presencePort = *p;

  const std::unique_ptr<pelorin::SystemClock> clock = pelorin::SystemClock::fromEnvironment();
  if (!clock) refuse(QStringLiteral("PELORIN_START_TIME: \"%1\" is not a local time (YYYY-MM-DDThh:mm:ss)")
                         .arg(QString::fromLocal8Bit(qgetenv("PELORIN_START_TIME"))));

  // From here on a session end is answered on the window thread: before the main window exists
  // (a message box may be waiting) it just ends the program.
  pelorin::TMainForm* running = nullptr;
  bool sessionEnded = false;
  QSocketNotifier sessionEnd(sessionEndFd, QSocketNotifier::Read);
  QObject::connect(&sessionEnd, &QSocketNotifier::activated, &app, [&] {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(sessionEndFd, &count, sizeof count);
    if (sessionEnded) return;
    sessionEnded = true;
    if (running != nullptr) running->endSession();
    QCoreApplication::exit(0);  // also ends a modal window's loop that may be running
  });

  pelorin::QtMessageBoxes messages;
  const std::filesystem::path lockFolder = pelorin::SingleInstanceLock::defaultFolder();
  const pelorin::LockAttempt lock = pelorin::SingleInstanceLock::acquire(lockFolder);
  if (lock.refusal == pelorin::LockRefusal::HeldByAnotherCopy) {
    messages.inform("Pelorin Transport System",
                    "Program obsługi wyświetlaczy Pelorin Transport System jest uruchomiony na tym komputerze.");
    return 1;
  }
  if (!lock.lock) {
    // Without the lock a second copy could share the controllers' port: the program ends.
    messages.inform("Pelorin Transport System",
                    "Nie potrafię utworzyć blokady programu w folderze " + lockFolder.string() + " (" + lock.reason +
                        "). Program obsługi wyświetlaczy nie może zostać uruchomiony.",
                    pelorin::MessageIcon::Error);
    return 1;
  }

  pelorin::TMainForm form(*clock, options);
  running = &form;
  // The windows of the editors and the preferences are created here, after the main window,
  // in the order timetable, calendar, run editor, preferences, day schedule, about, error log,
  // dispatcher, progress, as their subsystems arrive.
  pelorin::QtMessageBoxes messageBoxes(&form);
  pelorin::QtFileDialogs fileDialogs(&form);
  pelorin::TFormRozklad formRozklad(*clock, messageBoxes, fileDialogs, &form);
  // Exports are written on the saver's thread like the timetable file; a failure is shown then.
  formRozklad.setExport([&form](const std::filesystem::path& nazwa, std::unique_ptr<const pelorin::sRozklad> image) {
    form.saver().save(nazwa, std::move(image));
  });
  form.openTimetable = [&formRozklad](pelorin::sRozklad& working) { formRozklad.ShowModals(working); };
  pelorin::TFormKalendarz kalendarz(&form);
  pelorin::TFormEdytorKursu edytorKursu(*clock, messageBoxes, &form);
  formRozklad.setRunEditing(&edytorKursu);
  edytorKursu.openCalendar = [&kalendarz](int year, int month) { kalendarz.ShowModals(year, month); };
  form.openCalendar = [&kalendarz](int year, int month) { kalendarz.ShowModals(year, month); };

  // The progress window is made before the preferences window, which keeps a reference to it.
  pelorin::TFormProgress formProgress(&form);
  pelorin::EventPump prefsPump;
  prefsPump.processEvents = [] { QCoreApplication::processEvents(); };
  prefsPump.sleepOneMs = pelorin::PacedMillisecondSleeper{};
  pelorin::PrefsContext prefsContext{*form.link(), form.ledBuffers(), form.settings(), formProgress,
                                     messageBoxes, fileDialogs,       prefsPump};
  prefsContext.runOpenRegistry = [&form](bool on) { form.RunOpenRegistry(on); };
  prefsContext.setMainTimer = [&form](bool on) {
    if (on) {
      form.mainTimer().start();
    } else {
      form.mainTimer().stop();
    }
  };
  prefsContext.mainTimerActive = [&form] { return form.mainTimer().isActive(); };
  prefsContext.mainWindow = &form;
  pelorin::TFormPrefs prefs(prefsContext, &form);
  form.link()->SetObserver(&prefs);
  // The upgrade buttons. While an upload runs the window is disabled and takes no command, and
  // the main timer keeps the state the window gave it (off while the window is open).
  std::optional<pelorin::TFormPrefs::UploadScope> uploading;
  pelorin::UpgradeHooks upgradeHooks;
  upgradeHooks.selectedController = [&prefs] { return prefs.selectedController(); };
  upgradeHooks.selectorText = [&prefs] { return prefs.eOldIP()->currentText().toStdString(); };
  upgradeHooks.setWindowEnabled = [&prefs, &uploading](bool on) {
    if (on)
      uploading.reset();
    else if (!uploading)
      uploading.emplace(prefs);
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
  upgradeHooks.graphicDataLoaded = [&form] { return form.graphicDataLoaded(); };
  upgradeHooks.gauges = pelorin::progressBarGauges(prefs.gErase(), prefs.gProgram(), prefs.gRead());
  pelorin::UpgradeActions upgrades(*form.link(), form.ledBuffers(), form.graphicData(), messageBoxes, fileDialogs,
                                   *clock, prefsPump,
                                   [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
                                   upgradeHooks);
  prefs.onUpgrade = [&upgrades] { (void)upgrades.Upgrade(); };
  prefs.onUpgradeFlashSPI = [&upgrades] { (void)upgrades.UpgradeFlashSPI(); };
  prefs.onPrepareFlash = [&upgrades] { (void)upgrades.PrepareFlash(); };
  form.preferencesShowing = [&prefs] { return prefs.isVisible(); };
  form.openPreferences = [&form, &prefs] {
    pelorin::PrefsOpener opener;
    opener.mainTimer = &form.mainTimer();
    opener.sendTimer = &form.sendTimer();
    opener.announcementTimer = &form.speakTimer();
    opener.LEDPen = &form.previewColours().LEDPen;
    opener.LEDBack = &form.previewColours().LEDBack;
    pelorin::OpenPreferences(prefs, opener);
  };

  pelorin::TFormHarmonogram harmonogram(&form);
  form.openDaySchedule = [&](int nrLED) {
    pelorin::PokazDzisiejszeKursy(harmonogram, form.schedulesForEditing(), messageBoxes, nrLED);
  };

  pelorin::TFormAbout formAbout(QString::fromUtf8(pelorin::kProgramTitle), QString::fromUtf8(pelorin::kProgramRelease),
                                &form);
  form.openAbout = [&formAbout] { formAbout.exec(); };
  pelorin::TFormMessage formMessage(&form);
  form.errorLogSink = [&formMessage](const QString& line) { formMessage.addLine(line); };
  pelorin::TFormDyspozytor formDyspozytor(form.timetable(), form.settings(), messageBoxes, fileDialogs,
                                          pelorin::serviceSound(pelorin::voice::TTS2MP3()), &form);
  form.openDispatcher = [&formDyspozytor] { formDyspozytor.ShowModals(); };
  form.updateMenus();
  form.StartProgram();
  // Settings that could not be written at the close end the program with exit code 3.
  const auto ending = [&form](int code) { return code == 0 && form.settingsUnsaved() ? 3 : code; };
  if (sessionEnded) return ending(0);  // the session ended while the start still waited on a message
  form.show();
  const int exitCode = QApplication::exec();
  // The windows made here go before the main window: nothing may reach them from its link now.
  form.link()->SetObserver(nullptr);
  return ending(exitCode);
}
