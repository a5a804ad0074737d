#pragma once
#include <cstdint>

#include "platform/window.h"

// The benchmarks' one drawing device: the program's own window and device
// (main_window and d3d_device, made by init_d3d as start-up makes them) on
// the offscreen video driver and the software rasteriser, which the helper
// chooses itself (a driver the caller set in the environment stays).
//
// Benchmarks of one kind that draw with the program's usual states keep the
// device open from one to the next: acquiring again at the same size reuses
// it. Asking for another size, or another window procedure, closes the open
// device and makes a new one. A benchmark that leaves device state of its
// own behind releases the device when it is done. Objects a benchmark keeps
// on the device between runs (a static scene, sky or weather) register a
// release hook, called before the device goes. At exit the device is
// released before the program's globals.

// Opens the device with a width x height window, or reuses the open one of
// that size. With `gui` the windows' fonts and splash picture are made on it
// too (gui_root.init, once per device). `proc` is the window's procedure
// (null: the default one). False when no device could be made.
bool bench_device_acquire(int width, int height, bool gui = false, plat::window_procedure proc = nullptr);

// Calls the release hooks, releases the texture cache's textures, the
// windows' font objects and the device, and destroys the window. The video
// layer stays up for the next benchmark.
void bench_device_release();

// Registers a hook called (once) before the device is released; at most 16
// wait at a time, later ones are refused (false).
bool bench_device_on_release(void (*hook)());
