// The settings file: an INI file through QSettings at the user's configuration location
// (on Linux ~/.config/vantrel/vantrel.ini), holding the values by their names.
#pragma once

#include <QSettings>

#include <memory>
#include <optional>
#include <string>

#include "session/settings.h"

class QtSettingsStore : public SettingsStore {
 public:
  QtSettingsStore();
  // The file could not be read (or its format not understood): the caller uses the
  // defaults instead and leaves the file as it is.
  bool unreadable() const { return settings_->status() != QSettings::NoError; }
  std::string file_name() const { return settings_->fileName().toStdString(); }
  // Writes what was set to the file; false (and the reason) when it cannot be written.
  bool flush(std::string& reason);

  std::optional<uint32_t> read_dword(const std::string& name) override;
  void write_dword(const std::string& name, uint32_t value) override;
  std::optional<std::string> read_string(const std::string& name) override;
  void write_string(const std::string& name, const std::string& value) override;

 private:
  std::unique_ptr<QSettings> settings_;
};
