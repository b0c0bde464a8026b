// Video recording: the Save to video command (Alt+I) records the emulated screen and the
// machine's sound into a video file until it is given again. The file is written through
// the host's encoder (host/video.h): AVI, Matroska or MP4 by the file name's extension, with
// the codec the user picks from those the encoder offers for it.
//
// While a recording runs, the frame runner renders every emulated frame and hands it to
// avi_append_frame (scheduler.on_frame_recorded), and sound_after_frame hands the machine's
// finished sound blocks to avi_append_sound. The file's frame rate is the machine's, and
// its sound track holds exactly the samples the machine made while recording (at the
// sound's exact 44,100 Hz: the rate control keeps its ratio at 1 while a recording runs),
// so picture and sound stay together however long it runs.
//
// The file is written beside its target under a temporary name and renamed over it when
// the recording ends: a recording that cannot start leaves nothing at the chosen name. The
// first write error ends the recording: the file is closed so that what was written plays,
// and one status message gives the reason. A change of the frame size or rate ends it too
// (a file has one of each); a new one starts only when asked for.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct FrameBuffer;
struct Session;

// The command: asks for a file (the save dialog) and a codec (the compression choice) and
// starts recording, or ends the recording that runs. A cancelled dialog does nothing.
void avi_toggle(Session& session);

// Takes the present picture's format (size, frame rate) for a recording. Without a picture
// to record, shows "AVI: an error occurred." and returns false.
bool avi_prepare(Session& session);

// Starts recording to path (after avi_prepare) with the codec named (one the encoder offers
// for the file's container; "" for its preferred), with a sound track when the Sound option
// is on. A recording still running is ended first. Each failure says why in a message box
// and leaves no file: false.
bool avi_open(Session& session, const std::string& path, const std::string& codec);

// One rendered frame of the recording (the frame runner calls it after every frame).
void avi_append_frame(Session& session, const FrameBuffer& frame);
// The machine's finished sound blocks after a frame (sound_finished): the recording takes
// those made since it started.
void avi_append_sound(Session& session, std::span<const int16_t> blocks);

// Ends the recording: the rest of its sound, the file completed and put in place; shows
// "Video stream closed. %u frames written.", also when none was running.
void avi_close(Session& session);

// Drops a recording that runs: its file is removed and the target stays as it was (a run
// that fails before it has run leaves nothing behind).
void avi_discard(Session& session);

// After the frame buffer or the frame rate changed: a recording whose size or rate no longer
// fits is ended (its file is complete) with a message saying why.
void avi_check_format(Session& session);
