#include "host/video.h"

#include <cctype>

VideoContainer video_container_for(std::string_view path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return VideoContainer::avi;
  std::string extension;
  for (const char c : path.substr(dot + 1)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "mkv") return VideoContainer::mkv;
  if (extension == "mp4") return VideoContainer::mp4;
  return VideoContainer::avi;
}

const char* video_container_name(VideoContainer container) {
  switch (container) {
    case VideoContainer::mkv: return "Matroska";
    case VideoContainer::mp4: return "MP4";
    case VideoContainer::avi: break;
  }
  return "AVI";
}

int video_codec_preselect(const std::vector<VideoCodec>& codecs, std::string_view remembered) {
  if (codecs.empty()) return -1;
  for (size_t i = 0; i < codecs.size(); ++i)
    if (codecs[i].name == remembered) return static_cast<int>(i);
  return 0;
}

std::string video_codec_names(const std::vector<VideoCodec>& codecs) {
  std::string names;
  for (const VideoCodec& codec : codecs) names += (names.empty() ? "" : ", ") + codec.name;
  return names.empty() ? "none" : names;
}
