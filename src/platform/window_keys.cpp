#include "platform/window_keys.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>

namespace pelorin {
namespace {

constexpr int RingWidth = 2;

bool isEnter(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// ENTER on a focused push button that is not the default presses that button. Such buttons are
// not auto-default: Qt would otherwise make the first of them the window's default as it shows,
// and ENTER in any field would press it.
class FocusedButtonEnter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !isEnter(*static_cast<QKeyEvent*>(event))) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button) return false;
    if (button->isEnabled() && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) button->click();
    return true;
  }
};

// A ring over the edge of a grid while the grid has the focus; the mouse goes through it, and
// its mask keeps the grid's own drawing inside the ring untouched.
class FocusRing final : public QWidget {
 public:
  explicit FocusRing(QAbstractItemView& grid) : QWidget(&grid), grid_(grid) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    grid.installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
        fit();
        raise();
        show();
        break;
      case QEvent::FocusOut:
        hide();
        break;
      case QEvent::Resize:
        fit();
        break;
      default:
        break;
    }
    return false;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
  }

 private:
  void fit() {
    const QRect all = grid_.rect();
    setGeometry(all);
    setMask(QRegion(all).subtracted(QRegion(all.adjusted(RingWidth, RingWidth, -RingWidth, -RingWidth))));
  }

  QAbstractItemView& grid_;
};

}  // namespace

void enterPressesOnlyTheDefault(QDialog& dialog) {
  auto* filter = new FocusedButtonEnter(&dialog);  // owned by the dialog
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->window() != &dialog || button->isDefault()) continue;
    button->setAutoDefault(false);
    button->installEventFilter(filter);
  }
}

void tabLeavesGrid(QAbstractItemView& grid) {
  grid.setTabKeyNavigation(false);
  new FocusRing(grid);  // owned by the grid
}

}  // namespace pelorin
