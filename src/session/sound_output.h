// The machine's sound out of the emulation, between frames: to the host's sound device while
// the sound rule lets it play, and to a WAV file while one is written (the headless runner's
// --audio). The machine makes its samples whether or not anything takes them.
#pragma once

#include <string>

struct Session;

// Sound plays only while the Sound option and Limit speed are both on: opens or closes the
// host's device to match. A device that cannot be opened is said in the status bar and the
// machine runs silent; the next change of either option tries again.
void apply_sound_rule(Session& session);

// Before a frame: the rate decision from the depth of the device's queue.
void sound_before_frame(Session& session);
// After a frame: the finished blocks to the device and to the file. A device that fails
// (unplugged) is closed with a status message; the machine goes on silent.
void sound_after_frame(Session& session);

// Starts writing the machine's sound (44,100 Hz, 16-bit, mono) to a new file beside path,
// which replaces path when finished. Empty on success, else the reason.
std::string audio_file_begin(Session& session, const std::string& path);
// Finishes the file: its header with the sizes, then into place. False (and an output
// failure naming the reason) when a write failed: path then stays as it was and no partial
// file is left.
bool audio_file_end(Session& session);
// Drops the file being written; path stays as it was.
void audio_file_discard(Session& session);
