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
  // The user's settings file (vantrel/vantrel.ini in the configuration folder), or another.
  explicit QtSettingsStore(const QString& path = default_path());
  static QString default_path();
  // Why the file cannot be used (settings_file_problem), "" when it can. With a problem the
  // store neither reads nor writes it: the caller uses the defaults and leaves it as it is.
  const std::string& problem() const { return problem_; }
  bool unreadable() const { return !problem_.empty(); }
  std::string file_name() const { return path_.toStdString(); }
  // Writes what was set to the file; false (and the reason) when it cannot be written.
  bool flush(std::string& reason);

  std::optional<uint32_t> read_dword(const std::string& name) override;
  void write_dword(const std::string& name, uint32_t value) override;
  std::optional<std::string> read_string(const std::string& name) override;
  void write_string(const std::string& name, const std::string& value) override;

 private:
  QString path_;
  std::string problem_;
  std::unique_ptr<QSettings> settings_;  // null when there is a problem
};
