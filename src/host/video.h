// Video files: the encoder library behind a small interface, as the other host services
// are, so that the recording itself (session/video_recording.h) needs nothing but the
// standard library. The desktop program and the headless runner give the FFmpeg one
// (capture/ffmpeg_video.h, the vantrel_avi library); tests give their own.
//
//   std::vector<VideoCodec> codecs = video.codecs(VideoContainer::avi);   // offer these
//   VideoFormat format{VideoContainer::avi, codecs[0].name, 512, 384, 50, true};
//   std::unique_ptr<HostVideoFile> out = video.create(file, format, error);
//   out->append_frame(frame); out->append_sound(samples); ...          // as the machine runs
//   out->finish();                                                     // the file is whole
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct FrameBuffer;

enum class VideoContainer { avi, mkv, mp4 };

// The container a file name asks for, by its extension in any case: ".mkv" Matroska,
// ".mp4" MP4, anything else AVI (the save dialog's default).
VideoContainer video_container_for(std::string_view path);
// "AVI", "Matroska", "MP4": as messages name it.
const char* video_container_name(VideoContainer container);

struct VideoCodec {
  std::string name;   // what the settings keep and --video-codec takes: "zmbv", "ffv1", "raw", "h264"
  std::string label;  // what the choice shows
};

// The index of the codec named remembered in codecs, or 0 (the host's preferred) when it is
// not among them; -1 for an empty list.
int video_codec_preselect(const std::vector<VideoCodec>& codecs, std::string_view remembered);

// Names of codecs, "a, b, c", for a message saying which there are.
std::string video_codec_names(const std::vector<VideoCodec>& codecs);

struct VideoFormat {
  VideoContainer container = VideoContainer::avi;
  std::string codec;   // a name from HostVideo::codecs for this container
  int width = 0;
  int height = 0;
  int frame_rate = 50;  // frames per second: the machine's own
  bool sound = false;   // a 44,100 Hz mono 16-bit sound track beside the picture
};

// One file being written. After the first failure nothing more is written to it; finish
// still completes what it can, so that what was written plays.
class HostVideoFile {
 public:
  virtual ~HostVideoFile() = default;
  // One emulated frame (8 or 1 bits per pixel, grey palette); empty, or why it failed.
  virtual std::string append_frame(const FrameBuffer& frame) = 0;
  // The next samples of the sound track; empty, or why it failed.
  virtual std::string append_sound(std::span<const int16_t> samples) = 0;
  // The last frames and samples, the index and the trailer; empty when the file is whole.
  virtual std::string finish() = 0;
};

class HostVideo {
 public:
  virtual ~HostVideo() = default;
  // The codecs this host writes into the container, its preferred first; empty when none.
  virtual std::vector<VideoCodec> codecs(VideoContainer container) = 0;
  // Starts a file in file (open for writing, empty; it stays the caller's to close after
  // finish). Null, with the reason in error, when the streams cannot be made. A sound track
  // that cannot be made clears format.sound: the picture is recorded alone.
  virtual std::unique_ptr<HostVideoFile> create(std::FILE* file, VideoFormat& format, std::string& error) = 0;
};
