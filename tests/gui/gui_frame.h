#pragma once
// Frames of the on-screen windows on the program's device, and pixel reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/clock.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "graphics/texture_cache.h"
#include "gui/gui.h"
#include "tests/graphics/program_device.h"

namespace gui_test {

// Opens the program's device at w x h with the windows' fonts.
inline bool open_gui_device(int w, int h) {
    create_gui_fonts();
    if (!gfx_test::open_program_device("gui", w, h))
        return false;
    gui_root.init();
    return true;
}

inline void close_gui_device() {
    release_texture(&gui_splash_texture);
    for (font* f : gui_fonts)
        if (f)
            f->destroy();
    for (font* f : gui_step_fonts)
        if (f)
            f->destroy();
    gfx_test::close_program_device();
    plat::video_shutdown();
}

// A cleared frame in the program's render states and the GUI pass's 2D
// state (as render_gui sets it), for drawing primitives directly.
inline void begin_2d(uint32_t clear_colour) {
    device_clear(gfx::clear_target | gfx::clear_zbuffer, clear_colour, 1.0f, 0);
    set_render_states(true);
    gfx::device* d = d3d_device;
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_zenable, 0);
    d->set_render_state(gfx::rs_lighting, 0);
    d->set_render_state(gfx::rs_fogenable, 0);
    d->set_transform(gfx::ts_view, gui_view_matrix);
    d->set_transform(gfx::ts_projection, mat4{});
    d->set_transform(gfx::ts_world, mat4{});
    d->set_texture(0, nullptr);
    update_text_scale();
}

struct frame_pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return argb[static_cast<size_t>(y) * w + x];
    }
    // The pixel under a GUI point (-1..1 covers 640 x 480 at the centre).
    uint32_t gui(float gx, float gy) const { return at(gui_x(gx), gui_y(gy)); }
    int gui_x(float gx) const { return static_cast<int>(w / 2.0f + gx * 320.0f); }
    int gui_y(float gy) const { return static_cast<int>(h / 2.0f - gy * 240.0f); }
};

inline frame_pixels read_frame() {
    frame_pixels f;
    f.w = d3d_device->back_buffer_width();
    f.h = d3d_device->back_buffer_height();
    d3d_device->read_back_buffer(f.argb);
    return f;
}

inline int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
// Within tol per channel of r, g, b (the back buffer may hold 5-6-5).
inline bool near_rgb(uint32_t c, int r, int g, int b, int tol = 10) {
    return std::abs(channel(c, 16) - r) <= tol && std::abs(channel(c, 8) - g) <= tol &&
           std::abs(channel(c, 0) - b) <= tol;
}
inline bool near_colour(uint32_t c, uint32_t want, int tol = 10) {
    return near_rgb(c, channel(want, 16), channel(want, 8), channel(want, 0), tol);
}

}  // namespace gui_test
