#include "platform/ini_settings_store.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/replace_file.h"

namespace pelorin {
namespace {

// The settings file and its kept copy are the user's alone; the folder is made at the first save.
constexpr ReplaceOptions kSettingsFile{.newFileMode = 0600, .createFolder = true};

// The commit's errors when it refused to write over a file that could not be read, or over a
// damaged one whose original could not be kept aside.
constexpr int kNotWrittenOver = -1;
constexpr int kOriginalNotKept = -2;

constexpr std::array kSections = {ValueKind::Text, ValueKind::Number, ValueKind::Switch, ValueKind::Bytes};

// The section of each kind's values, in the order of ValueKind; only these sections are taken.
constexpr std::array<std::string_view, 4> kSectionNames = {"text", "number", "switch", "bytes"};

std::string_view section(ValueKind kind) { return kSectionNames.at(static_cast<std::size_t>(kind)); }

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The kind whose values a section holds.
ValueKind kindOf(std::string_view name) {
  for (const ValueKind k : kSections)
    if (section(k) == name) return k;
  return ValueKind::Text;
}

std::string tooLong(ValueKind kind) {
  return kind == ValueKind::Bytes
             ? "dłuższa niż 16 bajtów"
             : "dłuższa niż " + std::to_string(IniSettingsStore::valueLimit(kind)) + " bajtów";
}

// The line numbers, each named, runs of neighbours as one range ("1–12, 15"). A file of nothing
// but damage names its first twenty runs and how many lines there are.
std::string lineList(const std::vector<std::size_t>& lines) {
  constexpr std::size_t kRunsNamed = 20;
  std::string out;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i;
    while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
    if (runs++ == kRunsNamed) return out + ", … (razem wierszy: " + std::to_string(lines.size()) + ")";
    out += (i ? ", " : "") + std::to_string(lines[i]);
    if (j > i) out += "–" + std::to_string(lines[j]);
    i = j + 1;
  }
  return out;
}

}  // namespace

IniSettingsStore::IniSettingsStore(const QString& folder) {
  const QString dir = folder.isEmpty() ? defaultFolder() : folder;
  path_ = std::filesystem::path(QDir(dir).filePath(QStringLiteral("PelorinZBR.ini")).toStdString());

  ReadFailure failure;
  std::optional<std::string> read = readWholeFile(path_, &failure);
  if (!read) {
    if (failure.missing()) return;  // a first start
    // Not a first start: what the file holds is not known, so nothing may be written over it.
    readFailure_ = failure;
    damageNote_ = "Nie potrafię odczytać pliku ustawień " + path_.string() + " (" + unreadableCause() +
                  "). Program działa na ustawieniach domyślnych i przy zamknięciu nie zapisze niczego w "
                  "miejsce tego pliku.";
    return;
  }
  fileExisted_ = true;
  original_ = std::move(*read);
  contents_ = parseIni(original_, kSectionNames);

  // A value longer than any of its kind can be is no value of ours: it is neither kept in memory
  // nor written back, and reads as a value of the wrong kind.
  for (auto& [sectionName, values] : contents_.sections) {
    const ValueKind kind = kindOf(sectionName);
    for (auto v = values.begin(); v != values.end();) {
      const std::size_t length = kind == ValueKind::Text ? v->second.size() : trimmed(v->second).size();
      if (length <= valueLimit(kind)) {
        ++v;
        continue;
      }
      refuse(v->first, tooLong(kind));
      tooLong_[v->first] = {sectionName, tooLong(kind)};
      v = values.erase(v);
    }
  }

  // A name in more than one section is read from its own kind's; the others would be dropped by
  // the next write of it.
  std::map<std::string, std::string, std::less<>> sectionsOf;
  for (const auto& [sectionName, values] : contents_.sections)
    for (const auto& [name, value] : values)
      sectionsOf[name] += (sectionsOf[name].empty() ? "[" : ", [") + sectionName + "]";
  for (const auto& [name, sections] : sectionsOf)
    if (sections.find(',') != std::string::npos)
      refuse(name, "zapisana w kilku sekcjach (" + sections +
                       "); wzięto wartość z sekcji jej rodzaju, pozostałe pominięto");

  // Keep what the operator wrote before the first write replaces it.
  if (contents_.damagedLines.empty()) {
    if (!refused_.empty()) (void)keepOriginal();
    return;
  }
  const bool kept = keepOriginal();
  damageNote_ = "Plik ustawień " + path_.string() + " jest uszkodzony (wiersze " +
                lineList(contents_.damagedLines) + "): wartości z tych wierszy przyjęto domyślne. " +
                keptSentence(kept);
}

std::string IniSettingsStore::unreadableCause() const {
  // Some folder on the way is a file (the settings folder, most often): that one is named.
  if (readFailure_->error == ENOTDIR) {
    for (std::filesystem::path p = path_.parent_path(); p.has_relative_path(); p = p.parent_path()) {
      std::error_code ec;
      const auto st = std::filesystem::status(p, ec);
      if (!ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st))
        return p.string() + " nie jest folderem";
    }
  }
  return readFailure_->cause();
}

std::string IniSettingsStore::keptSentence(bool kept) const {
  const std::string bad = path_.string() + ".bad";
  if (kept) return "Oryginał zachowano jako " + bad + ".";
  return "Nie potrafię zachować oryginału jako " + bad +
         (keepError_ != 0 ? " (" + writeErrorCause(keepError_) + ")." : ".");
}

std::size_t IniSettingsStore::valueLimit(ValueKind kind) { return kind == ValueKind::Bytes ? 32 : 4096; }

bool IniSettingsStore::keepOriginal() {
  if (originalKept_) return true;
  if (originalGone_ || !fileExisted_) return false;
  keepError_ = replaceFile(std::filesystem::path(path_.string() + ".bad"), original_, kSettingsFile).value();
  originalKept_ = keepError_ == 0;
  if (originalKept_) {
    original_ = std::string();
    originalGone_ = true;
  }
  return originalKept_;
}

void IniSettingsStore::refuse(std::string_view name, std::string_view why) {
  // Names are said as far as any setting's name goes; a name is said once.
  constexpr std::size_t kNameShown = 64;
  std::string shown(name.substr(0, kNameShown));
  if (name.size() > kNameShown) shown += "…";
  if (std::any_of(refused_.begin(), refused_.end(), [&](const auto& r) { return r.first == shown; })) return;
  refused_.emplace_back(std::move(shown), std::string(why));
}

std::string IniSettingsStore::takeRefusedNote() {
  if (refusedReported_ >= refused_.size()) return {};
  std::string list;
  for (std::size_t i = refusedReported_; i < refused_.size() && i < refusedReported_ + 10; ++i)
    list += (i > refusedReported_ ? ", " : "") + refused_[i].first + " (" + refused_[i].second + ")";
  if (refused_.size() - refusedReported_ > 10) list += ", …";
  refusedReported_ = refused_.size();
  const bool kept = keepOriginal();
  return "Plik ustawień " + path_.string() + " zawiera niepoprawne wartości: " + list +
         "; przyjęto dla nich wartości domyślne. " + keptSentence(kept);
}

QString IniSettingsStore::defaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("PelorinZBR"));
}

QString IniSettingsStore::fileName() const { return QString::fromStdString(path_.string()); }

bool IniSettingsStore::exists() const {
  return fileExisted_ || readFailure_ ||
         std::any_of(contents_.sections.begin(), contents_.sections.end(),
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
  if (const auto refused = tooLong_.find(name); refused != tooLong_.end())
    return {ReadStatus::WrongType, {}, refused->second.second};
  for (const ValueKind other : kSections) {
    const auto sec = contents_.sections.find(section(other));
    if (other != kind && sec != contents_.sections.end() && sec->second.contains(name))
      return {ReadStatus::WrongType,
              {},
              "zapisana w sekcji [" + std::string(section(other)) + "], a nie [" +
                  std::string(section(kind)) + "]"};
  }
  return {ReadStatus::Missing, {}};
}

ReadResult<std::string> IniSettingsStore::readText(std::string_view name) const {
  return raw(name, ValueKind::Text);
}

ReadResult<std::uint32_t> IniSettingsStore::readNumber(std::string_view name) const {
  const auto r = raw(name, ValueKind::Number);
  if (!r.ok()) return {r.status, 0, r.why};
  const std::string t = trimmed(r.value);
  const std::string notNumber = "nie jest liczbą 0..4294967295";
  if (t.empty() || t.size() > 10 ||
      !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {ReadStatus::WrongType, 0, notNumber};
  const unsigned long long n = std::stoull(t);
  if (n > 0xFFFFFFFFULL) return {ReadStatus::WrongType, 0, notNumber};
  return {ReadStatus::Ok, static_cast<std::uint32_t>(n)};
}

ReadResult<bool> IniSettingsStore::readSwitch(std::string_view name) const {
  const auto r = raw(name, ValueKind::Switch);
  if (!r.ok()) return {r.status, false, r.why};
  const std::string t = trimmed(r.value);
  if (t == "1") return {ReadStatus::Ok, true};
  if (t == "0") return {ReadStatus::Ok, false};
  return {ReadStatus::WrongType, false, "nie jest 0 ani 1"};
}

ReadResult<Bytes> IniSettingsStore::readBytes(std::string_view name) const {
  const auto r = raw(name, ValueKind::Bytes);
  if (!r.ok()) return {r.status, {}, r.why};
  const std::string hex = trimmed(r.value);
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), [&](char c) { return digit(c) >= 0; }))
    return {ReadStatus::WrongType, {}, "nie jest ciągiem bajtów w zapisie szesnastkowym"};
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
  if (const auto refused = tooLong_.find(name); refused != tooLong_.end()) tooLong_.erase(refused);
  contents_.sections[std::string(section(kind))][std::string(name)] = std::move(text);
}

std::vector<std::string> IniSettingsStore::names() const {
  std::vector<std::string> out;
  for (const auto& [sectionName, values] : contents_.sections)
    for (const auto& [name, value] : values) out.push_back(name);
  for (const auto& [name, where] : tooLong_) out.push_back(name);
  return out;
}

void IniSettingsStore::forget(std::string_view name) {
  for (auto& [sectionName, values] : contents_.sections)
    if (const auto v = values.find(name); v != values.end()) values.erase(v);
  if (const auto refused = tooLong_.find(name); refused != tooLong_.end()) tooLong_.erase(refused);
}

void IniSettingsStore::writeText(std::string_view name, std::string_view value) {
  put(name, ValueKind::Text, std::string(value));
}
void IniSettingsStore::writeNumber(std::string_view name, std::uint32_t value) {
  put(name, ValueKind::Number, std::to_string(value));
}
void IniSettingsStore::writeSwitch(std::string_view name, bool value) {
  put(name, ValueKind::Switch, value ? "1" : "0");
}
void IniSettingsStore::writeBytes(std::string_view name, const Bytes& value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : value) text += kHex[b >> 4], text += kHex[b & 15];
  put(name, ValueKind::Bytes, std::move(text));
}

bool IniSettingsStore::commit() {
  // A file that could not be read is never written over: what it holds would be lost.
  if (readFailure_) {
    writeError_ = kNotWrittenOver;
    return false;
  }
  // A damaged file, or one with refused values, is written over only once its original is kept
  // aside: otherwise what the operator wrote there would be lost.
  const bool toKeep = !contents_.damagedLines.empty() || !refused_.empty();
  if (toKeep && fileExisted_ && !originalGone_ && !keepOriginal()) {
    writeError_ = kOriginalNotKept;
    return false;
  }
  writeError_ = 0;
  if (const std::error_code error = replaceFile(path_, formatIni(contents_), kSettingsFile)) {
    writeError_ = error.value();
    return false;
  }
  fileExisted_ = true;
  original_ = std::string();  // written over: there is no original left to keep
  originalGone_ = true;
  return true;
}

std::string IniSettingsStore::writeFailureNote() const {
  if (writeError_ == 0) return {};
  if (writeError_ == kNotWrittenOver)
    return "Nie zapisuję ustawień w pliku " + path_.string() + ": przy starcie nie potrafiłem go odczytać (" +
           unreadableCause() +
           "), więc zostaje taki, jaki był. Zmiany ustawień z tej pracy programu nie zostały zapisane.";
  if (writeError_ == kOriginalNotKept)
    return "Nie zapisuję ustawień w pliku " + path_.string() +
           ": nie potrafię zachować jego oryginału jako " + path_.string() + ".bad" +
           (keepError_ != 0 ? " (" + writeErrorCause(keepError_) + ")" : std::string()) +
           ", więc zostaje taki, jaki był. Zmiany ustawień z tej pracy programu nie zostały zapisane.";
  return "Nie potrafię zapisać pliku ustawień " + path_.string() + " (" + writeErrorCause(writeError_) +
         "). Zmiany ustawień z tej pracy programu nie zostały zapisane.";
}

}  // namespace pelorin
