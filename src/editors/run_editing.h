#pragma once
// The run editor as the timetable window calls it: both entry points open the editor modally
// and return the run as the operator left it; only its `use` flag says whether it was saved.
// `TFormEdytorKursu` implements it; the timetable window's tests pass a scripted one.

#include "core/records.h"

namespace pelorin {

class RunEditing {
 public:
  virtual ~RunEditing() = default;
  // A new, blank run (add and insert); `myRelacja` is not read.
  virtual srelacja DodajKurs(int lRok, const srelacja& myRelacja) = 0;
  // An edited copy of `myRelacja`.
  virtual srelacja EdytujKurs(int lRok, const srelacja& myRelacja) = 0;
};

}  // namespace pelorin
