#pragma once
// A glyph as the maker builds it: lit cells of a cell-sized grid, rows from the top, and its
// advance width.

#include <cstdint>
#include <vector>

namespace pelorin::flashmaker {

struct Glyph {
  int width = 0;                        // advance in pixels, spacing included
  std::vector<std::vector<bool>> rows;  // rows[r][k], r from the top, k from the left

  [[nodiscard]] bool lit(int k, int r) const {
    return r >= 0 && r < static_cast<int>(rows.size()) && k >= 0 &&
           k < static_cast<int>(rows[static_cast<std::size_t>(r)].size()) &&
           rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
  }
};

}  // namespace pelorin::flashmaker
