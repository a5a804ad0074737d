// Text drawn on a real device, headless, and checked in the pixels.
#include <gtest/gtest.h>


#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace {

// Window and back-buffer size in pixels; ink(), frame() indexing and the column and row helpers
// all assume the back buffer created in SetUp has exactly these dimensions.
constexpr int view_w = 480, view_h = 240;

// Passes every message to the platform's default procedure, so the test window handles nothing
// itself.
intptr_t quiet_proc(plat::window* w, uint32_t id, uintptr_t wp, intptr_t lp) {
    return plat::def_window_proc(w, id, wp, lp);
}

// One height and flag set per font; the first test builds each of the six entries in gui_fonts and
// checks where its ink lands.
struct gui_font_spec {
    int32_t height;
    uint32_t flags;
};
constexpr gui_font_spec gui_fonts[6] = {{10, 0}, {10, font_bold}, {10, font_fixed_pitch},
                                        {18, font_bold}, {12, font_bold}, {8, 0}};

// Starts inverted (left and top huge, right and bottom -1) so the first lit pixel sets every side
// through min and max; right stays negative until something is added, which is what empty() tests.
struct pixel_box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < 0; }
};

// The ink of a one-line text laid out cell after cell, in texels from the
// text's top-left corner, read from the glyph texture.
pixel_box text_ink(const font& f, const std::vector<uint32_t>& texels, const char* text) {
    pixel_box b;
    const int side = static_cast<int>(f.texture_width);
    int pen = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // Glyphs are indexed from the space character, so '~' (126) reads entry 94.
        const glyph_rect& r = f.glyphs[*p - 32];
        // Both u and v are scaled by texture_width, so this relies on a square glyph texture;
        // rounding turns the edges into whole texel indices, with u1 and v1 exclusive.
        const int u0 = static_cast<int>(std::lround(r.left_u * side)), u1 = static_cast<int>(std::lround(r.right_u * side));
        const int v0 = static_cast<int>(std::lround(r.top_v * side)), v1 = static_cast<int>(std::lround(r.bottom_v * side));
        for (int v = v0; v < v1; ++v)
            for (int u = u0; u < u1; ++u)
                if ((texels[size_t(v) * side + u] >> 24) != 0) {
                    // Columns are shifted by the pen, the summed widths of earlier cells; rows
                    // stay relative to the cell top because all cells share one line.
                    b.left = std::min(b.left, pen + u - u0);
                    b.right = std::max(b.right, pen + u - u0);
                    b.top = std::min(b.top, v - v0);
                    b.bottom = std::max(b.bottom, v - v0);
                }
        // Advance by this cell's width, e.g. cells 7 and 5 texels wide put the third glyph's first
        // column at 12.
        pen += u1 - u0;
    }
    return b;
}

// Each test gets a fresh window and device, and the globals the font code uses are set here and
// cleared in TearDown.
class FontRender : public ::testing::Test {
protected:
    plat::window* win = nullptr;
    gfx::device* dev = nullptr;

    void SetUp() override {
        ASSERT_TRUE(plat::video_init());
        win = plat::create_window("font test", 0, 0, view_w, view_h, quiet_proc);
        ASSERT_NE(win, nullptr);
        gfx::present_parameters pp;
        pp.windowed = true;
        pp.back_buffer_width = view_w;
        pp.back_buffer_height = view_h;
        pp.enable_auto_depth_stencil = true;
        pp.auto_depth_stencil_format = gfx::fmt_d16;
        ASSERT_EQ(gfx::create_device(gfx::devtype_hal, win, gfx::create_mixed_vertexprocessing, pp, &dev), plat::ok);
        // Set before any font is created, and reset to null in TearDown before the device is
        // released.
        d3d_device = dev;
        gfx::device_caps caps;
        dev->get_caps(caps);
        // The smaller of the device's maximum texture width and height; the last test overwrites
        // this with 512 before building its font.
        max_texture_size = static_cast<int32_t>(std::min(caps.max_texture_width, caps.max_texture_height));
        // One pixel spans 2/width of the -1..1 window range, e.g. 2/480 ≈ 0.004167 horizontally
        // and 2/240 vertically.
        gui_pixel_size_x = 2.0f / view_w;
        gui_pixel_size_y = 2.0f / view_h;
        // What the windows draw with: no lighting, depth or culling, blended.
        dev->set_render_state(gfx::rs_lighting, 0);
        dev->set_render_state(gfx::rs_zenable, 0);
        dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        dev->set_render_state(gfx::rs_alphablendenable, 1);
        dev->set_render_state(gfx::rs_srcblend, gfx::blend_srcalpha);
        dev->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
    }
    void TearDown() override {
        d3d_device = nullptr;
        if (dev)
            dev->release();
        if (win)
            plat::destroy_window(win);
    }

    // init_device_objects creates the glyph texture, and restore_device_objects then creates the
    // remaining device objects; tests draw only after both.
    std::unique_ptr<font> make_font(int32_t height, uint32_t flags) {
        auto f = std::make_unique<font>("NULL", height, flags);
        f->init_device_objects();
        EXPECT_NE(f->glyph_texture, nullptr);
        EXPECT_EQ(f->restore_device_objects(), plat::ok);
        return f;
    }

    // Pixels come back row-major, view_w per row, so pixel (x, y) is px[y * view_w + x].
    std::vector<uint32_t> frame() {
        std::vector<uint32_t> px;
        EXPECT_TRUE(dev->read_back_buffer(px));
        return px;
    }
    // Bits 16–23 of an ARGB value.
    static int red(uint32_t c) { return (c >> 16) & 0xFF; }

    // Pixels whose red channel is lit (white text on black).
    static pixel_box ink(const std::vector<uint32_t>& px) {
        pixel_box b;
        // Scans the whole frame; red alone suffices because the text is white on black.
        for (int y = 0; y < view_h; ++y)
            for (int x = 0; x < view_w; ++x)
                if (red(px[size_t(y) * view_w + x]) > 0) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
    // Text starts on a pixel's centre in window units, which is a pixel's
    // edge on the screen, where pixel centres lie at whole coordinates: the
    // first column right of a left edge, and the row just above a bottom
    // edge (screen rows grow downwards).
    static int first_column(float x) { return static_cast<int>(std::ceil((x + 1) / 2 * view_w)); }
    // E.g. y = 0 snaps to 1/240; (1 - 1/240) / 2 * 240 = 119.5, floor 119, plus 1 gives row 120.
    static int row_below(float y) { return static_cast<int>(std::floor((1 - y) / 2 * view_h)) + 1; }
    // Moves v to the centre of its pixel cell; fmod keeps v's sign. E.g. x = -0.8, p = 2/480: the
    // remainder is about 0, giving -0.797917, which first_column turns into ceil(48.5) = 49.
    static float snap(float v, float p) { return v - std::fmod(v, p) + p / 2; }
};

}  // namespace

TEST_F(FontRender, EachGuiFontDrawsInsideItsMeasuredExtent) {
    // Mixes tall, descending and symbol glyphs so the ink box spans far more than one glyph's
    // shape.
    const char* text = "Sea 24~ |Qj";
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto f = make_font(gui_fonts[i].height, gui_fonts[i].flags);
        text_extent e;
        ASSERT_EQ(f->get_text_extent(text, &e), plat::ok);
        // Opaque black, so only drawn text has a non-zero red channel.
        dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
        const float x = -0.8f, y = -0.2f;
        f->draw_text_in_box(x, y, 0.9f, 0.9f, text, 0, 0, 0, 1, 1, 0xFFFFFFFF);
        auto px = frame();
        pixel_box b = ink(px);
        ASSERT_FALSE(b.empty());
        // The cells of the text on screen: from the snapped start, extent
        // wide and high, growing upwards from the start's line.
        const int left = first_column(snap(x, gui_pixel_size_x));
        // Vertical start of the text, derived the same way as left; the text grows upwards from
        // this row by the measured height e.cy.
        const int bottom = row_below(snap(y, gui_pixel_size_y));
        const int top = bottom - e.cy;
        // Where the ink lies within those cells, from the glyph texture.
        std::vector<uint32_t> texels;
        ASSERT_TRUE(f->glyph_texture->read_argb(0, texels));
        pixel_box cells = text_ink(*f, texels, text);
        ASSERT_FALSE(cells.empty());
        // Screen ink must equal texture ink shifted by the cell origin, which holds only if each
        // glyph pixel shows exactly one texel.
        EXPECT_EQ(b.left, left + cells.left);
        EXPECT_EQ(b.right, left + cells.right);
        EXPECT_EQ(b.top, top + cells.top);
        EXPECT_EQ(b.bottom, top + cells.bottom);
        // The ink must also stay inside the measured width.
        EXPECT_LT(cells.right, e.cx);
        // Releases this font's device objects before the next iteration builds another one on the
        // same device.
        f->destroy();
    }
}

TEST_F(FontRender, TildeDrawsTheDegreeSignTexelForTexel) {
    auto f = make_font(18, font_bold);
    std::vector<uint32_t> texels;
    ASSERT_TRUE(f->glyph_texture->read_argb(0, texels));
    const glyph_rect& r = f->glyphs['~' - 32];
    const int tw = static_cast<int>(f->texture_width);
    const int u0 = static_cast<int>(std::lround(r.left_u * tw)), u1 = static_cast<int>(std::lround(r.right_u * tw));
    const int v0 = static_cast<int>(std::lround(r.top_v * tw)), v1 = static_cast<int>(std::lround(r.bottom_v * tw));

    auto draw = [&](const char* t) {
        dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
        f->draw_text_in_box(0, 0, 0.5f, 0.5f, t, 0, 0, 0, 1, 1, 0xFFFFFFFF);
        return frame();
    };
    auto tilde = draw("~");
    // Byte 0xB0 must produce exactly the same frame as '~'.
    auto degree = draw("\xB0");
    EXPECT_EQ(tilde, degree);

    // Point sampling on pixel-snapped quads: each pixel shows one texel.
    const int left = first_column(snap(0, gui_pixel_size_x));
    // Baseline row minus the glyph's cell height in texels gives the cell's top row on screen.
    const int top = row_below(snap(0, gui_pixel_size_y)) - (v1 - v0);
    long lit = 0, upper = 0;
    for (int v = v0; v < v1; ++v)
        for (int u = u0; u < u1; ++u) {
            // White blended by source alpha over black leaves red equal to the texel's alpha,
            // which is what the comparison expects.
            int alpha = texels[size_t(v) * tw + u] >> 24;
            int shown = red(tilde[size_t(top + v - v0) * view_w + left + u - u0]);
            ASSERT_NEAR(shown, alpha, 2) << u - u0 << "," << v - v0;
            lit += shown > 0;
            // Upper half means cell rows below half the height, e.g. rows 0–9 of a 20-row cell.
            if (v - v0 < (v1 - v0) / 2)
                upper += shown > 0;
        }
    EXPECT_GT(lit, 4);
    EXPECT_EQ(upper, lit) << "the degree sign sits in the upper half of the line";
}

TEST_F(FontRender, BatchesDrawAndPutTheStatesBack) {
    auto f = make_font(10, 0);
    // A foreign texture and linear filtering go on stage 0 first so the test can see that the font
    // puts them back after its batch.
    gfx::texture* other = nullptr;
    ASSERT_EQ(dev->create_texture(4, 4, 1, 0, gfx::fmt_a8r8g8b8, gfx::pool_managed, &other), plat::ok);
    dev->set_texture(0, other);
    dev->set_sampler_state(0, gfx::samp_minfilter, gfx::texf_linear);
    dev->set_sampler_state(0, gfx::samp_magfilter, gfx::texf_linear);
    dev->set_sampler_state(0, gfx::samp_mipfilter, gfx::texf_linear);

    // end_batch fails when no batch has been begun.
    EXPECT_EQ(f->end_batch(), plat::e_fail) << "no batch open";
    dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(f->begin_batch(), plat::ok);
    f->draw_text(-0.9f, 0.5f, 0.9f, 0.9f, "First line", 0, 0, 0, 1, 1, 0xFFFFFFFF);
    f->draw_text_scaled(-0.9f, -0.5f, "Second", 0xFFFFFFFF, 2, 2);
    // Two triangles per character, spaces included: "First line" has 10 and "Second" 6, so 32.
    EXPECT_EQ(f->triangle_count, 2u * (10 + 6));
    ASSERT_EQ(f->end_batch(), plat::ok);
    auto px = frame();
    pixel_box b = ink(px);
    ASSERT_FALSE(b.empty());
    EXPECT_LT(b.top, view_h / 4) << "the first text's line ends a quarter down";
    EXPECT_GT(b.bottom, view_h / 2) << "the second text stands on the line three quarters down";
    EXPECT_LT(b.bottom, view_h * 3 / 4);

    EXPECT_EQ(dev->get_texture(0), other);
    EXPECT_EQ(dev->get_sampler_state(0, gfx::samp_minfilter), gfx::texf_linear);
    EXPECT_EQ(dev->get_sampler_state(0, gfx::samp_magfilter), gfx::texf_linear);
    EXPECT_EQ(dev->get_sampler_state(0, gfx::samp_mipfilter), gfx::texf_linear);
    EXPECT_EQ(f->end_batch(), plat::e_fail) << "the batch is closed";

    // More than one buffer of glyphs in a batch: every glyph is drawn with
    // the font's texture, the full buffers included.
    dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(f->begin_batch(), plat::ok);
    std::string row(60, 'M');
    for (int line = 0; line < 45; ++line)
        f->draw_text(-1, 1 - (line + 1) * 0.04f, 1, 1, row.c_str(), 0, 0, 0, 0.1f, 0.1f, 0xFFFFFFFF);
    ASSERT_EQ(f->end_batch(), plat::ok);
    px = frame();
    int white_rows = 0;
    // Counts rows holding any lit pixel; the break stops scanning a row at its first lit pixel.
    for (int y = 0; y < view_h; ++y)
        for (int x = 0; x < view_w; ++x)
            if (red(px[size_t(y) * view_w + x]) > 0) {
                ++white_rows;
                break;
            }
    EXPECT_GT(white_rows, 40) << "all 45 lines reach the screen";
    EXPECT_EQ(dev->get_texture(0), other);
    other->release();
}

TEST_F(FontRender, DeviceObjectsAcrossAReset) {
    auto f = make_font(10, font_bold);
    gfx::texture* tex = f->glyph_texture;
    // Drops the per-reset objects: the vertex buffer goes away, and begin_batch and drawing then
    // fail or draw nothing.
    f->invalidate_device_objects();
    EXPECT_EQ(f->vertex_buffer, nullptr);
    EXPECT_EQ(f->begin_batch(), plat::e_fail);
    dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
    f->draw_text_in_box(0, 0, 0.5f, 0.5f, "Lost", 0, 0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_TRUE(ink(frame()).empty());
    EXPECT_EQ(f->glyph_texture, tex) << "the glyph texture stays over a reset";

    // Restoring recreates what invalidate dropped, so the same font draws again without building a
    // new texture.
    ASSERT_EQ(f->restore_device_objects(), plat::ok);
    dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
    f->draw_text_in_box(0, 0, 0.5f, 0.5f, "Back", 0, 0, 0, 1, 1, 0xFFFFFFFF);
    auto before = frame();
    EXPECT_FALSE(ink(before).empty());

    // A second set-up replaces the texture rather than leaking it, and the
    // font draws with the new one.
    f->init_device_objects();
    ASSERT_NE(f->glyph_texture, nullptr);
    dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
    f->draw_text_in_box(0, 0, 0.5f, 0.5f, "Back", 0, 0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(frame(), before);
    f->destroy();
    // destroy clears the glyph texture pointer.
    EXPECT_EQ(f->glyph_texture, nullptr);
}

TEST_F(FontRender, SmallerDeviceMaximumGivesHalfSizeGlyphs) {
    // With the maximum at 512, a height-41 font gets a 512-wide texture and a size factor of 0.5.
    max_texture_size = 512;
    auto big = make_font(41, 0);
    EXPECT_EQ(big->texture_width, 512u);
    EXPECT_FLOAT_EQ(big->size_factor, 0.5f);
    text_extent e;
    big->get_text_extent("Hello", &e);
    dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
    big->draw_text_in_box(-0.5f, 0, 0.9f, 0.9f, "Hello", 0, 0, 0, 1, 1, 0xFFFFFFFF);
    pixel_box b = ink(frame());
    ASSERT_FALSE(b.empty());
    // The drawn width may be at most the measured width and at most 6 pixels narrower.
    EXPECT_LE(b.right - b.left + 1, e.cx);
    EXPECT_GE(b.right - b.left + 1, e.cx - 6);
}
