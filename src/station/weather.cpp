/*
 * Pulls three weather values out of a service reply by plain case-insensitive text search and
 * turns them into a reading. findWeatherTexts chains gPos calls, each starting where the previous
 * value ended, and cuts each value out with range. reading then passes the texts through
 * FStrToFloat and roundHalfEven. Positions are 1-based throughout, and the 0 that gPos gives for
 * no match is clamped to the text's start by range.
 */
#include "station/weather.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace pelorin {
namespace {

// ASCII only: any byte outside a..z, including the bytes of multi-byte UTF-8 letters, compares
// unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters `from`..`to` (1-based, inclusive) of `text`; empty when the range is empty.
std::string_view range(std::string_view text, std::int32_t from, std::int32_t to) {
  // Clamping both ends keeps substr inside the text: for "abc", 0..9 gives all of it and 3..2
  // gives nothing.
  from = std::max(from, 1);
  to = std::min<std::int32_t>(to, static_cast<std::int32_t>(text.size()));
  if (to < from) return {};
  return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

}  // namespace

std::int32_t gPos(std::string_view text, std::int32_t start, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return 0;
  // The last start that still leaves room for the whole needle: a text of 10 and a needle of 3
  // give 8.
  const auto last = static_cast<std::int32_t>(text.size() - needle.size()) + 1;
  for (std::int32_t pos = std::max(start, 1); pos <= last; ++pos) {
    const bool match = std::equal(needle.begin(), needle.end(), text.begin() + (pos - 1),
                                  [](char a, char b) { return upper(a) == upper(b); });
    if (match) return pos + static_cast<std::int32_t>(needle.size());
  }
  return 0;
}

std::string DeleteSpaces(std::string_view text) {
  std::string out;
  std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ' '; });
  return out;
}

std::string DeleteDots(std::string_view text) { return std::string(text.substr(0, text.find('.'))); }

double FStrToFloat(std::string_view input) {
  std::string s(input);
  if (s.empty()) return 0;
  if (s.front() == ' ') s.front() = '0';
  if (s.front() == ',' || s.front() == '.') s.insert(0, "0");
  if (s.size() >= 2 && s[0] == '-' && (s[1] == ',' || s[1] == '.')) s.insert(1, "0");
  if (s.back() == ',' || s.back() == '.') s.pop_back();
  // Both separators become a comma so the checks below see one form; "12.5" becomes "12,5", then
  // "12.5" again for from_chars.
  std::replace(s.begin(), s.end(), '.', ',');
  if (s.find_first_not_of("0123456789,-") != std::string::npos) return 0;
  if (s == "-" || s == "," || s.empty()) return 0;

  // An optional minus, digits, and at most one decimal comma followed by digits.
  const std::size_t digitsFrom = s.front() == '-' ? 1 : 0;
  const std::size_t comma = s.find(',');
  const std::string_view whole = std::string_view(s).substr(
      digitsFrom, comma == std::string::npos ? std::string::npos : comma - digitsFrom);
  const std::string_view fraction =
      comma == std::string::npos ? std::string_view{} : std::string_view(s).substr(comma + 1);
  const auto allDigits = [](std::string_view d) {
    return d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // A second comma lands in the fraction and fails the digit check, so "1,2,3" reads as 0, as does
  // "--5".
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction)) return 0;
  if (comma != std::string::npos && fraction.empty()) return 0;

  std::string plain(whole);
  if (!fraction.empty()) plain += "." + std::string(fraction);
  double value = 0;
  const auto [p, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || p != plain.data() + plain.size()) return 0;
  // The sign is applied here because it was kept out of plain: "-.5" became "-0,5" above, plain is
  // "0.5", and the result is -0.5.
  return digitsFrom == 1 ? -value : value;
}

std::int32_t roundHalfEven(double value) {
  if (!std::isfinite(value)) return 0;
  const double floor = std::floor(value);
  const double diff = value - floor;
  double r = floor;
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, which is odd)
  // gives -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) r = floor + 1;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(r, lo, hi));
}

rPogoda WeatherTexts::reading() const {
  rPogoda r;
  // Temperature is kept in tenths: "12.5" gives 125, and "-3.46" gives -34.6, which rounds to -35.
  r.Temperatura = roundHalfEven(FStrToFloat(temperature) * 10);
  r.Cisnienie = roundHalfEven(FStrToFloat(pressure));
  r.Wilgotnosc = roundHalfEven(FStrToFloat(humidity));
  return r;
}

WeatherTexts findWeatherTexts(std::string_view reply) {
  constexpr std::string_view kTemperature = "\"temperatura\":\"";
  constexpr std::string_view kHumidity = "\"wilgotnosc_wzgledna\":\"";
  constexpr std::string_view kPressure = "\"cisnienie\":\"";
  constexpr std::string_view kEnd = "\"";

  // For "temperatura":"5.1" at the reply's start, t is 16, the first value character; the closing
  // quote is at 19, so te is 19 and range 16..18 is "5.1".
  const std::int32_t t = gPos(reply, 0, kTemperature);
  const std::int32_t te = gPos(reply, t, kEnd) - 1;
  const std::int32_t w = gPos(reply, te, kHumidity);
  const std::int32_t we = gPos(reply, w, kEnd) - 1;
  const std::int32_t c = gPos(reply, we, kPressure);
  const std::int32_t ce = gPos(reply, c, kEnd) - 1;

  WeatherTexts texts;
  texts.temperature = DeleteSpaces(range(reply, t, te - 1));
  texts.humidity = DeleteSpaces(range(reply, w, we - 1));
  texts.pressure = DeleteDots(range(reply, c, ce - 1));
  return texts;
}

}  // namespace pelorin
