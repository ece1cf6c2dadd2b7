#pragma once
// Small timetables and a scripted run editor for the timetable window's tests.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "editors/run_editing.h"

namespace pelorin::testing {

// A run recognisable by its code "K<n>"; it goes from its bay on every day of every year.
inline srelacja makeRun(int n, int bay = 1, int minute = 0) {
  srelacja r{};
  r.use = true;
  r.numerkursu.setUtf8("K" + std::to_string(n));
  r.text_to.setUtf8("Cel " + std::to_string(n));
  r.time = static_cast<std::uint16_t>(minute);
  r.peron = static_cast<std::uint8_t>(bay - 1);
  for (auto& year : r.rok) year.fill(static_cast<std::uint8_t>(bay));
  return r;
}

// A timetable of `count` runs K1..K<count>.
inline std::unique_ptr<sRozklad> makeRozklad(int count) {
  auto r = std::make_unique<sRozklad>();
  for (int i = 1; i <= count; ++i) r->slot(i) = makeRun(i);
  r->relacjacount = static_cast<std::uint16_t>(count);
  return r;
}

inline std::string code(const sRozklad& r, int pos) { return r.slot(pos).numerkursu.utf8(); }

// Answers each call with the next queued run (nothing queued: the operator cancelled).
class ScriptedRunEditing final : public RunEditing {
 public:
  srelacja DodajKurs(int lRok, const srelacja&) override { return next("add", lRok, srelacja{}); }
  srelacja EdytujKurs(int lRok, const srelacja& r) override { return next("edit", lRok, r); }

  struct Call {
    std::string kind;
    int year;
    std::string code;  // of the run handed over
  };
  std::vector<Call> calls;
  std::deque<srelacja> answers;

 private:
  srelacja next(const char* kind, int year, const srelacja& given) {
    calls.push_back({kind, year, given.numerkursu.utf8()});
    if (answers.empty()) {
      srelacja cancelled = given;
      cancelled.use = false;
      return cancelled;
    }
    srelacja r = answers.front();
    answers.pop_front();
    return r;
  }
};

}  // namespace pelorin::testing
