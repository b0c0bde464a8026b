// The status bar: the configuration's name, the four drive lights and the latest message
// (in full in its tool tip). Messages go by quickly, so the bar keeps a log of the recent
// ones, shown from the message's context menu.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QWidget>

// The four drive lights: sunken squares, the lit one red.
class DriveLights : public QWidget {
  Q_OBJECT
 public:
  explicit DriveLights(QWidget* parent = nullptr);
  void set_lit(int drive);  // 0-3, or -1 for none
  int lit() const { return lit_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int lit_ = 0;
};

class StatusBarWidget : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusBarWidget(QWidget* parent = nullptr);
  void show_message(const QString& text);
  void show_config_name(const QString& name);
  void set_drive_light(int drive);

  QString config_name() const { return config_->text(); }
  QString message() const { return message_->text(); }
  int drive_light() const { return lights_->lit(); }
  // Time-stamped, oldest first, at most kLogLength.
  const QStringList& message_log() const { return log_; }
  void show_message_log();

  static constexpr int kLogLength = 100;

 private:
  QLabel* config_;
  DriveLights* lights_;
  QLabel* message_;
  QStringList log_;
};
