// The progress, about and error-log windows.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "editors/about_form.h"
#include "editors/message_form.h"
#include "editors/progress_form.h"
#include "qt_window_fixture.h"

namespace pelorin {
namespace {

// InitModal shows the window with the bar's range and caption and clears the cancel flag that
// Status reports. The caller polls Status between PosModal calls.
TEST(ProgressForm, FillsWhileTheCallerWaitsAndAnulujCancelsUntilTheNextStart) {
  testing::app();
  QWidget owner;
  owner.setGeometry(100, 100, 800, 600);
  TFormProgress progress(&owner);
  ProgressWindow& window = progress;
  window.InitModal(0, 1000, "Test połączenia");
  EXPECT_TRUE(progress.isVisible());
  EXPECT_FALSE(window.Status());
  EXPECT_EQ(progress.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Test połączenia"));
  EXPECT_EQ(progress.size(), QSize(543, 122));
  auto* anuluj = progress.findChild<QPushButton*>(QStringLiteral("btnAnuluj"));
  ASSERT_NE(anuluj, nullptr);
  EXPECT_EQ(anuluj->text(), QStringLiteral("Anuluj"));

  // The caller's wait loop: moves the bar, processes events, reads the flag.
  int passes = 0;
  // Positions 0 to 500 take six passes. The click at 500 sets the flag, so the condition fails
  // before 600 is drawn, and the window is already hidden by then.
  for (int pos = 0; pos <= 1000 && !window.Status(); pos += 100, ++passes) {
    window.PosModal(pos);
    EXPECT_EQ(progress.progress()->value(), pos);
    if (pos == 500) QTest::mouseClick(anuluj, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(passes, 6);
  EXPECT_TRUE(window.Status());
  EXPECT_FALSE(progress.isVisible());

  // A new start clears the flag again and puts the bar at its new minimum.
  window.InitModal(10, 20, "Drugi");
  EXPECT_FALSE(window.Status());
  EXPECT_TRUE(progress.isVisible());
  EXPECT_EQ(progress.progress()->minimum(), 10);
  EXPECT_EQ(progress.progress()->value(), 10);
  EXPECT_EQ(progress.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Drugi"));
  // Hide closes the window without counting as a cancel, so Status stays false.
  window.Hide();
  EXPECT_FALSE(progress.isVisible());
  EXPECT_FALSE(window.Status());
}

// The about text must name the program and its release, and each library and font together with
// its licence. Clicking btnWyjdz hides the window.
TEST(AboutForm, NamesTheProgramItsReleaseAndWhatItIsBuiltWith) {
  testing::app();
  TFormAbout about(QStringLiteral("Pelorin Transport System"), QStringLiteral("2.0 Linux"));
  EXPECT_EQ(about.windowTitle(), QStringLiteral("Informacja"));
  const QString text = about.text();
  for (const char* part :
       {"Pelorin Transport System", "2.0 Linux", "Qt 6", "LGPL 3.0", "eSpeak NG", "Tahoma (Wine)", "LGPL 2.1",
        "DejaVu Sans", "Liberation Sans (Narrow)", "SIL Open Font License 1.1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
  about.show();
  about.findChild<QPushButton*>(QStringLiteral("btnWyjdz"))->click();
  EXPECT_FALSE(about.isVisible());
}

// The error log window is built hidden, with an empty memo and an empty status line.
TEST(MessageForm, IsCreatedEmptyAndHidden) {
  testing::app();
  const TFormMessage log;
  EXPECT_EQ(log.windowTitle(), QStringLiteral("Błędy programu"));
  EXPECT_FALSE(log.isVisible());
  EXPECT_TRUE(log.findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->toPlainText().isEmpty());
  EXPECT_TRUE(log.findChild<QLabel*>(QStringLiteral("lStatus"))->text().isEmpty());
  EXPECT_EQ(log.findChild<QPushButton*>(QStringLiteral("btnSchowaj"))->text(), QStringLiteral("Schowaj"));
}

}  // namespace
}  // namespace pelorin
