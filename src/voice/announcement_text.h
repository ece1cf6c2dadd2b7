#pragma once
// The spoken announcement of a run, composed in Polish from its row of the dispatcher list: the
// bay as an ordinal word, the run type, the destination, the via places and the departure time in
// words. Texts are UTF-8. The blanks are part of what the speech engine hears and of what the
// operator edits, so they stay exactly as the program has always made them (a blank before the
// full stop after whole hours, two blanks after "Kurs" for a run without a type word).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::voice {

// The row fields the announcement uses, as the dispatcher list fills them.
struct AnnouncementRow {
  std::string Peron;   // bay number, 1-based decimal text
  std::string Odjazd;  // departure "%2d:%2.2d", e.g. " 7:05"
  std::string Cel;     // destination
  std::string Przez1;  // via places; each field may hold several separated by commas
  std::string Przez2;
  std::string typ;  // run type word (TypSlownie)
};

// The run type word of a run type code 0..4 ("" for 0 and for any other code).
[[nodiscard]] std::string_view TypSlownie(int code);

// The bay ordinal word ("brak" for 0, "pierwsze" .. "jedenaste" for 1..11); any other bay is said
// as its number.
[[nodiscard]] std::string StanowiskoSlownie(int bay);

struct ViaText {
  std::string text;
  int count = 0;  // number of via items found (0, 1: singular, 2 or more: plural)
};

// The via text of a row: items joined with ", " and the last with " i ". Items keep their blanks.
[[nodiscard]] ViaText PreparePrzez(const AnnouncementRow& row);

// The announcement of a row; nothing when `Peron` is not a number (the caller keeps its text).
[[nodiscard]] std::optional<std::string> PrepareZapowiedz(const AnnouncementRow& row);

// The departure time in words, e.g. " 7:05" -> "siódmej zero pięć", "12:30" -> "dwunastej
// trzydzieści " (trailing blank after whole tens, 10..19 and whole hours).
[[nodiscard]] std::string PrepareGodzinaSlownie(std::string_view odjazd);

// Splits `str` at every `sub`. An empty text gives no items; a leading, doubled or trailing
// separator gives an empty item; nothing is trimmed.
[[nodiscard]] std::vector<std::string> Split(std::string_view str, std::string_view sub);

// "0" followed by the decimal digits of `s` in order: " 7:05" gives "0705", "12:30" "01230".
[[nodiscard]] std::string ZostawCyfry(std::string_view s);

// ---- Announcement file names ----

// Maps a name to one the file system takes everywhere: blanks and punctuation become "_", Polish
// letters lose their marks, and "\" and "|" become "_" too (a folder separator or a character
// other systems refuse must never reach a file name).
[[nodiscard]] std::string EliminateSigns(std::string_view name);

// NAME of a run's announcement files: "%3.3d" row, "_P%2.2d" 0-based bay, "_G%2.2d-%2.2d"
// departure, "_" destination, "_" first via, "_" second via, through EliminateSigns.
// E.g. row 7, bay index 2, 7:05, X, Y, "" -> "007_P02_G07-05_X_Y_".
[[nodiscard]] std::string AnnouncementName(int nr, int peronIndex, int timeMinutes, std::string_view cel,
                                           std::string_view przez1, std::string_view przez2);

}  // namespace pelorin::voice
