#pragma once
// Windows stay on the screen: a window that opens or grows is moved, never resized, so that its
// frame (title bar included) lies inside its screen's available area, the screen less the
// desktop's panels. A window wider or higher than that area keeps its top-left corner, caption
// and menu, in it. Nor does a window leave the screen by being minimised: the program's windows
// have no minimise box, but a window manager may draw one anyway (or minimise from its own menu),
// and a station without a task bar would have no way to bring the window back.

#include <QRect>
#include <QSize>

class QApplication;

namespace pelorin {

// Where `frame` goes to lie inside `area`: moved as little as it can be, its size kept.
[[nodiscard]] QRect insideArea(const QRect& frame, const QRect& area);

// Where a frame of `size` goes centred in `area`: in its middle, and where it is wider or higher
// than the area, with its top-left corner in it.
[[nodiscard]] QRect centredInArea(const QSize& size, const QRect& area);

// Keeps every window of the application on its screen from now on, whenever one is shown or
// resized, and brings a window back at once when the window system minimises it (menus and
// tooltips are left to Qt). Once per application; later calls do nothing.
void keepWindowsOnScreen(QApplication& app);

}  // namespace pelorin
