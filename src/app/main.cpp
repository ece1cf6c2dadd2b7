// Program entry: the command line, the session-end signals, one copy per computer, the program made
// through its composition, the start of supervision and the message loop.

#include <QApplication>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/application.h"
#include "app/command_line.h"
#include "app/program.h"
#include "app/session_end.h"
#include "platform/clock.h"
#include "platform/open_files.h"
#include "platform/polish_locale.h"
#include "platform/qt_dialogs.h"
#include "platform/single_instance.h"
#include "platform/window_placement.h"

namespace {

// A port the system chose is said once it is bound, so whoever started the program can reach it:
// "status page: listening on port 41234". Nothing when the service did not bind (that failure is
// said in the error log).
void sayChosenPort(bool chosen, const char* service, std::uint16_t port) {
  if (chosen && port != 0) std::fprintf(stderr, "%s: listening on port %u\n", service, unsigned{port});
}

}  // namespace

int main(int argc, char* argv[]) {
  // The status page and the console size their connection caps from what this leaves.
  pelorin::raiseOpenFileLimit();
  pelorin::catchSessionEnd();
  // What the program was started with is read, and refused, before the window system is asked for.
  pelorin::CommandLine commandLine = pelorin::readCommandLine(argc, argv);
  const std::unique_ptr<pelorin::SystemClock> clock = pelorin::SystemClock::fromEnvironment();
  if (!clock)
    pelorin::refuseStart(
        QStringLiteral("PELORIN_START_TIME: \"%1\" is not a local time (YYYY-MM-DDThh:mm:ss)")
            .arg(QString::fromLocal8Bit(qgetenv("PELORIN_START_TIME"))));

  pelorin::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("PelorinZBR"));
  pelorin::keepWindowsOnScreen(app);
  // Polish whatever the session's locale: Qt's own dialogs, dates and numbers, as the rest of the program.
  pelorin::usePolishLocale();

  // From here on a session end is answered on the window thread: before the main window exists
  // (a message box may be waiting) it just ends the program.
  pelorin::SessionEnd sessionEnd;

  pelorin::QtMessageBoxes messages;
  // One copy per computer, whoever starts it and from where (session, ssh, cron, service).
  const std::filesystem::path lockFile = pelorin::SingleInstanceLock::fileFromEnvironment();
  const pelorin::LockAttempt lock = pelorin::SingleInstanceLock::acquire(lockFile);
  if (lock.refusal == pelorin::LockRefusal::HeldByAnotherCopy) {
    messages.inform(
        "Pelorin Transport System",
        "Program obsługi wyświetlaczy Pelorin Transport System jest uruchomiony na tym komputerze.");
    return 1;
  }
  if (!lock.lock) {
    // Without the lock a second copy could share the controllers' port: the program ends.
    messages.inform("Pelorin Transport System",
                    "Nie potrafię utworzyć blokady programu w pliku " + lockFile.string() + " (" +
                        lock.reason + "). Program obsługi wyświetlaczy nie może zostać uruchomiony.",
                    pelorin::MessageIcon::Error);
    return 1;
  }

  pelorin::Program program(*clock, std::move(commandLine.options));
  // The status page and the console listen from the making on, before any box of the start.
  sayChosenPort(commandLine.statusPortChosen, "status page", program.station().statusPort());
  sayChosenPort(commandLine.consolePortChosen, "remote console", program.station().consolePort());
  // A window's unhandled error goes to the error log; a session end ends the program as "Tak".
  const pelorin::Attachment errorsSaid =
      app.attachErrorSink([&program](std::string_view step, std::string_view what) {
        program.station().reportFailure(step, what);
      });
  const pelorin::Attachment sessionEnds = sessionEnd.attach([&program] { program.form().endSession(); });
  program.start();
  sayChosenPort(commandLine.replyPortChosen, "controller replies", program.station().replyPort());
  // Settings that could not be written at the close end the program with exit code 3.
  const auto ending = [&program](int code) {
    return code == 0 && program.station().settingsUnsaved() ? 3 : code;
  };
  if (sessionEnd.ended()) return ending(0);  // the session ended while the start still waited on a message
  program.form().show();
  return ending(QApplication::exec());
}
