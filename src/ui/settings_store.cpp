#include "ui/settings_store.h"

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "vantrel", "vantrel")) {}

std::optional<uint32_t> QtSettingsStore::read_dword(const std::string& name) {
  const QString key = QString::fromStdString(name);
  if (!settings_->contains(key)) return std::nullopt;
  // An INI file holds text: the same numbers count as in any other store.
  return parse_settings_dword(settings_->value(key).toString().toStdString());
}

void QtSettingsStore::write_dword(const std::string& name, uint32_t value) {
  settings_->setValue(QString::fromStdString(name), QString::number(value));
}

std::optional<std::string> QtSettingsStore::read_string(const std::string& name) {
  const QString key = QString::fromStdString(name);
  if (!settings_->contains(key)) return std::nullopt;
  return settings_->value(key).toString().toStdString();
}

void QtSettingsStore::write_string(const std::string& name, const std::string& value) {
  settings_->setValue(QString::fromStdString(name), QString::fromStdString(value));
}

bool QtSettingsStore::flush(std::string& reason) {
  settings_->sync();
  if (settings_->status() == QSettings::NoError) return true;
  reason = settings_->status() == QSettings::AccessError ? "it cannot be written" : "its format is not understood";
  return false;
}
