// Qt's file dialogs as the windows open them, answered by a timer.

#include "platform/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

QApplication& app() { return test::testApplication(); }

// In the program's Polish locale, whatever the session's: the open dialog shows a file's size
// and date as a Polish system does, in columns as wide as they need.
TEST(QtFileDialogs, SizesAndDatesFollowTheProgramsLocaleAndFitTheirColumns) {
  app();
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  const test::TempFolder dir;
  std::ofstream(dir.path() / "plan.zrk") << std::string(1536, 'x');

  QString size, date, expectedDate;
  int sizeWidth = 0, dateWidth = 0, sizeText = 0, dateText = 0;
  QElapsedTimer waited;
  waited.start();
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (waited.elapsed() > 10'000) {  // the file never listed: the checks below fail
      look.stop();
      dialog->reject();
      return;
    }
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* m = view->model();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < m->rowCount(root); ++row) {
      if (m->index(row, 0, root).data().toString() != QStringLiteral("plan.zrk")) continue;
      size = m->index(row, 1, root).data().toString();
      date = m->index(row, 3, root).data().toString();
      if (size.isEmpty() || date.isEmpty()) return;  // not gathered yet
      // A cell's text is cut short when it and the style's margins on both sides exceed the column.
      const QFontMetrics fm(view->font());
      const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
      sizeWidth = view->header()->sectionSize(1), sizeText = fm.horizontalAdvance(size) + margins;
      dateWidth = view->header()->sectionSize(3), dateText = fm.horizontalAdvance(date) + margins;
      if (sizeWidth < sizeText || dateWidth < dateText) return;  // the columns follow their cells
      expectedDate = QLocale().toString(
          QFileInfo(QString::fromStdString((dir.path() / "plan.zrk").string())).lastModified(),
          QLocale::ShortFormat);
      look.stop();
      dialog->reject();
      return;
    }
  });
  look.start();
  QtFileDialogs files;
  FileDialogRequest request;
  request.title = "Importuj rozkład jazdy";
  request.folder = dir.path().string();
  request.filter = "Pliki rozkładu (*.zrk)";
  EXPECT_FALSE(files.openFile(request).has_value());
  QLocale::setDefault(before);

  EXPECT_EQ(size, QStringLiteral("1,50 KiB"));
  EXPECT_EQ(date, expectedDate);
  EXPECT_TRUE(date.contains(QLatin1Char('.'))) << date.toStdString();  // dd.MM.yyyy, no month names
  // Each column is as wide as its cells need: nothing is cut short.
  EXPECT_GE(sizeWidth, sizeText);
  EXPECT_GE(dateWidth, dateText);
}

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
