// The "Machine configuration" dialog: the widgets of the model in session/config_dialog.h,
// every change reported to it, the fields and buttons enabled as it says, OK only while
// every field shown holds a valid value (the range is shown next to one that does not).
#pragma once

#include <QDialog>

#include <array>

#include "session/config_dialog.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct Session;
class SettingsStore;

class ConfigDialogWidget : public QDialog {
  Q_OBJECT
 public:
  // store receives the ROM paths, CPU clock and frame rate when OK applies them.
  ConfigDialogWidget(Session& session, HostDialogs& dialogs, SettingsStore* store, QWidget* parent = nullptr);

  const ConfigDialog& model() const { return model_; }

 private:
  void refresh();
  void accept_changes();

  Session& session_;
  HostDialogs& dialogs_;
  SettingsStore* store_;
  ConfigDialog model_;
  QRadioButton* standard_;
  QRadioButton* custom_;
  std::array<QComboBox*, 5> lists_{};  // by ConfigList
  std::array<QLabel*, 4> list_labels_{};
  std::array<QLineEdit*, 3> paths_{};  // by RomFileSlot
  std::array<QPushButton*, 3> browse_{};
  QLineEdit* clock_;
  QLineEdit* vblank_;
  QLabel* clock_label_;
  QLabel* vblank_label_;
  QLabel* clock_hint_;
  QLabel* vblank_hint_;
  QDialogButtonBox* buttons_;
};
