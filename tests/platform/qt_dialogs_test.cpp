// Qt's file dialogs as the windows open them, answered by a timer.

#include "platform/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

QApplication& app() { return test::testApplication(); }

TEST(QtFileDialogs, SaveAsksBeforeReplacingAFileOnlyWhenTheRequestSaysSo) {
  app();
  const struct {
    bool confirmOverwrite;
    bool fileExists;
    bool asked;
  } cases[] = {
      {true, true, true},
      {false, true, false},
      {true, false, false},
  };
  for (const auto& c : cases) {
    const test::TempFolder dir;
    const std::string path = (dir.path() / "plan.zrk").string();
    if (c.fileExists) std::ofstream(path) << "old";

    // Types the file's name into the save dialog once it has settled, presses Enter, and answers
    // "yes" to a question about replacing the file.
    bool asked = false;
    int shownTicks = 0;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        asked = true;
        box->button(QMessageBox::Yes)->click();
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && ++shownTicks == 10) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("plan.zrk"));
        // From a timer of its own: a question opened by Enter waits in its own loop, where this
        // timer answers it.
        QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
      }
    });
    answer.start();
    QTimer::singleShot(5000, &answer, [] {  // a dialog left open fails the case instead of hanging
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });

    QtFileDialogs dialogs;
    FileDialogRequest request;
    request.title = "Eksportuj";
    request.filter = "Pliki rozkładu (*.zrk)";
    request.folder = dir.path().string();
    request.defaultSuffix = "zrk";
    request.confirmOverwrite = c.confirmOverwrite;
    const std::optional<std::string> chosen = dialogs.saveFile(request);
    answer.stop();

    const std::string where =
        "confirm " + std::to_string(c.confirmOverwrite) + ", exists " + std::to_string(c.fileExists);
    EXPECT_EQ(chosen, path) << where;
    EXPECT_EQ(asked, c.asked) << where;
  }
}

}  // namespace
}  // namespace pelorin
