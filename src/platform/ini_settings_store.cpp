#include "platform/ini_settings_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <array>

namespace pelorin {
namespace {

constexpr std::array kSections = {ValueKind::Text, ValueKind::Number, ValueKind::Switch, ValueKind::Bytes};

QString section(ValueKind kind) {
  switch (kind) {
    case ValueKind::Text:
      return QStringLiteral("text");
    case ValueKind::Number:
      return QStringLiteral("number");
    case ValueKind::Switch:
      return QStringLiteral("switch");
    case ValueKind::Bytes:
      return QStringLiteral("bytes");
  }
  return {};
}

QString keyOf(ValueKind kind, std::string_view name) {
  return section(kind) + QLatin1Char('/') +
         QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

IniSettingsStore::IniSettingsStore(const QString& folder) {
  const QString dir = folder.isEmpty() ? defaultFolder() : folder;
  settings_ =
      std::make_unique<QSettings>(QDir(dir).filePath(QStringLiteral("PelorinZBR.ini")), QSettings::IniFormat);
}

QString IniSettingsStore::defaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("PelorinZBR"));
}

QString IniSettingsStore::fileName() const { return settings_->fileName(); }

bool IniSettingsStore::exists() const {
  return QFile::exists(settings_->fileName()) || !settings_->allKeys().isEmpty();
}

ReadResult<QString> IniSettingsStore::raw(std::string_view name, ValueKind kind) const {
  const QVariant v = settings_->value(keyOf(kind, name));
  if (v.isValid()) return {ReadStatus::Ok, v.toString()};
  for (const ValueKind other : kSections) {
    if (other != kind && settings_->contains(keyOf(other, name))) return {ReadStatus::WrongType, {}};
  }
  return {ReadStatus::Missing, {}};
}

ReadResult<std::string> IniSettingsStore::readText(std::string_view name) const {
  const auto r = raw(name, ValueKind::Text);
  return {r.status, r.value.toStdString()};
}

ReadResult<std::uint32_t> IniSettingsStore::readNumber(std::string_view name) const {
  const auto r = raw(name, ValueKind::Number);
  if (!r.ok()) return {r.status, 0};
  bool ok = false;
  const uint n = r.value.trimmed().toUInt(&ok, 10);
  if (!ok) return {ReadStatus::WrongType, 0};
  return {ReadStatus::Ok, n};
}

ReadResult<bool> IniSettingsStore::readSwitch(std::string_view name) const {
  const auto r = raw(name, ValueKind::Switch);
  if (!r.ok()) return {r.status, false};
  const QString t = r.value.trimmed();
  if (t == QLatin1String("1")) return {ReadStatus::Ok, true};
  if (t == QLatin1String("0")) return {ReadStatus::Ok, false};
  return {ReadStatus::WrongType, false};
}

ReadResult<Bytes> IniSettingsStore::readBytes(std::string_view name) const {
  const auto r = raw(name, ValueKind::Bytes);
  if (!r.ok()) return {r.status, {}};
  const QByteArray hex = r.value.trimmed().toLatin1();
  const bool wellFormed = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                          });
  if (!wellFormed) return {ReadStatus::WrongType, {}};
  const QByteArray bytes = QByteArray::fromHex(hex);
  return {ReadStatus::Ok, Bytes(bytes.begin(), bytes.end())};
}

void IniSettingsStore::put(std::string_view name, ValueKind kind, const QString& text) {
  for (const ValueKind other : kSections) {
    if (other != kind) settings_->remove(keyOf(other, name));
  }
  settings_->setValue(keyOf(kind, name), text);
}

void IniSettingsStore::writeText(std::string_view name, std::string_view value) {
  put(name, ValueKind::Text, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}
void IniSettingsStore::writeNumber(std::string_view name, std::uint32_t value) {
  put(name, ValueKind::Number, QString::number(value));
}
void IniSettingsStore::writeSwitch(std::string_view name, bool value) {
  put(name, ValueKind::Switch, value ? QStringLiteral("1") : QStringLiteral("0"));
}
void IniSettingsStore::writeBytes(std::string_view name, const Bytes& value) {
  const QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
  put(name, ValueKind::Bytes, QString::fromLatin1(bytes.toHex()));
}

bool IniSettingsStore::commit() {
  settings_->sync();
  return settings_->status() == QSettings::NoError && QFile::exists(settings_->fileName());
}

}  // namespace pelorin
