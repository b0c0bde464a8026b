#include "capture/ffmpeg_video.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "common/framebuffer.h"

namespace {

// FFmpeg 7 hands the bytes to write as const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const uint8_t*;
#else
using WriteBuffer = uint8_t*;
#endif

constexpr int kSampleRate = 44100;
constexpr int kIoBufferBytes = 256 * 1024;
constexpr char kSubject[] = "Created by Vantrel";

// How the picture goes to the encoder: palette indices with a grey palette, grey levels,
// or limited-range YUV 4:2:0 with grey chroma. The frame buffer's palette is grey (index =
// brightness), so each of these keeps the picture exactly but the last.
enum class Pixels { palette, grey, yuv420 };

struct CodecEntry {
  const char* name;
  const char* label;
  std::array<const char*, 2> encoders;  // FFmpeg's encoder names, the first found is used
  Pixels pixels;
  bool avi, mkv, mp4;
};

// In the order of preference. Matroska takes the lossless codecs, MP4 H.264 alone.
constexpr CodecEntry kCodecs[] = {
    {"zmbv", "ZMBV (lossless, small files)", {"zmbv", nullptr}, Pixels::palette, true, true, false},
    {"ffv1", "FFV1 (lossless)", {"ffv1", nullptr}, Pixels::grey, true, true, false},
    {"raw", "Uncompressed (8-bit palette, large files)", {"rawvideo", nullptr}, Pixels::palette, true, false, false},
    {"h264", "H.264 (lossy, smallest files)", {"libx264", "libopenh264"}, Pixels::yuv420, true, false, true},
};

bool takes(const CodecEntry& entry, VideoContainer container) {
  switch (container) {
    case VideoContainer::mkv: return entry.mkv;
    case VideoContainer::mp4: return entry.mp4;
    case VideoContainer::avi: break;
  }
  return entry.avi;
}

const char* muxer_name(VideoContainer container) {
  switch (container) {
    case VideoContainer::mkv: return "matroska";
    case VideoContainer::mp4: return "mp4";
    case VideoContainer::avi: break;
  }
  return "avi";
}

const AVCodec* find_encoder(const CodecEntry& entry) {
  for (const char* name : entry.encoders)
    if (name)
      if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
  return nullptr;
}

bool container_takes(VideoContainer container, AVCodecID id) {
  const AVOutputFormat* muxer = av_guess_format(muxer_name(container), nullptr, nullptr);
  return muxer && avformat_query_codec(muxer, id, FF_COMPLIANCE_NORMAL) == 1;
}

// The sound codecs each container takes, preferred first, with the sample format we give.
struct SoundCodec {
  const char* encoder;
  AVSampleFormat samples;
};
std::vector<SoundCodec> sound_codecs(VideoContainer container) {
  switch (container) {
    case VideoContainer::mkv: return {{"flac", AV_SAMPLE_FMT_S16}, {"pcm_s16le", AV_SAMPLE_FMT_S16}};
    case VideoContainer::mp4: return {{"aac", AV_SAMPLE_FMT_FLTP}};
    case VideoContainer::avi: break;
  }
  return {{"pcm_s16le", AV_SAMPLE_FMT_S16}};
}

std::string error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class FfmpegVideoFile : public HostVideoFile {
 public:
  FfmpegVideoFile() = default;
  ~FfmpegVideoFile() override { release(); }
  FfmpegVideoFile(const FfmpegVideoFile&) = delete;
  FfmpegVideoFile& operator=(const FfmpegVideoFile&) = delete;

  // Empty, or why the file could not be started. A sound track that cannot be made clears
  // format.sound and leaves its reason in sound_problem.
  std::string open(std::FILE* file, VideoFormat& format, const CodecEntry& entry, const AVCodec& codec,
                   std::string& sound_problem);
  std::string append_frame(const FrameBuffer& frame) override;
  std::string append_sound(std::span<const int16_t> samples) override;
  std::string finish() override;

 private:
  static int write_bytes(void* opaque, WriteBuffer data, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);
  std::string open_sound(VideoContainer container);
  std::string encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
  std::string send_samples(const int16_t* samples, int count);
  // Notes the first failure and returns it: what failed and FFmpeg's reason, or the file's
  // own (a full disk) when writing failed.
  std::string fail(const std::string& what, int code);
  void fill_picture(const FrameBuffer& frame);
  void release();

  std::FILE* file_ = nullptr;
  int io_errno_ = 0;
  AVFormatContext* muxer_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVSampleFormat audio_samples_ = AV_SAMPLE_FMT_S16;
  int audio_frame_samples_ = 0;  // whole frames of this many samples; 0: any number
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  Pixels pixels_ = Pixels::palette;
  int64_t frames_ = 0;
  int64_t samples_sent_ = 0;
  std::vector<int16_t> pending_;  // fewer samples than a whole sound frame
  bool header_written_ = false;
  bool finished_ = false;
  std::string error_;
};

int FfmpegVideoFile::write_bytes(void* opaque, WriteBuffer data, int size) {
  auto* self = static_cast<FfmpegVideoFile*>(opaque);
  errno = 0;
  if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), self->file_) != static_cast<size_t>(size)) {
    self->io_errno_ = errno ? errno : EIO;
    return AVERROR(self->io_errno_);
  }
  return size;
}

int64_t FfmpegVideoFile::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<FfmpegVideoFile*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat status {};
    return fstat(fileno(self->file_), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
  }
  if (fseeko(self->file_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return static_cast<int64_t>(ftello(self->file_));
}

std::string FfmpegVideoFile::fail(const std::string& what, int code) {
  if (error_.empty()) error_ = what + ": " + (io_errno_ ? std::string(std::strerror(io_errno_)) : error_text(code));
  return error_;
}

std::string FfmpegVideoFile::open(std::FILE* file, VideoFormat& format, const CodecEntry& entry, const AVCodec& codec,
                                  std::string& sound_problem) {
  file_ = file;
  pixels_ = entry.pixels;
  const int rate = std::max(format.frame_rate, 1);
  int code = avformat_alloc_output_context2(&muxer_, nullptr, muxer_name(format.container), nullptr);
  if (code < 0 || !muxer_) return fail("cannot make the container", code);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (!buffer) return fail("out of memory", AVERROR(ENOMEM));
  io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, write_bytes, seek);
  if (!io_) {
    av_free(buffer);
    return fail("out of memory", AVERROR(ENOMEM));
  }
  muxer_->pb = io_;
  muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;

  video_ = avcodec_alloc_context3(&codec);
  if (!video_) return fail("out of memory", AVERROR(ENOMEM));
  video_->width = format.width;
  video_->height = format.height;
  video_->time_base = AVRational{1, rate};
  video_->framerate = AVRational{rate, 1};
  video_->pix_fmt = pixels_ == Pixels::palette ? AV_PIX_FMT_PAL8
                    : pixels_ == Pixels::grey  ? AV_PIX_FMT_GRAY8
                                               : AV_PIX_FMT_YUV420P;
  // A key frame every ten seconds: seeking stays quick and most frames only say what changed.
  video_->gop_size = 10 * rate;
  if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (codec.id == AV_CODEC_ID_ZMBV) {
    // ZMBV's search for moved blocks costs about 30 ms a frame at its default reach of 8
    // pixels when the whole screen changes, more than a frame lasts; the machine's screen
    // scrolls by whole character rows, beyond that reach anyway. At 1 pixel and zlib's
    // default level, a screen that changes everywhere records at several times real time.
    video_->me_range = 1;
    video_->compression_level = 6;
  }
  AVDictionary* options = nullptr;
  if (pixels_ == Pixels::yuv420) {
    video_->color_range = AVCOL_RANGE_MPEG;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "18", 0);
    // AVI has no time stamps of its own for reordered frames.
    if (format.container == VideoContainer::avi) video_->max_b_frames = 0;
  }
  code = avcodec_open2(video_, &codec, &options);
  av_dict_free(&options);
  if (code < 0) return fail(std::string("cannot open the ") + entry.label + " encoder", code);
  video_stream_ = avformat_new_stream(muxer_, nullptr);
  if (!video_stream_) return fail("cannot make the video stream", AVERROR(ENOMEM));
  video_stream_->time_base = video_->time_base;
  video_stream_->avg_frame_rate = video_->framerate;
  code = avcodec_parameters_from_context(video_stream_->codecpar, video_);
  if (code < 0) return fail("cannot make the video stream", code);

  if (format.sound) {
    sound_problem = open_sound(format.container);
    if (!sound_problem.empty()) format.sound = false;
  }

  av_dict_set(&muxer_->metadata, format.container == VideoContainer::avi ? "ISBJ" : "comment", kSubject, 0);
  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!picture_ || !packet_) return fail("out of memory", AVERROR(ENOMEM));
  picture_->format = video_->pix_fmt;
  picture_->width = format.width;
  picture_->height = format.height;
  code = av_frame_get_buffer(picture_, 0);
  if (code < 0) return fail("out of memory", code);

  AVDictionary* muxer_options = nullptr;
  // Fragments, each starting at a key frame, instead of one index at the end: a file cut
  // short (a full disk, a crash) still plays up to its last fragment.
  if (format.container == VideoContainer::mp4)
    av_dict_set(&muxer_options, "movflags", "frag_keyframe+delay_moov+default_base_moof", 0);
  code = avformat_write_header(muxer_, &muxer_options);
  av_dict_free(&muxer_options);
  if (code < 0) return fail("cannot write the file's header", code);
  header_written_ = true;
  // Now, so that a disk without room for even this is found before the recording starts.
  avio_flush(io_);
  if (io_->error < 0) return fail("cannot write the file's header", io_->error);
  return {};
}

std::string FfmpegVideoFile::open_sound(VideoContainer container) {
  std::string problem = "no sound encoder for this container";
  for (const SoundCodec& candidate : sound_codecs(container)) {
    const AVCodec* codec = avcodec_find_encoder_by_name(candidate.encoder);
    if (!codec) continue;
    avcodec_free_context(&audio_);
    audio_ = avcodec_alloc_context3(codec);
    if (!audio_) return "out of memory";
    audio_->sample_rate = kSampleRate;
    audio_->sample_fmt = candidate.samples;
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->time_base = AVRational{1, kSampleRate};
    if (codec->id == AV_CODEC_ID_AAC) audio_->bit_rate = 128000;
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int code = avcodec_open2(audio_, codec, nullptr);
    if (code < 0) {
      problem = std::string("cannot open the ") + candidate.encoder + " encoder: " + error_text(code);
      continue;
    }
    audio_stream_ = avformat_new_stream(muxer_, nullptr);
    if (!audio_stream_ || avcodec_parameters_from_context(audio_stream_->codecpar, audio_) < 0) {
      audio_stream_ = nullptr;
      avcodec_free_context(&audio_);
      return "cannot make the sound stream";
    }
    audio_stream_->time_base = audio_->time_base;
    audio_samples_ = candidate.samples;
    audio_frame_samples_ = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : audio_->frame_size;
    return {};
  }
  avcodec_free_context(&audio_);
  return problem;
}

void FfmpegVideoFile::fill_picture(const FrameBuffer& frame) {
  // Palette index to grey level: the frame's palette, weighted as luma (exact for grey).
  std::array<uint8_t, 256> level{};
  for (size_t i = 0; i < frame.palette.size() && i < level.size(); ++i) {
    const auto& entry = frame.palette[i];  // blue, green, red
    level[i] = static_cast<uint8_t>((entry[2] * 77 + entry[1] * 150 + entry[0] * 29 + 128) >> 8);
  }
  if (pixels_ == Pixels::yuv420)
    for (uint8_t& value : level) value = static_cast<uint8_t>(16 + (value * 219 + 127) / 255);
  bool identity = frame.bits_per_pixel == 8;
  for (size_t i = 0; i < level.size() && identity; ++i) identity = level[i] == i;
  const int width = std::min(frame.width, picture_->width);
  const int height = std::min(frame.height, picture_->height);
  const size_t row_bytes = static_cast<size_t>(frame.row_bytes());
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = frame.pixels.data() + static_cast<size_t>(y) * row_bytes;
    uint8_t* out = picture_->data[0] + static_cast<ptrdiff_t>(y) * picture_->linesize[0];
    if (identity) {
      std::memcpy(out, in, static_cast<size_t>(width));
    } else if (frame.bits_per_pixel == 8) {
      for (int x = 0; x < width; ++x) out[x] = level[in[x]];
    } else {
      for (int x = 0; x < width; ++x) out[x] = level[(in[x >> 3] >> (7 - (x & 7))) & 1];
    }
  }
  if (pixels_ == Pixels::palette) {
    auto* palette = reinterpret_cast<uint32_t*>(picture_->data[1]);
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i << 16 | i << 8 | i;
  } else if (pixels_ == Pixels::yuv420) {
    const size_t chroma_rows = static_cast<size_t>((picture_->height + 1) / 2);
    for (int plane = 1; plane <= 2; ++plane)
      std::memset(picture_->data[plane], 128, static_cast<size_t>(picture_->linesize[plane]) * chroma_rows);
  }
}

std::string FfmpegVideoFile::encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
  int code = avcodec_send_frame(codec, frame);
  if (code < 0) return fail("the encoder failed", code);
  for (;;) {
    code = avcodec_receive_packet(codec, packet_);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
    if (code < 0) return fail("the encoder failed", code);
    av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    code = av_interleaved_write_frame(muxer_, packet_);
    if (code < 0) return fail("cannot write the file", code);
  }
}

std::string FfmpegVideoFile::append_frame(const FrameBuffer& frame) {
  if (!error_.empty() || finished_) return error_;
  const int code = av_frame_make_writable(picture_);  // the encoder may still hold the last one
  if (code < 0) return fail("out of memory", code);
  fill_picture(frame);
  picture_->pts = frames_++;
  return encode(video_, video_stream_, picture_);
}

std::string FfmpegVideoFile::send_samples(const int16_t* samples, int count) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return fail("out of memory", AVERROR(ENOMEM));
  frame->format = audio_samples_;
  frame->sample_rate = kSampleRate;
  frame->nb_samples = count;
  av_channel_layout_default(&frame->ch_layout, 1);
  int code = av_frame_get_buffer(frame, 0);
  if (code < 0) {
    av_frame_free(&frame);
    return fail("out of memory", code);
  }
  if (audio_samples_ == AV_SAMPLE_FMT_FLTP) {
    auto* out = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(samples[i]) / 32768.0f;
  } else {
    std::memcpy(frame->data[0], samples, static_cast<size_t>(count) * sizeof(int16_t));
  }
  frame->pts = samples_sent_;
  samples_sent_ += count;
  std::string error = encode(audio_, audio_stream_, frame);
  av_frame_free(&frame);
  return error;
}

std::string FfmpegVideoFile::append_sound(std::span<const int16_t> samples) {
  if (!error_.empty() || finished_ || !audio_) return error_;
  if (audio_frame_samples_ == 0) {
    // Any number per frame: a few thousand at most, as they come.
    constexpr size_t kMostPerFrame = 4096;
    for (size_t at = 0; at < samples.size(); at += kMostPerFrame) {
      const size_t count = std::min(kMostPerFrame, samples.size() - at);
      if (std::string error = send_samples(samples.data() + at, static_cast<int>(count)); !error.empty()) return error;
    }
    return {};
  }
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  const size_t whole = static_cast<size_t>(audio_frame_samples_);
  size_t at = 0;
  for (; pending_.size() - at >= whole; at += whole)
    if (std::string error = send_samples(pending_.data() + at, audio_frame_samples_); !error.empty()) return error;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(at));
  return {};
}

std::string FfmpegVideoFile::finish() {
  if (finished_) return error_;
  finished_ = true;
  if (error_.empty() && audio_ && !pending_.empty()) send_samples(pending_.data(), static_cast<int>(pending_.size()));
  if (error_.empty() && video_) encode(video_, video_stream_, nullptr);
  if (error_.empty() && audio_) encode(audio_, audio_stream_, nullptr);
  if (header_written_) {
    // After a write error too: the trailer's fields that lie in what was written (the
    // header's sizes and counts) still get their values, so that what was written plays.
    if (io_ && io_->error < 0) io_->error = 0;
    const int code = av_write_trailer(muxer_);
    if (code < 0) fail("cannot complete the file", code);
    avio_flush(io_);
    if (io_->error < 0) fail("cannot complete the file", io_->error);
  }
  release();
  return error_;
}

void FfmpegVideoFile::release() {
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  av_frame_free(&picture_);
  av_packet_free(&packet_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (muxer_) {
    muxer_->pb = nullptr;
    avformat_free_context(muxer_);
    muxer_ = nullptr;
  }
}

}  // namespace

FfmpegVideo::FfmpegVideo() {
  // Errors only: the encoders' notes would fill the terminal; every failure comes back to
  // us with its reason anyway.
  av_log_set_level(AV_LOG_ERROR);
}

std::vector<VideoCodec> FfmpegVideo::codecs(VideoContainer container) {
  std::vector<VideoCodec> offered;
  for (const CodecEntry& entry : kCodecs) {
    if (!takes(entry, container)) continue;
    const AVCodec* codec = find_encoder(entry);
    if (codec && container_takes(container, codec->id)) offered.push_back({entry.name, entry.label});
  }
  return offered;
}

std::unique_ptr<HostVideoFile> FfmpegVideo::create(std::FILE* file, VideoFormat& format, std::string& error) {
  const CodecEntry* entry = nullptr;
  for (const CodecEntry& candidate : kCodecs)
    if (format.codec == candidate.name && takes(candidate, format.container)) entry = &candidate;
  const AVCodec* codec = entry ? find_encoder(*entry) : nullptr;
  if (!codec) {
    error = "no codec \"" + format.codec + "\" for " + video_container_name(format.container) + " files in this build";
    return nullptr;
  }
  auto video = std::make_unique<FfmpegVideoFile>();
  std::string sound_problem;
  error = video->open(file, format, *entry, *codec, sound_problem);
  if (!error.empty()) return nullptr;
  error = sound_problem;
  return video;
}
