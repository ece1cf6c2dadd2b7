// Program entry: one copy per user, the main window, the start of supervision, the message loop.

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "app/main_form.h"
#include "app/settings.h"
#include "editors/about_form.h"
#include "editors/message_form.h"
#include "editors/progress_form.h"
#include "editors/rozklad_form.h"
#include "editors/run_editing.h"
#include "platform/qt_dialogs.h"
#include "platform/clock.h"
#include "platform/single_instance.h"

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

std::optional<std::uint16_t> portOption(const QCommandLineParser& parser, const QString& name) {
  if (!parser.isSet(name)) return std::nullopt;
  bool ok = false;
  const uint port = parser.value(name).toUInt(&ok);
  if (!ok || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

int main(int argc, char* argv[]) {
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
  parser.process(app);

  const auto lock = pelorin::SingleInstanceLock::acquire(pelorin::SingleInstanceLock::defaultFolder());
  if (!lock) {
    const QString message = QStringLiteral(
        "Program obsługi wyświetlaczy Pelorin Transport System jest uruchomiony na tym komputerze.");
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    std::fflush(stderr);
    QMessageBox::information(nullptr, QStringLiteral("Pelorin Transport System"), message, QMessageBox::Ok);
    return 1;
  }

  pelorin::MainFormOptions options;
  if (const auto p = portOption(parser, controllerPort.names().first())) options.link.controllerPort = *p;
  if (const auto p = portOption(parser, replyPort.names().first()))
    options.link.listenPort = std::to_string(*p);

  const std::unique_ptr<pelorin::SystemClock> clock = pelorin::SystemClock::fromEnvironment();
  pelorin::TMainForm form(*clock, options);
  // The windows of the editors and the preferences are created here, after the main window,
  // in the order timetable, calendar, run editor, preferences, day schedule, about, error log,
  // dispatcher, progress, as their subsystems arrive.
  pelorin::QtMessageBoxes boxes(&form);
  pelorin::QtFileDialogs files(&form);
  pelorin::TFormRozklad formRozklad(*clock, boxes, files, &form);
  // The run editor (TFormEdytorKursu) the timetable window calls; until it is set, adding,
  // editing and inserting do nothing.
  pelorin::RunEditing* runEditing = nullptr;
  formRozklad.setExport([&form](const std::filesystem::path& nazwa, std::unique_ptr<const pelorin::sRozklad> image) {
    form.saver().save(nazwa, std::move(image));
  });
  form.openTimetable = [&](pelorin::sRozklad& working) {
    formRozklad.setRunEditing(runEditing);
    formRozklad.ShowModals(working);
  };
  pelorin::TFormAbout formAbout(QString::fromUtf8(pelorin::kProgramTitle), QString::fromUtf8(pelorin::kProgramRelease),
                                &form);
  form.openAbout = [&formAbout] { formAbout.exec(); };
  const pelorin::TFormMessage formMessage(&form);
  pelorin::TFormProgress formProgress(&form);
  form.updateMenus();
  form.StartProgram();
  form.show();
  return QApplication::exec();
}
