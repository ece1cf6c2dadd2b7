/*
 * Builds the Polish announcement sentence of a run, and the file name of its announcement, from
 * word tables. PrepareZapowiedz combines StanowiskoSlownie for the bay, the row's type and
 * destination, PreparePrzez for the via places (which uses Split) and PrepareGodzinaSlownie for
 * the time. PrepareGodzinaSlownie reads the digits through ZostawCyfry and parseInt.
 * AnnouncementName formats a fixed head and passes the whole name through EliminateSigns, which
 * works on decoded code points.
 */
#include "voice/announcement_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "core/cp1250.h"

namespace pelorin::voice {

namespace {

// Indexed by run type code; TypSlownie returns an empty view for codes outside the table instead
// of reading past it.
constexpr std::array<std::string_view, 5> kTyp = {"", "Przyspieszony", "Pospieszny", "Ekspresowy",
                                                  "Komunikacji miejskiej"};

// Neuter ordinals, agreeing with "stanowisko".
constexpr std::array<std::string_view, 12> kStanowisko = {"brak",    "pierwsze",  "drugie",    "trzecie",
                                                          "czwarte", "piąte",     "szóste",    "siódme",
                                                          "ósme",    "dziewiąte", "dziesiąte", "jedenaste"};

// Genitive ordinals: "o godzinie siódmej".
constexpr std::array<std::string_view, 24> kGodzina = {"zero ",
                                                       "pierwszej ",
                                                       "drugiej ",
                                                       "trzeciej ",
                                                       "czwartej ",
                                                       "piątej ",
                                                       "szóstej ",
                                                       "siódmej ",
                                                       "ósmej ",
                                                       "dziewiątej ",
                                                       "dziesiątej ",
                                                       "jedenastej ",
                                                       "dwunastej ",
                                                       "trzynastej ",
                                                       "czternastej ",
                                                       "piętnastej ",
                                                       "szesnastej ",
                                                       "siedemnastej ",
                                                       "osiemnastej ",
                                                       "dziewiętnastej ",
                                                       "dwudziestej ",
                                                       "dwudziestej pierwszej ",
                                                       "dwudziestej drugiej ",
                                                       "dwudziestej trzeciej "};

// Minutes 10..19, indexed by the minute minus 10; every word ends in a blank, as do the tens and
// the hours.
constexpr std::array<std::string_view, 10> kNascie = {
    "dziesięć ",   "jedenaście ", "dwanaście ",    "trzynaście ",  "czternaście ",
    "piętnaście ", "szesnaście ", "siedemnaście ", "osiemnaście ", "dziewiętnaście "};

// Tens 1 and 6..9 have no word: minutes only go to 59.
constexpr std::array<std::string_view, 10> kDziesiatki = {
    "zero ", "", "dwadzieścia ", "trzydzieści ", "czterdzieści ", "pięćdziesiąt ", "", "", "", ""};

// Units carry no trailing blank, so a minute ending in 1..9 closes the time without one; index 0
// adds nothing after a whole ten.
constexpr std::array<std::string_view, 10> kJednostki = {"",     "jeden", "dwie",   "trzy",  "cztery",
                                                         "pięć", "sześć", "siedem", "osiem", "dziewięć"};

// A signed 32-bit decimal number with optional leading blanks, nothing after it.
std::optional<std::int32_t> parseInt(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // from_chars takes a minus but not a plus, so a plus is removed here; a text of only blanks ends
  // up empty and is refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int32_t value = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value);
  if (ec != std::errc{} || ptr != end || s.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view TypSlownie(int code) {
  if (code < 0 || code >= static_cast<int>(kTyp.size())) return {};
  return kTyp[static_cast<std::size_t>(code)];
}

std::string StanowiskoSlownie(int bay) {
  if (bay >= 0 && bay < static_cast<int>(kStanowisko.size())) {
    return std::string(kStanowisko[static_cast<std::size_t>(bay)]);
  }
  // Bay 3 gives "trzecie", and bay 12 gives "12".
  return std::to_string(bay);
}

std::vector<std::string> Split(std::string_view str, std::string_view sub) {
  std::vector<std::string> list;
  // With an empty separator the whole text is one item, or there are no items for an empty text.
  if (sub.empty()) {
    if (!str.empty()) list.emplace_back(str);
    return list;
  }
  // "a,,b" gives "a", "", "b"; "a," gives "a", ""; ",a" gives "", "a".
  while (!str.empty()) {
    const auto pos = str.find(sub);
    if (pos == std::string_view::npos) {
      list.emplace_back(str);
      break;
    }
    list.emplace_back(str.substr(0, pos));
    str.remove_prefix(pos + sub.size());
    // A separator after text that ends the string leaves an empty last item; one at the very
    // front has already given its empty item.
    if (pos > 0 && str.empty()) list.emplace_back();
  }
  return list;
}

std::string ZostawCyfry(std::string_view s) {
  // The leading zero makes a text without digits parse as 0, which reads as "zero ".
  std::string out = "0";
  for (char c : s) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

std::string PrepareGodzinaSlownie(std::string_view odjazd) {
  // Digits beyond the 32-bit range make parseInt fail, and the time then reads as 0.
  const std::int32_t zap = parseInt(ZostawCyfry(odjazd)).value_or(0);
  // " 7:05" reads as 705: hour 7, minute 5, giving "siódmej " + "zero " + "pięć".
  const std::int32_t godz = zap / 100;
  const std::int32_t min = zap % 100;
  std::string text;
  // An hour above 23 leaves no hour word, only the minutes.
  if (godz >= 0 && godz <= 23) text = kGodzina[static_cast<std::size_t>(godz)];
  if (min == 0) return text;
  if (min >= 10 && min <= 19) return text.append(kNascie[static_cast<std::size_t>(min - 10)]);
  text.append(kDziesiatki[static_cast<std::size_t>(min / 10)]);
  text.append(kJednostki[static_cast<std::size_t>(min % 10)]);
  return text;
}

ViaText PreparePrzez(const AnnouncementRow& row) {
  std::string joined;
  if (!row.Przez1.empty() && !row.Przez2.empty()) {
    joined = row.Przez1 + ", " + row.Przez2;
  } else {
    joined = row.Przez1.empty() ? row.Przez2 : row.Przez1;
  }
  // Splitting after joining lets commas inside either field count: "A,B" with an empty second
  // field gives the items "A" and "B", the text "A i B" and a count of 2.
  const auto items = Split(joined, ",");
  ViaText via;
  via.count = static_cast<int>(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k == 0) {
      via.text = items[k];
    } else if (k + 1 < items.size()) {
      via.text += ", " + items[k];
    } else {
      via.text += " i " + items[k];
    }
  }
  return via;
}

std::optional<std::string> PrepareZapowiedz(const AnnouncementRow& row) {
  const ViaText via = PreparePrzez(row);
  const auto bay = parseInt(row.Peron);
  if (!bay) return std::nullopt;
  std::string text = "Stanowisko " + StanowiskoSlownie(*bay) + ". ";
  text += "Kurs " + row.typ + " do miejscowości " + row.Cel;
  if (via.count == 1) {
    text += ", przez miejscowość " + via.text;
  } else if (via.count >= 2) {
    text += ", przez miejscowości " + via.text;
  }
  // Peron "2", typ "Pospieszny", Cel "X", no via and Odjazd " 7:05" give "Stanowisko drugie. Kurs
  // Pospieszny do miejscowości X. Planowany odjazd o godzinie siódmej zero pięć."
  text += ". Planowany odjazd o godzinie " + PrepareGodzinaSlownie(row.Odjazd) + ".";
  return text;
}

std::string EliminateSigns(std::string_view name) {
  static constexpr std::u32string_view kFrom = U"ęóąśłżźćńĘÓĄŚŁŻŹĆŃ";
  static constexpr std::string_view kTo = "eoaslzzcnEOASLZZCN";
  static constexpr std::u32string_view kUnderscore = U" ~!@#$%^&*()_+`=[{]};:\",./<>?'\\|";
  std::string out;
  out.reserve(name.size());
  // The name is handled as code points, so each Polish letter is one index in kFrom, matching the
  // single byte at the same index in kTo; every other code point is written back as UTF-8.
  for (char32_t cp : cp1250::decodeUtf8(name)) {
    if (const auto i = kFrom.find(cp); i != std::u32string_view::npos) {
      out += kTo[i];
    } else if (kUnderscore.find(cp) != std::u32string_view::npos) {
      out += '_';
    } else {
      cp1250::appendUtf8(out, cp);
    }
  }
  return out;
}

std::string AnnouncementName(int nr, int peronIndex, int timeMinutes, std::string_view cel,
                             std::string_view przez1, std::string_view przez2) {
  char head[64];
  // %3.3d pads with zeros to three digits, so row 7 gives "007", and 425 minutes give "G07-05";
  // even extreme int values fit in the 64-byte head.
  std::snprintf(head, sizeof head, "%3.3d_P%2.2d_G%2.2d-%2.2d_", nr, peronIndex, timeMinutes / 60,
                timeMinutes % 60);
  std::string name = head;
  name.append(cel).append("_").append(przez1).append("_").append(przez2);
  return EliminateSigns(name);
}

}  // namespace pelorin::voice
