// Sorting the timetable: one permutation of a stable sort, checked against the exchange sort the
// window was first built with, and the Polish order of texts.

#include "editors/timetable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "editors/timetable_fixture.h"

namespace pelorin {
namespace {

using testing::makeRozklad;

// The first version's sort: n - 1 passes over neighbours, which swap only when strictly greater.
// It runs on positions; the pairs of keys compared are few, so their results are remembered.
std::vector<int> bubbleOrder(const sRozklad& r, int column) {
  const int n = r.count();
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::map<std::string, std::size_t> ids;
  std::vector<std::size_t> keyOf(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    keyOf[static_cast<std::size_t>(i)] =
        ids.emplace(sortKey(r.slot(i + 1), column), ids.size()).first->second;
  std::vector<std::string> keys(ids.size());
  for (const auto& [key, id] : ids) keys[id] = key;
  std::vector<int> compared(ids.size() * ids.size(), 2);  // 2: not compared yet
  const auto cmp = [&](int a, int b) {
    const std::size_t ka = keyOf[static_cast<std::size_t>(a)], kb = keyOf[static_cast<std::size_t>(b)];
    int& c = compared[ka * ids.size() + kb];
    if (c == 2) c = comparePolish(keys[ka], keys[kb]);
    return c;
  };
  for (int pass = 1; pass < n; ++pass) {
    for (std::size_t j = 0; j + 1 < order.size(); ++j) {
      if (cmp(order[j], order[j + 1]) > 0) std::swap(order[j], order[j + 1]);
    }
  }
  return order;
}

TEST(TimetableSort, AFullShuffledTableSortsAsTheExchangeSortDoesInEveryColumn) {
  // Few distinct keys, in mixed case and with Polish letters, so equal keys are common.
  const std::vector<std::string> places = {"Łódź",    "lublin",  "Lublin", "Zakopane", "żagań",
                                           "Źródła",  "Ząbki",   "Ełk",    "Elbląg",   "ełk",
                                           "Ćmielów", "Cieszyn", "",       "Sanok"};
  std::mt19937 rng(1234);
  auto shuffled = makeRozklad(RelacjaMax);
  for (int p = 1; p <= RelacjaMax; ++p) {
    srelacja& r = shuffled->slot(p);
    r.numerkursu.setUtf8(places[rng() % places.size()] + std::to_string(rng() % 3));
    r.time = static_cast<std::uint16_t>(rng() % 1440);
    r.peron = static_cast<std::uint8_t>(rng() % 9);
    r.text_from.setUtf8(places[rng() % places.size()]);
    r.text_to.setUtf8(places[rng() % places.size()]);
    r.uwagi.setUtf8(places[rng() % places.size()]);
    r.przez1.setUtf8(std::to_string(p));  // identifies the run
  }
  for (const int column : {cNazwa, cCzas, cPeron, cWyjazd, cCel, cUwagi}) {
    const std::vector<int> expected = bubbleOrder(*shuffled, column);
    auto actual = std::make_unique<sRozklad>(*shuffled);
    SortRozklad(*actual, column);
    for (int p = 1; p <= RelacjaMax; ++p) {
      ASSERT_EQ(actual->slot(p).przez1.utf8(), std::to_string(expected[static_cast<std::size_t>(p - 1)] + 1))
          << "column " << column << " position " << p;
    }
    // Whole records moved, nothing else touched.
    EXPECT_EQ(actual->relacjacount, RelacjaMax);
    EXPECT_TRUE(actual->slot(RelacjaMax).rok[0][0] == 1);
  }
}

TEST(TimetableSort, PolishOrderIgnoresCaseWhateverTheLocale) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  for (const Case& c :
       {Case{"a", "ą", -1}, Case{"ą", "b", -1}, Case{"lublin", "Łódź", -1}, Case{"łódź", "Łódź", 0},
        Case{"zakopane", "Źródła", -1}, Case{"Źródła", "żagań", -1}, Case{"ABC", "abc", 0},
        Case{"Ełk", "Elbląg", 1}, Case{"0705", "1250", -1}, Case{"", "a", -1}, Case{"Ćma", "Cz", 1}}) {
    const int got = comparePolish(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(TimetableSort, PositionAndUnsortableColumnsMoveNothing) {
  auto r = makeRozklad(5);
  r->slot(1).przez1.setUtf8("z");
  const auto before = std::make_unique<sRozklad>(*r);
  for (const int column : {cLp, cPrzez1, cPrzez2}) {
    SortRozklad(*r, column);
    EXPECT_EQ(std::memcmp(r.get(), before.get(), sizeof(sRozklad)), 0) << column;
  }
}

TEST(TimetableSort, ApplyOrderFollowsLongAndShortCycles) {
  auto r = makeRozklad(6);
  applyOrder(*r, {5, 0, 1, 2, 4, 3});  // a cycle of five and a fixed point
  std::string codes;
  for (int p = 1; p <= 6; ++p) codes += testing::code(*r, p) + " ";
  EXPECT_EQ(codes, "K6 K1 K2 K3 K5 K4 ");
}

}  // namespace
}  // namespace pelorin
