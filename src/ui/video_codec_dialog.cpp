#include "ui/video_codec_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

VideoCodecDialog::VideoCodecDialog(const std::vector<VideoCodec>& codecs, int preselected, QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)) {
  setWindowTitle("Video compression");
  for (const VideoCodec& codec : codecs) list_->addItem(QString::fromStdString(codec.label));
  if (preselected >= 0 && preselected < list_->count()) list_->setCurrentRow(preselected);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setEnabled(list_->currentRow() >= 0);
  connect(list_, &QListWidget::currentRowChanged, this,
          [buttons](int row) { buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0); });
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Compressor:", this));
  layout->addWidget(list_);
  layout->addWidget(buttons);
}

int VideoCodecDialog::chosen() const { return result() == QDialog::Accepted ? list_->currentRow() : -1; }
