#include "ui/status_bar.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTime>
#include <QVBoxLayout>

namespace {

constexpr int kLightWidth = 13;
constexpr int kLightHeight = 8;
constexpr int kLightPitch = 20;
constexpr int kLightsLeft = 10;

}  // namespace

DriveLights::DriveLights(QWidget* parent) : QWidget(parent) {}

QSize DriveLights::sizeHint() const { return {kLightsLeft + 4 * kLightPitch, 16}; }

void DriveLights::set_lit(int drive) {
  if (drive == lit_) return;  // every frame asks; most frames change nothing
  lit_ = drive;
  update();
}

void DriveLights::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int top = (height() - kLightHeight) / 2;
  for (int drive = 0; drive < 4; ++drive) {
    const QRect light(kLightsLeft + drive * kLightPitch, top, kLightWidth, kLightHeight);
    // Sunken: shadow on the left and top, highlight on the right and bottom.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(light.left() - 1, light.top() - 1, light.right() + 1, light.top() - 1);
    painter.drawLine(light.left() - 1, light.top() - 1, light.left() - 1, light.bottom() + 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(light.right() + 1, light.top() - 1, light.right() + 1, light.bottom() + 1);
    painter.drawLine(light.left() - 1, light.bottom() + 1, light.right() + 1, light.bottom() + 1);
    painter.fillRect(light, drive == lit_ ? QColor(255, 0, 0) : QColor(0, 0, 0));
  }
}

StatusBarWidget::StatusBarWidget(QWidget* parent)
    : QStatusBar(parent), config_(new QLabel(this)), lights_(new DriveLights(this)), message_(new QLabel(this)) {
  setSizeGripEnabled(false);
  config_->setMinimumWidth(64);
  lights_->setFixedSize(lights_->sizeHint());
  message_->setTextInteractionFlags(Qt::NoTextInteraction);
  // A long message is cut at the window's edge (its tool tip has it whole) rather than
  // pushing the lights out of the bar or widening the window.
  message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  addWidget(config_);
  addWidget(lights_);
  addWidget(message_, 1);
  message_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(message_, &QWidget::customContextMenuRequested, this, [this](const QPoint& where) {
    QMenu menu(this);
    menu.addAction(tr("Message log..."), this, &StatusBarWidget::show_message_log);
    menu.exec(message_->mapToGlobal(where));
  });
}

void StatusBarWidget::show_message(const QString& text) {
  message_->setText(text);
  message_->setToolTip(text);
  const QString line = text.trimmed();  // some messages end in a line break
  if (line.isEmpty()) return;  // clearing the bar is not an event worth keeping
  log_.append(QTime::currentTime().toString("HH:mm:ss ") + line);
  if (log_.size() > kLogLength) log_.removeFirst();
}

void StatusBarWidget::show_message_log() {
  QDialog dialog(window());
  dialog.setWindowTitle(tr("Message log"));
  auto* text = new QPlainTextEdit(log_.join('\n'), &dialog);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(text);
  layout->addWidget(buttons);
  dialog.resize(560, 300);
  text->moveCursor(QTextCursor::End);
  dialog.exec();
}

void StatusBarWidget::show_config_name(const QString& name) { config_->setText(name); }

void StatusBarWidget::set_drive_light(int drive) { lights_->set_lit(drive); }
