// A real input-event device, made through /dev/uinput where the machine has
// it (skipped where it has not, as in a container): the knob is read through
// libevdev, turns and presses become lines, and destroying the device is an
// unplug.
#include "emulator/inputs/input_devices.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <unistd.h>

#include <cstring>
#include <thread>

namespace korvane {
namespace {

TEST(Uinput, ARealDeviceTurnsPressesAndGoes) {
  if (access("/dev/uinput", W_OK) != 0)
    GTEST_SKIP() << "no /dev/uinput to make a device with";
  libevdev *made = libevdev_new();
  libevdev_set_name(made, "korvane test knob");
  libevdev_enable_event_code(made, EV_REL, REL_DIAL, nullptr);
  libevdev_enable_event_code(made, EV_KEY, BTN_0, nullptr);
  libevdev_uinput *device = nullptr;
  const int rc = libevdev_uinput_create_from_device(made, LIBEVDEV_UINPUT_OPEN_MANAGED, &device);
  libevdev_free(made);
  if (rc < 0)
    GTEST_SKIP() << "/dev/uinput refused a device: " << std::strerror(-rc);
  const char *node = libevdev_uinput_get_devnode(device);
  ASSERT_NE(node, nullptr);
  auto map = parseInputMap(std::string("[Knob]\nkind=evdev\npath=") + node +
                               "\n[Knob.REL_DIAL]\nup=key COM_RADIO_WHOLE_INC\n"
                               "down=key COM_RADIO_WHOLE_DEC\n[Knob.BTN_0]\n"
                               "press=key COM1_TRANSMIT_SELECT\n",
                           "t.inputs");
  ASSERT_TRUE(map) << map.error().message();
  InputDevices devices(std::move(*map));
  const auto pollFor = [&](std::chrono::milliseconds span) {
    std::string lines;
    for (const auto end = InputClock::now() + span; InputClock::now() < end;) {
      lines += devices.poll(InputClock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines;
  };
  // udev may take a moment to give the node its permissions.
  for (int i = 0; i < 50 && devices.status()[0].state != InputDeviceStatus::State::Open; ++i)
    pollFor(std::chrono::milliseconds(100));
  ASSERT_EQ(devices.status()[0].state, InputDeviceStatus::State::Open) << devices.status()[0].text;
  for (const int value : {1, 1}) {
    libevdev_uinput_write_event(device, EV_REL, REL_DIAL, value);
    libevdev_uinput_write_event(device, EV_SYN, SYN_REPORT, 0);
  }
  libevdev_uinput_write_event(device, EV_KEY, BTN_0, 1);
  libevdev_uinput_write_event(device, EV_SYN, SYN_REPORT, 0);
  libevdev_uinput_write_event(device, EV_KEY, BTN_0, 0);
  libevdev_uinput_write_event(device, EV_SYN, SYN_REPORT, 0);
  EXPECT_EQ(pollFor(std::chrono::milliseconds(300)),
            "key COM_RADIO_WHOLE_INC\nkey COM_RADIO_WHOLE_INC\nkey COM1_TRANSMIT_SELECT\n");
  libevdev_uinput_destroy(device);
  pollFor(std::chrono::milliseconds(700));
  EXPECT_EQ(devices.status()[0].state, InputDeviceStatus::State::Waiting);
  EXPECT_TRUE(devices.status()[0].text.starts_with("unplugged")) << devices.status()[0].text;
}

} // namespace
} // namespace korvane
