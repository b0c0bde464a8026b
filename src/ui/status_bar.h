// The status bar: the configuration's name, the four drive lights and the latest message
// (in full in its tool tip).
#pragma once

#include <QLabel>
#include <QStatusBar>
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

 private:
  QLabel* config_;
  DriveLights* lights_;
  QLabel* message_;
};
