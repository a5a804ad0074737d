#pragma once
#include <cstdint>

#include "platform/gfx.h"
#include "platform/messages.h"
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

// The program's main window: the device draws into it and the display
// settings size it. The program creates it at start-up (null before).
extern plat::window* main_window;

// The device every drawing call goes through (null before init_d3d and
// after release_d3d), the parameters it was made or last reset with, and
// its capabilities.
extern gfx::device* d3d_device;
extern gfx::present_parameters present_parameters;
extern gfx::device_caps device_caps;

// Values derived from the capabilities.
extern int32_t max_texture_size;  // the smaller of the widest and tallest texture
extern int32_t max_textures;
extern int32_t max_stages;
extern int32_t max_clip_planes;
extern int32_t vertex_shader_version;  // major x 10 + minor
extern int32_t pixel_shader_version;
extern uint8_t can_a1r5g5b5, can_a8r8g8b8, can_a4r4g4b4, can_v8u8, can_l6v5u5, can_x8l8v8u8, can_d24x8;
extern uint8_t vertex_fog, table_fog, bump_maps, shaders;

// Culling of the current pass (set together by set_render_states) and the
// wireframe flag the scene's keyboard command toggles.
extern int32_t cull_mode;
extern int32_t reverse_cull_mode;
extern uint8_t wireframe;

// Creates the device from the display settings (with a software fallback),
// logs the capability report and empties the texture cache.
bool init_d3d(bool settings_loaded);
void build_present_parameters();
// Fills device_caps from the device and derives the values above.
void query_device_caps(bool settings_loaded);
// The derivation part of query_device_caps, from given capabilities and
// format answers.
struct format_support {
    bool a1r5g5b5 = false, a8r8g8b8 = false, a4r4g4b4 = false, v8u8 = false, l6v5u5 = false, x8l8v8u8 = false,
         d24x8 = false;
};
void apply_device_caps(const gfx::device_caps& caps, const format_support& formats, bool settings_loaded);
// The capability report block of the log.
void log_device_caps(const char* adapter_description);
void release_d3d();
// ok, err_device_lost or err_device_not_reset.
plat::result test_cooperative_level();
bool reset_device();
// What reset_device has done around the reset: before it the holders of
// render targets and font objects let them go, after it they make them
// again. The scene sets both when it is constructed; null does nothing.
extern void (*device_lost_handler)();
extern void (*device_reset_handler)();
bool on_window_resized();
bool apply_window_mode();
void set_render_states(bool normal_winding);
// A render-target texture (5-6-5) and, if not made yet, the shared
// render-to-surface object with its 16-bit depth surface. Width and height
// are clamped to max_texture_size.
bool create_render_target(gfx::texture** out, gfx::render_to_surface** shared, int32_t width, int32_t height);
void device_clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil);
void device_present();
// Presents and shows the frame at once, for a frame drawn before the
// program blocks in its own work (the busy display of a load): presenting
// alone shows it when the next frame first draws.
void device_present_now();

// Where the main window goes in a window: centred with the setting's size,
// or at 0, 0 with the maximised size when the setting is within 20 pixels
// of the screen.
struct window_placement {
    int x, y, width, height;
};
window_placement windowed_placement(int screen_w, int screen_h, int setting_w, int setting_h, int max_w,
                                    int max_h);
