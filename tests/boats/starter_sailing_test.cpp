#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "tests/boats/motion_fixture.h"
#include "tests/graphics/program_device.h"
#include "world/sprinkle.h"
#include "world/weather.h"
#include "world/wake.h"

using boat_motion_test::boat_motion_fixture;

namespace {

constexpr float pi = 3.14159265358979f;

// The starter boats of the program folder, in a copy of it, sailed through
// the frame clock as the program runs them: each frame the clock steps, the
// land animates the body floater and the boat updates.
class StarterSailing : public boat_motion_fixture {
protected:
    void SetUp() override {
        boat_motion_fixture::SetUp();
        options.realistic_boat_scale = 1;
        options.realistic_boat_speed = 1;  // the program's default
        world_scale = 1.0f / 3.28084f;
        namespace fs = std::filesystem;
        const fs::path run = QX_RUNTIME_DIR;
        for (const char* d : {"boats/Demo", "boats/Launch", "boats/Sub", "boats/Seaplane", "models"})
            fs::copy(run / d, d, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        saved_tick_ = last_tick_ms;
        saved_row_ = map_center_row;
        // The land lists the boats' bodies and animates them each frame.
        saved_land_ = world_land;
        land_ = std::make_unique<land>();
        world_land = land_.get();
    }
    void TearDown() override {
        b.reset();  // leaves the land's list
        world_land = saved_land_;
        land_.reset();
        last_tick_ms = saved_tick_;
        map_center_row = saved_row_;
        boat_motion_fixture::TearDown();
    }
    void load_starter(const char* name) {
        b = std::make_unique<boat>();
        ASSERT_TRUE(b->load(name, false));
        ASSERT_STREQ(b->name, name);
        ASSERT_NE(b->hull_mesh, nullptr);
    }
    // Runs the clock at 50 frames a second (or a frame every frame_ms) for
    // the given simulated time; each runs after every frame.
    void sail(float seconds, uint32_t frame_ms = 20, const std::function<void()>& each = [] {}) {
        uint32_t now = last_tick_ms;
        const float step = static_cast<float>(frame_ms) / 1000.0f;
        smoothed_step = step;
        const int frames = static_cast<int>(seconds / (step * time_scale) + 0.5f);
        for (int i = 0; i < frames; ++i) {
            now += frame_ms;
            update_clock_at(now);
            land_->animate_objects();
            b->update();
            each();
        }
    }
    bool registered(const frame* f) const {
        for (int32_t i = 0; i < land_->registered_count; ++i)
            if (land_->registered_objects[i] == f)
                return f != nullptr;
        return false;
    }
    uint32_t saved_tick_ = 0;
    int32_t saved_row_ = 0;
    land* saved_land_ = nullptr;
    std::unique_ptr<land> land_;
};

// Demo under a steady wind abeam sails off under auto sail: it gathers way,
// holds its heading (the autopilot keeps the rudder amidships), heels to
// leeward and draws its track along its course.
TEST_F(StarterSailing, DemoSailsOffOnABeamReach) {
    load_starter("Demo");
    map_cell_size = 100;
    set_wind(8, pi / 2);  // blowing to the east: abeam from port
    b->reset_track();
    const vec3 start = b->body_frame->world_position();
    sail(60);
    std::printf("[ Demo ] after 60 s: speed %.2f m/s, heading %.3f rad, roll %.3f rad, track %d points\n", b->speed,
                b->heading, b->roll, b->track_count + 1);
    // The land lists the body, both wakes and the bow spray.
    for (frame* f : {static_cast<frame*>(b->body_frame), static_cast<frame*>(b->wakes[0]),
                     static_cast<frame*>(b->wakes[1]), b->bow_spray})
        EXPECT_TRUE(registered(f));
    EXPECT_GT(b->speed, 0.5f * b->hull_speed);
    EXPECT_LT(b->speed, 2.0f * b->hull_speed);
    EXPECT_NEAR(b->heading, 0.0f, 0.15f);
    EXPECT_GT(b->roll, 0.0f);
    const vec3 end = b->body_frame->world_position();
    EXPECT_GT(end.z - start.z, 60.0f);
    // The track: a point every 20 m, running north from the start.
    EXPECT_GE(b->track_count, 3);
    const float c0 = get_map_center_x(), r0 = get_map_center_y();
    EXPECT_NEAR(b->track[0].b, r0 + start.z / 100, 1e-3f);
    EXPECT_NEAR(b->track[b->track_count].b, r0 + end.z / 100, 1e-3f);
    EXPECT_NEAR(b->track[b->track_count].a, c0 + end.x / 100, 1e-3f);
    for (int i = 1; i < b->track_count; ++i)
        EXPECT_GT(b->track[i].b, b->track[i - 1].b) << i;

    // The world re-centres 10 cells north: the land moves the body back,
    // the map centre moves on and every track restarts at the same place.
    land_->move_objects(0, 0, -1000);
    map_center_row += 10;
    b->reset_track();
    EXPECT_EQ(b->track_count, 1);
    EXPECT_NEAR(b->track[0].b, r0 + end.z / 100, 1e-3f);
    sail(10);
    EXPECT_GE(b->track_count, 2);  // recording on, no jump
    EXPECT_NEAR(b->track[0].b, r0 + end.z / 100, 1e-3f);
}

// At rest on a calm sea each starter boat floats at its design waterline
// (model feet): the Demo 3 ft below its sheer with its fin keel 5.5 ft
// under, the Launch and the surfaced Sub with their hulls partly under,
// the Seaplane on its floats. The ride depth (boat_alt) is the depth of the
// model's lowest point below that line. (The Seaplane's ride on the water
// is its flying mode's, which adds its own weight to the floats' lift:
// only its ride depth is checked here.)
TEST_F(StarterSailing, HullsFloatAtTheirDesignWaterline) {
    struct row {
        const char* name;
        float waterline;  // model y of the still water, feet
        float keel;       // the model's lowest point, feet
        bool floats;      // rides on the floater alone
    };
    const row rows[] = {{"Demo", 0.0f, -5.5f, true},
                        {"Launch", 1.5f, 0.0f, true},
                        {"Sub", 1.5f, -4.0f, true},
                        {"Seaplane", 0.4f, -0.4f, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        load_starter(r.name);
        EXPECT_NEAR(b->hull_min.y / world_scale, r.keel, 0.05f);
        EXPECT_NEAR(b->boat_alt / world_scale, r.waterline - r.keel, 1e-3f);
        if (!r.floats)
            continue;
        sail(20);
        const mat4& w = b->model_frame->world;
        const vec3 centre{b->hull_centre_x, 0.0f, b->hull_centre_z};
        const float water_y = vec3_transform_coord(centre + vec3{0.0f, r.waterline * world_scale, 0.0f}, w).y;
        EXPECT_NEAR(water_y, sea_.water, 0.1f);
    }
}

// Launch and Sub motor off at full throttle and float level on the surface.
TEST_F(StarterSailing, LaunchAndSubMotor) {
    for (const char* name : {"Launch", "Sub"}) {
        SCOPED_TRACE(name);
        load_starter(name);
        b->throttle = 100;
        sail(30);
        std::printf("[ %s ] after 30 s at full throttle: %.2f m/s\n", name, b->speed);
        EXPECT_GT(b->speed, 3.0f);
        EXPECT_NEAR(b->heading, 0.0f, 0.05f);
        EXPECT_LT(std::fabs(b->roll), 0.1f);
        EXPECT_LT(std::fabs(b->pitch), 0.2f);
        EXPECT_EQ(b->motion_mode(), boat_motion::floating);
        EXPECT_LT(b->fuel, 100.0f);
    }
}

// The fastest each starter boat can go by its boat.cfg lies above what its
// engine and sails make of it in the strongest wind. A speed from outside
// is cut to that reach, and a boat set going at its reach, ahead or astern
// with the helm hard over, slows down on the slow frames of a busy machine
// and stays a number: its turn carries the velocity round without growing
// it, and a flying boat's drags oppose its motion astern too.
TEST_F(StarterSailing, TheSpeedReachBoundsWhatTheBoatMakesAndAStartAtItSlowsDown) {
    for (const char* name : {"Demo", "Launch", "Sub", "Seaplane"}) {
        SCOPED_TRACE(name);
        load_starter(name);
        const float reach = b->speed_reach();
        EXPECT_LE(reach, boat_max_speed_reach);
        set_wind(weather_limits::wind_speed.high, pi / 2);
        b->throttle = 100;
        float fastest = 0.0f;
        sail(60, 20, [&] { fastest = std::max(fastest, std::fabs(b->speed)); });
        std::printf("[ %s ] reach %.1f m/s, fastest %.2f m/s at full power in the strongest wind\n", name, reach,
                    fastest);
        EXPECT_GT(fastest, 1.0f);
        EXPECT_LT(fastest, reach);
        EXPECT_EQ(b->speed_within_reach(1000.0f), reach);
        EXPECT_EQ(b->speed_within_reach(-999.99f), -reach);
        EXPECT_EQ(b->speed_within_reach(std::nanf("")), 0.0f);
        EXPECT_EQ(b->speed_within_reach(3.5f), 3.5f);
        set_wind(0, 0);
        for (float ahead : {1.0f, -1.0f}) {
            SCOPED_TRACE(ahead);
            load_starter(name);
            b->speed = ahead * reach;
            b->rudder_input = 1.0f;
            bool finite = true;
            sail(60, 100, [&] {
                const vec3 p = b->body_frame->world_position();
                finite = finite && std::isfinite(b->speed) && std::isfinite(b->lateral_speed) &&
                         std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            });
            ASSERT_TRUE(finite);
            EXPECT_LT(std::fabs(b->speed), 0.5f * reach);
            EXPECT_LT(vec3_length(b->body_frame->world_position()), 60.0f * reach);
        }
    }
}

// The same boats with the program's drawing device: the wakes and the bow
// spray they make at sea, and how the wakes look from above.
class StarterEffects : public StarterSailing {
protected:
    static constexpr int width = 160, height = 120;
    void SetUp() override {
        StarterSailing::SetUp();
        ASSERT_TRUE(gfx_test::open_program_device("effects", width, height));
        saved_daylight_[0] = daylight_color[0];
        saved_daylight_[1] = daylight_color[1];
        saved_daylight_[2] = daylight_color[2];
        saved_above_ = camera_above_water;
        daylight_color[0] = daylight_color[1] = daylight_color[2] = 1.0f;
        camera_above_water = 1;
        options.show_particles = 1;
    }
    void TearDown() override {
        b.reset();
        gfx_test::close_program_device();
        for (int i = 0; i < 3; ++i)
            daylight_color[i] = saved_daylight_[i];
        camera_above_water = saved_above_;
        StarterSailing::TearDown();
    }
    // World positions of the wake's cross-section i (2 or 4 vertices).
    static std::vector<vec3> section(wake& w, int i) {
        std::vector<vec3> out;
        void* data = nullptr;
        if (!w.vertex_buffer || w.vertex_buffer->lock(0, 0, &data, 0) != plat::ok || !data)
            return out;
        const auto* v = static_cast<const wake::vertex*>(data);
        const vec3 at = w.world_position();
        for (int k = 0; k < w.per_section(); ++k) {
            const wake::vertex& p = v[i * w.per_section() + k];
            out.push_back({p.x + at.x, p.y + at.y, p.z + at.z});
        }
        w.vertex_buffer->unlock();
        return out;
    }
    float saved_daylight_[3] = {};
    uint8_t saved_above_ = 1;
};

TEST_F(StarterEffects, LaunchLeavesItsWakesAndThrowsSpray) {
    load_starter("Launch");
    for (wake* w : b->wakes) {
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->vertex_buffer, nullptr);
        EXPECT_NEAR(w->spacing, std::sqrt(b->hull_size) * pi, 1e-4f);
    }
    EXPECT_EQ(b->wakes[0]->narrow, 0);
    EXPECT_EQ(b->wakes[1]->narrow, 1);
    auto* spray = static_cast<sprinkle*>(b->bow_spray);
    ASSERT_NE(spray, nullptr);
    EXPECT_EQ(spray->spray, 1);

    // At rest nothing is laid and nothing flies.
    sail(2);
    EXPECT_EQ(b->wakes[0]->section_count, 1);
    EXPECT_EQ(spray->count, 0);

    b->throttle = 100;
    sail(20);
    ASSERT_GT(b->speed, 3.0f);
    const vec3 body = b->body_frame->world_position();
    for (wake* w : b->wakes) {
        SCOPED_TRACE(w->narrow ? "narrow" : "wide");
        // The trail reaches back along the course (heading north, +z): the
        // oldest cross-section lies well astern, the head by the bow.
        ASSERT_GT(w->section_count, 3);
        const std::vector<vec3> tail = section(*w, w->section_count - 1);
        const std::vector<vec3> head = section(*w, 0);
        ASSERT_FALSE(tail.empty());
        for (const vec3& p : tail)
            EXPECT_LT(p.z, body.z - 2.0f * w->spacing);
        for (const vec3& p : head)
            EXPECT_NEAR(p.z, body.z + b->bow_wave_distance, b->hull_size);
        // The head is as wide as the hull at the waterline.
        EXPECT_NEAR(std::fabs(head.front().x - head.back().x), b->wake_width, 0.05f * b->hull_size + 0.1f);
    }
    EXPECT_GT(spray->count, 0);

    // Seen from above, the wakes whiten the water astern and leave it
    // black ahead of the boat.
    main_camera.set_position(body.x, body.y + 60.0f, body.z);
    main_camera.set_orientation(0.0f, pi / 2, 0.0f);
    main_camera.update_transform();
    eye_position = main_camera.world_position();
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
    set_render_states(true);
    d3d_device->set_render_state(gfx::rs_fogenable, 0);
    main_camera.set_view_for_pass(view_pass_normal);
    for (wake* w : b->wakes)
        w->render();
    std::vector<uint32_t> px;
    ASSERT_TRUE(d3d_device->read_back_buffer(px));
    ASSERT_EQ(px.size(), static_cast<size_t>(width * height));
    int top = 0, bottom = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((px[y * width + x] & 0x00FFFFFFu) != 0)
                ++(y < height / 2 ? top : bottom);
    std::printf("[ Launch ] wake pixels: %d in the upper half, %d in the lower\n", top, bottom);
    EXPECT_GT(top + bottom, 100);
    EXPECT_GT(std::max(top, bottom), 20 * std::max(1, std::min(top, bottom)));
}

// Under water the spray stops and the propellers leave bubbles while the
// engine runs.
TEST_F(StarterEffects, SubLeavesBubblesUnderWater) {
    load_starter("Sub");
    int with_bubbles = 0;
    for (frame* f : b->prop_bubbles)
        with_bubbles += f != nullptr;
    ASSERT_GT(with_bubbles, 0);
    camera_above_water = 0;
    b->throttle = 100;
    sail(5);
    for (int i = 0; i < 4; ++i)
        if (auto* s = static_cast<sprinkle*>(b->prop_bubbles[i])) {
            EXPECT_EQ(s->trail, 1);
            EXPECT_GT(s->count, 0) << i;
        }
    EXPECT_EQ(static_cast<sprinkle*>(b->bow_spray)->count, 0);
    // "Show particles" off: the bubbles are left as they are.
    options.show_particles = 0;
    b->throttle = 0;
    sail(5);
    for (int i = 0; i < 4; ++i)
        if (auto* s = static_cast<sprinkle*>(b->prop_bubbles[i]))
            EXPECT_GT(s->count, 0) << i;
}

}  // namespace
