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

// A control's documented name as its object name, and its caption as its accessible name. With
// no caption the accessible name is left to what the control shows or the label that names it
// (a screen reader never hears the object name).
void nameControl(QWidget* w, const QString& objectName, const QString& caption = {});

// A flat button picture: a symbol on a rounded square of the given colour.
[[nodiscard]] QIcon symbolIcon(const QString& symbol, QColor colour, int size);

}  // namespace pelorin
