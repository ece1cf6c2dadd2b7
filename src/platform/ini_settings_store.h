#pragma once
// The program's settings store: an INI file "PelorinZBR.ini" in the settings folder
// ($XDG_CONFIG_HOME/PelorinZBR by default). Each kind of value has a section of its own
// ([text], [number], [switch], [bytes]), so the file stays easy to read and edit by hand and a
// value found under another section than the one asked for reads as "wrong type".
//
// The file is read once, when the store is made, line by line (platform/ini_file.h): a damaged
// line costs only its own value. When the file had any damage, the original is kept beside it as
// "PelorinZBR.ini.bad" (the newest only) before anything is written, and a note says so once.
// Writes replace the file atomically.

#include <QString>
#include <filesystem>
#include <string>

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
  // the damaged lines and the kept copy.
  [[nodiscard]] const std::string& damageNote() const { return damageNote_; }
  // Empty unless the last commit failed; then the Polish note for the error log, which names the
  // file and the cause. The file keeps what it held before.
  [[nodiscard]] std::string writeFailureNote() const;

  [[nodiscard]] bool exists() const override;
  [[nodiscard]] ReadResult<std::string> readText(std::string_view name) const override;
  [[nodiscard]] ReadResult<std::uint32_t> readNumber(std::string_view name) const override;
  [[nodiscard]] ReadResult<bool> readSwitch(std::string_view name) const override;
  [[nodiscard]] ReadResult<Bytes> readBytes(std::string_view name) const override;
  void writeText(std::string_view name, std::string_view value) override;
  void writeNumber(std::string_view name, std::uint32_t value) override;
  void writeSwitch(std::string_view name, bool value) override;
  void writeBytes(std::string_view name, const Bytes& value) override;
  [[nodiscard]] bool commit() override;

 private:
  // The stored text of `name` when it sits in `kind`'s section; `status` Missing or WrongType
  // otherwise.
  [[nodiscard]] ReadResult<std::string> raw(std::string_view name, ValueKind kind) const;
  void put(std::string_view name, ValueKind kind, std::string text);

  std::filesystem::path path_;
  bool fileExisted_ = false;
  IniContents contents_;
  std::string damageNote_;
  int writeError_ = 0;  // of the last commit; 0 when it succeeded
};

}  // namespace pelorin
