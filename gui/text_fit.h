#pragma once
#include <cstddef>
#include <cstdint>

struct font;

// Fitting a text into its box on the windows' fonts. A text too wide for
// its box is drawn from a smaller size of its own face, each size rendered
// for itself and drawn texel for texel, so that every glyph keeps its
// strokes; never from a face below the legible size. Where even that does
// not fit, the caller wraps the text or gives it more room.

// The smallest size, in points, a window text is drawn at: the windows'
// smallest font (font 5).
constexpr int32_t legible_font_points = 8;

// The smallest scale a window is drawn at: there its texts, drawn from the
// smaller sizes of their faces as the window shrinks, reach the legible
// size (8 of the windows' 10 points).
constexpr float smallest_window_scale = 0.8f;

// How much smaller than its own size a window is drawn, from the vertical
// text scale it draws with (1 for the windows on a cockpit panel's
// screens, which set the drawing scales and keep their texts' sizes).
float text_zoom(float scale_y);
// The font a text on f is drawn with in a window drawn zoom times its size:
// the largest of f's ladder no larger than f's size times the zoom (f
// itself at zoom 1 or more), never below the legible size.
font* zoomed_font(font* f, float zoom);

// The fonts a text on f may be drawn with, largest first: f itself, then
// the windows' fonts of the same face (numbered and step fonts) that are
// smaller, down to the legible size. The count written to out.
int text_font_ladder(font* f, font* out[], int capacity);

// The line height, in texels, of the smallest font of f's ladder: the
// lowest a line of text on f is drawn at one texel a pixel.
float legible_text_height(const font* f);

// The width of a one-line text on f at the horizontal text scale, in
// window units (the extent plus one texel for the part cut off).
float text_width_units(const font* f, const char* text, float scale_x);
// The height of one line on f at the vertical text scale, in window units.
float line_height_units(const font* f, float scale_y);

// The lines a text on f takes wrapped at `width` window units as text_wrap
// wraps it, at the horizontal text scale (at least 1).
int wrapped_line_count(const font* f, const char* text, float width, float scale_x);

// The first line of a text on f wrapped at `width` window units as the
// drawing wraps it: its length (without the blank it breaks at) and, in
// *next, where the next line starts.
size_t first_wrapped_line(const font* f, const char* text, float width, float scale_x, size_t* next);

// The font a one-line text is drawn with in a box `width` window units
// wide: the largest of f's ladder on which it fits (a pixel's snap kept
// free at each side), else the smallest, with fits false.
struct text_fit {
    font* f = nullptr;
    bool fits = false;
};
text_fit fit_text(font* f, const char* text, float width, float scale_x);

// The largest font of f's ladder on which the text, wrapped at `width`
// window units, takes at most `lines` lines; null when none does.
font* fit_wrapped_text(font* f, const char* text, float width, int lines, float scale_x);
