#include "session/video_recording.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/framebuffer.h"
#include "devices/sound.h"
#include "host/file_io.h"
#include "host/host.h"
#include "session/session.h"

namespace {

constexpr char kWarningTitle[] = "Warning!";
constexpr uint32_t kProgressFrames = 100;

int machine_frame_rate(const Session& session) {
  return session.machine.vblank_freq > 0 ? session.machine.vblank_freq : 50;
}

void warn(Session& session, const std::string& title, const std::string& text) {
  session.host.dialogs->show_message(title, text);
}

// The box for a container the encoder has no codec for (MP4 without an H.264 encoder).
void warn_no_codecs(Session& session, VideoContainer container) {
  warn(session, kWarningTitle,
       std::string("Could not create video stream!\nThis program writes no ") + video_container_name(container) +
           " files; name the file .avi instead.");
}

// The file's end: the encoder's last frames and index, then the file put in place. A file
// that failed along the way is kept too, as far as it got (it plays up to there), unless
// nothing but its header was written. Returns the first reason anything failed; empty when
// all went well. failure is a write error met earlier, if any.
std::string end_file(Session& session, std::string failure) {
  VideoRecording& recording = session.recording;
  SchedulerState& scheduler = session.scheduler;
  scheduler.avi_recording = 0;
  scheduler.on_frame_recorded = nullptr;
  if (recording.file) {
    const std::string finished = recording.file->finish();
    if (failure.empty()) failure = finished;
    recording.file.reset();
  }
  if (!recording.output.file) return failure;
  if (!failure.empty() && recording.frames_written == 0) {
    discard_file(recording.output);
    return failure;
  }
  // The error that stopped the recording is reported already; what was written is kept.
  std::clearerr(recording.output.file.get());
  const std::string placed = commit_file(recording.output);
  return failure.empty() ? placed : failure + (placed.empty() ? "" : "; " + placed);
}

// The first write error: the recording ends, keeping what it wrote, with one message.
void fail(Session& session, const std::string& reason) {
  const std::string target = session.recording.output.target;
  const uint32_t frames = session.recording.frames_written;
  const std::string why = end_file(session, reason);
  if (frames == 0)
    output_failure(session, "AVI: an error occurred: %s. Nothing was recorded.", why.c_str());
  else
    output_failure(session, "AVI: an error occurred: %s. Recording stopped after %u frames (%s).", why.c_str(),
                   frames, target.c_str());
}

// The samples of blocks that the recording has not taken yet, up to stop (a sample count
// of the stream), to the file. The blocks end where the stream's unfinished block begins.
void take_sound(Session& session, std::span<const int16_t> blocks, int64_t stop) {
  VideoRecording& recording = session.recording;
  const SoundState& sound = session.machine.sound;
  const int64_t end = sound.samples_done - sound.mix_pos;
  const int64_t begin = end - static_cast<int64_t>(blocks.size());
  const int64_t from = std::max(begin, recording.next_sample);
  const int64_t until = std::min(end, stop);
  if (from >= until) return;
  recording.next_sample = until;
  if (!recording.format.sound || !recording.file) return;
  const std::span<const int16_t> taken =
      blocks.subspan(static_cast<size_t>(from - begin), static_cast<size_t>(until - from));
  const std::string error = recording.file->append_sound(taken);
  if (!error.empty()) {
    fail(session, error);
    return;
  }
  recording.samples_written += static_cast<uint64_t>(until - from);
}

// Ends the recording that runs: the sound made up to now, also that of the block begun
// (finished early: the stream keeps its time, and the recording takes only what was made),
// then the file. False when a write failed; the message saying so is shown.
bool close_recording(Session& session) {
  VideoRecording& recording = session.recording;
  SoundState& sound = session.machine.sound;
  const int64_t stop = sound.samples_done;
  take_sound(session, sound_finished(sound), stop);
  if (session.scheduler.avi_recording && recording.next_sample < stop) {
    sound_complete_block(sound);
    take_sound(session, sound_finished(sound), stop);
  }
  if (!session.scheduler.avi_recording) return false;  // a write failed and ended it
  const std::string target = recording.output.target;
  const std::string why = end_file(session, {});
  if (why.empty()) return true;
  output_failure(session, "AVI: an error occurred: %s. Recording stopped after %u frames (%s).", why.c_str(),
                 recording.frames_written, target.c_str());
  return false;
}

}  // namespace

void avi_toggle(Session& session) {
  if (session.scheduler.avi_recording) {
    avi_close(session);
    return;
  }
  const std::string path = session.host.dialogs->choose_file(FileDialogType::save_video, "");
  if (path.empty() || !avi_prepare(session)) return;
  HostVideo* video = session.host.video;
  if (!video) {
    avi_open(session, path, "");  // which says why there is no recording
    return;
  }
  const VideoContainer container = video_container_for(path);
  const std::vector<VideoCodec> codecs = video->codecs(container);
  if (codecs.empty()) {
    warn_no_codecs(session, container);
    return;
  }
  const int preselected = video_codec_preselect(codecs, session.options.video_codec);
  const int chosen = session.host.dialogs->choose_video_codec(codecs, preselected);
  if (chosen < 0 || static_cast<size_t>(chosen) >= codecs.size()) return;  // cancelled: nothing, silently
  session.options.video_codec = codecs[static_cast<size_t>(chosen)].name;
  avi_open(session, path, session.options.video_codec);
}

bool avi_prepare(Session& session) {
  const FrameBuffer* frame = session.frame.get();
  if (!frame || frame->width <= 0 || frame->height <= 0 || (frame->bits_per_pixel != 8 && frame->bits_per_pixel != 1)) {
    status_message(session, "AVI: an error occurred.");
    return false;
  }
  VideoFormat& format = session.recording.format;
  format.width = frame->width;
  format.height = frame->height;
  format.frame_rate = machine_frame_rate(session);
  return true;
}

bool avi_open(Session& session, const std::string& path, const std::string& codec) {
  if (session.scheduler.avi_recording) avi_close(session);
  VideoRecording& recording = session.recording;
  HostVideo* video = session.host.video;
  if (!video) {
    warn(session, kWarningTitle, "Could not init AVI subsystem!\nThis program was built without a video encoder.");
    return false;
  }
  VideoFormat format = recording.format;
  format.container = video_container_for(path);
  const std::vector<VideoCodec> codecs = video->codecs(format.container);
  const int index = video_codec_preselect(codecs, codec);
  if (index < 0) {
    warn_no_codecs(session, format.container);
    return false;
  }
  if (!codec.empty() && codecs[static_cast<size_t>(index)].name != codec) {
    warn(session, kWarningTitle,
         "Could not create video stream!\nNo codec \"" + codec + "\" for " + video_container_name(format.container) +
             " files here; there are: " + video_codec_names(codecs) + ".");
    return false;
  }
  format.codec = codecs[static_cast<size_t>(index)].name;
  format.sound = session.options.sound != 0;

  const std::string problem = begin_file(path, recording.output);
  if (!problem.empty()) {
    warn(session, path, "Could not open file stream!\n" + problem);
    return false;
  }
  // The encoder buffers what it writes; a second buffer would only hide a write error
  // until later.
  std::setvbuf(recording.output.file.get(), nullptr, _IONBF, 0);
  const bool sound_wanted = format.sound;
  std::string error;
  recording.file = video->create(recording.output.file.get(), format, error);
  if (!recording.file) {
    discard_file(recording.output);
    warn(session, kWarningTitle, "Could not create video stream!\n" + error);
    return false;
  }
  if (sound_wanted && !format.sound)
    warn(session, kWarningTitle, "Could not create sound stream!\n" + error + "\nThe picture is recorded alone.");

  recording.format = format;
  recording.frames_written = 0;
  recording.samples_written = 0;
  recording.next_sample = session.machine.sound.samples_done;
  session.scheduler.avi_recording = 1;
  session.scheduler.on_frame_recorded = [&session](const FrameBuffer& frame) { avi_append_frame(session, frame); };
  status_message(session, "Streaming video to file: %s...", recording.output.target.c_str());
  return true;
}

void avi_append_frame(Session& session, const FrameBuffer& frame) {
  VideoRecording& recording = session.recording;
  if (!session.scheduler.avi_recording || !recording.file) return;
  if (frame.width != recording.format.width || frame.height != recording.format.height) {
    avi_check_format(session);
    return;
  }
  const std::string error = recording.file->append_frame(frame);
  if (!error.empty()) {
    fail(session, error);
    return;
  }
  ++recording.frames_written;
  if (recording.frames_written % kProgressFrames == 0)
    status_message(session, "Streaming video... %u frames written so far. Alt+I to stop.", recording.frames_written);
}

void avi_append_sound(Session& session, std::span<const int16_t> blocks) {
  if (!session.scheduler.avi_recording) return;
  take_sound(session, blocks, INT64_MAX);
}

void avi_close(Session& session) {
  if (!session.scheduler.avi_recording) {
    status_message(session, "Video stream closed. %u frames written.", session.recording.frames_written);
    return;
  }
  if (close_recording(session))
    status_message(session, "Video stream closed. %u frames written.", session.recording.frames_written);
}

void avi_discard(Session& session) {
  VideoRecording& recording = session.recording;
  session.scheduler.avi_recording = 0;
  session.scheduler.on_frame_recorded = nullptr;
  if (recording.file) recording.file->finish();
  recording.file.reset();
  discard_file(recording.output);
}

void avi_check_format(Session& session) {
  if (!session.scheduler.avi_recording) return;
  const VideoFormat& format = session.recording.format;
  const FrameBuffer* frame = session.frame.get();
  std::string change;
  if (machine_frame_rate(session) != format.frame_rate)
    change = "the frame rate changed to " + std::to_string(machine_frame_rate(session)) + " Hz";
  else if (frame && (frame->width != format.width || frame->height != format.height))
    change = "the picture's size changed to " + std::to_string(frame->width) + "x" + std::to_string(frame->height);
  if (change.empty()) return;
  // A file has one frame size and rate: this one ends here, whole; a new one is the user's
  // to start.
  if (close_recording(session))
    status_message(session, "Video stream closed: %s. %u frames written; Alt+I starts a new recording.",
                   change.c_str(), session.recording.frames_written);
}
