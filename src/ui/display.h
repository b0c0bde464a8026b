// The picture: the frame buffer one pixel per window pixel at (4, 4) inside a black
// border (or enlarged by the zoom, whole pixels); in full screen scaled to fill the screen
// at 4:3, centred, black around it.
#pragma once

#include <QImage>
#include <QWidget>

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
};
