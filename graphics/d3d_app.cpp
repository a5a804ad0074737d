/*
 * Creates, sets up, resets and releases the one drawing device of the main window, and keeps it
 * and its settings in globals the rest of the program reads. init_d3d places the window, builds
 * present_parameters from the windowed flag and display_settings, creates the device (retrying
 * with software vertex processing), then turns the device's capabilities into the derived globals
 * and logs them. reset_device is the single reset path: it calls device_lost_handler, releases
 * mesh and shierarchy device objects, resets with present_parameters, restores meshes and calls
 * device_reset_handler. on_window_resized and apply_window_mode change present_parameters and go
 * through it, and set_render_states sets the baseline states for drawing.
 */
#include "graphics/d3d_app.h"

#include <algorithm>

#include "core/log.h"
#include "core/options.h"
#include "graphics/mesh.h"
#include "graphics/shierarchy.h"
#include "graphics/texture_cache.h"
#include "platform/gl_context.h"
#include "platform/window.h"

display_mode display_settings;
// Mixed processing is tried first; init_d3d overwrites this with the software value when creation
// with it fails, so afterwards it records what the device was made with.
int32_t vertex_processing_flags = vertex_processing_mixed;
// Nonzero starts in a window; build_present_parameters, on_window_resized and apply_window_mode
// all branch on it.
int32_t windowed = 1;
int32_t use_24bit_depth = 0;
int32_t adapter_ordinal = 0;
int32_t device_type = device_type_hardware;
bool d3d_device_ready = false;
plat::window* main_window = nullptr;

gfx::device* d3d_device = nullptr;
gfx::present_parameters present_parameters;
gfx::device_caps device_caps;

int32_t max_texture_size = 0;
int32_t max_textures = 0;
int32_t max_stages = 0;
int32_t max_clip_planes = 0;
int32_t vertex_shader_version = 0;
int32_t pixel_shader_version = 0;
uint8_t can_a1r5g5b5 = 0, can_a8r8g8b8 = 0, can_a4r4g4b4 = 0, can_v8u8 = 0, can_l6v5u5 = 0, can_x8l8v8u8 = 0,
        can_d24x8 = 0;
uint8_t vertex_fog = 0, table_fog = 0, bump_maps = 0, shaders = 0;
// The counter-clockwise default is what set_render_states picks for normal winding;
// reverse_cull_mode keeps the opposite.
int32_t cull_mode = gfx::cull_ccw;
int32_t reverse_cull_mode = gfx::cull_cw;
uint8_t wireframe = 0;
void (*device_lost_handler)() = nullptr;
void (*device_reset_handler)() = nullptr;

namespace {
// Each line is passed as a "%s" argument, so a percent sign in a device message is printed rather
// than read as a format.
void device_log(const char* line) { log_printf("%s", line); }

// The desktop's format for a windowed back buffer.
constexpr int32_t desktop_format = gfx::fmt_x8r8g8b8;

// The screen size is passed both as the screen and as the maximised size. Example: a 1920x1080
// screen and an 800x600 setting leave 1120x480 to spare, so the window goes to 560, 240 at
// 800x600.
void place_window_for_device() {
    int sw = 0, sh = 0;
    plat::screen_size(adapter_ordinal, sw, sh);
    window_placement p = windowed_placement(sw, sh, static_cast<int>(display_settings.width),
                                            static_cast<int>(display_settings.height), sw, sh);
    plat::window_set_rect(main_window, p.x, p.y, p.width, p.height, d3d_device != nullptr);
}

// present_parameters is read here, so build_present_parameters must have run; on success the new
// device is stored straight into d3d_device.
plat::result create_with(uint32_t flags) {
    return gfx::create_device(static_cast<uint32_t>(device_type), main_window, flags, present_parameters, &d3d_device);
}
}  // namespace

// Example: screen 1024x768 with setting 1010x700 gives dx 14, under 20, so the window takes 0, 0
// and max_w x max_h; with 800x600 it is centred at 112, 84.
window_placement windowed_placement(int screen_w, int screen_h, int setting_w, int setting_h, int max_w, int max_h) {
    int dx = screen_w - setting_w, dy = screen_h - setting_h;
    if (dx < 20 || dy < 20)
        return {0, 0, max_w, max_h};
    return {dx / 2, dy / 2, setting_w, setting_h};
}

bool init_d3d(bool settings_loaded) {
    // The sink is set before anything else so that messages from creating the device reach the
    // program log.
    gfx::set_log_sink(device_log);
    if (!plat::video_ready() || !main_window)
        return false;
    // The window is placed before the parameters are built because a windowed back buffer takes
    // the client area's size.
    if (windowed)
        place_window_for_device();
    build_present_parameters();
    plat::result r = create_with(static_cast<uint32_t>(vertex_processing_flags) | gfx::create_multithreaded);
    if (!check_hresult(r, "d3d_app", __LINE__)) {
        // After this the fallback keeps software processing for the rest of the run; if it also
        // fails no device exists and d3d_device_ready stays false.
        vertex_processing_flags = vertex_processing_software;
        r = create_with(gfx::create_software_vertexprocessing | gfx::create_multithreaded);
        if (!check_hresult(r, "d3d_app", __LINE__))
            return false;
    }
    // The flag is set before the capabilities are read; query_device_caps itself only needs
    // d3d_device to be non-null.
    d3d_device_ready = true;
    query_device_caps(settings_loaded);
    std::string adapter = d3d_device->adapter_description();
    if (adapter.empty())
        adapter = "OpenGL device";
    log_device_caps(adapter.c_str());
    clear_texture_cache();
    return true;
}

void build_present_parameters() {
    gfx::present_parameters& pp = present_parameters;
    pp = gfx::present_parameters{};
    pp.back_buffer_count = 1;
    // apply_device_caps clears use_24bit_depth when D24X8 is not supported, so every build after
    // the first query falls back to D16.
    pp.auto_depth_stencil_format = use_24bit_depth ? gfx::fmt_d24x8 : gfx::fmt_d16;
    pp.enable_auto_depth_stencil = true;
    pp.swap_effect = gfx::swap_discard;
    pp.device_window = main_window;
    pp.windowed = windowed != 0;
    // Negative client sizes are clamped to 0; the windowed back buffer uses the desktop format,
    // the default refresh rate and immediate presentation, while full screen takes size, format
    // and refresh rate from display_settings.
    if (windowed) {
        int cx = 0, cy = 0;
        plat::client_size(main_window, cx, cy);
        pp.back_buffer_width = static_cast<uint32_t>(std::max(cx, 0));
        pp.back_buffer_height = static_cast<uint32_t>(std::max(cy, 0));
        pp.back_buffer_format = desktop_format;
        pp.refresh_rate = 0;
        pp.presentation_interval = gfx::present_interval_immediate;
    } else {
        pp.back_buffer_width = display_settings.width;
        pp.back_buffer_height = display_settings.height;
        pp.back_buffer_format = display_settings.format;
        pp.refresh_rate = display_settings.refresh_rate;
        pp.presentation_interval = gfx::present_interval_default;
    }
}

void apply_device_caps(const gfx::device_caps& caps, const format_support& f, bool settings_loaded) {
    device_caps = caps;
    // Table fog needs both the fog-table capability and either W-based or Z-based fog; either
    // alone leaves it off and set_render_states uses vertex fog.
    table_fog = (caps.raster_caps & gfx::rastercaps_fogtable) &&
                (caps.raster_caps & (gfx::rastercaps_wfog | gfx::rastercaps_zfog));
    vertex_fog = (caps.raster_caps & gfx::rastercaps_fogvertex) != 0;
    bump_maps = (caps.texture_op_caps & gfx::texopcaps_bumpenvmap) != 0;
    max_textures = static_cast<int32_t>(caps.max_simultaneous_textures);
    max_stages = static_cast<int32_t>(caps.max_texture_blend_stages);
    max_clip_planes = static_cast<int32_t>(caps.max_user_clip_planes);
    max_texture_size = static_cast<int32_t>(std::min(caps.max_texture_width, caps.max_texture_height));
    // The major version sits in bits 8 to 15 and the minor in the low byte; the masks drop any
    // higher bits. Example: a packed 0x0201 gives 2 x 10 + 1 = 21.
    vertex_shader_version =
        static_cast<int32_t>(((caps.vertex_shader_version >> 8) & 0xFF) * 10 + (caps.vertex_shader_version & 0xFF));
    pixel_shader_version =
        static_cast<int32_t>(((caps.pixel_shader_version >> 8) & 0xFF) * 10 + (caps.pixel_shader_version & 0xFF));
    // Both versions must be above 1.0 (10); for example 1.1 on each side, 11 and 11, counts as
    // shaders.
    shaders = vertex_shader_version > 10 && pixel_shader_version > 10;
    can_a1r5g5b5 = f.a1r5g5b5;
    can_a8r8g8b8 = f.a8r8g8b8;
    can_a4r4g4b4 = f.a4r4g4b4;
    can_v8u8 = f.v8u8;
    can_l6v5u5 = f.l6v5u5;
    can_x8l8v8u8 = f.x8l8v8u8;
    can_d24x8 = f.d24x8;
    // A requested 24-bit depth buffer survives only when the D24X8 check passed; once cleared it
    // stays cleared.
    use_24bit_depth = (use_24bit_depth && can_d24x8) ? 1 : 0;
    // The dialog clipping option is only chosen here when no saved settings were loaded, so a
    // saved choice is kept; it needs more than three user clip planes.
    if (!settings_loaded)
        options.clip_captive_dialogs = max_clip_planes > 3 ? 1 : 0;
}

void query_device_caps(bool settings_loaded) {
    if (!d3d_device)
        return;
    gfx::device_caps caps;
    d3d_device->get_caps(caps);
    // The stored capabilities carry the program's adapter ordinal rather than the one the device
    // reported.
    caps.adapter_ordinal = static_cast<uint32_t>(adapter_ordinal);
    format_support f;
    f.a1r5g5b5 = gfx::check_format(gfx::fmt_a1r5g5b5, false);
    f.a8r8g8b8 = gfx::check_format(gfx::fmt_a8r8g8b8, false);
    f.a4r4g4b4 = gfx::check_format(gfx::fmt_a4r4g4b4, false);
    f.v8u8 = gfx::check_format(gfx::fmt_v8u8, false);
    f.l6v5u5 = gfx::check_format(gfx::fmt_l6v5u5, false);
    f.x8l8v8u8 = gfx::check_format(gfx::fmt_x8l8v8u8, false);
    // The depth format is checked with the second argument true, the colour and bump formats with
    // it false.
    f.d24x8 = gfx::check_format(gfx::fmt_d24x8, true);
    apply_device_caps(caps, f, settings_loaded);
}

void log_device_caps(const char* adapter_description) {
    static const char* const rule = "------------------------------------------------";
    // Any nonzero flag reads as "Can do", zero as "Can't do".
    auto can = [](uint8_t b) { return b ? "Can do" : "Can't do"; };
    log_printf("%s", rule);
    log_printf("Adapter is %s", adapter_description ? adapter_description : "");
    log_printf("%s", "");
    log_printf("Max texture size = %d", max_texture_size);
    log_printf("Max textures = %d", max_textures);
    log_printf("Max stages = %d", max_stages);
    log_printf("Max clip planes = %d", max_clip_planes);
    log_printf("%s", "");
    log_printf("Vertex Shader Version = %d", vertex_shader_version);
    log_printf("Pixel Shader Version = %d", pixel_shader_version);
    log_printf("%s", "");
    log_printf("Adapter %s A1R5G5B5", can(can_a1r5g5b5));
    log_printf("Adapter %s A8R8G8B8", can(can_a8r8g8b8));
    log_printf("Adapter %s A4R4G4B4", can(can_a4r4g4b4));
    log_printf("Adapter %s V8U8", can(can_v8u8));
    log_printf("Adapter %s L6V5U5", can(can_l6v5u5));
    log_printf("Adapter %s L8V8U8", can(can_x8l8v8u8));
    log_printf("Adapter %s D24X8", can(can_d24x8));
    log_printf("%s", "");
    log_printf("Adapter %s VertexFog", can(vertex_fog));
    log_printf("Adapter %s TableFog", can(table_fog));
    log_printf("Adapter %s BumpMaps", can(bump_maps));
    log_printf("Adapter %s Shaders", can(shaders));
    log_printf("%s", "");
    log_printf("%s", rule);
}

void release_d3d() {
    // Mesh and shierarchy objects made on the device are let go before the device itself.
    release_mesh_device_objects();
    release_shierarchy_device_objects();
    if (d3d_device)
        d3d_device->release();
    // Nulling the pointer and clearing the ready flag make every later device call here return
    // early until init_d3d runs again.
    d3d_device = nullptr;
    d3d_device_ready = false;
}

plat::result test_cooperative_level() {
    // With no device the answer is device-lost, so callers treat it like a lost device rather than
    // as ready.
    if (!d3d_device)
        return plat::err_device_lost;
    return d3d_device->test_cooperative_level();
}

bool reset_device() {
    if (!d3d_device)
        return false;
    // The scene releases its render targets and the windows' font objects.
    if (device_lost_handler)
        device_lost_handler();
    // These device objects must be released before the reset and are remade after it; the handlers
    // do the same for the scene's targets and fonts.
    release_mesh_device_objects();
    release_shierarchy_device_objects();
    // A failed reset returns false at once: meshes stay released and device_reset_handler is not
    // called.
    if (!check_hresult(d3d_device->reset(present_parameters), "d3d_app", __LINE__))
        return false;
    restore_mesh_device_objects();
    // The scene recreates its render targets and transforms and ends with
    // the windows' scale and fonts.
    if (device_reset_handler)
        device_reset_handler();
    return true;
}

bool on_window_resized() {
    if (!d3d_device)
        return false;
    if (windowed) {
        int cx = 0, cy = 0, ox = 0, oy = 0;
        plat::client_size(main_window, cx, cy);
        plat::window_outer_size(main_window, ox, oy);
        // The back buffer follows the new client area, while display_settings keeps the outer
        // window size, and only when both outer sides are positive.
        present_parameters.back_buffer_width = static_cast<uint32_t>(std::max(cx, 0));
        present_parameters.back_buffer_height = static_cast<uint32_t>(std::max(cy, 0));
        if (ox > 0 && oy > 0) {
            display_settings.width = static_cast<uint32_t>(ox);
            display_settings.height = static_cast<uint32_t>(oy);
        }
        // A size message that leaves the client area as the device has it
        // (as the first one after start-up does, for the window the device
        // was made for) needs no reset.
        if (d3d_device->back_buffer_width() == std::max(cx, 0) && d3d_device->back_buffer_height() == std::max(cy, 0) &&
            d3d_device->test_cooperative_level() == plat::ok)
            return true;
        // Any other size, or a device that is not in a ready state, goes through the full reset
        // with the updated parameters.
        return reset_device();
    }
    // In full screen the window is pinned to 0, 0 at the display size and the device is not reset.
    plat::window_set_rect(main_window, 0, 0, static_cast<int>(display_settings.width),
                          static_cast<int>(display_settings.height), true);
    return true;
}

bool apply_window_mode() {
    if (!d3d_device)
        return false;
    // The frame is put on only in windowed mode before the parameters are rebuilt, so the client
    // area read by build_present_parameters already reflects it.
    plat::window_set_framed(main_window, windowed != 0);
    build_present_parameters();
    // The reset result is what the function returns, even though the window is moved afterwards.
    bool ok = reset_device();
    if (windowed) {
        int sw = 0, sh = 0;
        plat::screen_size(adapter_ordinal, sw, sh);
        int fx = 0, fy = 0;
        plat::window_frame_size(main_window, fx, fy);
        // The window fills the screen less twice the frame on each axis: a 1920x1080 screen with
        // an 8x8 frame gives 1904x1064 at 0, 0.
        plat::window_set_rect(main_window, 0, 0, sw - 2 * fx, sh - 2 * fy, true);
    }
    return ok;
}

void set_render_states(bool normal_winding) {
    if (!d3d_device)
        return;
    gfx::device* d = d3d_device;
    // At most seven sampler stages are set, fewer if the device layer has fewer.
    for (uint32_t s = 0; s < 7 && s < static_cast<uint32_t>(gfx::max_stage_count); ++s) {
        d->set_sampler_state(s, gfx::samp_minfilter, gfx::texf_linear);
        d->set_sampler_state(s, gfx::samp_magfilter, gfx::texf_linear);
        // The bias is passed as the raw bits of the float -2.0, as the sampler state takes a
        // 32-bit value.
        d->set_sampler_state(s, gfx::samp_mipmaplodbias, gfx::float_bits(-2.0f));
        d->set_sampler_state(s, gfx::samp_mipfilter, options.mip_mapping ? gfx::texf_linear : gfx::texf_none);
    }
    d->set_render_state(gfx::rs_shademode, gfx::shade_gouraud);
    d->set_render_state(gfx::rs_zenable, 1);
    d->set_render_state(gfx::rs_alphablendenable, 1);
    // Source-alpha over inverse-source-alpha is the blend the caustic drawing restores after its
    // additive pass.
    d->set_render_state(gfx::rs_srcblend, gfx::blend_srcalpha);
    d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
    d->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_modulate);
    d->set_texture_stage_state(0, gfx::tss_colorarg1, gfx::ta_texture);
    d->set_texture_stage_state(0, gfx::tss_colorarg2, gfx::ta_current);
    d->set_texture_stage_state(0, gfx::tss_alphaop, gfx::top_modulate);
    d->set_texture_stage_state(0, gfx::tss_alphaarg1, gfx::ta_texture);
    d->set_texture_stage_state(0, gfx::tss_alphaarg2, gfx::ta_current);
    d->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_disable);
    d->set_texture_stage_state(1, gfx::tss_alphaop, gfx::top_disable);
    // With the reference at 1 and greater-or-equal, only texels with alpha 0 are discarded.
    d->set_render_state(gfx::rs_alpharef, 1);
    d->set_render_state(gfx::rs_alphatestenable, 1);
    d->set_render_state(gfx::rs_alphafunc, gfx::cmp_greaterequal);
    d->set_render_state(gfx::rs_lighting, 1);
    d->set_render_state(gfx::rs_specularenable, 0);
    d->set_render_state(gfx::rs_ditherenable, 1);
    uint32_t fog = options.exponential_fog ? gfx::fog_exp : gfx::fog_linear;
    // Fog runs in exactly one mode: table fog when supported, otherwise vertex fog, with the other
    // mode switched off; the option picks exponential or linear.
    if (table_fog) {
        d->set_render_state(gfx::rs_fogtablemode, fog);
        d->set_render_state(gfx::rs_fogvertexmode, gfx::fog_none);
    } else {
        d->set_render_state(gfx::rs_fogvertexmode, fog);
        d->set_render_state(gfx::rs_fogtablemode, gfx::fog_none);
    }
    d->set_render_state(gfx::rs_fillmode, wireframe ? gfx::fill_wireframe : gfx::fill_solid);
    // Only cull_mode is sent to the device; reverse_cull_mode is kept as its opposite for callers.
    cull_mode = normal_winding ? gfx::cull_ccw : gfx::cull_cw;
    reverse_cull_mode = normal_winding ? gfx::cull_cw : gfx::cull_ccw;
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
}

bool create_render_target(gfx::texture** out, gfx::render_to_surface** shared, int32_t width, int32_t height) {
    if (!out || !shared || !d3d_device)
        return false;
    // Both sides are clamped: a target taller than the device allows would
    // fail to be made.
    width = std::clamp(width, 1, std::max(1, max_texture_size));
    height = std::clamp(height, 1, std::max(1, max_texture_size));
    // Each object is made only if its pointer is still null, so an existing texture or shared
    // surface is kept and the shared object is reused across targets. Example: with
    // max_texture_size 512, a 1024x0 request becomes 512x1; with max_texture_size still 0 every
    // request becomes 1x1.
    if (!*out) {
        plat::result r = d3d_device->create_texture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
                                                    gfx::usage_rendertarget, gfx::fmt_r5g6b5, gfx::pool_default, out);
        if (!check_hresult(r, "d3d_app", __LINE__))
            *out = nullptr;
    }
    if (!*shared) {
        plat::result r = d3d_device->create_render_to_surface(static_cast<uint32_t>(width),
                                                              static_cast<uint32_t>(height), gfx::fmt_r5g6b5, true,
                                                              gfx::fmt_d16, shared);
        if (!check_hresult(r, "d3d_app", __LINE__))
            *shared = nullptr;
    }
    // Failed creations leave their pointer null, so true means both objects exist.
    return *out && *shared;
}

// With no device the clear is silently skipped, as are both presents below.
void device_clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
    if (d3d_device)
        d3d_device->clear(flags, argb, depth, stencil);
}

void device_present() {
    if (d3d_device)
        d3d_device->present();
}

void device_present_now() {
    if (!d3d_device)
        return;
    // The frame is presented first and then shown, in that order.
    d3d_device->present();
    d3d_device->show_presented_frame();
}
