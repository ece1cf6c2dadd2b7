#pragma once
// A window's accessible name is its caption, so screen readers announce what the title bar shows;
// it follows every later change of the caption.

class QWidget;

namespace pelorin {

void nameAfterCaption(QWidget* window);

}  // namespace pelorin
