// The video files FFmpeg writes for us, read back with ffprobe and ffmpeg: every codec this
// build offers in each container keeps every frame, the machine's frame rate, exactly the
// samples the machine made and the picture itself; the headless runner's --record-video
// records the whole run as its screenshot shows it, keeps picture and sound together over
// ten minutes of a 60 Hz machine, and fails cleanly (a codec it lacks, a full disk at the
// start or on the way, a folder it may not write). Tests that read files back skip without
// ffprobe and ffmpeg (Debian package ffmpeg).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capture/ffmpeg_video.h"
#include "common/text.h"
#include "devices/sound.h"
#include "machine/bus.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "session/commands.h"
#include "session/loaders.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/setup.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

bool have_tool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

#define SKIP_WITHOUT_FFPROBE()                                                                   \
  if (!have_tool("ffprobe") || !have_tool("ffmpeg"))                                             \
  GTEST_SKIP() << "ffprobe and ffmpeg are not installed (Debian package ffmpeg): the recordings " \
                  "cannot be read back"

// What a shell command writes on its standard output.
std::string output_of(const std::string& command) {
  std::string text;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// ffprobe's key=value lines for one stream ("v:0", "a:0"), frames counted by decoding.
std::map<std::string, std::string> probe(const std::string& path, const std::string& stream) {
  std::map<std::string, std::string> values;
  const std::string text = output_of("ffprobe -v error -count_frames -select_streams " + stream +
                                     " -show_entries stream=codec_name,r_frame_rate,nb_read_frames"
                                     " -of default=noprint_wrappers=1 " + quoted(path));
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// The sound track decoded: its samples.
int64_t decoded_samples(const std::string& path) {
  return static_cast<int64_t>(
             output_of("ffmpeg -v error -i " + quoted(path) + " -map 0:a:0 -f s16le -acodec pcm_s16le -").size()) /
         2;
}

// The last frame decoded, as grey levels.
std::vector<uint8_t> last_frame(const std::string& path, int width, int height) {
  const std::string frames =
      output_of("ffmpeg -v error -i " + quoted(path) + " -map 0:v:0 -f rawvideo -pix_fmt gray -");
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (frames.size() < size) return {};
  return {frames.end() - static_cast<ptrdiff_t>(size), frames.end()};
}

// How far two pictures are apart: the mean difference of their grey levels.
double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

// A BMP screenshot's grey levels (8 bits, palette index = grey), top row first.
std::vector<uint8_t> bmp_pixels(const std::string& path, int& width, int& height) {
  const std::vector<uint8_t> file = read_file(path);
  if (file.size() < 54) return {};
  const uint32_t offset = load_le32(&file[10]);
  width = static_cast<int>(load_le32(&file[18]));
  height = static_cast<int>(load_le32(&file[22]));
  std::vector<uint8_t> pixels;
  for (int y = height - 1; y >= 0; --y) {
    const size_t row = offset + static_cast<size_t>(y) * static_cast<size_t>((width + 3) / 4 * 4);
    const size_t palette = 54;
    for (int x = 0; x < width; ++x) pixels.push_back(file[palette + 4 * file[row + static_cast<size_t>(x)] + 1]);
  }
  return pixels;
}

bool holds_subject(const std::string& path) {
  const std::vector<uint8_t> file = read_file(path);
  const std::string bytes(file.begin(), file.end());
  const size_t at = bytes.find("ISBJ");
  return at != std::string::npos && bytes.compare(at + 8, 19, std::string("Created by Vantrel\0", 19)) == 0;
}

struct ShellRun {
  int status = -1;
  std::string err;
};

// vantrel-headless through the shell (so that a test can give it a file size limit first),
// with the built-in ROMs; its standard error kept.
ShellRun run_shell(const ScratchDir& dir, const std::string& prefix, const std::string& options) {
  const std::string script = dir.file(".run.sh").string(), err = dir.file(".run.err").string();
  const std::string text = prefix + "\nexec " + VANTREL_HEADLESS_PROGRAM + " --rom-dir '' " + options + " 2>" +
                           quoted(err) + " >/dev/null\n";
  if (!write_file(script, text.data(), text.size())) return {};
  const int status = std::system(("sh " + quoted(script)).c_str());
  ShellRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = read_text(err);
  fs::remove(script);
  fs::remove(err);
  return run;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct VideoFileTest : MachineTest {
  FfmpegVideo video;

  void SetUp() override {
    session.host.video = &video;
    config_init(m);
    session_select_config(session, 0);
    video_options_changed(session);
    session.scheduler.limit_speed = 0;
    timing_init(session);
    // Our sound program: a beep, then a scale on the sound chip.
    const std::string program = dir.file("sound_demo.cmd").string();
    fs::copy_file(std::string(VANTREL_TEST_PROGRAM_DIR) + "/sound_demo.bin", program);
    ASSERT_TRUE(autostart(session, program));
    for (int i = 0; i < 3; ++i) scheduler_running_pass(session);
  }
};

// Every codec of every container: the frames (each one different: the screen counts them),
// the frame rate, the sound track sample for sample as long as the machine made it (AAC adds
// its own padding, less than two of its frames), the last frame as the frame buffer held it
// (the lossless codecs exactly), and the subject text in the AVI files.
TEST_F(VideoFileTest, EveryCodecKeepsEveryFrameTheRateTheSamplesAndThePicture) {
  SKIP_WITHOUT_FFPROBE();
  const std::map<std::string, std::string> ffmpeg_names = {
      {"zmbv", "zmbv"}, {"ffv1", "ffv1"}, {"raw", "rawvideo"}, {"h264", "h264"}};
  const std::vector<VideoCodec> avi = video.codecs(VideoContainer::avi);
  for (const char* required : {"zmbv", "ffv1", "raw"})
    EXPECT_TRUE(std::any_of(avi.begin(), avi.end(), [&](const VideoCodec& c) { return c.name == required; }))
        << required << " is not offered for AVI";
  int recorded = 0;
  for (const char* extension : {"avi", "mkv", "mp4"}) {
    const VideoContainer container = video_container_for(std::string("x.") + extension);
    for (const VideoCodec& codec : video.codecs(container)) {
      SCOPED_TRACE(codec.name + "." + extension);
      const std::string path = dir.file(codec.name + "." + extension).string();
      host.dialogs.chosen_files[FileDialogType::save_video] = path;
      host.dialogs.chosen_video_codec = codec.name;
      run_command(session, kCmdSaveVideo);
      ASSERT_TRUE(session.scheduler.avi_recording)
          << (host.dialogs.messages.empty() ? "" : host.dialogs.messages.back());
      const int64_t first = m.sound.samples_done;
      constexpr int kFrames = 60;
      for (int frame = 0; frame < kFrames; ++frame) {
        const std::string count = format_text("FRAME %02d", frame);
        for (size_t i = 0; i < count.size(); ++i) mem_write(m, static_cast<uint16_t>(0x3C00 + 64 * 5 + i), count[i]);
        scheduler_running_pass(session);
      }
      const int64_t made = m.sound.samples_done - first;
      run_command(session, kCmdSaveVideo);
      ASSERT_FALSE(session.scheduler.avi_recording);
      ++recorded;

      std::map<std::string, std::string> picture = probe(path, "v:0");
      EXPECT_EQ(picture["codec_name"], ffmpeg_names.at(codec.name));
      EXPECT_EQ(picture["r_frame_rate"], "50/1");
      EXPECT_EQ(picture["nb_read_frames"], std::to_string(kFrames));
      const int64_t samples = decoded_samples(path);
      if (container == VideoContainer::mp4) {
        EXPECT_GE(samples, made);
        EXPECT_LT(samples, made + 2048);
      } else {
        EXPECT_EQ(samples, made);
      }
      const FrameBuffer& frame = *session.frame;
      const std::vector<uint8_t> shown(frame.pixels.begin(), frame.pixels.end());
      const double difference = mean_difference(last_frame(path, frame.width, frame.height), shown);
      EXPECT_LE(difference, codec.name == "h264" ? 2.0 : 0.0);
      if (container == VideoContainer::avi) {
        EXPECT_TRUE(holds_subject(path));
      }
    }
  }
  EXPECT_GE(recorded, 4);
}

// The headless runner records the whole run, boot frames included; its last frame is the
// screenshot taken at the end.
TEST(VideoRecordingRun, RecordsTheWholeRunAsItsScreenshotShowsIt) {
  SKIP_WITHOUT_FFPROBE();
  ScratchDir dir;
  const std::string video = dir.file("run.avi").string();
  const std::string shot = dir.file("run.bmp").string();
  const ShellRun run = run_shell(dir, "", "--seconds 2 --type 'HELP\\r' --record-video " + quoted(video) +
                                              " --screenshot " + quoted(shot));
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> picture = probe(video, "v:0");
  EXPECT_EQ(picture["codec_name"], "zmbv");  // the preferred one
  EXPECT_EQ(picture["r_frame_rate"], "50/1");
  EXPECT_EQ(picture["nb_read_frames"], "200");  // 100 boot frames, then 2 s
  EXPECT_NEAR(static_cast<double>(decoded_samples(video)), 200 * 881.985, 1.0);
  EXPECT_TRUE(holds_subject(video));
  int width = 0, height = 0;
  const std::vector<uint8_t> screenshot = bmp_pixels(shot, width, height);
  ASSERT_EQ(width, 512);
  const std::vector<uint8_t> last = last_frame(video, width, height);
  EXPECT_EQ(mean_difference(last, screenshot), 0.0);
  EXPECT_GT(std::count(last.begin(), last.end(), uint8_t{255}), 1000) << "the screen shows text";
}

// Ten minutes of the 60 Hz machine: 36,000 frames at 60 per second and as many seconds of
// sound, within a frame of each other (with 882-sample blocks per frame the sound would run
// a fifth longer than the picture).
TEST(VideoRecordingRun, TenMinutesOfA60HzMachineKeepPictureAndSoundTogether) {
  SKIP_WITHOUT_FFPROBE();
  ScratchDir dir;
  const std::string video = dir.file("long.avi").string();
  const ShellRun run = run_shell(dir, "", "--machine 4 --seconds 600 --record-video " + quoted(video) +
                                              " --video-codec zmbv");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string packets = output_of("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                        "stream=r_frame_rate,nb_read_packets -of csv=p=0 " + quoted(video));
  EXPECT_EQ(packets, "60/1,36000\n");
  const double picture_seconds = 36000 / 60.0;
  const double sound_seconds = static_cast<double>(decoded_samples(video)) / kSampleRate;
  EXPECT_NEAR(sound_seconds, picture_seconds, 1.0 / 60);
}

// What the runner refuses or cannot write: a clear message, status 2, and no file at the
// name (nor a temporary one beside it). A disk that fills up on the way ends the recording
// with its reason, and what was written plays.
TEST(VideoRecordingRun, FailuresSayWhyAndLeaveNoHalfFile) {
  ScratchDir dir;
  const std::string video = dir.file("out.avi").string();
  ShellRun run = run_shell(dir, "", "--frames 5 --record-video " + quoted(video) + " --video-codec nonesuch");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("No codec \"nonesuch\" for AVI files here; there are: zmbv, ffv1, raw"), std::string::npos)
      << run.err;
  run = run_shell(dir, "", "--frames 5 --video-codec zmbv");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--video-codec goes with --record-video"), std::string::npos) << run.err;
  run = run_shell(dir, "", "--frames 5 --record-video " + quoted(dir.file("missing/out.avi").string()));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--record-video: "), std::string::npos) << run.err;

  // Room for less than the file's header: nothing starts.
  run = run_shell(dir, "trap '' XFSZ; ulimit -f 8",
                  "--frames 5 --record-video " + quoted(video) + " --video-codec raw");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--record-video: Warning!: Could not create video stream! cannot write the file's header: "
                         "File too large"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(names_in(dir.path()).empty());

  // Room for a few frames: the recording stops at the first failed write, the run goes on
  // and fails at its end, and the file holds the frames written, in place and playable.
  run = run_shell(dir, "trap '' XFSZ; ulimit -f 4000", "--frames 100 --record-video " + quoted(video) +
                                                            " --video-codec raw");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("AVI: an error occurred: cannot write the file: File too large. Recording stopped after "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.avi"});
  if (have_tool("ffprobe")) {
    const int frames = std::atoi(probe(video, "v:0")["nb_read_frames"].c_str());
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 100);
  }
}

// A folder the user may not write into: refused before the run, nothing created.
TEST(VideoRecordingFilesTest, FolderWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder takes files all the same";
  ScratchDir dir;
  const fs::path folder = dir.file("read-only");
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const ShellRun run = run_shell(dir, "", "--frames 5 --record-video " + quoted((folder / "out.avi").string()));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--record-video: "), std::string::npos) << run.err;
  EXPECT_TRUE(names_in(folder).empty());
}

}  // namespace
