// The picture: the frame buffer one pixel per window pixel at (4, 4) inside a black
// border (or enlarged by the zoom, whole pixels); in full screen scaled to fill the screen
// at 4:3, centred, black around it. While the monitor is shown, its page of text instead:
// white on black in a fixed-pitch font, one character to a cell of 8 x 12 pixels (the
// classic system font's), over the whole area.
#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>

#include "common/text_view.h"

struct FrameBuffer;

class DisplayWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBorder = 4;

  explicit DisplayWidget(QWidget* parent = nullptr);
  // A new picture in the frame (or a frame of another shape).
  void show_frame(const FrameBuffer* frame);
  // Windowed: the picture at the zoom, and the size that takes. Full screen: fill.
  void set_zoom(int zoom);
  void set_full_screen(bool full_screen);
  QSize picture_size() const;  // the window's client size for the picture, border included
  // Black until the next picture (the monitor closed).
  void clear();

  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 12;
  // The text grid the area holds now.
  TextGrid text_grid() const;
  // The monitor's page in place of the picture, until hide_text.
  void show_text(const TextView& view);
  void hide_text();
  bool showing_text() const { return showing_text_; }
  const TextView& text() const { return text_; }

  const QImage& image() const { return image_; }

 signals:
  void double_clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage image_;  // the last picture, converted for painting
  int zoom_ = 1;
  bool full_screen_ = false;
  bool showing_text_ = false;
  TextView text_;
  QFont font_;
};
