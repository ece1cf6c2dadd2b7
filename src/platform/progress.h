#pragma once
// The progress window as its callers see it: shown without blocking, moved and hidden by the
// caller, whose wait loop keeps processing window messages and reads the cancel flag each pass.
// The window (editors/progress_form.h) implements it; tests use a recording fake. Window thread only.

#include <string>

namespace pelorin {

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // Shows `title`, sets the bar's range to min..max at min, clears the cancel flag; returns at once.
  virtual void InitModal(int min, int max, const std::string& title) = 0;
  // Moves the bar and repaints it at once.
  virtual void PosModal(int pos) = 0;
  // The cancel flag: true once the operator pressed "Anuluj" since the last InitModal.
  [[nodiscard]] virtual bool Status() const = 0;
  // Hides the window (the caller does this when its operation ends).
  virtual void Hide() = 0;
};

}  // namespace pelorin
