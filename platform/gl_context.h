#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

// The OpenGL context of the main window: created from the display settings
// (window or full screen, size), cleared, presented and resized. The full
// drawing device builds on it.
namespace plat {

struct gl_context_desc {
    bool software = false;    // force the software rasteriser
    bool fullscreen = false;
    int width = 640;          // full-screen mode size
    int height = 480;
    int refresh_rate = 0;     // 0 = display default
    int depth_bits = 16;
};

// Starts loading the 3D driver's library (Mesa's, with its shader
// compiler the largest part of the program's start) on a helper thread, so
// that creating the context later finds it loaded. The loader takes one
// library at a time: start it when the main thread loads no other library
// until the context is made (a load there waits for this one). gl_create
// waits for it and lets go of the helper's hold, so a driver the context
// does not use is unloaded again. Nothing is loaded where no driver file is
// found. (platform/gl_ahead.cpp)
void gl_preload_driver();

// gl_create also warms the driver's shader compiler and code generator on a
// helper thread, in a context of its own beside the window's, while the
// program sets up its device and windows; the helper's context goes at a
// present after it is done, or with the window's context.

bool gl_create(window* w, const gl_context_desc& desc);
void gl_destroy();
// Called by destroy_window before the window goes: the context's window
// takes the driver's display with it (SDL lets go of the display with its
// last GL window), so the warm-up's helper, which draws on that display,
// is waited for first.
void gl_window_going(window* w);
bool gl_ready();
// The context exists and is current on this thread (a destroyed window
// leaves none current).
bool gl_current();

// Changes between window and full screen, or the full-screen mode.
bool gl_apply_mode(const gl_context_desc& desc);

// Size of the drawable (back buffer) in pixels.
void gl_drawable_size(int& w, int& h);
// Sets the viewport to the whole drawable.
void gl_reset_viewport();

// Clear flags: 1 colour target, 2 depth buffer, 4 stencil.
constexpr uint32_t clear_target = 1, clear_zbuffer = 2, clear_stencil = 4;
void gl_clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil);
void gl_present();

// Reads the back buffer as ARGB words, top row first.
bool gl_read_pixels(int x, int y, int w, int h, std::vector<uint32_t>& argb);

// The device window's placement: position and outer size (show or hide
// it), its outer size, and its style (a framed, resizable window, or a bare
// one for full screen).
void window_set_rect(window* w, int x, int y, int cx, int cy, bool show);
void window_outer_size(window* w, int& cx, int& cy);
void window_set_framed(window* w, bool framed);
// Width of the window's side frame and height of its bottom frame.
void window_frame_size(window* w, int& fx, int& fy);

std::string gl_renderer_name();
std::string gl_version_text();

}  // namespace plat
