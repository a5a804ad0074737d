#include "graphics/d3d_app.h"

#include "app/app.h"
#include "app/log.h"
#include "platform/gl_context.h"
#include "platform/window.h"

display_mode display_settings;
int32_t vertex_processing_flags = vertex_processing_mixed;
int32_t windowed = 1;
int32_t use_24bit_depth = 0;
int32_t adapter_ordinal = 0;
int32_t device_type = device_type_hardware;
bool d3d_device_ready = false;

namespace {
bool g_needs_reset = false;

plat::gl_context_desc current_desc() {
    plat::gl_context_desc d;
    d.software = device_type != device_type_hardware;
    d.fullscreen = windowed == 0;
    d.width = static_cast<int>(display_settings.width);
    d.height = static_cast<int>(display_settings.height);
    d.refresh_rate = static_cast<int>(display_settings.refresh_rate);
    d.depth_bits = use_24bit_depth ? 24 : 16;
    return d;
}
}  // namespace

bool init_d3d(bool settings_loaded) {
    if (!plat::gl_create(main_window, current_desc())) {
        check_hresult(plat::err_not_available, "d3d_app", __LINE__);
        log_printf("Failed to create the drawing device");
        return false;
    }
    log_printf("Device: %s, OpenGL %s", plat::gl_renderer_name().c_str(), plat::gl_version_text().c_str());
    d3d_device_ready = true;
    g_needs_reset = false;
    return true;
}

void release_d3d() {
    plat::gl_destroy();
    d3d_device_ready = false;
}

plat::result test_cooperative_level() {
    if (!d3d_device_ready)
        return plat::err_device_lost;
    return g_needs_reset ? plat::err_device_not_reset : plat::ok;
}

bool reset_device() {
    if (!d3d_device_ready)
        return false;
    plat::gl_reset_viewport();
    g_needs_reset = false;
    return true;
}

bool on_window_resized() {
    if (!d3d_device_ready)
        return false;
    g_needs_reset = true;
    return true;
}

bool apply_window_mode() {
    if (!d3d_device_ready)
        return false;
    bool ok = plat::gl_apply_mode(current_desc());
    g_needs_reset = true;
    return ok;
}

void set_render_states(bool normal_winding) {
    // The default render, texture-stage and sampler states come with the
    // full device.
}

void device_clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
    plat::gl_clear(flags, argb, depth, stencil);
}

void device_present() { plat::gl_present(); }
