#pragma once
// The program's own window and drawing device, opened the way start-up opens
// them, for tests of the parts that draw through the program's device.
#include "app/app.h"
#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "tests/graphics/gfx_fixture.h"

namespace gfx_test {

// A w x h window in window mode with a 16-bit depth buffer and mixed vertex
// processing. The display setting takes the window's size unless
// default_display is set (the device places the window from it, and the
// offscreen video driver keeps a window's first surface size).
inline bool open_program_device(const char* title, int w, int h, bool default_display = false) {
    if (!plat::video_init())
        return false;
    windowed = 1;
    display_settings = display_mode{};
    if (!default_display) {
        display_settings.width = static_cast<uint32_t>(w);
        display_settings.height = static_cast<uint32_t>(h);
    }
    use_24bit_depth = 0;
    vertex_processing_flags = vertex_processing_mixed;
    main_window = plat::create_window(title, 0, 0, w, h, quiet_proc);
    if (!main_window)
        return false;
    log_clear();
    return init_d3d(true) && d3d_device != nullptr;
}

// Empties the texture cache, then releases the device and the window.
inline void close_program_device() {
    for (auto& e : texture_cache)
        if (e.texture)
            e.texture->release();
    clear_texture_cache();
    release_d3d();
    if (main_window)
        plat::destroy_window(main_window);
    main_window = nullptr;
}

}  // namespace gfx_test
