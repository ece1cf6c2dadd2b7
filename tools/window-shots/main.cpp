// window-shots OUTDIR: draws the program's windows offscreen at a fixed clock on the demo
// timetable and writes one PNG per window into OUTDIR. The main window is made with a settings
// folder of its own and its link on loopback; it starts nothing and sends nothing. The
// preferences window talks to simulated controllers on 127.0.0.91..93 only.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/main_form.h"
#include "core/data_files.h"
#include "editors/about_form.h"
#include "editors/dispatcher_form.h"
#include "editors/message_form.h"
#include "editors/progress_form.h"
#include "editors/rozklad_form.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/qt_handover.h"
#include "prefs/prefs_form.h"
#include "settings/settings.h"
#include "sim_controller.h"
#include "station/station.h"

namespace {

// The shots open no box and no file dialog: anything asked is answered "no" or cancelled.
class NoDialogs final : public pelorin::MessageBoxes, public pelorin::FileDialogs {
 public:
  // Every question is answered No, so no shot waits for a user and none triggers what a Yes would
  // do.
  pelorin::MessageAnswer show(const std::string&, const std::string&, pelorin::MessageIcon,
                              pelorin::MessageButtons) override {
    return pelorin::MessageAnswer::No;
  }
  // Both file dialogs are cancelled, so nothing is opened or saved through them.
  std::optional<std::string> openFile(const pelorin::FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const pelorin::FileDialogRequest&) override { return std::nullopt; }
};

bool save(QWidget& w, const QDir& out, const QString& name) {
  // Pending events run first, so the widget is laid out and painted before grab. Each written path
  // is printed, and a failure returns false so that main's exit status shows it.
  QCoreApplication::processEvents();
  const QString path = out.filePath(name + QStringLiteral(".png"));
  if (!w.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    return false;
  }
  std::printf("%s\n", path.toUtf8().constData());
  return true;
}

// The preferences window in its wide layout after a lamp test of bay 1, answered by a simulated
// controller: green lamp, the controller's information, its brightness table and brightness.
bool savePreferences(pelorin::TMainForm& main, const pelorin::Clock& clock, NoDialogs& dialogs,
                     pelorin::ProgressWindow& progress, const QDir& out) {
  // All three share one port the system chooses, because the link takes a single controller port
  // for every bay.
  static constexpr std::array<const char*, 3> addresses{"127.0.0.91", "127.0.0.92", "127.0.0.93"};
  auto sims = pelorin::sim::SimController::startOnOnePort(addresses);
  if (sims.size() != addresses.size()) {
    std::fprintf(stderr, "cannot start the simulated controllers\n");
    return false;
  }
  auto leds = std::make_unique<pelorin::LedBuffers>();
  // Slots 1 to 3 get the simulated addresses, so bay 1 is the controller at 127.0.0.91.
  for (std::size_t i = 0; i < addresses.size(); ++i) leds->LEDS[i + 1].IPString.assign(addresses[i]);
  pelorin::EventPump pump{[] { QCoreApplication::processEvents(); },
                          [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); }};
  pelorin::LinkConfig config;
  config.controllerPort = sims.front()->port();
  // The listen port is left to the system; once the link runs, each simulator is told it through
  // setReplyPort.
  config.listenPort = "0";
  config.listenAddress = "127.0.0.1";
  pelorin::QtWindowThreadHandover handover;
  pelorin::DisplayLink link(*leds, handover, clock, pump, config);
  if (!link.UDP_Start()) {
    std::fprintf(stderr, "cannot start the display link\n");
    return false;
  }
  for (auto& s : sims) s->setReplyPort(link.ListeningPort());
  pelorin::AppSettings settings;
  pelorin::TFormPrefs prefs(pelorin::PrefsContext{link, *leds, settings, progress, dialogs, dialogs, pump},
                            &main);
  // Set inside the queued lambda, which runs within ShowModals after the window is shown, and read
  // after ShowModals returns.
  bool ok = false;
  // Shown as the main window opens it; the lamp pressed, the replies awaited, the window saved.
  QTimer::singleShot(0, &prefs, [&] {
    // Switches to the wide layout, then emits pressed directly to start the lamp test of bay 1.
    prefs.findChild<QPushButton*>(QStringLiteral("btnAdvanced"))->click();
    prefs.findChild<QPushButton*>(QStringLiteral("sLED1"))->pressed();
    // The replies come one after another: the information, the brightness table, the brightness.
    auto* levels = prefs.findChild<QGroupBox*>(QStringLiteral("gbPoziomyJasnosci"));
    auto* info = prefs.findChild<QPlainTextEdit*>(QStringLiteral("mInfo"));
    const auto answered = [&] {
      return !levels->isHidden() && info->toPlainText().contains(QStringLiteral("Poziom jasności"));
    };
    // Polls the event loop for up to 3 seconds until the brightness group is visible and the
    // information text holds the brightness line, so the replies reach the window.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000 && !answered()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ok = answered();
    if (!ok) std::fprintf(stderr, "the simulated controller did not answer the lamp test\n");
    // Saved even when unanswered, so the shot shows what arrived; ok keeps the failure.
    ok = save(prefs, out, QStringLiteral("preferencje")) && ok;
    // Closing the window lets ShowModals return.
    prefs.close();
  });
  prefs.ShowModals();
  // The window-thread handover is shut down before the link and the controllers are destroyed.
  handover.shutDown();
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The offscreen platform is set before QApplication reads it; the overwrite flag 0 keeps a
  // platform the caller already chose.
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: window-shots OUTDIR\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());
  // Settings go under a temporary folder that is removed when home goes out of scope, so nothing
  // read or written here touches the user's own configuration.
  QTemporaryDir home;
  ::setenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);

  // A fixed clock, so every run shows the same times.
  pelorin::ManualClock clock(pelorin::fromCivil(2016, 5, 12, 10, 20, 0));
  auto rozklad = std::make_unique<pelorin::sRozklad>();
  if (const auto r = pelorin::LoadRozklad(PELORIN_DEMO_TIMETABLE, *rozklad); !r.ok()) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    return 1;
  }
  NoDialogs dialogs;
  bool ok = true;

  pelorin::StationOptions options;
  options.link.controllerPort = 9;
  options.link.listenPort = "0";
  options.link.listenAddress = "127.0.0.1";
  options.consolePort = 0;  // the remote console on a free loopback port
  options.consoleAddress = "127.0.0.1";
  options.settingsFolder = home.filePath(QStringLiteral("settings"));
  pelorin::Station station(clock, options);
  station.setMessageBoxes(&dialogs);
  pelorin::MainFormHooks hooks;
  // The hooks open nothing, and exit is allowed without asking.
  hooks.openTimetable = [](pelorin::sRozklad&) {};
  hooks.openAbout = [] {};
  hooks.exitQuestion = [] { return true; };
  pelorin::TMainForm form(station.mainWindow(), std::move(hooks));
  form.show();
  QCoreApplication::processEvents();
  if (auto* menu = form.findChild<QMenu*>(QStringLiteral("RozkladJazdy"))) {
    // The menu opens just under the menu bar, then its submenu opens at its right edge with the
    // submenu's action active; the submenu is saved before the menu.
    menu->popup(form.mapToGlobal(QPoint(0, form.menuBar()->height())));
    if (auto* sub = form.findChild<QMenu*>(QStringLiteral("PodgladTabliczek"))) {
      menu->setActiveAction(sub->menuAction());
      sub->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
      ok &= save(*sub, out, QStringLiteral("menu-podglad-tabliczek"));
      sub->hide();
    }
    ok &= save(*menu, out, QStringLiteral("menu-rozklad-jazdy"));
    menu->hide();
  }
  // A preview popup opened at a fixed point in the window.
  QMenu* popup = form.previewMenu(4);
  popup->popup(form.mapToGlobal(QPoint(40, 120)));
  ok &= save(*popup, out, QStringLiteral("popup-podglad"));
  popup->hide();

  pelorin::TFormRozklad rozkladForm(clock, dialogs, dialogs, {}, &form);
  rozkladForm.openOn(*rozklad);
  // A cell is selected before showing, so the shot has a selection.
  rozkladForm.model().sgSelectCell(1, 3);
  rozkladForm.show();
  ok &= save(rozkladForm, out, QStringLiteral("edytor-rozkladu"));
  rozkladForm.hide();

  pelorin::AppSettings settings;
  pelorin::TFormDyspozytor dispatcher(*rozklad, settings, dialogs, dialogs, pelorin::DispatcherSound{},
                                      pelorin::ErrorSink{}, &form);
  // The list is built before showing, so the dispatcher window is not empty.
  dispatcher.MakeLista();
  dispatcher.show();
  ok &= save(dispatcher, out, QStringLiteral("dyspozytor"));
  dispatcher.hide();

  pelorin::TFormProgress progress(&form);
  progress.InitModal(0, 1000, "Test połączenia z wyświetlaczem");
  // The bar is shown at 420 of 1000.
  progress.PosModal(420);
  ok &= save(progress, out, QStringLiteral("postep"));
  progress.Hide();

  // Reuses the progress window for the lamp test.
  ok &= savePreferences(form, clock, dialogs, progress, out);

  pelorin::TFormAbout about(QString::fromUtf8(pelorin::kProgramTitle),
                            QString::fromUtf8(pelorin::kProgramRelease), &form);
  about.show();
  ok &= save(about, out, QStringLiteral("informacja"));
  about.hide();

  pelorin::TFormMessage log(&form);
  log.show();
  ok &= save(log, out, QStringLiteral("bledy-programu"));
  log.hide();

  // The question box as the timetable window asks it.
  QMessageBox question(QMessageBox::Question, QStringLiteral("Usuwam kurs"),
                       QStringLiteral("Czy mam usunąć wybrany kurs?"), QMessageBox::NoButton, &form);
  question.addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
  question.addButton(QStringLiteral("Nie"), QMessageBox::NoRole);
  question.show();
  ok &= save(question, out, QStringLiteral("pytanie"));
  question.hide();

  // Exits with 0 only when every shot was written and the lamp test was answered.
  return ok ? 0 : 1;
}
