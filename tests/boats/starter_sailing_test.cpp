#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "tests/boats/motion_fixture.h"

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
        for (const char* d : {"boats/Demo", "boats/Launch", "boats/Sub", "models"})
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
    // Runs the clock at 50 frames a second for the given simulated time.
    void sail(float seconds) {
        uint32_t now = last_tick_ms;
        smoothed_step = 0.02f;
        const int frames = static_cast<int>(seconds / (0.02f * time_scale) + 0.5f);
        for (int i = 0; i < frames; ++i) {
            now += 20;
            update_clock_at(now);
            land_->animate_objects();
            b->update();
        }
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
    ASSERT_EQ(land_->registered_count, 1);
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

}  // namespace
