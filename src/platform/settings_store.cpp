/*
 * Keeps settings in a name-sorted map of variants, so a read checks which alternative is stored to
 * tell a missing name from one of another kind. Every write goes through put(), which marks the
 * store as existing and records each name's first write in writeOrder_. refuse() only collects the
 * name and reason for tests to inspect.
 */
#include "platform/settings_store.h"

#include <algorithm>

namespace pelorin {

template <class T>
ReadResult<T> MemorySettingsStore::get(std::string_view name) const {
  const auto it = values_.find(name);
  // An unreadable store reports every name as missing, whatever values_ holds.
  if (unreadable_ || it == values_.end()) return {ReadStatus::Missing, {}};
  if (const T* v = std::get_if<T>(&it->second)) return {ReadStatus::Ok, *v};
  // A number read back with readText gives WrongType with an empty string value.
  return {ReadStatus::WrongType, {}, "zapisana jako wartość innego rodzaju"};
}

ReadResult<std::string> MemorySettingsStore::readText(std::string_view name) const {
  return get<std::string>(name);
}
ReadResult<std::uint32_t> MemorySettingsStore::readNumber(std::string_view name) const {
  return get<std::uint32_t>(name);
}
ReadResult<bool> MemorySettingsStore::readSwitch(std::string_view name) const { return get<bool>(name); }
ReadResult<Bytes> MemorySettingsStore::readBytes(std::string_view name) const { return get<Bytes>(name); }

void MemorySettingsStore::put(std::string_view name, Value v) {
  exists_ = true;
  std::string key(name);
  // A name that is written again keeps its first place in writeOrder_.
  if (std::find(writeOrder_.begin(), writeOrder_.end(), key) == writeOrder_.end()) {
    writeOrder_.push_back(key);
  }
  values_[std::move(key)] = std::move(v);
}

void MemorySettingsStore::writeText(std::string_view name, std::string_view value) {
  put(name, std::string(value));
}
void MemorySettingsStore::writeNumber(std::string_view name, std::uint32_t value) { put(name, value); }
void MemorySettingsStore::writeSwitch(std::string_view name, bool value) { put(name, value); }
void MemorySettingsStore::writeBytes(std::string_view name, const Bytes& value) { put(name, value); }

std::vector<std::string> MemorySettingsStore::names() const {
  std::vector<std::string> out;
  // The names come out in the map's sorted order, not in write order.
  for (const auto& [name, value] : values_) out.push_back(name);
  return out;
}

void MemorySettingsStore::refuse(std::string_view name, std::string_view why) {
  refused_.emplace_back(std::string(name), std::string(why));
}

}  // namespace pelorin
