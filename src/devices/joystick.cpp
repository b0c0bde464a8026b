#include "devices/joystick.h"

namespace {

constexpr uint32_t kDeadZonePercent = 20;

enum JoystickBit : uint8_t {
  kUpBit = 0x01,
  kDownBit = 0x02,
  kLeftBit = 0x04,
  kRightBit = 0x08,
  kFireBit = 0x10,
};

struct AxisThresholds {
  uint32_t low, high;
};

// The dead zone is 20 % of the axis range, centred on the middle of the range. Worked in
// 64 bits so that a driver reporting the whole 32-bit range cannot overflow it.
AxisThresholds axis_thresholds(uint32_t minimum, uint32_t maximum) {
  const uint64_t range = maximum > minimum ? uint64_t{maximum} - minimum : 0;
  const uint64_t dead_zone = range * kDeadZonePercent / 100;
  const uint64_t high = minimum + range / 2 + dead_zone / 2;
  return {static_cast<uint32_t>(high - dead_zone), static_cast<uint32_t>(high)};
}

bool calibrate(JoystickState& joystick, int id) {
  JoystickCaps caps;
  if (!joystick.input->capabilities(id, caps)) {
    sink_printf(joystick.trace, "Couldn't read the capabilities of joystick #%i.\n", id + 1);
    return false;
  }
  JoystickState::Stick& stick = joystick.sticks[static_cast<size_t>(id)];
  const AxisThresholds x = axis_thresholds(caps.x_min, caps.x_max);
  const AxisThresholds y = axis_thresholds(caps.y_min, caps.y_max);
  stick.x_low = x.low;
  stick.x_high = x.high;
  stick.y_low = y.low;
  stick.y_high = y.high;
  sink_printf(joystick.trace, "Controller %i: %s\n", id, caps.name.c_str());
  return true;
}

}  // namespace

void joystick_init(JoystickState& state) {
  // What the last detection found goes; the wiring stays.
  HostJoystick* const input = state.input;
  const TextSink* const trace = state.trace;
  state = JoystickState{};
  state.input = input;
  state.trace = trace;
  const int devices = input ? input->device_count() : 0;
  if (devices == 0) sink_printf(trace, "No joystick driver found.\n");

  int found = 0;
  for (int id = 0; input && id < kHostJoysticks; ++id) {
    // The driver may still answer for the first stick when it reports no devices.
    if (id > 0 && devices <= id) continue;
    JoystickPosition position;
    state.sticks[static_cast<size_t>(id)].present = input->poll(id, position);
    if (state.sticks[static_cast<size_t>(id)].present) ++found;
  }
  sink_printf(trace, "Number of joysticks found: %i\n", found);
  if (found == 0) {
    sink_printf(trace, "No joysticks are plugged.\n");
    return;
  }

  for (int id = 0; id < kHostJoysticks; ++id) {
    JoystickState::Stick& stick = state.sticks[static_cast<size_t>(id)];
    if (stick.present) stick.present = calibrate(state, id);
  }
  for (int id = 0; id < kHostJoysticks; ++id) {
    JoystickState::Stick& stick = state.sticks[static_cast<size_t>(id)];
    if (stick.present && !input->capture(id)) {
      sink_printf(trace, "Couldn't capture joystick #%i.\n", id + 1);
      stick.present = false;
    }
  }
}

uint8_t joystick_read(JoystickState& state) {
  const JoystickState::Stick& stick = state.sticks[0];
  JoystickPosition position;
  if (!stick.present || !state.input || !state.input->poll(0, position)) {
    state.up = state.down = state.left = state.right = state.fire = 0;
    return 0xFF;
  }
  state.up = position.y < stick.y_low;
  state.down = !state.up && position.y > stick.y_high;
  state.right = position.x > stick.x_high;
  state.left = !state.right && position.x < stick.x_low;
  state.fire = position.buttons & 1;

  uint8_t pressed = 0;
  if (state.up) pressed |= kUpBit;
  if (state.down) pressed |= kDownBit;
  if (state.left) pressed |= kLeftBit;
  if (state.right) pressed |= kRightBit;
  if (state.fire) pressed |= kFireBit;
  return static_cast<uint8_t>(~pressed);
}
