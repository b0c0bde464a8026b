// Video files through FFmpeg (libavformat, libavcodec, libavutil): the host's video encoder
// (host/video.h) of the desktop program and the headless runner. This folder is the
// vantrel_avi library; nothing below it includes FFmpeg.
//
// The codecs, in the order of preference, where this build of FFmpeg has their encoder and
// the container takes them:
//
//   zmbv  ZMBV, lossless: only the blocks that changed, deflated (AVI, Matroska)
//   ffv1  FFV1, lossless, grey (AVI, Matroska)
//   raw   uncompressed 8-bit palette frames (AVI)
//   h264  H.264 through libx264, lossy, small (AVI, MP4)
//
// Sound: 16-bit PCM in AVI, FLAC in Matroska, AAC in MP4, at 44,100 Hz mono. An AVI file
// carries the INFO subject "Created by Vantrel" (Matroska and MP4 as their comment).
#pragma once

#include <memory>

#include "host/video.h"

class FfmpegVideo : public HostVideo {
 public:
  FfmpegVideo();
  std::vector<VideoCodec> codecs(VideoContainer container) override;
  std::unique_ptr<HostVideoFile> create(std::FILE* file, VideoFormat& format, std::string& error) override;
};
