// ENTER and Tab in a dialog with a text field, a grid and three push buttons, with and without a
// default button.

#include "platform/window_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <string>

#include "support/test_application.h"

namespace pelorin {
namespace {

QApplication& app() { return test::testApplication(); }

// Builds the dialog under test: a text field, a 4 by 3 grid and the buttons first, second and
// third, whose clicks are recorded in pressed.
class KeysWindow {
 public:
  // `defaultButton`: the name of the button made default, or empty for none.
  explicit KeysWindow(const std::string& defaultButton) {
    auto* layout = new QVBoxLayout(&dialog);
    field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    grid = new QTableWidget(4, 3, &dialog);
    grid->setObjectName(QStringLiteral("grid"));
    layout->addWidget(grid);
    for (const char* name : {"first", "second", "third"}) {
      auto* b = new QPushButton(QString::fromLatin1(name), &dialog);
      b->setObjectName(QString::fromLatin1(name));
      // Compares a std::string with each name, so an empty defaultButton makes no button default.
      if (name == defaultButton) b->setDefault(true);
      // Each click appends its name, so two presses would read as "firstsecond" and match no
      // expected case.
      QObject::connect(b, &QPushButton::clicked, &dialog, [this, name] { pressed += name; });
      layout->addWidget(b);
    }
    // The key behaviour under test goes on before the window is shown.
    enterPressesOnlyTheDefault(dialog);
    tabLeavesGrid(*grid);
    // Starts at cell (1, 1), so one Down and one Right reach (2, 2).
    grid->setCurrentCell(1, 1);
    dialog.show();
    dialog.activateWindow();
    // Key clicks reach only an active window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  QWidget* widget(const std::string& name) const {
    return dialog.findChild<QWidget*>(QString::fromStdString(name));
  }
  [[nodiscard]] std::string focus() const {
    // Empty when no widget has the focus.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
  }

  QDialog dialog;
  QLineEdit* field = nullptr;
  QTableWidget* grid = nullptr;
  std::string pressed;
};

TEST(WindowKeys, EnterPressesTheDefaultButtonOrTheFocusedOneAndNoOther) {
  app();
  const struct {
    const char* defaultButton;
    const char* focus;
    const char* pressed;
  } cases[] = {
      {"", "field", ""},  // Qt would make "first" the default and press it
      {"", "grid", ""},
      {"", "first", "first"},
      {"", "third", "third"},
      {"second", "field", "second"},
      {"second", "grid", "second"},
      {"second", "first", "first"},
      {"second", "second", "second"},
  };
  for (const auto& c : cases) {
    // Enter is the keypad key, so it is sent with KeypadModifier as a keyboard would send it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(std::string("default ") + c.defaultButton + ", focus on " + c.focus + ", key " +
                   std::to_string(key));
      // A fresh window for each case and key, so no focus, default or press carries over.
      KeysWindow w(c.defaultButton);
      w.widget(c.focus)->setFocus(Qt::TabFocusReason);
      ASSERT_EQ(w.focus(), c.focus);
      QTest::keyClick(w.widget(c.focus), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      EXPECT_EQ(w.pressed, c.pressed);
    }
  }
}

TEST(WindowKeys, TabLeavesTheGridTheArrowsMoveInItAndItsEdgeShowsTheFocus) {
  app();
  KeysWindow w("");
  // A focused grid draws its edge in the highlight colour; edge samples the grid's leftmost pixel
  // at half its height.
  const QColor ring = w.grid->palette().color(QPalette::Active, QPalette::Highlight);
  const auto edge = [&] { return w.grid->grab().toImage().pixelColor(0, w.grid->height() / 2); };
  w.field->setFocus(Qt::TabFocusReason);
  EXPECT_NE(edge(), ring);

  QTest::keyClick(w.field, Qt::Key_Tab);
  ASSERT_EQ(w.focus(), "grid");
  EXPECT_EQ(edge(), ring);
  QTest::keyClick(w.grid, Qt::Key_Down);
  QTest::keyClick(w.grid, Qt::Key_Right);
  EXPECT_EQ(w.grid->currentRow(), 2);
  EXPECT_EQ(w.grid->currentColumn(), 2);
  // Tab leaves the grid for the next button instead of moving to another cell.
  QTest::keyClick(w.grid, Qt::Key_Tab);
  EXPECT_EQ(w.focus(), "first");
  EXPECT_NE(edge(), ring);
  QTest::keyClick(w.widget("first"), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(w.focus(), "grid");
  QTest::keyClick(w.grid, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(w.focus(), "field");
  // The cell the keys reached stays current.
  EXPECT_EQ(w.grid->currentRow(), 2);
  EXPECT_EQ(w.grid->currentColumn(), 2);
  EXPECT_TRUE(w.pressed.empty());
}

}  // namespace
}  // namespace pelorin
