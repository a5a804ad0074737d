// Small services of the window toolkit: the busy display, the font
// wrappers, the clip box of 2D drawing, the clipboard, and the program's
// built-in pictures and texts.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "core/resources.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "graphics/matrix_helpers.h"
#include "graphics/texture_cache.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "platform/display_loss.h"
#include "platform/gfx.h"
#include "platform/timing.h"
#include "platform/window.h"

gfx::texture* gui_splash_texture = nullptr;
uint32_t (*busy_clock)() = plat::tick_count;
uint32_t busy_frames_drawn = 0;

namespace {
struct busy_state {
    bool armed = false;
    uint32_t due_ms = 0;
    uint32_t animation_ms = 0;  // 0-2,999
} busy;

constexpr uint32_t busy_refresh_ms = 500;
constexpr uint32_t busy_cycle_ms = 3000;
constexpr size_t busy_message_size = 1024;

// The saved full view of a viewport clip.
struct clip_state {
    bool saved = false;
    gfx::viewport viewport;
    mat4 world, view, projection;
} clip;

font* font_of(int32_t n) { return n >= 0 && n < gui_font_count ? gui_fonts[n] : nullptr; }
}  // namespace

// ---- busy display ----------------------------------------------------------------

void begin_busy(uint32_t delay_ms) {
    if (busy.armed)
        return;
    busy.animation_ms = 0;
    busy.due_ms = busy_clock() + delay_ms;
    busy.armed = true;
}

void end_busy() {
    busy.animation_ms = 0;
    busy.due_ms = busy_clock();
    busy.armed = false;
}

bool busy_armed() { return busy.armed; }

void show_progress(const char* fmt, ...) {
    if (!busy.armed || !fmt)
        return;
    const uint32_t now = busy_clock();
    if (static_cast<int32_t>(now - busy.due_ms) < 0)
        return;
    char message[busy_message_size];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    // The bar's time runs on by what passed since the frame was due.
    busy.animation_ms = (busy.animation_ms + (now - busy.due_ms)) % busy_cycle_ms;
    draw_busy_frame(message);
    busy.due_ms = now + busy_refresh_ms;
}

void draw_busy_frame(const char* message) {
    ++busy_frames_drawn;
    gfx::device* d = d3d_device;
    // A display that went away shows nothing more: the load goes on
    // undrawn to its end, where the program ends.
    if (!d || plat::display_lost())
        return;
    d->begin_scene();
    set_gui_2d_state(d);
    d->set_render_state(gfx::rs_fillmode, gfx::fill_solid);
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1.0f, 0);
    const float ex = gui_scale_x, ey = gui_scale_y;
    if (gui_splash_texture)
        draw_texture_rect(-ex, -ey, ex, ey, 0xFFFFFFFF, gui_splash_texture);
    fill_rect_gradient(-0.6f, -0.2f, 0.6f, 0.4f, 0x40FFFFFF, 0xC0FFFFFF);
    draw_bevel_rect(-0.6f, -0.2f, 0.6f, 0.4f, 0, 0xFFFFFFFF, 0xFF000000);
    draw_text_box(-0.6f, 0.0f, 0.6f, 0.4f, message ? message : "", 0, 0, 0, 1, 0, 1);
    const float t = static_cast<float>(busy.animation_ms) / static_cast<float>(busy_cycle_ms);
    fill_rect_gradient(-0.5f, -0.05f, t - 0.5f, 0.05f, 0xFF00FFFF, 0xFF0000C0);
    draw_bevel_rect(-0.5f, -0.05f, 0.5f, 0.05f, 1, 0xFFFFFFFF, 0xFF000000);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%2d%%", static_cast<int>(busy.animation_ms / 30));
    draw_text_box(-0.6f, -0.05f, 0.6f, 0.05f, percent, 1, 1, 0, 1, 0, 1);
    d->end_scene();
    device_present_now();  // the program goes back to its load at once
}

// ---- fonts ------------------------------------------------------------------------

void draw_text_with_font(float x, float y, float box_x, float box_y, const char* text, uint32_t flags, float dx,
                         float dy, float scale_x, float scale_y, uint32_t colour, int32_t font_number) {
    if (font* f = font_of(font_number))
        f->draw_text(x, y, box_x, box_y, text, flags, dx, dy, scale_x * gui_text_scale_x, scale_y * gui_text_scale_y,
                     colour);
}

void draw_text(float x, float y, float box_x, float box_y, const char* text, uint32_t flags, float dx, float dy,
               float scale_x, float scale_y, uint32_t colour, bool bold) {
    draw_text_with_font(x, y, box_x, box_y, text, flags, dx, dy, scale_x, scale_y, colour, bold ? 1 : 0);
}

void draw_text_scaled(float x, float y, const char* text, uint32_t colour, float scale_x, float scale_y,
                      int32_t font_number) {
    if (font* f = font_of(font_number))
        f->draw_text_scaled(x, y, text, colour, scale_x * gui_text_scale_x, scale_y * gui_text_scale_y);
}

void font_begin(int32_t n) {
    if (font* f = font_of(n))
        f->begin_batch();
}

void font_end(int32_t n) {
    if (font* f = font_of(n))
        f->end_batch();
}

// ---- clip box -----------------------------------------------------------------------

namespace {

using clip_planes = float[4][4];

// The four planes that hold a rectangle of the world transform's x-y plane
// (a x + b y + c z + d >= 0 inside): each stands upright on one edge, its
// normal in the rectangle's plane pointing inward, so that they fit the
// rectangle however the transform turns it in the world (a window on a
// cockpit panel at any heading and pitch). A rectangle of no size keeps
// nothing.
void rectangle_edge_planes(const mat4& world, float x1, float y1, float x2, float y2, clip_planes& out) {
    vec3 p11, p21, p12;
    transform_point(&p11, x1, y1, 0, world);
    transform_point(&p21, x2, y1, 0, world);
    transform_point(&p12, x1, y2, 0, world);
    const vec3 across = p21 - p11, up = p12 - p11;
    const vec3 normal = vec3_cross(across, up);
    const float size = vec3_length_sq(normal);
    if (!(size > 0.0f) || !std::isfinite(size)) {
        for (auto& plane : out) {
            plane[0] = plane[1] = plane[2] = 0.0f;
            plane[3] = -1.0f;
        }
        return;
    }
    auto edge = [&](float* plane, const vec3& at, const vec3& along, const vec3& inward) {
        vec3 n = vec3_normalize(vec3_cross(normal, along));
        if (vec3_dot(n, inward) < 0.0f)
            n = -n;
        plane[0] = n.x;
        plane[1] = n.y;
        plane[2] = n.z;
        plane[3] = -vec3_dot(n, at);
    };
    edge(out[0], p11, up, across);
    edge(out[1], p21, up, -across);
    edge(out[2], p11, across, up);
    edge(out[3], p12, across, -up);
}

void enable_clip_planes(gfx::device* d, const clip_planes& planes) {
    for (uint32_t i = 0; i < 4; ++i)
        d->set_clip_plane(i, planes[i]);
    d->set_render_state(gfx::rs_clipplaneenable, 15);
}

}  // namespace

void set_clip_rect(float x1, float y1, float x2, float y2) {
    gfx::device* d = d3d_device;
    if (!d)
        return;
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) {
        clear_clip_rect();
        return;
    }
    clip_planes planes;
    if (options.clip_captive_dialogs) {
        mat4 world;
        d->get_transform(gfx::ts_world, world);
        rectangle_edge_planes(world, x1, y1, x2, y2, planes);
        enable_clip_planes(d, planes);
        return;
    }
    if (!clip.saved) {
        clip.viewport = d->get_viewport();
        d->get_transform(gfx::ts_world, clip.world);
        d->get_transform(gfx::ts_view, clip.view);
        d->get_transform(gfx::ts_projection, clip.projection);
        clip.saved = true;
    }
    // The box's corners in view units of the full view, then in its pixels.
    const mat4 to_view = clip.world * clip.view * clip.projection;
    const float cx[4] = {x1, x2, x1, x2}, cy[4] = {y1, y1, y2, y2};
    float nx[4], ny[4];
    bool in_front = true;
    for (int i = 0; i < 4; ++i) {
        const vec4 c = vec3_transform({cx[i], cy[i], 0.0f}, to_view);
        in_front = in_front && c.w > 1e-6f;
        nx[i] = in_front ? c.x / c.w : 0.0f;
        ny[i] = in_front ? c.y / c.w : 0.0f;
    }
    const gfx::viewport& full = clip.viewport;
    const float W = static_cast<float>(full.width), H = static_cast<float>(full.height);
    auto px = [&](float n) { return std::clamp((n + 1) * 0.5f * W, 0.0f, W); };
    auto py = [&](float n) { return std::clamp((1 - n) * 0.5f * H, 0.0f, H); };
    // A box that does not lie square on the screen (a window turned in the
    // world, seen in perspective) is held by its edge planes as well, where
    // the device has them; the viewport holds its bounding box.
    float sx[4], sy[4];
    for (int i = 0; i < 4; ++i) {
        sx[i] = px(nx[i]);
        sy[i] = py(ny[i]);
    }
    auto same = [](float a, float b) { return std::fabs(a - b) < 0.25f; };  // pixels
    const bool upright = same(sx[0], sx[2]) && same(sx[1], sx[3]) && same(sy[0], sy[1]) && same(sy[2], sy[3]);
    const bool on_its_side = same(sx[0], sx[1]) && same(sx[2], sx[3]) && same(sy[0], sy[2]) && same(sy[1], sy[3]);
    if (in_front && (upright || on_its_side)) {
        d->set_render_state(gfx::rs_clipplaneenable, 0);
    } else if (max_clip_planes >= 4) {
        rectangle_edge_planes(clip.world, x1, y1, x2, y2, planes);
        enable_clip_planes(d, planes);
    }
    if (!in_front)
        return;
    const float left = std::floor(std::min({sx[0], sx[1], sx[2], sx[3]}));
    const float right = std::ceil(std::max({sx[0], sx[1], sx[2], sx[3]}));
    const float top = std::floor(std::min({sy[0], sy[1], sy[2], sy[3]}));
    const float bottom = std::ceil(std::max({sy[0], sy[1], sy[2], sy[3]}));
    if (right - left < 1 || bottom - top < 1)
        return;
    gfx::viewport vp = full;
    vp.x = full.x + static_cast<uint32_t>(left);
    vp.y = full.y + static_cast<uint32_t>(top);
    vp.width = static_cast<uint32_t>(right - left);
    vp.height = static_cast<uint32_t>(bottom - top);
    d->set_viewport(vp);
    // The projection now maps onto the narrow viewport so that every point
    // keeps its pixel: n' = n W / w + (W - 2 left) / w - 1, likewise for y
    // (in clip space the offset goes with w).
    const float w = static_cast<float>(vp.width), h = static_cast<float>(vp.height);
    mat4 adjust = mat4_scaling(W / w, H / h, 1.0f);
    adjust.m[3][0] = (W - 2 * left) / w - 1;
    adjust.m[3][1] = 1 - (H - 2 * top) / h;
    d->set_transform(gfx::ts_projection, clip.projection * adjust);
    d->set_transform(gfx::ts_view, clip.view);
    d->set_transform(gfx::ts_world, clip.world);
    update_text_scale();
}

void clip_to_rect(const gui_rect& r) { set_clip_rect(r.x1, r.y1, r.x2, r.y2); }

void clear_clip_rect() {
    gfx::device* d = d3d_device;
    if (!d)
        return;
    d->set_render_state(gfx::rs_clipplaneenable, 0);
    if (clip.saved) {
        d->set_viewport(clip.viewport);
        d->set_transform(gfx::ts_world, clip.world);
        d->set_transform(gfx::ts_view, clip.view);
        d->set_transform(gfx::ts_projection, clip.projection);
        clip.saved = false;
        update_text_scale();
    }
}

// ---- clipboard ----------------------------------------------------------------------

bool copy_to_clipboard(const char* text) { return text && plat::set_clipboard_text(text); }

// ---- resources ------------------------------------------------------------------------

namespace {
// A resource's picture is held in the texture cache under a name no file
// has: one texture a picture, however many controls show it (a dialog's
// buttons share their skin).
std::string resource_cache_name(int32_t id) { return "<resource " + std::to_string(id) + ">"; }

// Releases *out and finds the resource's picture in the cache; false when
// it has to be made (or there is no device).
bool shared_resource_picture(int32_t id, gfx::texture** out) {
    release_texture(out);
    return d3d_device && find_cached_texture(resource_cache_name(id), 0, out);
}

// Makes the texture of a picture not yet cached and enters it.
bool make_resource_picture(int32_t id, const gfx::image& picture, gfx::texture** out) {
    if (!d3d_device ||
        gfx::create_texture_from_image(d3d_device, picture, 1, gfx::fmt_a8r8g8b8, 0, out) != plat::ok || !*out)
        return false;
    cache_texture(resource_cache_name(id), 0, *out);
    return true;
}
}  // namespace

bool load_texture_resource(int32_t id, const char* file_name, gfx::texture** out) {
    if (!out)
        return false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!find_resource("BINARY", id, &data, &size))
        return false;
    if (shared_resource_picture(id, out))
        return true;
    if (!d3d_device)
        return false;
    gfx::image img;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!gfx::decode_image(bytes, img, file_name ? file_name : "resource"))
        return false;
    return make_resource_picture(id, img, out);
}

bool texture_from_resource_picture(int32_t id, const gfx::image& picture, gfx::texture** out) {
    return out && (shared_resource_picture(id, out) || make_resource_picture(id, picture, out));
}

void copy_resource_text(const uint8_t* data, size_t size, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0)
        return;
    size_t n = 0;
    const size_t limit = std::min(size, capacity - 1);
    while (data && n < limit && data[n] != 0) {
        buffer[n] = static_cast<char>(data[n]);
        ++n;
    }
    buffer[n] = 0;
}

bool load_text_resource(int32_t id, char* buffer, size_t capacity) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!find_resource("TEXT", id, &data, &size))
        return false;
    copy_resource_text(data, size, buffer, capacity);
    return true;
}

bool reload_texture(const char* name, gfx::texture** out) {
    if (!out)
        return false;
    release_texture(out);
    if (!name)
        return false;
    std::string n = name;
    return load_texture(n, out, 0, false) != 0 && *out;
}
