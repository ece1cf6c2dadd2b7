/*
 * Implements the message-box and file-dialog interfaces with Qt widgets. show writes each message
 * to stderr, or through the error-log callback, before any box appears. On a platform without a
 * screen it returns Ok for OK-only boxes without opening them, while Yes/No boxes still open and
 * wait. Both file dialogs go through polishFileDialog. They turn a cancelled dialog or an empty
 * selection into nullopt.
 */
#include "platform/qt_dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "platform/polish_locale.h"

namespace pelorin {
namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  // MessageIcon::None, and any value outside the enum, get no icon.
  return QMessageBox::NoIcon;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

std::optional<std::string> chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

}  // namespace

bool platformHasScreen() {
  const QString platform = QGuiApplication::platformName();
  // Any platform name other than these two counts as having a screen.
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

MessageAnswer QtMessageBoxes::show(const std::string& title, const std::string& text, MessageIcon icon,
                                   MessageButtons buttons) {
  const std::string line = title + ": " + text;
  // Nobody could see a box that only informs, nor close it: it is said, and the program goes on.
  const bool unseen = buttons == MessageButtons::Ok && !platformHasScreen();
  // The callback does the stderr writing itself, so returning here keeps the line from being
  // written twice.
  if (unseen && errorLog_) {
    errorLog_(line);  // stderr and the error log
    return MessageAnswer::Ok;
  }
  // Flushed so the line is out before exec blocks on the box.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (unseen) return MessageAnswer::Ok;

  // NoButton leaves only the Polish-labelled buttons added below.
  QMessageBox box(qtIcon(icon), q(title), q(text), QMessageBox::NoButton, parent_);
  if (buttons == MessageButtons::Ok) {
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
    return MessageAnswer::Ok;
  }
  QPushButton* yes = box.addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Nie"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  // Enter answers "Tak" and Escape answers "Nie". Any close without a click on "Tak" yields No
  // below.
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<std::string> QtFileDialogs::openFile(const FileDialogRequest& request) {
  QFileDialog dialog(parent_, q(request.title), q(request.folder), q(request.filter));
  dialog.setFileMode(QFileDialog::ExistingFile);
  polishFileDialog(dialog);
  // The selection is checked for emptiness before its first entry is read.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return chosen(dialog.selectedFiles().constFirst());
}

std::optional<std::string> QtFileDialogs::saveFile(const FileDialogRequest& request) {
  QFileDialog dialog(parent_, q(request.title), q(request.folder), q(request.filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // An empty suffix leaves the dialog's own default untouched.
  if (!request.defaultSuffix.empty()) dialog.setDefaultSuffix(q(request.defaultSuffix));
  // The option is the inverse of the request: confirmOverwrite false turns the question off.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  polishFileDialog(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return chosen(dialog.selectedFiles().constFirst());
}

}  // namespace pelorin
