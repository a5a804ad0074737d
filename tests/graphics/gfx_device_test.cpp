// The drawing device rendered headless: each test draws real frames with the
// software rasteriser and checks pixels.
#include <algorithm>
#include <cstring>

#include "tests/graphics/gfx_fixture.h"

using namespace gfx_test;

namespace {

// Checks each colour channel of an ARGB pixel within tol and prints the whole pixel in hex when
// one is off.
void near_color(uint32_t got, int r, int g, int b, int tol = 3) {
    EXPECT_NEAR(red(got), r, tol) << std::hex << got;
    EXPECT_NEAR(green(got), g, tol) << std::hex << got;
    EXPECT_NEAR(blue(got), b, tol) << std::hex << got;
}

// Plain states for drawing screen-space geometry: no lighting, no culling,
// diffuse colour only.
void plain_states(gfx::device* dev) {
    // Lighting off lets the vertex colour through unchanged; culling off draws both windings;
    // depth testing off makes the last draw win.
    dev->set_render_state(gfx::rs_lighting, 0);
    dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    dev->set_render_state(gfx::rs_zenable, 0);
}

}  // namespace

TEST_F(DeviceTest, ClearFillsTheTargetWithTheColour) {
    // Clears colour and depth; with the viewport still the whole target, both the first and the
    // last pixel take the colour exactly.
    ASSERT_EQ(dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF204080, 1.0f, 0), plat::ok);
    auto px = pixels();
    ASSERT_EQ(px.size(), size_t(width * height));
    near_color(px[0], 0x20, 0x40, 0x80, 0);
    near_color(px.back(), 0x20, 0x40, 0x80, 0);
    // A clear covers the viewport only.
    gfx::viewport vp{8, 4, 16, 8, 0, 1};
    ASSERT_EQ(dev->set_viewport(vp), plat::ok);
    dev->clear(gfx::clear_target, 0xFFFF0000, 1.0f, 0);
    near_color(pixel(8, 4), 255, 0, 0, 0);
    near_color(pixel(23, 11), 255, 0, 0, 0);
    // Pixels one step outside the viewport on each side keep the earlier colour.
    near_color(pixel(7, 4), 0x20, 0x40, 0x80, 0);
    near_color(pixel(24, 11), 0x20, 0x40, 0x80, 0);
    near_color(pixel(8, 12), 0x20, 0x40, 0x80, 0);
    EXPECT_EQ(dev->present(), plat::ok);
}

// Present hands the frame to the rasteriser's threads and returns: the frame
// is shown (waiting for its drawing) once the program next draws into the
// back buffer, not while it draws into textures, reads the frame back or
// sleeps, so that those run while the frame is drawn.
TEST_F(DeviceTest, APresentedFrameIsShownWhenTheNextFrameDrawsIntoTheBackBuffer) {
    std::vector<std::string> trace;
    // Counts the "show frame" entries recorded in the device trace.
    auto shown = [&] { return std::count(trace.begin(), trace.end(), std::string("show frame")); };
    // The trace records device events by name, which lets the test check their order.
    dev->set_trace(&trace);
    plain_states(dev);
    dev->clear(gfx::clear_target, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(dev->present(), plat::ok);
    EXPECT_EQ(trace.back(), "present");
    EXPECT_EQ(shown(), 0);
    // The presented frame reads back as drawn.
    EXPECT_EQ(green(pixel(3, 3)), 255);
    gfx::texture* rt = nullptr;
    gfx::render_to_surface* rts = nullptr;
    ASSERT_EQ(dev->create_texture(16, 16, 1, gfx::usage_rendertarget, gfx::fmt_r5g6b5, gfx::pool_default, &rt),
              plat::ok);
    ASSERT_EQ(dev->create_render_to_surface(16, 16, gfx::fmt_r5g6b5, true, gfx::fmt_d16, &rts), plat::ok);
    // Drawing into a texture between present and the next frame must not show the presented frame.
    ASSERT_EQ(rts->begin_scene(rt), plat::ok);
    dev->clear(gfx::clear_target, 0xFF0000FF, 1.0f, 0);
    draw_rect(0, 0, 8, 8, 0xFFFF0000);
    rts->end_scene();
    EXPECT_EQ(shown(), 0);
    // The next frame's first drawing into the back buffer shows it first.
    draw_rect(0, 0, 8, 8, 0xFFFF0000);
    ASSERT_EQ(shown(), 1);
    const auto show = std::find(trace.begin(), trace.end(), std::string("show frame"));
    ASSERT_NE(show + 1, trace.end());
    // The entry right after "show frame" is a draw, so the frame is shown before the new drawing
    // reaches the back buffer.
    EXPECT_EQ((show + 1)->rfind("draw", 0), 0u) << *(show + 1);
    // A clear does the same; two presents in a row show the first.
    ASSERT_EQ(dev->present(), plat::ok);
    dev->clear(gfx::clear_target, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(shown(), 2);
    ASSERT_EQ(dev->present(), plat::ok);
    // The second present shows the frame still pending from the first, so the count rises by one.
    ASSERT_EQ(dev->present(), plat::ok);
    EXPECT_EQ(shown(), 3);
    // Shows the frame from the last present on request; the second call finds nothing pending and
    // adds nothing.
    dev->show_presented_frame();
    dev->show_presented_frame();
    EXPECT_EQ(shown(), 4);
    dev->set_trace(nullptr);
    rt->release();
    rts->release();
}

// What the benchmarks read: the triangles handed over (every instance of an
// instanced draw), those that come out of clipping, and the time waited.
TEST_F(DeviceTest, CountsTheTrianglesDrawnAndThoseSetUp) {
    plain_states(dev);
    // triangles_submitted is a running total, so the test works from the difference.
    const uint64_t before = dev->triangles_submitted();
    // Setup counting may be unavailable, so its result is only checked when begin_setup_count
    // reports it started.
    const bool counting = dev->begin_setup_count();
    draw_rect(0, 0, 8, 8, 0xFFFF0000);                  // two triangles in view
    // Four triangles are handed over, but only the two inside the view survive clipping, which is
    // the setup count.
    draw_rect(-200, -200, -100, -100, 0xFFFF0000, 0.5f);  // two wholly outside the view
    EXPECT_EQ(dev->triangles_submitted() - before, 4u);
    if (counting)
        EXPECT_EQ(dev->end_setup_count(), 2u);
    const double waited = dev->drawing_wait_seconds();
    dev->finish();
    // finish may wait for the drawing threads, so the waited time can only grow.
    EXPECT_GE(dev->drawing_wait_seconds(), waited);
}

TEST_F(DeviceTest, StatesStartAtTheirDefaultsAndAreRecorded) {
    EXPECT_EQ(dev->get_render_state(gfx::rs_cullmode), gfx::cull_ccw);
    EXPECT_EQ(dev->get_render_state(gfx::rs_zenable), 1u);
    EXPECT_EQ(dev->get_render_state(gfx::rs_lighting), 1u);
    // Float states are stored as their bit patterns, so the default fog end of 1.0 reads back as
    // float_bits(1.0f).
    EXPECT_EQ(dev->get_render_state(gfx::rs_fogend), gfx::float_bits(1.0f));
    EXPECT_EQ(dev->get_texture_stage_state(0, gfx::tss_colorop), gfx::top_modulate);
    EXPECT_EQ(dev->get_texture_stage_state(1, gfx::tss_colorop), gfx::top_disable);
    EXPECT_EQ(dev->get_texture_stage_state(1, gfx::tss_texcoordindex), 1u);
    EXPECT_EQ(dev->get_sampler_state(0, gfx::samp_minfilter), gfx::texf_point);
    EXPECT_EQ(dev->get_sampler_state(0, gfx::samp_addressu), gfx::tadd_wrap);

    dev->set_render_state(gfx::rs_fogcolor, 0xFF112233);
    dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_blendfactoralpha);
    dev->set_sampler_state(2, gfx::samp_mipmaplodbias, gfx::float_bits(-2.0f));
    EXPECT_EQ(dev->get_render_state(gfx::rs_fogcolor), 0xFF112233u);
    EXPECT_EQ(dev->get_texture_stage_state(1, gfx::tss_colorop), gfx::top_blendfactoralpha);
    // The stored state is the raw 32-bit word given, which the test spells out as the expected
    // value.
    EXPECT_EQ(dev->get_sampler_state(2, gfx::samp_mipmaplodbias), 0xC0000000u);
    // An index one past the last state is rejected.
    EXPECT_NE(dev->set_render_state(gfx::render_state_count, 1), plat::ok);
    EXPECT_NE(dev->set_texture_stage_state(gfx::max_stage_count, gfx::tss_colorop, 1), plat::ok);

    // Sparse light indices; at most eight on at once.
    gfx::light l;
    l.type = gfx::light_point;
    l.range = 10;
    for (uint32_t i = 0; i < 8; ++i) {
        // Indices 100, 107, ... 149 show that light indices need not be dense; these eight fill
        // every enabled slot.
        ASSERT_EQ(dev->set_light(100 + i * 7, l), plat::ok);
        ASSERT_EQ(dev->light_enable(100 + i * 7, true), plat::ok);
    }
    // A ninth light cannot be enabled while eight are on.
    EXPECT_NE(dev->light_enable(5000, true), plat::ok);
    gfx::light bad;
    bad.type = 4;
    // A light whose type value is outside the known types is refused.
    EXPECT_NE(dev->set_light(7, bad), plat::ok);
    EXPECT_FALSE(dev->light_enabled(5000));
    dev->light_enable(100, false);
    // Turning one light off frees a slot, so index 5000 can now be enabled.
    EXPECT_EQ(dev->light_enable(5000, true), plat::ok);

    // A reset returns every state to its default.
    dev->mark_needs_reset();
    // Once marked, the device reports it needs a reset until reset runs.
    EXPECT_EQ(dev->test_cooperative_level(), plat::err_device_not_reset);
    ASSERT_EQ(dev->reset(pp), plat::ok);
    EXPECT_EQ(dev->test_cooperative_level(), plat::ok);
    EXPECT_EQ(dev->get_render_state(gfx::rs_fogcolor), 0u);
    // The reset cleared the fog colour and switched off every light, including 5000.
    EXPECT_FALSE(dev->light_enabled(5000));
}

TEST_F(DeviceTest, PreTransformedRectanglesCoverExactPixels) {
    plain_states(dev);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    // The rectangle spans pixels 10 to 19 and 5 to 14: its right and bottom edges are exclusive,
    // as the black pixels just outside show.
    draw_rect(10, 5, 20, 15, 0xFF00FF00);
    near_color(pixel(10, 5), 0, 255, 0, 0);
    near_color(pixel(19, 14), 0, 255, 0, 0);
    near_color(pixel(9, 5), 0, 0, 0, 0);
    near_color(pixel(20, 14), 0, 0, 0, 0);
    near_color(pixel(10, 4), 0, 0, 0, 0);
    near_color(pixel(10, 15), 0, 0, 0, 0);
}

TEST_F(DeviceTest, AlphaTestRejectsAlphaZero) {
    plain_states(dev);
    dev->set_render_state(gfx::rs_alphatestenable, 1);
    // Passing needs alpha of at least 1, so alpha 0 is the only value rejected.
    dev->set_render_state(gfx::rs_alpharef, 1);
    dev->set_render_state(gfx::rs_alphafunc, gfx::cmp_greaterequal);
    dev->set_texture_stage_state(0, gfx::tss_alphaop, gfx::top_selectarg2);  // diffuse alpha
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    draw_rect(0, 0, 32, 48, 0x00FF0000);   // alpha 0: rejected
    draw_rect(32, 0, 64, 48, 0x01FF0000);  // alpha 1: kept
    near_color(pixel(10, 10), 0, 0, 0, 0);
    near_color(pixel(40, 10), 255, 0, 0, 0);
}

TEST_F(DeviceTest, BlendModesCombineWithTheTarget) {
    plain_states(dev);
    dev->set_texture_stage_state(0, gfx::tss_alphaop, gfx::top_selectarg2);
    dev->set_render_state(gfx::rs_alphablendenable, 1);
    struct row {
        uint32_t src, dst, color;
        int r, g, b;
    } rows[] = {
        {gfx::blend_srcalpha, gfx::blend_invsrcalpha, 0x80FF0000, 128, 0, 127},  // half red over blue
        {gfx::blend_one, gfx::blend_one, 0x40400000, 64, 0, 255},                // additive
        {gfx::blend_srccolor, gfx::blend_invsrcalpha, 0x00800000, 64, 0, 255},   // src x src + dst
    };
    for (const auto& r : rows) {
        dev->clear(gfx::clear_target, 0xFF0000FF, 1, 0);
        dev->set_render_state(gfx::rs_srcblend, r.src);
        dev->set_render_state(gfx::rs_destblend, r.dst);
        draw_rect(0, 0, 64, 48, r.color);
        near_color(pixel(30, 20), r.r, r.g, r.b, 2);
    }
}

// Two triangles drawn in world space: the left one winds clockwise on the
// screen, the right one counter-clockwise.
class CullTest : public DeviceTest {
protected:
    void draw_pair(gfx::texture* target) {
        dev->set_render_state(gfx::rs_lighting, 0);
        dev->set_render_state(gfx::rs_zenable, 0);
        dev->set_transform(gfx::ts_projection, mat4{});
        // Identity projection: x, y in -1..1 straight to the screen (y up).
        vtx_xyz_diffuse v[6] = {
            {-0.9f, 0.5f, 0.5f, 0xFFFF0000}, {-0.1f, 0.5f, 0.5f, 0xFFFF0000}, {-0.5f, -0.5f, 0.5f, 0xFFFF0000},
            {0.1f, 0.5f, 0.5f, 0xFF00FF00},  {0.5f, -0.5f, 0.5f, 0xFF00FF00}, {0.9f, 0.5f, 0.5f, 0xFF00FF00},
        };
        dev->set_fvf(gfx::fvf_xyz | gfx::fvf_diffuse);
        ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglelist, 2, v, sizeof v[0]), plat::ok);
        (void)target;
    }
};

TEST_F(CullTest, CounterClockwiseCullingRemovesTrianglesWoundCounterClockwiseOnScreen) {
    struct row {
        uint32_t mode;
        bool left_cw_visible, right_ccw_visible;
    } rows[] = {{gfx::cull_ccw, true, false}, {gfx::cull_cw, false, true}, {gfx::cull_none, true, true}};
    for (const auto& r : rows) {
        dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
        dev->set_render_state(gfx::rs_cullmode, r.mode);
        draw_pair(nullptr);
        // On the 64 by 48 target, pixel (16,20) falls inside the left triangle and (48,20) inside
        // the right one.
        EXPECT_EQ(red(pixel(16, 20)) > 200, r.left_cw_visible) << r.mode;
        EXPECT_EQ(green(pixel(48, 20)) > 200, r.right_ccw_visible) << r.mode;
    }
    // The same rule holds while drawing into a render target.
    gfx::texture* rt = nullptr;
    gfx::render_to_surface* rts = nullptr;
    ASSERT_EQ(dev->create_texture(64, 48, 1, gfx::usage_rendertarget, gfx::fmt_r5g6b5, gfx::pool_default, &rt),
              plat::ok);
    ASSERT_EQ(dev->create_render_to_surface(64, 48, gfx::fmt_r5g6b5, true, gfx::fmt_d16, &rts), plat::ok);
    ASSERT_EQ(rts->begin_scene(rt), plat::ok);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    dev->set_render_state(gfx::rs_cullmode, gfx::cull_ccw);
    draw_pair(rt);
    ASSERT_EQ(rts->end_scene(), plat::ok);
    std::vector<uint32_t> px;
    ASSERT_TRUE(rt->read_argb(0, px));
    // Target pixels are stored row by row, so row 20, column 16 is 20 * 64 + 16.
    EXPECT_GT(red(px[20 * 64 + 16]), 200);
    EXPECT_LT(green(px[20 * 64 + 48]), 50);
    rt->release();
    rts->release();
}

TEST_F(DeviceTest, RenderToTextureComesBackTheRightWayUp) {
    gfx::texture* rt = nullptr;
    gfx::render_to_surface* rts = nullptr;
    ASSERT_EQ(dev->create_texture(32, 32, 1, gfx::usage_rendertarget, gfx::fmt_r5g6b5, gfx::pool_default, &rt),
              plat::ok);
    ASSERT_EQ(dev->create_render_to_surface(32, 32, gfx::fmt_r5g6b5, true, gfx::fmt_d16, &rts), plat::ok);
    plain_states(dev);
    ASSERT_EQ(rts->begin_scene(rt), plat::ok);
    // While drawing into the texture, the viewport takes the texture's 32 width; it returns to the
    // screen width after end_scene.
    EXPECT_EQ(dev->get_viewport().width, 32u);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    draw_rect(0, 0, 32, 8, 0xFFFF0000);  // a red band along the top
    ASSERT_EQ(rts->end_scene(), plat::ok);
    std::vector<uint32_t> px;
    ASSERT_TRUE(rt->read_argb(0, px));
    // Row 2 of the read-back holds the band drawn at the top, so the texture stores its top row
    // first.
    EXPECT_GT(red(px[2 * 32 + 5]), 240);   // row 2: top
    EXPECT_LT(red(px[28 * 32 + 5]), 10);   // row 28: bottom


    // Drawn on the screen as a texture with v = 0 at the top, the band stays
    // at the top.
    EXPECT_EQ(dev->get_viewport().width, unsigned(width));
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    dev->set_texture(0, rt);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
    draw_rect(0, 0, 32, 32, 0xFFFFFFFF);
    // Sampled with v = 0 at the top, the band stays at the top of the screen.
    EXPECT_GT(red(pixel(5, 2)), 240);
    EXPECT_LT(red(pixel(5, 28)), 10);
    dev->set_texture(0, nullptr);

    // The target's own depth surface tests depth: a far quad drawn after a
    // near one stays hidden.
    ASSERT_EQ(rts->begin_scene(rt), plat::ok);
    dev->set_render_state(gfx::rs_zenable, 1);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg2);  // the vertex colour
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    draw_rect(0, 0, 32, 32, 0xFF00FF00, 0.2f);
    // The blue quad at depth 0.7 lies behind the green one at 0.2, so it fails against the
    // texture's own depth surface and green remains.
    draw_rect(0, 0, 32, 32, 0xFF0000FF, 0.7f);
    ASSERT_EQ(rts->end_scene(), plat::ok);
    ASSERT_TRUE(rt->read_argb(0, px));
    EXPECT_GT(green(px[16 * 32 + 16]), 240);
    EXPECT_LT(blue(px[16 * 32 + 16]), 10);
    dev->set_render_state(gfx::rs_zenable, 0);
    rt->release();
    rts->release();
}

// A quad facing the camera at depth z (view space), lit or not.
class WorldQuadTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Stops when the base setup failed, so no state is set on a device that was not made.
        if (HasFatalFailure())
            return;
        dev->set_transform(gfx::ts_projection, perspective(1.0f, float(width) / height, 1.0f, 1000.0f));
        dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    }
    void draw_quad(float z, float half = 1000.0f) {
        // Four corners at depth z with normals toward the camera and texture coordinates 0 to 1,
        // drawn as a two-triangle strip; the default half size covers the screen.
        vtx_xyz_normal_tex v[4] = {{-half, half, z, 0, 0, -1, 0, 0},
                                   {half, half, z, 0, 0, -1, 1, 0},
                                   {-half, -half, z, 0, 0, -1, 0, 1},
                                   {half, -half, z, 0, 0, -1, 1, 1}};
        // The format value has to match the vtx_xyz_normal_tex layout above.
        dev->set_fvf(0x112);
        ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
    }
    void white_emissive() {
        gfx::material m;
        // Emissive white with black diffuse keeps the quad white whatever the lights, so only fog
        // changes its colour.
        m.emissive = {1, 1, 1, 1};
        m.diffuse = {0, 0, 0, 1};
        dev->set_material(m);
    }
};

TEST_F(WorldQuadTest, LinearAndExponentialFogAtAKnownDepth) {
    white_emissive();
    dev->set_render_state(gfx::rs_fogenable, 1);
    dev->set_render_state(gfx::rs_fogcolor, 0xFF000000);
    dev->set_render_state(gfx::rs_fogstart, gfx::float_bits(50.0f));
    dev->set_render_state(gfx::rs_fogend, gfx::float_bits(150.0f));
    dev->set_render_state(gfx::rs_fogdensity, gfx::float_bits(0.01f));
    struct row {
        uint32_t table, vertex;
        float expect;
    } rows[] = {
        {gfx::fog_linear, gfx::fog_none, 0.75f},          // (150 - 75) / 100
        {gfx::fog_exp, gfx::fog_none, std::exp(-0.75f)},  // exp(-0.01 x 75)
        {gfx::fog_none, gfx::fog_linear, 0.75f},
        {gfx::fog_none, gfx::fog_exp, std::exp(-0.75f)},
    };
    for (const auto& r : rows) {
        dev->set_render_state(gfx::rs_fogtablemode, r.table);
        dev->set_render_state(gfx::rs_fogvertexmode, r.vertex);
        dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        draw_quad(75.0f);
        EXPECT_NEAR(red(pixel(32, 24)), 255 * r.expect, 3) << r.table << " " << r.vertex;
    }
    // The fog colour shows through fully beyond the end.
    dev->set_render_state(gfx::rs_fogtablemode, gfx::fog_linear);
    dev->set_render_state(gfx::rs_fogcolor, 0xFF00FF00);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    // Past the fog end the factor is 0 and the fog colour replaces the quad; a wider quad still
    // covers the centre at depth 200.
    draw_quad(200.0f, 3000.0f);
    near_color(pixel(32, 24), 0, 255, 0, 1);
}

TEST_F(WorldQuadTest, PointLightStopsAtItsRange) {
    gfx::material m;
    m.diffuse = {1, 1, 1, 1};
    dev->set_material(m);
    gfx::light l;
    l.type = gfx::light_point;
    l.diffuse = {1, 1, 1, 1};
    l.position = {0, 0, 0};
    l.attenuation0 = 1;
    dev->set_light(3, l);
    dev->light_enable(3, true);
    struct row {
        float range;
        bool lit;
    } rows[] = {{15.0f, true}, {9.0f, false}};
    for (const auto& r : rows) {
        l.range = r.range;
        dev->set_light(3, l);
        dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        // The quad's centre is 10 from the light: a range of 15 reaches it and lights it fully,
        // while a range of 9 leaves it exactly black.
        draw_quad(10.0f, 1.0f);  // centre 10 units from the light
        uint32_t c = pixel(32, 24);
        if (r.lit)
            near_color(c, 255, 255, 255, 3);
        else
            near_color(c, 0, 0, 0, 0);
    }
    // Attenuation 1 / (a0 + a1 d): half at d = 10 with a0 = 0, a1 = 0.2.
    l.range = 100;
    l.attenuation0 = 0;
    l.attenuation1 = 0.2f;
    dev->set_light(3, l);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    draw_quad(10.0f, 1.0f);
    // 1 / (0 + 0.2 x 10) = 0.5, so the white material shows 255 x 0.5, about 128.
    near_color(pixel(32, 24), 128, 128, 128, 3);
}

TEST_F(WorldQuadTest, LitTexturedFoggedQuad) {
    gfx::texture* tex = solid_texture(0xFF8080FF);
    ASSERT_NE(tex, nullptr);
    gfx::material m;
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    dev->set_material(m);
    dev->set_render_state(gfx::rs_ambient, 0xFF202020);
    gfx::light l;
    l.type = gfx::light_directional;
    l.diffuse = {0.5f, 0.5f, 0.5f, 1};
    // The light points along +z and the quad's normal along -z, so the light falls on it at full
    // strength, 0.5.
    l.direction = {0, 0, 1};  // shining along the view, onto the quad
    dev->set_light(0, l);
    dev->light_enable(0, true);
    dev->set_texture(0, tex);
    dev->set_render_state(gfx::rs_fogenable, 1);
    dev->set_render_state(gfx::rs_fogtablemode, gfx::fog_linear);
    dev->set_render_state(gfx::rs_fogcolor, 0xFFFF0000);
    dev->set_render_state(gfx::rs_fogstart, gfx::float_bits(0.0f));
    dev->set_render_state(gfx::rs_fogend, gfx::float_bits(40.0f));
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    draw_quad(10.0f, 100.0f);
    // Lit colour (0.5 + 0x20/255) x texture, then 3/4 of it with 1/4 red fog.
    float lit = 0.5f + 32 / 255.0f;
    // Linear fog from 0 to 40 at depth 10 keeps (40 - 10) / 40 = 0.75 of the colour, and the rest
    // is the red fog.
    float f = 0.75f;
    uint32_t c = pixel(32, 24);
    EXPECT_NEAR(red(c), (lit * 128 / 255.0f * f + (1 - f)) * 255, 4);
    EXPECT_NEAR(green(c), lit * 128 * f, 4);
    EXPECT_NEAR(blue(c), lit * 255 * f, 4);
    dev->set_texture(0, nullptr);
    tex->release();
}

TEST_F(WorldQuadTest, UserClipPlanesCutInWorldSpace) {
    white_emissive();
    dev->set_transform(gfx::ts_world, translation(0, 0, 0));
    // A point is kept when x*1 + y*0 + z*0 + 0 >= 0, so the left half of the screen is cut away.
    float plane[4] = {1, 0, 0, 0};  // keeps x >= 0
    dev->set_clip_plane(0, plane);
    dev->set_render_state(gfx::rs_clipplaneenable, 1);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    draw_quad(10.0f, 100.0f);
    EXPECT_EQ(red(pixel(10, 24)), 0);
    EXPECT_EQ(red(pixel(54, 24)), 255);
}

TEST_F(DeviceTest, TextureStagesCombineTheirArguments) {
    plain_states(dev);
    gfx::texture* tex = solid_texture(0x80FF8000);
    dev->set_texture(0, tex);
    dev->set_render_state(gfx::rs_texturefactor, 0x400000FF);
    struct row {
        uint32_t op0, a1, a2, op1, b1, b2;
        int r, g, b;
    } rows[] = {
        {gfx::top_modulate, gfx::ta_texture, gfx::ta_diffuse, gfx::top_disable, 0, 0, 255, 32, 0},
        {gfx::top_selectarg1, gfx::ta_texture, 0, gfx::top_disable, 0, 0, 255, 128, 0},
        {gfx::top_add, gfx::ta_texture, gfx::ta_tfactor, gfx::top_disable, 0, 0, 255, 128, 255},
        {gfx::top_selectarg1, gfx::ta_texture, 0, gfx::top_blendfactoralpha, gfx::ta_tfactor, gfx::ta_current, 191,
         96, 64},
        {gfx::top_selectarg1, gfx::ta_diffuse, 0, gfx::top_selectarg1, gfx::ta_tfactor | gfx::ta_complement, 0,
         255, 255, 0},
    };
    for (const auto& r : rows) {
        dev->set_texture_stage_state(0, gfx::tss_colorop, r.op0);
        dev->set_texture_stage_state(0, gfx::tss_colorarg1, r.a1);
        dev->set_texture_stage_state(0, gfx::tss_colorarg2, r.a2);
        dev->set_texture_stage_state(1, gfx::tss_colorop, r.op1);
        dev->set_texture_stage_state(1, gfx::tss_colorarg1, r.b1);
        dev->set_texture_stage_state(1, gfx::tss_colorarg2, r.b2);
        dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
        draw_rect(0, 0, 64, 48, 0xFFFF4000);
        near_color(pixel(20, 20), r.r, r.g, r.b, 2);
    }
    dev->set_texture(0, nullptr);
    tex->release();
}

TEST_F(DeviceTest, TextureCoordinatesFromCameraSpacePositionThroughATextureMatrix) {
    plain_states(dev);
    // A 2x1 texture: left texel red, right texel green. Camera-space x
    // (-1..1 across the screen with an identity projection) scaled by 0.5
    // and moved by 0.5 becomes u.
    gfx::image img;
    img.width = 2;
    img.height = 1;
    img.argb = {0xFFFF0000, 0xFF00FF00};
    gfx::texture* tex = nullptr;
    ASSERT_EQ(gfx::create_texture_from_image(dev, img, 1, gfx::fmt_a8r8g8b8, 0, &tex), plat::ok);
    dev->set_texture(0, tex);
    dev->set_sampler_state(0, gfx::samp_addressu, gfx::tadd_clamp);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
    dev->set_texture_stage_state(0, gfx::tss_texcoordindex, gfx::tci_cameraspaceposition);
    // Only two coordinates come out of the texture matrix, so camera-space x and y become u and v.
    dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_count2);
    mat4 t;
    t.m[0][0] = 0.5f;
    // Row 0 scales x by 0.5 and the row-3 entry adds 0.5, so x from -1 to 1 becomes u from 0 to 1.
    t.m[3][0] = 0.5f;
    dev->set_transform(gfx::ts_texture0, t);
    vtx_xyz_diffuse v[4] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF},
                            {1, -1, 0.5f, 0xFFFFFFFF}};
    dev->set_fvf(0x42);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
    // Pixel 4 gives x about -0.86, so u is about 0.07, the red texel; pixel 60 gives u about 0.94,
    // the green one. Clamping keeps the edges from wrapping.
    EXPECT_GT(red(pixel(4, 24)), 240);
    EXPECT_GT(green(pixel(60, 24)), 240);
    dev->set_texture(0, nullptr);
    tex->release();
}

TEST_F(DeviceTest, BuffersLockReadBackAndDrawIndexed) {
    plain_states(dev);
    gfx::vertex_buffer* vb = nullptr;
    gfx::index_buffer* ib = nullptr;
    ASSERT_EQ(dev->create_vertex_buffer(4 * sizeof(vtx_rhw_diffuse_tex), 0, 0x144, gfx::pool_managed, &vb), plat::ok);
    // Six 16-bit indices take 12 bytes.
    ASSERT_EQ(dev->create_index_buffer(6 * 2, 0, gfx::pool_managed, &ib), plat::ok);
    void* p = nullptr;
    // An offset and size of 0 lock the whole buffer.
    ASSERT_EQ(vb->lock(0, 0, &p), plat::ok);
    // The -0.5 offsets put the quad's edges on pixel boundaries, so it covers exactly columns 0 to
    // 31 and rows 0 to 47.
    vtx_rhw_diffuse_tex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
                                {31.5f, -0.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
                                {-0.5f, 47.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
                                {31.5f, 47.5f, 0.5f, 1, 0xFF0000FF, 0, 0}};
    std::memcpy(p, v, sizeof v);
    ASSERT_EQ(vb->unlock(), plat::ok);
    ASSERT_EQ(ib->lock(0, 0, &p), plat::ok);
    uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, idx, sizeof idx);
    ib->unlock();
    // Reading back through lock sees what was written.
    ASSERT_EQ(vb->lock(16, 4, &p, gfx::lock_readonly), plat::ok);
    uint32_t col;
    std::memcpy(&col, p, 4);
    EXPECT_EQ(col, 0xFF0000FFu);
    vb->unlock();
    EXPECT_NE(vb->lock(0, 1000, &p), plat::ok);  // beyond the end

    dev->set_fvf(0x144);
    dev->set_stream_source(0, vb, 0, sizeof(vtx_rhw_diffuse_tex));
    dev->set_indices(ib);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    // Indices 0,1,2 and 2,1,3 form the two triangles of the quad, so the left half turns blue and
    // the right half stays black.
    ASSERT_EQ(dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, 4, 0, 2), plat::ok);
    EXPECT_EQ(blue(pixel(10, 10)), 255);
    EXPECT_EQ(blue(pixel(40, 10)), 0);
    // Starting at index 3, two triangles need indices 3 to 8, but only 6 exist.
    EXPECT_NE(dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, 4, 3, 2), plat::ok);  // past the indices
    // A triangle list of two needs 6 vertices, but the stream holds only 4.
    EXPECT_NE(dev->draw_primitive(gfx::pt_trianglelist, 0, 2), plat::ok);                  // past the vertices
    vb->release();
    ib->release();
}

// A write-only buffer keeps no memory copy: a discarding lock hands out the
// driver's storage, a lock that promises not to overwrite what was drawn
// adds to it, and every draw reads what its lock wrote.
TEST_F(DeviceTest, WriteOnlyBuffersAreWrittenInTheDriversStorage) {
    plain_states(dev);
    // Records the global copy count so the test can show that a write-only buffer adds none.
    const uint64_t copies = gfx::device_memory_use().buffer_copies;
    gfx::vertex_buffer* vb = nullptr;
    constexpr uint32_t stride = sizeof(vtx_rhw_diffuse_tex);
    ASSERT_EQ(dev->create_vertex_buffer(8 * stride, gfx::usage_writeonly | gfx::usage_dynamic, 0x144,
                                        gfx::pool_default, &vb),
              plat::ok);
    EXPECT_EQ(vb->size(), 8 * stride);
    // No memory copy exists, so data() has nothing to return.
    EXPECT_EQ(vb->data(), nullptr);
    EXPECT_EQ(gfx::device_memory_use().buffer_copies, copies);
    auto quad = [](float x0, float x1, uint32_t colour, vtx_rhw_diffuse_tex* v) {
        const float y0 = -0.5f, y1 = 47.5f;
        v[0] = {x0, y0, 0.5f, 1, colour, 0, 0};
        v[1] = {x1, y0, 0.5f, 1, colour, 0, 0};
        v[2] = {x0, y1, 0.5f, 1, colour, 0, 0};
        v[3] = {x1, y1, 0.5f, 1, colour, 0, 0};
    };
    dev->set_fvf(0x144);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    void* p = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &p, gfx::lock_discard), plat::ok);
    ASSERT_NE(p, nullptr);
    // A second lock is refused while the first is open, and so is a second unlock.
    EXPECT_NE(vb->lock(0, 0, &p), plat::ok);  // locked already
    // The blue quad covers columns 0 to 15.
    quad(-0.5f, 15.5f, 0xFF0000FF, static_cast<vtx_rhw_diffuse_tex*>(p));
    ASSERT_EQ(vb->unlock(), plat::ok);
    EXPECT_NE(vb->unlock(), plat::ok);
    dev->set_stream_source(0, vb, 0, stride);
    ASSERT_EQ(dev->draw_primitive(gfx::pt_trianglestrip, 0, 2), plat::ok);
    // The second quad after the first, which is drawn already.
    ASSERT_EQ(vb->lock(4 * stride, 4 * stride, &p, gfx::lock_nooverwrite), plat::ok);
    quad(31.5f, 47.5f, 0xFFFF0000, static_cast<vtx_rhw_diffuse_tex*>(p));
    ASSERT_EQ(vb->unlock(), plat::ok);
    ASSERT_EQ(dev->draw_primitive(gfx::pt_trianglestrip, 4, 2), plat::ok);
    EXPECT_EQ(blue(pixel(8, 24)), 255);
    EXPECT_EQ(red(pixel(40, 24)), 255);
    // Column 24 lies between the two quads and must stay black.
    EXPECT_EQ(pixel(24, 24) & 0xFFFFFFu, 0u);
    // A lock without flags changes the range it covers and keeps the rest.
    ASSERT_EQ(vb->lock(0, 4 * stride, &p), plat::ok);
    // The first half is rewritten as a green quad over columns 16 to 31, while the red quad in the
    // second half stays as written.
    quad(15.5f, 31.5f, 0xFF00FF00, static_cast<vtx_rhw_diffuse_tex*>(p));
    ASSERT_EQ(vb->unlock(), plat::ok);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->draw_primitive(gfx::pt_trianglestrip, 0, 2), plat::ok);
    ASSERT_EQ(dev->draw_primitive(gfx::pt_trianglestrip, 4, 2), plat::ok);
    // Column 8 was in the old blue quad and is now black, showing the first half was replaced.
    EXPECT_EQ(pixel(8, 24) & 0xFFFFFFu, 0u);
    EXPECT_EQ(green(pixel(24, 24)), 255);
    EXPECT_EQ(red(pixel(40, 24)), 255);
    // Four vertices in plus five more would end past the eight the buffer holds.
    EXPECT_NE(vb->lock(4 * stride, 5 * stride, &p), plat::ok);  // beyond the end
    vb->release();
}

TEST_F(DeviceTest, PointSpritesTakeTheirSizeInPixels) {
    plain_states(dev);
    dev->set_render_state(gfx::rs_pointspriteenable, 1);
    // The 8-pixel sprite centred on (31.5,23.5) covers about columns 28 to 35.
    dev->set_render_state(gfx::rs_pointsize, gfx::float_bits(8.0f));
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg2);
    struct pv {
        float x, y, z, rhw;
        uint32_t c;
    } v = {31.5f, 23.5f, 0.5f, 1, 0xFFFFFF00};
    dev->set_fvf(gfx::fvf_xyzrhw | gfx::fvf_diffuse);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_pointlist, 1, &v, sizeof v), plat::ok);
    EXPECT_EQ(red(pixel(32, 24)), 255);
    // Column 29 lies inside the sprite and column 26 outside it; the yellow vertex colour has full
    // red.
    EXPECT_EQ(red(pixel(29, 24)), 255);
    EXPECT_EQ(red(pixel(26, 24)), 0);
}

TEST_F(DeviceTest, TexturesDrawnOneToOneHitTexelCentresExactly) {
    // The way text is drawn: a pre-transformed quad moved by half a pixel
    // maps each texel onto one pixel, even with linear filtering.
    plain_states(dev);
    std::vector<uint32_t> texels(16);
    for (int i = 0; i < 16; ++i)
        texels[i] = 0xFF000000u | (i * 16u << 16) | ((255 - i * 16u) << 8) | (i % 2 ? 255u : 0u);
    gfx::image img;
    img.width = img.height = 4;
    img.argb = texels;
    gfx::texture* t = nullptr;
    ASSERT_EQ(gfx::create_texture_from_image(dev, img, 1, gfx::fmt_a8r8g8b8, 0, &t), plat::ok);
    dev->set_texture(0, t);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
    dev->set_sampler_state(0, gfx::samp_minfilter, gfx::texf_linear);
    dev->set_sampler_state(0, gfx::samp_magfilter, gfx::texf_linear);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    // The rectangle covers pixels 20 to 23 and 10 to 13, exactly one pixel for each texel.
    draw_rect(20, 10, 24, 14, 0xFFFFFFFF);
    auto px = pixels();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(px[(10 + y) * width + 20 + x], texels[y * 4 + x]) << x << "," << y;
    dev->set_texture(0, nullptr);
    t->release();
}
