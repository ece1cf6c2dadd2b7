#pragma once
// A window's accessible name is its caption, so screen readers announce what the title bar shows;
// it follows every later change of the caption.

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
