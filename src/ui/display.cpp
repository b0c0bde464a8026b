#include "ui/display.h"

#include <algorithm>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include "common/framebuffer.h"

namespace {

// The host's fixed-pitch font at the largest size whose characters fit the cell.
QFont cell_font() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  for (int pixels = DisplayWidget::kCellHeight; pixels > 6; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    if (metrics.height() <= DisplayWidget::kCellHeight + 1 &&
        metrics.horizontalAdvance(QLatin1Char('M')) <= DisplayWidget::kCellWidth)
      break;
  }
  return font;
}

}  // namespace

DisplayWidget::DisplayWidget(QWidget* parent) : QWidget(parent), font_(cell_font()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

TextGrid DisplayWidget::text_grid() const { return {height() / kCellHeight, width() / kCellWidth}; }

void DisplayWidget::show_text(const TextView& view) {
  text_ = view;
  showing_text_ = true;
  update();
}

void DisplayWidget::hide_text() {
  showing_text_ = false;
  text_ = {};
  update();
}

void DisplayWidget::show_frame(const FrameBuffer* frame) {
  if (!frame || frame->pixels.empty()) {
    image_ = QImage();
  } else {
    const QImage::Format format = frame->bits_per_pixel == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    QImage view(frame->pixels.data(), frame->width, frame->height, frame->row_bytes(), format);
    QList<QRgb> colours;
    for (const auto& entry : frame->palette) colours.append(qRgb(entry[2], entry[1], entry[0]));
    view.setColorTable(colours);
    // Converted once per picture, not once per paint.
    image_ = view.convertToFormat(QImage::Format_RGB32);
  }
  update();
}

void DisplayWidget::set_zoom(int zoom) {
  zoom_ = zoom < 1 ? 1 : zoom;
  update();
}

void DisplayWidget::set_full_screen(bool full_screen) {
  full_screen_ = full_screen;
  update();
}

QSize DisplayWidget::picture_size() const {
  const QSize picture = image_.isNull() ? QSize(512, 384) : image_.size();
  const int zoom = picture.width() > 512 ? 1 : zoom_;  // the giant screen is big enough already
  return {picture.width() * zoom + 2 * kBorder, picture.height() * zoom + 2 * kBorder};
}

void DisplayWidget::clear() {
  image_.fill(Qt::black);
  update();
}

void DisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (showing_text_) {
    // A character to a cell, so the columns line up whatever the font's own advance.
    painter.setFont(font_);
    painter.setPen(Qt::white);
    const int ascent = QFontMetrics(font_).ascent();
    const int baseline = std::min(ascent, kCellHeight - 1);
    for (size_t row = 0; row < text_.rows.size(); ++row) {
      const std::string& line = text_.rows[row];
      const int y = static_cast<int>(row) * kCellHeight + baseline;
      for (size_t col = 0; col < line.size(); ++col)
        if (line[col] != ' ') painter.drawText(static_cast<int>(col) * kCellWidth, y, QString(QLatin1Char(line[col])));
    }
    if (text_.rule_below_row >= 0) {
      const int y = (text_.rule_below_row + 1) * kCellHeight - 1;
      painter.drawLine(0, y, width() - 1, y);
    }
    return;
  }
  if (image_.isNull()) return;
  QRect target;
  if (full_screen_) {
    // The largest 4:3 rectangle that fits, centred.
    const int width = std::min(this->width(), this->height() * 4 / 3);
    const int height = width * 3 / 4;
    target = QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  } else {
    const QSize size = picture_size() - QSize(2 * kBorder, 2 * kBorder);
    target = QRect(kBorder, kBorder, size.width(), size.height());
  }
  painter.drawImage(target, image_);
}

void DisplayWidget::mouseDoubleClickEvent(QMouseEvent*) { emit double_clicked(); }
