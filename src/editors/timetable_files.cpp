/*
 * Checks a whole timetable image before it is taken and builds the operator's Polish messages for
 * a failed save. importRozklad reads the file into a separate heap image, runs checkRozkladImage
 * on it, sanitizes the unused slots and only then assigns it to the caller's timetable, so any
 * failed step leaves that timetable as it was. Each fault names the run by its position 1..count.
 */
#include "editors/timetable_files.h"

#include <memory>

#include "platform/replace_file.h"

namespace pelorin {
namespace {

template <std::size_t N>
std::optional<std::string> checkText(const ShortString<N>& s, int pos, const char* what) {
  // A stored length equal to the capacity is accepted; only a longer one is a fault.
  if (s.len <= N) return std::nullopt;
  return "kurs " + std::to_string(pos) + ": " + what + " ma długość " + std::to_string(s.len) +
         " przy pojemności " + std::to_string(N);
}

std::optional<std::string> checkDays(const DayTable& table, int pos, const char* what) {
  // Every day of every year is walked, including days past a year's end, and the first value above
  // PeronSlots is reported with day d + 1 and year RokFirst + y.
  for (std::size_t y = 0; y < table.size(); ++y) {
    for (std::size_t d = 0; d < table[y].size(); ++d) {
      if (table[y][d] > PeronSlots) {
        return "kurs " + std::to_string(pos) + ": " + what + " dnia " + std::to_string(d + 1) + " roku " +
               std::to_string(RokFirst + static_cast<int>(y)) + " wynosi " + std::to_string(table[y][d]) +
               " (dozwolone 0.." + std::to_string(PeronSlots) + ")";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> checkRozkladImage(const sRozklad& rozklad) {
  // Checked first, so the loop below never asks for a slot past RelacjaMax.
  if (rozklad.relacjacount > RelacjaMax) {
    return "liczba kursów " + std::to_string(rozklad.relacjacount) + " przekracza " +
           std::to_string(RelacjaMax);
  }
  for (int p = 1; p <= rozklad.relacjacount; ++p) {
    const srelacja& r = rozklad.slot(p);
    // The texts are checked in this fixed order and only the first fault is reported.
    for (auto fault :
         {checkText(r.numerkursu, p, "nazwa kursu"), checkText(r.uwagi, p, "uwagi"),
          checkText(r.text_from, p, "miejscowość wyjazdu"), checkText(r.text_to, p, "miejscowość docelowa"),
          checkText(r.przez1, p, "przez (1)"), checkText(r.przez2, p, "przez (2)"),
          checkText(r.pathsound, p, "ścieżka zapowiedzi")}) {
      if (fault) return fault;
    }
    if (r.peron >= PeronCount) {
      // The bay is stored from 0, so the message shows it plus one.
      return "kurs " + std::to_string(p) + ": stanowisko " + std::to_string(r.peron + 1) +
             " poza zakresem 1.." + std::to_string(PeronCount);
    }
    if (r.time > MaxStoredDeparture) {
      return "kurs " + std::to_string(p) + ": czas odjazdu " + std::to_string(r.time) + " min przekracza " +
             std::to_string(MaxStoredDeparture);
    }
    // The bay table is checked before the table of manual values.
    if (auto fault = checkDays(r.rok, p, "stanowisko")) return fault;
    if (auto fault = checkDays(r.rok_user, p, "ręczna wartość")) return fault;
  }
  return std::nullopt;
}

FileResult importRozklad(const std::filesystem::path& nazwa, sRozklad& rozklad) {
  // The record is too large for the stack; reading into this separate image keeps the caller's
  // timetable unchanged whenever the read or the check fails.
  auto image = std::make_unique<sRozklad>();
  FileResult result = ReadRozkladImage(nazwa, *image);
  if (!result.ok()) return result;
  if (const auto fault = checkRozkladImage(*image)) {
    // A content fault is reported with the WrongSize status, the same status as a wrongly sized
    // file.
    return {FileStatus::WrongSize, "Plik " + nazwa.filename().string() +
                                       " nie jest poprawnym plikiem rozkładu jazdy: " + *fault +
                                       ". Rozkład jazdy nie został zmieniony."};
  }
  // Slots past the last run may hold anything: keep what a reader could trip on in bounds.
  SanitizeRozklad(*image);
  rozklad = *image;
  return {};
}

std::string saveFailureMessage(const std::filesystem::path& nazwa, int error) {
  return "Nie potrafię zapisać pliku " + nazwa.string() + " (" + writeErrorCause(error) +
         "). Zmiany obowiązują w programie, ale nie zostały zapisane.";
}

std::string saveFailureMessage(const std::filesystem::path& nazwa, const FileResult& result) {
  // Only a KeepFailed result keeps its own message; every other failure is described from its
  // error code.
  if (result.status == FileStatus::KeepFailed)
    return result.message +
           "; rozkład jazdy nie został w nim zapisany. Zmiany obowiązują w programie, ale nie zostały "
           "zapisane.";
  return saveFailureMessage(nazwa, result.error);
}

}  // namespace pelorin
