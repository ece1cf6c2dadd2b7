/*
 * Tests that a run record keeps its fixed-size texts through a raw byte copy of the whole record,
 * and that dayCell maps a civil date to a year and day cell of the yearly tables, or to nothing.
 */
#include "core/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace pelorin {
namespace {

TEST(Records, FullCapacityTextsSurviveAByteCopy) {
  auto r = std::make_unique<srelacja>();
  r->numerkursu.assign(std::string(16, 'N'));
  r->uwagi.assign(std::string(128, 'U'));
  r->text_to.setUtf8(std::string(45, 'D'));
  r->pathsound.assign(std::string(254, 'p'));
  // Setting 45 characters keeps only 40, so 40 is the most text_to holds.
  EXPECT_EQ(r->text_to.len, 40);

  std::array<std::uint8_t, sizeof(srelacja)> image{};
  std::memcpy(image.data(), r.get(), sizeof(srelacja));
  // These offsets pin the record's byte layout: 198 holds text_to's length and 8028 pathsound's
  // length of 254.
  EXPECT_EQ(image[198], 40);  // length byte of text_to
  EXPECT_EQ(image[8028], 254);

  auto back = std::make_unique<srelacja>();
  std::memcpy(back.get(), image.data(), sizeof(srelacja));
  EXPECT_EQ(back->uwagi.bytes(), std::string(128, 'U'));
  EXPECT_EQ(back->pathsound.bytes(), std::string(254, 'p'));
}

TEST(Records, DayCellOfADate) {
  struct Case {
    int y, m, d;
    std::optional<std::pair<std::size_t, std::size_t>> cell;
  };
  // The year index counts from 2014 (2020 gives 6) and the day is zero-based within the year: 29
  // February 2016 is 31 + 28 = 59, and 31 December is 365 in the leap year 2016 but 364 in 2017;
  // years outside 2014–2020 and impossible dates give nothing.
  for (const Case& c :
       {Case{2014, 1, 1, std::pair{0u, 0u}}, Case{2016, 12, 31, std::pair{2u, 365u}},
        Case{2017, 12, 31, std::pair{3u, 364u}}, Case{2016, 2, 29, std::pair{2u, 59u}},
        Case{2020, 12, 31, std::pair{6u, 365u}}, Case{2013, 12, 31, std::nullopt},
        Case{2021, 1, 1, std::nullopt}, Case{2017, 2, 29, std::nullopt}, Case{2016, 0, 1, std::nullopt},
        Case{2016, 1, 0, std::nullopt}, Case{2016, -1, 5, std::nullopt}}) {
    const auto got = dayCell(c.y, c.m, c.d);
    ASSERT_EQ(got.has_value(), c.cell.has_value()) << c.y << "-" << c.m << "-" << c.d;
    if (got) {
      EXPECT_EQ(got->year, c.cell->first);
      EXPECT_EQ(got->day, c.cell->second);
    }
  }
}

}  // namespace
}  // namespace pelorin
