#include "devices/psg.h"

void psg_set_clock(PsgState& psg, uint64_t chip_clock) {
  psg.envelope_step = static_cast<uint32_t>((chip_clock % (1u << 24)) / 44100);
  psg.tone_step = static_cast<uint32_t>(((chip_clock % (1u << 23)) * 32 + 22050) / 44100);
  psg_reset(psg);
}

void psg_write(PsgState& psg, uint8_t reg, uint8_t value) { psg.registers[reg & 0x0F] = value; }

void psg_reset(PsgState& psg) {
  for (uint8_t& r : psg.registers) r = 0;
}
