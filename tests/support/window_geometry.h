/*
 * Walks a shown window's visible widget tree and collects one readable line per layout or text
 * fault, checked against an optional GeometryCheck. geometryFaults builds a Checker for one run.
 * run() first compares the client size, then walk() descends through visible children, checking
 * each one's bounds, overlaps and minimum size. texts() then sends labels, buttons, group boxes,
 * tab bars and table headers to the matching text checks, which share fits() and face(). Widgets
 * in composite() are checked themselves but never descended into.
 */
#pragma once
// Looks at a shown window as a person does and lists what is wrong with it: its client size, a
// visible control lying outside its parent or the window or over a sibling, a control smaller
// than its minimumSizeHint, a caption, header section, tab or group title whose text is wider
// than the room it is drawn in, a label that cuts off the ink of its text at its top or bottom,
// and a text drawn in a face other than the windows' faces (platform/window_fonts.h). Qt's own
// parts of a control (scroll bars, a combo box's inside) are taken as Qt lays them out.
//
//   GeometryCheck check;
//   check.clientSize = QSize(1097, 562);
//   check.mayOverlap = {{"lbGodz", "sg"}};  // drawn over the grid by design
//   EXPECT_THAT(geometryFaults(window, check), ::testing::IsEmpty());

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QWidget>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_fonts.h"

namespace pelorin::testing {

struct GeometryCheck {
  QSize clientSize{-1, -1};                             // a negative width or height: any
  std::vector<std::pair<QString, QString>> mayOverlap;  // object names of siblings drawn over each other
};

namespace geometry_detail {

// Uses the object name, or the class name when it has none, then adds the visible text in quotes;
// a label's text is cut to 40 characters so long captions keep the line short.
inline QString describe(const QWidget* w) {
  QString name =
      w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
    name += QStringLiteral(" \"") + b->text() + QLatin1Char('"');
  else if (const auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty())
    name += QStringLiteral(" \"") + l->text().left(40) + QLatin1Char('"');
  else if (const auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty())
    name += QStringLiteral(" \"") + g->title() + QLatin1Char('"');
  return name;
}

// Formats position and size, e.g. a QRect at 10,20 sized 30 by 40 prints as "(10,20 30x40)".
inline QString rect(const QRect& r) {
  return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Qt's own parts of a control, laid out by Qt: not looked into.
inline bool composite(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w);
}

// Collects the family of all 16 face, bold and italic combinations (4 faces, 2 weights, 2 slants);
// the set drops families that several combinations share.
inline std::set<QString> windowFamilies() {
  std::set<QString> families;
  for (const FontFace face : {FontFace::Tahoma, FontFace::Verdana, FontFace::Arial, FontFace::ArialNarrow})
    for (const bool bold : {false, true})
      for (const bool italic : {false, true}) families.insert(faceFamily(face, bold, italic));
  return families;
}

// Built anew for each geometryFaults call and run once; run() moves the collected faults out.
class Checker {
 public:
  // Holds references only: the window and the check must outlive run().
  Checker(QWidget& window, const GeometryCheck& check) : window_(window), check_(check) {}

  std::vector<std::string> run() {
    // Each dimension is checked on its own, e.g. a wanted size of 1097x-1 checks the width and
    // accepts any height.
    const QSize want = check_.clientSize;
    if ((want.width() >= 0 && window_.width() != want.width()) ||
        (want.height() >= 0 && window_.height() != want.height()))
      fault(&window_, QStringLiteral("client area %1x%2, not %3x%4")
                          .arg(window_.width())
                          .arg(window_.height())
                          .arg(want.width())
                          .arg(want.height()));
    walk(&window_);
    return std::move(faults_);
  }

 private:
  void fault(const QWidget* w, const QString& what) {
    faults_.push_back((describe(w) + QStringLiteral(": ") + what).toStdString());
  }

  // The pair is unordered: {"lbGodz","sg"} also allows sg over lbGodz.
  bool mayOverlap(const QWidget* a, const QWidget* b) const {
    for (const auto& [x, y] : check_.mayOverlap)
      if ((a->objectName() == x && b->objectName() == y) || (a->objectName() == y && b->objectName() == x))
        return true;
    return false;
  }

  // Qt gives its own helper children names starting with "qt_"; these are skipped like the parts
  // of composite controls.
  static bool internal(const QWidget* w) { return w->objectName().startsWith(QLatin1String("qt_")); }

  // Skips children that are windows of their own (dialogs, popups), children hidden relative to
  // the checked window, and Qt's internal children.
  std::vector<QWidget*> shownChildren(QWidget* parent) const {
    std::vector<QWidget*> shown;
    for (QObject* o : parent->children())
      if (auto* w = qobject_cast<QWidget*>(o);
          w && !w->isWindow() && w->isVisibleTo(&window_) && !internal(w))
        shown.push_back(w);
    return shown;
  }

  // Tests each shown child against its parent and the window, against each later sibling, and
  // against its minimum size hint. It then checks the child's text and, unless it is composite,
  // recurses into it.
  void walk(QWidget* parent) {
    const std::vector<QWidget*> children = shownChildren(parent);
    for (std::size_t i = 0; i < children.size(); ++i) {
      QWidget* w = children[i];
      // geometry() is in the parent's coordinates and rect() starts at the parent's origin, so
      // both describe the same space.
      if (!parent->rect().contains(w->geometry()))
        fault(w, QStringLiteral("%1 outside its parent %2 %3")
                     .arg(rect(w->geometry()), describe(parent), rect(parent->rect())));
      // Mapping to the window also catches a child that fits its parent while the parent itself
      // overflows the window.
      const QRect inWindow(w->mapTo(&window_, QPoint(0, 0)), w->size());
      if (!window_.rect().contains(inWindow))
        fault(w, QStringLiteral("%1 outside the window").arg(rect(inWindow)));
      // Starting j after i checks each unordered sibling pair once, and the fault is reported on
      // the earlier child.
      for (std::size_t j = i + 1; j < children.size(); ++j)
        if (w->geometry().intersects(children[j]->geometry()) && !mayOverlap(w, children[j]))
          fault(w, QStringLiteral("%1 overlaps %2 %3")
                       .arg(rect(w->geometry()), describe(children[j]), rect(children[j]->geometry())));
      // A widget without a hint returns an invalid size and is not checked.
      const QSize least = w->minimumSizeHint();
      if (least.isValid() && (w->width() < least.width() || w->height() < least.height()))
        fault(w, QStringLiteral("%1x%2 is smaller than its minimum size hint %3x%4")
                     .arg(w->width())
                     .arg(w->height())
                     .arg(least.width())
                     .arg(least.height()));
      texts(w);
      // Composite controls are measured as a whole but never looked into.
      if (!composite(w)) walk(w);
    }
  }

  void face(const QWidget* w, const QFont& font, const QString& text) {
    // Built once, on the first call, and shared by all later checks.
    static const std::set<QString> families = windowFamilies();
    // QFontInfo reports the family actually resolved, so a fallback face appears here even when
    // the requested family was one of the windows' faces.
    const QString family = QFontInfo(font).family();
    if (!families.contains(family))
      fault(w, QStringLiteral("\"%1\" is drawn in %2, not in one of the windows' faces").arg(text, family));
  }

  void fits(const QWidget* w, const QFont& font, const QString& text, int room, const QString& where) {
    face(w, font, text);
    const QFontMetrics fm(font);
    // Each line of a multi-line caption is measured on its own against the same room; '&' is
    // removed because it marks the mnemonic and is not drawn.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      const int width = fm.horizontalAdvance(QString(line).remove(QLatin1Char('&')));
      if (width > room)
        fault(w, QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(where, line).arg(width).arg(room));
    }
  }

  // A one-line label's ink, accents over capitals and tails under the line included, within the
  // label (a font's ascent may leave out the accents: a label as high as the font cuts them off).
  void inkFits(const QLabel* label) {
    if (label->text().contains(QLatin1Char('\n'))) return;
    const QFontMetrics fm(label->font());
    const QRect room = label->contentsRect().marginsRemoved(QMargins(0, label->margin(), 0, label->margin()));
    const Qt::Alignment v = label->alignment() & Qt::AlignVertical_Mask;
    // Places the font's line box by vertical alignment. For example, with room.top() 0, room
    // height 20 and fm.height() 16, a centred label starts at 2.
    const int top = v == Qt::AlignTop      ? room.top()
                    : v == Qt::AlignBottom ? room.bottom() + 1 - fm.height()
                                           : room.top() + (room.height() - fm.height()) / 2;
    // The tight rectangle is relative to the baseline, with a negative top above it, so adding the
    // baseline gives label rows.
    const QRect ink = fm.tightBoundingRect(QString(label->text()).remove(QLatin1Char('&')));
    // Continuing the example, an ascent of 13 puts the baseline at 15. An ink top of -14 then
    // lands on row 1 and an ink bottom of 3 on row 18, both inside a 20-row label.
    const int baseline = top + fm.ascent();
    // Tested against the label's full height, not the margin-reduced room, so ink may run into the
    // margins but not past the widget's edges.
    if (baseline + ink.top() < 0 || baseline + ink.bottom() >= label->height())
      fault(label, QStringLiteral("\"%1\" is drawn in rows %2..%3, the label has 0..%4")
                       .arg(label->text())
                       .arg(baseline + ink.top())
                       .arg(baseline + ink.bottom())
                       .arg(label->height() - 1));
  }

  void texts(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
      // Empty labels have nothing to measure, and word-wrapped labels reflow into their width, so
      // neither is checked.
      if (label->text().isEmpty() || label->wordWrap()) return;
      // Treats AutoText as rich only when Qt would render it as HTML.
      const bool rich = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
      if (rich) {
        // Rich text is laid out in a document using the label's font, and its ideal width is
        // compared with the room; neither per-line widths nor ink rows are checked for it.
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setHtml(label->text());
        face(w, label->font(), label->text().left(40));
        // The contents width minus the label's margin on each side, the same room the plain-text
        // branch uses.
        const int room = label->contentsRect().width() - 2 * label->margin();
        if (doc.idealWidth() > room)
          fault(w, QStringLiteral("text needs %1 px, has %2").arg(int(doc.idealWidth())).arg(room));
        return;
      }
      fits(w, label->font(), label->text(), label->contentsRect().width() - 2 * label->margin(),
           QStringLiteral("caption"));
      inkFits(label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (button->text().isEmpty()) return;
      // Check boxes and radio buttons are also QAbstractButtons, so their own contents element
      // replaces the push-button one.
      QStyle::SubElement contents = QStyle::SE_PushButtonContents;
      if (qobject_cast<QCheckBox*>(w)) contents = QStyle::SE_CheckBoxContents;
      if (qobject_cast<QRadioButton*>(w)) contents = QStyle::SE_RadioButtonContents;
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      option.icon = button->icon();
      option.iconSize = button->iconSize();
      // The style works out the contents rectangle from an option filled as the button would be
      // painted.
      int room = button->style()->subElementRect(contents, &option, button).width();
      // Only push-button contents include the icon, so their room loses the icon width plus 4 px.
      if (!button->icon().isNull() && contents == QStyle::SE_PushButtonContents)
        room -= button->iconSize().width() + 4;
      fits(w, button->font(), button->text(), room, QStringLiteral("caption"));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (group->title().isEmpty()) return;
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      // Asking for the label and frame sub-controls makes the style lay the title out as it paints
      // it.
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      option.textAlignment = group->alignment();
      const QRect title =
          group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      face(w, group->font(), group->title());
      // QRect::right() is the last column, so the title fits while it ends at width() - 1 or
      // before.
      if (title.right() >= group->width())
        fault(w, QStringLiteral("title ends at %1, the box at %2").arg(title.right()).arg(group->width()));
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      // The style's horizontal tab padding is subtracted from each tab's rectangle to leave the
      // room for its text.
      const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
      for (int i = 0; i < tabs->count(); ++i)
        fits(w, tabs->font(), tabs->tabText(i), tabs->tabRect(i).width() - space, QStringLiteral("tab"));
    } else if (auto* table = qobject_cast<QTableView*>(w)) {
      // Only the horizontal header is checked.
      headers(table, table->horizontalHeader());
    }
  }

  void headers(QTableView* table, QHeaderView* header) {
    // A hidden header or a table without a model has no header text to check.
    if (!header->isVisible() || !table->model()) return;
    // The header margin is taken off both sides of each section.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int s = 0; s < header->count(); ++s) {
      if (header->isSectionHidden(s)) continue;
      const QString text = table->model()->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
      if (text.isEmpty()) continue;
      const QVariant font = table->model()->headerData(s, Qt::Horizontal, Qt::FontRole);
      // A font the model supplies for the section wins over the header's own, matching what is
      // drawn.
      const QFont drawn = font.isValid() ? font.value<QFont>() : header->font();
      // The fault is reported on the table, because the header itself is an internal part of it.
      fits(table, drawn, text, header->sectionSize(s) - 2 * margin, QStringLiteral("header %1").arg(s));
      // Nothing shown over the header (a sort button) covers the text.
      const QRect section(header->sectionViewportPosition(s) + margin, 0, header->sectionSize(s) - 2 * margin,
                          header->height());
      const QFontMetrics fm(drawn);
      // Places the text's measured size inside the section by the header's default alignment,
      // giving the area a child widget must not touch.
      const QRect textRect = QStyle::alignedRect(header->layoutDirection(), header->defaultAlignment(),
                                                 QSize(fm.horizontalAdvance(text), fm.height()), section);
      // The viewport covers the whole header, so it is left out; any other visible child crossing
      // the text rectangle is reported.
      for (QObject* o : header->children())
        if (auto* over = qobject_cast<QWidget*>(o); over && over != header->viewport() &&
                                                    over->isVisibleTo(header) &&
                                                    over->geometry().intersects(textRect))
          fault(table, QStringLiteral("header %1 \"%2\" %3 is covered by %4 %5")
                           .arg(s)
                           .arg(text, rect(textRect), describe(over), rect(over->geometry())));
    }
  }

  QWidget& window_;
  const GeometryCheck& check_;
  std::vector<std::string> faults_;
};

}  // namespace geometry_detail

// Every fault of the shown `window`, one line each; empty when it is drawn as a person should see it.
inline std::vector<std::string> geometryFaults(QWidget& window, const GeometryCheck& check = {}) {
  // A temporary Checker does one pass; an empty result means no fault was found.
  return geometry_detail::Checker(window, check).run();
}

}  // namespace pelorin::testing
