#include "graphics/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/log.h"
#include "platform/glyphs.h"
#include "platform/text.h"

float gui_pixel_size_x = 0.001f;
float gui_pixel_size_y = 0.001f;

namespace {

// Glyph textures never grow past this side however large the device allows:
// 224 glyphs of any sensible size fit well within it.
constexpr uint32_t largest_glyph_texture = 4096;

// a x b / c rounded to the nearest integer, halves away from zero.
int32_t mul_div(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return 0;
    int64_t n = static_cast<int64_t>(a) * b;
    int64_t d = c;
    bool negative = (n < 0) != (d < 0);
    n = n < 0 ? -n : n;
    d = d < 0 ? -d : d;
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
    c.side = height > 40 ? 1024 : height > 20 ? 512 : 256;
    c.size_factor = 1.0f;
    if (max_texture_size > 0 && static_cast<uint32_t>(max_texture_size) < c.side) {
        c.size_factor = static_cast<float>(max_texture_size) / static_cast<float>(c.side);
        c.side = static_cast<uint32_t>(max_texture_size);
    }
    return c;
}

int32_t font_pixel_height(int32_t height, float size_factor) {
    int32_t dpi = static_cast<int32_t>(static_cast<float>(font_logical_dpi) * size_factor);
    int32_t px = std::abs(mul_div(height, dpi, 72));
    return px < 1 ? 1 : px;
}

uint16_t glyph_texel(uint8_t coverage) {
    uint16_t a = coverage >> 4;
    return a == 0 ? 0 : static_cast<uint16_t>(a * 0x1000 + 0x0FFF);
}

font::font(const char* face_name, int32_t h, uint32_t f) : height(h), flags(f) {
    plat::copy_bounded(face, face_name ? face_name : "");
}

bool font::build_glyphs(int32_t max_texture_size, std::vector<uint16_t>& texels) {
    texels.clear();
    for (glyph_rect& r : glyphs)
        r = glyph_rect{};
    font_texture_choice choice = choose_font_texture(height, max_texture_size);
    size_factor = choice.size_factor;
    if (choice.side < 1)
        return false;
    uint32_t limit = largest_glyph_texture;
    if (max_texture_size > 0 && static_cast<uint32_t>(max_texture_size) < limit)
        limit = static_cast<uint32_t>(max_texture_size);

    const std::string file = plat::glyph_face_file(face, flags & (font_bold | font_italic | font_fixed_pitch));
    uint32_t side = choice.side;
    int32_t pixels = font_pixel_height(height, size_factor);
    plat::glyph_sheet sheet;
    plat::glyph_status status;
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

    texture_width = side;
    texture_height = side;
    if (status != plat::glyph_status::ok) {
        // A blank texture: nothing the face could draw.
        log_printf("Font %s %d: no glyphs (%s)", face, height, file.empty() ? "no face file" : file.c_str());
        texels.assign(static_cast<size_t>(side) * side, 0);
        return true;
    }
    if (side != choice.side || pixels != font_pixel_height(height, size_factor))
        log_printf("Font %s %d: glyphs of %d pixels on a %u texture", face, height, static_cast<int>(pixels), side);

    for (int i = 0; i < font_glyph_count; ++i) {
        glyphs[i].left_u = sheet.cells[i].left_u;
        glyphs[i].top_v = sheet.cells[i].top_v;
        glyphs[i].right_u = sheet.cells[i].right_u;
        glyphs[i].bottom_v = sheet.cells[i].bottom_v;
    }
    texels.resize(sheet.alpha.size());
    std::transform(sheet.alpha.begin(), sheet.alpha.end(), texels.begin(), glyph_texel);
    return true;
}

plat::result font::get_text_extent(const char* text, text_extent* out) const {
    if (text == nullptr || out == nullptr)
        return plat::e_fail;
    const glyph_rect& space = glyphs[0];
    const float line_height = (space.bottom_v - space.top_v) * static_cast<float>(texture_height);
    float h = line_height, line = 0, widest = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == 10) {
            line = 0;
            h += line_height;
        } else if (*p >= font_first_char) {
            const glyph_rect& r = glyphs[*p - font_first_char];
            line += (r.right_u - r.left_u) * static_cast<float>(texture_width);
            widest = std::max(widest, line);
        }
    }
    out->cx = static_cast<int32_t>(widest);
    out->cy = static_cast<int32_t>(h);
    return plat::ok;
}

void font::place_text(glyph_batch& batch, text_placement mode, float x, float y, float box_x, float box_y,
                      const char* text, uint32_t text_flags, float dx, float dy, float scale_x, float scale_y,
                      uint32_t colour, text_view view) const {
    if (batch.vertices == nullptr || text == nullptr || !(view.width > 0) || !(view.height > 0))
        return;
    const bool scaled = mode == text_placement::scaled;
    const float wv = view.width, hv = view.height;

    // Start on a pixel's centre.
    const float px = gui_pixel_size_x, py = gui_pixel_size_y;
    if (px > 0)
        x = x - std::fmod(x, px) + px / 2;
    if (py > 0)
        y = y - std::fmod(y, py) + py / 2;

    const float clip_left = std::min(x, box_x), clip_right = std::max(x, box_x);
    const float clip_bottom = std::min(y, box_y), clip_top = std::max(y, box_y);

    const float tw = static_cast<float>(texture_width), th = static_cast<float>(texture_height);
    const glyph_rect& space = glyphs[0];
    const float line_height = (space.bottom_v - space.top_v) * 2 * th * scale_y / hv;

    if (!scaled) {
        if (text_flags & (text_centred | text_centred_vertically)) {
            text_extent ext;
            get_text_extent(text, &ext);
            if (text_flags & text_centred)
                x = (x + box_x) / 2 - static_cast<float>(ext.cx) * scale_x / wv;
            // The block of lines is centred: the first line's foot sits one
            // line below the block's top.
            float block = static_cast<float>(ext.cy) * 2 * scale_y / hv;
            y = (y + box_y) / 2 + block / 2 - line_height;
        } else {
            x += dx;
            y += dy;
        }
    }

    const float start_x = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char b = *p;
        if (b == 10) {
            y -= line_height;
            x = start_x;
            continue;
        }
        if (b < font_first_char)
            continue;
        const glyph_rect& r = glyphs[b - font_first_char];
        const float w = (r.right_u - r.left_u) * 2 * tw * scale_x / wv;
        const float h = (r.bottom_v - r.top_v) * 2 * th * scale_y / hv;

        if (!scaled && (text_flags & text_wrap) && x + w > clip_right) {
            y -= line_height;
            x = start_x;
        }

        bool emit;
        if (scaled) {
            emit = batch.triangles * 3 < font_batch_vertex_limit;
        } else {
            const float cx = x + w / 2, cy = y + h / 2;
            emit = cx >= clip_left && cx <= clip_right && cy >= clip_bottom && cy <= clip_top;
        }
        if (emit) {
            if (batch.triangles * 3 + 6 > font_buffer_vertices)
                return;  // no room and nothing drew the buffer: stop rather than overrun
            font_vertex* v = batch.vertices + batch.triangles * 3;
            put_vertex(v + 0, x, y, colour, r.left_u, r.bottom_v);
            put_vertex(v + 1, x, y + h, colour, r.left_u, r.top_v);
            put_vertex(v + 2, x + w, y, colour, r.right_u, r.bottom_v);
            put_vertex(v + 3, x + w, y + h, colour, r.right_u, r.top_v);
            put_vertex(v + 4, x + w, y, colour, r.right_u, r.bottom_v);
            put_vertex(v + 5, x, y + h, colour, r.left_u, r.top_v);
            batch.triangles += 2;
            if (!scaled && batch.triangles * 3 > font_batch_vertex_limit) {
                if (batch.flush == nullptr || !batch.flush(batch.context, batch))
                    return;
            }
        }
        x += w;
    }
}

// ---- device objects and drawing ---------------------------------------------
//
// The drawing device is not part of the program yet: where these operations
// reach it, a comment says what they will do. Until then no device object
// is made, and every drawing call draws nothing.

font::~font() { destroy(); }

void font::init_device_objects() {
    // A second set-up (after the view size changed) replaces the texture.
    delete_device_objects();
    // Device: build_glyphs for the device's max_texture_size, create a
    // texture_width x texture_height A4R4G4B4 texture (one level, managed
    // pool) and copy the texels into its level 0. A texture that cannot be
    // made leaves the font without glyph rectangles, as here.
    for (glyph_rect& r : glyphs)
        r = glyph_rect{};
}

plat::result font::restore_device_objects() {
    // Objects still held from an earlier restore are released first.
    invalidate_device_objects();
    // Device: create the vertex buffer (font_buffer_bytes, write-only and
    // dynamic, default pool) and return the failure when it cannot be made.
    if (vertex_buffer == nullptr)
        return plat::err_not_available;
    saved_state = new font_state_block;
    font_state = new font_state_block;
    font_state->texture = glyph_texture;
    font_state->min_filter = 1;  // point
    font_state->mag_filter = 1;  // point
    font_state->mip_filter = 0;  // none
    return plat::ok;
}

void font::invalidate_device_objects() {
    // Device: unlock the vertex buffer if a batch holds it, and release it.
    vertex_buffer = nullptr;
    write_ptr = nullptr;
    triangle_count = 0;
    delete saved_state;
    saved_state = nullptr;
    delete font_state;
    font_state = nullptr;
}

void font::delete_device_objects() {
    // Device: release the glyph texture.
    glyph_texture = nullptr;
}

void font::destroy() {
    invalidate_device_objects();
    delete_device_objects();
}

plat::result font::begin_batch() {
    if (vertex_buffer == nullptr)
        return plat::e_fail;
    // Device: lock the whole vertex buffer with discard into write_ptr.
    triangle_count = 0;
    return write_ptr ? plat::ok : plat::e_fail;
}

void font::draw_text(float x, float y, float box_x, float box_y, const char* text, uint32_t text_flags, float dx,
                     float dy, float scale_x, float scale_y, uint32_t colour) {
    if (vertex_buffer == nullptr || write_ptr == nullptr)
        return;
    // Device: the viewport's size, and a full buffer drawn (unlock, draw
    // with the font's states, lock again with discard) before placing goes
    // on.
    (void)x, (void)y, (void)box_x, (void)box_y, (void)text, (void)text_flags, (void)dx, (void)dy;
    (void)scale_x, (void)scale_y, (void)colour;
}

void font::draw_text_scaled(float x, float y, const char* text, uint32_t colour, float scale_x, float scale_y) {
    if (vertex_buffer == nullptr || write_ptr == nullptr)
        return;
    // Device: the viewport's size, then place_text (scaled) into the locked
    // buffer.
    (void)x, (void)y, (void)text, (void)colour, (void)scale_x, (void)scale_y;
}

plat::result font::end_batch() {
    if (write_ptr == nullptr)
        return plat::e_fail;
    // Device: unlock the buffer, then draw its triangle_count triangles with
    // the font's states, the caller's states saved before and put back after.
    write_ptr = nullptr;
    return plat::ok;
}

void font::draw_text_in_box(float x, float y, float box_x, float box_y, const char* text, uint32_t text_flags,
                            float dx, float dy, float scale_x, float scale_y, uint32_t colour) {
    if (vertex_buffer == nullptr)
        return;
    // Device: save the caller's states, apply the font's (linear filters
    // with text_filtered), lock the buffer with discard, place the text as
    // draw_text does, unlock, draw what remains, put the caller's states
    // back.
    (void)x, (void)y, (void)box_x, (void)box_y, (void)text, (void)text_flags, (void)dx, (void)dy;
    (void)scale_x, (void)scale_y, (void)colour;
}
