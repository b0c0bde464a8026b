// Joystick detection, calibration and the port byte, against headless host sticks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "machine/bus.h"
#include "machine/machine.h"
#include "test_support.h"

namespace {

struct JoystickTest : test_support::MachineTest {
  HeadlessJoystick& joysticks = host.joystick;  // the session wired it to the machine

  HeadlessJoystick::Stick& plug(const char* name, uint32_t range_max = 65535) {
    joysticks.sticks.push_back({});
    HeadlessJoystick::Stick& stick = joysticks.sticks.back();
    stick.caps = {0, range_max, 0, range_max, name};
    stick.position = {range_max / 2, range_max / 2, 0};
    return stick;
  }
};

TEST_F(JoystickTest, NoDriverReadsFF) {
  joystick_init(m.joystick);
  EXPECT_EQ(traces, (std::vector<std::string>{"No joystick driver found.\n", "Number of joysticks found: 0\n",
                                              "No joysticks are plugged.\n"}));
  EXPECT_EQ(port_in(m, 0x00), 0xFF);
  EXPECT_EQ(port_in(m, 0xF7), 0xFF);
}

// Range 0-65535: the dead zone runs from 26213 to 39320; a position on a threshold is
// still inside it.
TEST_F(JoystickTest, PositionToPortByte) {
  joysticks.driver_devices = 1;
  HeadlessJoystick::Stick& stick = plug("Pad");
  joystick_init(m.joystick);
  struct Case {
    uint32_t x, y, buttons;
    uint8_t expected;
  };
  const Case cases[] = {
      {0, 0, 1, 0xEA},          // full left and up, fire
      {32767, 32767, 0, 0xFF},  // centre
      {26213, 39320, 0, 0xFF},  // on the thresholds
      {39320, 26213, 0, 0xFF},
      {26212, 39321, 0, 0xF9},  // just left and down
      {65535, 65535, 0, 0xF5},
      {65535, 0, 0, 0xF6},
      {32767, 32767, 1, 0xEF},
      {32767, 32767, 2, 0xFF},  // button 2 is not read
  };
  for (const Case& c : cases) {
    stick.position = {c.x, c.y, c.buttons};
    EXPECT_EQ(port_in(m, 0x00), c.expected) << c.x << "," << c.y << " buttons " << c.buttons;
  }

  stick.position = {0, 0, 1};
  port_in(m, 0x7F);
  const JoystickState& state = m.joystick;
  EXPECT_EQ((std::vector<int>{state.up, state.down, state.left, state.right, state.fire}),
            (std::vector<int>{1, 0, 1, 0, 1}));
}

TEST_F(JoystickTest, CalibrationFromTheReportedRange) {
  struct Case {
    uint32_t min, max;
    uint32_t low, high;
  };
  const Case cases[] = {
      {0, 65535, 26213, 39320},
      {0, 100, 40, 60},
      {1000, 3000, 1800, 2200},  // centred on the range, not on half its width
      {0, 0xFFFFFFFF, 1717986917, 2576980376},
      {0, 0, 0, 0},
      {500, 100, 500, 500},  // a reversed range leaves no dead zone
  };
  for (const Case& c : cases) {
    joysticks.sticks.clear();
    joysticks.driver_devices = 1;
    HeadlessJoystick::Stick& stick = plug("Pad");
    stick.caps.x_min = c.min;
    stick.caps.x_max = c.max;
    stick.caps.y_min = 0;
    stick.caps.y_max = 100;
    joystick_init(m.joystick);
    const JoystickState::Stick& calibrated = m.joystick.sticks[0];
    ASSERT_TRUE(calibrated.present);
    EXPECT_EQ(calibrated.x_low, c.low) << c.min << "-" << c.max;
    EXPECT_EQ(calibrated.x_high, c.high) << c.min << "-" << c.max;
    EXPECT_EQ(calibrated.y_low, 40u) << "Y has its own range";
    EXPECT_EQ(calibrated.y_high, 60u);
  }
}

// A host joystick interface whose capability query fails.
struct NoCapsJoystick : HeadlessJoystick {
  bool capabilities(int, JoystickCaps&) override { return false; }
};

TEST_F(JoystickTest, DetectionTraces) {
  struct Case {
    const char* what;
    std::function<void(HeadlessJoystick&)> set_up;
    std::vector<std::string> traces;
    bool present0, present1;
  };
  const auto stick_named = [](const char* name) {
    HeadlessJoystick::Stick stick;
    stick.caps = {0, 65535, 0, 65535, name};
    return stick;
  };
  const Case cases[] = {
      {"one stick",
       [&](HeadlessJoystick& h) {
         h.driver_devices = 1;
         h.sticks = {stick_named("Pad")};
       },
       {"Number of joysticks found: 1\n", "Controller 0: Pad\n"},
       true, false},
      {"two sticks, the second not captured",
       [&](HeadlessJoystick& h) {
         h.driver_devices = 2;
         h.sticks = {stick_named("Left"), stick_named("Right")};
         h.sticks[1].capture_ok = false;
       },
       {"Number of joysticks found: 2\n", "Controller 0: Left\n", "Controller 1: Right\n",
        "Couldn't capture joystick #2.\n"},
       true, false},
      {"first stick not captured",
       [&](HeadlessJoystick& h) {
         h.driver_devices = 2;
         h.sticks = {stick_named("Left")};
         h.sticks[0].capture_ok = false;
       },
       {"Number of joysticks found: 1\n", "Controller 0: Left\n", "Couldn't capture joystick #1.\n"},
       false, false},
      {"a driver for one stick ignores the second",
       [&](HeadlessJoystick& h) {
         h.driver_devices = 1;
         h.sticks = {stick_named("Left"), stick_named("Right")};
       },
       {"Number of joysticks found: 1\n", "Controller 0: Left\n"},
       true, false},
      {"unplugged",
       [&](HeadlessJoystick& h) {
         h.driver_devices = 2;
         h.sticks = {stick_named("Left")};
         h.sticks[0].plugged = false;
       },
       {"Number of joysticks found: 0\n", "No joysticks are plugged.\n"},
       false, false},
      {"only the second plugged",
       [&](HeadlessJoystick& h) {
         h.driver_devices = 2;
         h.sticks = {stick_named("Left"), stick_named("Right")};
         h.sticks[0].plugged = false;
       },
       {"Number of joysticks found: 1\n", "Controller 1: Right\n"},
       false, true},
      {"no driver, yet the first stick answers",
       [&](HeadlessJoystick& h) {
         h.driver_devices = 0;
         h.sticks = {stick_named("Pad")};
       },
       {"No joystick driver found.\n", "Number of joysticks found: 1\n", "Controller 0: Pad\n"},
       true, false},
  };
  for (const Case& c : cases) {
    HeadlessJoystick fresh;
    c.set_up(fresh);
    m.joystick.input = &fresh;
    traces.clear();
    joystick_init(m.joystick);
    EXPECT_EQ(traces, c.traces) << c.what;
    EXPECT_EQ(m.joystick.sticks[0].present, c.present0) << c.what;
    EXPECT_EQ(m.joystick.sticks[1].present, c.present1) << c.what;
  }

  NoCapsJoystick no_caps;
  no_caps.driver_devices = 1;
  no_caps.sticks = {stick_named("Pad")};
  no_caps.sticks[0].position = {0, 0, 1};
  m.joystick.input = &no_caps;
  traces.clear();
  joystick_init(m.joystick);
  EXPECT_EQ(traces, (std::vector<std::string>{"Number of joysticks found: 1\n",
                                              "Couldn't read the capabilities of joystick #1.\n"}));
  EXPECT_EQ(port_in(m, 0x00), 0xFF) << "an uncalibrated stick is not read";
  m.joystick.input = &joysticks;
}

// Only the first stick drives the port, and only when it was found at start-up.
TEST_F(JoystickTest, WhatIsRead) {
  joysticks.driver_devices = 2;
  plug("Left");
  plug("Right");
  joystick_init(m.joystick);
  joysticks.sticks[1].position = {0, 0, 1};
  EXPECT_EQ(port_in(m, 0x00), 0xFF);

  joysticks.sticks[0].plugged = false;  // pulled out while running
  EXPECT_EQ(port_in(m, 0x00), 0xFF);
  EXPECT_EQ(m.joystick.up + m.joystick.left + m.joystick.fire, 0);

  joysticks.sticks[0].plugged = true;
  joysticks.sticks[0].position = {0, 0, 1};
  EXPECT_EQ(port_in(m, 0x00), 0xEA);

  // A stick plugged in after start-up is not calibrated, so it is not read.
  HeadlessJoystick late;
  late.driver_devices = 1;
  m.joystick.input = &late;
  joystick_init(m.joystick);
  late.sticks.push_back(joysticks.sticks[0]);
  late.sticks[0].position = {0, 0, 1};
  EXPECT_EQ(port_in(m, 0x00), 0xFF);
  m.joystick.input = &joysticks;
}

}  // namespace
