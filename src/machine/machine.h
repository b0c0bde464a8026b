// The emulated machine: the processor and the devices, wired together.
//
// Nothing in the core is global: whoever runs a machine (the desktop program, the headless
// runner, a test) owns its Machine, and every operation takes it as its first argument.
// The devices know nothing of each other or of the machine; the machine owns them, wires
// their lines (the disk controller's interrupt to the processor, the sinks for traces and
// status texts) when it is built, and decodes the bus between them (bus.h). Host input
// (keys, joysticks) and ROM files come in through interfaces a front end plugs in; without
// them the machine has no keys held, no joystick and its built-in ROMs.
//
// A Machine is large (the address space and the hi-res pixel store); allocate it with
// std::make_unique.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/framebuffer.h"
#include "common/text.h"
#include "devices/cassette.h"
#include "devices/fdc.h"
#include "devices/hires.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/printer.h"
#include "devices/psg.h"
#include "devices/sound.h"
#include "devices/video.h"
#include "formats/screen_text.h"
#include "machine/config.h"
#include "z80/z80.h"

inline constexpr int kBasicRomSize = 12288;
inline constexpr int kExpansionRomSize = 2048;

struct Machine {
  Machine();
  Machine(const Machine&) = delete;  // the devices are wired to the object itself
  Machine& operator=(const Machine&) = delete;

  Z80State cpu{};
  Z80Run run;
  uint32_t cpu_clock = 0;  // Hz, of the active configuration
  int vblank_freq = 50;    // frames per second of the active configuration; 0 or less counts as 50

  std::array<uint8_t, 65536> memory{};
  std::array<uint8_t, 256> port_latch{};  // last value written to each port
  uint16_t ram_mask = 0x3FFF;             // 3FFFh: 16 KB, reads above 7FFFh float high
  int lowercase_video = 0;                // the character set has lower case: 8-bit video RAM
  int wide_mode = 0;                      // 32 characters per line (TRS-80 port FFh bit 3)
  int video_dirty = 0;                    // the picture may have changed since the last render
  int active_config = 0;                  // 0-4, into config.configs
  uint8_t tape_in_level = 0;              // last cassette input bit read, held as 0 or 2

  // ROM working images. The reset operations and the typing trap restore patched ROM
  // bytes from the BASIC image; the renderer draws text from the character generator
  // (128 characters x 16 rows, pixels in bits 5..0, bit 5 leftmost).
  std::array<uint8_t, kBasicRomSize> basic_image{};
  std::array<uint8_t, kExpansionRomSize> expansion_image{};
  std::array<uint8_t, kCharRomSize> char_generator{};
  ConfigState config;

  KeyboardState keyboard;
  JoystickState joystick;
  LoweHiresBoard hires;
  FdcState fdc;
  CassetteDeck cassette;
  PrinterState printer;
  SoundState sound;
  PsgState psg;
  VideoState video;

  // The emulator traps (traps.h): whether the cassette routines carry them, the traps run
  // in the current call of z80_run, and the CMD records read since start, for the traces.
  bool tape_traps_installed = false;
  uint32_t traps_this_run = 0;
  int cmd_records_loaded = 0;

  // Receives the trace lines (undecoded device addresses, media headers); standard error
  // when empty.
  TextSink trace;
  // Receives warnings the user must see even without traces (a ROM file of the wrong
  // size); standard error when empty.
  TextSink warning;
  // Receives the status texts the emulation itself produces (the tape counter); dropped
  // when empty.
  TextSink status;
};

// Writes one trace line, printf-style, to the machine's trace sink.
void machine_trace(Machine& machine, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Writes one warning line, printf-style, to the machine's warning sink.
void machine_warning(Machine& machine, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The active configuration's record.
inline const MachineConfig& active_config(const Machine& machine) {
  return machine.config.configs.at(static_cast<size_t>(machine.active_config));
}

// The address decoding in force: the active configuration's.
inline bool trs80_decoding(const Machine& machine) { return active_config(machine).decoding == BusDecoding::trs80; }

// The video RAM, 3C00h-3FFFh.
inline VideoRamView video_ram(const Machine& machine) {
  return VideoRamView(machine.memory.data() + kVideoRamStart, kVideoRamSize);
}

// The screen as the renderer sees it.
VideoScreen machine_screen(const Machine& machine);

// Draws the screen into the frame and clears video_dirty.
void machine_render(Machine& machine, FrameBuffer& frame);
