#pragma once
#include <cstdint>

// What the 2D drawing puts on the screen, told to an observer as it
// happens: each text as its glyphs are placed, each text batch as it is
// drawn, and each 2D shape (fills, pictures, marks) as it is drawn. The
// vertices are those handed to the device: its transforms and viewport at
// the call place them on the screen. The program draws with no observer
// (null); the layout tests watch a frame with one.

struct font;
struct font_vertex;
namespace gfx {
class texture;
}

struct draw_watch {
    virtual ~draw_watch() = default;
    // A text placed on f with these text flags: its glyphs are the
    // triangles (two a glyph, six vertices) from `glyphs` on. They reach
    // the screen with f's next drawn batch (text_drawn).
    virtual void text_placed(const font& f, const char* text, uint32_t text_flags, const font_vertex* glyphs,
                             uint32_t triangles) = 0;
    // f drew what it had placed.
    virtual void text_drawn(const font& f) = 0;
    // A 2D shape drawn: `primitives` primitives of the device's type from
    // vertices `stride` bytes apart (x, y, z and the ARGB colour first),
    // textured with t (null: none).
    virtual void shape_drawn(uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride,
                             const gfx::texture* t) = 0;
};

extern draw_watch* gui_draw_watch;
