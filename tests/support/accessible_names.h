#pragma once
// Listens to a shown window as a screen reader does and lists what it would say wrong: a control
// heard by its object name instead of what it shows, and a control (anything that takes the
// focus) heard with no name or by its own value ("1", "Pusty") where a label names it for a
// sighted operator. A control's label is what the accessibility layer relates to it: a QLabel
// whose buddy it is, or the title of the group box it alone sits in; a combo box on Linux is
// heard by its current item, so only such a label names it.
//
//   EXPECT_THAT(accessibleNameFaults(window, {"cbEffect"}), ::testing::IsEmpty());
//
// The names listed are controls that no label names, heard by what they show (an effect combo
// showing "Zapal").

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace pelorin::testing {

namespace accessible_detail {

inline QString describe(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The text a sighted operator reads on the widget itself.
inline QString shownText(const QWidget* w) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(w))
    return QString(b->text()).remove(QLatin1Char('&'));
  if (const auto* l = qobject_cast<const QLabel*>(w)) return QString(l->text()).remove(QLatin1Char('&'));
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return QString(g->title()).remove(QLatin1Char('&'));
  return {};
}

inline bool takesFocus(const QWidget* w) { return w->focusPolicy() != Qt::NoFocus; }

// Qt's own parts of a control: not listened to apart from the control.
inline bool composite(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w);
}

class Listener {
 public:
  Listener(QWidget& window, const std::vector<QString>& unlabelled)
      : window_(window), unlabelled_(unlabelled) {}

  std::vector<std::string> run() {
    walk(&window_);
    return std::move(faults_);
  }

 private:
  void fault(const QWidget* w, const QString& what) {
    faults_.push_back((describe(w) + QStringLiteral(": ") + what).toStdString());
  }

  [[nodiscard]] bool shown(const QWidget* w) const {
    return !w->isWindow() && w->isVisibleTo(&window_) && !w->objectName().startsWith(QLatin1String("qt_"));
  }

  // Whether `w` is the only control of its group box, so the box's title names it alone.
  [[nodiscard]] bool aloneIn(const QGroupBox* box, const QWidget* w) const {
    for (QWidget* other : box->findChildren<QWidget*>())
      if (other != w && !w->isAncestorOf(other) && !other->isAncestorOf(w) && shown(other) &&
          takesFocus(other) && !composite(other->parentWidget()))
        return false;
    return true;
  }

  // The labels related to `w` that name it.
  [[nodiscard]] QStringList labels(QWidget* w, QAccessibleInterface* iface) const {
    QStringList out;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label)) {
      QObject* o = label->object();
      if (const auto* box = qobject_cast<const QGroupBox*>(o); box && !aloneIn(box, w)) continue;
      const QString text = label->text(QAccessible::Name).trimmed();
      if (!text.isEmpty()) out << text;
    }
    return out;
  }

  void listen(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface == nullptr) return;
    const QString name = iface->text(QAccessible::Name).trimmed();
    if (!w->objectName().isEmpty() && name == w->objectName() && name != shownText(w))
      fault(w, QStringLiteral("heard as its object name \"%1\"").arg(name));
    // Labels and group boxes are heard by their text; a tab widget's pages by their tabs.
    if (!takesFocus(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w) ||
        qobject_cast<const QTabWidget*>(w))
      return;
    const QStringList named = labels(w, iface);
    if (!named.isEmpty() ||
        std::find(unlabelled_.begin(), unlabelled_.end(), w->objectName()) != unlabelled_.end())
      return;
    const QString value = iface->text(QAccessible::Value).trimmed();
    if (name.isEmpty())
      fault(w, QStringLiteral("heard with no name"));
    else if (!value.isEmpty() && name == value && name != w->accessibleName())
      fault(w, QStringLiteral("heard as its value \"%1\", with no label").arg(value));
  }

  void walk(QWidget* parent) {
    for (QObject* o : parent->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w == nullptr || !shown(w)) continue;
      listen(w);
      if (!composite(w)) walk(w);
    }
  }

  QWidget& window_;
  const std::vector<QString>& unlabelled_;
  std::vector<std::string> faults_;
};

}  // namespace accessible_detail

// Every control of the shown `window` a screen reader would name wrongly, one line each.
inline std::vector<std::string> accessibleNameFaults(QWidget& window,
                                                     const std::vector<QString>& unlabelled = {}) {
  return accessible_detail::Listener(window, unlabelled).run();
}

}  // namespace pelorin::testing
