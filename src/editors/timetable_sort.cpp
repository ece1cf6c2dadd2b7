#include "editors/timetable_sort.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace pelorin {
namespace {

// One ICU collator for Polish at secondary strength: letters with and without diacritics differ
// (ą after a, ł after l, as the alphabet has them), upper and lower case do not.
class PolishCollator {
 public:
  PolishCollator() {
    UErrorCode status = U_ZERO_ERROR;
    coll_.reset(ucol_open("pl", &status));
    if (U_FAILURE(status) || !coll_) throw std::runtime_error("no Polish collation");
    ucol_setStrength(coll_.get(), UCOL_SECONDARY);
  }
  // The text as ICU reads it (UTF-16).
  [[nodiscard]] static std::u16string text(const std::string& utf8) {
    std::u16string out(utf8.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &len, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    out.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(len));
    return out;
  }
  // <0, 0, >0. Comparing stops at the first difference, which a sort's comparisons mostly find
  // early; that is cheaper than a full sort key of every text.
  [[nodiscard]] int compare(const std::u16string& a, const std::u16string& b) const {
    return ucol_strcoll(coll_.get(), reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                        reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  }

 private:
  struct Close {
    void operator()(UCollator* c) const { ucol_close(c); }
  };
  std::unique_ptr<UCollator, Close> coll_;
};

const PolishCollator& collator() {
  static const PolishCollator c;
  return c;
}

}  // namespace

bool sortableColumn(int column) {
  return column == cLp || column == cNazwa || column == cCzas || column == cPeron || column == cWyjazd ||
         column == cCel || column == cUwagi;
}

std::string sortKey(const srelacja& r, int column) {
  char buf[16];
  switch (column) {
    case cNazwa:
      return r.numerkursu.utf8();
    case cCzas:
      std::snprintf(buf, sizeof buf, "%2.2d%2.2d", r.time / 60, r.time % 60);
      return buf;
    case cPeron:
      std::snprintf(buf, sizeof buf, "%d", r.peron + 1);
      return buf;
    case cWyjazd:
      return r.text_from.utf8();
    case cCel:
      return r.text_to.utf8();
    case cUwagi:
      return r.uwagi.utf8();
    default:
      return {};
  }
}

int comparePolish(const std::string& a, const std::string& b) {
  return collator().compare(PolishCollator::text(a), PolishCollator::text(b));
}

std::vector<int> sortOrder(const sRozklad& rozklad, int column) {
  const int n = rozklad.count();
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  if (column == cLp || !sortableColumn(column)) return order;
  std::vector<std::u16string> keys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    keys[static_cast<std::size_t>(i)] = PolishCollator::text(sortKey(rozklad.slot(i + 1), column));
  const PolishCollator& coll = collator();
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return coll.compare(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]) < 0;
  });
  return order;
}

void applyOrder(sRozklad& rozklad, const std::vector<int>& order) {
  const std::size_t n = order.size();
  std::vector<bool> done(n, false);
  auto spare = std::make_unique<srelacja>();
  for (std::size_t start = 0; start < n; ++start) {
    if (done[start] || order[start] == static_cast<int>(start)) {
      done[start] = true;
      continue;
    }
    // Follow the cycle: slot i takes the run of slot order[i]; the first run waits in the spare.
    *spare = rozklad.relacja[start];
    std::size_t i = start;
    for (;;) {
      done[i] = true;
      const auto from = static_cast<std::size_t>(order[i]);
      if (from == start) {
        rozklad.relacja[i] = *spare;
        break;
      }
      rozklad.relacja[i] = rozklad.relacja[from];
      i = from;
    }
  }
}

void SortRozklad(sRozklad& rozklad, int column) { applyOrder(rozklad, sortOrder(rozklad, column)); }

}  // namespace pelorin
