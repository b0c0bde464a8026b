// The compression choice of a video recording: the codecs the encoder offers for the file's
// container, one preselected (the one chosen last time, else the encoder's preferred), with
// OK and Cancel. What is offered and preselected is decided outside Qt (host/video.h); this
// only shows it.
#pragma once

#include <QDialog>

#include <vector>

#include "host/video.h"

class QListWidget;

class VideoCodecDialog : public QDialog {
  Q_OBJECT

 public:
  VideoCodecDialog(const std::vector<VideoCodec>& codecs, int preselected, QWidget* parent = nullptr);
  // The row chosen, or -1 after Cancel.
  int chosen() const;

 private:
  QListWidget* list_;
};
