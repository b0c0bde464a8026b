// Tapes from and to files: CAS images attached and saved, tapes the machine writes, BASIC
// listings turned into tapes, memory saved as a CAS file, WAV recordings played and
// recorded. The cassette deck (devices/cassette.h) holds the tape; the files are here, and
// their work is done between frames: the recording played is read ahead before each frame,
// and whatever the machine wrote (a CAS tape, recorded samples) is saved after it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Session;

// Attaches a CAS image for reading; false (and no tape) when the file cannot be read or is
// larger than kTapeFileMaxBytes. Shows nothing: the caller decides what the user sees.
bool tape_attach(Session& session, std::string_view path);
// Attaches bytes already read as the tape; path is what tape_attach would have stored. A
// recording that was open is closed first.
void tape_attach_image(Session& session, std::vector<uint8_t> image, std::string_view path);
// The Attach CAS command: tape_attach and its status message.
bool tape_attach_command(Session& session, std::string_view path);
// Drops the tape, whether read or written (what was written is saved first).
void tape_detach(Session& session);

// True when the file's first byte is FFh; false when it cannot be read.
bool is_tokenized_listing_file(std::string_view path);
// Turns a tokenized BASIC file into a BASIC tape (in memory, no temporary file) and
// attaches it. False when the file cannot be read; the previous tape is dropped then too.
bool tape_from_listing(Session& session, std::string_view path);

// Writes memory from..end as a SYSTEM tape that starts at entry. End below From is
// refused with a status message; a file that cannot be written is reported and removed.
bool save_memory_as_cas(Session& session, std::string_view path, uint16_t from, uint16_t end, uint16_t entry);

// Attaches a recording for playing; false when it cannot be opened (nothing shown) or its
// chunks do not describe 8- or 16-bit PCM (a status message says why).
bool wav_attach(Session& session, std::string_view path);
// Starts a new recording (replacing an existing file); false when it cannot be created.
bool wav_create(Session& session, std::string_view path);
// Closes the recording: a new one gets its closing silence and its sizes patched in and
// takes the place of its target file (a failure is reported, and the target stays as it
// was); the cassette traps come back.
void wav_close(Session& session);
// Closes the recording without keeping a new one: its target stays as it was (a run that
// failed writes nothing).
void wav_discard(Session& session);
// The Play/Record switch; switching on resumes playing at the current cycle count.
void wav_set_running(Session& session, bool on);
// Back to the first sample, with the counter message; switches Play/Record off.
void wav_rewind(Session& session);

// The frame's file work: the recording read ahead before it; after it, the file chosen for
// a tape the machine started writing (the save dialog), the written bytes saved, and the
// recorded samples appended.
void tapes_before_frame(Session& session);
void tapes_after_frame(Session& session);
