#pragma once
// Loading and saving the two data files, "Rozklad.ZBR" (the timetable image) and "Flash.ZBR"
// (the graphic-data image). Each file is the raw bytes of one record and is accepted only when
// its size equals the record's size exactly. A refused file leaves the record as it was: the
// bytes are read and checked in a buffer of their own before anything is copied.
//
// The functions show nothing: they return the operator's message (Polish, UTF-8) and the window
// puts it into a message box.

#include <filesystem>
#include <string>

#include "core/flash.h"
#include "core/records.h"

namespace pelorin {

enum class FileStatus {
  Ok,
  Missing,      // no file of that name
  Unreadable,   // exists but cannot be opened or read (permissions, a folder, an I/O error)
  WrongSize,    // exists with another size than the record's
  WriteFailed,  // saving failed; the old file, if any, is still in place
  KeepFailed,   // the bytes of a file could not be kept aside, so nothing was written over it
};

struct [[nodiscard]] FileResult {
  FileStatus status = FileStatus::Ok;
  std::string message;  // for the operator; empty when status is Ok
  int error = 0;        // the system's error number of a failed save (errno), else 0
  // A save that first kept the file's earlier bytes (KeepFileBytes): where they are now.
  std::filesystem::path keptAs = {};

  [[nodiscard]] bool ok() const { return status == FileStatus::Ok; }
};

// Loads the named timetable file into `rozklad`. On success the run count is clamped to
// RelacjaMax and every text's length byte to its capacity, so no reader can be led past a
// record by a damaged file; nothing else of the image is altered.
FileResult LoadRozklad(const std::filesystem::path& nazwa, sRozklad& rozklad);

// Loads the named graphic-data file into `flash`. Its bytes are taken as they are.
FileResult LoadFlash(const std::filesystem::path& nazwa, sflashMono& flash);

// Reads the named timetable file as it is, without clamping anything: for callers that check
// the whole image before taking it (the timetable window's import). Same messages as LoadRozklad.
FileResult ReadRozkladImage(const std::filesystem::path& nazwa, sRozklad& rozklad);

// Writes `rozklad` whole to the named file through platform/replace_file.h: a failure never
// leaves a short or empty file, and a file its owner made read-only is not replaced.
FileResult SaveRozklad(const std::filesystem::path& nazwa, const sRozklad& rozklad);

// Copies the named file's bytes, as they are and whatever their size, to `kept` (replacing an
// older copy there): first to a temporary file beside it, flushed to disk, then renamed. For a
// data file that failed to load, before anything is written over it. Missing when there is no
// file to keep; KeepFailed (with the error number) when its bytes could not be read or kept: the
// message names the file, the copy and the cause ("Nie potrafię zachować uszkodzonego oryginału
// pliku X jako X.bad (cause)"), a failed read or a non-file in the file's place told apart from a
// failed write.
FileResult KeepFileBytes(const std::filesystem::path& nazwa, const std::filesystem::path& kept);

// Clamps what a damaged image could use to read outside a record: the run count and the length
// byte of every text of every slot. Done by LoadRozklad; exposed for images from elsewhere.
void SanitizeRozklad(sRozklad& rozklad);

}  // namespace pelorin
