#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace pelorin {

void refuseStart(const QString& message) {
  std::fprintf(stderr, "PelorinZBR: %s\n", message.toUtf8().constData());
  std::exit(2);
}

namespace {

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
    refuseStart(
        QStringLiteral("--%1: \"%2\" is not a port (%3..65535)").arg(name, parser.value(name)).arg(lowest));
  return static_cast<std::uint16_t>(port);
}

}  // namespace

CommandLine readCommandLine(int& argc, char** argv) {
  // A core application only, for the time of reading: it needs no display, and the help names the
  // program as it was started. No translation is loaded yet, so the help is all in English, as
  // the options' texts are.
  const QCoreApplication reading(argc, argv);

  QCommandLineParser parser;
  // Qt's own help option would offer a help with Qt's options too, which the program does not take.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Displays this help."));
  parser.addOption(help);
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
  if (!parser.parse(QCoreApplication::arguments())) refuseStart(parser.errorText());
  if (parser.isSet(help)) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    refuseStart(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

  CommandLine line;
  StationOptions& station = line.options.station;
  if (const auto p = portOption(parser, controllerPort.names().first())) station.link.controllerPort = *p;
  const auto ownReply = portOption(parser, replyPort.names().first(), PortZero::AnyFree);
  if (ownReply) station.link.listenPort = std::to_string(*ownReply);
  const auto ownConsole = portOption(parser, consolePort.names().first(), PortZero::AnyFree);
  if (ownConsole) station.consolePort = *ownConsole;
  const auto ownStatus = portOption(parser, statusPort.names().first(), PortZero::AnyFree);
  if (ownStatus) station.statusPort = *ownStatus;
  if (const auto p = portOption(parser, presencePort.names().first())) station.presencePort = *p;
  line.replyPortChosen = ownReply == 0;
  line.consolePortChosen = ownConsole == 0;
  line.statusPortChosen = ownStatus == 0;
  return line;
}

}  // namespace pelorin
