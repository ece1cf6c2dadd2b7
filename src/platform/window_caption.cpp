/*
 * Makes windows and combo boxes readable through Qt's accessibility layer. nameAfterCaption()
 * keeps a window's accessible name equal to its title through a filter object the window owns. On
 * its first call, it also installs a factory that gives every QComboBox the NamedComboBox
 * interface. That interface reports the box's current or typed text as its value and exposes the
 * drop-down view as child 0 and, when the box is editable, its line edit as child 1. Both of its
 * actions toggle the popup.
 */
#include "platform/window_caption.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

namespace pelorin {
namespace {

class CaptionName final : public QObject {
 public:
  // With the window as parent, this object is deleted with it. The name is set now, so a title
  // given before this call counts too.
  explicit CaptionName(QWidget* window) : QObject(window) {
    window->installEventFilter(this);
    window->setAccessibleName(window->windowTitle());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange)
      if (auto* window = qobject_cast<QWidget*>(watched)) window->setAccessibleName(window->windowTitle());
    // Returning false lets the title change still reach the window.
    return false;
  }
};

// A combo box as the accessibility layer shows it: named as any other control, its current item
// its value, its drop-down list (and the edit of an editable box) its children, opened and closed
// by its press and show-menu actions.
class NamedComboBox final : public QAccessibleWidget {
 public:
  explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  [[nodiscard]] QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return value();
    const QString text = QAccessibleWidget::text(t);
    // A box with an empty name is named after its value instead.
    return t == QAccessible::Name && text.isEmpty() ? value() : text;
  }
  // Must agree with child(): the view is always a child, and the line edit only for an editable
  // box.
  [[nodiscard]] int childCount() const override { return box()->isEditable() ? 2 : 1; }
  [[nodiscard]] QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && box()->isEditable()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
  }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    if (child->object() == box()->view()) return 0;
    if (box()->isEditable() && child->object() == box()->lineEdit()) return 1;
    return -1;
  }
  [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
    if (!box()->isEditable()) return nullptr;
    // The x and y come in screen coordinates, so they are mapped into the edit's own coordinates
    // before the hit test.
    const QPoint at = box()->lineEdit()->mapFromGlobal(QPoint(x, y));
    return box()->lineEdit()->rect().contains(at) ? child(1) : nullptr;
  }
  // An editable box passes its focus on to its edit, which the reader follows.
  [[nodiscard]] QAccessibleInterface* focusChild() const override {
    return box()->isEditable() ? child(1) : nullptr;
  }
  [[nodiscard]] QStringList actionNames() const override {
    return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
  }
  void doAction(const QString& action) override {
    if (action != QAccessibleActionInterface::showMenuAction() &&
        action != QAccessibleActionInterface::pressAction())
      return;
    // Either action toggles the popup: an open one closes and a closed one opens.
    if (box()->view()->isVisible())
      box()->hidePopup();
    else
      box()->showPopup();
  }
  [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The static_cast holds because namedControls makes this interface only for objects that
  // qobject_cast confirms as a QComboBox.
  [[nodiscard]] QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
  [[nodiscard]] QString value() const {
    return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
  }
};

QAccessibleInterface* namedControls(const QString& className, QObject* object) {
  if (className == QLatin1String("QComboBox"))
    if (auto* box = qobject_cast<QComboBox*>(object)) return new NamedComboBox(box);
  return nullptr;
}

void hearCombosByName() {
  // The function-local static runs the installation once per process, however often
  // nameAfterCaption is called.
  [[maybe_unused]] static const bool installed = [] {
    QAccessible::installFactory(&namedControls);
    return true;
  }();
}

}  // namespace

void nameAfterCaption(QWidget* window) {
  hearCombosByName();
  new CaptionName(window);  // owned by the window
}

}  // namespace pelorin
