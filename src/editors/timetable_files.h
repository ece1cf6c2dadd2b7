#pragma once
// Timetable files as the timetable window and the main window handle them: the whole-file check
// of an imported timetable, and the operator's message for a save that failed.

#include <filesystem>
#include <optional>
#include <string>

#include "core/data_files.h"
#include "core/records.h"

namespace pelorin {

inline constexpr int MaxStoredDeparture = 1500;  // old files hold departures up to 25:00

// The first fault of a timetable image, in Polish, or nothing when every run in use is sound:
// count at most 1024; per run in use the text lengths within their capacity, the bay 0..8, the
// departure at most 1500 and every per-day value 0..11. Types outside 0..4 are accepted.
[[nodiscard]] std::optional<std::string> checkRozkladImage(const sRozklad& rozklad);

// Reads a timetable file and checks it whole before anything is taken: on success `rozklad`
// holds the file's image; otherwise it is untouched and the result carries the operator's
// message (the data-file messages for a missing, unreadable or wrongly sized file, else
// "Plik X nie jest poprawnym plikiem rozkładu jazdy: <fault>. Rozkład jazdy nie został zmieniony.").
FileResult importRozklad(const std::filesystem::path& nazwa, sRozklad& rozklad);

// "Nie potrafię zapisać pliku <path> (<cause>). Zmiany obowiązują w programie, ale nie zostały
// zapisane." The cause names a full disk and a refused write in Polish, else the system's text.
[[nodiscard]] std::string saveFailureMessage(const std::filesystem::path& nazwa, int error);
// The message of a failed save's result: for one that wrote nothing because the file's damaged
// original could not be kept aside, that message (naming the kept copy's path and the cause)
// followed by "; rozkład jazdy nie został w nim zapisany. Zmiany obowiązują w programie, ale nie
// zostały zapisane."; otherwise as above.
[[nodiscard]] std::string saveFailureMessage(const std::filesystem::path& nazwa, const FileResult& result);

}  // namespace pelorin
