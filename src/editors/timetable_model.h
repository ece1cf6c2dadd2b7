#pragma once
// The timetable window's logic without the window: the listed runs, the selection, the filters,
// the year, the sort choice and every action of the window's buttons. It edits the timetable it
// is given (the window's working copy) and talks to the operator only through the message-box
// and file-dialog interfaces, so tests drive it with scripted fakes. Window thread only.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "editors/run_editing.h"
#include "editors/timetable_sort.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace pelorin {

// Texts of the window that its logic shows.
inline constexpr const char* kRozkladCaption = "Edytor rozkładu jazdy";
inline constexpr const char* kZaznaczEdycja = "Proszę zaznaczyć pozycję do edycji.";
inline constexpr const char* kZaznaczKopia = "Proszę zaznaczyć pozycję do skopiowania.";
inline constexpr const char* kPlikiRozkladu = "Pliki rozkładu (*.zrk)";

// The local date and time as the timetable stores it: days since 30 December 1899, the time of
// day as the fraction.
[[nodiscard]] double toAktualizacja(LocalTime t);

// The nearest year of the per-day tables (2014..2020).
[[nodiscard]] int tableYear(int year);

// A grid cell's text of a run (UTF-8), by column.
[[nodiscard]] std::string cellText(const srelacja& r, int position, int column);

// What the timetable's actions reach, given at the model's making; each may stay unset.
struct TimetableLinks {
  // Writes an exported image; unset: it is saved at once and a failure is shown in a box.
  using ExportImage = std::function<void(const std::filesystem::path&, std::unique_ptr<const sRozklad>)>;

  RunEditing* editor = nullptr;  // the run editor the actions call; none: add, edit and insert do nothing
  ExportImage exportImage = {};
};

class TimetableModel {
 public:
  using ExportImage = TimetableLinks::ExportImage;

  TimetableModel(const Clock& clock, MessageBoxes& boxes, FileDialogs& files, TimetableLinks links = {});

  // Opening the window on `rozklad` (`ShowModals` without the showing): every filter flag set,
  // the list rebuilt, row 1 selected. The model edits `rozklad` until the next opening.
  void open(sRozklad& rozklad);
  // Rebuilds the list (`CreateSG`).
  void CreateSG();

  // Actions of the window.
  void btnADDClick();
  void btnEditClick();
  void btnInsertClick();
  void btnDelClick();
  void btnDelAllClick();
  void btnKopiujClick();
  void btnLoadClick();
  void btnSaveClick();
  void sgSelectCell(int col, int row);
  void sgDblClick();
  void rbClick(int column);      // a header radio button chosen
  void cRokChange(int item);     // year combo: 2014 + item, applies from the next rebuild
  void cbPeronChange(int item);  // bay filter, 0 "Każdy"
  void cbKursChange(int item);   // day-type filter, -1 none chosen

  // What the window shows.
  [[nodiscard]] const std::vector<int>& listed() const { return listed_; }  // positions, grid rows 1..
  // The header and a row per listed run; an empty timetable shows one empty row under the header.
  [[nodiscard]] int gridRows() const { return emptyList_ ? 2 : static_cast<int>(listed_.size()) + 1; }
  [[nodiscard]] int positionAt(int row) const;  // 0: the row holds no run
  [[nodiscard]] bool shortHeaders() const { return shortHeaders_; }
  [[nodiscard]] int sortColumn() const { return sortColumn_; }
  [[nodiscard]] const sRozklad* rozklad() const { return rozklad_; }
  [[nodiscard]] const std::array<bool, RelacjaMax>& shown() const { return Rozklad_Show; }

  int LocalRok;
  int RowSelected = 0;
  int ColSelected = 0;

  // Called after every rebuild of the list.
  std::function<void()> listChanged;

 private:
  [[nodiscard]] bool full() const;
  [[nodiscard]] int count() const { return rozklad_ ? rozklad_->count() : 0; }
  void touch();
  void inform(const std::string& text);

  const Clock& clock_;
  MessageBoxes& boxes_;
  FileDialogs& files_;
  RunEditing* const editor_;
  const ExportImage export_;
  sRozklad* rozklad_ = nullptr;
  std::array<bool, RelacjaMax> Rozklad_Show{};
  std::vector<int> listed_;
  int peron_ = 0;
  int kurs_ = -1;
  int sortColumn_ = cLp;
  bool shortHeaders_ = false;
  bool emptyList_ = true;  // the last rebuild found no run (two rows, as on creation)
};

}  // namespace pelorin
