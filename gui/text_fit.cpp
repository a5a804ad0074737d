// The windows' text fitted into its boxes by the sizes of its face.
#include "gui/text_fit.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "gui/gui.h"
#include "platform/gfx.h"

namespace {

// Only these three bits decide whether two fonts share a face; same_face ignores every other flag
// bit.
constexpr uint32_t face_flags = font_bold | font_italic | font_fixed_pitch;

// The view's size in pixels (the reference size at the GUI scale without
// a device).
float view_width() {
    // A device whose viewport has zero width counts as absent, so the fallback is 640 times the
    // GUI scale; a scale of 1.5 gives 960.
    if (d3d_device && d3d_device->get_viewport().width > 0)
        return static_cast<float>(d3d_device->get_viewport().width);
    return 640.0f * gui_scale_x;
}
float view_height() {
    if (d3d_device && d3d_device->get_viewport().height > 0)
        return static_cast<float>(d3d_device->get_viewport().height);
    return 480.0f * gui_scale_y;
}

bool same_face(const font* a, const font* b) { return (a->flags & face_flags) == (b->flags & face_flags); }

float line_texels(const font* f) {
    // The line height comes from glyph 0's texture rectangle: its v span times the texture height.
    // A span of 0.05 on a 256-texel texture gives 12.8 texels.
    const glyph_rect& space = f->glyphs[0];
    return (space.bottom_v - space.top_v) * static_cast<float>(f->texture_height);
}

}  // namespace

int text_font_ladder(font* f, font* out[], int capacity) {
    if (!f || capacity < 1)
        return 0;
    int n = 0;
    out[n++] = f;
    // The candidates: every window font of the face smaller than f, not
    // below the legible size, each height once.
    font* smaller[gui_font_count + gui_step_font_count] = {};
    // m stays within the array, because each window font and step font is considered at most once.
    int m = 0;
    auto consider = [&](font* c) {
        if (c && c != f && same_face(c, f) && c->height < f->height && c->height >= legible_font_points)
            smaller[m++] = c;
    };
    for (font* c : gui_fonts)
        consider(c);
    for (font* c : gui_step_fonts)
        consider(c);
    // Sorting largest first puts equal heights next to each other, so the loop below keeps one
    // font per height. For f at 12, candidates of 10, 10, 9 and 8 give a ladder of 12, 10, 9, 8.
    std::sort(smaller, smaller + m, [](const font* a, const font* b) { return a->height > b->height; });
    for (int i = 0; i < m && n < capacity; ++i)
        if (out[n - 1]->height != smaller[i]->height)
            out[n++] = smaller[i];
    return n;
}

float text_zoom(float scale_y) {
    // A drawing scale other than 1, or a scale that is zero, negative or NaN, keeps the text's
    // size. Otherwise a GUI scale of 1 drawn at 1.25 gives zoom 0.8.
    if (gui_draw_scale_x != 1.0f || gui_draw_scale_y != 1.0f || !(scale_y > 0))
        return 1.0f;
    return gui_scale_y / scale_y;
}

font* zoomed_font(font* f, float zoom) {
    if (!f || !(zoom < 1.0f))
        return f;
    font* ladder[gui_font_count + gui_step_font_count];
    const int n = text_font_ladder(f, ladder, static_cast<int>(std::size(ladder)));
    // The 0.01 slack lets a product that is barely over match: 10 points at zoom 0.8 gives 8.01,
    // so an 8-point font still qualifies. When no font is that small, the smallest of the ladder
    // is used.
    const float most = static_cast<float>(f->height) * zoom + 0.01f;
    for (int i = 0; i < n; ++i)
        if (static_cast<float>(ladder[i]->height) <= most)
            return ladder[i];
    return n > 0 ? ladder[n - 1] : f;
}

float legible_text_height(const font* f) {
    if (!f)
        return 0;
    font* ladder[gui_font_count + gui_step_font_count];
    const int n = text_font_ladder(const_cast<font*>(f), ladder, static_cast<int>(std::size(ladder)));
    return n > 0 ? line_texels(ladder[n - 1]) : line_texels(f);
}

float text_width_units(const font* f, const char* text, float scale_x) {
    text_extent e;
    if (!f || !text || f->get_text_extent(text, &e) != plat::ok)
        return 0;
    // The extent is cut to whole texels: one more covers the rest.
    return static_cast<float>(e.cx + 1) * 2.0f * scale_x / view_width();
}

float line_height_units(const font* f, float scale_y) {
    return f ? line_texels(f) * 2.0f * scale_y / view_height() : 0;
}

size_t first_wrapped_line(const font* f, const char* text, float width, float scale_x, size_t* next) {
    // Without a font, a text or a positive scale, the whole text counts as one line: the result
    // and *next are both its length.
    if (!f || !text || !(scale_x > 0)) {
        if (next)
            *next = text ? std::strlen(text) : 0;
        return next ? *next : 0;
    }
    // The width is converted from window units back to pixels and is never less than one pixel.
    return f->first_line(text, std::max(1.0f, width * view_width() / (2.0f * scale_x)), next);
}

text_fit fit_text(font* f, const char* text, float width, float scale_x) {
    font* ladder[gui_font_count + gui_step_font_count];
    const int n = text_font_ladder(f, ladder, static_cast<int>(std::size(ladder)));
    text_fit fit;
    if (n == 0)
        return fit;
    // A pixel's snap kept free at each side: a screen pixel in the units of
    // the window the text is drawn in (larger in a window drawn smaller).
    const float pixel = gui_scale_x > 0 && scale_x > 0 ? gui_pixel_size_x * scale_x / gui_scale_x : gui_pixel_size_x;
    const float room = width - 2.0f * pixel;
    for (int i = 0; i < n; ++i) {
        fit.f = ladder[i];
        // A null or empty text fits on the first font. Otherwise, if nothing fits, the loop ends
        // with fit.f on the smallest font and fits still false.
        if (!text || !text[0] || text_width_units(ladder[i], text, scale_x) <= room) {
            fit.fits = true;
            return fit;
        }
    }
    return fit;
}

font* fit_wrapped_text(font* f, const char* text, float width, int lines, float scale_x) {
    font* ladder[gui_font_count + gui_step_font_count];
    const int n = text_font_ladder(f, ladder, static_cast<int>(std::size(ladder)));
    // A null f gives an empty ladder, so the loop never runs and the result is null.
    if (!text || !(scale_x > 0) || lines < 1)
        return nullptr;
    const float limit = width * view_width() / (2.0f * scale_x);
    for (int i = 0; i < n; ++i) {
        text_extent e;
        // A font whose extent fails is skipped rather than taken as a fit.
        if (ladder[i]->get_text_extent(text, &e, limit) != plat::ok)
            continue;
        const float line = line_texels(ladder[i]);
        // Half a texel of slack absorbs rounding in the wrapped height: three lines of 12 texels
        // accept up to 36.5.
        if (line > 0 && static_cast<float>(e.cy) <= line * static_cast<float>(lines) + 0.5f)
            return ladder[i];
    }
    return nullptr;
}

int wrapped_line_count(const font* f, const char* text, float width, float scale_x) {
    if (!f || !text || !text[0] || !(scale_x > 0))
        return 1;
    text_extent e;
    const float line = line_texels(f);
    if (f->get_text_extent(text, &e, width * view_width() / (2.0f * scale_x)) != plat::ok || !(line > 0))
        return 1;
    // The count is rounded to the nearest whole line: 37 texels on 12-texel lines give 3.
    return std::max(1, static_cast<int>(static_cast<float>(e.cy) / line + 0.5f));
}
