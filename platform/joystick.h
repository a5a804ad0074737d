#pragma once
#include <cstdint>

// Game controllers over SDL2's joystick API. Axes read -1000..1000, hats in
// hundredths of a degree clockwise from up (centred: hat_centred).
namespace plat::joystick {

struct device;  // an open controller

constexpr uint32_t hat_centred = 0xFFFFFFFFu;

// Starts SDL's joystick subsystem (events are taken also while the window
// is in the background); false when it cannot start.
bool init();
void shutdown();  // closes nothing: close each device first
int count();      // attached controllers
device* open(int index);  // null when it cannot be opened
void close(device* d);
const char* name(device* d);  // never null
int axes(device* d);
int buttons(device* d);
int hats(device* d);
// Reads the current state of every controller.
void update();
bool attached(device* d);
int32_t axis(device* d, int n);
bool button(device* d, int n);
uint32_t hat(device* d, int n);

// Tests: the controller at index fails to open (-1: none).
void fail_open_for_tests(int index);

}  // namespace plat::joystick
