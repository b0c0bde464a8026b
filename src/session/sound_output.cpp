#include "session/sound_output.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "devices/sound.h"
#include "formats/wav.h"
#include "session/session.h"
#include "session/video_recording.h"

namespace {

// The queue's depth at the start: 100 ms, in the middle of what the rate control holds.
constexpr int kPrimeBlocks = 5;
// For its first second the device takes what it needs to start playing (a buffer or two at
// once): the queue is topped up to its starting depth then (with the block that follows),
// while only silence is lost.
constexpr int kSettlingFrames = 50;
// Shallower than this (40 ms) the device is about to run dry.
constexpr int64_t kLowWaterBytes = 2 * kBlockBytes;
// Deeper than this (the host stalled, then frames caught up) blocks are dropped rather than
// heard a quarter of a second late.
constexpr int64_t kMaxQueueBytes = 12 * kBlockBytes;
// A WAV file's sizes are 32-bit.
constexpr uint64_t kMaxAudioFileBytes = UINT32_MAX - kWavHeaderBytes;

bool queue_silence(HostAudio& audio, int64_t bytes) {
  const std::vector<int16_t> silence(static_cast<size_t>(bytes / 2), 0);
  return silence.empty() || audio.queue(silence);
}

void write_audio_file(Session& session, std::span<const int16_t> samples) {
  MediaFiles& media = session.media;
  std::FILE* file = media.audio_file.file.get();
  if (!file || media.audio_file_failed || samples.empty()) return;
  const uint64_t room = kMaxAudioFileBytes - media.audio_file_bytes;
  if (samples.size() * 2 > room) samples = samples.first(static_cast<size_t>(room / 2));
  std::vector<uint8_t>& bytes = media.audio_file_buffer;  // kept, so frames do not allocate
  bytes.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) store_le16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) media.audio_file_failed = true;
  media.audio_file_bytes += bytes.size();
}

}  // namespace

void apply_sound_rule(Session& session) {
  HostAudio* audio = session.host.audio;
  if (!audio) return;
  const bool wanted = session.options.sound && session.scheduler.limit_speed;
  if (wanted && !audio->is_open()) {
    const std::string why = audio->open();
    if (!why.empty()) {
      status_message(session, "No sound: %s", why.c_str());
      return;
    }
    queue_silence(*audio, kPrimeBlocks * kBlockBytes);
    session.sound_frames_open = 0;
    sound_rate_decision(session.machine.sound, -1, false);  // a new queue: the ratio starts at 1
  } else if (!wanted && audio->is_open()) {
    audio->close();
  }
}

void sound_before_frame(Session& session) {
  HostAudio* audio = session.host.audio;
  const int64_t queued = audio && audio->is_open() ? audio->queued_bytes() : -1;
  sound_rate_decision(session.machine.sound, queued, session.scheduler.avi_recording != 0);
}

void sound_after_frame(Session& session) {
  SoundState& sound = session.machine.sound;
  const std::span<const int16_t> blocks = sound_finished(sound);
  HostAudio* audio = session.host.audio;
  if (!blocks.empty() && audio && audio->is_open()) {
    const int64_t queued = audio->queued_bytes();
    bool working = true;
    if (session.sound_frames_open < kSettlingFrames) {
      ++session.sound_frames_open;
      working = queue_silence(*audio, std::max<int64_t>(0, (kPrimeBlocks - 1) * kBlockBytes - queued));
    } else if (queued < kLowWaterBytes) {
      // Nearly run dry (the host was busy elsewhere): start again a little ahead, rather
      // than running out again block after block.
      working = queue_silence(*audio, (kPrimeBlocks - 2) * kBlockBytes);
    }
    if (working && queued <= kMaxQueueBytes) working = audio->queue(blocks);
    if (!working) {
      audio->close();
      status_message(session, "Sound output lost: the machine runs silent; turn Sound off and on to try again");
    }
  }
  write_audio_file(session, blocks);
  avi_append_sound(session, blocks);
  sound.finished.clear();
}

std::string audio_file_begin(Session& session, const std::string& path) {
  MediaFiles& media = session.media;
  audio_file_discard(session);
  const std::string reason = begin_file(path, media.audio_file);
  if (!reason.empty()) return reason;
  const auto header = wav_pcm_header(kSampleRate, 16, 0);  // the sizes go in at the end
  if (std::fwrite(header.data(), 1, header.size(), media.audio_file.file.get()) != header.size())
    media.audio_file_failed = true;
  return {};
}

bool audio_file_end(Session& session) {
  MediaFiles& media = session.media;
  std::FILE* file = media.audio_file.file.get();
  if (!file) return true;
  sound_complete_block(session.machine.sound);
  write_audio_file(session, sound_finished(session.machine.sound));
  session.machine.sound.finished.clear();
  const auto header = wav_pcm_header(kSampleRate, 16, static_cast<uint32_t>(media.audio_file_bytes));
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file) != header.size())
    media.audio_file_failed = true;
  const std::string target = media.audio_file.target;
  const std::string reason = media.audio_file_failed ? "a write failed" : commit_file(media.audio_file);
  if (!reason.empty()) {
    audio_file_discard(session);
    output_failure(session, "Error writing sound file: %s (%s)", target.c_str(), reason.c_str());
    return false;
  }
  media.audio_file_bytes = 0;
  return true;
}

void audio_file_discard(Session& session) {
  MediaFiles& media = session.media;
  discard_file(media.audio_file);
  media.audio_file_bytes = 0;
  media.audio_file_failed = false;
}
