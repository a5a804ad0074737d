#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/app.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "gui/gui.h"
#include "platform/window.h"
#include "tests/graphics/program_device.h"

// The windows' six fonts: made with the root, given their device objects at
// start, kept across a device reset, deleted at the end.
TEST(GuiFonts, SixFontsLiveThroughStartResetAndEnd) {
    const int32_t heights[gui_font_count] = {10, 10, 10, 18, 12, 8};
    const uint32_t flags[gui_font_count] = {0, font_bold, font_fixed_pitch, font_bold, font_bold, 0};
    for (int i = 0; i < gui_font_count; ++i) {
        ASSERT_NE(gui_fonts[i], nullptr);
        EXPECT_STREQ(gui_fonts[i]->face, "NULL");
        EXPECT_EQ(gui_fonts[i]->height, heights[i]);
        EXPECT_EQ(gui_fonts[i]->flags, flags[i]);
        EXPECT_EQ(gui_fonts[i]->glyph_texture, nullptr);
    }

    ASSERT_TRUE(gfx_test::open_program_device("fonts", main_window_width, main_window_height));
    gui_root.init();
    // One screen pixel in GUI units (640 x 480 across -1..1) at any size.
    EXPECT_FLOAT_EQ(gui_pixel_size_x, 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(gui_pixel_size_y, 2.0f / 480.0f);
    EXPECT_FLOAT_EQ(gui_scale_x, main_window_width / 640.0f);
    for (font* f : gui_fonts) {
        EXPECT_NE(f->glyph_texture, nullptr);
        EXPECT_NE(f->vertex_buffer, nullptr);
    }
    text_extent a{}, b{};
    ASSERT_EQ(gui_fonts[3]->get_text_extent("Brinemark", &a), plat::ok);
    ASSERT_EQ(gui_fonts[5]->get_text_extent("Brinemark", &b), plat::ok);
    EXPECT_GT(a.cx, b.cx);  // 18 points is wider than 8

    ASSERT_TRUE(reset_device());
    for (font* f : gui_fonts) {
        EXPECT_NE(f->glyph_texture, nullptr);
        EXPECT_NE(f->vertex_buffer, nullptr);
        EXPECT_EQ(f->begin_batch(), plat::ok);
        f->draw_text_scaled(-0.5f, 0.0f, "12~", 0xFFFFFFFF, 1.0f, 1.0f);
        EXPECT_EQ(f->end_batch(), plat::ok);
    }

    gui_root.release_fonts();
    for (font* f : gui_fonts)
        EXPECT_EQ(f, nullptr);
    gfx_test::close_program_device();
    plat::video_shutdown();
}

// The glyphs the start-up helper renders (prepare_fonts) give the fonts the
// textures and rectangles they render themselves; a font changed after the
// helper started renders its own.
TEST(GuiFonts, GlyphsRenderedAheadAreTheFontsOwn) {
    create_gui_fonts();
    gui_root.prepare_fonts();
    gui_fonts[5]->height = 14;  // changed after the helper took it
    ASSERT_TRUE(gfx_test::open_program_device("fonts ahead", main_window_width, main_window_height));
    gui_root.init();
    for (int i = 0; i < gui_font_count; ++i) {
        const font& f = *gui_fonts[i];
        font own("NULL", f.height, f.flags);
        std::vector<uint16_t> texels;
        ASSERT_TRUE(own.build_glyphs(max_texture_size, texels));
        EXPECT_EQ(f.texture_width, own.texture_width) << i;
        EXPECT_FLOAT_EQ(f.size_factor, own.size_factor) << i;
        for (int g = 0; g < font_glyph_count; ++g) {
            EXPECT_FLOAT_EQ(f.glyphs[g].right_u, own.glyphs[g].right_u) << i << " glyph " << g;
            EXPECT_FLOAT_EQ(f.glyphs[g].top_v, own.glyphs[g].top_v) << i << " glyph " << g;
        }
        ASSERT_NE(f.glyph_texture, nullptr) << i;
        std::vector<uint8_t> stored;
        ASSERT_TRUE(f.glyph_texture->read_level(0, stored));
        ASSERT_EQ(stored.size(), texels.size() * 2) << i;
        EXPECT_EQ(std::memcmp(stored.data(), texels.data(), stored.size()), 0) << "texels of font " << i;
    }
    gui_root.release_fonts();
    create_gui_fonts();
    gfx_test::close_program_device();
    plat::video_shutdown();
}
