#include "platform/ini_settings_store.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cstdio>

namespace pelorin {
namespace {

constexpr std::array kSections = {ValueKind::Text, ValueKind::Number, ValueKind::Switch, ValueKind::Bytes};

std::string_view section(ValueKind kind) {
  switch (kind) {
    case ValueKind::Text: return "text";
    case ValueKind::Number: return "number";
    case ValueKind::Switch: return "switch";
    case ValueKind::Bytes: return "bytes";
  }
  return {};
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string lineList(const std::vector<std::size_t>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < 10; ++i) out += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > 10) out += ", …";
  return out;
}

}  // namespace

IniSettingsStore::IniSettingsStore(const QString& folder) {
  const QString dir = folder.isEmpty() ? defaultFolder() : folder;
  path_ = std::filesystem::path(QDir(dir).filePath(QStringLiteral("PelorinZBR.ini")).toStdString());

  const std::optional<std::string> read = readWholeFile(path_);
  if (!read) return;
  fileExisted_ = true;
  const std::string& text = *read;
  contents_ = parseIni(text);
  if (contents_.damagedLines.empty()) return;

  // Keep what the operator wrote before the first write replaces it.
  const auto bad = std::filesystem::path(path_.string() + ".bad");
  const bool kept = writeFileAtomically(bad, text);
  damageNote_ = "Plik ustawień " + path_.string() + " jest uszkodzony (wiersze " + lineList(contents_.damagedLines) +
                "): wartości z tych wierszy przyjęto domyślne. " +
                (kept ? "Oryginał zachowano jako " + bad.string() + "."
                      : "Nie potrafię zachować oryginału jako " + bad.string() + ".");
  std::fprintf(stderr, "%s\n", damageNote_.c_str());
  std::fflush(stderr);
}

QString IniSettingsStore::defaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("PelorinZBR"));
}

QString IniSettingsStore::fileName() const { return QString::fromStdString(path_.string()); }

bool IniSettingsStore::exists() const {
  return fileExisted_ || std::any_of(contents_.sections.begin(), contents_.sections.end(),
                                     [](const auto& s) { return !s.second.empty(); });
}

ReadResult<std::string> IniSettingsStore::raw(std::string_view name, ValueKind kind) const {
  for (const ValueKind k : kSections) {
    const auto sec = contents_.sections.find(section(k));
    if (sec == contents_.sections.end()) continue;
    const auto value = sec->second.find(name);
    if (value == sec->second.end()) continue;
    if (k == kind) return {ReadStatus::Ok, value->second};
  }
  for (const ValueKind other : kSections) {
    const auto sec = contents_.sections.find(section(other));
    if (other != kind && sec != contents_.sections.end() && sec->second.contains(name))
      return {ReadStatus::WrongType, {}};
  }
  return {ReadStatus::Missing, {}};
}

ReadResult<std::string> IniSettingsStore::readText(std::string_view name) const { return raw(name, ValueKind::Text); }

ReadResult<std::uint32_t> IniSettingsStore::readNumber(std::string_view name) const {
  const auto r = raw(name, ValueKind::Number);
  if (!r.ok()) return {r.status, 0};
  const std::string t = trimmed(r.value);
  if (t.empty() || t.size() > 10 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {ReadStatus::WrongType, 0};
  const unsigned long long n = std::stoull(t);
  if (n > 0xFFFFFFFFULL) return {ReadStatus::WrongType, 0};
  return {ReadStatus::Ok, static_cast<std::uint32_t>(n)};
}

ReadResult<bool> IniSettingsStore::readSwitch(std::string_view name) const {
  const auto r = raw(name, ValueKind::Switch);
  if (!r.ok()) return {r.status, false};
  const std::string t = trimmed(r.value);
  if (t == "1") return {ReadStatus::Ok, true};
  if (t == "0") return {ReadStatus::Ok, false};
  return {ReadStatus::WrongType, false};
}

ReadResult<Bytes> IniSettingsStore::readBytes(std::string_view name) const {
  const auto r = raw(name, ValueKind::Bytes);
  if (!r.ok()) return {r.status, {}};
  const std::string hex = trimmed(r.value);
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), [&](char c) { return digit(c) >= 0; }))
    return {ReadStatus::WrongType, {}};
  Bytes bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return {ReadStatus::Ok, std::move(bytes)};
}

void IniSettingsStore::put(std::string_view name, ValueKind kind, std::string text) {
  for (const ValueKind other : kSections) {
    if (other == kind) continue;
    const auto sec = contents_.sections.find(section(other));
    if (sec != contents_.sections.end()) {
      if (const auto v = sec->second.find(name); v != sec->second.end()) sec->second.erase(v);
    }
  }
  contents_.sections[std::string(section(kind))][std::string(name)] = std::move(text);
}

void IniSettingsStore::writeText(std::string_view name, std::string_view value) {
  put(name, ValueKind::Text, std::string(value));
}
void IniSettingsStore::writeNumber(std::string_view name, std::uint32_t value) {
  put(name, ValueKind::Number, std::to_string(value));
}
void IniSettingsStore::writeSwitch(std::string_view name, bool value) { put(name, ValueKind::Switch, value ? "1" : "0"); }
void IniSettingsStore::writeBytes(std::string_view name, const Bytes& value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : value) text += kHex[b >> 4], text += kHex[b & 15];
  put(name, ValueKind::Bytes, std::move(text));
}

bool IniSettingsStore::commit() {
  writeError_ = 0;
  if (!writeFileAtomically(path_, formatIni(contents_), &writeError_)) return false;
  fileExisted_ = true;
  return true;
}

std::string IniSettingsStore::writeFailureNote() const {
  if (writeError_ == 0) return {};
  return "Nie potrafię zapisać pliku ustawień " + path_.string() + " (" + writeErrorCause(writeError_) +
         "). Zmiany ustawień z tej pracy programu nie zostały zapisane.";
}

}  // namespace pelorin
