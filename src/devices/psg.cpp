#include "devices/psg.h"

// Placeholder until the generators land: registers only, silent.
void psg_set_clock(PsgState& psg, uint32_t cpu_clock, uint32_t divider, uint64_t) {
  const uint64_t chip_clock = cpu_clock / (divider ? divider : 1);
  psg.envelope_step = static_cast<uint32_t>((chip_clock % (1u << 24)) / 44100);
  psg.tone_step = static_cast<uint32_t>(((chip_clock % (1u << 23)) * 32 + 22050) / 44100);
  psg_reset(psg);
}

void psg_reset(PsgState&) {}

void psg_write(PsgState& psg, const SampleClock&, uint8_t reg, uint8_t value, uint64_t) {
  psg.registers[reg & 0x0F] = value;
}

void psg_finish_block(PsgState&, const SampleClock&, int64_t, std::span<int16_t, kBlockSamples>) {}
