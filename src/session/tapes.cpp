#include "session/tapes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "formats/cas.h"
#include "formats/wav.h"
#include "host/file_io.h"
#include "machine/bus.h"
#include "machine/frame.h"
#include "machine/media.h"
#include "machine/traps.h"
#include "session/session.h"

namespace {

bool seek_file(std::FILE* file, uint64_t offset) {
#if defined(_WIN32)
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

uint64_t file_end(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
#if defined(_WIN32)
  const long long end = _ftelli64(file);
#else
  const off_t end = ftello(file);
#endif
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// The whole file, refusing folders and files above kTapeFileMaxBytes.
FileContents read_tape_file(std::string_view path) { return read_whole_file(std::string(path), kTapeFileMaxBytes); }

void write_bytes(MediaFiles& media, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), media.wav_recording.file.get()) != bytes.size())
    media.wav_write_failed = true;
}

// The recorded samples the deck holds, out to the recording's file and on disk, so that a
// run cut short loses nothing written before its last frame.
void write_recorded(Session& session) {
  WavTape& wav = session.machine.cassette.wav;
  std::FILE* file = session.media.wav_recording.file.get();
  if (!file || wav.recorded.empty()) return;
  write_bytes(session.media, wav.recorded);
  if (std::fflush(file) != 0) session.media.wav_write_failed = true;
  wav.recorded.clear();
}

void read_ahead(Session& session) {
  CassetteDeck& deck = session.machine.cassette;
  std::FILE* file = session.media.wav_playing.get();
  if (!file) return;
  // Two frames' worth: a breakpoint stop leaves up to one frame owing to the next.
  const WavReadAhead wanted = wav_read_ahead(deck, 2 * static_cast<uint64_t>(machine_frame_budget(session.machine)));
  if (wanted.count == 0) return;
  std::vector<uint8_t> bytes(wanted.count);
  size_t got = 0;
  if (seek_file(file, wanted.offset)) got = std::fread(bytes.data(), 1, bytes.size(), file);
  bytes.resize(got);
  wav_fill_window(deck, wanted.offset, std::move(bytes));
}

// A tape the machine wrote: its file is chosen when it has none yet (the save dialog,
// proposing "%c.cas" from the name the machine gave), then what came since the last save
// goes to the file, whole, so the file on disk is a complete tape after every frame.
// Cancelled: the tape is dropped, and the tape that was there to read stays.
void save_tape(Session& session, WrittenTape& tape, bool current) {
  Machine& machine = session.machine;
  CassetteDeck& deck = machine.cassette;
  if (tape.file_wanted) {
    std::string proposed;
    if (std::isalnum(static_cast<unsigned char>(tape.name_char))) proposed = std::string(1, tape.name_char) + ".cas";
    std::string chosen = session.host.dialogs->choose_file(FileDialogType::save_written_tape, proposed);
    if (chosen.empty()) {
      if (current) tape_save_cancelled(deck);
      else deck.path.clear();
      return;
    }
    wav_close(session);
    tape_unload(deck);
    tape_install_traps(machine);
    tape.file_wanted = false;
    tape.path = chosen;
    session.media.written_tape_error_shown = false;
    const std::string reason = save_file_atomically(chosen, tape.bytes);
    if (!reason.empty()) {
      output_failure(session, "Error creating tape file: %s (%s)", chosen.c_str(), reason.c_str());
      if (current) tape_detach(deck);
      return;
    }
    session.media.written_tape_file = file_identity(chosen);
    tape.changed = false;
  }
  std::string reason;
  if (tape.changed) {
    // Only into the file saved last time: one the user put in its place meanwhile stays.
    const FileIdentity expected = session.media.written_tape_file;
    reason = save_file_atomically(tape.path, tape.bytes, current ? &expected : nullptr);
    if (reason.empty() && current) session.media.written_tape_file = file_identity(tape.path);
  }
  if (reason.empty() && tape.overflow) reason = "the tape is longer than a tape file may be";
  tape.changed = false;
  if (reason.empty()) return;
  session.media.output_failed = true;
  if (!session.media.written_tape_error_shown) {
    session.media.written_tape_error_shown = true;
    output_failure(session, "Error writing tape file: %s (%s)", tape.path.c_str(), reason.c_str());
  }
}

// Every tape the machine wrote since the last frame, in the order it wrote them.
void save_written_tapes(Session& session) {
  CassetteDeck& deck = session.machine.cassette;
  std::vector<WrittenTape> finished = std::move(deck.finished);
  deck.finished.clear();
  for (WrittenTape& tape : finished) save_tape(session, tape, false);
  if (deck.writing) save_tape(session, deck.written, true);
}

}  // namespace

// --- CAS ---

void tape_attach_image(Session& session, std::vector<uint8_t> image, std::string_view path) {
  save_written_tapes(session);
  wav_close(session);
  tape_insert_cas(session.machine, std::move(image), path);
}

bool tape_attach(Session& session, std::string_view path) {
  save_written_tapes(session);
  tape_detach(session.machine.cassette);
  FileContents file = read_tape_file(path);
  if (!file.opened || file.too_large) return false;
  tape_attach_image(session, std::move(file.bytes), path);
  return true;
}

bool tape_attach_command(Session& session, std::string_view path) {
  const std::string shown(path);
  if (tape_attach(session, path)) {
    status_message(session, "CAS image attached: %s", shown.c_str());
    return true;
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::path(shown), error);
  if (!error && size > kTapeFileMaxBytes)
    status_message(session, "Error opening image: %s (larger than %zu MB)", shown.c_str(), kTapeFileMaxBytes >> 20);
  else
    status_message(session, "Error opening image: %s", shown.c_str());
  return false;
}

void tape_detach(Session& session) {
  save_written_tapes(session);
  tape_detach(session.machine.cassette);
}

bool is_tokenized_listing_file(std::string_view path) {
  return is_tokenized_listing(read_file_start(std::string(path), 1).bytes);
}

bool tape_from_listing(Session& session, std::string_view path) {
  const FileContents listing = read_tape_file(path);
  if (!listing.opened || listing.too_large) {
    tape_detach(session);
    return false;
  }
  const char name_char = listing_name_char(path);
  tape_attach_image(session, name_char ? cas_from_listing(listing.bytes, name_char) : std::vector<uint8_t>{}, "");
  return true;
}

bool save_memory_as_cas(Session& session, std::string_view path, uint16_t from, uint16_t end, uint16_t entry) {
  if (end < from) {
    status_message(session, "Nothing saved: End address %04Xh is below From address %04Xh.", end, from);
    return false;
  }
  // Read without side effects: saving must not acknowledge an interrupt or print traces.
  std::vector<uint8_t> data(static_cast<size_t>(end - from) + 1);
  for (size_t i = 0; i < data.size(); ++i) data[i] = mem_peek(session.machine, static_cast<uint16_t>(from + i));
  const std::vector<uint8_t> image = cas_system_image(cas_system_name(path), from, data, entry);
  const std::string file_path(path);
  const std::string error = save_file_atomically(file_path, image);
  if (error.empty()) return true;
  status_message(session, "Error writing CAS file: %s: %s", file_path.c_str(), error.c_str());
  return false;
}

// --- WAV ---

bool wav_attach(Session& session, std::string_view path) {
  wav_close(session);
  if (path.empty()) return false;
  Machine& machine = session.machine;
  const std::string file_path(path);
  std::string problem;
  FilePointer file = open_regular_file(file_path, problem);
  if (!file) {
    status_message(session, "Error opening WAV file: %s", file_path.c_str());
    return false;
  }
  std::FILE* raw = file.get();
  const WavParseResult parsed = wav_parse(file_end(raw), [raw](uint64_t offset, std::span<uint8_t> out) -> size_t {
    return seek_file(raw, offset) ? std::fread(out.data(), 1, out.size(), raw) : 0;
  });
  if (!parsed.ok) {
    status_message(session, "WAV file not played: %s: %s", file_path.c_str(), parsed.error.c_str());
    return false;
  }
  tape_remove_traps(machine);
  session.media.wav_playing = std::move(file);
  session.media.wav_path = file_path;
  wav_play(machine.cassette, parsed.format, machine.cpu.cycle_count);
  const WavTape& wav = machine.cassette.wav;
  machine_trace(machine, "WAV. Resolution: %i\n", wav.format.bits_per_sample);
  machine_trace(machine, "WAV. Channels: %i\n", wav.format.channels);
  machine_trace(machine, "WAV. Samples per second: %u\n", wav.format.sample_rate);
  machine_trace(machine, "WAV. Samples per clk: %f\n", wav.samples_per_cycle);
  machine_trace(machine, "WAV. Data offset: %llu\n", static_cast<unsigned long long>(wav.format.data_offset));
  read_ahead(session);
  return true;
}

bool wav_create(Session& session, std::string_view path) {
  wav_close(session);
  Machine& machine = session.machine;
  wav_stop(machine.cassette);
  if (path.empty()) return false;
  const std::string file_path(path);
  MediaFiles& media = session.media;
  // The recording goes to a new file beside the target, which it replaces when closed: an
  // older recording under that name stays whole until then.
  const std::string reason = begin_file(file_path, media.wav_recording);
  if (!reason.empty()) {
    status_message(session, "Error creating WAV file: %s", file_path.c_str());
    return false;
  }
  tape_remove_traps(machine);
  media.wav_path = file_path;
  media.wav_write_failed = false;
  wav_record(machine.cassette);
  const auto header = wav_canonical_header(0, 0);  // the sizes are patched in when it is closed
  write_bytes(media, header);
  if (std::fflush(media.wav_recording.file.get()) != 0) media.wav_write_failed = true;
  return true;
}

void wav_close(Session& session) {
  Machine& machine = session.machine;
  MediaFiles& media = session.media;
  machine.cassette.wav.latch = 0;
  if (!media.wav_playing && !media.wav_recording.file) return;
  if (std::FILE* file = media.wav_recording.file.get()) {
    write_recorded(session);
    const std::vector<uint8_t> silence(kWavClosingSilenceSamples, kWavSilenceSample);
    write_bytes(media, silence);
    const uint64_t length = file_end(file);
    if (length < kWavHeaderBytes) media.wav_write_failed = true;
    uint8_t size[4];
    store_le32(size, static_cast<uint32_t>(std::clamp<uint64_t>(length, 8, UINT32_MAX) - 8));
    if (!seek_file(file, 4) || std::fwrite(size, 1, 4, file) != 4) media.wav_write_failed = true;
    store_le32(size, static_cast<uint32_t>(std::clamp<uint64_t>(length, kWavHeaderBytes, UINT32_MAX) - kWavHeaderBytes));
    if (!seek_file(file, 40) || std::fwrite(size, 1, 4, file) != 4) media.wav_write_failed = true;
    std::string reason = media.wav_write_failed ? "a write failed" : commit_file(media.wav_recording);
    if (media.wav_write_failed) discard_file(media.wav_recording);
    if (!reason.empty())
      output_failure(session, "Error writing WAV file: %s (%s)", media.wav_path.c_str(), reason.c_str());
  }
  media.wav_playing.reset();
  media.wav_path.clear();
  media.wav_write_failed = false;
  wav_stop(machine.cassette);
  tape_install_traps(machine);
}

void wav_discard(Session& session) {
  discard_file(session.media.wav_recording);
  wav_close(session);
}

void wav_set_running(Session& session, bool on) {
  wav_set_running(session.machine.cassette, on, session.machine.cpu.cycle_count);
}

void wav_rewind(Session& session) {
  Machine& machine = session.machine;
  MediaFiles& media = session.media;
  WavTape& wav = machine.cassette.wav;
  if (std::FILE* recording = media.wav_recording.file.get()) {
    write_recorded(session);
    if (!seek_file(recording, kWavHeaderBytes)) media.wav_write_failed = true;
  }
  if (media.wav_playing || media.wav_recording.file) {
    status_message(session, "Tape count: %i/%lld.", 0,
                   wav.mode == WavTape::Mode::recording ? 0LL : static_cast<long long>(wav.format.data_size));
  }
  wav_rewind(machine.cassette, machine.cpu.cycle_count);
  read_ahead(session);
}

void tapes_before_frame(Session& session) { read_ahead(session); }

void tapes_after_frame(Session& session) {
  save_written_tapes(session);
  write_recorded(session);
}
