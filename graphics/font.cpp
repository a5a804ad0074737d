/*
 * Rasterises a font face into a glyph texture and turns text into textured triangles in a dynamic
 * vertex buffer. render_font_glyphs makes a glyph sheet and 16-bit A4R4G4B4 texels, take_glyphs
 * stores them in the font, and init_device_objects uploads them as the glyph texture, while
 * restore_device_objects makes the vertex buffer and the two state blocks. Text is drawn either
 * inside a batch (begin_batch, then draw_text or draw_text_scaled, then end_batch) or on its own
 * with draw_text_in_box, which refuses to run while a batch is open. place_text lays out lines
 * through next_line and writes six vertices per glyph, flushing a full buffer through
 * flush_full_buffer; draw_buffer swaps in the font's states around the draw and tells
 * gui_draw_watch.
 */
#include "graphics/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/draw_watch.h"
#include "platform/gfx.h"
#include "platform/glyphs.h"
#include "platform/text.h"

draw_watch* gui_draw_watch = nullptr;
// place_text snaps a text's start to the centre of a pixel of this size; zero or negative turns
// snapping off on that axis.
float gui_pixel_size_x = 0.001f;
float gui_pixel_size_y = 0.001f;

namespace {

// Glyph textures never grow past this side however large the device allows:
// 224 glyphs of any sensible size fit well within it.
constexpr uint32_t largest_glyph_texture = 4096;

// a x b / c rounded to the nearest integer, halves away from zero.
int32_t mul_div(int32_t a, int32_t b, int32_t c) {
    // A zero divisor gives 0 rather than dividing.
    if (c == 0)
        return 0;
    // The product is formed in 64 bits so that large heights times dpi cannot overflow.
    int64_t n = static_cast<int64_t>(a) * b;
    int64_t d = c;
    bool negative = (n < 0) != (d < 0);
    n = n < 0 ? -n : n;
    d = d < 0 ? -d : d;
    // Adding half the divisor before dividing rounds to nearest: 3 x 1 / 2 = 1.5 gives (6 + 2) / 4
    // = 2, and a negative sign is put back afterwards, giving -2 for -1.5.
    int64_t q = (2 * n + d) / (2 * d);
    return static_cast<int32_t>(negative ? -q : q);
}

void put_vertex(font_vertex* v, float x, float y, uint32_t colour, float u, float tv) {
    v->x = x;
    v->y = y;
    v->z = 0.0f;
    v->colour = colour;
    v->u = u;
    v->v = tv;
}

}  // namespace

font_texture_choice choose_font_texture(int32_t height, int32_t max_texture_size) {
    font_texture_choice c;
    // Example: height 30 picks 512; with max_texture_size 256 the side becomes 256 and size_factor
    // 0.5, which shrinks the glyph pixels in proportion. Zero or negative max means no limit.
    c.side = height > 40 ? 1024 : height > 20 ? 512 : 256;
    c.size_factor = 1.0f;
    if (max_texture_size > 0 && static_cast<uint32_t>(max_texture_size) < c.side) {
        c.size_factor = static_cast<float>(max_texture_size) / static_cast<float>(c.side);
        c.side = static_cast<uint32_t>(max_texture_size);
    }
    return c;
}

int32_t font_pixel_height(int32_t height, float size_factor) {
    // The dpi is truncated after scaling; a negative height gives the same size as its positive
    // value through the absolute value.
    int32_t dpi = static_cast<int32_t>(static_cast<float>(font_logical_dpi) * size_factor);
    // Example: with a scaled dpi of 96, height 12 gives 12 x 96 / 72 = 16 pixels; anything that
    // rounds below 1 becomes 1.
    int32_t px = std::abs(mul_div(height, dpi, 72));
    return px < 1 ? 1 : px;
}

uint16_t glyph_texel(uint8_t coverage) {
    // Only the top four bits of coverage survive as the alpha nibble, and a visible texel has all
    // colour bits set. Examples: coverage 0xFF gives 0xFFFF, 0x80 gives 0x8FFF, and anything below
    // 0x10 gives 0.
    uint16_t a = coverage >> 4;
    return a == 0 ? 0 : static_cast<uint16_t>(a * 0x1000 + 0x0FFF);
}

font::font(const char* face_name, int32_t h, uint32_t f) : height(h), flags(f) {
    // A null face name is stored as an empty face, and the copy is bounded by the face buffer.
    plat::copy_bounded(face, face_name ? face_name : "");
}

font_glyphs render_font_glyphs(const char* face, int32_t height, uint32_t flags, int32_t max_texture_size) {
    font_glyphs g;
    font_texture_choice choice = choose_font_texture(height, max_texture_size);
    g.size_factor = choice.size_factor;
    // With no usable side made stays false and take_glyphs leaves the font with no glyphs.
    if (choice.side < 1)
        return g;
    g.made = true;
    // The side may grow up to 4096 or the device's limit, whichever is smaller.
    uint32_t limit = largest_glyph_texture;
    if (max_texture_size > 0 && static_cast<uint32_t>(max_texture_size) < limit)
        limit = static_cast<uint32_t>(max_texture_size);

    // Only the bold, italic and fixed-pitch bits choose the face file.
    const std::string file =
        plat::glyph_face_file(face ? face : "", flags & (font_bold | font_italic | font_fixed_pitch));
    uint32_t side = choice.side;
    int32_t pixels = font_pixel_height(height, g.size_factor);
    plat::glyph_sheet sheet;
    plat::glyph_status status;
    // When the sheet does not fit, the texture side doubles while it stays within the limit; after
    // that the pixel size shrinks by a tenth (at least one pixel) until it reaches 1. Example:
    // side 512, limit 1024, 40 pixels: first 1024, then 36, 32 and so on; any status other than
    // too_big ends the loop.
    for (;;) {
        status = plat::render_glyph_sheet(file, pixels, side, sheet);
        if (status != plat::glyph_status::too_big)
            break;
        if (side * 2 <= limit) {
            side *= 2;
        } else if (pixels > 1) {
            int32_t smaller = pixels * 9 / 10;
            pixels = smaller < pixels ? smaller : pixels - 1;
        } else {
            break;
        }
    }

    g.side = side;
    char note[256];
    // A failed face still counts as made: the font gets a fully transparent side x side texture
    // and all-zero glyph rectangles, and the note is logged.
    if (status != plat::glyph_status::ok) {
        // A blank texture: nothing the face could draw.
        std::snprintf(note, sizeof note, "Font %s %d: no glyphs (%s)", face ? face : "", static_cast<int>(height),
                      file.empty() ? "no face file" : file.c_str());
        g.note = note;
        g.texels.assign(static_cast<size_t>(side) * side, 0);
        return g;
    }
    // A note is logged whenever the texture side or pixel size ended up different from the first
    // choice.
    if (side != choice.side || pixels != font_pixel_height(height, g.size_factor)) {
        std::snprintf(note, sizeof note, "Font %s %d: glyphs of %d pixels on a %u texture", face ? face : "",
                      static_cast<int>(height), static_cast<int>(pixels), side);
        g.note = note;
    }

    for (int i = 0; i < font_glyph_count; ++i) {
        g.glyphs[i].left_u = sheet.cells[i].left_u;
        g.glyphs[i].top_v = sheet.cells[i].top_v;
        g.glyphs[i].right_u = sheet.cells[i].right_u;
        g.glyphs[i].bottom_v = sheet.cells[i].bottom_v;
    }
    // Each 8-bit coverage value becomes one 16-bit texel through glyph_texel.
    g.texels.resize(sheet.alpha.size());
    std::transform(sheet.alpha.begin(), sheet.alpha.end(), g.texels.begin(), glyph_texel);
    return g;
}

bool font_glyphs_serve_device(int32_t max_texture_size) {
    // With a device limit of 4096 or more, or none, choose_font_texture never shrinks and the
    // growth limit is 4096 either way, so glyphs rendered ahead with no limit are identical to
    // ones rendered for this device.
    return max_texture_size <= 0 || static_cast<uint32_t>(max_texture_size) >= largest_glyph_texture;
}

bool font::take_glyphs(font_glyphs&& g, std::vector<uint16_t>& texels) {
    // Rectangles and texels are cleared first, so a glyph set that was not made leaves the font
    // with none; size_factor is still taken over.
    for (glyph_rect& r : glyphs)
        r = glyph_rect{};
    size_factor = g.size_factor;
    texels.clear();
    if (!g.made)
        return false;
    if (!g.note.empty())
        log_printf("%s", g.note.c_str());
    texture_width = g.side;
    texture_height = g.side;
    // The rectangles are copied, while the texels are moved out to the caller for upload.
    std::copy(std::begin(g.glyphs), std::end(g.glyphs), std::begin(glyphs));
    texels = std::move(g.texels);
    return true;
}

bool font::build_glyphs(int32_t max_texture_size, std::vector<uint16_t>& texels) {
    return take_glyphs(render_font_glyphs(face, height, flags, max_texture_size), texels);
}

namespace {

// One line of a text as the placement lays it out: the bytes [begin, end)
// are drawn on it, next is where the following line starts, width is the
// line's width in texels and more tells whether another line follows.
struct text_line {
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    const unsigned char* next = nullptr;
    float width = 0;
    bool more = false;
};

// The line that starts at p. A line feed ends it; with a limit above 0 (in
// texels) a line that would grow wider ends before the word that passes
// the limit, at the blank before it, which is not drawn; a word wider than
// a whole line is broken where it passes. Other control bytes take no room.
text_line next_line(const font& f, const unsigned char* p, float limit) {
    // Widths here are in texels: each glyph's u span times the texture width.
    const float tw = static_cast<float>(f.texture_width);
    text_line l;
    l.begin = p;
    // A blank is recorded only once the line has some width, so leading spaces never become break
    // points.
    const unsigned char* blank = nullptr;  // the last blank after a glyph of the line
    float before_blank = 0;
    for (const unsigned char* q = p;; ++q) {
        // A zero byte ends the text: next equals end and more is false.
        if (*q == 0) {
            l.end = l.next = q;
            return l;
        }
        // A line feed always sets more, so "a\n" measures as two lines, the second empty.
        if (*q == 10) {
            l.end = q;
            l.next = q + 1;
            l.more = true;
            return l;
        }
        // Control bytes below the first glyph take no room and are never drawn.
        if (*q < font_first_char)
            continue;
        const glyph_rect& r = f.glyphs[*q - font_first_char];
        const float w = (r.right_u - r.left_u) * tw;
        // The break is tested only when the line already has width, so the first glyph of a line
        // always fits, even if it is wider than the limit. Example: limit 45, glyphs 10 wide, "ab
        // cd": at d the width would reach 50, so the line ends at the blank with width 20 and the
        // next line starts at c.
        if (limit > 0 && l.width > 0 && l.width + w > limit) {
            // A space that would overflow ends the line itself and is skipped.
            if (*q == ' ') {
                l.end = q;
                l.next = q + 1;
            } else if (blank) {
                l.end = blank;
                l.next = blank + 1;
                l.width = before_blank;
            } else {
                // With no blank to break at, the word is cut before the glyph that overflowed, and
                // that glyph starts the next line.
                l.end = l.next = q;
            }
            // A wrap that lands on the end of the text reports no further line.
            l.more = *l.next != 0;
            return l;
        }
        if (*q == ' ' && l.width > 0) {
            blank = q;
            before_blank = l.width;
        }
        l.width += w;
    }
}

}  // namespace

size_t font::first_line(const char* text, float wrap_limit, size_t* next) const {
    // Null text is treated as empty: both lengths are 0.
    if (!text) {
        if (next)
            *next = 0;
        return 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const text_line l = next_line(*this, p, wrap_limit);
    if (next)
        *next = static_cast<size_t>(l.next - p);
    return static_cast<size_t>(l.end - p);
}

plat::result font::get_text_extent(const char* text, text_extent* out) const {
    return get_text_extent(text, out, 0);
}

plat::result font::get_text_extent(const char* text, text_extent* out, float wrap_limit) const {
    if (text == nullptr || out == nullptr)
        return plat::e_fail;
    const glyph_rect& space = glyphs[0];
    // Line height is the first glyph's v span in texels.
    const float line_height = (space.bottom_v - space.top_v) * static_cast<float>(texture_height);
    float h = 0, widest = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        const text_line l = next_line(*this, p, wrap_limit);
        widest = std::max(widest, l.width);
        h += line_height;
        if (!l.more)
            break;
        p = l.next;
    }
    // Width and height are truncated to whole texels. Example: three lines of 16 texels give cy
    // 48, and empty text still gives one line height.
    out->cx = static_cast<int32_t>(widest);
    out->cy = static_cast<int32_t>(h);
    return plat::ok;
}

void font::place_text(glyph_batch& batch, text_placement mode, float x, float y, float box_x, float box_y,
                      const char* text, uint32_t text_flags, float dx, float dy, float scale_x, float scale_y,
                      uint32_t colour, text_view view) const {
    // Nothing is placed without a buffer, text or a view of positive size.
    if (batch.vertices == nullptr || text == nullptr || !(view.width > 0) || !(view.height > 0))
        return;
    const bool scaled = mode == text_placement::scaled;
    const float wv = view.width, hv = view.height;

    // Start on a pixel's centre.
    const float px = gui_pixel_size_x, py = gui_pixel_size_y;
    // Example: with a pixel size of 0.01, x = 0.123 becomes 0.12 + 0.005 = 0.125.
    if (px > 0)
        x = x - std::fmod(x, px) + px / 2;
    if (py > 0)
        y = y - std::fmod(y, py) + py / 2;

    // The clip box is the rectangle between the start point and the box corner, in either order; y
    // grows upwards, so lines are laid out downwards.
    const float clip_left = std::min(x, box_x), clip_right = std::max(x, box_x);
    const float clip_bottom = std::min(y, box_y), clip_top = std::max(y, box_y);

    const float tw = static_cast<float>(texture_width), th = static_cast<float>(texture_height);
    const glyph_rect& space = glyphs[0];
    // Texels become window units by doubling and dividing by the view size, as the view spans two
    // units on each axis.
    const float line_height = (space.bottom_v - space.top_v) * 2 * th * scale_y / hv;
    // Window units per texel across.
    const float unit_x = 2 * scale_x / wv;

    // Horizontal centring and wrapping apply only in boxed mode; scaled text ignores the flags.
    const bool centred = !scaled && (text_flags & text_centred);
    const bool wrap = !scaled && (text_flags & text_wrap) && unit_x > 0;
    if (!scaled) {
        // The dx, dy offset is used only for text that is not centred in either direction.
        if (!(text_flags & (text_centred | text_centred_vertically))) {
            x += dx;
            y += dy;
        }
    }
    // Lines wrap at the box's right edge; centred lines in the whole box.
    const float wrap_limit = wrap ? (clip_right - (centred ? clip_left : x)) / unit_x : 0;
    // Example: y -0.5 and box_y 0.5 give a midpoint of 0; two lines of 0.1 make a block of 0.2, so
    // the first foot goes to 0 + 0.1 - 0.1 = 0 and the second to -0.1.
    if (!scaled && (text_flags & (text_centred | text_centred_vertically))) {
        // The block of lines is centred: the first line's foot sits one
        // line below the block's top.
        text_extent ext;
        get_text_extent(text, &ext, wrap_limit);
        const float block = static_cast<float>(ext.cy) * 2 * scale_y / hv;
        y = (y + box_y) / 2 + block / 2 - line_height;
    }
    // Taken after any offset, so an uncentred text's centre includes dx.
    const float centre_x = (x + box_x) / 2;

    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        const text_line l = next_line(*this, p, wrap ? wrap_limit : 0);
        // Each centred line in the middle of the box.
        float gx = centred ? centre_x - l.width * unit_x / 2 : x;
        for (const unsigned char* q = l.begin; q < l.end; ++q) {
            const unsigned char b = *q;
            if (b < font_first_char)
                continue;
            const glyph_rect& r = glyphs[b - font_first_char];
            // Glyph size in window units from its texel size and the scale.
            const float w = (r.right_u - r.left_u) * 2 * tw * scale_x / wv;
            const float h = (r.bottom_v - r.top_v) * 2 * th * scale_y / hv;
            bool emit;
            if (scaled) {
                // Scaled text is never clipped; glyphs stop being written once the batch reaches
                // its vertex limit, though the pen keeps advancing.
                emit = batch.triangles * 3 < font_batch_vertex_limit;
            } else {
                const float cx = gx + w / 2, cy = y + h / 2;
                // A boxed glyph is written only when its centre lies inside the clip box, so
                // glyphs straddling the edge may still show.
                emit = cx >= clip_left && cx <= clip_right && cy >= clip_bottom && cy <= clip_top;
            }
            if (emit) {
                // A buffer that can't take six more vertices ends the text here.
                if (batch.triangles * 3 + 6 > font_buffer_vertices)
                    return;  // no room and nothing drew the buffer: stop rather than overrun
                font_vertex* v = batch.vertices + batch.triangles * 3;
                // Two triangles: left-bottom, left-top, right-bottom, then right-top,
                // right-bottom, left-top; screen-up maps to the glyph's top_v.
                put_vertex(v + 0, gx, y, colour, r.left_u, r.bottom_v);
                put_vertex(v + 1, gx, y + h, colour, r.left_u, r.top_v);
                put_vertex(v + 2, gx + w, y, colour, r.right_u, r.bottom_v);
                put_vertex(v + 3, gx + w, y + h, colour, r.right_u, r.top_v);
                put_vertex(v + 4, gx + w, y, colour, r.right_u, r.bottom_v);
                put_vertex(v + 5, gx, y + h, colour, r.left_u, r.top_v);
                batch.triangles += 2;
                // In boxed mode a batch over its vertex limit is drawn at once through the flush
                // callback; with no callback, or a failed flush, the rest of the text is dropped.
                if (!scaled && batch.triangles * 3 > font_batch_vertex_limit) {
                    if (batch.flush == nullptr || !batch.flush(batch.context, batch))
                        return;
                }
            }
            // The pen moves on even for a glyph that was clipped, so the remaining glyphs keep
            // their places.
            gx += w;
        }
        if (!l.more)
            break;
        p = l.next;
        // Each next line goes one line height down.
        y -= line_height;
    }
}

// ---- device objects and drawing ---------------------------------------------

namespace {

// Only the stage-0 texture and its three filters are saved and set; every other state is left
// alone.
void capture_states(font_state_block& b) {
    b.texture = d3d_device->get_texture(0);
    b.min_filter = d3d_device->get_sampler_state(0, gfx::samp_minfilter);
    b.mag_filter = d3d_device->get_sampler_state(0, gfx::samp_magfilter);
    b.mip_filter = d3d_device->get_sampler_state(0, gfx::samp_mipfilter);
}

void apply_states(const font_state_block& b) {
    d3d_device->set_texture(0, b.texture);
    d3d_device->set_sampler_state(0, gfx::samp_minfilter, b.min_filter);
    d3d_device->set_sampler_state(0, gfx::samp_magfilter, b.mag_filter);
    d3d_device->set_sampler_state(0, gfx::samp_mipfilter, b.mip_filter);
}

text_view viewport_size() {
    const gfx::viewport& vp = d3d_device->get_viewport();
    return text_view{static_cast<float>(vp.width), static_cast<float>(vp.height)};
}

// The batch's full-buffer path: draw what the buffer holds and lock it
// again, discarding its contents.
bool flush_full_buffer(void* context, glyph_batch& batch) {
    font* f = static_cast<font*>(context);
    f->vertex_buffer->unlock();
    f->triangle_count = batch.triangles;
    f->draw_buffer();
    batch.triangles = 0;
    f->triangle_count = 0;
    void* p = nullptr;
    // The whole buffer is locked again with discard; a failed lock nulls the batch's vertices,
    // which place_into_buffer reads as the batch ending.
    if (!check_hresult(f->vertex_buffer->lock(0, 0, &p, gfx::lock_discard), "font", __LINE__) || p == nullptr) {
        batch.vertices = nullptr;
        return false;
    }
    batch.vertices = static_cast<font_vertex*>(p);
    return true;
}

}  // namespace

// The destructor releases both the per-reset objects and the glyph texture.
font::~font() { destroy(); }

void font::init_device_objects(font_glyphs* ready) {
    // A second set-up (after the view size changed) replaces the texture.
    delete_device_objects();
    // Rectangles are cleared first so any early return leaves a font that places no glyphs.
    for (glyph_rect& r : glyphs)
        r = glyph_rect{};
    if (d3d_device == nullptr)
        return;
    std::vector<uint16_t> texels;
    // Glyphs rendered ahead for no size limit are the ones this device's
    // limit gives when the limit is above every glyph texture.
    if (ready && font_glyphs_serve_device(max_texture_size)) {
        if (!take_glyphs(std::move(*ready), texels))
            return;
    } else if (!build_glyphs(max_texture_size, texels)) {
        return;
    }
    gfx::texture* t = nullptr;
    // One A4R4G4B4 level in the managed pool, sized to the glyph side.
    if (!check_hresult(d3d_device->create_texture(texture_width, texture_height, 1, 0, gfx::fmt_a4r4g4b4,
                                                  gfx::pool_managed, &t),
                       "font", __LINE__) ||
        t == nullptr) {
        // No texture: the font keeps no glyph rectangles.
        for (glyph_rect& r : glyphs)
            r = glyph_rect{};
        return;
    }
    gfx::locked_rect lr;
    // The copy runs only if the lock gives at least two bytes per texel a row; otherwise the
    // texture is kept with no glyph data.
    if (check_hresult(t->lock_rect(0, lr, 0), "font", __LINE__) && lr.bits != nullptr &&
        lr.pitch >= static_cast<int>(texture_width * 2)) {
        // Rows are copied one at a time because the locked pitch may be wider than the texel row.
        for (uint32_t y = 0; y < texture_height; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch),
                        texels.data() + static_cast<size_t>(y) * texture_width, texture_width * 2);
        t->unlock_rect(0);
    }
    glyph_texture = t;
    // init and restore may run in either order: when the state block already exists it is pointed
    // at the new texture here.
    if (font_state)
        font_state->texture = glyph_texture;
}

plat::result font::restore_device_objects() {
    // Objects still held from an earlier restore are released first.
    invalidate_device_objects();
    if (d3d_device == nullptr)
        return plat::e_fail;
    gfx::vertex_buffer* vb = nullptr;
    // The buffer is dynamic and write-only, in the default pool, so it must be let go before a
    // device reset and remade after.
    plat::result r = d3d_device->create_vertex_buffer(font_buffer_bytes, gfx::usage_writeonly | gfx::usage_dynamic,
                                                      0, gfx::pool_default, &vb);
    if (!check_hresult(r, "font", __LINE__))
        return r;
    vertex_buffer = vb;
    // saved_state is filled by each draw; font_state draws with point filtering and no mip-maps.
    saved_state = new font_state_block;
    font_state = new font_state_block;
    // Null if the glyph texture has not been made yet; init_device_objects fills it in later.
    font_state->texture = glyph_texture;
    font_state->min_filter = gfx::texf_point;
    font_state->mag_filter = gfx::texf_point;
    font_state->mip_filter = gfx::texf_none;
    return plat::ok;
}

void font::invalidate_device_objects() {
    if (vertex_buffer) {
        // A batch still open is unlocked before the buffer is released.
        if (write_ptr)
            vertex_buffer->unlock();
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    // With write_ptr null no batch remains open, so draw calls return until begin_batch.
    write_ptr = nullptr;
    triangle_count = 0;
    delete saved_state;
    saved_state = nullptr;
    delete font_state;
    font_state = nullptr;
}

void font::delete_device_objects() {
    if (glyph_texture) {
        glyph_texture->release();
        glyph_texture = nullptr;
    }
    // The state block's copy of the texture is cleared so a later draw does not bind the released
    // texture.
    if (font_state)
        font_state->texture = nullptr;
}

void font::destroy() {
    invalidate_device_objects();
    delete_device_objects();
}

// A non-null write_ptr marks an open batch; the buffer stays locked until end_batch.
plat::result font::begin_batch() {
    if (vertex_buffer == nullptr)
        return plat::e_fail;
    // Anything placed in an earlier open batch is dropped without drawing.
    if (write_ptr != nullptr)
        vertex_buffer->unlock();  // a batch left open is dropped
    write_ptr = nullptr;
    triangle_count = 0;
    void* p = nullptr;
    // The whole buffer is locked with discard, so earlier contents do not survive.
    if (!check_hresult(vertex_buffer->lock(0, 0, &p, gfx::lock_discard), "font", __LINE__) || p == nullptr)
        return plat::e_fail;
    write_ptr = static_cast<font_vertex*>(p);
    return plat::ok;
}

void font::draw_buffer() {
    // Nothing is drawn with no triangles or before restore_device_objects has made the state
    // blocks.
    if (triangle_count == 0 || saved_state == nullptr || font_state == nullptr)
        return;
    capture_states(*saved_state);
    apply_states(*font_state);
    // Linear filtering replaces the font's point filtering for this draw only; apply_states with
    // the saved block puts the previous filters back.
    if (filtered_draw) {
        d3d_device->set_sampler_state(0, gfx::samp_minfilter, gfx::texf_linear);
        d3d_device->set_sampler_state(0, gfx::samp_magfilter, gfx::texf_linear);
    }
    d3d_device->set_fvf(font_vertex_format);
    d3d_device->set_stream_source(0, vertex_buffer, 0, font_vertex_stride);
    check_hresult(d3d_device->draw_primitive(gfx::pt_trianglelist, 0, triangle_count), "font", __LINE__);
    apply_states(*saved_state);
    // The observer hears of the draw after it happened.
    if (gui_draw_watch)
        gui_draw_watch->text_drawn(*this);
}

void font::place_into_buffer(text_placement mode, float x, float y, float box_x, float box_y, const char* text,
                             uint32_t text_flags, float dx, float dy, float scale_x, float scale_y,
                             uint32_t colour) {
    // write_ptr is the next vertex; the buffer starts triangle_count
    // triangles before it.
    glyph_batch batch;
    // The batch's vertex pointer is rebuilt as the buffer's start, so place_text can count from
    // zero.
    batch.vertices = write_ptr - static_cast<size_t>(triangle_count) * 3;
    batch.triangles = triangle_count;
    batch.flush = flush_full_buffer;
    batch.context = this;
    place_text(batch, mode, x, y, box_x, box_y, text, text_flags, dx, dy, scale_x, scale_y, colour, viewport_size());
    // The flush unlocked the buffer but could not lock it again, so the batch is closed.
    if (batch.vertices == nullptr) {
        // The buffer could not be locked again: the batch is over.
        write_ptr = nullptr;
        triangle_count = 0;
        return;
    }
    if (gui_draw_watch) {
        // The glyphs of this text (those placed before a full buffer was
        // drawn on the way were drawn with it).
        const uint32_t from = batch.triangles >= triangle_count ? triangle_count : 0;
        gui_draw_watch->text_placed(*this, text, text_flags, batch.vertices + static_cast<size_t>(from) * 3,
                                    batch.triangles - from);
    }
    // write_ptr moves past the last triangle so the next text in the batch appends after it.
    triangle_count = batch.triangles;
    write_ptr = batch.vertices + static_cast<size_t>(triangle_count) * 3;
}

void font::draw_text(float x, float y, float box_x, float box_y, const char* text, uint32_t text_flags, float dx,
                     float dy, float scale_x, float scale_y, uint32_t colour) {
    // Works only inside an open batch; without begin_batch the call does nothing.
    if (vertex_buffer == nullptr || write_ptr == nullptr || d3d_device == nullptr)
        return;
    place_into_buffer(text_placement::boxed, x, y, box_x, box_y, text, text_flags, dx, dy, scale_x, scale_y,
                      colour);
}

void font::draw_text_scaled(float x, float y, const char* text, uint32_t colour, float scale_x, float scale_y) {
    if (vertex_buffer == nullptr || write_ptr == nullptr || d3d_device == nullptr)
        return;
    // The box corner is the start point and flags are 0: no offset, centring or wrapping, and the
    // scaled mode ignores the clip box.
    place_into_buffer(text_placement::scaled, x, y, x, y, text, 0, 0, 0, scale_x, scale_y, colour);
}

plat::result font::end_batch() {
    if (write_ptr == nullptr || vertex_buffer == nullptr)
        return plat::e_fail;
    // The buffer is unlocked before drawing, and write_ptr is nulled to close the batch.
    vertex_buffer->unlock();
    write_ptr = nullptr;
    draw_buffer();
    triangle_count = 0;
    return plat::ok;
}

void font::draw_text_in_box(float x, float y, float box_x, float box_y, const char* text, uint32_t text_flags,
                            float dx, float dy, float scale_x, float scale_y, uint32_t colour) {
    // Not inside an open batch: the buffer is the batch's.
    if (vertex_buffer == nullptr || write_ptr != nullptr || d3d_device == nullptr)
        return;
    // Empty or null text draws nothing and does not touch the buffer.
    if (text == nullptr || text[0] == '\0')
        return;
    // Each character places at most one glyph of six vertices: only that
    // much of the buffer is written, so only that much is handed to the
    // device (a long text takes the whole buffer and may draw it on the way).
    const size_t chars = strnlen(text, font_buffer_vertices / 6 + 1);
    // The character count is capped one past what the buffer can hold, so a long text locks the
    // whole buffer. Example: with a 600-vertex buffer, a 500-character text is counted as 101
    // characters, 606 vertices, and then limited to 600.
    const size_t vertices = std::min<size_t>(chars * 6, font_buffer_vertices);
    void* p = nullptr;
    // Only the bytes this text can fill are locked, with discard.
    if (!check_hresult(vertex_buffer->lock(0, static_cast<uint32_t>(vertices * font_vertex_stride), &p,
                                           gfx::lock_discard),
                       "font", __LINE__) ||
        p == nullptr)
        return;
    write_ptr = static_cast<font_vertex*>(p);
    triangle_count = 0;
    // Filtering is chosen per call and reset after the draw, so it never leaks into a batch.
    filtered_draw = (text_flags & text_filtered) != 0;
    place_into_buffer(text_placement::boxed, x, y, box_x, box_y, text, text_flags, dx, dy, scale_x, scale_y, colour);
    // A null write_ptr here means a relock failed on the way; the buffer is already unlocked and
    // nothing is left to draw.
    if (write_ptr != nullptr) {
        vertex_buffer->unlock();
        write_ptr = nullptr;
        draw_buffer();
    }
    filtered_draw = false;
    triangle_count = 0;
}
