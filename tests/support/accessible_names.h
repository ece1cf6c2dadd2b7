#pragma once
// Listens to a shown window as a screen reader does and lists what it would say wrong.
//
// Control by control: a control heard by its object name instead of what it shows, and a control
// (anything that takes the focus) heard with no name or by its own value ("1", "Pusty") where no
// label names it. A control's label is what the accessibility layer relates to it: a QLabel whose
// buddy it is, or the title of the group box it alone sits in.
//
// Then over the accessibility tree itself, from the window's interface down through every shown
// child, the cells and headers of tables and lists included: a combo box or spin box named by its
// value (its current item, "100%", "23") rather than by its label, two widgets of one group box
// both heard by its title ("Kolory"), and any name that is an internal tag rather than words
// ("#WNowy Rok", a bare "Y", "N" or "T") or is padded with blanks ("  Informacja", " 7:05").
//
//   EXPECT_THAT(accessibleNameFaults(window), ::testing::IsEmpty());

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <set>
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
  explicit Listener(QWidget& window) : window_(window) {}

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
    if (!labels(w, iface).isEmpty()) return;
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
  std::vector<std::string> faults_;
};

// Reads the accessibility tree as a screen reader walks it.
class TreeReader {
 public:
  explicit TreeReader(QWidget& window) : window_(window) {}

  std::vector<std::string> run() {
    read(QAccessible::queryAccessibleInterface(&window_), QString());
    return std::move(faults_);
  }

 private:
  // Where an interface sits, for the fault's line: the object name of its widget, or a table's
  // cell or header under the table's name.
  static QString where(QAccessibleInterface* iface, const QString& around) {
    if (const auto* w = qobject_cast<const QWidget*>(iface->object())) return describe(w);
    if (QAccessibleTableCellInterface* cell = iface->tableCellInterface())
      return QStringLiteral("%1 cell (%2, %3)").arg(around).arg(cell->rowIndex()).arg(cell->columnIndex());
    return QStringLiteral("%1 %2").arg(around,
                                       iface->role() == QAccessible::ColumnHeader ? "header" : "item");
  }

  void fault(const QString& at, const QString& what) {
    faults_.push_back((at + QStringLiteral(": ") + what).toStdString());
  }

  // A widget with no name of its own, heard by the title of the group box it sits in.
  [[nodiscard]] static bool heardAsItsGroup(const QWidget* w, const QString& name) {
    const auto* box = qobject_cast<const QGroupBox*>(w->parentWidget());
    return box != nullptr && w->accessibleName().isEmpty() && !name.isEmpty() && name == box->title();
  }

  // Whether another shown widget of `w`'s group box is heard by the box's title as well.
  [[nodiscard]] bool anotherHeardAsItsGroup(const QWidget* w) const {
    for (QWidget* other : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == w || !other->isVisibleTo(&window_)) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(other);
      if (iface != nullptr && heardAsItsGroup(other, iface->text(QAccessible::Name))) return true;
    }
    return false;
  }

  void check(QAccessibleInterface* iface, const QString& at) {
    const QString name = iface->text(QAccessible::Name);
    static const QRegularExpression tag(QStringLiteral("^(#.*|[YNT])$"));
    if (tag.match(name.trimmed()).hasMatch())
      fault(at, QStringLiteral("heard as the tag \"%1\"").arg(name));
    else if (name != name.trimmed())
      fault(at, QStringLiteral("heard padded, \"%1\"").arg(name));
    // With no name of its own a widget is heard by the title of the group box it sits in: right
    // for the one control the group names, wrong for two alike ("Kolory" for both colour samples).
    if (const auto* w = qobject_cast<const QWidget*>(iface->object());
        w != nullptr && heardAsItsGroup(w, name) && anotherHeardAsItsGroup(w))
      fault(at, QStringLiteral("heard as the title of its group \"%1\", as another of it is").arg(name));
    const QAccessible::Role role = iface->role();
    if (role == QAccessible::ComboBox || role == QAccessible::SpinBox) {
      const QString value = iface->text(QAccessible::Value);
      if (!value.isEmpty() && name == value)
        fault(at, QStringLiteral("heard as its value \"%1\", not its label").arg(value));
    }
  }

  void read(QAccessibleInterface* iface, const QString& around) {
    if (iface == nullptr || !seen_.insert(iface).second) return;
    // A hidden widget is not heard, nor is anything in it (a closed drop-down list, a hidden
    // group); cells scrolled out of sight are, as a reader moving through the table hears them.
    if (const auto* w = qobject_cast<const QWidget*>(iface->object());
        w != nullptr && w != &window_ && !w->isVisibleTo(&window_))
      return;
    const QString at = where(iface, around);
    if (iface->object() != &window_) check(iface, at);
    const QString inside = qobject_cast<const QWidget*>(iface->object()) != nullptr ? at : around;
    for (int i = 0; i < iface->childCount(); ++i) read(iface->child(i), inside);
  }

  QWidget& window_;
  std::set<QAccessibleInterface*> seen_;
  std::vector<std::string> faults_;
};

}  // namespace accessible_detail

// Every control, cell and header of the shown `window` a screen reader would name wrongly, one
// line each.
inline std::vector<std::string> accessibleNameFaults(QWidget& window) {
  std::vector<std::string> faults = accessible_detail::Listener(window).run();
  for (std::string& fault : accessible_detail::TreeReader(window).run()) faults.push_back(std::move(fault));
  return faults;
}

}  // namespace pelorin::testing
