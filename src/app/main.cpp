// Program entry: the command line, the session-end signals, one copy per computer, the program made
// through its composition, the start of supervision and the message loop.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/application.h"
#include "app/program.h"
#include "app/session_end.h"
#include "platform/clock.h"
#include "platform/open_files.h"
#include "platform/polish_locale.h"
#include "platform/qt_dialogs.h"
#include "platform/single_instance.h"
#include "platform/window_placement.h"

namespace {

// A bad command line is refused as command-line programs do: a message and exit code 2.
[[noreturn]] void refuse(const QString& message) {
  std::fprintf(stderr, "PelorinZBR: %s\n", message.toUtf8().constData());
  std::exit(2);
}

// Which ports may be 0: a port the program listens on may be left to the system; a port that
// names the peers' own may not.
enum class PortZero { Refused, AnyFree };

std::optional<std::uint16_t> portOption(const QCommandLineParser& parser, const QString& name,
                                        PortZero zero = PortZero::Refused) {
  if (!parser.isSet(name)) return std::nullopt;
  bool ok = false;
  const uint port = parser.value(name).toUInt(&ok);
  const uint lowest = zero == PortZero::AnyFree ? 0 : 1;
  if (!ok || port < lowest || port > 65535)
    refuse(
        QStringLiteral("--%1: \"%2\" is not a port (%3..65535)").arg(name, parser.value(name)).arg(lowest));
  return static_cast<std::uint16_t>(port);
}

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
  pelorin::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("PelorinZBR"));
  pelorin::keepWindowsOnScreen(app);
  // Polish whatever the session's locale: Qt's own dialogs, dates and numbers, as the rest of the program.
  pelorin::usePolishLocale();

  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption controllerPort(QStringLiteral("controller-port"),
                                          QStringLiteral("UDP port of the display controllers (6100)."),
                                          QStringLiteral("port"));
  const QCommandLineOption replyPort(
      QStringLiteral("reply-port"),
      QStringLiteral("Own UDP port for the controllers' replies (6100; 0: any free one, said on stderr)."),
      QStringLiteral("port"));
  parser.addOption(controllerPort);
  parser.addOption(replyPort);
  const QCommandLineOption consolePort(
      QStringLiteral("console-port"),
      QStringLiteral("TCP port of the remote console (6101; 0: any free one, said on stderr)."),
      QStringLiteral("port"));
  parser.addOption(consolePort);
  const QCommandLineOption statusPort(
      QStringLiteral("status-port"),
      QStringLiteral("TCP port of the status page (6110; 0: any free one, said on stderr)."),
      QStringLiteral("port"));
  const QCommandLineOption presencePort(QStringLiteral("presence-port"),
                                        QStringLiteral("UDP port of the presence broadcast (65535)."),
                                        QStringLiteral("port"));
  parser.addOption(statusPort);
  parser.addOption(presencePort);
  if (!parser.parse(QCoreApplication::arguments())) refuse(parser.errorText());
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    refuse(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

  pelorin::ProgramOptions options;
  pelorin::StationOptions& station = options.station;
  if (const auto p = portOption(parser, controllerPort.names().first())) station.link.controllerPort = *p;
  const auto ownReply = portOption(parser, replyPort.names().first(), PortZero::AnyFree);
  if (ownReply) station.link.listenPort = std::to_string(*ownReply);
  const auto ownConsole = portOption(parser, consolePort.names().first(), PortZero::AnyFree);
  if (ownConsole) station.consolePort = *ownConsole;
  const auto ownStatus = portOption(parser, statusPort.names().first(), PortZero::AnyFree);
  if (ownStatus) station.statusPort = *ownStatus;
  if (const auto p = portOption(parser, presencePort.names().first())) station.presencePort = *p;

  const std::unique_ptr<pelorin::SystemClock> clock = pelorin::SystemClock::fromEnvironment();
  if (!clock)
    refuse(QStringLiteral("PELORIN_START_TIME: \"%1\" is not a local time (YYYY-MM-DDThh:mm:ss)")
               .arg(QString::fromLocal8Bit(qgetenv("PELORIN_START_TIME"))));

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

  pelorin::Program program(*clock, std::move(options));
  // The status page and the console listen from the making on, before any box of the start.
  sayChosenPort(ownStatus == 0, "status page", program.station().statusPort());
  sayChosenPort(ownConsole == 0, "remote console", program.station().consolePort());
  // A window's unhandled error goes to the error log; a session end ends the program as "Tak".
  const pelorin::Attachment errorsSaid =
      app.attachErrorSink([&program](std::string_view step, std::string_view what) {
        program.station().reportFailure(step, what);
      });
  const pelorin::Attachment sessionEnds = sessionEnd.attach([&program] { program.form().endSession(); });
  program.start();
  sayChosenPort(ownReply == 0, "controller replies", program.station().replyPort());
  // Settings that could not be written at the close end the program with exit code 3.
  const auto ending = [&program](int code) {
    return code == 0 && program.station().settingsUnsaved() ? 3 : code;
  };
  if (sessionEnd.ended()) return ending(0);  // the session ended while the start still waited on a message
  program.form().show();
  return ending(QApplication::exec());
}
