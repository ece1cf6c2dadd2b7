#pragma once
// The keys of the operators' windows. ENTER presses a dialog's default button only where the
// window makes one default, and a push button that has the focus, as the space bar does; it
// never falls to the first button of a window that has no default. Tab and Shift+Tab leave a
// grid for the next control, the arrow keys move inside it, and a ring in the highlight colour
// round the grid shows that it has the keyboard. Window thread only.

class QAbstractItemView;
class QDialog;

namespace pelorin {

// Call once the dialog's push buttons are made; buttons made later keep Qt's own behaviour.
void enterPressesOnlyTheDefault(QDialog& dialog);

// Tab leaves `grid`, and its edge shows the focus while it has it.
void tabLeavesGrid(QAbstractItemView& grid);

}  // namespace pelorin
