// Tile streaming on a fixture land whose every cell is of object group 1:
// the window's loads and releases as the camera moves, the re-centring
// thresholds, the night rebuild, the registered frames, the cell events;
// and the object kinds of a group file by day and at night.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/release_frame.h"
#include "graphics/render_state.h"
#include "scene/scene.h"
#include "scenery/array.h"
#include "scenery/blinker.h"
#include "scenery/group_file.h"
#include "scenery/land.h"
#include "tests/support/temp_dir.h"
#include "world/smoke.h"

using testing_support::temp_dir;

namespace {

constexpr float cell = 100.0f;
constexpr int n = 8;

class Streaming : public ::testing::Test {
protected:
    void SetUp() override {
        d.write("models/p001.def", "1\nBox 0.5 0.5 0 1 1 1 1\n0\n");
        d.write("models/p002.def", "0\n1 Fuel\n");
        d.chdir_into();
        current_scenery[0] = '\0';
        // Columns as wide as rows, as in a scenery (on the open sea they
        // narrow with the latitude).
        scenery_found = 1;
        current_scenery_index = -1;
        sun_below_horizon = false;
        options.lights_always_on = 0;
        l = std::make_unique<land>();
        l->land_size = cell;
        l->lod_window = n;
        l->lod_half_width = n / 2 * cell;
        l->centre_latitude = 0.0f;
        std::fill(l->object_grid.begin(), l->object_grid.end(), 1);
        main_camera.set_position(0.0f, 10.0f, 0.0f);
        l->load_tile_objects();
    }
    void TearDown() override {
        main_camera.set_position(0.0f, 10.0f, 0.0f);
        sun_below_horizon = false;
        scenery_found = 0;
    }
    // Moves the camera by whole or part cells and runs the land's step; the
    // camera then moves with the world as the registered frames do (the
    // scene's camera is one; here it stays out of the list so that its own
    // animation does not move it).
    void move_camera(float cells_x, float cells_z = 0.0f) {
        main_camera.move_by(cells_x * cell, 0.0f, cells_z * cell);
        frame tracker;
        const vec3 p = main_camera.world_position();
        tracker.set_position(p.x, p.y, p.z);
        l->add_object(&tracker);
        l->update();
        l->remove_object(&tracker);
        const vec3 q = tracker.local_position();
        main_camera.set_position(q.x, q.y, q.z);
    }
    int filled(int a0, int a1, int b0, int b1) {
        int k = 0;
        for (int a = a0; a <= a1; ++a)
            for (int b = b0; b <= b1; ++b)
                k += l->tile_id(a, b) != 0;
        return k;
    }
    temp_dir d;
    std::unique_ptr<land> l;
};

TEST_F(Streaming, FullLoadFillsTheWholeWindow) {
    // The last row and column too: objects on the window's edge are there
    // before the window first steps.
    EXPECT_EQ(l->cells_loaded, n * n);
    EXPECT_EQ(filled(0, n - 1, 0, n - 1), n * n);
    EXPECT_EQ(filled(n - 1, n - 1, 0, n - 1), n);
    EXPECT_EQ(filled(0, n - 1, n - 1, n - 1), n);
    EXPECT_EQ(l->tiles_root->child_count, n * n);
    // Each group frame holds its cell's one object at the cell's middle.
    frame* g = l->tile_frames[l->tile_id(0, 0)];
    ASSERT_EQ(g->child_count, 1);
    EXPECT_NEAR(g->children[0]->local_position().x, 0.5f * cell - n / 2 * cell, 1e-3);
}

TEST_F(Streaming, EachStepEastLoadsOneColumn) {
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE(step);
        const int loaded = l->cells_loaded, column = l->centre_column;
        move_camera(0.6f);
        EXPECT_EQ(l->centre_column, column + 1);
        EXPECT_EQ(l->cells_loaded - loaded, n);
        EXPECT_EQ(filled(0, n - 1, n - 1, n - 1), n);
        EXPECT_EQ(l->window_reloads, 1);
        // The frames of the leaving column went with it.
        EXPECT_EQ(l->tiles_root->child_count, filled(0, n - 1, 0, n - 1));
        main_camera.set_position(0.0f, 10.0f, 0.0f);
    }
    // After n steps every column came in by a step.
    EXPECT_EQ(filled(0, n - 1, 0, n - 1), n * n);
}

TEST_F(Streaming, RecentringThresholds) {
    struct row {
        float x;
        int dc;
    } rows[] = {{0.6f, 1}, {-0.6f, 0}, {-1.6f, -1}, {0.4f, 0}, {1.6f, 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        main_camera.set_position(0.0f, 10.0f, 0.0f);
        const int column = l->centre_column;
        move_camera(r.x);
        EXPECT_EQ(l->centre_column - column, r.dc);
        EXPECT_NEAR(main_camera.world_position().x, (r.x - r.dc) * cell, 1e-2);
    }
    // North too.
    main_camera.set_position(0.0f, 10.0f, 0.0f);
    const int row0 = l->centre_row;
    move_camera(0.0f, 0.7f);
    EXPECT_EQ(l->centre_row, row0 + 1);
}

// The drawing passes reach the scene's land's object trees through the
// world state: a reload hands them the new roots at once, another land
// leaves them alone, and released roots are never left behind.
TEST_F(Streaming, TheScenesLandHandsItsNewTreesToTheDrawingPasses) {
    world_land = l.get();
    l->load_tile_objects();
    EXPECT_EQ(scenery_object_root, l->tiles_root);
    EXPECT_EQ(scenery_light_root, l->light_root);
    land other;
    other.lod_window = n;
    other.load_tile_objects();
    EXPECT_EQ(scenery_object_root, l->tiles_root);
    other.release_objects();
    EXPECT_EQ(scenery_object_root, l->tiles_root);
    l->release_objects();
    EXPECT_EQ(scenery_object_root, nullptr);
    EXPECT_EQ(scenery_light_root, nullptr);
    world_land = nullptr;
}

TEST_F(Streaming, AFarJumpReloadsOnce) {
    const int reloads = l->window_reloads;
    move_camera(5.0f);
    EXPECT_EQ(l->window_reloads, reloads + 1);
    EXPECT_EQ(filled(0, n - 1, 0, n - 1), n * n);
    // On the open sea near a pole the columns stay at least a hundredth of
    // a cell wide, and a jump beyond any int stays bounded.
    scenery_found = 0;
    l->centre_latitude = 90.0f;
    main_camera.set_position(3.0e38f, 10.0f, 0.0f);
    l->update();
    EXPECT_EQ(l->window_reloads, reloads + 2);
    // The column number wraps round the earth.
    l->centre_column = 10900;
    main_camera.set_position(0.0f, 10.0f, 0.0f);
    l->update();
    EXPECT_EQ(l->centre_column, 10900 - 21600);
}

// The land's long rebuilds (a far jump, a night change) run behind the busy
// display with their progress lines on it; a step of one cell does not.
struct busy_recorder final : land_busy_display {
    bool armed = false;
    int begun = 0, ended = 0, lines = 0;
    bool begin() override {
        if (armed)
            return false;
        armed = true;
        ++begun;
        return true;
    }
    void progress(const char*) override { lines += armed ? 1 : 0; }
    void end() override {
        armed = false;
        ++ended;
    }
};

TEST_F(Streaming, LongRebuildsShowTheBusyDisplay) {
    busy_recorder r;
    land_busy = &r;
    move_camera(0.6f);
    EXPECT_EQ(r.begun, 0);
    main_camera.set_position(0.0f, 10.0f, 0.0f);
    move_camera(5.0f);
    EXPECT_EQ(r.begun, 1);
    EXPECT_EQ(r.ended, 1);
    EXPECT_GE(r.lines, n * n);  // a line per loaded cell
    sun_below_horizon = true;
    main_camera.set_position(0.0f, 10.0f, 0.0f);
    l->update();
    EXPECT_EQ(r.begun, 2);
    EXPECT_EQ(r.ended, 2);
    // Inside a display armed by a longer load the land leaves it armed.
    r.armed = true;
    sun_below_horizon = false;
    l->update();
    EXPECT_EQ(r.begun, 2);
    EXPECT_TRUE(r.armed);
    land_busy = nullptr;
}

TEST_F(Streaming, NightRebuildsOnce) {
    const int reloads = l->window_reloads;
    l->update();
    EXPECT_EQ(l->window_reloads, reloads);
    sun_below_horizon = true;
    l->update();
    l->update();
    EXPECT_EQ(l->window_reloads, reloads + 1);
    EXPECT_EQ(l->tiles_night, 1);
}

TEST_F(Streaming, RegisteredFramesReturnAfterCrossings) {
    frame f;
    f.set_position(30.0f, 0.0f, 40.0f);
    l->add_object(&f);
    for (int k = 0; k < 100; ++k) {
        move_camera(0.6f, 0.6f);
        move_camera(-1.2f, -1.2f);
        move_camera(0.6f, 0.6f);
    }
    EXPECT_NEAR(f.local_position().x, 30.0f, 1e-2);
    EXPECT_NEAR(f.local_position().z, 40.0f, 1e-2);
    l->remove_object(&f);
}

TEST_F(Streaming, CellEventsRunOncePerCell) {
    // The camera's cell (column = trunc(centre + x / size - 0.5)).
    auto cell_at = [&](float x) {
        return static_cast<size_t>(l->centre_row - 1) * land_grid_size +
               static_cast<size_t>(static_cast<int>(l->centre_column + x - 0.5f));
    };
    l->object_grid[cell_at(0.0f)] = 2;
    l->object_grid[cell_at(1.0f)] = 0;
    std::strcpy(status_text, "");
    l->check_tile_events();
    EXPECT_STREQ(status_text, "Boat Refueled");
    std::strcpy(status_text, "");
    l->check_tile_events();  // the same cell: no repeat
    EXPECT_STREQ(status_text, "");
    main_camera.move_by(cell, 0.0f, 0.0f);
    l->check_tile_events();  // group 0: nothing
    EXPECT_STREQ(status_text, "");
    main_camera.move_by(-cell, 0.0f, 0.0f);
    l->check_tile_events();
    EXPECT_STREQ(status_text, "Boat Refueled");
}

// A weapon hit's fire: on the frame the hit registration named last while
// it stands, else under the light set's group frame of the cell, at the
// point; a point that is not finite lays nothing.
TEST_F(Streaming, HitFiresBurnOnTheHitFrameOrTheCell) {
    auto fires_under = [](frame* f) {
        std::vector<smoke*> out;
        for (int32_t i = 0; f && i < f->child_count; ++i)
            if (auto* s = dynamic_cast<smoke*>(f->children[i]))
                out.push_back(s);
        return out;
    };
    frame* hit = nullptr;
    ASSERT_EQ(create_frame(nullptr, &hit), plat::ok);
    hit->set_position(30.0f, 0.0f, 40.0f);
    last_hit = hit;
    l->add_smoke(31.0f, 2.0f, 40.0f, 1);
    std::vector<smoke*> on_hit = fires_under(hit);
    ASSERT_EQ(on_hit.size(), 1u);
    EXPECT_EQ(on_hit[0]->fire, 1);
    EXPECT_FLOAT_EQ(on_hit[0]->size, 2.0f);
    EXPECT_FLOAT_EQ(on_hit[0]->growth, 1.0f);
    EXPECT_FLOAT_EQ(on_hit[0]->rise, 25.0f);
    EXPECT_FLOAT_EQ(on_hit[0]->interval, 0.2f);
    EXPECT_FLOAT_EQ(on_hit[0]->burn_rate, 0.05f);
    EXPECT_EQ(on_hit[0]->color[0], 127);
    EXPECT_NEAR(on_hit[0]->local_position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(on_hit[0]->world_position().y, 2.0f, 1e-4f);

    // The hit frame is going: the cell's group frame takes the fire.
    hit->remove_request = true;
    const int32_t b = static_cast<int32_t>((130.0f + l->lod_half_width) / cell);
    const int32_t a = static_cast<int32_t>((40.0f + l->lod_half_width) / cell);
    frame* group = l->group_frame(true, a, b);
    ASSERT_NE(group, nullptr);
    const size_t before = fires_under(group).size();
    l->add_smoke(130.0f, 0.0f, 40.0f, 0);
    std::vector<smoke*> in_cell = fires_under(group);
    ASSERT_EQ(in_cell.size(), before + 1);
    EXPECT_EQ(in_cell.back()->fire, 0);
    EXPECT_NEAR(in_cell.back()->world_position().x, 130.0f, 1e-3f);
    EXPECT_NEAR(in_cell.back()->world_position().z, 40.0f, 1e-3f);

    last_hit = nullptr;
    l->add_smoke(std::nanf(""), 0.0f, 40.0f, 1);
    l->add_smoke(130.0f, INFINITY, 40.0f, 1);
    EXPECT_EQ(fires_under(group).size(), before + 1);
    EXPECT_EQ(fires_under(hit).size(), 1u);
    // The hit frame is deleted (its cell streamed out, its boat removed):
    // the last hit no longer names it, and the next fire burns in the cell.
    last_hit = hit;
    release_frame(&hit);
    EXPECT_EQ(last_hit, nullptr);
    l->add_smoke(130.0f, 0.0f, 40.0f, 1);
    EXPECT_EQ(fires_under(group).size(), before + 2);
}

TEST_F(Streaming, RouteBeaconsAtTheWaypoints) {
    waypoint_count = 2;
    waypoint_x[0] = static_cast<float>(l->centre_column) + 2.0f;
    waypoint_y[0] = static_cast<float>(l->centre_row) - 1.0f;
    waypoint_x[1] = static_cast<float>(l->centre_column);
    waypoint_y[1] = static_cast<float>(l->centre_row) + 3.5f;
    l->create_waypoints();
    ASSERT_NE(l->waypoint_beacons[0], nullptr);
    ASSERT_NE(l->waypoint_beacons[1], nullptr);
    EXPECT_EQ(l->waypoint_beacons[0]->parent, l->light_root);
    EXPECT_NEAR(l->waypoint_beacons[0]->local_position().x, 2.0f * cell, 1e-3);
    EXPECT_NEAR(l->waypoint_beacons[0]->local_position().z, -1.0f * cell, 1e-3);
    EXPECT_NEAR(l->waypoint_beacons[1]->local_position().z, 3.5f * cell, 1e-3);
    waypoint_count = 1;
    l->create_waypoints();
    EXPECT_NE(l->waypoint_beacons[0], nullptr);
    EXPECT_EQ(l->waypoint_beacons[1], nullptr);
    waypoint_count = 0;
    l->create_waypoints();
    EXPECT_EQ(l->waypoint_beacons[0], nullptr);
}

// ---------------------------------------------------------------- object kinds

class ObjectKinds : public ::testing::Test {
protected:
    void SetUp() override {
        d.write("models/Buoy.def", "2 1 0 3 1\n0\n");
        d.chdir_into();
        sun_below_horizon = false;
        options.lights_always_on = 0;
        l = std::make_unique<land>();
        l->land_size = cell;
        l->lod_window = n;
        l->lod_half_width = n / 2 * cell;
        l->reset_tiles();
    }
    void TearDown() override {
        sun_below_horizon = false;
        options.lights_always_on = 0;
    }
    // Objects the line leaves in the tile set and the light set of cell (0, 0).
    std::pair<int, int> built(const char* name, float s = 2.0f) {
        l->reset_tiles();
        l->create_object(0, 0, name, 10.0f, 20.0f, 5.0f, s, 1.0f, 1.0f, 1.0f);
        auto count = [&](bool light) {
            const int id = light ? l->light_id(0, 0) : l->tile_id(0, 0);
            frame* g = light ? l->light_frames[id] : l->tile_frames[id];
            return id && g ? g->child_count : 0;
        };
        return {count(false), count(true)};
    }
    temp_dir d;
    std::unique_ptr<land> l;
};

TEST_F(ObjectKinds, EachKindInItsSetByDayAndNight) {
    struct row {
        const char* name;
        std::pair<int, int> day, night, always_on;  // (tile set, light set)
    } rows[] = {
        {"Sphere", {1, 0}, {0, 1}, {0, 1}},
        {"BlinkBuoy", {0, 0}, {0, 1}, {0, 1}},  // by day only with its .def
        {"Buoy_Blink", {0, 0}, {0, 1}, {0, 1}},
        {"Beam", {0, 0}, {0, 1}, {0, 1}},
        {"StreetLightArray", {0, 0}, {0, 1}, {0, 0}},
        {"LightHouse", {0, 0}, {1, 0}, {0, 0}},
        {"FloatBox", {1, 0}, {1, 0}, {1, 0}},
        {"SubRock", {1, 0}, {1, 0}, {1, 0}},
        {"Array", {1, 0}, {1, 0}, {1, 0}},
        {"Road", {1, 0}, {2, 0}, {1, 0}},
        {"Patch", {1, 0}, {2, 0}, {1, 0}},
        {"AnimProp", {1, 0}, {1, 0}, {1, 0}},
        {"GroupHouse", {1, 0}, {1, 0}, {1, 0}},
        {"Thermal", {1, 0}, {1, 0}, {1, 0}},
        {"ChimneySmoke", {0, 1}, {0, 1}, {0, 1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sun_below_horizon = false;
        options.lights_always_on = 0;
        EXPECT_EQ(built(r.name), r.day) << "day";
        sun_below_horizon = true;
        EXPECT_EQ(built(r.name), r.night) << "night";
        sun_below_horizon = false;
        options.lights_always_on = 1;
        EXPECT_EQ(built(r.name), r.always_on) << "lights always on";
    }
    // A blinker by day needs its beacon file.
    options.lights_always_on = 0;
    d.write("models/BlinkBuoy.def", "2 1 0 3 1\n0\n");
    EXPECT_EQ(built("BlinkBuoy"), std::make_pair(1, 0));
}

// A smoke line: a smoke column in the light set with its colour and puff
// interval, standing on the ground below sea level too.
TEST_F(ObjectKinds, SmokeColumnOnTheGround) {
    std::fill(l->heights.begin(), l->heights.end(), -8.0f);
    l->reset_tiles();
    l->create_object(0, 0, "ChimneySmoke", 10.0f, 20.0f, 5.0f, 0.5f, 200.7f, 100.2f, 50.0f);
    frame* g = l->light_frames[l->light_id(0, 0)];
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->child_count, 1);
    auto* s = dynamic_cast<smoke*>(g->children[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->color[0], 200);
    EXPECT_EQ(s->color[1], 100);
    EXPECT_EQ(s->color[2], 50);
    EXPECT_FLOAT_EQ(s->interval, 0.5f);
    EXPECT_FLOAT_EQ(s->size, 10.0f);
    EXPECT_FLOAT_EQ(s->growth, 1.0f);
    EXPECT_FLOAT_EQ(s->rise, 200.0f);
    EXPECT_NEAR(s->local_position().y, -3.0f, 1e-3);
    // An interval that is no positive number keeps the smoke's own.
    l->reset_tiles();
    l->create_object(0, 0, "Smoke", 10.0f, 20.0f, 5.0f, std::nanf(""), 1.0f, 1.0f, 1.0f);
    g = l->light_frames[l->light_id(0, 0)];
    ASSERT_EQ(g->child_count, 1);
    EXPECT_GT(dynamic_cast<smoke*>(g->children[0])->interval, 0.0f);
}

TEST_F(ObjectKinds, ArrayBelowOneLeavesNothing) {
    EXPECT_EQ(built("Array", 0.5f), std::make_pair(0, 0));
    EXPECT_EQ(built("Array", 3.0f), std::make_pair(1, 0));
    const int id = l->tile_id(0, 0);
    auto* a = dynamic_cast<array*>(l->tile_frames[id]->children[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->dry, 1);  // no "Wet" in the name
}

TEST_F(ObjectKinds, ObjectsStandOnTheGround) {
    // Flat land 12 m high around the window's centre.
    std::fill(l->heights.begin(), l->heights.end(), 12.0f);
    l->create_object(3, 3, "Hut", 10.0f, 20.0f, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    frame* g = l->tile_frames[l->tile_id(3, 3)];
    ASSERT_EQ(g->child_count, 1);
    EXPECT_NEAR(g->children[0]->local_position().y, 17.0f, 1e-3);
    // Below sea level the ground clamps to 0; a "Sub" kind does not.
    std::fill(l->heights.begin(), l->heights.end(), -8.0f);
    l->create_object(3, 3, "Hut", 10.0f, 20.0f, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    l->create_object(3, 3, "SubWreck", 10.0f, 20.0f, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(g->children[1]->local_position().y, 5.0f, 1e-3);
    EXPECT_NEAR(g->children[2]->local_position().y, -3.0f, 1e-3);
}

TEST_F(ObjectKinds, RoadAndPatchPoints) {
    // Flat ground at 0: a straight road of 70 m along +x, 10 m wide, height 1.
    auto v = l->road_vertices(0.0f, 10.0f, 1.0f, 70.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(v.size(), 7u * 5u * 6u);
    auto near = [](const visual_vertex& p, float x, float y, float z, float u, float w) {
        return std::fabs(p.x - x) < 1e-3f && std::fabs(p.y - y) < 1e-3f && std::fabs(p.z - z) < 1e-3f &&
               std::fabs(p.u - u) < 1e-6f && std::fabs(p.v - w) < 1e-6f;
    };
    EXPECT_TRUE(near(v[0], 0, -5, 7.5f, -0.25f, 0));  // section 0, outer left edge
    EXPECT_TRUE(near(v[1], 10, -5, 7.5f, -0.25f, 2)); // section 1
    EXPECT_TRUE(near(v[2], 0, 0, 5, 0, 0));
    EXPECT_TRUE(near(v.back(), 70, -5, -7.5f, 1.25f, 14));
    // The crown rises by the height value.
    EXPECT_TRUE(near(v[2 * 6], 0, 1, 2.5f, 0.25f, 0));

    // A half turn: the road ends heading the other way, the lateral
    // direction flipped.
    v = l->road_vertices(0.0f, 10.0f, 0.0f, 70.0f, 3.14159265f, 0.0f, 0.0f);
    const visual_vertex& left = v[(6 * 5 + 0) * 6 + 1];  // section 7, point 0
    const visual_vertex& right = v.back();                 // section 7, point 5
    EXPECT_NEAR(right.z - left.z, 15.0f, 1e-3);
    EXPECT_NEAR(right.x - left.x, 0.0f, 1e-3);

    auto p = l->patch_vertices_of(0.0f, 10.0f, 2.0f, 50.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(p.size(), 5u * 5u * 6u);
    EXPECT_TRUE(near(p[0], 0, 2, 5, 0, 0));
    EXPECT_TRUE(near(p[1], 10, 2, 5, 0, 0.2f));
    EXPECT_TRUE(near(p.back(), 50, 2, -5, 1, 1));

    array a;
    l->build_road_lights(&a, 0.0f, 4.0f, 0.0f, 70.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(a.count, 8);
    EXPECT_NEAR(a.offsets[7].x, 70.0f, 1e-3);
    EXPECT_NEAR(a.offsets[7].y, 2.0f, 1e-3);
    l->build_patch_lights(&a, 0.0f, 4.0f, 0.0f, 50.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(a.count, 12);
    EXPECT_NEAR(a.offsets[0].z, 4.0f, 1e-3);
    EXPECT_NEAR(a.offsets[1].z, -4.0f, 1e-3);
    EXPECT_NEAR(a.offsets[11].x, 50.0f, 1e-3);
}

TEST_F(ObjectKinds, GroupFilesAreReadSafely) {
    struct row {
        const char* text;
        int objects;
    } rows[] = {
        {"0\n0\n", 0},
        {"2\nHut 0.5 0.5 0 1 1 1 1\nHut 0.2 0.2 0 1 1 1 1\n", 2},  // E ends at the end of the file
        {"3\nHut 0.5 0.5 0 1 1 1 1\nHut 0.2 0.2 0 1", 1},          // truncated: stops at the bad record
        {"2\n../../etc/passwd 0.5 0.5 0 1 1 1 1\nHut 0 0 0 1 1 1 1\n", 1},
        {"-4\nHut 0.5 0.5 0 1 1 1 1\n", 0},
        {"99999999999\nHut 0.5 0.5 0 1 1 1 1\n", 0},
        {"1\nHut nan 0.5 0 1 1 1 1\n", 0},
        {"", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        d.write("models/p009.def", r.text);
        l->reset_tiles();
        l->load_object_file("p009.def", 1, 1);
        const int id = l->tile_id(1, 1);
        EXPECT_EQ(id ? l->tile_frames[id]->child_count : 0, r.objects);
    }
    // NUL bytes and an oversize token.
    d.write("models/p009.def", std::string("1\nHut\0x 0 0 0 1 1 1 1\n", 23) + std::string(5000, 'A'));
    l->reset_tiles();
    l->load_object_file("p009.def", 1, 1);
    l->run_tile_events("p009.def");
}

}  // namespace

namespace {

TEST(GroupFile, EventRecordsAndTheirWords) {
    std::vector<group_event> e;
    std::string error;
    // "RMusic" takes no word (it is tested before "Music"); an unknown
    // keyword takes none either.
    ASSERT_TRUE(parse_group_events("1 Hut 0 0 0 1 1 1 1\n6\nRMusic\nMusic theme\nSound bell.wav\nWaves\nNoAnimals\nFuel\n",
                                   e, error))
        << error;
    ASSERT_EQ(e.size(), 6u);
    const char* want[6][2] = {{"RMusic", ""}, {"Music", "theme"}, {"Sound", "bell.wav"},
                              {"Waves", ""},  {"NoAnimals", ""},  {"Fuel", ""}};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_STREQ(e[k].keyword, want[k][0]);
        EXPECT_STREQ(e[k].word, want[k][1]);
    }
    // A word missing at the end: the records before it stand.
    EXPECT_FALSE(parse_group_events("0 2 Fuel AddAnimal", e, error));
    EXPECT_EQ(e.size(), 1u);
    // Incomplete objects: no events.
    EXPECT_FALSE(parse_group_events("2 Hut 0 0 0 1 1 1 1 Hut 0 0\n1 Fuel", e, error));
    EXPECT_TRUE(e.empty());
    // A file that ends after its objects has no events.
    EXPECT_TRUE(parse_group_events("0", e, error));
    EXPECT_TRUE(e.empty());
}

}  // namespace
