// Joysticks: a digital stick seen by the machine as one active-low byte on ports 00h-7Fh
// and F7h.
//
//   bit 0 up   bit 1 down   bit 2 left   bit 3 right   bit 4 fire   bits 5-7 always 1
//
// joystick_init finds up to two host joysticks once at start-up and derives a dead zone
// for each from the axis range it reports; joystick_read turns the live position of the
// first one into the port byte. No driver, no stick or a failing poll reads FFh. The host's
// sticks come in through HostJoystick, which the front end implements.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/text.h"

inline constexpr int kHostJoysticks = 2;

struct JoystickCaps {
  uint32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  std::string name;
};

struct JoystickPosition {
  uint32_t x = 0, y = 0;
  uint32_t buttons = 0;  // bit 0: button 1
};

class HostJoystick {
 public:
  virtual ~HostJoystick() = default;
  // Number of joysticks the host's driver supports (0: no driver).
  virtual int device_count() = 0;
  // False when the stick is unplugged or the poll fails.
  virtual bool poll(int id, JoystickPosition& position) = 0;
  virtual bool capabilities(int id, JoystickCaps& caps) = 0;
  // Asks the host to keep the stick's position current (polled every 20 ms).
  virtual bool capture(int id) = 0;
};

struct JoystickState {
  HostJoystick* input = nullptr;    // the host's sticks; none while absent
  const TextSink* trace = nullptr;  // what joystick_init found
  struct Stick {
    bool present = false;
    // A position below low or above high is a push; between them is the dead zone.
    uint32_t x_low = 0, x_high = 0;
    uint32_t y_low = 0, y_high = 0;
  };
  std::array<Stick, kHostJoysticks> sticks;

  // Directions and button of the last poll, 0 or 1.
  uint8_t up = 0, down = 0, left = 0, right = 0, fire = 0;
};

// Detects and calibrates the host joysticks and asks the host to keep them current;
// reports what it found as trace lines.
void joystick_init(JoystickState& joystick);

// The port byte for the first host joystick's position now.
uint8_t joystick_read(JoystickState& joystick);
