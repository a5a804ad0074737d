// The animated frame hierarchy: loading .x files into its node tree (child
// order, folders, errors kept inside animations, the box), evaluating the
// keys of each kind, playback (looping and switched), and drawing on the
// program's device, checked by pixels, with the generated propeller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/shierarchy.h"
#include "graphics/texture_cache.h"
#include "platform/files.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/graphics/mesh_models.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"

using namespace gfx_test;
using namespace mesh_models;
using testing_support::temp_dir;

namespace {

// ---- Fixture text ----

std::string matrix_object(const mat4& m) {
    std::string s = "FrameTransformMatrix {\n ";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            s += num(m.m[r][c]) + (r == 3 && c == 3 ? ";;\n}\n" : ",");
    return s;
}

std::string frame_object(const std::string& name, const std::string& body, const mat4* m = nullptr) {
    return "Frame " + name + " {\n" + (m ? matrix_object(*m) : std::string()) + body + "}\n";
}

// A quad x0..x1, y0..y1 in the plane z = 0, facing -z, of one material.
std::string quad_mesh(const std::string& name, float x0, float y0, float x1, float y1, const material& m) {
    std::vector<triangle> t;
    add_quad(t, x0, y0, x1, y1, 0, 0);
    return mesh_object(name, t, {m}, false);
}

struct key {
    uint32_t time;
    std::vector<float> values;
};

std::string key_object(uint32_t type, const std::vector<key>& keys) {
    std::string s = "AnimationKey {\n " + std::to_string(type) + ";\n " + std::to_string(keys.size()) + ";\n";
    for (size_t k = 0; k < keys.size(); ++k) {
        s += " " + std::to_string(keys[k].time) + ";" + std::to_string(keys[k].values.size()) + ";";
        for (size_t i = 0; i < keys[k].values.size(); ++i)
            s += num(keys[k].values[i]) + (i + 1 < keys[k].values.size() ? "," : "");
        s += std::string(";;") + (k + 1 < keys.size() ? "," : ";") + "\n";
    }
    return s + "}\n";
}

std::string animation(const std::string& name, const std::string& target, const std::string& body) {
    return "Animation " + name + " {\n" + (target.empty() ? "" : " { " + target + " }\n") + body + "}\n";
}

std::string animation_set(const std::string& name, const std::string& body) {
    return "AnimationSet " + name + " {\n" + body + "}\n";
}

void expect_matrix_near(const mat4& a, const mat4& b, float tol = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "row " << r << " column " << c;
}

const material red_material{1, 0, 0, 1, ""};
const material green_material{0, 1, 0, 1, ""};

class SHierarchyTest : public ::testing::Test {
protected:
    temp_dir dir;
    float saved_step = 0, saved_limit = 0;
    void SetUp() override {
        dir.chdir_into();
        log_clear();
        saved_step = smoothed_step;
        saved_limit = animation_limit;
        eye_position = {0, 0, 0};
    }
    void TearDown() override {
        smoothed_step = saved_step;
        animation_limit = saved_limit;
    }
    static std::unique_ptr<SHierarchy> make() {
        SHierarchy* h = nullptr;
        EXPECT_EQ(create_shierarchy(nullptr, &h), plat::ok);
        return std::unique_ptr<SHierarchy>(h);
    }
    std::unique_ptr<SHierarchy> load(const std::string& file, const std::string& body,
                                     plat::result expect = plat::ok) {
        dir.write(file, x_file(body));
        auto h = make();
        std::string path = file;
        EXPECT_EQ(h->load(path), expect) << file;
        return h;
    }
    static sframe_node* node(SHierarchy& h, const char* name) {
        return h.current_file ? find_sframe_node(h.current_file->root, name) : nullptr;
    }
    static std::vector<std::string> child_names(sframe_node* n) {
        std::vector<std::string> out;
        for (sframe_node* c = n ? n->first_child : nullptr; c; c = c->sibling)
            out.push_back(c->name);
        return out;
    }
};

// ---- Loading ----

TEST_F(SHierarchyTest, ChildrenFollowTheFirstInReverseFileOrder) {
    const std::string body = frame_object(
        "P", frame_object("C1", "") + frame_object("C2", "") + frame_object("C3", frame_object("D1", "") +
                                                                                 frame_object("D2", "")));
    auto h = load("order.x", body);
    EXPECT_EQ(child_names(node(*h, "P")), (std::vector<std::string>{"C1", "C3", "C2"}));
    EXPECT_EQ(child_names(node(*h, "C3")), (std::vector<std::string>{"D1", "D2"}));
    // The top level hangs under the file's unnamed root.
    EXPECT_EQ(child_names(h->current_file->root), (std::vector<std::string>{"P"}));
    EXPECT_EQ(h->current_file->path, "order.x");
}

TEST_F(SHierarchyTest, PathsFoldersAndLoadResults) {
    dir.write("models/m.x", x_file(frame_object("F", quad_mesh("Q", -1, -1, 1, 1, red_material))));
    dir.write("plain.x", x_file(frame_object("F", "")));
    dir.write("p", x_file(frame_object("F", "")));
    struct row {
        const char* path;
        plat::result result;
        const char* folder;
    };
    const row rows[] = {
        {"plain.x", plat::ok, "."},
        {"models\\m.x", plat::ok, "models"},
        {"models\\missing.x", plat::e_fail, "models"},
        {"p", plat::e_fail, "."},  // shorter than 2 characters
    };
    for (const row& r : rows) {
        auto h = make();
        std::string path = r.path;
        EXPECT_EQ(h->load(path), r.result) << r.path;
        EXPECT_EQ(h->folder, r.folder) << r.path;
        EXPECT_STREQ(h->name, r.path);
        EXPECT_EQ(h->current_file != nullptr, r.result == plat::ok) << r.path;
    }
    auto h = make();
    EXPECT_EQ(h->load(static_cast<const char*>(nullptr)), plat::e_invalidarg);
    // A file that does not parse: a clear log line and the model stays empty.
    dir.write("broken.x", "xof 0303txt 0032\nFrame F {\n");
    log_clear();
    EXPECT_EQ(h->load("broken.x"), plat::e_fail);
    EXPECT_NE(std::string(log_text).find("Failed to load broken.x"), std::string::npos);
    EXPECT_EQ(h->current_file, nullptr);
}

TEST_F(SHierarchyTest, ScrambledNamesakeIsReadInMemory) {
    dir.write("boats/x1/figure.xx", scramble(x_file(frame_object("F", quad_mesh("Q", -1, -1, 1, 1, red_material)))));
    auto h = make();
    std::string path = "boats\\x1\\figure.x";
    ASSERT_EQ(h->load(path), plat::ok);
    EXPECT_NE(path.find(".xx"), std::string::npos);
    EXPECT_EQ(h->folder, "boats\\x1");
    ASSERT_NE(node(*h, "F"), nullptr);
    EXPECT_NE(node(*h, "F")->meshes, nullptr);
    EXPECT_FALSE(std::filesystem::exists("qxtemp.tmp"));
}

TEST_F(SHierarchyTest, AFailingMeshFailsTheLoadAndKeepsThePreviousFile) {
    auto h = load("good.x", frame_object("Good", quad_mesh("Q", -1, -1, 1, 1, red_material)));
    sframe_file* good = h->current_file;
    ASSERT_NE(good, nullptr);
    // A face naming a vertex that is not there.
    const std::string bad_mesh = "Mesh Bad {\n 3;\n 0;0;0;,1;0;0;,0;1;0;;\n 1;\n 3;0,1,7;;\n}\n";
    dir.write("bad.x", x_file(frame_object("Other", "") + frame_object("Broken", bad_mesh)));
    std::string path = "bad.x";
    EXPECT_EQ(h->load(path), plat::e_fail);
    EXPECT_EQ(h->current_file, good);
    EXPECT_EQ(h->files, good);
    EXPECT_EQ(good->next, nullptr);
    EXPECT_NE(node(*h, "Good"), nullptr);
    // A good load replaces it.
    dir.write("next.x", x_file(frame_object("Next", "")));
    EXPECT_EQ(h->load("next.x"), plat::ok);
    EXPECT_EQ(node(*h, "Good"), nullptr);
    EXPECT_NE(node(*h, "Next"), nullptr);
    EXPECT_EQ(h->files->next, nullptr);
}

// Frames Hub (with a translation) and Arm, and animations driving them.
std::string two_frames() {
    const mat4 t = mat4_translation(1, 2, 3);
    return frame_object("Hub", frame_object("Arm", ""), &t);
}

TEST_F(SHierarchyTest, AnimationErrorsStayInsideTheirAnimation) {
    const std::vector<key> rot{{0, {1, 0, 0, 0}}, {40, {0, 0, 1, 0}}};
    const std::vector<key> pos{{0, {0, 0, 0}}, {30, {3, 0, 0}}};
    struct row {
        const char* what;
        std::string anim;  // the faulty animation, after a good one
        bool keys_kept;    // the faulty animation keeps what it read before its fault
    };
    const row rows[] = {
        {"unknown frame", animation("Bad", "Nowhere", key_object(2, pos)), false},
        {"misspelt case", animation("Bad", "hub", key_object(2, pos)), false},
        {"second frame", animation("Bad", "Hub", key_object(2, pos) + " { Arm }\n"), true},
        {"duplicate list", animation("Bad", "Hub", key_object(2, pos) + key_object(2, pos)), true},
        {"unknown type", animation("Bad", "Hub", key_object(2, pos) + key_object(3, pos)), true},
        {"value count", animation("Bad", "Hub", key_object(2, pos) + key_object(0, {{0, {1, 0, 0}}})), true},
        {"frame read later", animation("Bad", "Late", key_object(2, pos)), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = two_frames() +
                                 animation_set("Set", animation("Good", "Arm", key_object(0, rot)) + r.anim) +
                                 animation("Loose", "Arm", key_object(1, {{0, {1, 1, 1}}, {60, {2, 2, 2}}})) +
                                 frame_object("Late", "");
        log_clear();
        auto h = load("errors.x", body);
        ASSERT_NE(h->current_file, nullptr);
        // The model loads; the animation list holds all three, the last
        // read first.
        sframe_node* loose = h->current_file->animations;
        ASSERT_NE(loose, nullptr);
        sframe_node* bad = loose->next_animated;
        ASSERT_NE(bad, nullptr);
        sframe_node* good = bad->next_animated;
        ASSERT_NE(good, nullptr);
        EXPECT_EQ(good->next_animated, nullptr);
        EXPECT_EQ(good->target, node(*h, "Arm"));
        EXPECT_EQ(good->rotation_keys.size(), 2u);
        EXPECT_EQ(loose->scale_keys.size(), 2u);
        EXPECT_EQ(bad->position_keys.size(), r.keys_kept ? 2u : 0u);
        EXPECT_TRUE(bad->rotation_keys.empty());
        EXPECT_TRUE(bad->scale_keys.empty());
        EXPECT_NE(std::string(log_text).find("Model errors.x"), std::string::npos) << std::string(log_text);
        // The set and its animations are nodes of the tree.
        EXPECT_EQ(child_names(node(*h, "Set")).size(), 2u);
        // The period is the largest key time read.
        EXPECT_FLOAT_EQ(h->period, 60.0f);
    }
}

TEST_F(SHierarchyTest, InlineFramesZeroKeysAndOptions) {
    const std::string body =
        two_frames() +
        animation("A", "",
                  "AnimationOptions { 1; 0; }\n" + frame_object("Inline", "") + key_object(2, {}) +
                      key_object(2, {{0, {0, 0, 0}}, {10, {1, 0, 0}}}) + " { Hub }\n");
    auto h = load("inline.x", body);
    sframe_node* a = h->current_file->animations;
    ASSERT_NE(a, nullptr);
    // The inline Frame hangs under the animation node and is not its target.
    EXPECT_EQ(child_names(a), (std::vector<std::string>{"Inline"}));
    EXPECT_EQ(a->target, node(*h, "Hub"));
    // A list of no keys counts as none: the second position list is taken.
    EXPECT_EQ(a->position_keys.size(), 2u);
    EXPECT_FLOAT_EQ(h->period, 10.0f);
}

TEST_F(SHierarchyTest, LongNamesAreComparedWhole) {
    const std::string a(300, 'a');
    const std::string b = std::string(299, 'a') + "b";
    const std::string body = frame_object(a, "") + frame_object(b, "") +
                             animation("A", b, key_object(2, {{0, {0, 0, 0}}, {10, {1, 0, 0}}}));
    auto h = load("long.x", body);
    ASSERT_NE(h->current_file->animations, nullptr);
    ASSERT_NE(h->current_file->animations->target, nullptr);
    EXPECT_EQ(h->current_file->animations->target->name, b);
}

// ---- Keys ----

TEST_F(SHierarchyTest, KeyBracketsAndInterpolation) {
    sframe_node target;
    sframe_node anim;
    anim.target = &target;
    anim.position_keys = {{0, {0, 0, 0}}, {30, {3, 0, 0}}};
    struct row {
        float t;
        float x;
    };
    for (const row& r : {row{15, 1.5f}, row{45, 1.5f}, row{30, 0}, row{0, 0}, row{29, 2.9f}}) {
        anim.apply_keys(r.t);
        EXPECT_NEAR(target.local.m[3][0], r.x, 1e-5f) << r.t;
    }
    // Before the first key: key 0 alone.
    anim.position_keys = {{10, {5, 0, 0}}, {20, {7, 0, 0}}};
    anim.apply_keys(5);
    EXPECT_FLOAT_EQ(target.local.m[3][0], 5.0f);
    // A single key at tick 0: wrapped time 0, no division by zero.
    anim.position_keys = {{0, {4, 5, 6}}};
    anim.apply_keys(17.5f);
    EXPECT_EQ((vec3{target.local.m[3][0], target.local.m[3][1], target.local.m[3][2]}), (vec3{4, 5, 6}));
    // Scale keys scale before the translation.
    anim.scale_keys = {{0, {1, 1, 1}}, {10, {3, 3, 3}}};
    anim.apply_keys(5);
    EXPECT_FLOAT_EQ(target.local.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(target.local.m[3][0], 4.0f);

    // Matrix keys snap at frac 0.5; nothing else is evaluated.
    const mat4 k0 = mat4_translation(1, 0, 0), k1 = mat4_rotation_x(1.0f);
    anim.matrix_keys = {{0, k0}, {10, k1}};
    anim.apply_keys(5.0f);
    expect_matrix_near(target.local, k0, 0);
    anim.apply_keys(5.1f);
    expect_matrix_near(target.local, k1, 0);
    // Two keys at the same time: the first of them.
    anim.matrix_keys = {{0, k0}, {0, k1}};
    anim.apply_keys(3.0f);
    expect_matrix_near(target.local, k0, 0);
}

TEST_F(SHierarchyTest, NoTargetOrNoKeysTouchesNothing) {
    sframe_node target;
    target.local = mat4_translation(9, 9, 9);
    sframe_node anim;
    anim.position_keys = {{0, {0, 0, 0}}, {30, {3, 0, 0}}};
    anim.apply_keys(15);  // no target: nothing to write, no crash
    anim.position_keys.clear();
    anim.target = &target;
    anim.apply_keys(15);  // no keys
    EXPECT_EQ((vec3{target.local.m[3][0], target.local.m[3][1], target.local.m[3][2]}), (vec3{9, 9, 9}));
}

TEST_F(SHierarchyTest, QuarterTurnFromFileRotationKeysKeepsTheTranslation) {
    // Stored as (w, x, y, z): (1, 0, 0, 0) and (0, 0, 1, 0).
    const std::string body =
        two_frames() + animation("Turn", "Hub", key_object(0, {{0, {1, 0, 0, 0}}, {100, {0, 0, 1, 0}}}));
    auto h = load("turn.x", body);
    sframe_node* hub = node(*h, "Hub");
    ASSERT_NE(hub, nullptr);
    // Loading leaves the file's matrix until a time is set.
    expect_matrix_near(hub->local, mat4_translation(1, 2, 3), 0);
    h->set_time(50);
    const mat4 expected = mat4_rotation_quaternion({0, -0.70710678f, 0, 0.70710678f}) * mat4_translation(1, 2, 3);
    expect_matrix_near(hub->local, expected);
    // A quarter turn about y (left-handed: the turn that takes +z to -x).
    expect_matrix_near(hub->local, mat4_rotation_y(-1.5707963f) * mat4_translation(1, 2, 3));
    // The combined matrices follow: Arm sits at the Hub's place.
    const vec3 arm = vec3_transform_coord({0, 0, 0}, node(*h, "Arm")->combined);
    EXPECT_NEAR(arm.x, 1, 1e-5f);
    EXPECT_NEAR(arm.y, 2, 1e-5f);
    EXPECT_NEAR(arm.z, 3, 1e-5f);
}

TEST_F(SHierarchyTest, SetTimeReevaluatesOnlyBeyondHalfATick) {
    const std::string body = two_frames() + animation("Move", "Arm", key_object(2, {{0, {0, 0, 0}}, {100, {100, 0, 0}}}));
    auto h = load("move.x", body);
    sframe_node* arm = node(*h, "Arm");
    h->set_time(10);
    EXPECT_FLOAT_EQ(arm->local.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(h->applied_time, 10.0f);
    h->set_time(10.4f);
    EXPECT_FLOAT_EQ(arm->local.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(h->applied_time, 10.0f);
    h->set_time(10.6f);
    EXPECT_NEAR(arm->local.m[3][0], 10.6f, 1e-4f);
    EXPECT_FLOAT_EQ(h->applied_time, 10.6f);
    // The frame's placement reaches the nodes.
    h->set_position(0, 50, 0);
    EXPECT_NEAR(arm->combined.m[3][1], 52.0f, 1e-4f);
}

// ---- Playback ----

TEST_F(SHierarchyTest, LoopingAndSwitchedPlayback) {
    const std::string body = two_frames() + animation("Move", "Arm", key_object(2, {{0, {0, 0, 0}}, {100, {100, 0, 0}}}));
    auto h = load("play.x", body);
    ASSERT_FLOAT_EQ(h->period, 100.0f);
    smoothed_step = 0.1f;  // 3 ticks at 30 a second
    h->playing = 1;
    h->camera_distance = 50;

    // Looping wraps once.
    h->time = 99;
    h->animate();
    EXPECT_NEAR(h->time, 2.0f, 1e-4f);
    EXPECT_NEAR(node(*h, "Arm")->local.m[3][0], 2.0f, 1e-3f);

    // Switched: forward to period - 0.1 while the limit exceeds the camera
    // distance, back to 0 otherwise.
    h->switch_mode = 1;
    animation_limit = 1000000.0f;
    h->time = 95;
    for (int i = 0; i < 5; ++i)
        h->animate();
    EXPECT_FLOAT_EQ(h->time, 99.9f);
    animation_limit = 0;
    h->time = 5;
    for (int i = 0; i < 3; ++i)
        h->animate();
    EXPECT_FLOAT_EQ(h->time, 0.0f);

    // Not playing, or out of range: the time stays.
    struct row {
        uint8_t playing;
        bool in_range;
    };
    for (const row& r : {row{0, true}, row{1, false}}) {
        h->playing = r.playing;
        h->in_range = r.in_range;
        h->time = 40;
        h->animate();
        EXPECT_FLOAT_EQ(h->time, 40.0f);
    }
    // The speed scales the unscaled frame time.
    h->playing = 1;
    h->in_range = true;
    h->switch_mode = 0;
    h->speed = 10;
    h->time = 0;
    h->animate();
    EXPECT_NEAR(h->time, 1.0f, 1e-5f);
}

// ---- Drawing on the program's device ----

class SHierarchyRenderTest : public SHierarchyTest {
protected:
    int W = 0, H = 0;
    mat4 view_proj;
    option_set saved_options;

    void SetUp() override {
        SHierarchyTest::SetUp();
        ASSERT_TRUE(open_program_device("sframe", 160, 120));
        saved_options = options;
        boat_draw_pass = 0;
        caustics_visible = false;
        eye_position = {0, 0, -5};
        global_view_range = 25000;
        prepare_view({0, 0, -5}, {0, 0, 0});
    }
    void TearDown() override {
        for (auto*& t : wave_textures) {
            if (t)
                t->release();
            t = nullptr;
        }
        caustics_visible = false;
        boat_draw_pass = 0;
        close_program_device();
        options = saved_options;
        SHierarchyTest::TearDown();
    }
    void prepare_view(vec3 eye, vec3 at) {
        gfx::device* d = d3d_device;
        set_render_states(true);
        W = d->back_buffer_width();
        H = d->back_buffer_height();
        const mat4 view = mat4_look_at_lh(eye, at, {0, 1, 0});
        const mat4 proj = mat4_perspective_fov_lh(1.0f, float(W) / float(H), 0.1f, 1000.0f);
        d->set_transform(gfx::ts_view, view);
        d->set_transform(gfx::ts_projection, proj);
        view_proj = view * proj;
        gfx::light l;
        l.type = gfx::light_directional;
        l.diffuse = {1, 1, 1, 1};
        l.direction = {0, 0, 1};
        d->set_light(0, l);
        d->light_enable(0, true);
        d->set_render_state(gfx::rs_ambient, 0);
        d->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    }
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
    void draw(SHierarchy& h) {
        d3d_device->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        h.update_transform();
        h.render();
    }
};

TEST_F(SHierarchyRenderTest, MeshesMaterialsTexturesAndTheBox) {
    dir.write("tex/deck.bmp", bmp_file(2, 2, {0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF0000FF}));
    material textured{1, 1, 1, 0.5f, "deck.bmp"};
    const mat4 up = mat4_translation(0, 10, 0);
    std::vector<triangle> t;
    add_quad(t, -1, -1, 1, 1, 0, 0);
    const std::string body =
        frame_object("A", quad_mesh("Left", -3, -1, -2, 1, red_material) + mesh_object("Bare", t, {}, false) +
                              frame_object("B", quad_mesh("High", 0, 0, 2, 2, textured), &up));
    {
        dir.write("tex/model.x", x_file(body));
        auto h = make();
        ASSERT_EQ(h->load("tex\\model.x"), plat::ok);
        sframe_node* a = node(*h, "A");
        ASSERT_NE(a, nullptr);
        // Two containers on A, the last read first.
        ASSERT_NE(a->meshes, nullptr);
        EXPECT_EQ(a->meshes->name, "Bare");
        ASSERT_NE(a->meshes->next, nullptr);
        EXPECT_EQ(a->meshes->next->name, "Left");
        // No material: one grey one, drawn opaque.
        const sframe_mesh& bare = *a->meshes;
        ASSERT_EQ(bare.material_count, 1u);
        EXPECT_FLOAT_EQ(bare.materials[0].diffuse.r, 0.5f);
        EXPECT_FLOAT_EQ(bare.materials[0].ambient.g, 0.5f);
        EXPECT_FLOAT_EQ(bare.materials[0].specular.b, 0.5f);
        EXPECT_FLOAT_EQ(bare.materials[0].diffuse.a, 1.0f);
        // The texture is looked up in the model's folder; ambient = diffuse.
        const sframe_mesh& high = *node(*h, "B")->meshes;
        ASSERT_EQ(high.material_count, 1u);
        EXPECT_NE(high.textures[0], nullptr);
        EXPECT_FLOAT_EQ(high.materials[0].ambient.a, 0.5f);
        // The union of every container's box through its node's matrix.
        EXPECT_EQ(h->box_min, (vec3{-3, -1, 0}));
        EXPECT_EQ(h->box_max, (vec3{2, 12, 0}));
        EXPECT_EQ(h->local_box_min, h->box_min);
        EXPECT_FLOAT_EQ(h->local_radius, vec3_length({2, 12, 0}));
        EXPECT_FLOAT_EQ(h->world_radius, h->local_radius);
    }
}

TEST_F(SHierarchyRenderTest, ALoneMeshIsDrawnWithTheFramesMatrix) {
    auto h = load("lone.x", quad_mesh("Lone", -0.5f, -0.5f, 0.5f, 0.5f, red_material));
    ASSERT_NE(h->current_file->root->meshes, nullptr);
    h->set_position(1.5f, 0, 0);
    draw(*h);
    EXPECT_GT(red(pixel_at({1.5f, 0, 0})), 200);
    EXPECT_EQ(pixel_at({0, 0, 0}), 0xFF000000u);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_normalizenormals), 0u);
}

TEST_F(SHierarchyRenderTest, HideDistanceAndComingBackIntoRange) {
    auto h = load("hide.x", frame_object("F", quad_mesh("Q", -0.5f, -0.5f, 0.5f, 0.5f, red_material)));
    // The camera is 5 away: equal hide distance hides, a smaller one shows,
    // 0 always shows.
    struct row {
        float hide;
        bool drawn;
    };
    for (const row& r : {row{5, false}, row{4.9f, true}, row{0, true}}) {
        h->hide_distance = r.hide;
        draw(*h);
        EXPECT_EQ(red(pixel_at({0, 0, 0})) > 200, r.drawn) << r.hide;
    }
    // Out of range the node matrices are left alone; coming back into range
    // recomputes them before drawing.
    h->view_range = 1;
    draw(*h);
    EXPECT_FALSE(h->in_range);
    EXPECT_EQ(pixel_at({0, 0, 0}), 0xFF000000u);
    h->set_position(-1.5f, 0, 0);  // moved while out of range
    EXPECT_FLOAT_EQ(node(*h, "F")->combined.m[3][0], 0.0f);
    h->view_range = 1000000;
    d3d_device->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
    h->render();
    EXPECT_FLOAT_EQ(node(*h, "F")->combined.m[3][0], -1.5f);
    EXPECT_GT(red(pixel_at({-1.5f, 0, 0})), 200);
}

TEST_F(SHierarchyRenderTest, DrawnAgainAfterADeviceReset) {
    auto h = load("reset.x", frame_object("F", quad_mesh("Q", -0.5f, -0.5f, 0.5f, 0.5f, red_material)));
    draw(*h);
    ASSERT_NE(node(*h, "F")->meshes->vertex_buffer, nullptr);
    ASSERT_TRUE(reset_device());
    EXPECT_EQ(node(*h, "F")->meshes->vertex_buffer, nullptr);
    prepare_view({0, 0, -5}, {0, 0, 0});
    draw(*h);
    EXPECT_GT(red(pixel_at({0, 0, 0})), 200);
}

TEST_F(SHierarchyRenderTest, AFailingLoadKeepsThePreviousModelDrawn) {
    auto h = load("first.x", frame_object("F", quad_mesh("Q", -0.5f, -0.5f, 0.5f, 0.5f, red_material)));
    dir.write("second.x", x_file(frame_object("G", "Mesh Bad {\n 3;\n 0;0;0;,1;0;0;,0;1;0;;\n 1;\n 3;0,1,9;;\n}\n")));
    EXPECT_NE(h->load("second.x"), plat::ok);
    draw(*h);
    EXPECT_GT(red(pixel_at({0, 0, 0})), 200);
}

TEST_F(SHierarchyRenderTest, AnUnknownReferenceFailsItsAnimationWhileTheModelDraws) {
    const std::string body = frame_object("F", quad_mesh("Q", -0.5f, -0.5f, 0.5f, 0.5f, red_material)) +
                             animation("Bad", "f", key_object(2, {{0, {0, 0, 0}}, {10, {2, 0, 0}}}));
    auto h = load("unknown.x", body);
    h->set_time(5);
    draw(*h);
    EXPECT_GT(red(pixel_at({0, 0, 0})), 200);
}

TEST_F(SHierarchyRenderTest, BoatPassesAndCaustics) {
    material glass{0, 1, 0, 0.5f, ""};
    auto h = load("pass.x", frame_object("F", quad_mesh("A", -2, -0.5f, -1, 0.5f, red_material) +
                                                    quad_mesh("B", 1, -0.5f, 2, 0.5f, glass)));
    struct row {
        int32_t pass;
        bool opaque_drawn, translucent_drawn;
    };
    for (const row& r : {row{0, true, true}, row{1, true, false}, row{2, false, true}}) {
        boat_draw_pass = r.pass;
        draw(*h);
        EXPECT_EQ(red(pixel_at({-1.5f, 0, 0})) > 200, r.opaque_drawn) << r.pass;
        EXPECT_EQ(green(pixel_at({1.5f, 0, 0})) > 60, r.translucent_drawn) << r.pass;
    }
    boat_draw_pass = 0;
    // Under water with "Caustic" light: the wave texture takes the place of
    // the missing texture of a white model.
    h = load("white.x", frame_object("F", quad_mesh("W", -2, -0.5f, -1, 0.5f, {1, 1, 1, 1, ""})));
    gfx::image img;
    img.width = img.height = 4;
    img.argb.assign(16, 0xFF0000FFu);
    ASSERT_EQ(gfx::create_texture_from_image(d3d_device, img, 1, gfx::fmt_a8r8g8b8, 0, &wave_textures[2]), plat::ok);
    caustic_frame = 2;
    caustics_visible = true;
    options.underwater_caustic_light = 0;
    draw(*h);
    const uint32_t c = pixel_at({-1.5f, 0, 0});
    EXPECT_LT(red(c), 20);
    EXPECT_GT(blue(c), 200);
    caustics_visible = false;
    caustic_frame = 0;
}

// The generated propeller: a quarter of the period later the red blade tip
// has moved on by a quarter turn.
TEST_F(SHierarchyRenderTest, GeneratedPropellerTurnsItsRedTip) {
    const std::string run = QX_RUNTIME_DIR;
    std::filesystem::create_directories("models");
    std::filesystem::copy_file(run + "/models/AnimProp.x", "models/AnimProp.x");
    auto h = make();
    std::string path = "models\\AnimProp.x";
    ASSERT_EQ(h->load(path), plat::ok);
    EXPECT_FLOAT_EQ(h->period, 120.0f);
    // Every animation found its frame.
    int animations = 0;
    for (sframe_node* a = h->current_file->animations; a; a = a->next_animated, ++animations)
        EXPECT_NE(a->target, nullptr);
    EXPECT_EQ(animations, 3);

    // Looking at the hub (20 up) from 40 in front.
    const vec3 hub{0, 20, -1};
    eye_position = {0, 20, -40};
    prepare_view(eye_position, hub);
    // Where the red tip is: the quadrant around the hub with the most red.
    auto red_quadrant = [&]() {
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        int count[4] = {};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t p = px[static_cast<size_t>(y) * W + x];
                if (red(p) > 150 && green(p) < 80) {
                    const bool right = x >= W / 2, top = y < H / 2;
                    ++count[(top ? 0 : 2) + (right ? 1 : 0)];
                }
            }
        int best = -1;
        for (int q = 0; q < 4; ++q)
            if (count[q] > 20 && (best < 0 || count[q] > count[best]))
                best = q;
        return best;
    };
    h->set_time(1);
    draw(*h);
    const int first = red_quadrant();
    h->set_time(31);
    draw(*h);
    const int second = red_quadrant();
    h->set_time(61);
    draw(*h);
    const int third = red_quadrant();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);
    // Quadrants 0 top left, 1 top right, 2 bottom left, 3 bottom right: a
    // quarter turn moves the tip to a neighbouring one.
    EXPECT_TRUE((first ^ second) == 1 || (first ^ second) == 2) << first << " " << second;
    EXPECT_TRUE((second ^ third) == 1 || (second ^ third) == 2) << second << " " << third;
    // Half a turn apart: the opposite quadrant.
    EXPECT_EQ(first + third, 3);
}

}  // namespace

namespace {

// The generated pilot figure of the Demo boat plays through the hierarchy:
// its arms swing about x and stay at the shoulders.
TEST_F(SHierarchyTest, GeneratedPilotFigureSwingsItsArms) {
    std::filesystem::create_directories("boats/Demo");
    std::filesystem::copy_file(std::string(QX_RUNTIME_DIR) + "/boats/Demo/pilot.x", "boats/Demo/pilot.x");
    auto h = make();
    ASSERT_EQ(h->load("boats\\Demo\\pilot.x"), plat::ok);
    EXPECT_FLOAT_EQ(h->period, 4800.0f);
    sframe_node* arm = node(*h, "ArmLeft");
    ASSERT_NE(arm, nullptr);
    const mat4 rest = arm->local;
    h->set_time(2400);  // the largest swing
    EXPECT_NEAR(arm->local.m[1][1], std::cos(0.6f), 1e-4f);
    EXPECT_NEAR(std::fabs(arm->local.m[1][2]), std::sin(0.6f), 1e-4f);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(arm->local.m[3][c], rest.m[3][c]);
    // The head has no animation and keeps its place.
    expect_matrix_near(node(*h, "Head")->local, node(*h, "Head")->file_matrix, 0);
}

}  // namespace

namespace {

// The propeller as a scenery object plays frame by frame: a simulated
// second later its blades are elsewhere; with a switch mode it runs up while
// animation is on and winds back to its start when animation is off.
TEST_F(SHierarchyRenderTest, GeneratedPropellerPlaysFrameByFrame) {
    std::filesystem::create_directories("models");
    std::filesystem::copy_file(std::string(QX_RUNTIME_DIR) + "/models/AnimProp.x", "models/AnimProp.x");
    frame group;  // a tile's group frame
    SHierarchy* h = nullptr;
    ASSERT_EQ(create_shierarchy(&group, &h), plat::ok);
    ASSERT_EQ(h->load("models\\AnimProp.x"), plat::ok);
    h->playing = 1;
    eye_position = {0, 20, -40};
    auto frame_pixels = [&]() {
        prepare_view(eye_position, {0, 20, -1});
        group.update_transform();
        group.render();
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        return px;
    };
    auto run = [&](float seconds) {
        smoothed_step = 0.1f;
        for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i)
            group.animate();
    };
    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    const auto start = frame_pixels();
    run(1.0f);
    EXPECT_NEAR(h->time, 30.0f, 1e-3f);
    const auto later = frame_pixels();
    EXPECT_GT(differing(start, later), 200u);

    // Switched: up to the period's end while animation is on...
    h->switch_mode = 1;
    h->time = 0;
    animation_limit = 1000000.0f;
    run(5.0f);
    EXPECT_FLOAT_EQ(h->time, 119.9f);
    // ...and back to the start once it is off.
    animation_limit = 0;
    run(5.0f);
    EXPECT_FLOAT_EQ(h->time, 0.0f);
    h->set_time(0.6f);  // beyond half a tick of the last evaluation...
    h->set_time(0.0f);  // ...so that the start pose is evaluated again
    EXPECT_EQ(differing(start, frame_pixels()), 0u);
}

}  // namespace
