// The texture passes seen in real frames on the software rasteriser: a red
// cube above a calm sea shows in the reflection below it, a green cube under
// the surface shows through the water with the refraction image, and the
// map of a flat view has the land, object and sea colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/world_state.h"
#include "boats/boat.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "platform/gfx.h"
#include "platform/xfile/xmesh.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/boats/load_fixture.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"
#include "tests/world/sky_fixture.h"
#include "world/scene_textures.h"

namespace {

constexpr int width = 160, height = 120;

// An unlit box of one colour between two corners.
class colour_box : public frame {
public:
    colour_box(vec3 lo, vec3 hi, uint32_t argb) : lo_(lo), hi_(hi), argb_(argb) {}
    void render() override {
        frame::render();
        gfx::device* d = d3d_device;
        if (!d)
            return;
        struct vertex {
            float x, y, z;
            uint32_t c;
        };
        const float xs[2] = {lo_.x, hi_.x}, ys[2] = {lo_.y, hi_.y}, zs[2] = {lo_.z, hi_.z};
        auto corner = [&](int i) { return vertex{xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1], argb_}; };
        static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        vertex tris[36];
        int n = 0;
        for (const auto& f : faces)
            for (int k : {0, 1, 2, 0, 2, 3})
                tris[n++] = corner(f[k]);
        const uint32_t lighting = d->get_render_state(gfx::rs_lighting);
        const uint32_t cull = d->get_render_state(gfx::rs_cullmode);
        d->set_render_state(gfx::rs_lighting, 0);
        d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        d->set_texture(0, nullptr);
        d->set_transform(gfx::ts_world, world);
        d->set_fvf(gfx::fvf_xyz | gfx::fvf_diffuse);
        d->draw_primitive_up(gfx::pt_trianglelist, 12, tris, sizeof(vertex));
        d->set_render_state(gfx::rs_lighting, lighting);
        d->set_render_state(gfx::rs_cullmode, cull);
    }

private:
    vec3 lo_, hi_;
    uint32_t argb_;
};

class ScenePassPixels : public camera_test::CameraWorld {
protected:
    std::filesystem::path saved_dir;
    option_set saved_options;
    float saved_detail = 0;

    void SetUp() override {
        CameraWorld::SetUp();
        sky_test::reset_weather();
        saved_options = options;
        saved_detail = sea_mesh_detail;
        sea_mesh_detail = 2000.0f;
        saved_dir = std::filesystem::current_path();
        std::filesystem::current_path(QX_RUNTIME_DIR);
        options.sync_reflections = 1;
        reflection_pass_enabled = refraction_pass_enabled = true;
        ASSERT_TRUE(gfx_test::open_program_device("pass pixels", width, height));
        scene.connect_world();
        scene.sea.sea_level = 0.0f;
        scene.sea.maximal_sea = 0;
        ASSERT_TRUE(scene.sea.init());
        scene.sky.init();
        scene.initialized = true;
        create_render_targets();
        time_of_day = 12.0f;
    }
    void TearDown() override {
        scenery_object_root = nullptr;
        // A test that loaded a scenery leaves the open sea behind it.
        current_scenery[0] = '\0';
        scene.land.read_config();
        scene.land.load_elevation();
        scenery_catalogue_count = 0;
        scene.land.release_textures();
        scene.land.terrain_mesh.release();
        scene.sea.release();
        scene.sky.release();
        scene.initialized = false;
        release_scene_textures();
        gfx_test::close_program_device();
        world_sea = nullptr;
        world_land = nullptr;
        std::filesystem::current_path(saved_dir);
        sea_mesh_detail = saved_detail;
        options = saved_options;
        reflection_pass_enabled = refraction_pass_enabled = true;
        sky_test::reset_weather();
        CameraWorld::TearDown();
    }

    // The camera 10 m up looking north and a little down; the passes the
    // flags ask for, then the frame.
    std::vector<uint32_t> frame_with(frame* objects) {
        scenery_object_root = objects;
        main_camera.set_position(0.0f, 10.0f, 0.0f);
        main_camera.set_orientation(0.0f, 0.2f, 0.0f);
        main_camera.update_transform();
        camera_above_water = 1;
        scene.sky.place_at(main_camera.world_position());
        scene.sea.load_shaders();
        main_camera.set_view_for_pass(view_pass_normal);
        scene.sea.refresh_vertices();
        if (reflection_pass_enabled)
            scene.render_reflection();
        if (refraction_pass_enabled)
            scene.render_refraction();
        scene.render_wake_pass();
        scene.render();
        std::vector<uint32_t> px;
        d3d_device->read_back_buffer(px);
        scenery_object_root = nullptr;
        return px;
    }
    static int channel(uint32_t p, int shift) { return static_cast<int>(p >> shift & 255u); }
    // Mean of a channel over a block of pixels.
    static double mean(const std::vector<uint32_t>& px, int x0, int x1, int y0, int y1, int shift) {
        double s = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                s += channel(px[static_cast<size_t>(y) * width + x], shift);
        return n ? s / n : 0.0;
    }
};

TEST_F(ScenePassPixels, RedCubeShowsMirroredBelowItself) {
    colour_box cube({-3.0f, 1.0f, 40.0f}, {3.0f, 9.0f, 46.0f}, 0xFFFF0000u);
    cube.update_transform();
    // Both passes: neither may leave its clip plane on the frame.
    const auto px = frame_with(&cube);
    ASSERT_EQ(px.size(), static_cast<size_t>(width * height));
    if (const char* dump = std::getenv("QX_DUMP")) {
        FILE* f = std::fopen(dump, "wb");
        std::fprintf(f, "P6 %d %d 255\n", width, height);
        for (uint32_t p : px) {
            unsigned char c[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
            std::fwrite(c, 1, 3, f);
        }
        std::fclose(f);
    }
    // The cube itself: the rows where the middle column is pure red.
    int top = -1, bottom = -1;
    // (fogged a little: strongly red rather than exactly red)
    auto solid_red = [&](int y) {
        const uint32_t p = px[static_cast<size_t>(y) * width + width / 2];
        return channel(p, 16) > 200 && channel(p, 8) < 60 && channel(p, 0) < 60;
    };
    for (int y = 0; y < height && top < 0; ++y)
        if (solid_red(y))
            top = y;
    bottom = top;
    while (top >= 0 && bottom + 1 < height && solid_red(bottom + 1))
        ++bottom;
    ASSERT_GE(top, 0) << "the cube is not in the frame";
    ASSERT_LT(bottom + 6, height);
    // In the water below the cube, within its columns, the mirror image
    // shows red; beside it and in the sky above the cube nothing does.
    auto reddish = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = px[static_cast<size_t>(y) * width + x];
                n += channel(p, 16) > channel(p, 8) + 80 && channel(p, 16) > channel(p, 0) + 80;
            }
        return n;
    };
    const int span = bottom - top + 1;
    const int below = reddish(width / 2 - 4, width / 2 + 4, bottom + 1, bottom + 1 + span);
    EXPECT_GT(below, 8 * span / 5) << "the mirror image is missing under the cube";
    EXPECT_EQ(reddish(4, 20, bottom + 1, bottom + 1 + span), 0);
    EXPECT_EQ(reddish(width / 2 - 4, width / 2 + 4, 0, top - 1), 0);
}

TEST_F(ScenePassPixels, GreenCubeUnderTheSurfaceShowsWithRefraction) {
    colour_box cube({-3.0f, -5.0f, 25.0f}, {3.0f, -1.0f, 31.0f}, 0xFF00FF00u);
    cube.update_transform();
    auto greenness = [&](bool refraction) {
        reflection_pass_enabled = false;
        refraction_pass_enabled = refraction;
        const auto px = frame_with(&cube);
        // The rows of the sea in front of the cube's middle.
        double centre = 0, side = 0;
        for (int y = height / 2; y < height; ++y) {
            centre += channel(px[static_cast<size_t>(y) * width + width / 2], 8) -
                      channel(px[static_cast<size_t>(y) * width + width / 2], 0);
            side += channel(px[static_cast<size_t>(y) * width + 8], 8) -
                    channel(px[static_cast<size_t>(y) * width + 8], 0);
        }
        return centre - side;
    };
    const double with = greenness(true), without = greenness(false);
    EXPECT_GT(with, without + 50.0) << "with " << with << " without " << without;
}

}  // namespace

namespace {

// The own boat's floor 1 m under the sea level, seen from the cabin looking
// down: dry with "Hide water in cabin", under the water without it.
TEST_F(ScenePassPixels, CabinIsDryOnlyWithHideWaterInCabin) {
    colour_box floor_box({-4.0f, -1.2f, -4.0f}, {4.0f, -1.0f, 4.0f}, 0xFF808080u);
    frame eye;
    boat* own = new boat;
    own->model_frame = &floor_box;
    scene.boats[0] = own;
    scene.boat_count = 1;
    scene.own_boat = own;
    eye.add_child(&main_camera);
    auto centre = [&](bool hide) {
        options.hide_water_in_cabin = hide;
        main_camera.set_position(0.0f, 1.0f, 0.0f);
        main_camera.set_orientation(0.0f, 1.4f, 0.0f);
        main_camera.update_transform();
        floor_box.update_transform();
        camera_above_water = 1;
        scene.sky.place_at(main_camera.world_position());
        scene.sea.load_shaders();
        main_camera.set_view_for_pass(view_pass_normal);
        scene.sea.refresh_vertices();
        scene.render_reflection();
        scene.render_refraction();
        scene.render();
        std::vector<uint32_t> px;
        d3d_device->read_back_buffer(px);
        return px.empty() ? 0u : px[static_cast<size_t>(height / 2) * width + width / 2] & 0xFFFFFFu;
    };
    const uint32_t dry = centre(true), wet = centre(false);
    main_camera.detach();
    own->model_frame = nullptr;
    delete own;
    scene.boats[0] = nullptr;
    scene.boat_count = 0;
    scene.own_boat = nullptr;
    EXPECT_EQ(dry, 0x808080u);
    EXPECT_NE(wet, 0x808080u);
}

// The radar image turns with the heading: an object 300 m north is at the
// top with heading 0 and on the left with heading 90 degrees (east up).
TEST_F(ScenePassPixels, RadarTurnsWithTheHeading) {
    colour_box mark({-40.0f, 0.0f, 260.0f}, {40.0f, 20.0f, 340.0f}, 0xFFFFFFFFu);
    mark.update_transform();
    scenery_object_root = &mark;
    auto where = [&](float heading) {
        scene.render_radar_view(0.0f, 0.0f, 500.0f, heading);
        std::vector<uint32_t> px;
        EXPECT_EQ(map_surface->begin_scene(radar_texture), plat::ok);
        d3d_device->read_back_buffer(px);
        map_surface->end_scene();
        // The centre of the pixels that are not the radar's sea colour.
        double sx = 0, sy = 0;
        int n = 0;
        const int side = map_target_size;
        for (int y = 0; y < side; y += 2)
            for (int x = 0; x < side; x += 2) {
                const uint32_t p = px[static_cast<size_t>(y) * side + x];
                if (channel(p, 16) > 150) {  // the object colour, not the blue sea
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        return n ? std::pair<double, double>{sx / n, sy / n} : std::pair<double, double>{-1, -1};
    };
    const auto north_up = where(0.0f);
    const auto turned = where(1.5707963f);
    scenery_object_root = nullptr;
    const double mid = map_target_size / 2.0;
    EXPECT_NEAR(north_up.first, mid, 40.0);
    EXPECT_LT(north_up.second, mid - 200.0);  // towards the top
    EXPECT_NEAR(turned.second, mid, 40.0);
    EXPECT_LT(turned.first, mid - 200.0);  // heading east: north lies to the left
}

}  // namespace

namespace {

// The map of "Isle": the land in the land colour, the objects (a stand-in
// frame while the scenery's object tree is not built) in the object colour
// and the sea plane in white.
TEST_F(ScenePassPixels, MapOfIsleHasThreeColourClasses) {
    testing_support::temp_dir dir;
    std::filesystem::create_directories(dir.path() + "/scenery");
    std::filesystem::copy(std::filesystem::path(QX_RUNTIME_DIR) / "scenery" / "Isle", dir.path() + "/scenery/Isle",
                          std::filesystem::copy_options::recursive);
    dir.chdir_into();
    list_sceneries();
    scene.land.load_scenery("Isle");
    scene.land.select_scenery();
    ASSERT_EQ(scenery_found, 1);
    colour_box object({-60.0f, 0.0f, -2000.0f}, {60.0f, 30.0f, -1880.0f}, 0xFFFFFFFFu);
    object.update_transform();
    scenery_object_root = &object;
    main_camera.set_position(0.0f, 10.0f, 0.0f);
    main_camera.update_transform();
    camera_above_water = 1;
    scene.render();  // the frame's fog and states
    scene.render_map_view(0.0f, 0.0f, 4000.0f, false);
    scenery_object_root = nullptr;
    std::vector<uint32_t> px;
    ASSERT_EQ(map_surface->begin_scene(map_texture), plat::ok);
    d3d_device->read_back_buffer(px);
    map_surface->end_scene();
    ASSERT_EQ(px.size(), static_cast<size_t>(map_target_size) * map_target_size);
    // 5-6-5 colours: each class within a few steps of its colour.
    auto near = [](uint32_t p, uint32_t c) {
        for (int s : {16, 8, 0})
            if (std::abs(channel(p, s) - channel(c, s)) > 12)
                return false;
        return true;
    };
    int land = 0, objects = 0, sea = 0, other = 0;
    for (size_t i = 0; i < px.size(); i += 7) {
        if (near(px[i], 0xDCD494u))
            ++land;
        else if (near(px[i], 0xC07F00u))
            ++objects;
        else if (near(px[i], 0xFFFFFFu))
            ++sea;
        else
            ++other;
    }
    EXPECT_GT(land, 1000) << land << " " << objects << " " << sea << " " << other;
    EXPECT_GT(objects, 20) << land << " " << objects << " " << sea << " " << other;
    EXPECT_GT(sea, 1000) << land << " " << objects << " " << sea << " " << other;
    EXPECT_LT(other, (land + objects + sea) / 20) << land << " " << objects << " " << sea << " " << other;
}

}  // namespace

namespace {

// A hull whose deck is a fully transparent material: with "Hide water in
// cabin" it is drawn before the sea and keeps the water out of the hull
// (free view); without the option the sea shows inside.
TEST_F(ScenePassPixels, TransparentDeckMaskKeepsTheWaterOutOfTheHull) {
    testing_support::temp_dir dir;
    plat::xfile::mesh_data m = boat_load_test::box_mesh({-4.0f, -2.0f, -4.0f}, {4.0f, 0.5f, 4.0f}, true);
    ASSERT_EQ(m.materials.size(), 2u);
    m.materials[1].diffuse = {1.0f, 1.0f, 1.0f, 0.0f};  // the deck: alpha 0
    ASSERT_TRUE(plat::xfile::save_mesh(dir.file("hull.x"), m));
    mesh hull;
    std::string path = dir.file("hull.x");
    ASSERT_TRUE(hull.load(path));
    hull.update_transform();
    boat* b = new boat;
    b->model_frame = &hull;
    auto centre = [&](bool with_boat, bool hide) {
        scene.boats[0] = b;
        scene.boat_count = with_boat ? 1 : 0;
        options.hide_water_in_cabin = hide;
        main_camera.set_position(0.0f, 8.0f, 0.0f);
        main_camera.set_orientation(0.0f, 1.5707f, 0.0f);
        main_camera.update_transform();
        camera_above_water = 1;
        scene.sky.place_at(main_camera.world_position());
        reflection_pass_enabled = refraction_pass_enabled = false;
        scene.sea.load_shaders();
        main_camera.set_view_for_pass(view_pass_normal);
        scene.sea.refresh_vertices();
        scene.render();
        std::vector<uint32_t> px;
        d3d_device->read_back_buffer(px);
        scene.boats[0] = nullptr;
        scene.boat_count = 0;
        return px.empty() ? 0u : px[static_cast<size_t>(height / 2) * width + width / 2];
    };
    auto differs = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int s : {16, 8, 0})
            d += std::abs(channel(a, s) - channel(b, s));
        return d;
    };
    const uint32_t water = centre(false, true);
    const uint32_t masked = centre(true, true);
    const uint32_t wet = centre(true, false);
    b->model_frame = nullptr;
    delete b;
    hull.release();
    EXPECT_GT(differs(masked, water), 40) << std::hex << masked << " " << water;
    EXPECT_LT(differs(wet, water), 12) << std::hex << wet << " " << water;
}

}  // namespace

namespace {

// A camera at height y over the sea level 0, pitched down by `pitch`
// (radians) and rolled by `roll`, with a 90-degree square projection.
mat4 camera_at(float y, float pitch, float roll = 0.0f) {
    return mat4_rotation_z(roll) * mat4_rotation_x(pitch) * mat4_translation(0.0f, y, 0.0f);
}

// The band of the screen where the passes' images are looked up: the sea's
// side of the horizon, widened by the margin, the whole screen when the eye
// is among the waves or the sea is out of sight.
TEST(SeaBand, TheSeaSideOfTheHorizonWidenedByTheMargin) {
    const mat4 square = mat4_perspective_fov_lh(1.5707964f, 1.0f, 1.0f, 1000.0f);
    struct row {
        const char* what;
        float y, pitch, roll, extent;
        bool found;
        float low, high;
    };
    const float tan02 = std::tan(0.2f);
    for (const row& r : {
             row{"level: the lower half", 10.0f, 0.0f, 0.0f, 1.0f, true, -1.0f, 0.05f},
             row{"pitched down 0.2: the horizon at tan 0.2", 10.0f, 0.2f, 0.0f, 1.0f, true, -1.0f, tan02 + 0.05f},
             row{"pitched up 0.2: below -tan 0.2", 10.0f, -0.2f, 0.0f, 1.0f, true, -1.0f, -tan02 + 0.05f},
             row{"under water, level: the upper half", -10.0f, 0.0f, 0.0f, 1.0f, true, -0.05f, 1.0f},
             row{"pitched down 0.9, past the top edge: the whole screen", 10.0f, 0.9f, 0.0f, 1.0f, true, -1.0f, 1.0f},
             row{"rolled a quarter: the horizon upright, every row", 10.0f, 0.0f, 1.5707964f, 1.0f, true, -1.0f,
                 1.0f},
             row{"the eye among the waves", 0.8f, 0.2f, 0.0f, 1.0f, false, 0.0f, 0.0f},
             row{"looking up past the edge of the screen", 10.0f, -0.9f, 0.0f, 1.0f, false, 0.0f, 0.0f},
         }) {
        float low = 7.0f, high = 7.0f;
        const bool found = sea_band_of_view(camera_at(r.y, r.pitch, r.roll), square, 0.0f, r.extent, 0.05f, &low, &high);
        EXPECT_EQ(found, r.found) << r.what;
        if (!r.found) {
            EXPECT_EQ(low, 7.0f) << r.what;
            continue;
        }
        EXPECT_NEAR(low, r.low, 1e-4) << r.what;
        EXPECT_NEAR(high, r.high, 1e-4) << r.what;
    }
}

}  // namespace
