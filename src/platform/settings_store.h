#pragma once
// The settings store: named values of four kinds, kept under one key per installation. A read
// tells "missing" apart from "present with another kind", because the settings rules treat the
// two differently (a missing text reads as empty, a number of the wrong kind is a read failure).
//
// The interface is Qt-free so the settings model and its tests need no Qt; the program's store
// keeps the values in an INI file (IniSettingsStore in the Qt part of this folder).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelorin {

enum class ValueKind { Text, Number, Switch, Bytes };

enum class ReadStatus { Ok, Missing, WrongType };

using Bytes = std::vector<std::uint8_t>;

template <class T>
struct ReadResult {
  ReadResult() = default;
  ReadResult(ReadStatus s, T v, std::string w = {}) : status(s), value(std::move(v)), why(std::move(w)) {}
  ReadStatus status = ReadStatus::Missing;
  T value{};
  std::string why;  // WrongType: what is wrong with the stored value, in the operator's words
  [[nodiscard]] bool ok() const { return status == ReadStatus::Ok; }
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // Whether the settings key exists at all (false on a first start).
  [[nodiscard]] virtual bool exists() const = 0;
  // Whether the key is there but could not be read: then nothing of it is known, and nothing is
  // written over it (every commit fails).
  [[nodiscard]] virtual bool unreadable() const = 0;

  [[nodiscard]] virtual ReadResult<std::string> readText(std::string_view name) const = 0;
  [[nodiscard]] virtual ReadResult<std::uint32_t> readNumber(std::string_view name) const = 0;
  [[nodiscard]] virtual ReadResult<bool> readSwitch(std::string_view name) const = 0;
  [[nodiscard]] virtual ReadResult<Bytes> readBytes(std::string_view name) const = 0;

  // A write replaces any value of the same name, whatever its kind, and creates the key.
  virtual void writeText(std::string_view name, std::string_view value) = 0;
  virtual void writeNumber(std::string_view name, std::uint32_t value) = 0;
  virtual void writeSwitch(std::string_view name, bool value) = 0;
  virtual void writeBytes(std::string_view name, const Bytes& value) = 0;

  // Makes the writes so far durable. Returns false when the key could not be written.
  [[nodiscard]] virtual bool commit() = 0;

  // The value `name` is stored but is not what its setting holds (`why`, in the operator's
  // words); the reader takes its default instead. The program's store keeps the file as it was
  // and says so once.
  virtual void refuse(std::string_view name, std::string_view why) = 0;

  // The names of the values stored, of every kind.
  [[nodiscard]] virtual std::vector<std::string> names() const = 0;
  // Removes the value `name` of any kind: it is not written again.
  virtual void forget(std::string_view name) = 0;
};

// Values held in memory: for tests and for tools that need a store without a file.
class MemorySettingsStore final : public SettingsStore {
 public:
  using Value = std::variant<std::string, std::uint32_t, bool, Bytes>;

  [[nodiscard]] bool exists() const override { return exists_ || unreadable_; }
  [[nodiscard]] bool unreadable() const override { return unreadable_; }
  [[nodiscard]] ReadResult<std::string> readText(std::string_view name) const override;
  [[nodiscard]] ReadResult<std::uint32_t> readNumber(std::string_view name) const override;
  [[nodiscard]] ReadResult<bool> readSwitch(std::string_view name) const override;
  [[nodiscard]] ReadResult<Bytes> readBytes(std::string_view name) const override;
  void writeText(std::string_view name, std::string_view value) override;
  void writeNumber(std::string_view name, std::uint32_t value) override;
  void writeSwitch(std::string_view name, bool value) override;
  void writeBytes(std::string_view name, const Bytes& value) override;
  [[nodiscard]] bool commit() override { return writable_ && !unreadable_; }
  void refuse(std::string_view name, std::string_view why) override;
  [[nodiscard]] std::vector<std::string> names() const override;
  void forget(std::string_view name) override { erase(name); }

  // Test hooks: remove a value, or make every later commit fail (key that cannot be written).
  void erase(std::string_view name) { values_.erase(std::string(name)); }
  void setWritable(bool writable) { writable_ = writable; }
  // A key that is there but cannot be read: every read finds nothing and every commit fails.
  void setUnreadable() { unreadable_ = true; }
  [[nodiscard]] const std::map<std::string, Value, std::less<>>& values() const { return values_; }
  // Names in the order of their first write.
  [[nodiscard]] const std::vector<std::string>& writeOrder() const { return writeOrder_; }
  // The refused values in the order they were refused: name and why.
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& refused() const { return refused_; }

 private:
  void put(std::string_view name, Value v);
  template <class T>
  [[nodiscard]] ReadResult<T> get(std::string_view name) const;

  bool exists_ = false;
  bool writable_ = true;
  bool unreadable_ = false;
  std::map<std::string, Value, std::less<>> values_;
  std::vector<std::string> writeOrder_;
  std::vector<std::pair<std::string, std::string>> refused_;
};

}  // namespace pelorin
