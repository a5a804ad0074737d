#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "gui/draw2d.h"
#include "tests/gui/gui_frame.h"

// Counts the program's own heap allocations while switched on (the C++
// allocation functions; the GL driver's own malloc is not counted).
namespace {
bool counting = false;
long allocations = 0;
void* counted(size_t n) {
    if (counting)
        ++allocations;
    return std::malloc(n ? n : 1);
}
}  // namespace
void* operator new(size_t n) {
    if (void* p = counted(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace gui_test;

namespace {
gui_vertex vb[gui_scratch_vertices];

}  // namespace

// Segment counts: the vertices written, the primitives asked for, the
// clamping at the scratch array's size, and no draw for none.
TEST(Draw2d, RoundShapesCountTheirSegments) {
    gui_primitive p = draw2d::circle_outline(vb, 0, 0, 0.4f, 0xFFFFFFFF, 8, 0);
    EXPECT_EQ(p.type, gfx::pt_linestrip);
    EXPECT_EQ(p.vertices, 16);
    EXPECT_EQ(p.count, 15);
    // x offsets corrected by 0.75; the second point of each pair repeats
    // the first of the next.
    EXPECT_FLOAT_EQ(vb[0].x, 0.3f);
    EXPECT_NEAR(vb[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(vb[1].x, vb[2].x, 1e-6f);
    EXPECT_NEAR(vb[1].y, vb[2].y, 1e-6f);
    EXPECT_NEAR(vb[3].y, 0.4f, 1e-6f);  // quarter turn: the full radius on y

    for (float none : {0.0f, -3.0f}) {
        gui_primitive q = draw2d::circle_outline(vb, 0, 0, 1, 0, none, 0);
        EXPECT_LE(q.count, 0);
        EXPECT_EQ(q.vertices, 0);
        EXPECT_LE(draw2d::disc(vb, 0, 0, 1, 0, none, 0).count, 0);
        EXPECT_LE(draw2d::ring(vb, 0, 0, 1, 2, 0, none, 0).count, 0);
    }

    struct row {
        float segments;
        int32_t disc_triangles, ring_vertices, ring_triangles;
    };
    for (const row& r : {row{1, 1, 4, 2}, row{3, 3, 8, 6}, row{8, 8, 18, 16}, row{36, 36, 74, 72}}) {
        gui_primitive d = draw2d::disc(vb, 0, 0, 1, 0, r.segments, 0);
        EXPECT_EQ(d.type, gfx::pt_trianglelist);
        EXPECT_EQ(d.count, r.disc_triangles) << r.segments;
        EXPECT_EQ(d.vertices, 3 * r.disc_triangles);
        gui_primitive g = draw2d::ring(vb, 0, 0, 0.5f, 1, 0, r.segments, 0);
        EXPECT_EQ(g.type, gfx::pt_trianglestrip);
        EXPECT_EQ(g.vertices, r.ring_vertices) << r.segments;
        EXPECT_EQ(g.count, r.ring_triangles);
    }

    // Beyond the scratch array: clamped to 128, 85 and 127 segments.
    EXPECT_EQ(draw2d::circle_outline(vb, 0, 0, 1, 0, 1000, 0).vertices, 256);
    EXPECT_EQ(draw2d::disc(vb, 0, 0, 1, 0, 1000, 0).count, 85);
    EXPECT_EQ(draw2d::ring(vb, 0, 0, 1, 2, 0, 1000, 0).vertices, 256);
}

// The tick ring: 25 ticks (the last on the first) and the centre cross.
TEST(Draw2d, TickRingHas25Ticks) {
    gui_primitive p = draw2d::tick_ring(vb, 0, 0, 0.5f, 0xFF000000);
    EXPECT_EQ(p.type, gfx::pt_linelist);
    EXPECT_EQ(p.count, 27);
    EXPECT_EQ(p.vertices, 54);
    EXPECT_NEAR(vb[48].x, vb[0].x, 1e-5f);
    EXPECT_NEAR(vb[48].y, vb[0].y, 1e-5f);
    EXPECT_FLOAT_EQ(vb[0].x, 0.4f);  // from 0.8 r
    EXPECT_FLOAT_EQ(vb[1].x, 0.5f);  // to r
    EXPECT_FLOAT_EQ(vb[53].y, 0.2f * round_y_factor);  // the cross's vertical arm
}

// Triangles with and without insets, the bevel swap, darts and the tab.
TEST(Draw2d, ShapesPlaceTheirVertices) {
    const float x1 = -0.2f, y1 = -0.1f, x2 = 0.2f, y2 = 0.3f;  // 0.4 x 0.4
    struct row {
        int which;
        bool inset;
        float apex_x, apex_y, base1_x, base1_y;
    };
    const row rows[] = {
        {0, false, 0, y1, x1, y2},                         // y1: edge to edge
        {0, true, 0, y1 + 0.14f, x1 + 0.1f, y2 - 0.14f},   // 0.35 of the height, 0.25 of the width
        {1, false, 0, y2, x1, y1},
        {1, true, 0, y2 - 0.14f, x1 + 0.1f, y1 + 0.14f},
        {2, true, x1 + 0.14f, 0.1f, x2 - 0.14f, y2 - 0.1f},  // x-pointing: 0.35 of the width
        {3, false, x2, 0.1f, x1, y2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.which << " inset " << r.inset);
        gui_primitive p = draw2d::triangle(vb, r.which, x1, y1, x2, y2, 1, r.inset);
        EXPECT_EQ(p.count, 1);
        EXPECT_NEAR(vb[0].x, r.apex_x, 1e-6f);
        EXPECT_NEAR(vb[0].y, r.apex_y, 1e-6f);
        EXPECT_NEAR(vb[1].x, r.base1_x, 1e-6f);
        EXPECT_NEAR(vb[1].y, r.base1_y, 1e-6f);
    }

    gui_primitive b = draw2d::bevel(vb, x1, y1, x2, y2, false, 0xFF111111, 0xFF222222);
    EXPECT_EQ(b.count, 4);
    EXPECT_EQ(vb[0].colour, 0xFF111111u);  // y1 edge
    EXPECT_EQ(vb[2].colour, 0xFF111111u);  // x2 edge
    EXPECT_EQ(vb[4].colour, 0xFF222222u);  // y2 edge
    draw2d::bevel(vb, x1, y1, x2, y2, true, 0xFF111111, 0xFF222222);
    EXPECT_EQ(vb[0].colour, 0xFF222222u);
    EXPECT_EQ(vb[3].colour, 0xFF222222u);
    EXPECT_EQ(vb[6].colour, 0xFF111111u);

    // A dart at angle 0 points along +y, its y offsets by 4/3.
    gui_primitive d = draw2d::dart(vb, 0.1f, 0.2f, 0.3f, 0, 5, false);
    EXPECT_EQ(d.type, gfx::pt_linestrip);
    EXPECT_EQ(d.count, 5);
    EXPECT_NEAR(vb[0].x, 0.1f, 1e-6f);
    EXPECT_NEAR(vb[0].y, 0.2f + 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(vb[2].x, 0.1f);
    EXPECT_EQ(draw2d::dart(vb, 0, 0, 1, 0, 5, true).type, gfx::pt_trianglelist);
    EXPECT_EQ(draw2d::heading_marker(vb, 0, 0, 1, 0, 5).count, 1);

    EXPECT_EQ(draw2d::tab_fill(vb, 0, 0, 1, 0.1f, 1, 2).count, 2);
    gui_primitive t = draw2d::tab_outline(vb, 0, 0, 1, 0.1f, 3);
    EXPECT_EQ(t.count, 5);
    EXPECT_FLOAT_EQ(vb[0].x, 1.03f);  // the base line runs d past x2
    EXPECT_FLOAT_EQ(vb[1].x, -0.03f);
    gui_primitive x = draw2d::x_mark(vb, 0, 0, 1, 1, 4);
    EXPECT_EQ(x.count, 4);
    EXPECT_EQ(x.vertices, 12);
    EXPECT_EQ(draw2d::rect_outline(vb, 0, 0, 1, 1, 0).count, 4);
    EXPECT_EQ(draw2d::chevron(vb, 0, 0, 1, 1, 0).type, gfx::pt_trianglestrip);
    EXPECT_EQ(draw2d::cross_3d(vb, 1, 2, 3, 0.5f, 0).count, 3);
    EXPECT_FLOAT_EQ(vb[5].z, 3.5f);

    EXPECT_EQ(draw2d::pack_colour(1, 0.5f, 0, 0.25f), 0x3FFF7F00u);
    EXPECT_EQ(draw2d::pack_colour(2, -1, 1, 1), 0xFFFF00FFu);
}

namespace {
struct Draw2dFrame : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(640, 480)); }
    static void TearDownTestSuite() { close_gui_device(); }

    // A 4 x 4 texture: top row red, the rest blue.
    static gfx::texture* two_colour_texture() {
        gfx::texture* t = nullptr;
        if (d3d_device->create_texture(4, 4, 1, 0, gfx::fmt_a8r8g8b8, gfx::pool_managed, &t) != plat::ok)
            return nullptr;
        gfx::locked_rect lr;
        t->lock_rect(0, lr);
        for (int y = 0; y < 4; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
            for (int x = 0; x < 4; ++x)
                row[x] = y == 0 ? 0xFFFF0000 : 0xFF0000FF;
        }
        t->unlock_rect(0);
        return t;
    }
};
}  // namespace

// The texture's top row lies along y2 (upright in the y-up space); the
// clipped call shows only its part and leaves wrap addressing.
TEST_F(Draw2dFrame, TexturedRectsAreUprightAndClipped) {
    gfx::texture* t = two_colour_texture();
    ASSERT_NE(t, nullptr);
    begin_2d(0xFF000000);
    d3d_device->set_sampler_state(0, gfx::samp_minfilter, gfx::texf_point);
    d3d_device->set_sampler_state(0, gfx::samp_magfilter, gfx::texf_point);
    d3d_device->set_sampler_state(0, gfx::samp_mipfilter, gfx::texf_none);
    draw_texture_rect(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF, t);
    EXPECT_EQ(d3d_device->get_texture(0), nullptr);
    frame_pixels f = read_frame();
    EXPECT_TRUE(near_rgb(f.gui(0, 0.45f), 255, 0, 0)) << std::hex << f.gui(0, 0.45f);
    EXPECT_TRUE(near_rgb(f.gui(0, -0.45f), 0, 0, 255));
    EXPECT_TRUE(near_rgb(f.gui(0, 0.6f), 0, 0, 0));

    begin_2d(0xFF000000);
    d3d_device->set_sampler_state(0, gfx::samp_minfilter, gfx::texf_point);
    d3d_device->set_sampler_state(0, gfx::samp_magfilter, gfx::texf_point);
    d3d_device->set_sampler_state(0, gfx::samp_mipfilter, gfx::texf_none);
    // The upper half of the whole rectangle: the red top row at its top.
    draw_texture_rect_clipped(-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0xFFFFFFFF, t);
    EXPECT_EQ(d3d_device->get_sampler_state(0, gfx::samp_addressu), gfx::tadd_wrap);
    EXPECT_EQ(d3d_device->get_sampler_state(0, gfx::samp_addressv), gfx::tadd_wrap);
    f = read_frame();
    EXPECT_TRUE(near_rgb(f.gui(0, 0.45f), 255, 0, 0));
    EXPECT_TRUE(near_rgb(f.gui(0, 0.1f), 0, 0, 255));
    EXPECT_TRUE(near_rgb(f.gui(0, -0.1f), 0, 0, 0));  // outside the part
    t->release();
}

// Colours, fills and the no-draw cases on screen; font 6 draws nothing.
TEST_F(Draw2dFrame, FillsOutlinesAndNothingForNone) {
    begin_2d(0xFF000000);
    fill_rect_solid(-0.5f, -0.5f, 0.0f, 0.0f, 0xFF00FF00);
    fill_disc(0.5f, 0.5f, 0.2f, 0xFFFF0000, 16, 0);
    draw_circle_outline(0.5f, -0.5f, 0.2f, 0xFFFFFFFF, 0, 0);
    draw_circle_outline(0.5f, -0.5f, 0.2f, 0xFFFFFFFF, -2, 0);
    draw_text_box_font(-1, -1, 1, 1, "WWWWWWWW", 0xFFFFFFFF, 4, 4, 6, 1);
    fill_rect_gradient(-0.9f, 0.2f, -0.6f, 0.8f, 0xFF0000FF, 0xFFFFFFFF);
    frame_pixels f = read_frame();
    EXPECT_TRUE(near_rgb(f.gui(-0.25f, -0.25f), 0, 255, 0));
    EXPECT_TRUE(near_rgb(f.gui(0.5f, 0.5f), 255, 0, 0));
    // The disc is round on screen: 0.2 x 0.75 wide, 0.2 high.
    EXPECT_TRUE(near_rgb(f.gui(0.5f + 0.14f, 0.5f), 255, 0, 0));
    EXPECT_TRUE(near_rgb(f.gui(0.5f + 0.16f, 0.5f), 0, 0, 0));
    // Nothing from no segments and font 6.
    int lit = 0;
    for (int y = f.gui_y(-0.2f); y < f.gui_y(-0.8f); ++y)
        for (int x = f.gui_x(0.2f); x < f.gui_x(0.8f); ++x)
            lit += (f.at(x, y) & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 0);
    EXPECT_TRUE(near_rgb(f.gui(0.0f, 0.9f), 0, 0, 0));
    // The gradient: colour 1 at y1, colour 2 at y2.
    EXPECT_GT(channel(f.gui(-0.75f, 0.75f), 16), 200);
    EXPECT_LT(channel(f.gui(-0.75f, 0.25f), 16), 60);
}

// The primitives allocate nothing: every call's own work runs without the
// device (its vertices built, nothing drawn). The device's upload of a
// user-pointer draw is the device layer's and the driver's.
TEST(Draw2dNoDevice, PrimitivesMakeNoHeapAllocation) {
    ASSERT_EQ(d3d_device, nullptr);
    allocations = 0;
    counting = true;
    draw_circle_outline(0, 0, 0.5f, 0xFFFFFFFF, 128, 0);
    fill_disc(0, 0, 0.5f, 0xFFFFFFFF, 85, 0);
    fill_ring(0, 0, 0.4f, 0.5f, 0xFFFFFFFF, 127, 0);
    draw_tick_ring(0, 0, 0.5f, 0xFFFFFFFF);
    draw_x_mark(0, 0, 0.1f, 0.1f, 0xFFFFFFFF);
    draw_tab_shape(0, 0, 0.2f, 0.1f, 1, 2, 3);
    draw_bevel_rect(0, 0, 0.2f, 0.1f, 1, 1, 2);
    fill_dart(0, 0, 0.2f, 1, 1);
    draw_heading_marker(0, 0, 0.2f, 1, 1);
    draw_chevron(0, 0, 1, 1, 1);
    draw_texture_rect(0, 0, 0.2f, 0.2f, 0xFFFFFFFF, nullptr);
    draw_texture_rect_part(0, 0, 0.2f, 0.2f, 0, 0, 0.5f, 0.5f, 0xFFFFFFFF, nullptr);
    draw_texture_rotated(0, 0, 0.2f, 0.3f, 0xFFFFFFFF, nullptr);
    draw_texture_rect_clipped(0, 0, 1, 1, 0, 0, 0.5f, 0.5f, 0xFFFFFFFF, nullptr);
    counting = false;
    EXPECT_EQ(allocations, 0);
}

// draw_x_mark's band edges start 0.75 screen pixel from the ends along x
// and along y, at any window size: at 45 degrees a band is 1.5 pixels
// across. At 800 x 600, an X 300 x 240 pixels lights 0.75 + 0.75 x 300/240
// pixels a row per band (the rows' phases average out off 45 degrees).
TEST(Draw2dLarge, XMarkBandsKeepTheirPixelWidth) {
    ASSERT_TRUE(open_gui_device(800, 600));
    begin_2d(0xFF000000);
    draw_x_mark(-0.46875f, -0.5f, 0.46875f, 0.5f, 0xFFFFFFFF);
    frame_pixels f = read_frame();
    close_gui_device();
    ASSERT_EQ(f.w, 800);
    // Rows away from the crossing and the ends: two bands each.
    long lit = 0, rows = 0;
    for (int y = f.gui_y(0.45f); y < f.gui_y(0.1f); ++y, ++rows)
        for (int x = 0; x < f.w; ++x)
            lit += channel(f.at(x, y), 8) > 127;
    ASSERT_GT(rows, 50);
    const double per_band = static_cast<double>(lit) / rows / 2;
    EXPECT_NEAR(per_band, 0.75 + 0.75 * 300.0 / 240.0, 0.1);
}
