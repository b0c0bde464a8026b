#include "ui/settings_store.h"

#include <QStandardPaths>

// The file is checked before QSettings sees it: QSettings would wait forever on a FIFO, and
// takes most garbage without a word, then writes over it at exit.
QtSettingsStore::QtSettingsStore(const QString& path) : path_(path), problem_(settings_file_problem(path.toStdString())) {
  if (problem_.empty()) settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString QtSettingsStore::default_path() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vantrel/vantrel.ini";
}

std::optional<uint32_t> QtSettingsStore::read_dword(const std::string& name) {
  const QString key = QString::fromStdString(name);
  if (!settings_ || !settings_->contains(key)) return std::nullopt;
  // An INI file holds text: the same numbers count as in any other store.
  return parse_settings_dword(settings_->value(key).toString().toStdString());
}

void QtSettingsStore::write_dword(const std::string& name, uint32_t value) {
  if (settings_) settings_->setValue(QString::fromStdString(name), QString::number(value));
}

std::optional<std::string> QtSettingsStore::read_string(const std::string& name) {
  const QString key = QString::fromStdString(name);
  if (!settings_ || !settings_->contains(key)) return std::nullopt;
  return settings_->value(key).toString().toStdString();
}

void QtSettingsStore::write_string(const std::string& name, const std::string& value) {
  if (settings_) settings_->setValue(QString::fromStdString(name), QString::fromStdString(value));
}

bool QtSettingsStore::flush(std::string& reason) {
  if (!settings_) return true;  // nothing was to be written
  settings_->sync();
  if (settings_->status() == QSettings::NoError) return true;
  reason = settings_->status() == QSettings::AccessError ? "it cannot be written" : "its format is not understood";
  return false;
}
