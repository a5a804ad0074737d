/*
 * Builds flat GUI shapes as vertex lists and draws them straight from memory on the global device.
 * Each draw2d builder fills a vertex array it is given and returns a gui_primitive holding the
 * primitive type, primitive count and vertex count, without drawing anything. The public draw_ and
 * fill_ wrappers build into the shared gui_scratch buffer and hand the result at once to submit,
 * which draws from that buffer and reports the shape to the draw watch if one is set. Textured
 * shapes use a six-vertex local array instead. The text-box functions choose a font and scale,
 * shrinking or wrapping one-line text to fit its box before the font draws it.
 */
#include "gui/draw2d.h"
#include "gui/text_fit.h"

#include <algorithm>
#include <cmath>

#include "graphics/d3d_app.h"
#include "graphics/draw_watch.h"
#include "graphics/font.h"
#include "gui/gui.h"
#include "platform/gfx.h"

// Every untextured wrapper writes its shape here from index 0 and submits it before returning, so
// the contents last only until the next such call.
gui_vertex gui_scratch[gui_scratch_vertices];

namespace draw2d {
namespace {
// A full turn in radians; each round shape divides it by its segment count to get the angle per
// segment.
constexpr float two_pi = 6.2831855f;
// Angle in radians between a dart's tip and each of its rear corners.
constexpr float dart_spread = 2.5f;
// The same tip-to-corner angle for the heading marker's triangle.
constexpr float marker_spread = 2.4f;
// Angle in radians between neighbouring ticks of tick_ring.
constexpr float tick_step = 0.2617994f;

// All shapes here are flat, so z is fixed at 0.
inline void put(gui_vertex* v, float x, float y, uint32_t c) { *v = {x, y, 0.0f, c}; }
// submit skips any primitive whose count is zero or negative, so builders return such a count for
// an empty shape.
inline gui_primitive prim(uint32_t type, int32_t count, int32_t vertices) { return {type, count, vertices}; }

// A point on a round shape: x offsets corrected by 0.75.
inline void round_point(gui_vertex* v, float cx, float cy, float r, float a, uint32_t c) {
    // Angle 0 lies along +x from the centre and growing angles turn toward +y.
    put(v, cx + round_x_factor * r * std::cos(a), cy + r * std::sin(a), c);
}
// A point of a dart or marker: angle 0 points along +y, y offsets by 4/3.
inline void dart_point(gui_vertex* v, float x, float y, float r, float a, uint32_t c) {
    // With a = 0 the point is (x, y + round_y_factor * r); growing angles swing it toward -x.
    put(v, x - r * std::sin(a), y + round_y_factor * r * std::cos(a), c);
}
// Caps only from above: negative and NaN counts pass through and are rejected by each caller's
// !(segments > 0) test, which is false for NaN.
inline float clamp_segments(float s, float most) { return s > most ? most : s; }
}  // namespace

// Three line pairs of length 2h along the x, y and z axes through (x, y, z); the only builder that
// sets z.
gui_primitive cross_3d(gui_vertex* v, float x, float y, float z, float h, uint32_t c) {
    v[0] = {x - h, y, z, c};
    v[1] = {x + h, y, z, c};
    v[2] = {x, y - h, z, c};
    v[3] = {x, y + h, z, c};
    v[4] = {x, y, z - h, c};
    v[5] = {x, y, z + h, c};
    return prim(gfx::pt_linelist, 3, 6);
}

gui_primitive chevron(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t c) {
    // A band of thickness ay bent into a V with its apex toward y1: for the box 0..4 by 0..4, ax =
    // ay = 1 and the strip runs (1,3),(1,2),(2,1),(2,0),(3,3),(3,2).
    const float ax = (x2 - x1) / 4, ay = (y2 - y1) / 4;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    put(v + 0, x1 + ax, cy + ay, c);
    put(v + 1, x1 + ax, cy, c);
    put(v + 2, cx, y1 + ay, c);
    put(v + 3, cx, y1, c);
    put(v + 4, x2 - ax, cy + ay, c);
    put(v + 5, x2 - ax, cy, c);
    return prim(gfx::pt_trianglestrip, 4, 6);
}

// Each segment writes both of its end points, so every end point except the first and last appears
// twice: 3 segments give 6 vertices and 5 strip lines, two of them zero length between the equal
// copies.
gui_primitive circle_outline(gui_vertex* v, float cx, float cy, float r, uint32_t c, float segments, float start) {
    segments = clamp_segments(segments, max_circle_segments);
    // An invalid count yields a count of -1, which submit skips like zero.
    if (!(segments > 0))
        return prim(gfx::pt_linestrip, -1, 0);
    const float step = two_pi / segments;
    float a = start;
    int32_t n = 0;
    for (float k = 0; k < segments; k += 1.0f) {
        round_point(v + n, cx, cy, r, a, c);
        round_point(v + n + 1, cx, cy, r, a + step, c);
        n += 2;
        a += step;
    }
    return prim(gfx::pt_linestrip, n - 1, n);
}

// A triangle list rather than a fan: each segment writes rim point, next rim point and centre, so
// 8 segments give 24 vertices and 8 triangles.
gui_primitive disc(gui_vertex* v, float cx, float cy, float r, uint32_t c, float segments, float start) {
    segments = clamp_segments(segments, max_disc_segments);
    if (!(segments > 0))
        return prim(gfx::pt_trianglelist, 0, 0);
    const float step = two_pi / segments;
    float a = start;
    int32_t n = 0;
    for (float k = 0; k < segments; k += 1.0f) {
        round_point(v + n, cx, cy, r, a, c);
        round_point(v + n + 1, cx, cy, r, a + step, c);
        put(v + n + 2, cx, cy, c);
        n += 3;
        a += step;
    }
    return prim(gfx::pt_trianglelist, n / 3, n);
}

// One line across x1..x2 at height y1 + dy and one across y1..y2 at x1 + dx; dx and dy are
// measured from the x1, y1 corner, not from the centre.
gui_primitive crosshair(gui_vertex* v, float x1, float y1, float x2, float y2, float dx, float dy, uint32_t c) {
    put(v + 0, x1, y1 + dy, c);
    put(v + 1, x2, y1 + dy, c);
    put(v + 2, x1 + dx, y1, c);
    put(v + 3, x1 + dx, y2, c);
    return prim(gfx::pt_linelist, 2, 4);
}

// Two lines centred on (x, y), 2 * hw long along x and 2 * hh long along y.
gui_primitive plus(gui_vertex* v, float x, float y, float hw, float hh, uint32_t c) {
    put(v + 0, x - hw, y, c);
    put(v + 1, x + hw, y, c);
    put(v + 2, x, y - hh, c);
    put(v + 3, x, y + hh, c);
    return prim(gfx::pt_linelist, 2, 4);
}

gui_primitive triangle(gui_vertex* v, int which, float x1, float y1, float x2, float y2, uint32_t c, bool inset) {
    const bool along_y = which <= 1;
    // With inset the triangle shrinks by 0.35 of the box along the apex axis and 0.25 across it:
    // which 0 in a 10 by 10 box at the origin gives apex (5, 3.5) and base corners (2.5, 6.5) and
    // (7.5, 6.5).
    const float ix = inset ? (along_y ? 0.25f : 0.35f) * (x2 - x1) : 0.0f;
    const float iy = inset ? (along_y ? 0.35f : 0.25f) * (y2 - y1) : 0.0f;
    const float mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    // which 0 and 1 point along y, 2 points toward x1, and any other value takes the default x2
    // branch.
    switch (which) {
    case 0:  // apex toward y1
        put(v + 0, mx, y1 + iy, c);
        put(v + 1, x1 + ix, y2 - iy, c);
        put(v + 2, x2 - ix, y2 - iy, c);
        break;
    case 1:  // apex toward y2
        put(v + 0, mx, y2 - iy, c);
        put(v + 1, x1 + ix, y1 + iy, c);
        put(v + 2, x2 - ix, y1 + iy, c);
        break;
    case 2:  // apex toward x1
        put(v + 0, x1 + ix, my, c);
        put(v + 1, x2 - ix, y2 - iy, c);
        put(v + 2, x2 - ix, y1 + iy, c);
        break;
    default:  // apex toward x2
        put(v + 0, x2 - ix, my, c);
        put(v + 1, x1 + ix, y2 - iy, c);
        put(v + 2, x1 + ix, y1 + iy, c);
        break;
    }
    return prim(gfx::pt_trianglelist, 1, 3);
}

// The first corner is repeated to close the loop: 5 vertices, 4 lines.
gui_primitive rect_outline(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t c) {
    put(v + 0, x1, y1, c);
    put(v + 1, x2, y1, c);
    put(v + 2, x2, y2, c);
    put(v + 3, x1, y2, c);
    put(v + 4, x1, y1, c);
    return prim(gfx::pt_linestrip, 4, 5);
}

// The y1 corners take c1 and the y2 corners c2, so the device blends a gradient from the y1 edge
// to the y2 edge; fill_rect_solid passes one colour twice.
gui_primitive rect_gradient(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    put(v + 0, x1, y1, c1);
    put(v + 1, x2, y1, c1);
    put(v + 2, x2, y2, c2);
    put(v + 3, x2, y2, c2);
    put(v + 4, x1, y2, c2);
    put(v + 5, x1, y1, c1);
    return prim(gfx::pt_trianglelist, 2, 6);
}

// Four separate lines: the y1 and x2 edges take c1, the y2 and x1 edges take c2, and swap
// exchanges which pair gets which colour.
gui_primitive bevel(gui_vertex* v, float x1, float y1, float x2, float y2, bool swap, uint32_t c1, uint32_t c2) {
    if (swap) {
        const uint32_t t = c1;
        c1 = c2;
        c2 = t;
    }
    put(v + 0, x1, y1, c1);  // the y1 edge
    put(v + 1, x2, y1, c1);
    put(v + 2, x2, y1, c1);  // the x2 edge
    put(v + 3, x2, y2, c1);
    put(v + 4, x2, y2, c2);  // the y2 edge
    put(v + 5, x1, y2, c2);
    put(v + 6, x1, y2, c2);  // the x1 edge
    put(v + 7, x1, y1, c2);
    return prim(gfx::pt_linelist, 4, 8);
}

gui_primitive tab_fill(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    // The y1 edge is narrowed by 0.3 of the height at each end: a height of 10 makes the top 3
    // shorter on each side than the base.
    const float d = 0.3f * (y2 - y1);
    put(v + 0, x1 + d, y1, c1);
    put(v + 1, x2 - d, y1, c1);
    put(v + 2, x2, y2, c2);
    put(v + 3, x2, y2, c2);
    put(v + 4, x1, y2, c2);
    put(v + 5, x1 + d, y1, c1);
    return prim(gfx::pt_trianglelist, 2, 6);
}

gui_primitive tab_outline(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t c) {
    const float d = 0.3f * (y2 - y1);
    // The strip starts d beyond x2 and runs to d beyond x1 along y2, so the base line reaches past
    // the tab on both sides before climbing the slanted sides: 6 vertices, 5 lines.
    put(v + 0, x2 + d, y2, c);
    put(v + 1, x1 - d, y2, c);
    put(v + 2, x1, y2, c);
    put(v + 3, x1 + d, y1, c);
    put(v + 4, x2 - d, y1, c);
    put(v + 5, x2, y2, c);
    return prim(gfx::pt_linestrip, 5, 6);
}

gui_primitive x_mark(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t colour) {
    // Each band's edges start 0.75 screen pixel to either side of its end
    // points, along x at one and along y at the other: 1.5 pixels across.
    const float hx = 0.75f * gui_pixel_size_x, hy = 0.75f * gui_pixel_size_y;
    // Each band is a quad of two triangles; sx and sy point from a toward b, so a1 and a2 step
    // into the band from the a end and b1 and b2 step back into it from the b end.
    auto band = [&](gui_vertex* q, float ax, float ay, float bx, float by) {
        const float sx = bx >= ax ? 1.0f : -1.0f, sy = by >= ay ? 1.0f : -1.0f;
        gui_vertex a1, a2, b1, b2;
        put(&a1, ax + sx * hx, ay, colour);
        put(&a2, ax, ay + sy * hy, colour);
        put(&b1, bx, by - sy * hy, colour);
        put(&b2, bx - sx * hx, by, colour);
        q[0] = a1;
        q[1] = b1;
        q[2] = b2;
        q[3] = b2;
        q[4] = a2;
        q[5] = a1;
    };
    // The first band joins (x1, y1) to (x2, y2); the second swaps y1 and y2 to make the other
    // diagonal, giving 12 vertices and 4 triangles.
    band(v, x1, y1, x2, y2);
    band(v + 6, x1, y2, x2, y1);
    return prim(gfx::pt_trianglelist, 4, 12);
}

gui_primitive dart(gui_vertex* v, float x, float y, float r, float a, uint32_t c, bool filled) {
    gui_vertex tip, left, right, centre;
    dart_point(&tip, x, y, r, a, c);
    dart_point(&left, x, y, r, a - dart_spread, c);
    dart_point(&right, x, y, r, a + dart_spread, c);
    put(&centre, x, y, c);
    // The order tip, left, centre, centre, right, tip serves both modes: as a list it is two
    // triangles with a notch at the centre, and as a strip it traces the outline with one
    // zero-length line at the doubled centre.
    v[0] = tip;
    v[1] = left;
    v[2] = centre;
    v[3] = centre;
    v[4] = right;
    v[5] = tip;
    return filled ? prim(gfx::pt_trianglelist, 2, 6) : prim(gfx::pt_linestrip, 5, 6);
}

// A single triangle of tip and two rear corners with no centre notch.
gui_primitive heading_marker(gui_vertex* v, float x, float y, float r, float a, uint32_t c) {
    dart_point(v + 0, x, y, r, a, c);
    dart_point(v + 1, x, y, r, a - marker_spread, c);
    dart_point(v + 2, x, y, r, a + marker_spread, c);
    return prim(gfx::pt_trianglelist, 1, 3);
}

gui_primitive ring(gui_vertex* v, float cx, float cy, float r1, float r2, uint32_t c, float segments, float start) {
    segments = clamp_segments(segments, max_ring_segments);
    if (!(segments > 0))
        return prim(gfx::pt_trianglestrip, 0, 0);
    const float step = two_pi / segments;
    float a = start;
    int32_t n = 0;
    // Runs segments + 1 times so the last pair lands back on the start angle and closes the band:
    // 4 segments give 10 vertices and a strip of 8 triangles.
    for (float k = 0; k <= segments; k += 1.0f) {
        round_point(v + n, cx, cy, r1, a, c);
        round_point(v + n + 1, cx, cy, r2, a, c);
        n += 2;
        a += step;
    }
    return prim(gfx::pt_trianglestrip, n - 2, n);
}

gui_primitive tick_ring(gui_vertex* v, float x, float y, float r, uint32_t c) {
    int32_t n = 0;
    // The guard leaves room for the current tick pair and the four vertices of the centre cross
    // written after the loop.
    for (float a = 0; a < two_pi && n + 2 <= gui_scratch_vertices - 4; a += tick_step) {
        const float ca = std::cos(a), sa = std::sin(a);
        // Each tick runs from 0.8 r to r; only the y offsets are scaled by round_y_factor.
        put(v + n, x + 0.8f * r * ca, y + round_y_factor * 0.8f * r * sa, c);
        put(v + n + 1, x + r * ca, y + round_y_factor * r * sa, c);
        n += 2;
    }
    // A centre cross with half length 0.4 r, its vertical arm scaled like the ticks.
    const float h = 0.4f * r;
    put(v + n, x - h, y, c);
    put(v + n + 1, x + h, y, c);
    put(v + n + 2, x, y - round_y_factor * h, c);
    put(v + n + 3, x, y + round_y_factor * h, c);
    n += 4;
    // A line list, so every two vertices make one line.
    return prim(gfx::pt_linelist, n / 2, n);
}

gui_primitive texture_quad(gui_textured_vertex* v, float x1, float y1, float x2, float y2, float u1, float v1,
                           float u2, float v2, uint32_t c) {
    // (u1, v1) goes with the x1, y1 corner and (u2, v2) with x2, y2; the two triangles share
    // corners d and a.
    const gui_textured_vertex a{x1, y1, 0, c, u1, v1}, b{x2, y1, 0, c, u2, v1}, d{x2, y2, 0, c, u2, v2},
        e{x1, y2, 0, c, u1, v2};
    v[0] = a;
    v[1] = b;
    v[2] = d;
    v[3] = d;
    v[4] = e;
    v[5] = a;
    return prim(gfx::pt_trianglelist, 2, 6);
}

gui_primitive texture_rotated(gui_textured_vertex* v, float x, float y, float r, float angle, uint32_t c) {
    // Texture corners, matched by index to the four corners built below.
    static const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    gui_textured_vertex k[4];
    for (int i = 0; i < 4; ++i) {
        // The four corners lie on a circle of radius r around (x, y), each a fixed angle further
        // round than the one before, starting from angle plus a fixed offset; only y is scaled by
        // round_y_factor.
        const float t = angle + 0.7853982f + static_cast<float>(i) * 1.5707964f;
        k[i] = {x + r * std::cos(t), y + round_y_factor * r * std::sin(t), 0, c, uv[i][0], uv[i][1]};
    }
    v[0] = k[0];
    v[1] = k[1];
    v[2] = k[2];
    v[3] = k[2];
    v[4] = k[3];
    v[5] = k[0];
    return prim(gfx::pt_trianglelist, 2, 6);
}

uint32_t pack_colour(float r, float g, float b, float a) {
    // Each channel is clamped to 0..255 and truncated, so 0.5 gives 127; zero, negatives and NaN
    // all give 0 through !(v > 0).
    auto ch = [](float v) -> uint32_t {
        if (!(v > 0))
            return 0;
        if (v >= 1)
            return 255;
        return static_cast<uint32_t>(v * 255.0f);
    };
    // Alpha lands in the top byte, then red, green and blue.
    return ch(a) << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
}
}  // namespace draw2d

// ---- drawing ---------------------------------------------------------------------

namespace {
// Always draws from gui_scratch, so p must have been built there; nothing happens for an empty
// primitive or when no device exists.
void submit(const gui_primitive& p) {
    if (p.count <= 0 || !d3d_device)
        return;
    d3d_device->set_fvf(gui_vertex_format);
    d3d_device->draw_primitive_up(p.type, static_cast<uint32_t>(p.count), gui_scratch, sizeof(gui_vertex));
    if (gui_draw_watch)
        gui_draw_watch->shape_drawn(p.type, static_cast<uint32_t>(p.count), gui_scratch, sizeof(gui_vertex), nullptr);
}

void submit_textured(const gui_primitive& p, const gui_textured_vertex* v, gfx::texture* t) {
    if (p.count <= 0 || !d3d_device)
        return;
    // Stage 0 holds the texture only for this draw and is reset to no texture afterwards, so the
    // binding does not carry over to later untextured shapes.
    d3d_device->set_texture(0, t);
    d3d_device->set_fvf(gui_textured_vertex_format);
    d3d_device->draw_primitive_up(p.type, static_cast<uint32_t>(p.count), v, sizeof(gui_textured_vertex));
    d3d_device->set_texture(0, nullptr);
    if (gui_draw_watch)
        gui_draw_watch->shape_drawn(p.type, static_cast<uint32_t>(p.count), v, sizeof(gui_textured_vertex), t);
}

// An index outside 0..gui_font_count-1 gives null, which text_box_layout treats as failure.
font* gui_font(int32_t n) { return n >= 0 && n < gui_font_count ? gui_fonts[n] : nullptr; }
}  // namespace

void draw_cross_3d(float x, float y, float z, float half, uint32_t colour) {
    submit(draw2d::cross_3d(gui_scratch, x, y, z, half, colour));
}
void draw_chevron(float x1, float y1, float x2, float y2, uint32_t colour) {
    submit(draw2d::chevron(gui_scratch, x1, y1, x2, y2, colour));
}
void draw_circle_outline(float cx, float cy, float r, uint32_t colour, float segments, float start_angle) {
    submit(draw2d::circle_outline(gui_scratch, cx, cy, r, colour, segments, start_angle));
}
void fill_disc(float cx, float cy, float r, uint32_t colour, float segments, float start_angle) {
    submit(draw2d::disc(gui_scratch, cx, cy, r, colour, segments, start_angle));
}
void draw_crosshair(float x1, float y1, float x2, float y2, float dx, float dy, uint32_t colour) {
    submit(draw2d::crosshair(gui_scratch, x1, y1, x2, y2, dx, dy, colour));
}
void draw_plus(float x, float y, float half_w, float half_h, uint32_t colour) {
    submit(draw2d::plus(gui_scratch, x, y, half_w, half_h, colour));
}
void draw_triangle_y1(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t inset) {
    submit(draw2d::triangle(gui_scratch, 0, x1, y1, x2, y2, colour, inset != 0));
}
void draw_triangle_y2(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t inset) {
    submit(draw2d::triangle(gui_scratch, 1, x1, y1, x2, y2, colour, inset != 0));
}
void draw_triangle_x1(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t inset) {
    submit(draw2d::triangle(gui_scratch, 2, x1, y1, x2, y2, colour, inset != 0));
}
void draw_triangle_x2(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t inset) {
    submit(draw2d::triangle(gui_scratch, 3, x1, y1, x2, y2, colour, inset != 0));
}
void draw_rect_outline(float x1, float y1, float x2, float y2, uint32_t colour) {
    submit(draw2d::rect_outline(gui_scratch, x1, y1, x2, y2, colour));
}
void fill_rect_solid(float x1, float y1, float x2, float y2, uint32_t colour) {
    // A solid fill is the gradient with the same colour at both edges.
    submit(draw2d::rect_gradient(gui_scratch, x1, y1, x2, y2, colour, colour));
}
void fill_rect_gradient(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    submit(draw2d::rect_gradient(gui_scratch, x1, y1, x2, y2, colour1, colour2));
}
void draw_bevel_rect(float x1, float y1, float x2, float y2, uint8_t swap, uint32_t colour1, uint32_t colour2) {
    submit(draw2d::bevel(gui_scratch, x1, y1, x2, y2, swap != 0, colour1, colour2));
}
void draw_tab_shape(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t outline) {
    // The fill is drawn first so the outline lies over it; both reuse gui_scratch, which works
    // because the fill is submitted before the outline is built.
    submit(draw2d::tab_fill(gui_scratch, x1, y1, x2, y2, colour1, colour2));
    submit(draw2d::tab_outline(gui_scratch, x1, y1, x2, y2, outline));
}
void draw_x_mark(float x1, float y1, float x2, float y2, uint32_t colour) {
    submit(draw2d::x_mark(gui_scratch, x1, y1, x2, y2, colour));
}
void draw_dart(float x, float y, float r, float angle, uint32_t colour) {
    submit(draw2d::dart(gui_scratch, x, y, r, angle, colour, false));
}
void fill_dart(float x, float y, float r, float angle, uint32_t colour) {
    submit(draw2d::dart(gui_scratch, x, y, r, angle, colour, true));
}
void draw_heading_marker(float x, float y, float r, float angle, uint32_t colour) {
    submit(draw2d::heading_marker(gui_scratch, x, y, r, angle, colour));
}
void fill_ring(float cx, float cy, float r1, float r2, uint32_t colour, float segments, float start_angle) {
    submit(draw2d::ring(gui_scratch, cx, cy, r1, r2, colour, segments, start_angle));
}
void draw_tick_ring(float x, float y, float r, uint32_t colour) { submit(draw2d::tick_ring(gui_scratch, x, y, r, colour)); }

void draw_texture_rect_uv(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2,
                          uint32_t colour, gfx::texture* texture) {
    // Textured shapes use this local array, not gui_scratch, and submit_textured draws from it.
    gui_textured_vertex v[6];
    submit_textured(draw2d::texture_quad(v, x1, y1, x2, y2, u1, v1, u2, v2, colour), v, texture);
}

void draw_texture_rect(float x1, float y1, float x2, float y2, uint32_t colour, gfx::texture* texture) {
    // The y1 edge gets v = 1 and the y2 edge v = 0.
    draw_texture_rect_uv(x1, y1, x2, y2, 0, 1, 1, 0, colour, texture);
}

void draw_texture_rect_part(float x1, float y1, float x2, float y2, float f1, float g1, float f2, float g2,
                            uint32_t colour, gfx::texture* texture) {
    const float w = x2 - x1, h = y2 - y1;
    // f1..f2 and g1..g2 are fractions of the rectangle, used as both position and texture
    // coordinates, with v flipped as in draw_texture_rect: f1 = 0, f2 = 0.5, g1 = 0, g2 = 1 draws
    // the left half of the rectangle with the left half of the texture.
    draw_texture_rect_uv(x1 + w * f1, y1 + h * g1, x1 + w * f2, y1 + h * g2, f1, 1 - g1, f2, 1 - g2, colour,
                         texture);
}

void draw_texture_rect_clipped(float X1, float Y1, float X2, float Y2, float x1, float y1, float x2, float y2,
                               uint32_t colour, gfx::texture* texture) {
    if (!d3d_device)
        return;
    const float w = X2 - X1, h = Y2 - Y1;
    // X1..Y2 is the whole rectangle the texture spans and x1..y2 the part drawn, so texture
    // coordinates scale with position: whole 0..10 and part 2..5 give u 0.2..0.5; a zero width or
    // height gives 0.
    const float u1 = w != 0 ? (x1 - X1) / w : 0, u2 = w != 0 ? (x2 - X1) / w : 0;
    const float v1 = h != 0 ? 1 - (y1 - Y1) / h : 0, v2 = h != 0 ? 1 - (y2 - Y1) / h : 0;
    // Clamping keeps edge texels from wrapping in across the cut edges; afterwards both axes are
    // set to wrap, whatever they were before.
    d3d_device->set_sampler_state(0, gfx::samp_addressu, gfx::tadd_clamp);
    d3d_device->set_sampler_state(0, gfx::samp_addressv, gfx::tadd_clamp);
    draw_texture_rect_uv(x1, y1, x2, y2, u1, v1, u2, v2, colour, texture);
    d3d_device->set_sampler_state(0, gfx::samp_addressu, gfx::tadd_wrap);
    d3d_device->set_sampler_state(0, gfx::samp_addressv, gfx::tadd_wrap);
}

void draw_texture_rotated(float x, float y, float r, float angle, uint32_t colour, gfx::texture* texture) {
    gui_textured_vertex v[6];
    submit_textured(draw2d::texture_rotated(v, x, y, r, angle, colour), v, texture);
}

bool text_box_layout(float x1, float y1, float x2, float y2, const char* text, float scale_x, float scale_y,
                     int32_t font_number, uint32_t flags, gui_text_layout& out) {
    // Fails, leaving out untouched, for a bad font number or null text.
    font* f = gui_font(font_number);
    if (!f || !text)
        return false;
    // In a window drawn smaller than its size, from the smaller sizes of
    // the face.
    f = zoomed_font(f, text_zoom(gui_text_scale_y));
    // Reset so that fields not set below keep their default values.
    out = gui_text_layout{};
    out.f = f;
    out.text = text;
    out.x = x1, out.y = y1, out.box_x = x2, out.box_y = y2;
    out.flags = flags;
    // The final scales combine the caller's scale with the global text scale.
    out.scale_x = scale_x * gui_text_scale_x;
    out.scale_y = scale_y * gui_text_scale_y;
    // Text already marked for wrapping is laid out by the font as given, with no fitting.
    if (flags & text_wrap)
        return true;
    // A one-line text is fitted into its box, over several lines where
    // it still does not fit and the box is high enough.
    const float width = std::fabs(x2 - x1);
    const text_fit fit = fit_text(f, text, width, out.scale_x);
    // A null font from fit_text means the zoomed font is kept.
    out.f = fit.f ? fit.f : f;
    if (!fit.fits) {
        const float line = line_height_units(f, out.scale_y);
        const int lines = line > 0 ? static_cast<int>(std::fabs(y2 - y1) / line + 1e-4f) : 0;
        if (lines >= 2)
            if (font* wrapped = fit_wrapped_text(f, text, width, lines, out.scale_x)) {
                out.f = wrapped;
                out.flags |= text_wrap;
            }
    }
    return true;
}

void draw_text_box_font(float x1, float y1, float x2, float y2, const char* text, uint32_t colour, float scale_x,
                        float scale_y, int32_t font_number, uint32_t flags) {
    gui_text_layout l;
    // Nothing is drawn when the layout fails.
    if (text_box_layout(x1, y1, x2, y2, text, scale_x, scale_y, font_number, flags, l))
        l.f->draw_text_in_box(l.x, l.y, l.box_x, l.box_y, l.text, l.flags, 0, 0, l.scale_x, l.scale_y, colour);
}

void draw_text_box(float x1, float y1, float x2, float y2, const char* text, float red, float green, float blue,
                   float alpha, uint8_t bold, uint32_t flags) {
    // bold picks font 1 and otherwise font 0, at unit scale.
    draw_text_box_font(x1, y1, x2, y2, text, draw2d::pack_colour(red, green, blue, alpha), 1, 1, bold ? 1 : 0,
                       flags);
}

void draw_text_box_sized(float x1, float y1, float x2, float y2, const char* text, uint32_t colour, float size,
                         uint8_t bold, uint32_t flags) {
    // size sets the x scale to 0.75 times and the y scale to 0.56 times itself: size 2 gives 1.5
    // by 1.12.
    draw_text_box_font(x1, y1, x2, y2, text, colour, size * 0.75f, size * 0.56f, bold ? 1 : 0, flags);
}

float hint_box_right(float x1, float x2, const char* text) {
    // The text at its size with 0.02 on each side, as the drawing snaps it.
    const float need = text_width_units(gui_font(0), text, gui_text_scale_x) + 0.04f + 2 * gui_pixel_size_x;
    // Only widens the box, never narrows it below x2.
    return std::max(x2, x1 + need);
}

void draw_hint_box(float x1, float y1, float x2, float y2, const char* text) {
    // The text scale is refreshed first so the width measured in hint_box_right uses the current
    // value.
    update_text_scale();
    x2 = hint_box_right(x1, x2, text);
    // Fill, outline and then text, so each layer is drawn over the one before.
    fill_rect_solid(x1, y1, x2, y2, 0xC0FFFF80);
    draw_rect_outline(x1, y1, x2, y2, 0xC0000000);
    draw_text_box(x1, y1, x2, y2, text, 0, 0, 0, 1, 0, 1);
}
