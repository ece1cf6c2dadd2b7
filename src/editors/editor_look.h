#pragma once
// Fonts, names and button pictures shared by the editor windows.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include "platform/window_fonts.h"

class QWidget;

namespace pelorin {

// The windows' Tahoma and Arial (Narrow) in the faces of platform/window_fonts.h. Sizes in pixels.
[[nodiscard]] QFont tahomaFont(int pixelSize, bool bold = false);
[[nodiscard]] QFont arialFont(int pixelSize, bool bold = false, bool narrow = false);

// A control's documented name as its object name, and its caption (or the name, when it has
// none) as its accessible name, so screen readers and tests find it.
void nameControl(QWidget* w, const QString& objectName, const QString& caption = {});

// A flat button picture: a symbol on a rounded square of the given colour.
[[nodiscard]] QIcon symbolIcon(const QString& symbol, QColor colour, int size);

}  // namespace pelorin
