#pragma once
// Windows stay on the screen: a window that opens or grows is moved, never resized, so that its
// frame (title bar included) lies inside its screen's available area, the screen less the
// desktop's panels. A window wider or higher than that area keeps its top-left corner, caption
// and menu, in it.

#include <QRect>

class QApplication;

namespace pelorin {

// Where `frame` goes to lie inside `area`: moved as little as it can be, its size kept.
[[nodiscard]] QRect insideArea(const QRect& frame, const QRect& area);

// Keeps every window of the application on its screen from now on, whenever one is shown or
// resized (menus and tooltips are left to Qt). Once per application; later calls do nothing.
void keepWindowsOnScreen(QApplication& app);

}  // namespace pelorin
