// Loading, drawing and saving a mesh: generated models drawn headless and
// checked by pixels, the ".xx" fallback, the drawing rules (boat passes,
// glass, glow, colour and self-lit flags, caustics), the device reset, and
// a text -> binary -> text round trip.

#include <cmath>
#include <memory>

#include "app/app.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/files.h"
#include "platform/xfile/xfile.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/graphics/mesh_models.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"

using namespace gfx_test;
using namespace mesh_models;
using testing_support::temp_dir;

namespace {

// Reads a fixture from the source tree's platform fixtures folder. A failed read is recorded as a
// test failure, but the function still returns whatever the string holds.
std::string fixture(const char* name) {
    std::string s;
    EXPECT_TRUE(plat::read_file(std::string(QX_SOURCE_DIR) + "/tests/platform/fixtures/" + name, s));
    return s;
}

// A 2 x 2 picture: left column green, right column blue.
std::string green_blue_bmp() { return bmp_file(2, 2, {0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF0000FF}); }

// Each test opens the program's own 160 x 120 device inside a fresh temporary folder and resets
// the drawing globals the mesh code reads. TearDown releases any textures a test stored in
// reflection_map or wave_textures, then closes the device and restores the options.
class MeshRenderTest : public ::testing::Test {
protected:
    temp_dir dir;
    option_set saved_options;
    // Filled by prepare_view from the back buffer; pixel_at needs them, together with view_proj,
    // to map a world point to a pixel.
    int W = 0, H = 0;
    mat4 view_proj;

    void SetUp() override {
        ASSERT_TRUE(open_program_device("mesh", 160, 120));
        // Model and texture files are written with relative paths, so the loader resolves them
        // inside the temporary folder.
        dir.chdir_into();
        texture_folder.clear();
        // Options are saved before any test changes them, and TearDown copies them back.
        saved_options = options;
        options.realistic_boat_scale = 0;
        boat_draw_pass = 0;
        // This threshold decides boat-pass membership; PassMembership shows its effect with 0.05.
        translucency_threshold = 0.05f;
        caustics_visible = false;
        reflection_map = nullptr;
        fog_color = 0;
        // The camera at (0, 0, -5) looking along +z, as the view below.
        main_camera.reset_transform();
        // main_camera is what the mesh's visibility test uses, separate from the device transforms
        // set in prepare_view. Both start at the same place so a drawn model is also a visible
        // one.
        main_camera.set_position(0, 0, -5);
        main_camera.view_cone = 1.0f;
        // A field of view of 1 gives glow_scale its floor at 5 units; GlowAddsAndRestoresTheStates
        // depends on this value.
        camera_fov = 1.0f;
        culling_disabled = 0;
        eye_position = {0, 0, -5};
        prepare_view();
    }
    // Textures are released before close_program_device releases the device they were made on.
    void TearDown() override {
        if (reflection_map)
            reflection_map->release();
        reflection_map = nullptr;
        for (auto*& t : wave_textures) {
            if (t)
                t->release();
            t = nullptr;
        }
        caustics_visible = false;
        boat_draw_pass = 0;
        close_program_device();
        options = saved_options;
    }

    // The default states, a camera at (0, 0, -5) looking along +z, and a
    // white light shining along +z.
    void prepare_view(bool light_on = true) {
        // Clearing here means tests that draw several times call prepare_view before each draw, so
        // pixels from an earlier draw do not linger.
        gfx::device* d = d3d_device;
        set_render_states(true);
        W = d->back_buffer_width();
        H = d->back_buffer_height();
        mat4 view = mat4_look_at_lh({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
        mat4 proj = mat4_perspective_fov_lh(1.0f, float(W) / float(H), 0.1f, 100.0f);
        d->set_transform(gfx::ts_view, view);
        d->set_transform(gfx::ts_projection, proj);
        // The view is multiplied before the projection, the order vec3_transform in pixel_at needs
        // to turn a world point into clip space.
        view_proj = view * proj;
        gfx::light l;
        l.type = gfx::light_directional;
        l.diffuse = {1, 1, 1, 1};
        l.direction = {0, 0, 1};
        d->set_light(0, l);
        d->light_enable(0, light_on);
        // With zero ambient, any surface the light does not reach stays black; the self-lit and
        // caustic checks rely on that.
        d->set_render_state(gfx::rs_ambient, 0);
        // Opaque black, 0xFF000000, is the value the tests compare against for "nothing drawn
        // here".
        d->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    }
    // Divides clip x and y by w and maps the result to pixels, with y flipped. For example, world
    // (0, 0, 0) gives (0, 0) and so pixel (80, 60) on the 160 x 120 buffer. Off-screen points and
    // a failed read give 0xDEADBEEF, which never equals the black background.
    uint32_t pixel_at(vec3 world) {
        vec4 c = vec3_transform(world, view_proj);
        int x = static_cast<int>((c.x / c.w + 1) * 0.5f * W);
        int y = static_cast<int>((1 - c.y / c.w) * 0.5f * H);
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        if (x < 0 || y < 0 || x >= W || y >= H || px.empty())
            return 0xDEADBEEF;
        return px[static_cast<size_t>(y) * W + x];
    }
    // The path is copied because load may rewrite its argument (see the .xx test). The mesh is
    // returned even when the load fails, so a test can inspect what is left.
    std::unique_ptr<mesh> load(const std::string& file, const std::string& text, bool expect = true) {
        dir.write(file, text);
        mesh* m = nullptr;
        EXPECT_EQ(create_mesh_detached(&m), plat::ok);
        std::string path = file;
        EXPECT_EQ(m->load(path), expect) << file;
        return std::unique_ptr<mesh>(m);
    }
    // The transform is updated before render so the world matrix and radius used for drawing are
    // current.
    void draw(mesh& m) {
        m.update_transform();
        m.render();
    }
    // A 4 x 4 opaque blue texture with one level. The caller owns it; the fixture releases it only
    // when it sits in reflection_map or wave_textures.
    static gfx::texture* solid_blue() {
        gfx::image img;
        img.width = img.height = 4;
        img.argb.assign(16, 0xFF0000FFu);
        gfx::texture* t = nullptr;
        EXPECT_EQ(gfx::create_texture_from_image(d3d_device, img, 1, gfx::fmt_a8r8g8b8, 0, &t), plat::ok);
        return t;
    }
};

// Red on the left (x -2..0), textured on the right (x 0..2, green then blue).
std::string two_material_model() {
    // Material 0 is red and untextured; material 1 has the 2 x 2 picture. Sampling x = 0.5 hits
    // the green column and x = 1.5 hits the blue column.
    std::vector<triangle> t;
    add_quad(t, -2, -1, 0, 1, 0, 0);
    add_quad(t, 0, -1, 2, 1, 0, 1);
    material red{1, 0, 0, 1, ""};
    material textured{1, 1, 1, 1, "deck.bmp"};
    return model_file(t, {red, textured});
}

// textures[] is indexed by material, and only the textured material gets an entry. Both alphas are
// 1 and the picture is plain, so the mesh counts as opaque.
TEST_F(MeshRenderTest, MultiMaterialTexturedModelIsDrawnLit) {
    dir.write("boats/x1/deck.bmp", green_blue_bmp());
    auto m = load("boats/x1/model.x", two_material_model());
    ASSERT_EQ(m->material_count, 2u);
    EXPECT_NE(m->textures[1], nullptr);
    EXPECT_EQ(m->textures[0], nullptr);
    EXPECT_EQ(m->opaque, 1);
    draw(*m);
    uint32_t left = pixel_at({-1, 0, 0}), mid = pixel_at({0.5f, 0, 0}), right = pixel_at({1.5f, 0, 0});
    EXPECT_GT(red(left), 240);
    EXPECT_LT(green(left) + blue(left), 20);
    EXPECT_GT(green(mid), 240);
    EXPECT_LT(red(mid) + blue(mid), 20);
    EXPECT_GT(blue(right), 240);
    EXPECT_LT(red(right) + green(right), 20);
    EXPECT_EQ(pixel_at({0, 1.5f, 0}), 0xFF000000u);  // outside the model

    // Without the light only the (black) ambient remains.
    prepare_view(false);
    draw(*m);
    EXPECT_LT(red(pixel_at({-1, 0, 0})), 10);
    // Self-lit: white ambient, so the material's own colour shows.
    m->set_flags(1, 0);
    // The light stays off, so red can only come from the self-lit path.
    prepare_view(false);
    draw(*m);
    EXPECT_GT(red(pixel_at({-1, 0, 0})), 240);
}

// Saves the model as binary, reads it back through the xfile reader, and writes it again as text.
// The reloaded data is then compared for exact equality, so any rounding along the way fails the
// test.
TEST_F(MeshRenderTest, TextTurnedBinaryAndBackGivesTheSameModel) {
    dir.write("deck.bmp", green_blue_bmp());
    auto a = load("model.x", two_material_model());
    ASSERT_TRUE(a->save("binary.x"));
    // The first twelve bytes of an .x file carry its magic, version and format word.
    EXPECT_EQ(dir.read("binary.x").substr(0, 12), "xof 0303bin ");
    plat::xfile::document doc;
    std::string error;
    ASSERT_TRUE(plat::xfile::read_document_file("binary.x", doc, error)) << error;
    ASSERT_TRUE(plat::xfile::write_document_file("text.x", doc, plat::xfile::encoding::text));
    EXPECT_EQ(dir.read("text.x").substr(0, 12), "xof 0303txt ");
    mesh* raw = nullptr;
    ASSERT_EQ(create_mesh_detached(&raw), plat::ok);
    std::unique_ptr<mesh> b(raw);
    std::string path = "text.x";
    ASSERT_TRUE(b->load(path));

    const auto &ma = *a->model, &mb = *b->model;
    ASSERT_EQ(ma.vertices.size(), mb.vertices.size());
    for (size_t i = 0; i < ma.vertices.size(); ++i) {
        EXPECT_EQ(ma.vertices[i].pos, mb.vertices[i].pos) << i;
        EXPECT_EQ(ma.vertices[i].normal, mb.vertices[i].normal) << i;
        EXPECT_EQ(ma.vertices[i].u, mb.vertices[i].u) << i;
        EXPECT_EQ(ma.vertices[i].v, mb.vertices[i].v) << i;
    }
    EXPECT_EQ(ma.indices, mb.indices);
    EXPECT_EQ(ma.attributes, mb.attributes);
    EXPECT_EQ(ma.materials, mb.materials);
    ASSERT_EQ(b->material_count, 2u);
    EXPECT_EQ(b->materials[0].diffuse.r, 1.0f);
    EXPECT_EQ(ma.materials[1].texture, "deck.bmp");
    EXPECT_EQ(b->textures[1], a->textures[1]);  // the same cached texture

    // The reloaded model draws as the original did.
    draw(*b);
    EXPECT_GT(red(pixel_at({-1, 0, 0})), 240);
    EXPECT_GT(green(pixel_at({0.5f, 0, 0})), 240);

    // Nothing loaded, nothing saved.
    mesh* empty = nullptr;
    ASSERT_EQ(create_mesh_detached(&empty), plat::ok);
    std::unique_ptr<mesh> e(empty);
    EXPECT_FALSE(e->save("none.x"));
    EXPECT_FALSE(dir.exists("none.x"));
}

// Only boats/x1/hull.xx exists on disk, so the request differs in case, separator and extension.
// The loader must find the .xx namesake and descramble it.
TEST_F(MeshRenderTest, ScrambledFallbackNamesAndFolders) {
    const std::string hull = fixture("hull.x");
    dir.write("boats/x1/hull.xx", scramble(hull));
    mesh* raw = nullptr;
    ASSERT_EQ(create_mesh_detached(&raw), plat::ok);
    std::unique_ptr<mesh> m(raw);
    std::string path = "boats\\X1\\Hull.x";
    ASSERT_TRUE(m->load(path));
    EXPECT_EQ(path, "boats\\X1\\Hull.xx");        // the caller's buffer names the file read
    EXPECT_STREQ(m->name, "boats\\x1\\hull.x");   // the name keeps the .x name, lower-cased
    // The texture folder keeps the caller's spelling, unlike the lower-cased name.
    EXPECT_EQ(texture_folder, "boats\\X1");
    EXPECT_EQ(m->material_count, 3u);
    EXPECT_FALSE(dir.exists("qxtemp.tmp"));       // read in memory

    // Without a folder the textures are looked up from ".".
    dir.write("cube.x", fixture("cube.x"));
    // A path with no folder part sets texture_folder to ".".
    path = "cube.x";
    ASSERT_TRUE(m->load(path));
    EXPECT_EQ(texture_folder, ".");
    EXPECT_STREQ(m->name, "cube.x");

    // Missing under both names: false, empty, nothing logged.
    log_clear();
    // Neither the .x nor the .xx name exists: the load fails, the mesh is emptied, and nothing is
    // logged.
    path = "boats\\x1\\keel.x";
    EXPECT_FALSE(m->load(path));
    EXPECT_EQ(m->model, nullptr);
    EXPECT_EQ(m->material_count, 0u);
    EXPECT_STREQ(log_text, "");

    // A file that is not a model.
    dir.write("junk.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;;");
    // The Mesh object is cut off mid-data, so parsing fails and the log names the file.
    path = "junk.x";
    EXPECT_FALSE(m->load(path));
    EXPECT_NE(std::string(log_text).find("Failed to load junk.x"), std::string::npos);

    // A model without materials stays loaded but is never drawn.
    log_clear();
    // A load without materials returns false but keeps the model. The logged name is lower-cased
    // ("Bare.x" becomes "bare.x"), and render then draws nothing.
    std::vector<triangle> t;
    add_quad(t, -1, -1, 1, 1, 0, 0);
    dir.write("bare.x", model_file(t, {}));
    path = "Bare.x";
    EXPECT_FALSE(m->load(path));
    EXPECT_NE(std::string(log_text).find("No materials found in mesh bare.x"), std::string::npos);
    EXPECT_NE(m->model, nullptr);
    draw(*m);
    EXPECT_EQ(pixel_at({0, 0, 0}), 0xFF000000u);
}

TEST_F(MeshRenderTest, MaterialsAndTextureKinds) {
    const std::string pic = green_blue_bmp();
    struct kind_case {
        const char* texture;
        // Every suffixed texture kind carries alpha and so clears opaque. A texture that is
        // missing leaves the mesh opaque, with a null slot.
        uint8_t opaque;
    } cases[] = {
        {"deck.bmp", 1},   // plain 5-6-5
        {"rail_.bmp", 0},  // black transparent
        {"sail=.bmp", 0},  // alpha from brightness
        {"flag#.bmp", 0},  // alpha from brightness, colour kept
        {"none.bmp", 1},   // not found: no texture
    };
    for (const auto& c : cases) {
        if (std::string(c.texture) != "none.bmp")
            dir.write(c.texture, pic);
        std::vector<triangle> t;
        add_quad(t, -1, -1, 1, 1, 0, 0);
        // Fields are r, g, b, a, texture and power; the power of 8 is checked below.
        material mat{0.25f, 0.5f, 0.75f, 1, c.texture, 8};
        // Every case writes to the same k.x, overwriting the model from the previous case.
        auto m = load("k.x", model_file(t, {mat}));
        EXPECT_EQ(m->opaque, c.opaque) << c.texture;
        EXPECT_EQ(m->textures[0] != nullptr, std::string(c.texture) != "none.bmp") << c.texture;
        // Ambient takes the diffuse colour.
        EXPECT_EQ(m->materials[0].ambient.g, 0.5f);
        EXPECT_EQ(m->materials[0].diffuse.b, 0.75f);
        EXPECT_EQ(m->materials[0].power, 8.0f);
    }
}

// A 20 x 20 quad centred on the origin has a corner radius of sqrt(10² + 10²) = sqrt(200). With
// realistic_boat_scale set, every position and the radius shrink by the factor 0.3048. World
// radius equals local radius because no scaling transform is applied.
TEST_F(MeshRenderTest, RealisticScaleShrinksTheModel) {
    std::vector<triangle> t;
    add_quad(t, -10, -10, 10, 10, 0, 0);
    const std::string text = model_file(t, {material{}});
    options.realistic_boat_scale = 0;
    auto plain = load("a.x", text);
    options.realistic_boat_scale = 1;
    auto scaled = load("b.x", text);
    ASSERT_EQ(plain->model->vertices.size(), scaled->model->vertices.size());
    for (size_t i = 0; i < plain->model->vertices.size(); ++i)
        EXPECT_NEAR(scaled->model->vertices[i].pos.x, plain->model->vertices[i].pos.x * 0.3048f, 1e-5);
    EXPECT_NEAR(scaled->local_radius, plain->local_radius * 0.3048f, 1e-4);
    EXPECT_NEAR(plain->local_radius, std::sqrt(200.0f), 1e-4);
    EXPECT_EQ(scaled->world_radius, scaled->local_radius);
}

TEST(MeshRules, PassMembership) {
    struct pass_case {
        float alpha, threshold;
        bool pass1, pass2;
    } cases[] = {
        {1.0f, 0.05f, true, false},   {0.75f, 0.05f, true, false},  {0.05f, 0.05f, true, false},
        {0.5f, 0.05f, false, true},   {0.06f, 0.05f, false, true},  {0.74f, 0.05f, false, true},
        {0.02f, -0.05f, false, true}, {0.02f, 0.05f, true, false},  {0.0f, -0.05f, false, true},
    };
    // Pass 0 takes every alpha. Pass 1 takes alpha ≥ 0.75 or alpha ≤ threshold; pass 2 takes the
    // rest. For example, 0.02 is ≤ 0.05 and goes to pass 1, but with -0.05 it goes to pass 2.
    for (const auto& c : cases) {
        EXPECT_TRUE(material_in_pass(c.alpha, 0, c.threshold));
        EXPECT_EQ(material_in_pass(c.alpha, 1, c.threshold), c.pass1) << c.alpha << " " << c.threshold;
        EXPECT_EQ(material_in_pass(c.alpha, 2, c.threshold), c.pass2) << c.alpha << " " << c.threshold;
    }
    // Glass needs a false first argument and alpha ≤ 0.9.
    EXPECT_TRUE(material_is_glass(false, 0.9f));
    EXPECT_FALSE(material_is_glass(false, 0.91f));
    EXPECT_FALSE(material_is_glass(true, 0.5f));
    // The expected values: 1 × 1000 gives 1, 1 × 50 falls to the sqrt(0.1) floor, and 0.5 × 8000
    // gives 2.
    EXPECT_FLOAT_EQ(glow_scale(1.0f, 1000.0f), 1.0f);
    EXPECT_FLOAT_EQ(glow_scale(1.0f, 50.0f), std::sqrt(0.1f));
    EXPECT_FLOAT_EQ(glow_scale(0.5f, 8000.0f), 2.0f);
}

TEST(MeshRules, SetColourAndFlags) {
    mesh m;
    EXPECT_EQ(m.colour_material.diffuse.r, 1.0f);
    EXPECT_EQ(m.colour_material.ambient.a, 1.0f);
    EXPECT_EQ(m.opaque, 1);
    // Colour components are divided by 255, so an alpha of 127.5 becomes 0.5. Ambient takes the
    // same values as diffuse.
    m.set_color(255, 0, 0, 127.5f);
    EXPECT_EQ(m.use_colour, 1);
    EXPECT_FLOAT_EQ(m.colour_material.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m.colour_material.diffuse.g, 0.0f);
    EXPECT_FLOAT_EQ(m.colour_material.diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(m.colour_material.ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(m.colour_material.ambient.a, 0.5f);
    m.set_flags(1, 1);
    EXPECT_EQ(m.self_lit, 1);
    EXPECT_EQ(m.glow, 1);
}

TEST_F(MeshRenderTest, BoatPassesDrawOpaqueAndTranslucentSubsets) {
    // The alphas are 1, 0.5 and 0.75 against the 0.05 threshold. Pass 1 draws the outer two quads
    // (≥ 0.75) and pass 2 draws the middle one.
    std::vector<triangle> t;
    add_quad(t, -3, -1, -1, 1, 0, 0);  // alpha 1: opaque
    add_quad(t, -1, -1, 1, 1, 0, 1);   // alpha 0.5: translucent
    add_quad(t, 1, -1, 3, 1, 0, 2);    // alpha 0.75: opaque
    auto m = load("p.x", model_file(t, {{1, 1, 1, 1, ""}, {1, 1, 1, 0.5f, ""}, {1, 1, 1, 0.75f, ""}}));
    struct pass_case {
        int32_t pass;
        bool left, middle, right;
    } cases[] = {{0, true, true, true}, {1, true, false, true}, {2, false, true, false}};
    // prepare_view clears before each pass, so each check sees one pass only.
    for (const auto& c : cases) {
        prepare_view();
        boat_draw_pass = c.pass;
        draw(*m);
        EXPECT_EQ(red(pixel_at({-2, 0, 0})) > 100, c.left) << c.pass;
        EXPECT_EQ(red(pixel_at({0, 0, 0})) > 100, c.middle) << c.pass;
        EXPECT_EQ(red(pixel_at({2, 0, 0})) > 100, c.right) << c.pass;
    }
    boat_draw_pass = 0;
    // The translucent subset is blended: half of white over black.
    prepare_view();
    // Pass 0 draws all subsets; the middle one blends at alpha 0.5 over black, about 128.
    draw(*m);
    EXPECT_NEAR(red(pixel_at({0, 0, 0})), 128, 8);
}

TEST_F(MeshRenderTest, GlassDrawsTheReflectionMapUpTo0_9) {
    reflection_map = solid_blue();
    // Both alphas load as g.x, the second overwriting the first; 0.9 is the inclusive edge of
    // glass.
    for (float alpha : {0.9f, 0.91f}) {
        std::vector<triangle> t;
        add_quad(t, -1, -1, 1, 1, 0, 0);
        auto m = load("g.x", model_file(t, {{1, 1, 1, alpha, ""}}));
        prepare_view();
        draw(*m);
        uint32_t c = pixel_at({0, 0, 0});
        if (alpha <= 0.9f) {
            EXPECT_LT(red(c), 20) << alpha;  // the blue reflection map
            EXPECT_GT(blue(c), 200) << alpha;
        } else {
            EXPECT_GT(red(c), 200) << alpha;  // plain white
            EXPECT_GT(blue(c), 200) << alpha;
        }
        // Stage 0 is back to untransformed coordinates.
        EXPECT_EQ(d3d_device->get_texture_stage_state(0, gfx::tss_texturetransformflags), gfx::ttff_disable);
        EXPECT_EQ(d3d_device->get_texture_stage_state(0, gfx::tss_texcoordindex), 0u);
    }
}

TEST_F(MeshRenderTest, AlphaFloorAndMaterialsDrawnLastToFirst) {
    std::vector<triangle> t;
    add_quad(t, -1, -1, 1, 1, 0, 0);
    add_quad(t, -1, -1, 1, 1, 0, 1);  // the same place
    add_quad(t, 2, -1, 3, 1, 0, 2);
    // The first two quads coincide; the third material's alpha of 0.005 is below the floor.
    auto m = load("o.x", model_file(t, {{1, 0, 0, 1, ""}, {0, 1, 0, 1, ""}, {1, 1, 1, 0.005f, ""}}));
    draw(*m);
    uint32_t c = pixel_at({0, 0, 0});
    // Red over green at the same depth means material 0 is drawn after material 1.
    EXPECT_GT(red(c), 240);  // subset 0 is drawn last, over subset 1
    EXPECT_LT(green(c), 20);
    // The floor raises alpha 0.005 to 0.01 in the material itself, not just for drawing.
    EXPECT_FLOAT_EQ(m->materials[2].diffuse.a, 0.01f);  // the floor is stored back
}

TEST_F(MeshRenderTest, GlowAddsAndRestoresTheStates) {
    std::vector<triangle> t;
    add_quad(t, -1, -1, 1, 1, 0, 0);
    auto m = load("glow.x", model_file(t, {{0, 1, 0, 1, ""}}));
    // The two flags set self_lit and glow together (see SetColourAndFlags).
    m->set_flags(1, 1);
    prepare_view();
    // A red background shows additive drawing: green added to red gives yellow.
    d3d_device->clear(gfx::clear_target, 0xFFFF0000, 1, 0);
    draw(*m);
    uint32_t c = pixel_at({0, 0, 0});
    EXPECT_GT(red(c), 240);  // added to the red background
    EXPECT_GT(green(c), 240);
    // At 5 units the floor scale sqrt(0.1) applies: the square is drawn
    // about a third of its size.
    EXPECT_EQ(pixel_at({0.6f, 0, 0}), 0xFFFF0000u);
    // The scale follows the camera's field of view: fov x 0.001 x 5 = 1.
    camera_fov = 200.0f;
    // At camera_fov 200, 200 × 0.001 × 5 = 1, so the scale is 1 and the quad covers x = 0.6 again.
    prepare_view();
    d3d_device->clear(gfx::clear_target, 0xFFFF0000, 1, 0);
    draw(*m);
    EXPECT_GT(green(pixel_at({0.6f, 0, 0})), 240);
    camera_fov = 1.0f;
    // After the glow draw, the listed states are back at these values, and the fog colour is back
    // at the global fog_color.
    gfx::device* d = d3d_device;
    EXPECT_EQ(d->get_render_state(gfx::rs_destblend), gfx::blend_invsrcalpha);
    EXPECT_EQ(d->get_render_state(gfx::rs_zwriteenable), 1u);
    EXPECT_EQ(d->get_render_state(gfx::rs_normalizenormals), 0u);
    EXPECT_EQ(d->get_render_state(gfx::rs_ambient), 0u);
    EXPECT_EQ(d->get_render_state(gfx::rs_specularenable), 0u);
    EXPECT_EQ(d->get_render_state(gfx::rs_fogcolor), fog_color);
}

TEST_F(MeshRenderTest, OnlyWhatTheCameraSeesIsDrawn) {
    std::vector<triangle> t;
    add_quad(t, -1, -1, 1, 1, 0, 0);
    // Red makes a drawn quad easy to tell from the black background.
    auto m = load("v.x", model_file(t, {{1, 0, 0, 1, ""}}));
    // The camera moved past the model: its frustum test rejects it, though
    // the view transform of this test would still show it.
    main_camera.set_position(0, 0, 20);
    draw(*m);
    EXPECT_EQ(pixel_at({0, 0, 0}), 0xFF000000u);
    // The map and radar views draw everything.
    culling_disabled = 1;
    draw(*m);
    EXPECT_GT(red(pixel_at({0, 0, 0})), 240);
    culling_disabled = 0;
}

TEST_F(MeshRenderTest, ColourMaterialReplacesEverySubset) {
    dir.write("deck.bmp", green_blue_bmp());
    auto m = load("c.x", two_material_model());
    // Yellow replaces both subsets, the textured one included, so both x = -1 and the textured
    // half turn yellow.
    m->set_color(255, 255, 0, 255);
    draw(*m);
    uint32_t left = pixel_at({-1, 0, 0});
    EXPECT_GT(red(left), 240);
    EXPECT_GT(green(left), 240);
}

TEST_F(MeshRenderTest, CausticsUnderWater) {
    std::vector<triangle> t;
    add_quad(t, -1, -1, 1, 1, 0, 0);
    auto m = load("u.x", model_file(t, {{1, 1, 1, 1, ""}}));
    // Caustics use wave_textures[caustic_frame], so slot 3 matches frame 3.
    wave_textures[3] = solid_blue();
    caustic_frame = 3;
    caustics_visible = true;
    // "Caustic": the wave texture replaces the missing texture.
    options.underwater_caustic_light = 0;
    prepare_view();
    draw(*m);
    uint32_t c = pixel_at({0, 0, 0});
    EXPECT_LT(red(c), 20);
    EXPECT_GT(blue(c), 200);
    // Not opaque: drawn plainly.
    m->opaque = 0;
    // The opaque flag is checked at draw time; clearing it skips the caustic texture.
    prepare_view();
    draw(*m);
    EXPECT_GT(red(pixel_at({0, 0, 0})), 200);
    m->opaque = 1;
    // "Caustic Lighting": drawn plainly, then the pattern added over it.
    options.underwater_caustic_light = 1;
    // caustics_material is emissive white, so the added pattern shows as pure blue over the black
    // surface. The blend states are then left at src-alpha / inverse-src-alpha.
    prepare_view(false);  // black without the light, so only the added pass shows
    caustics_material = gfx::material{};
    caustics_material.diffuse = {1, 1, 1, 1};
    caustics_material.emissive = {1, 1, 1, 1};
    draw(*m);
    c = pixel_at({0, 0, 0});
    EXPECT_LT(red(c), 20);
    EXPECT_GT(blue(c), 200);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_srcblend), gfx::blend_srcalpha);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_destblend), gfx::blend_invsrcalpha);
    caustics_visible = false;
    caustic_frame = 0;
}

TEST_F(MeshRenderTest, ReflectiveMeshBlendsTheReflectionMapAndRestoresStageOne) {
    reflection_map = solid_blue();
    std::vector<triangle> t;
    add_quad(t, -1, -1, 1, 1, 0, 0);
    // A red opaque quad, which reflective = 1 then blends with the blue map.
    auto m = load("r.x", model_file(t, {{1, 0, 0, 1, ""}}));
    m->reflective = 1;
    draw(*m);
    uint32_t c = pixel_at({0, 0, 0});
    // 0x20 / 255 of the way from the red surface to the blue map.
    EXPECT_NEAR(red(c), 223, 6);
    // The blend factor is 0x20 / 255 ≈ 0.125. Red: 255 × (1 − 0.125) ≈ 223; blue: 255 × 0.125 ≈
    // 32.
    EXPECT_NEAR(blue(c), 32, 6);
    // Stage 1 is left disabled and untransformed after the draw.
    EXPECT_EQ(d3d_device->get_texture_stage_state(1, gfx::tss_colorop), gfx::top_disable);
    EXPECT_EQ(d3d_device->get_texture_stage_state(1, gfx::tss_texturetransformflags), gfx::ttff_disable);
}

TEST_F(MeshRenderTest, DeviceBuffersAroundAResetAndMovedVertices) {
    std::vector<triangle> t;
    add_quad(t, -1, -1, 1, 1, 0, 0);
    auto m = load("d.x", model_file(t, {{1, 0, 0, 1, ""}}));
    // Device buffers are made lazily by the first draw, not by load.
    EXPECT_EQ(m->vertex_buffer, nullptr);  // made on the first draw
    draw(*m);
    ASSERT_NE(m->vertex_buffer, nullptr);
    ASSERT_NE(m->index_buffer, nullptr);
    EXPECT_GT(red(pixel_at({0, 0, 0})), 240);

    // After reset_device the mesh holds a buffer again, and the next draw uses it.
    ASSERT_TRUE(reset_device());
    EXPECT_NE(m->vertex_buffer, nullptr);  // given back and made again
    prepare_view();
    draw(*m);
    EXPECT_GT(red(pixel_at({0, 0, 0})), 240);

    // This call frees both buffers, so the next offset works on the mesh's own copy of the
    // vertices.
    release_mesh_device_objects();
    EXPECT_EQ(m->vertex_buffer, nullptr);
    EXPECT_EQ(m->index_buffer, nullptr);

    // Moved vertices: box, radius and the drawn place follow.
    m->offset_vertices(2, 0, 0);
    // Shifting by +2 moves the box from -1..1 to 1..3. The radius is measured from the local
    // origin to the far corner (3, 1, 0): sqrt(9 + 1) = sqrt(10).
    EXPECT_EQ(m->local_box_min.x, 1.0f);
    EXPECT_EQ(m->local_box_max.x, 3.0f);
    EXPECT_NEAR(m->local_radius, std::sqrt(10.0f), 1e-5);
    EXPECT_EQ(m->world_radius, m->local_radius);
    prepare_view();
    draw(*m);
    EXPECT_EQ(pixel_at({0, 0, 0}), 0xFF000000u);
    EXPECT_GT(red(pixel_at({2, 0, 0})), 240);
    // The draw above made a new buffer, so this offset must also reach the live buffer.
    m->offset_vertices(-2, 0, 0);  // through the live buffer this time
    prepare_view();
    draw(*m);
    EXPECT_GT(red(pixel_at({0, 0, 0})), 240);
}

}  // namespace
