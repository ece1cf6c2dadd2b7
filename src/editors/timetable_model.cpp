/*
 * Drives the timetable window's logic on the timetable given to open, which the actions change in
 * place by position 1..count. Each change stamps the update time and calls CreateSG, which runs
 * the filters, collects the listed positions in listed_ and calls listChanged. Grid rows map to
 * positions through listed_: row 0 is the header and RowSelected is a grid row, not a position.
 * The run editor is reached through RunEditing, and its result is taken only when its use flag is
 * set. Before open, count() is 0 and the actions that check it do nothing.
 */
#include "editors/timetable_model.h"

#include <cstdio>
#include <cstring>

#include "core/data_files.h"
#include "editors/timetable_files.h"
#include "editors/timetable_filters.h"

namespace pelorin {
namespace {

// Days from 30 December 1899 to 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;

FileDialogRequest zrkRequest(const char* title) {
  FileDialogRequest r;
  r.title = title;
  r.filter = kPlikiRozkladu;
  r.defaultSuffix = "zrk";
  return r;
}

}  // namespace

double toAktualizacja(LocalTime t) {
  using namespace std::chrono;
  // The count is taken as milliseconds, 86 400 000 a day; example: noon of 1 January 1970 gives
  // 25569.5.
  const auto ms = t.time_since_epoch().count();
  return kUnixEpochDays + static_cast<double>(ms) / 86'400'000.0;
}

int tableYear(int year) {
  return year < RokFirst ? RokFirst : year >= RokFirst + RokCount ? RokFirst + RokCount - 1 : year;
}

std::string cellText(const srelacja& r, int position, int column) {
  char buf[24];
  switch (column) {
    case cLp:
      return std::to_string(position);
    case cNazwa:
      return r.numerkursu.utf8();
    case cCzas:
      // Example: 485 minutes shows "8:05".
      std::snprintf(buf, sizeof buf, "%d:%2.2d", r.time / 60, r.time % 60);
      return buf;
    case cPeron:
      // The bay is stored from 0 and shown from 1.
      return std::to_string(r.peron + 1);
    case cWyjazd:
      return r.text_from.utf8();
    case cCel:
      return r.text_to.utf8();
    case cPrzez1:
      return r.przez1.utf8();
    case cPrzez2:
      return r.przez2.utf8();
    case cUwagi:
      return r.uwagi.utf8();
    default:
      return {};
  }
}

TimetableModel::TimetableModel(const Clock& clock, MessageBoxes& boxes, FileDialogs& files,
                               TimetableLinks links)
    : LocalRok(tableYear(clock.civilNow().year)),
      clock_(clock),
      boxes_(boxes),
      files_(files),
      editor_(links.editor),
      export_(std::move(links.exportImage)) {
  // Every run is shown until the first rebuild.
  Rozklad_Show.fill(true);
}

void TimetableModel::open(sRozklad& rozklad) {
  rozklad_ = &rozklad;
  Rozklad_Show.fill(true);
  CreateSG();
  RowSelected = 1;
}

void TimetableModel::CreateSG() {
  // RowSelected is left as it was on this path; the non-empty path below resets it to 0.
  if (count() == 0) {
    // The empty list: one empty row under the short headers, sorted by position.
    listed_.clear();
    emptyList_ = true;
    shortHeaders_ = true;
    sortColumn_ = cLp;
    if (listChanged) listChanged();
    return;
  }
  FilterRuns(*rozklad_, LocalRok, peron_, kurs_, Rozklad_Show);
  emptyList_ = false;
  listed_.clear();
  for (int p = 1; p <= count(); ++p) {
    if (Rozklad_Show[static_cast<std::size_t>(p - 1)]) listed_.push_back(p);
  }
  // open sets row 1 after this reset.
  RowSelected = 0;
  ColSelected = 0;
  if (listChanged) listChanged();
}

int TimetableModel::positionAt(int row) const {
  // Rows are counted from 1 because row 0 is the header; any row outside the list gives 0.
  if (row < 1 || row > static_cast<int>(listed_.size())) return 0;
  return listed_[static_cast<std::size_t>(row - 1)];
}

bool TimetableModel::full() const { return count() >= RelacjaMax; }

void TimetableModel::touch() { rozklad_->aktualizacja = toAktualizacja(clock_.now()); }

void TimetableModel::inform(const std::string& text) { boxes_.inform(kRozkladCaption, text); }

void TimetableModel::btnADDClick() {
  // A full table takes no run more: nothing happens and the editor does not open.
  if (!rozklad_ || !editor_ || full()) return;
  const srelacja run = editor_->DodajKurs(LocalRok, srelacja{});
  if (!run.use) return;
  // The count is raised first, so slot(count()) is the new last position.
  rozklad_->relacjacount = static_cast<std::uint16_t>(count() + 1);
  rozklad_->slot(count()) = run;
  touch();
  CreateSG();
}

void TimetableModel::btnEditClick() {
  if (count() == 0 || !editor_) return;
  if (RowSelected == 0) {
    inform(kZaznaczEdycja);
    return;
  }
  const int p = positionAt(RowSelected);
  if (p == 0) return;
  // The stored run is replaced only when the editor returns a run with use set.
  const srelacja run = editor_->EdytujKurs(LocalRok, rozklad_->slot(p));
  if (!run.use) return;
  rozklad_->slot(p) = run;
  touch();
  CreateSG();
}

void TimetableModel::btnInsertClick() {
  if (count() == 0 || !editor_ || full()) return;
  if (RowSelected == 0) {
    inform(kZaznaczEdycja);
    return;
  }
  const int p = positionAt(RowSelected);
  if (p == 0) return;
  const srelacja run = editor_->DodajKurs(LocalRok, srelacja{});
  if (!run.use) return;
  // Positions p.. move one later; the slot past the last run is zero, so the table stays
  // gap-free and nothing falls off the end (the table is not full here).
  for (int i = count(); i >= p; --i) rozklad_->slot(i + 1) = rozklad_->slot(i);
  // Example: with 3 runs and p = 2, slot 3 moves to 4 and slot 2 to 3, then the new run takes slot
  // 2 and the count becomes 4.
  rozklad_->slot(p) = run;
  rozklad_->relacjacount = static_cast<std::uint16_t>(count() + 1);
  touch();
  CreateSG();
}

void TimetableModel::btnDelClick() {
  if (RowSelected == 0 || count() == 0) return;
  const int p = positionAt(RowSelected);
  if (p == 0) return;
  // The question comes only once a run position is known.
  if (!boxes_.ask("Usuwam kurs", "Czy mam usunąć wybrany kurs?")) return;
  const int n = count();
  for (int i = p; i < n; ++i) rozklad_->slot(i) = rozklad_->slot(i + 1);
  // Clearing the old last slot keeps every slot past the last run zero, which inserting relies on.
  rozklad_->slot(n) = srelacja{};
  rozklad_->relacjacount = static_cast<std::uint16_t>(n - 1);
  touch();
  CreateSG();
}

void TimetableModel::btnDelAllClick() {
  if (count() == 0) return;
  if (!boxes_.ask("Usuwam kursy", "Czy mam usunąć wszystkie kursy?")) return;
  // Zeroed in place: the record is 8.5 MB, too large for a temporary on the stack.
  std::memset(static_cast<void*>(rozklad_), 0, sizeof(sRozklad));
  touch();
  CreateSG();
}

void TimetableModel::btnKopiujClick() {
  if (count() == 0) return;
  // The question comes first; a full table then takes no copy.
  if (!boxes_.ask("Kopiuj kurs", "Czy mam skopiować zaznaczony kursy?") || full()) return;
  if (RowSelected == 0) {
    inform(kZaznaczKopia);
    return;
  }
  const int p = positionAt(RowSelected);
  if (p == 0) return;
  const int last = count() + 1;
  // The copy goes to the end of the table, not next to the run it copies.
  rozklad_->slot(last) = rozklad_->slot(p);
  rozklad_->relacjacount = static_cast<std::uint16_t>(last);
  touch();
  CreateSG();
  // The copy matches the selected run, which was listed, so under the same filters it is listed as
  // the last grid row, which this selects.
  RowSelected = static_cast<int>(listed_.size());
}

void TimetableModel::btnLoadClick() {
  if (!rozklad_) return;
  const auto path = files_.openFile(zrkRequest("Importuj rozkład jazdy"));
  if (!path) return;
  // On any failure the timetable is unchanged; the list is rebuilt either way.
  const FileResult result = importRozklad(*path, *rozklad_);
  if (!result.ok()) boxes_.inform(kRozkladCaption, result.message, MessageIcon::Warning);
  CreateSG();
}

void TimetableModel::btnSaveClick() {
  if (!rozklad_) return;
  // An existing file is replaced without a question.
  FileDialogRequest request = zrkRequest("Eksportuj rozkład jazdy");
  request.confirmOverwrite = false;
  const auto path = files_.saveFile(request);
  if (!path) return;
  // The export link receives its own copy and owns it; without the link the copy is saved here at
  // once.
  auto image = std::make_unique<sRozklad>(*rozklad_);
  if (export_) {
    export_(*path, std::move(image));
    return;
  }
  const FileResult result = SaveRozklad(*path, *image);
  if (!result.ok())
    boxes_.inform(kRozkladCaption, saveFailureMessage(*path, result.error), MessageIcon::Warning);
}

void TimetableModel::sgSelectCell(int col, int row) {
  ColSelected = col;
  RowSelected = row;
}

void TimetableModel::sgDblClick() {
  // Editing starts only on a run row and in a column other than 0.
  if (RowSelected >= 1 && ColSelected >= 1) btnEditClick();
}

void TimetableModel::rbClick(int column) {
  // Choosing the current sort column again does nothing.
  if (!sortableColumn(column) || column == sortColumn_) return;
  sortColumn_ = column;
  // SortRozklad reorders the timetable itself, so positions change; choosing cLp only rebuilds the
  // list in its present order.
  if (rozklad_ && column != cLp) SortRozklad(*rozklad_, column);
  CreateSG();
}

// No rebuild happens here, so the list keeps the old year until the next rebuild.
void TimetableModel::cRokChange(int item) { LocalRok = tableYear(RokFirst + item); }

void TimetableModel::cbPeronChange(int item) {
  // An item outside 0..PeronCount falls back to 0, "Każdy".
  peron_ = item >= 0 && item <= PeronCount ? item : 0;
  CreateSG();
}

void TimetableModel::cbKursChange(int item) {
  // Kept as given; FilterRuns lists every run for a value outside the items, such as -1.
  kurs_ = item;
  CreateSG();
}

}  // namespace pelorin
