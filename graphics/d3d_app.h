#pragma once
#include <cstdint>

#include "platform/result.h"

// The drawing device of the main window and the display settings it is
// made from.

// Display mode: full-screen back-buffer size, or the outer window size in a
// window; refresh rate (0 = default); format code (23 = 16-bit 5-6-5,
// 22 = 32-bit).
struct display_mode {
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t refresh_rate = 0;
    int32_t format = 23;
};

constexpr int32_t format_r5g6b5 = 23;
constexpr int32_t format_x8r8g8b8 = 22;
constexpr int32_t format_a8r8g8b8 = 21;
constexpr int32_t format_r8g8b8 = 20;

// Device types: 1 hardware, 2 reference, 3 software.
constexpr int32_t device_type_hardware = 1;
constexpr int32_t device_type_reference = 2;
constexpr int32_t device_type_software = 3;

// Vertex processing flags: 32 software, 64 hardware, 128 mixed.
constexpr int32_t vertex_processing_software = 32;
constexpr int32_t vertex_processing_hardware = 64;
constexpr int32_t vertex_processing_mixed = 128;

extern display_mode display_settings;
extern int32_t vertex_processing_flags;
extern int32_t windowed;            // "Render Inside window"
extern int32_t use_24bit_depth;     // "Use 24 bit depth buffer"
extern int32_t adapter_ordinal;
extern int32_t device_type;
extern bool d3d_device_ready;       // the device exists

bool init_d3d(bool settings_loaded);
void release_d3d();
// ok, err_device_lost or err_device_not_reset.
plat::result test_cooperative_level();
bool reset_device();
bool on_window_resized();
bool apply_window_mode();
void set_render_states(bool normal_winding);
void device_clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil);
void device_present();
