// Real frames drawn headless through the program's device: visuals seen by
// the orbiting camera, frustum culling of drawn objects, the draw hook and
// its passes, a light switched by the eye's distance, and the transforms
// each view pass sets. Checked by reading pixels back.

#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "graphics/visual.h"
#include "platform/window.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/frame_counting.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"

using namespace camera_test;

namespace {

constexpr float pi = 3.14159265358979f;

// A 2 x 2 square in the x-y plane around the origin, facing -z, as a
// triangle list.
std::vector<visual_vertex> square(float half = 1.0f) {
    const float h = half;
    return {{-h, -h, 0, 0, 0, -1, 0, 1}, {-h, h, 0, 0, 0, -1, 0, 0}, {h, h, 0, 0, 0, -1, 1, 0},
            {-h, -h, 0, 0, 0, -1, 0, 1}, {h, h, 0, 0, 0, -1, 1, 0},  {h, -h, 0, 0, 0, -1, 1, 1}};
}

void count_hook(intptr_t argument) { ++*reinterpret_cast<int*>(argument); }

struct projection_probe {
    mat4 seen;
    int calls = 0;
};
void projection_hook(intptr_t argument) {
    auto* p = reinterpret_cast<projection_probe*>(argument);
    d3d_device->get_transform(gfx::ts_projection, p->seen);
    ++p->calls;
}

uint8_t red(uint32_t c) { return (c >> 16) & 0xFF; }
uint8_t green(uint32_t c) { return (c >> 8) & 0xFF; }
uint8_t blue(uint32_t c) { return c & 0xFF; }

class CameraRender : public CameraWorld {
protected:
    static constexpr int width = 160, height = 120;
    testing_support::temp_dir dir;
    frame root;

    void SetUp() override {
        CameraWorld::SetUp();
        ASSERT_TRUE(gfx_test::open_program_device("camera", width, height));
        ASSERT_EQ(d3d_device->back_buffer_width(), width);
        ASSERT_EQ(d3d_device->back_buffer_height(), height);
        dir.chdir_into();
        texture_folder.clear();
    }
    void TearDown() override {
        root.release();
        CameraWorld::TearDown();
        gfx_test::close_program_device();
    }

    visual* add_square(float x, float y, float z, float r, float g, float b) {
        visual* v = nullptr;
        EXPECT_EQ(create_visual(&root, &v), plat::ok);
        auto q = square();
        EXPECT_TRUE(v->set_vertices(gfx::pt_trianglelist, static_cast<int32_t>(q.size()), q.data()));
        v->set_color(r, g, b, 1.0f);
        v->set_position(x, y, z);
        return v;
    }

    // One frame of the tree under the camera, lit by the global ambient only.
    std::vector<uint32_t> draw(uint32_t ambient = 0xFFFFFFFF, uint32_t background = 0xFF000000) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, background, 1.0f, 0);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_ambient, ambient);
        main_camera.set_view_for_pass(view_pass_normal);
        root.render();
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        return px;
    }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
        return px.empty() ? 0 : px[static_cast<size_t>(y) * width + x];
    }
    // Where a world point on the plane z = 0 lands for an eye on the z axis
    // at distance d, looking along it (facing +z, or -z when `behind`), with
    // a vertical field of view of 1 radian.
    static void screen_of(float x, float y, float d, bool behind, int* sx, int* sy) {
        const float t = std::tan(0.5f), aspect = static_cast<float>(width) / height;
        const float vx = behind ? -x : x;
        *sx = static_cast<int>(std::lround(width / 2.0f + vx / (d * t * aspect) * width / 2.0f));
        *sy = static_cast<int>(std::lround(height / 2.0f - y / (d * t) * height / 2.0f));
    }
    static void expect_colour(uint32_t c, int r, int g, int b, const std::string& what) {
        EXPECT_NEAR(red(c), r, 3) << what;
        EXPECT_NEAR(green(c), g, 3) << what;
        EXPECT_NEAR(blue(c), b, 3) << what;
    }
};

}  // namespace

TEST_F(CameraRender, GridOfVisualsSeenByTheOrbitingCamera) {
    // Fifteen squares in five columns and three rows; each colour names its place.
    const float xs[5] = {-6, -3, 0, 3, 6}, ys[3] = {-3, 0, 3};
    auto colour = [](int col, int row, int* r, int* g) {
        *r = 40 + 50 * col;
        *g = 60 + 80 * row;
    };
    for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 3; ++row) {
            int r, g;
            colour(col, row, &r, &g);
            add_square(xs[col], ys[row], 0, r / 255.0f, g / 255.0f, 128 / 255.0f);
        }
    frame target;  // at the origin, heading north
    camera& c = main_camera;
    c.target = &target;
    c.orbit_distance = 20.0f;
    c.update(0, 0);

    auto check = [&](const std::vector<uint32_t>& px, bool behind) {
        for (int col = 0; col < 5; ++col)
            for (int row = 0; row < 3; ++row) {
                int r, g, sx, sy;
                colour(col, row, &r, &g);
                screen_of(xs[col], ys[row], 20.0f, behind, &sx, &sy);
                expect_colour(at(px, sx, sy), r, g, 128,
                              "square " + std::to_string(col) + "," + std::to_string(row) +
                                  (behind ? " from behind" : ""));
            }
        // Between the squares lies the background.
        int sx, sy;
        screen_of(-4.5f, 1.5f, 20.0f, behind, &sx, &sy);
        EXPECT_EQ(at(px, sx, sy) & 0xFFFFFF, 0u);
    };
    check(draw(), false);

    // The target turns round: the camera follows it round to the other
    // side and sees the squares mirrored, their back faces drawn too.
    target.set_orientation(pi - 0.001f, 0, 0);
    for (int i = 0; i < 150; ++i)
        c.update(0, 0);
    EXPECT_NEAR(c.world.m[3][2], 20.0f, 0.05f);
    check(draw(), true);
    // The cull mode is back to the pass's own after each visual.
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_cullmode), static_cast<uint32_t>(cull_mode));
}

TEST_F(CameraRender, ObjectsOutsideTheViewConeAreNotDrawn) {
    int front = 0, behind = 0, aside = 0, above = 0;
    struct {
        vec3 p;
        int* count;
    } placed[] = {{{0, 0, 0}, &front}, {{0, 0, -40}, &behind}, {{100, 0, 0}, &aside}, {{0, 60, 0}, &above}};
    for (auto& p : placed) {
        visual* v = add_square(p.p.x, p.p.y, p.p.z, 1, 1, 1);
        v->hook = count_hook;
        v->hook_argument = reinterpret_cast<intptr_t>(p.count);
    }
    camera& c = main_camera;
    c.set_position(0, 0, -20);
    c.update(0, 0);
    draw();
    EXPECT_EQ(front, 1);
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(aside, 0);
    EXPECT_EQ(above, 0);
    // The map and radar views draw everything.
    culling_disabled = 1;
    draw();
    culling_disabled = 0;
    EXPECT_EQ(front, 2);
    EXPECT_EQ(behind, 1);
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(above, 1);
    // Out of the drawing distance: not drawn either.
    root.children[0]->view_range = 5.0f;
    draw();
    EXPECT_EQ(front, 2);
}

TEST_F(CameraRender, HookReplacesTheGeometryExceptInTheBoatPasses) {
    camera& c = main_camera;
    c.set_position(0, 0, -10);
    c.update(0, 0);
    visual* v = add_square(0, 0, 0, 1, 0, 0);
    int calls = 0;
    const int cx = width / 2, cy = height / 2;

    // A hook without its argument: the geometry is drawn.
    v->hook = count_hook;
    auto px = draw();
    EXPECT_EQ(calls, 0);
    expect_colour(at(px, cx, cy), 255, 0, 0, "hook without argument");

    // With its argument the hook draws instead.
    v->hook_argument = reinterpret_cast<intptr_t>(&calls);
    px = draw();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(at(px, cx, cy) & 0xFFFFFF, 0u);
    boat_draw_pass = 1;  // no hooks in pass 1
    draw();
    EXPECT_EQ(calls, 1);
    boat_draw_pass = 2;
    draw();
    EXPECT_EQ(calls, 2);

    // Geometry: skipped in pass 2, drawn in pass 1.
    v->hook = nullptr;
    v->hook_argument = 0;
    px = draw();
    EXPECT_EQ(at(px, cx, cy) & 0xFFFFFF, 0u);
    boat_draw_pass = 1;
    px = draw();
    expect_colour(at(px, cx, cy), 255, 0, 0, "pass 1");
    boat_draw_pass = 0;
}

TEST_F(CameraRender, LightIsSwitchedOffBeyondItsRange) {
    // The light comes first in the tree: it is switched before the square
    // is drawn in the same frame.
    light* l = nullptr;
    ASSERT_EQ(create_light(&root, &l), plat::ok);
    add_square(0, 0, 0, 1, 1, 1);
    l->set_range(100.0f, 0.1f);  // reaches 10, linear attenuation 0.1
    l->set_position(0, 0, -2);   // in front of the square
    const uint32_t index = l->device_index;
    gfx::light on_device;
    ASSERT_EQ(d3d_device->get_light(index, on_device), plat::ok);
    EXPECT_EQ(on_device.range, 10.0f);
    EXPECT_EQ(on_device.position, (vec3{0, 0, -2}));

    camera& c = main_camera;
    const int cx = width / 2, cy = height / 2;
    struct {
        float eye_z;
        bool enabled, lit;
    } table[] = {{-8, true, true}, {-11.9f, true, true}, {-12.1f, true, false}, {-30, true, false},
                 {-8, false, false}};
    for (auto& t : table) {
        l->enabled = t.enabled;
        c.set_position(0, 0, t.eye_z);
        c.update(0, 0);
        auto px = draw(0xFF000000, 0xFF0000FF);
        EXPECT_EQ(d3d_device->light_enabled(index), t.lit) << t.eye_z;
        const uint32_t p = at(px, cx, cy);
        if (t.lit)
            EXPECT_GT(red(p), 150) << "eye at " << t.eye_z;
        else
            EXPECT_EQ(p & 0xFFFFFF, 0u) << "eye at " << t.eye_z << (t.enabled ? "" : ", light disabled");
    }
    l->enabled = true;

    // Releasing it switches the device light off and frees the index.
    c.set_position(0, 0, -8);
    c.update(0, 0);
    draw();
    EXPECT_TRUE(d3d_device->light_enabled(index));
    l->release();
    EXPECT_FALSE(d3d_device->light_enabled(index));
    EXPECT_EQ(light_pool[index], 0);
}

TEST_F(CameraRender, ALightWithoutAnIndexNeverReachesTheDevice) {
    for (uint32_t i = 0; i < light_pool_size; ++i)
        light_pool_take();
    light* l = nullptr;
    ASSERT_EQ(create_light(&root, &l), plat::ok);
    EXPECT_FALSE(l->has_device_light());
    l->set_position(0, 0, 1);
    main_camera.update(0, 0);
    draw();
    gfx::light any;
    EXPECT_NE(d3d_device->get_light(light_pool_none, any), plat::ok);
    EXPECT_FALSE(d3d_device->light_enabled(light_pool_none));
    root.release();
    for (uint32_t i = 0; i < light_pool_size; ++i)
        ASSERT_EQ(light_pool[i], 1);
}

TEST_F(CameraRender, ViewPassesSetTheirTransforms) {
    camera& c = main_camera;
    make_sea(1.5f);
    c.set_position(2, 10, -4);
    c.update(0.3f, 0.8f);
    c.set_view_for_pass(view_pass_normal);
    mat4 view0, view, proj;
    d3d_device->get_transform(gfx::ts_view, view0);
    d3d_device->get_transform(gfx::ts_projection, proj);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(view0.m[i][j], c.world_inverse.m[i][j]);
            EXPECT_FLOAT_EQ(proj.m[i][j], c.projection.m[i][j]);
        }
    EXPECT_EQ(c.viewport.width, static_cast<uint32_t>(width));
    EXPECT_FLOAT_EQ(c.aspect, static_cast<float>(width) / height);

    // The refraction pass sees what the normal pass sees.
    c.set_view_for_pass(view_pass_refraction);
    d3d_device->get_transform(gfx::ts_view, view);
    const vec3 p{3, 7, 20}, mirrored{3, 3 - 7, 20};  // mirrored in the surface at 1.5
    const vec3 a = vec3_transform_coord(p, view0), b = vec3_transform_coord(p, view);
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
    // The reflection pass sees every point where the normal pass sees its
    // mirror image, from above the water and from below.
    for (float y : {10.0f, -6.0f}) {
        c.set_position(2, y, -4);
        c.update(0.3f, 0.8f);
        EXPECT_EQ(camera_above_water, y > 1.5f ? 1 : 0);
        c.set_view_for_pass(view_pass_normal);
        d3d_device->get_transform(gfx::ts_view, view0);
        c.set_view_for_pass(view_pass_reflection);
        d3d_device->get_transform(gfx::ts_view, view);
        const vec3 m = vec3_transform_coord(p, view), n = vec3_transform_coord(mirrored, view0);
        EXPECT_NEAR(m.x, n.x, 1e-3f) << y;
        EXPECT_NEAR(m.y, n.y, 1e-3f) << y;
        EXPECT_NEAR(m.z, n.z, 1e-3f) << y;
    }
    // Another mode leaves the view alone but still sets the projection.
    const mat4 marker = mat4_translation(1, 2, 3);
    d3d_device->set_transform(gfx::ts_view, marker);
    d3d_device->set_transform(gfx::ts_projection, mat4{});
    c.set_view_for_pass(5);
    d3d_device->get_transform(gfx::ts_view, view);
    d3d_device->get_transform(gfx::ts_projection, proj);
    EXPECT_EQ(view.m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(proj.m[2][3], 1.0f);
}

TEST_F(CameraRender, CameraChildrenDrawWithTheNearProjection) {
    camera& c = main_camera;
    world_scale = 0.25f;
    make_sea(0);
    c.set_position(0, 80, 0);
    c.update(0, 0);
    c.set_view_for_pass(view_pass_normal);  // near plane 0.8 for the scene
    visual* gauge = nullptr;
    ASSERT_EQ(create_visual(&c, &gauge), plat::ok);
    auto q = square(0.1f);
    gauge->set_vertices(gfx::pt_trianglelist, 6, q.data());
    gauge->set_position(0, 0, 0.5f);
    projection_probe probe;
    gauge->hook = projection_hook;
    gauge->hook_argument = reinterpret_cast<intptr_t>(&probe);
    c.render();
    ASSERT_EQ(probe.calls, 1);
    EXPECT_NEAR(-probe.seen.m[3][2] / probe.seen.m[2][2], 0.25f, 1e-4f);
    mat4 after;
    d3d_device->get_transform(gfx::ts_projection, after);
    EXPECT_NEAR(-after.m[3][2] / after.m[2][2], 0.8f, 1e-4f);
}

TEST_F(CameraRender, VertexCountsBoundsAndPrimitiveCounts) {
    visual v;
    std::vector<visual_vertex> many(3000, visual_vertex{0, 0, 0, 0, 0, -1, 0, 0});
    many[5] = {3, -4, 0, 0, 0, -1, 0, 0};
    many[2047] = {-1, 2, 7, 0, 0, -1, 0, 0};
    many[2500] = {100, 100, 100, 0, 0, -1, 0, 0};  // beyond the 2048 kept
    ASSERT_TRUE(v.set_vertices(gfx::pt_trianglelist, 3000, many.data()));
    EXPECT_EQ(v.vertex_count, 2048);
    EXPECT_EQ(v.primitive_count, 682);
    EXPECT_EQ(v.vertex_buffer->size(), 2048u * 32u);
    EXPECT_EQ(v.vertex_buffer->fvf(), 0x112u);
    EXPECT_FLOAT_EQ(v.local_radius, std::sqrt(1.0f + 4.0f + 49.0f));
    EXPECT_FLOAT_EQ(v.world_radius, v.local_radius);
    EXPECT_EQ(v.local_box_min, (vec3{-1, -4, 0}));
    EXPECT_EQ(v.local_box_max, (vec3{3, 2, 7}));

    struct {
        int32_t type, count, primitives;
    } table[] = {{gfx::pt_trianglestrip, 2, 0}, {gfx::pt_trianglestrip, 1, 0}, {gfx::pt_trianglestrip, 6, 4},
                 {gfx::pt_trianglefan, 10, 9},  {gfx::pt_trianglelist, 7, 2},   {gfx::pt_linelist, 10, 0}};
    for (auto& t : table) {
        EXPECT_TRUE(v.set_vertices(t.type, t.count, many.data()));
        EXPECT_EQ(v.primitive_type, t.type);
        EXPECT_EQ(v.primitive_count, t.primitives) << t.type << " " << t.count;
    }
    // Nothing to make from no vertices.
    EXPECT_FALSE(v.set_vertices(gfx::pt_trianglelist, 0, many.data()));
    EXPECT_FALSE(v.set_vertices(gfx::pt_trianglelist, -5, many.data()));
    EXPECT_FALSE(v.set_vertices(gfx::pt_trianglelist, 3, nullptr));
    EXPECT_EQ(v.vertex_buffer, nullptr);
    EXPECT_EQ(v.primitive_count, 0);
}

TEST_F(CameraRender, NewVerticesDropTheTextureAndHookButKeepTheChildren) {
    dir.write("tile.bmp", gfx_test::bmp_file(4, 4, std::vector<uint32_t>(16, 0xFFFF0000)));
    counted_frame::reset();
    visual* v = add_square(0, 0, 0, 1, 1, 1);
    auto* child = new counted_frame(true);
    v->add_child(child);
    v->set_texture("tile.bmp");
    ASSERT_NE(v->texture, nullptr);
    int slot = -1;
    for (int i = 0; i < texture_cache_size; ++i)
        if (texture_cache[i].texture == v->texture)
            slot = i;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(texture_cache[slot].ref_count, 1);

    // The texture is drawn over the material's white, both faces showing.
    camera& c = main_camera;
    c.set_position(0, 0, -10);
    c.update(0, 0);
    auto px = draw();
    expect_colour(at(px, width / 2, height / 2), 255, 0, 0, "textured, front");
    c.set_position(0, 0, 10);
    c.set_orientation(pi, 0, 0);
    c.update(0, pi / 0.2f);  // keeps facing south
    px = draw();
    expect_colour(at(px, width / 2, height / 2), 255, 0, 0, "textured, back face");

    // Setting the same texture again keeps one reference.
    v->set_texture("tile.bmp");
    EXPECT_EQ(texture_cache[slot].ref_count, 1);

    v->hook = count_hook;
    v->hook_argument = 1;
    auto q = square();
    ASSERT_TRUE(v->set_vertices(gfx::pt_trianglestrip, 4, q.data()));
    EXPECT_EQ(v->texture, nullptr);
    EXPECT_EQ(texture_cache[slot].texture, nullptr);  // its last reference went back
    EXPECT_EQ(v->hook, nullptr);
    EXPECT_EQ(v->hook_argument, 0);
    EXPECT_EQ(v->child_count, 1);
    EXPECT_EQ(counted_frame::destroyed[0], 0);
    root.release();
    EXPECT_EQ(counted_frame::destroyed[0], 1);
}

TEST_F(CameraRender, SetColorReplacesTheMaterial) {
    visual v;
    EXPECT_EQ(v.material.diffuse.a, 1.0f);
    EXPECT_EQ(v.material.ambient.r, 1.0f);
    EXPECT_EQ(v.material.specular.r, 0.0f);
    v.material.power = 5;
    v.material.emissive = {1, 1, 1, 1};
    v.set_color(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(v.material.diffuse.g, 0.2f);
    EXPECT_EQ(v.material.ambient.a, 0.4f);
    EXPECT_EQ(v.material.emissive.r, 0.0f);
    EXPECT_EQ(v.material.power, 0.0f);
}
