#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// Bitmap fonts: the characters 32 to 255 of a face rendered once into a
// square alpha texture, and text drawn as textured quads (two triangles a
// glyph) collected in a dynamic vertex buffer.
//
// Text coordinates are those of the on-screen windows: x and y run from -1
// to 1 across the viewport, y upwards. A glyph's size in these units is its
// size in texels x 2 x the scale / the viewport's width or height, so a
// scale of 1 draws glyphs texel for texel.

namespace gfx {
class texture;
class vertex_buffer;
}  // namespace gfx

// Face flags.
constexpr uint32_t font_bold = 1;
constexpr uint32_t font_italic = 2;
constexpr uint32_t font_fixed_pitch = 4;

// Text flags of font::draw_text and font::draw_text_in_box.
constexpr uint32_t text_centred = 1;           // centred in the box both ways, each line across
constexpr uint32_t text_filtered = 2;          // linear filtering (draw_text_in_box)
constexpr uint32_t text_centred_vertically = 4;
constexpr uint32_t text_wrap = 8;              // wrap at the box's right edge, between words where it can

constexpr int font_first_char = 32;
constexpr int font_glyph_count = 224;

// Vertex: position (z always 0), diffuse colour, one texture coordinate.
constexpr uint32_t font_vertex_format = 0x142;
constexpr uint32_t font_vertex_stride = 24;
constexpr uint32_t font_buffer_bytes = 288000;
constexpr uint32_t font_buffer_vertices = font_buffer_bytes / font_vertex_stride;  // 12000
// A batch is drawn once more than this many vertices are written.
constexpr uint32_t font_batch_vertex_limit = 11994;

struct font_vertex {
    float x, y, z;
    uint32_t colour;  // ARGB
    float u, v;
};
static_assert(sizeof(font_vertex) == font_vertex_stride);

// A glyph's cell in the glyph texture.
struct glyph_rect {
    float left_u = 0, top_v = 0, right_u = 0, bottom_v = 0;
};

struct text_extent {
    int32_t cx = 0, cy = 0;
};

// The size of one screen pixel in the window units, set by the gui whenever
// the view size changes; text start positions are snapped to it.
extern float gui_pixel_size_x;
extern float gui_pixel_size_y;

// Logical pixels per inch for the point-to-pixel conversion.
constexpr int32_t font_logical_dpi = 96;

// The glyph texture's side for a nominal height (256 up to 20 points, 512 up
// to 40, else 1024), and under a smaller device maximum the maximum with
// size factor = maximum / side. A maximum of 0 or less means "no limit".
struct font_texture_choice {
    uint32_t side = 256;
    float size_factor = 1.0f;
};
font_texture_choice choose_font_texture(int32_t height, int32_t max_texture_size);

// The em height in pixels of a nominal height at a size factor (at least 1).
int32_t font_pixel_height(int32_t height, float size_factor);

// A font's glyphs rendered apart from the font and the device, so that
// they can be made on another thread before the device exists: what
// font::build_glyphs sets, its texels, and the line it would log (empty
// when there is nothing to tell). made is false when no texture size could
// be chosen.
struct font_glyphs {
    bool made = false;
    uint32_t side = 0;
    float size_factor = 1.0f;
    glyph_rect glyphs[font_glyph_count] = {};
    std::vector<uint16_t> texels;
    std::string note;
};
// Renders a font's glyphs as font::build_glyphs does; touches no shared
// state (no log, no device), so any thread may call it.
font_glyphs render_font_glyphs(const char* face, int32_t height, uint32_t flags, int32_t max_texture_size);
// Whether glyphs rendered for max_texture_size 0 (no limit) are the ones a
// device with this largest texture side gets.
bool font_glyphs_serve_device(int32_t max_texture_size);

// Where placed glyphs go: a buffer of font_buffer_vertices vertices and the
// triangles written so far. flush draws the full buffer and sets triangles
// back to 0; it returns false when it could not, and placing stops.
struct glyph_batch {
    font_vertex* vertices = nullptr;
    uint32_t triangles = 0;
    bool (*flush)(void* context, glyph_batch& batch) = nullptr;
    void* context = nullptr;
};

// How font::place_text treats the box: boxed (alignment, wrap, clipping to
// the box, drawing the full buffer and going on) or scaled (no box: every
// glyph is emitted while the buffer has room).
enum class text_placement { boxed, scaled };

struct text_view {
    float width = 0, height = 0;  // viewport size in pixels
};

// The device states text drawing sets: the texture of stage 0 and the
// filters of sampler 0. A font holds two: the caller's, saved before it
// draws and put back after, and its own.
struct font_state_block {
    gfx::texture* texture = nullptr;
    uint32_t min_filter = 0, mag_filter = 0, mip_filter = 0;
};

struct font {
    char face[80] = {};
    int32_t height = 0;
    uint32_t flags = 0;
    gfx::texture* glyph_texture = nullptr;
    gfx::vertex_buffer* vertex_buffer = nullptr;
    uint32_t texture_width = 0, texture_height = 0;
    float size_factor = 1.0f;
    glyph_rect glyphs[font_glyph_count] = {};
    font_state_block* saved_state = nullptr;  // owned
    font_state_block* font_state = nullptr;   // owned
    font_vertex* write_ptr = nullptr;  // next vertex of the locked buffer
    uint32_t triangle_count = 0;
    bool filtered_draw = false;  // draw_text_in_box asked for linear filtering

    font(const char* face_name, int32_t height, uint32_t flags);
    ~font();
    font(const font&) = delete;
    font& operator=(const font&) = delete;

    // Device objects: the glyph texture (made at device set-up, kept over a
    // reset), the vertex buffer and the two state records (made again after
    // every reset).
    // ready: glyphs rendered ahead for no size limit (render_font_glyphs
    // with 0), used (moved from) when they serve the device; else, or when
    // null, the glyphs are rendered here.
    void init_device_objects(font_glyphs* ready = nullptr);
    plat::result restore_device_objects();
    void invalidate_device_objects();
    void delete_device_objects();
    void destroy();

    // Text drawing is bracketed: begin_batch, any number of draw_text and
    // draw_text_scaled, end_batch.
    plat::result begin_batch();
    void draw_text(float x, float y, float box_x, float box_y, const char* text, uint32_t text_flags, float dx,
                   float dy, float scale_x, float scale_y, uint32_t colour);
    void draw_text_scaled(float x, float y, const char* text, uint32_t colour, float scale_x, float scale_y);
    plat::result end_batch();
    // Draws at once, outside any batch.
    void draw_text_in_box(float x, float y, float box_x, float box_y, const char* text, uint32_t text_flags,
                          float dx, float dy, float scale_x, float scale_y, uint32_t colour);

    // The drawing steps behind those: place text into the locked buffer at
    // write_ptr, and draw the buffer's triangle_count triangles with the
    // font's states, the caller's saved before and put back after.
    void place_into_buffer(text_placement mode, float x, float y, float box_x, float box_y, const char* text,
                           uint32_t text_flags, float dx, float dy, float scale_x, float scale_y, uint32_t colour);
    void draw_buffer();

    // Renders the glyphs for a device whose largest texture side is
    // max_texture_size: sets the texture size, the size factor and the
    // glyph rectangles, and returns the texels (A4R4G4B4, white with the
    // glyph coverage as alpha, top row first). When the glyphs do not fit
    // the side the height chooses, the side is doubled up to the maximum,
    // and past it the glyphs are made smaller. A face that cannot be read
    // gives a blank texture and no rectangles. False only when no texture
    // size could be chosen.
    bool build_glyphs(int32_t max_texture_size, std::vector<uint16_t>& texels);
    // The same from glyphs rendered apart: sets the texture size, the size
    // factor and the rectangles, logs the glyphs' note and moves their
    // texels out.
    bool take_glyphs(font_glyphs&& g, std::vector<uint16_t>& texels);

    // Width of the widest line and the height of all lines, in texels.
    plat::result get_text_extent(const char* text, text_extent* out) const;
    // The same for the text wrapped as text_wrap wraps it at wrap_limit
    // texels (0 or less: only line feeds break lines).
    plat::result get_text_extent(const char* text, text_extent* out, float wrap_limit) const;

    // The first line of a text wrapped at wrap_limit texels as text_wrap
    // lays it out: its length in bytes (without the blank or line feed it
    // ends at) and, in *next, where the next line starts (the text's
    // length when none follows).
    size_t first_line(const char* text, float wrap_limit, size_t* next) const;

    // Places the text's glyphs into the batch (the layout behind the drawing
    // operations): start point (x, y), clip box corner (box_x, box_y), text
    // flags, offset (dx, dy) when not centred, scale, colour, viewport.
    void place_text(glyph_batch& batch, text_placement mode, float x, float y, float box_x, float box_y,
                    const char* text, uint32_t text_flags, float dx, float dy, float scale_x, float scale_y,
                    uint32_t colour, text_view view) const;
};

// Alpha coverage (0..255) to the glyph texture's texel: 4 bits of alpha
// over white, 0 where the coverage is below one step.
uint16_t glyph_texel(uint8_t coverage);
