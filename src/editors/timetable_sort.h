#pragma once
// Sorting the timetable by a column of the timetable window. The runs are reordered by their key
// in Polish alphabetical order without regard to case, whatever the computer's locale; runs with
// equal keys keep their order. The order is worked out on positions first and then applied to
// the 8 KB records in one permutation, each record moved once.

#include <string>
#include <vector>

#include "core/records.h"

namespace pelorin {

// Columns of the timetable grid.
enum SgColumn : int {
  cLp = 0,
  cNazwa = 1,
  cCzas = 2,
  cPeron = 3,
  cWyjazd = 4,
  cCel = 5,
  cPrzez1 = 6,
  cPrzez2 = 7,
  cUwagi = 8,
};
inline constexpr int SgColumnCount = 9;

// Whether a column can be sorted by (it has a radio button in its header cell).
[[nodiscard]] bool sortableColumn(int column);

// The sort key of a run for a column, UTF-8 (`PrepareSort`); empty for columns without a key.
[[nodiscard]] std::string sortKey(const srelacja& r, int column);

// Compares two UTF-8 texts the way the sort does: Polish collation, case ignored. <0, 0, >0.
[[nodiscard]] int comparePolish(const std::string& a, const std::string& b);

// The stable order of positions 1..count by the column's key: element i is the 0-based slot of
// the run that goes to slot i. Identity for column 0 and columns without a key.
[[nodiscard]] std::vector<int> sortOrder(const sRozklad& rozklad, int column);

// Moves the runs so that slot i receives the run that stood at order[i] (a permutation of
// 0..order.size()-1). Each record is copied once, plus one spare record per cycle.
void applyOrder(sRozklad& rozklad, const std::vector<int>& order);

// Sorts the timetable by a column: sortOrder then applyOrder. Does not touch `aktualizacja`.
void SortRozklad(sRozklad& rozklad, int column);

}  // namespace pelorin
