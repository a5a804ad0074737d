// More of the fixed-function pipeline, rendered headless: depth, specular,
// fill mode, samplers and mip levels, coordinate generation, vertex formats,
// shading, colour sources, several lights and scaled point sprites.
#include "tests/graphics/gfx_fixture.h"

using namespace gfx_test;

namespace {

// Field order has to match the layout the device reads for 0x252: position, normal, packed ARGB
// colour, then two coordinate pairs. In the test below u0/v0 stays at 0,0 for the 1x1 white
// texture, and u1/v1 runs from 0 to 1 across the quad for stage 1.
struct vtx_xyz_normal_diffuse_tex2 {  // 0x252
    float x, y, z, nx, ny, nz;
    uint32_t color;
    float u0, v0, u1, v1;
};
// Has no colour field. When it is drawn with fvf_xyz | fvf_tex1, the device takes the vertex
// colour as white, so a modulate stage returns the texel unchanged.
struct vtx_xyz_tex {  // 0x102
    float x, y, z, u, v;
};

// px holds w*h ARGB values in row order and is uploaded as an a8r8g8b8 texture with the given
// level count. A failed creation only records a non-fatal test failure, and the returned pointer
// is whatever the call left in t, which starts out null. The caller owns the texture and releases
// it after unbinding.
gfx::texture* texture_of(gfx::device* dev, int w, int h, const std::vector<uint32_t>& px, uint32_t levels = 1) {
    gfx::image img;
    img.width = w;
    img.height = h;
    img.argb = px;
    gfx::texture* t = nullptr;
    EXPECT_EQ(gfx::create_texture_from_image(dev, img, levels, gfx::fmt_a8r8g8b8, 0, &t), plat::ok);
    return t;
}

}  // namespace

// Every test starts from the fixture's device with culling off. The strips and lists here wind
// both ways, and each triangle has to be rasterised whatever its facing.
class PipelineTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    }
    // With lighting off, vertex colours reach the pixels unchanged, which is what the exact colour
    // checks rely on.
    void unlit() { dev->set_render_state(gfx::rs_lighting, 0); }
    // A quad across the whole screen at depth z (identity projection).
    void flat_quad(float z, uint32_t color) {
        // The corners run top-left, top-right, bottom-left, bottom-right, which a strip turns into
        // two triangles. With identity transforms the coordinates are clip space, so -1..1 fills
        // the viewport and z goes straight into the depth test.
        vtx_xyz_diffuse v[4] = {{-1, 1, z, color}, {1, 1, z, color}, {-1, -1, z, color}, {1, -1, z, color}};
        dev->set_fvf(0x42);
        // An ASSERT inside a void helper returns only from the helper. The calling test goes on
        // with its next line.
        ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
    }
    void perspective_view() {
        // The aspect ratio comes from the fixture's width and height. Near 1 and far 1000 contain
        // the view depths 5, 10 and 20 used below.
        dev->set_transform(gfx::ts_projection, perspective(1.0f, float(width) / height, 1.0f, 1000.0f));
    }
    // A lit quad facing the camera (normal toward it) at view depth z.
    void lit_quad(float z, float half, float nx = 0, float ny = 0, float nz = -1) {
        // The square has side 2*half and is centred on the view axis. Texture coordinates go from
        // 0 to 1 across it. The default normal (0,0,-1) points back toward a camera at the origin.
        vtx_xyz_normal_tex v[4] = {{-half, half, z, nx, ny, nz, 0, 0},
                                   {half, half, z, nx, ny, nz, 1, 0},
                                   {-half, -half, z, nx, ny, nz, 0, 1},
                                   {half, -half, z, nx, ny, nz, 1, 1}};
        dev->set_fvf(0x112);
        ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
    }
};

TEST_F(PipelineTest, DepthTestAndDepthWrites) {
    unlit();
    struct row {
        uint32_t zenable, zwrite;
        uint32_t expect_green;
    } rows[] = {{1, 1, 0}, {0, 1, 255}, {1, 0, 255}};
    for (const auto& r : rows) {
        dev->set_render_state(gfx::rs_zenable, r.zenable);
        dev->set_render_state(gfx::rs_zwriteenable, r.zwrite);
        // Clearing depth to 1 lets the first quad pass in every row.
        dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        flat_quad(0.3f, 0xFFFF0000);  // near, red
        flat_quad(0.6f, 0xFF00FF00);  // far, green
        EXPECT_EQ(green(pixel(32, 24)), r.expect_green) << r.zenable << r.zwrite;
    }
    // Clearing depth only keeps the colour.
    dev->set_render_state(gfx::rs_zenable, 1);
    dev->set_render_state(gfx::rs_zwriteenable, 1);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF0000FF, 1, 0);
    flat_quad(0.3f, 0xFFFF0000);
    // Only depth is reset to 1 here. The red colour stays, as the next check shows, and the green
    // quad at 0.6 can then pass over it.
    dev->clear(gfx::clear_zbuffer, 0, 1, 0);
    EXPECT_EQ(red(pixel(32, 24)), 255);
    flat_quad(0.6f, 0xFF00FF00);
    EXPECT_EQ(green(pixel(32, 24)), 255);
}

TEST_F(PipelineTest, SpecularHighlightOnlyWhenEnabled) {
    perspective_view();
    gfx::material m;
    // The diffuse reflectance is black, so only the specular term can make the pixel red.
    m.diffuse = {0, 0, 0, 1};
    m.specular = {1, 1, 1, 1};
    m.power = 1;
    dev->set_material(m);
    gfx::light l;
    l.type = gfx::light_directional;
    l.specular = {1, 1, 1, 1};
    // The light shines along +z onto a quad whose normal is -z, with the viewer on the same axis.
    // The test expects this to give a full highlight at the centre with power 1, so 255 with
    // specular on and 0 with it off.
    l.direction = {0, 0, 1};
    dev->set_light(0, l);
    dev->light_enable(0, true);
    for (uint32_t on : {0u, 1u}) {
        dev->set_render_state(gfx::rs_specularenable, on);
        dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        // Lighting is per vertex: a small quad keeps the corners' highlight
        // close to the centre's.
        lit_quad(10, 1);
        // Tolerance 3 allows for the small difference between the corner and centre lighting that
        // interpolation mixes.
        EXPECT_NEAR(red(pixel(32, 24)), on ? 255 : 0, 3) << on;
    }
}

TEST_F(PipelineTest, WireframeDrawsOnlyEdges) {
    unlit();
    // Depth is off, so the solid redraw at the same depth does not depend on the depth values the
    // wireframe left behind.
    dev->set_render_state(gfx::rs_zenable, 0);
    dev->set_render_state(gfx::rs_fillmode, gfx::fill_wireframe);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    // The triangle is the upper-left half of the square from -0.8 to 0.8, bounded by the diagonal
    // y = x.
    vtx_xyz_diffuse v[3] = {{-0.8f, 0.8f, 0.5f, 0xFFFFFFFF}, {0.8f, 0.8f, 0.5f, 0xFFFFFFFF},
                            {-0.8f, -0.8f, 0.5f, 0xFFFFFFFF}};
    dev->set_fvf(0x42);
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglelist, 1, v, sizeof v[0]), plat::ok);
    auto px = pixels();
    int lit = 0;
    for (uint32_t c : px)
        lit += red(c) > 128;
    EXPECT_GT(lit, 40);
    EXPECT_LT(lit, 300);                  // a filled triangle covers ~600
    // Pixel (20,18) in a 64x48 target is clip (-0.375, 0.25). That point lies inside the triangle
    // (y > x) and away from every edge.
    EXPECT_EQ(red(pixel(20, 18)), 0);     // inside
    dev->set_render_state(gfx::rs_fillmode, gfx::fill_solid);
    // No clear comes before this draw. The solid fill adds the interior, so the same pixel turns
    // white.
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglelist, 1, v, sizeof v[0]), plat::ok);
    EXPECT_EQ(red(pixel(20, 18)), 255);
}

TEST_F(PipelineTest, AddressModesWrapClampAndBorder) {
    unlit();
    dev->set_render_state(gfx::rs_zenable, 0);
    gfx::texture* t = texture_of(dev, 2, 1, {0xFFFF0000, 0xFF00FF00});  // red | green
    dev->set_texture(0, t);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
    // The border colour is set once. Only the tadd_border row reads it, which is why those
    // expectations are blue.
    dev->set_sampler_state(0, gfx::samp_bordercolor, 0xFF0000FF);
    struct row {
        uint32_t mode;
        uint32_t at_1_25, at_1_75;  // colours at u = 1.25 and 1.75
    } rows[] = {
        {gfx::tadd_wrap, 0xFF0000, 0x00FF00},
        {gfx::tadd_clamp, 0x00FF00, 0x00FF00},
        {gfx::tadd_border, 0x0000FF, 0x0000FF},
        {gfx::tadd_mirror, 0x00FF00, 0xFF0000},
    };
    for (const auto& r : rows) {
        dev->set_sampler_state(0, gfx::samp_addressu, r.mode);
        dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
        draw_rect(0, 0, 64, 48, 0xFFFFFFFF, 0.5f, 0, 0, 2, 1);  // u 0..2 across the screen
        EXPECT_EQ(pixel(40, 20) & 0xFFFFFF, r.at_1_25) << r.mode;
        EXPECT_EQ(pixel(56, 20) & 0xFFFFFF, r.at_1_75) << r.mode;
        // Pixel 8 is u 0.25, inside the texture, so every mode must show red there.
        EXPECT_EQ(pixel(8, 20) & 0xFFFFFF, 0xFF0000u) << r.mode;
    }
    // The texture is unbound before release, so the device holds no pointer to it.
    dev->set_texture(0, nullptr);
    t->release();
}

TEST_F(PipelineTest, MipLevelsFollowTheMipFilterAndLodBias) {
    unlit();
    dev->set_render_state(gfx::rs_zenable, 0);
    // 16x16 with five levels, each one colour.
    gfx::texture* t = nullptr;
    // A level count of 0 asks for the full chain: 16, 8, 4, 2 and 1 give the five levels asserted
    // next.
    ASSERT_EQ(dev->create_texture(16, 16, 0, 0, gfx::fmt_a8r8g8b8, gfx::pool_managed, &t), plat::ok);
    ASSERT_EQ(t->levels(), 5);
    const uint32_t colours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFF00};
    for (int l = 0; l < 5; ++l) {
        gfx::locked_rect lr;
        ASSERT_EQ(t->lock_rect(l, lr), plat::ok);
        for (int y = 0; y < t->height(l); ++y)
            for (int x = 0; x < t->width(l); ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = colours[l];
        t->unlock_rect(l);
    }
    dev->set_texture(0, t);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
    struct row {
        uint32_t mip;
        float bias;
        uint32_t expect;
    } rows[] = {
        {gfx::texf_none, 0, 0xFF0000},    // level 0 only
        {gfx::texf_point, 0, 0x0000FF},   // 16 texels on 4 pixels: level 2
        {gfx::texf_point, -2, 0xFF0000},  // pulled back to level 0
        {gfx::texf_point, 1, 0xFFFFFF},   // pushed to level 3
    };
    for (const auto& r : rows) {
        dev->set_sampler_state(0, gfx::samp_mipfilter, r.mip);
        // The bias is a float, and float_bits passes it through the 32-bit sampler state.
        dev->set_sampler_state(0, gfx::samp_mipmaplodbias, gfx::float_bits(r.bias));
        dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
        draw_rect(10, 10, 14, 14, 0xFFFFFFFF);
        EXPECT_EQ(pixel(11, 11) & 0xFFFFFF, r.expect) << r.mip << " " << r.bias;
    }
    dev->set_texture(0, nullptr);
    t->release();
}

TEST_F(PipelineTest, CoordinatesFromCameraSpaceNormals) {
    perspective_view();
    gfx::material m;
    m.emissive = {1, 1, 1, 1};
    dev->set_material(m);
    gfx::texture* t = texture_of(dev, 2, 1, {0xFFFF0000, 0xFF00FF00});
    dev->set_texture(0, t);
    dev->set_sampler_state(0, gfx::samp_addressu, gfx::tadd_clamp);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
    // The coordinates come from the camera-space normal, and ttff_count2 keeps two components
    // after the texture transform.
    dev->set_texture_stage_state(0, gfx::tss_texcoordindex, gfx::tci_cameraspacenormal);
    dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_count2);
    mat4 tm;
    // Assuming the rest of mat4 is identity, column 0 gives u = 0.5*nx + 0.5. So nx = -1 gives u
    // 0, the red texel, and nx = 1 gives u 1, which clamp holds on the green texel instead of
    // wrapping back to red.
    tm.m[0][0] = 0.5f;
    tm.m[3][0] = 0.5f;
    dev->set_transform(gfx::ts_texture0, tm);
    struct row {
        float nx;
        uint32_t expect;
    } rows[] = {{-1, 0xFF0000}, {1, 0x00FF00}};
    for (const auto& r : rows) {
        dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        // Half-size 100 at depth 10 covers the whole screen. Every vertex carries the same normal,
        // so u is the same everywhere.
        lit_quad(10, 100, r.nx, 0, 0);
        EXPECT_EQ(pixel(32, 24) & 0xFFFFFF, r.expect) << r.nx;
    }
    dev->set_texture(0, nullptr);
    t->release();
}

TEST_F(PipelineTest, VertexFormatsWithTwoCoordinateSetsAndWithoutColour) {
    unlit();
    dev->set_render_state(gfx::rs_zenable, 0);
    gfx::texture* white = texture_of(dev, 1, 1, {0xFFFFFFFF});
    gfx::texture* rg = texture_of(dev, 2, 1, {0xFFFF0000, 0xFF00FF00});
    // 0x252: stage 0 modulates a white texture by the vertex colour; stage 1
    // takes its texture through coordinate set 1 and adds it.
    dev->set_texture(0, white);
    dev->set_texture(1, rg);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_modulate);
    dev->set_texture_stage_state(0, gfx::tss_colorarg2, gfx::ta_diffuse);
    dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_add);
    dev->set_texture_stage_state(1, gfx::tss_colorarg1, gfx::ta_texture);
    dev->set_texture_stage_state(1, gfx::tss_colorarg2, gfx::ta_current);
    // Stage 0 reads the 1x1 white texture at (0,0) and modulates it by blue, giving blue. Stage 1
    // samples rg with u1 from 0 to 1 and adds it. At pixel 8 (u near 0.125) that gives blue + red,
    // and at pixel 56 blue + green.
    vtx_xyz_normal_diffuse_tex2 v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFF0000FF, 0, 0, 0, 0},
                                        {1, 1, 0.5f, 0, 0, -1, 0xFF0000FF, 0, 0, 1, 0},
                                        {-1, -1, 0.5f, 0, 0, -1, 0xFF0000FF, 0, 0, 0, 1},
                                        {1, -1, 0.5f, 0, 0, -1, 0xFF0000FF, 0, 0, 1, 1}};
    dev->set_fvf(0x252);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
    EXPECT_EQ(pixel(8, 24) & 0xFFFFFF, 0xFF00FFu);   // blue + red
    EXPECT_EQ(pixel(56, 24) & 0xFFFFFF, 0x00FFFFu);  // blue + green

    // XYZ | TEX1: no vertex colour, so white; the texture alone.
    dev->set_texture(1, nullptr);
    // Disabling stage 1 ends the cascade after stage 0. Stage 0 is still set to modulate with
    // diffuse, and with no vertex colour that diffuse is white.
    dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_disable);
    dev->set_texture(0, rg);
    vtx_xyz_tex w[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    dev->set_fvf(gfx::fvf_xyz | gfx::fvf_tex1);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, w, sizeof w[0]), plat::ok);
    EXPECT_EQ(pixel(8, 24) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(56, 24) & 0xFFFFFF, 0x00FF00u);
    dev->set_texture(0, nullptr);
    white->release();
    rg->release();
}

TEST_F(PipelineTest, GouraudShadingBlendsVertexColours) {
    unlit();
    dev->set_render_state(gfx::rs_zenable, 0);
    // The left corners are red and the right ones blue. Halfway across, each channel is
    // interpolated to about 128. The tolerance of 6 covers rounding and the fact that pixel 32 is
    // not exactly mid-screen.
    vtx_xyz_diffuse v[4] = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFF0000FF}, {-1, -1, 0.5f, 0xFFFF0000},
                            {1, -1, 0.5f, 0xFF0000FF}};
    dev->set_fvf(0x42);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
    uint32_t mid = pixel(32, 24);
    EXPECT_NEAR(red(mid), 128, 6);
    EXPECT_NEAR(blue(mid), 128, 6);
}

TEST_F(PipelineTest, LightingTakesColoursFromTheVertexWhenAsked) {
    // No normals: only emissive and ambient light. Ambient from vertex colour 1.
    dev->set_render_state(gfx::rs_zenable, 0);
    // Lighting stays on. White ambient light times an ambient reflectance taken from vertex colour
    // 1 returns the vertex colour 0x20C040.
    dev->set_render_state(gfx::rs_ambient, 0xFFFFFFFF);
    dev->set_render_state(gfx::rs_ambientmaterialsource, gfx::mcs_color1);
    // A zero material leaves emissive and diffuse at nothing, so ambient is the only term.
    dev->set_material(gfx::material{});
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    flat_quad(0.5f, 0xFF20C040);
    EXPECT_EQ(pixel(32, 24) & 0xFFFFFF, 0x20C040u);
    // Vertex colours off: the (black) material.
    dev->set_render_state(gfx::rs_colorvertex, 0);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    flat_quad(0.5f, 0xFF20C040);
    EXPECT_EQ(pixel(32, 24) & 0xFFFFFF, 0u);
}

TEST_F(PipelineTest, SeveralLightsAtSparseIndicesAddUp) {
    perspective_view();
    gfx::material m;
    m.diffuse = {1, 1, 1, 1};
    dev->set_material(m);
    gfx::light l;
    l.type = gfx::light_directional;
    l.diffuse = {0.25f, 0.25f, 0.25f, 1};
    l.direction = {0, 0, 1};
    // The sparse indices 2 and 1000 check that lights are not limited to a small dense range.
    dev->set_light(2, l);
    dev->set_light(1000, l);
    dev->light_enable(2, true);
    dev->light_enable(1000, true);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    // Each light gives N·L = 1 against the -z normal, times 0.25 diffuse. Two lights add to 0.5,
    // about 128, and one light alone gives 0.25, about 64.
    lit_quad(10, 100);
    EXPECT_NEAR(red(pixel(32, 24)), 128, 2);
    dev->light_enable(1000, false);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    lit_quad(10, 100);
    EXPECT_NEAR(red(pixel(32, 24)), 64, 2);
    // A light shining away from the surface adds nothing.
    l.direction = {0, 0, -1};
    // Setting light 2 again replaces it while it stays enabled. N·L is now -1, which clamps to 0.
    dev->set_light(2, l);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    lit_quad(10, 100);
    EXPECT_EQ(red(pixel(32, 24)), 0);
}

TEST_F(PipelineTest, PointSpritesScaleWithDistance) {
    perspective_view();
    unlit();
    dev->set_render_state(gfx::rs_zenable, 0);
    dev->set_render_state(gfx::rs_pointspriteenable, 1);
    dev->set_render_state(gfx::rs_pointscaleenable, 1);
    dev->set_render_state(gfx::rs_pointsize, gfx::float_bits(2.0f));
    dev->set_render_state(gfx::rs_pointscale_a, gfx::float_bits(0.0f));
    dev->set_render_state(gfx::rs_pointscale_c, gfx::float_bits(1.0f));
    // Size on screen = viewport height x size / distance = 48 x 2 / 10 = 9.6.
    vtx_xyz_diffuse v = {0, 0, 10, 0xFFFFFFFF};
    dev->set_fvf(0x42);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_pointlist, 1, &v, sizeof v), plat::ok);
    // A size of 9.6 is about 4.8 pixels either side of the centre, so +3 and -4 are lit and +6 is
    // not. At depth 20 the size is 4.8, about 2.4 either side, so +1 is lit and +4 is not.
    EXPECT_EQ(red(pixel(32 + 3, 24)), 255);
    EXPECT_EQ(red(pixel(32 - 4, 24)), 255);
    EXPECT_EQ(red(pixel(32 + 6, 24)), 0);
    // Twice as far: half the size.
    v.z = 20;
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_pointlist, 1, &v, sizeof v), plat::ok);
    EXPECT_EQ(red(pixel(32 + 1, 24)), 255);
    EXPECT_EQ(red(pixel(32 + 4, 24)), 0);
}

TEST_F(PipelineTest, BumpEnvironmentMapShiftsTheNextStagesCoordinates) {
    unlit();
    dev->set_render_state(gfx::rs_zenable, 0);
    // Stage 0: a du/dv map of du = +0.5 (64 / 127 ~ 0.504); stage 1: red | green.
    gfx::texture* bump = nullptr;
    // fmt_v8u8 stores two signed bytes per texel, du first and then dv, as the writes below show.
    ASSERT_EQ(dev->create_texture(1, 1, 1, 0, gfx::fmt_v8u8, gfx::pool_managed, &bump), plat::ok);
    gfx::locked_rect lr;
    ASSERT_EQ(bump->lock_rect(0, lr), plat::ok);
    static_cast<int8_t*>(lr.bits)[0] = 64;
    static_cast<int8_t*>(lr.bits)[1] = 0;
    bump->unlock_rect(0);
    gfx::texture* rg = texture_of(dev, 2, 1, {0xFFFF0000, 0xFF00FF00});
    dev->set_texture(0, bump);
    dev->set_texture(1, rg);
    dev->set_sampler_state(1, gfx::samp_addressu, gfx::tadd_clamp);
    // Stage 1 reads coordinate set 0, the same u = 0.25 that stage 0 gets. Clamp keeps any shifted
    // u from wrapping.
    dev->set_texture_stage_state(1, gfx::tss_texcoordindex, 0);
    dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_selectarg1);
    dev->set_texture_stage_state(1, gfx::tss_colorarg1, gfx::ta_texture);
    // An identity bump matrix passes du and dv through unscaled.
    dev->set_texture_stage_state(0, gfx::tss_bumpenvmat00, gfx::float_bits(1.0f));
    dev->set_texture_stage_state(0, gfx::tss_bumpenvmat11, gfx::float_bits(1.0f));
    struct row {
        uint32_t op0;
        uint32_t expect;
    } rows[] = {{gfx::top_selectarg1, 0xFF0000}, {gfx::top_bumpenvmap, 0x00FF00}};
    for (const auto& r : rows) {
        dev->set_texture_stage_state(0, gfx::tss_colorop, r.op0);
        dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
        draw_rect(0, 0, 64, 48, 0xFFFFFFFF, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f);  // u = 0.25 everywhere
        EXPECT_EQ(pixel(32, 24) & 0xFFFFFF, r.expect) << r.op0;
    }
    dev->set_texture(0, nullptr);
    dev->set_texture(1, nullptr);
    bump->release();
    rg->release();
}

TEST_F(PipelineTest, NormalsOfAScaledObjectAreRenormalisedOnRequest) {
    perspective_view();
    gfx::material m;
    m.diffuse = {1, 1, 1, 1};
    dev->set_material(m);
    gfx::light l;
    l.type = gfx::light_directional;
    l.diffuse = {0.5f, 0.5f, 0.5f, 1};
    l.direction = {0, 0, 1};
    dev->set_light(0, l);
    dev->light_enable(0, true);
    mat4 scale;
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2;  // normals come out half as long
    // Scaling by 2 moves the quad drawn at depth 5 with half-size 50 to depth 10 with half-size
    // 100, which still fills the screen.
    dev->set_transform(gfx::ts_world, scale);
    struct row {
        uint32_t normalize;
        int expect;
    } rows[] = {{0, 64}, {1, 128}};
    for (const auto& r : rows) {
        dev->set_render_state(gfx::rs_normalizenormals, r.normalize);
        dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        lit_quad(5, 50);
        EXPECT_NEAR(red(pixel(32, 24)), r.expect, 2) << r.normalize;
    }
}

TEST_F(PipelineTest, SpotLightLightsInsideItsCone) {
    perspective_view();
    gfx::material m;
    m.diffuse = {1, 1, 1, 1};
    dev->set_material(m);
    gfx::light l;
    l.type = gfx::light_spot;
    l.diffuse = {1, 1, 1, 1};
    l.position = {0, 0, 0};
    l.direction = {0, 0, 1};
    // attenuation0 = 1 with the other terms left at their defaults keeps the intensity constant
    // over range 100. Only the cone decides what is lit.
    l.range = 100;
    l.attenuation0 = 1;
    l.theta = 0.2f;  // inner cone
    l.phi = 0.4f;    // outer cone
    l.falloff = 1;
    ASSERT_EQ(dev->set_light(0, l), plat::ok);
    dev->light_enable(0, true);
    dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    // A finely divided wall at depth 10: lit per vertex, so use a grid.
    std::vector<vtx_xyz_normal_tex> tris;
    const int n = 40;
    auto vert = [&](int i, int j) {
        float x = -20 + 40.0f * i / n, y = -20 + 40.0f * j / n;
        return vtx_xyz_normal_tex{x, y, 10, 0, 0, -1, 0, 0};
    };
    // The 40x40 grid of one-unit cells spans -20..20 at depth 10. Each cell adds the triangles
    // (i,j),(i+1,j),(i,j+1) and (i+1,j),(i+1,j+1),(i,j+1). Per-vertex lighting then has vertices
    // close enough together to resolve the cone edge.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            tris.push_back(vert(i, j));
            tris.push_back(vert(i + 1, j));
            tris.push_back(vert(i, j + 1));
            tris.push_back(vert(i + 1, j));
            tris.push_back(vert(i + 1, j + 1));
            tris.push_back(vert(i, j + 1));
        }
    dev->set_fvf(0x112);
    // 40*40 cells times 2 gives 3200 triangles.
    ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglelist, static_cast<uint32_t>(tris.size() / 3), tris.data(),
                                     sizeof tris[0]),
              plat::ok);
    EXPECT_GT(red(pixel(32, 24)), 240);  // on the axis
    // Pixel 2 is about 0.5 rad from the axis, beyond both cone angles.
    EXPECT_EQ(red(pixel(2, 24)), 0);     // ~0.5 rad off the axis: outside
}
