#pragma once
// A window's accessible name is its caption, so screen readers announce what the title bar shows;
// it follows every later change of the caption.
//
// The first window so named also has every combo box of the program heard by its name (its
// accessible name, or else the label whose buddy it is, or else the title of the group box it sits
// in) with its current item as its value: Qt on Linux names a combo box by its current item, so a
// screen reader heard "100%" or "23" and never what the box sets. A box that nothing names is
// still heard by its item.

#include <QString>
#include <QWidget>

namespace pelorin {

void nameAfterCaption(QWidget* window);

// A control's object name, and its caption as its accessible name; with no caption none is set,
// so a screen reader hears what the control shows or the label that names it.
template <typename W>
W* named(W* w, const QString& objectName, const QString& caption = {}) {
  w->setObjectName(objectName);
  if (!caption.isEmpty()) w->setAccessibleName(caption);
  return w;
}

}  // namespace pelorin
