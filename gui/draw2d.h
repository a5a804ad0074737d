#pragma once
#include <cstdint>

#include "gui/window.h"

namespace gfx {
class texture;
}
struct font;

// Immediate-mode 2D drawing over the 3D view: each call builds its vertices
// on the spot and issues one user-pointer draw (the tab shape two). Nothing
// is kept between calls and nothing is allocated: untextured vertices go
// into one shared 256-vertex scratch array, textured ones onto the stack.
//
// Coordinates pass through the device's current transforms, which the
// caller sets. In the GUI pass -1..1 on both axes covers 640 x 480 screen
// pixels centred on the viewport, y upwards; one screen pixel is
// gui_pixel_size_x by gui_pixel_size_y (2/640 x 2/480). Because both axes
// span 2 units on a 4:3 screen, circles and rings multiply their x offsets
// by 0.75, and darts, heading markers, rotated textures and the tick ring
// multiply their y offsets by 4/3. Angles are radians; colours ARGB.
//
// No call sets a render state other than the vertex format, the texture of
// stage 0 (textured calls, reset to none after) and the addressing of the
// clipped texture call; depth, lighting, culling, fog and blending are the
// caller's.

constexpr uint32_t gui_vertex_format = 0x42;           // XYZ | DIFFUSE
constexpr uint32_t gui_textured_vertex_format = 0x142;  // XYZ | DIFFUSE | TEX1
constexpr int gui_scratch_vertices = 256;
// Segment counts beyond the scratch array are clamped to these.
constexpr float max_circle_segments = 128;
constexpr float max_disc_segments = 85;
constexpr float max_ring_segments = 127;
constexpr float round_x_factor = 0.75f;          // circles and rings
constexpr float round_y_factor = 1.3333334f;     // darts, markers, rotated textures, tick ring

struct gui_vertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(gui_vertex) == 16);
struct gui_textured_vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(gui_textured_vertex) == 24);

// What a builder wrote: the vertices, the primitive type and the number of
// primitives (none drawn when it is 0 or less).
struct gui_primitive {
    uint32_t type = 0;
    int32_t count = 0;
    int32_t vertices = 0;
};

// ---- vertex builders: the pure part of each call (tests use them too). The
// untextured ones write at most gui_scratch_vertices vertices.
namespace draw2d {
gui_primitive cross_3d(gui_vertex* v, float x, float y, float z, float half, uint32_t colour);
gui_primitive chevron(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t colour);
gui_primitive circle_outline(gui_vertex* v, float cx, float cy, float r, uint32_t colour, float segments,
                             float start);
gui_primitive disc(gui_vertex* v, float cx, float cy, float r, uint32_t colour, float segments, float start);
gui_primitive crosshair(gui_vertex* v, float x1, float y1, float x2, float y2, float dx, float dy,
                        uint32_t colour);
gui_primitive plus(gui_vertex* v, float x, float y, float hw, float hh, uint32_t colour);
// which: 0 apex toward y1, 1 toward y2, 2 toward x1, 3 toward x2.
gui_primitive triangle(gui_vertex* v, int which, float x1, float y1, float x2, float y2, uint32_t colour,
                       bool inset);
gui_primitive rect_outline(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t colour);
gui_primitive rect_gradient(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
gui_primitive bevel(gui_vertex* v, float x1, float y1, float x2, float y2, bool swap, uint32_t c1, uint32_t c2);
// The tab's two draws: the filled trapezoid into v, the outline into outline.
gui_primitive tab_fill(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
gui_primitive tab_outline(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t colour);
gui_primitive x_mark(gui_vertex* v, float x1, float y1, float x2, float y2, uint32_t colour);
gui_primitive dart(gui_vertex* v, float x, float y, float r, float angle, uint32_t colour, bool filled);
gui_primitive heading_marker(gui_vertex* v, float x, float y, float r, float angle, uint32_t colour);
gui_primitive ring(gui_vertex* v, float cx, float cy, float r1, float r2, uint32_t colour, float segments,
                   float start);
gui_primitive tick_ring(gui_vertex* v, float x, float y, float r, uint32_t colour);
// Textured quads (two triangles, six vertices).
gui_primitive texture_quad(gui_textured_vertex* v, float x1, float y1, float x2, float y2, float u1, float v1,
                           float u2, float v2, uint32_t colour);
gui_primitive texture_rotated(gui_textured_vertex* v, float x, float y, float r, float angle, uint32_t colour);
// ARGB from floats 0..1, each channel truncated from value x 255.
uint32_t pack_colour(float r, float g, float b, float a);
}  // namespace draw2d

// The shared scratch array of the untextured calls.
extern gui_vertex gui_scratch[gui_scratch_vertices];

// ---- the drawing calls --------------------------------------------------------
void draw_cross_3d(float x, float y, float z, float half, uint32_t colour);
void draw_chevron(float x1, float y1, float x2, float y2, uint32_t colour);
void draw_circle_outline(float cx, float cy, float r, uint32_t colour, float segments, float start_angle);
void fill_disc(float cx, float cy, float r, uint32_t colour, float segments, float start_angle);
void draw_crosshair(float x1, float y1, float x2, float y2, float dx, float dy, uint32_t colour);
void draw_plus(float x, float y, float half_w, float half_h, uint32_t colour);
void draw_triangle_y1(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t inset);
void draw_triangle_y2(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t inset);
void draw_triangle_x1(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t inset);
void draw_triangle_x2(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t inset);
void draw_rect_outline(float x1, float y1, float x2, float y2, uint32_t colour);
void fill_rect_solid(float x1, float y1, float x2, float y2, uint32_t colour);
void fill_rect_gradient(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void draw_bevel_rect(float x1, float y1, float x2, float y2, uint8_t swap, uint32_t colour1, uint32_t colour2);
void draw_tab_shape(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t outline);
void draw_x_mark(float x1, float y1, float x2, float y2, uint32_t colour);
void draw_dart(float x, float y, float r, float angle, uint32_t colour);
void fill_dart(float x, float y, float r, float angle, uint32_t colour);
void draw_heading_marker(float x, float y, float r, float angle, uint32_t colour);
void fill_ring(float cx, float cy, float r1, float r2, uint32_t colour, float segments, float start_angle);
void draw_tick_ring(float x, float y, float r, uint32_t colour);
void draw_texture_rect_uv(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2,
                          uint32_t colour, gfx::texture* texture);
// The whole texture, its top row along y2.
void draw_texture_rect(float x1, float y1, float x2, float y2, uint32_t colour, gfx::texture* texture);
void draw_texture_rect_part(float x1, float y1, float x2, float y2, float f1, float g1, float f2, float g2,
                            uint32_t colour, gfx::texture* texture);
// The part x1..x2, y1..y2 of a texture stretched over X1..X2, Y1..Y2, with
// clamped addressing (wrap again after).
void draw_texture_rect_clipped(float X1, float Y1, float X2, float Y2, float x1, float y1, float x2, float y2,
                               uint32_t colour, gfx::texture* texture);
void draw_texture_rotated(float x, float y, float r, float angle, uint32_t colour, gfx::texture* texture);

// The layout draw_text_box_font draws with: a one-line text fitted into
// its box (gui/text_fit.h: a smaller size of its face, over several lines
// where even the smallest does not fit and the box is high enough), a
// wrapped one as given. False (nothing drawn) for a font number above 5.
bool text_box_layout(float x1, float y1, float x2, float y2, const char* text, float scale_x, float scale_y,
                     int32_t font_number, uint32_t flags, gui_text_layout& out);
// The width a check box (kind 8) keeps at its right end for its box.
constexpr float check_box_room = 0.08f;

// Text fitted into a box (outside a font batch) on font 1 (bold) or 0, at
// the GUI text scale; the flags go to the font unchanged.
void draw_text_box(float x1, float y1, float x2, float y2, const char* text, float red, float green, float blue,
                   float alpha, uint8_t bold, uint32_t flags);
// The same with an ARGB colour; glyphs size x 0.75 wide and size x 0.56 high.
void draw_text_box_sized(float x1, float y1, float x2, float y2, const char* text, uint32_t colour, float size,
                         uint8_t bold, uint32_t flags);
// On font 0..5 (any other number draws nothing), scales times the text scale.
void draw_text_box_font(float x1, float y1, float x2, float y2, const char* text, uint32_t colour, float scale_x,
                        float scale_y, int32_t font_number, uint32_t flags);
// The right end a note box from x1 to x2 takes for its text: x2, or
// further right as far as the text needs at its size (at the current
// text scale).
float hint_box_right(float x1, float x2, const char* text);
// A note box: pale yellow, black frame and black centred text, reaching
// to hint_box_right.
void draw_hint_box(float x1, float y1, float x2, float y2, const char* text);
