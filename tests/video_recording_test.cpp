// Video recording as the session runs it, against an encoder of the test's own that keeps
// what it is given: every frame and exactly the samples the machine made while recording
// (at 50 and 60 Hz, starting and ending inside a sound block), the codec choice and its
// cancel, the failures to start and the first write error, the end at a change of frame
// size or rate, and the end at the program's exit. The files FFmpeg writes are checked in
// video_file_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "devices/sound.h"
#include "formats/wav.h"
#include "machine/configure.h"
#include "machine/frame.h"
#include "machine/machine.h"
#include "session/command_line.h"
#include "session/commands.h"
#include "session/loaders.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/settings.h"
#include "session/setup.h"
#include "session/sound_output.h"
#include "session/video_recording.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

// What an encoder was given, kept after the file is gone.
struct Recorded {
  VideoFormat format;
  int frames = 0;
  std::vector<int16_t> samples;
  bool finished = false;
};

// Writes a line per frame into the file, so that the file shows what reached it; fails as
// told (a full disk).
class FakeVideoFile : public HostVideoFile {
 public:
  FakeVideoFile(std::FILE* file, Recorded& recorded, int fail_at_frame)
      : file_(file), recorded_(recorded), fail_at_frame_(fail_at_frame) {}
  std::string append_frame(const FrameBuffer& frame) override {
    EXPECT_FALSE(recorded_.finished);
    EXPECT_EQ(frame.width, recorded_.format.width);
    if (recorded_.frames + 1 == fail_at_frame_) return "cannot write the file: No space left on device";
    ++recorded_.frames;
    std::fprintf(file_, "frame %d\n", recorded_.frames);
    return {};
  }
  std::string append_sound(std::span<const int16_t> samples) override {
    EXPECT_TRUE(recorded_.format.sound);
    recorded_.samples.insert(recorded_.samples.end(), samples.begin(), samples.end());
    return {};
  }
  std::string finish() override {
    EXPECT_FALSE(recorded_.finished) << "finished twice";
    recorded_.finished = true;
    std::fputs("end\n", file_);
    return {};
  }

 private:
  std::FILE* file_;
  Recorded& recorded_;
  int fail_at_frame_;
};

class FakeVideo : public HostVideo {
 public:
  std::vector<VideoCodec> offered = {{"zmbv", "ZMBV"}, {"ffv1", "FFV1"}};
  bool create_fails = false;
  bool sound_fails = false;
  int fail_at_frame = 0;  // 0: never
  std::deque<Recorded> files;  // a deque: each file keeps a reference to its record

  std::vector<VideoCodec> codecs(VideoContainer container) override {
    return container == VideoContainer::mp4 ? std::vector<VideoCodec>{} : offered;
  }
  std::unique_ptr<HostVideoFile> create(std::FILE* file, VideoFormat& format, std::string& error) override {
    if (create_fails) {
      error = "cannot open the encoder";
      return nullptr;
    }
    if (sound_fails && format.sound) {
      format.sound = false;
      error = "no sound encoder";
    }
    files.push_back({format, 0, {}, false});
    return std::make_unique<FakeVideoFile>(file, files.back(), fail_at_frame);
  }
};

struct RecordingTest : MachineTest {
  FakeVideo video;

  void SetUp() override {
    session.host.video = &video;
    start_machine(0);
  }
  void start_machine(int config) {
    config_init(m);
    m.video.giant_screen = 0;
    m.video.one_bit_display = 0;
    session_select_config(session, config);
    video_options_changed(session);
    session.scheduler.limit_speed = 0;
    timing_init(session);
  }
  // Our sound program (a beep, then a scale on the sound chip) started after the boot.
  void start_sound_program() {
    const std::string program = dir.file("sound_demo.cmd").string();
    fs::copy_file(std::string(VANTREL_TEST_PROGRAM_DIR) + "/sound_demo.bin", program,
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(autostart(session, program));
  }
  // The Save to video command with the answers given to its two dialogs.
  void save_to_video(const std::string& path, const std::string& codec = "") {
    host.dialogs.chosen_files[FileDialogType::save_video] = path;
    host.dialogs.chosen_video_codec = codec;
    run_command(session, kCmdSaveVideo);
  }
  void run_frames(int count) {
    for (int i = 0; i < count; ++i) scheduler_running_pass(session);
  }
  bool recording() const { return command_checked(session, kCmdSaveVideo); }
  // Nothing in the folder but what the test put there: no temporary file left behind.
  std::vector<std::string> files_in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::erase(names, "sound_demo.cmd");
    return names;
  }
};

// The picture and the sound of a recording, at the machine's own frame rate: every frame,
// and the sound track exactly as the machine made it (compared with the same run's WAV file)
// from the first sample after the start to the last before the end, both inside a block.
TEST_F(RecordingTest, EveryFrameAndExactlyTheSamplesMadeAt50And60Hz) {
  // VG-I/VT1 at 50 Hz (881.985 samples a frame: its frames and blocks part after 34 frames)
  // during the scale on the sound chip, and Trs-80/MI at 60 Hz (735) during the beep.
  struct Case {
    int config;
    int frames_before;
  };
  for (const auto [config, frames_before] : {Case{0, 60}, Case{3, 10}}) {
    SCOPED_TRACE(config);
    start_machine(config);
    const int rate = m.vblank_freq;
    start_sound_program();
    const std::string wav = dir.file("sound.wav").string();
    ASSERT_EQ(audio_file_begin(session, wav), "");
    const int64_t wav_start = m.sound.samples_done - m.sound.mix_pos;
    run_frames(frames_before);
    ASSERT_NE(m.sound.mix_pos, 0) << "the test means to start inside a block";

    const std::string path = dir.file(format_text("run%d.avi", config)).string();
    save_to_video(path, "ffv1");
    ASSERT_TRUE(recording());
    const int64_t first = m.sound.samples_done;
    run_frames(130);
    step_frames(session, 3);  // frame stepping and an autostart's frames are recorded too
    run_frames(17);
    ASSERT_NE(m.sound.mix_pos, 0) << "the test means to end inside a block";
    const int64_t last = m.sound.samples_done;
    run_command(session, kCmdSaveVideo);
    EXPECT_FALSE(recording());
    ASSERT_TRUE(audio_file_end(session));

    const Recorded& file = video.files.back();
    EXPECT_TRUE(file.finished);
    EXPECT_EQ(file.format.codec, "ffv1");
    EXPECT_EQ(file.format.frame_rate, rate);
    EXPECT_EQ(file.format.width, session.frame->width);
    EXPECT_EQ(file.frames, 150);
    EXPECT_EQ(static_cast<int64_t>(file.samples.size()), last - first);
    // 150 frames of the machine's, in samples: picture and sound last as long.
    EXPECT_NEAR(static_cast<double>(file.samples.size()),
                150.0 * machine_frame_budget(m) * kSampleRate / m.cpu_clock, 1.0);

    const std::vector<uint8_t> bytes = read_file(wav);
    const WavParseResult parsed = wav_parse(bytes);
    ASSERT_TRUE(parsed.ok);
    const size_t offset = static_cast<size_t>(first - wav_start);
    ASSERT_LE(offset + file.samples.size(), parsed.format.data_size / 2);
    size_t differing = 0, loud = 0;
    for (size_t i = 0; i < file.samples.size(); ++i) {
      const auto sample = static_cast<int16_t>(load_le16(&bytes[parsed.format.data_offset + 2 * (offset + i)]));
      differing += sample != file.samples[i];
      loud += std::abs(file.samples[i]) > 2000;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(loud, 1000u) << "the program's sound is in the recording";

    EXPECT_EQ(read_text(path), [] {
      std::string lines;
      for (int frame = 1; frame <= 150; ++frame) lines += format_text("frame %d\n", frame);
      return lines + "end\n";
    }());
    EXPECT_EQ(messages().back(), "Video stream closed. 150 frames written.");
    EXPECT_NE(std::find(messages().begin(), messages().end(), "Streaming video to file: " + path + "..."),
              messages().end());
    EXPECT_NE(std::find(messages().begin(), messages().end(),
                        "Streaming video... 100 frames written so far. Alt+I to stop."),
              messages().end());
  }
}

// The codec is chosen from what the encoder offers for the file's container; the choice is
// preselected next time and kept in the settings. A cancelled dialog records nothing and says
// nothing.
TEST_F(RecordingTest, CodecChoiceIsRememberedAndCancelRecordsNothing) {
  const size_t messages_before = messages().size();
  save_to_video("");  // the save dialog cancelled
  host.dialogs.cancel_video_codec = true;
  save_to_video(dir.file("cancelled.avi").string());
  EXPECT_EQ((std::vector<std::string>{"zmbv", "ffv1"}), host.dialogs.offered_video_codecs);
  EXPECT_FALSE(recording());
  EXPECT_TRUE(video.files.empty());
  EXPECT_EQ(messages().size(), messages_before);
  EXPECT_TRUE(host.dialogs.messages.empty());
  EXPECT_TRUE(files_in(dir.path()).empty());

  host.dialogs.cancel_video_codec = false;
  save_to_video(dir.file("a.avi").string(), "ffv1");
  run_frames(2);
  run_command(session, kCmdSaveVideo);
  EXPECT_EQ(session.options.video_codec, "ffv1");
  // The next dialog preselects it: taking the preselection records with it again.
  save_to_video(dir.file("b.mkv").string());
  ASSERT_EQ(video.files.size(), 2u);
  EXPECT_EQ(video.files[1].format.codec, "ffv1");
  EXPECT_EQ(video.files[1].format.container, VideoContainer::mkv);

  // Saved at exit, the running recording completed first; read back at the next start.
  MemorySettingsStore store;
  settings_save(session, store);
  EXPECT_FALSE(recording());
  EXPECT_TRUE(video.files[1].finished);
  EXPECT_TRUE(fs::exists(dir.file("b.mkv")));
  EXPECT_EQ(std::get<std::string>(store.values.at("VideoCodec")), "ffv1");
  session.options.video_codec.clear();
  settings_load(session, store, CommandLine{});
  EXPECT_EQ(session.options.video_codec, "ffv1");
}

// Each way a recording can fail to start: a message box that says why, no recording, and
// nothing at the chosen name (nor a temporary file beside it).
TEST_F(RecordingTest, FailuresToStartSayWhyAndLeaveNoFile) {
  struct Case {
    const char* name;
    std::function<void(RecordingTest&)> arrange;
    std::string file;
    std::string expected;  // in the message box's title and text, or the status line
  };
  const std::vector<Case> cases = {
      {"no encoder in this program", [](RecordingTest& t) { t.session.host.video = nullptr; }, "a.avi",
       "Could not init AVI subsystem!"},
      {"no codec for the container", [](RecordingTest&) {}, "a.mp4", "This program writes no MP4 files"},
      {"the codec does not open", [](RecordingTest& t) { t.video.create_fails = true; }, "a.avi",
       "Could not create video stream!\ncannot open the encoder"},
      {"a folder that is not there", [](RecordingTest&) {}, "missing/a.avi", "Could not open file stream!\n"},
      {"no picture to record", [](RecordingTest& t) { t.session.frame.reset(); }, "a.avi", "AVI: an error occurred."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_machine(0);
    session.host.video = &video;
    video.create_fails = false;
    c.arrange(*this);
    host.dialogs.messages.clear();
    const size_t status_before = messages().size();
    save_to_video(dir.file(c.file).string());
    run_frames(3);
    EXPECT_FALSE(recording());
    std::string said;
    for (const std::string& text : host.dialogs.messages) said += text + "|";
    for (size_t i = status_before; i < messages().size(); ++i) said += messages()[i] + "|";
    EXPECT_NE(said.find(c.expected), std::string::npos) << said;
    EXPECT_TRUE(files_in(dir.path()).empty());
  }
  // The reason for a missing folder names it; the box's title is the file.
  start_machine(0);
  host.dialogs.messages.clear();
  save_to_video(dir.file("missing/a.avi").string());
  ASSERT_EQ(host.dialogs.messages.size(), 1u);
  const std::string title = dir.file("missing/a.avi").string();
  EXPECT_EQ(host.dialogs.messages[0].rfind(title + ": Could not open file stream!", 0), 0u);
}

// The first write error (a full disk) ends the recording: one message with the reason, the
// file closed and put in place with what was written, no more frames offered to it; the
// headless runner's run fails with it.
TEST_F(RecordingTest, FirstWriteErrorEndsTheRecordingAndKeepsWhatWasWritten) {
  video.fail_at_frame = 31;
  const std::string path = dir.file("full.avi").string();
  save_to_video(path);
  const size_t status_before = messages().size();
  run_frames(60);
  EXPECT_FALSE(recording());
  ASSERT_EQ(video.files.size(), 1u);
  EXPECT_EQ(video.files[0].frames, 30);
  EXPECT_TRUE(video.files[0].finished);
  ASSERT_EQ(messages().size(), status_before + 1);
  EXPECT_EQ(messages().back(),
            "AVI: an error occurred: cannot write the file: No space left on device. Recording stopped after 30 "
            "frames (" + path + ").");
  EXPECT_TRUE(session.media.output_failed);
  const std::string text = read_text(path);
  EXPECT_NE(text.find("frame 30\nend\n"), std::string::npos);
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"full.avi"});

  // Failing on its very first frame, a recording leaves nothing.
  video.fail_at_frame = 1;
  save_to_video(dir.file("empty.avi").string());
  run_frames(2);
  EXPECT_FALSE(recording());
  EXPECT_FALSE(fs::exists(dir.file("empty.avi")));
  EXPECT_NE(messages().back().find("Nothing was recorded."), std::string::npos);
}

// A file has one frame size and one frame rate: a change of either ends the recording with
// its file complete and says so; the next one starts only when asked. The 1-bit display
// keeps the size: the recording goes on through it.
TEST_F(RecordingTest, AChangeOfFrameSizeOrRateEndsTheRecording) {
  struct Case {
    const char* name;
    std::function<void(RecordingTest&)> change;
    const char* said;  // nullptr: the recording goes on
  };
  const std::vector<Case> cases = {
      {"giant screen", [](RecordingTest& t) { run_command(t.session, kCmdGiant); },
       "the picture's size changed to 768x576"},
      {"a 60 Hz configuration", [](RecordingTest& t) { session_select_config(t.session, 3); },
       "the frame rate changed to 60 Hz"},
      {"1-bit display", [](RecordingTest& t) { run_command(t.session, kCmdOneBit); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_machine(0);
    const std::string path = dir.file(std::string(c.name) + ".avi").string();
    save_to_video(path);
    run_frames(10);
    c.change(*this);
    run_frames(10);
    const Recorded& file = video.files.back();
    if (!c.said) {
      EXPECT_TRUE(recording());
      EXPECT_EQ(file.frames, 20);
      run_command(session, kCmdSaveVideo);
      continue;
    }
    EXPECT_FALSE(recording());
    EXPECT_TRUE(file.finished);
    EXPECT_EQ(file.frames, 10);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(messages().back(), std::string("Video stream closed: ") + c.said +
                                     ". 10 frames written; Alt+I starts a new recording.");
    EXPECT_EQ(video.files.size(), static_cast<size_t>(&c - cases.data() + 1)) << "no new recording by itself";
  }
}

// Sound off records the picture alone; so does a sound track the encoder cannot make, with
// a warning.
TEST_F(RecordingTest, WithoutSoundThePictureIsRecordedAlone) {
  session.options.sound = 0;
  save_to_video(dir.file("quiet.avi").string());
  run_frames(20);
  run_command(session, kCmdSaveVideo);
  EXPECT_FALSE(video.files[0].format.sound);
  EXPECT_TRUE(host.dialogs.messages.empty());

  session.options.sound = 1;
  video.sound_fails = true;
  save_to_video(dir.file("no-sound-stream.avi").string());
  run_frames(20);
  run_command(session, kCmdSaveVideo);
  EXPECT_FALSE(video.files[1].format.sound);
  EXPECT_EQ(video.files[1].frames, 20);
  ASSERT_EQ(host.dialogs.messages.size(), 1u);
  EXPECT_EQ(host.dialogs.messages[0].rfind("Warning!: Could not create sound stream!", 0), 0u);
}

}  // namespace
