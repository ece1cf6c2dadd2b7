#pragma once
// The program's settings store: an INI file "PelorinZBR.ini" in the settings folder
// ($XDG_CONFIG_HOME/PelorinZBR by default). Each kind of value has a section of its own
// ([text], [number], [switch], [bytes]), so the file stays easy to read and edit by hand and a
// value found under another section than the one asked for reads as "wrong type".
//
// The file is read once, when the store is made, line by line (platform/ini_file.h): a damaged
// line costs only its own value, a damaged section line the values below it, and a value outside
// the four sections is not taken; each of these lines is named, and none is written back. So does a value
// that is not what its setting holds: one longer than any value of its kind can be (refused when the file is
// read, so it is never written back), or one of the wrong form or kind (refused by whoever reads it). When
// the file had any damage or refused value, the original is kept beside it as "PelorinZBR.ini.bad" (the
// newest only) before anything is written, and a note says so once. Writes replace the file atomically.
// A value that stands in its own kind's section and in another's is read from its own; the other is
// refused, so it is said and kept in the ".bad" copy before a write drops it.
//
// A file that is there but cannot be read (no right to read it, a folder or another non-file in its
// place, an I/O error, a settings folder that is no folder) is no first start: the store holds
// nothing, says why once (damageNote), and never writes over it; every commit fails.

#include <QString>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini_file.h"
#include "platform/settings_store.h"

namespace pelorin {

class IniSettingsStore final : public SettingsStore {
 public:
  // `folder` empty: the default settings folder.
  explicit IniSettingsStore(const QString& folder = {});

  [[nodiscard]] static QString defaultFolder();
  [[nodiscard]] QString fileName() const;

  // Empty when the file read cleanly; otherwise the Polish note for the error log, which names
  // the damaged lines and the kept copy, or the cause the file could not be read at all.
  [[nodiscard]] const std::string& damageNote() const { return damageNote_; }
  // The Polish note for the error log on the values refused since the last call (empty when
  // none), naming each with what is wrong and the kept copy of the original.
  [[nodiscard]] std::string takeRefusedNote();
  // The longest stored text a value of `kind` may have: longer ones are refused when the file is
  // read. A text holds at most a path (4096 bytes); bytes at most 32 hexadecimal digits (the 16
  // bytes of a brightness table). A number (at most 10 digits) and a switch (0 or 1) are bounded
  // by their form when read; kept in the file they take the text's limit.
  [[nodiscard]] static std::size_t valueLimit(ValueKind kind);
  // Empty unless the last commit failed; then the Polish note for the error log, which names the
  // file and the cause (for a file that could not be read, why it was not written). The file keeps
  // what it held before.
  [[nodiscard]] std::string writeFailureNote() const;

  [[nodiscard]] bool exists() const override;
  [[nodiscard]] bool unreadable() const override { return readFailure_.has_value(); }
  [[nodiscard]] ReadResult<std::string> readText(std::string_view name) const override;
  [[nodiscard]] ReadResult<std::uint32_t> readNumber(std::string_view name) const override;
  [[nodiscard]] ReadResult<bool> readSwitch(std::string_view name) const override;
  [[nodiscard]] ReadResult<Bytes> readBytes(std::string_view name) const override;
  void writeText(std::string_view name, std::string_view value) override;
  void writeNumber(std::string_view name, std::uint32_t value) override;
  void writeSwitch(std::string_view name, bool value) override;
  void writeBytes(std::string_view name, const Bytes& value) override;
  [[nodiscard]] bool commit() override;
  void refuse(std::string_view name, std::string_view why) override;
  [[nodiscard]] std::vector<std::string> names() const override;
  void forget(std::string_view name) override;

 private:
  // The stored text of `name` when it sits in `kind`'s section; `status` Missing or WrongType
  // otherwise.
  [[nodiscard]] ReadResult<std::string> raw(std::string_view name, ValueKind kind) const;
  void put(std::string_view name, ValueKind kind, std::string text);
  // Writes the file as it was read to the ".bad" copy, once; whether it is there. When it could
  // not be, keepError_ holds why.
  bool keepOriginal();
  // The sentence on the ".bad" copy that ends a note: where the original is, or why it is not.
  [[nodiscard]] std::string keptSentence(bool kept) const;
  // The note on a file that could not be read, and the cause that names it.
  [[nodiscard]] std::string unreadableCause() const;

  std::filesystem::path path_;
  bool fileExisted_ = false;
  IniContents contents_;
  std::string damageNote_;
  // The file as it was read, until it is kept as the ".bad" copy or written over.
  std::string original_;
  bool originalGone_ = false;  // kept or written over
  bool originalKept_ = false;
  int keepError_ = 0;  // of the last attempt to keep the original
  // Set when the file is there but could not be read.
  std::optional<ReadFailure> readFailure_;
  // Values refused, in order (each name once), and how many of them were reported.
  std::vector<std::pair<std::string, std::string>> refused_;
  std::size_t refusedReported_ = 0;
  // Values refused when the file was read, by name: the section they stood in and why.
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> tooLong_;
  int writeError_ = 0;  // of the last commit; 0 when it succeeded
};

}  // namespace pelorin
