/*
 * Rebuilds the status lines on each MakeCurrentState call: a date line, a weather line, then one
 * KURS line per used running entry gathered from bays 1..9 into CurrentHarmo_. The lines are
 * wrapped into an HTML page, and the new snapshot replaces published_ under mutex_. A reader of
 * current() holds a shared pointer to one complete rebuild, which stays valid after later swaps.
 */
#include "netsvc/status_page.h"

#include <cstdio>
#include <utility>

#include "core/cp1250.h"
#include "render/via_text.h"

namespace pelorin {
namespace {

// Formats into a 160-byte buffer; longer output is cut to 159 characters, and a formatting error
// gives an empty string.
template <class... Args>
std::string format(const char* fmt, Args... args) {
  std::array<char, 160> buffer{};
  const int n = std::snprintf(buffer.data(), buffer.size(), fmt, args...);
  // snprintf reports the full length even when it truncated, hence the cap at the buffer's last
  // usable byte.
  return std::string(buffer.data(),
                     n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), buffer.size() - 1));
}

// The via text as Windows-1250 bytes; every character of it came from those bytes.
std::string viaBytes(const sCurrentHarmonogram& e) {
  const std::u16string via = PreparePrzez(cp1250ToText(e.przez1.bytes()), cp1250ToText(e.przez2.bytes()));
  std::string out;
  out.reserve(via.size());
  // A character with no Windows-1250 byte becomes '?'.
  for (const char16_t c : via) out.push_back(static_cast<char>(cp1250::fromUnicode(c).value_or('?')));
  return out;
}

constexpr std::string_view kHead =
    "<html>\r\n<head>\r\n<title>ZBR Serwer</title>\r\n<meta http-equiv=\"Refresh\" content=1>\r\n"
    "<meta http-equiv=\"Content-type\" content=\"text/html; charset=windows-1250\" "
    "/>\r\n</head>\r\n<body>\r\n";
constexpr std::string_view kTail = "</body>\r\n</html>\r\n";

}  // namespace

std::string MakeStatusPage(std::span<const std::string> lines) {
  std::string page(kHead);
  // Only the constructor's page has no lines; every rebuild adds at least the date and weather
  // lines.
  if (lines.empty()) page += "EMPTY<br>\r\n";
  for (const std::string& l : lines) {
    page += l;
    page += "\r\n";
  }
  page += kTail;
  return page;
}

// Publishing an empty page at once means current() never returns null, even before the first
// rebuild.
StatusPage::StatusPage()
    : published_(std::make_shared<const StatusSnapshot>(StatusSnapshot{{}, MakeStatusPage({})})) {}

void StatusPage::add(const sHarmonogram& h, int index, int bay) {
  // The index is 1-based; an index out of range or a full array adds nothing and says nothing.
  if (index < 1 || index > h.count() || CurrentHarmo_.Count >= HarmoMax) return;
  const sRelacjaHarmonogram& s = h.entry(index);
  sCurrentHarmonogram& e = CurrentHarmo_.Harmo[CurrentHarmo_.Count++];
  e.time = s.time;
  e.RozkladPos = s.RozkladPos;
  e.used = static_cast<bool>(s.used);
  e.show = s.show;
  e.przez1.assign(s.przez1);
  e.przez2.assign(s.przez2);
  e.cel.assign(s.cel);
  e.typ = s.typ;
  e.stanowisko = static_cast<std::uint8_t>(bay);
}

void StatusPage::CurrentTrwajaceKursy(const TodaySchedules& schedules, int nrLED) {
  const sHarmonogram* h = schedules.slot(nrLED);
  if (h == nullptr) return;
  // Both recorded indices pass add's range check, so a zero index adds nothing; used is not
  // checked here but when the lines are written.
  add(*h, schedules.TrwajaKursy.harmo[0], nrLED);
  add(*h, schedules.TrwajaKursy.harmo[1], nrLED);
}

void StatusPage::CurrentTrwajacaRelacja(const TodaySchedules& schedules, int nrLED, int now,
                                        RunWindow window) {
  const sHarmonogram* h = schedules.slot(nrLED);
  const int k = schedules.TrwajacyKurs(nrLED, now, window);
  // A run index below 1 means the bay has no running run.
  if (h != nullptr && k >= 1 && h->entry(k).used) add(*h, k, nrLED);
}

void StatusPage::MakeCurrentState(TodaySchedules& schedules, RunWindow window, const CivilTime& now,
                                  const rPogoda& weather) {
  auto next = std::make_shared<StatusSnapshot>();
  next->lines.reserve(2 + CurrentHarmoShown);
  next->lines.push_back(
      format("DATA|%d|%d|%d|%d|%d|%d|<br>", now.year, now.month, now.day, now.hour, now.minute, now.second));
  next->lines.push_back(format("POGODA|TEM=%d|WIL=%d|CIS=%d|<br>", static_cast<int>(weather.Temperatura),
                               static_cast<int>(weather.Wilgotnosc), static_cast<int>(weather.Cisnienie)));

  // Cleared first so each rebuild holds only this tick's runs.
  CurrentHarmo_ = {};
  const int minute = now.minuteOfDay();
  for (int bay = 1; bay <= 9; ++bay) {
    // Two or more running runs: the first two recorded; otherwise at most the single current one.
    if (schedules.IleTrwajacychKursow(bay, minute, window) >= 2) {
      CurrentTrwajaceKursy(schedules, bay);
    } else {
      CurrentTrwajacaRelacja(schedules, bay, minute, window);
    }
  }
  if (CurrentHarmo_.Count > CurrentHarmoShown) CurrentHarmo_.Count = CurrentHarmoShown;
  for (int i = 1; i <= CurrentHarmo_.Count; ++i) {
    const sCurrentHarmonogram& e = CurrentHarmo_.Harmo[static_cast<std::size_t>(i - 1)];
    // Entries added without a used check are dropped here.
    if (!e.used) continue;
    // CEL and PRZ as stored: the peers split the line at '|' and take the texts as they stand.
    std::string l = format("KURS|STA=%d|TIM=%d|CEL=", e.stanowisko, e.time);
    l += e.cel.bytes();
    l += "|PRZ=";
    l += viaBytes(e);
    l += format("|TYP=%d|<br>", e.typ);
    next->lines.push_back(std::move(l));
  }
  // The lines are kept in the snapshot beside the page built from them.
  next->page = MakeStatusPage(next->lines);

  std::shared_ptr<const StatusSnapshot> old;
  {
    std::lock_guard lock(mutex_);
    // Readers already holding the old snapshot keep it alive until they let go.
    old = std::exchange(published_, std::move(next));
  }
  // `old` is released here, outside the lock.
}

std::shared_ptr<const StatusSnapshot> StatusPage::current() const {
  std::lock_guard lock(mutex_);
  // Copying the pointer under the lock gives the reader a share that a later swap cannot free.
  return published_;
}

}  // namespace pelorin
