#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "scenery/land.h"
#include "tests/boats/load_fixture.h"
#include "world/floater.h"

namespace boat_motion_test {

// A flat sea at a given level over a flat sea bed, without current.
class flat_sea : public floater_surroundings {
public:
    float water = 0.0f;
    float ground = -100.0f;
    float ground_height(float, float) override { return ground; }
    float sea_height(float, float) override { return water; }
    void current(float* x, float* z) override {
        *x = 0;
        *z = 0;
    }
};

// A boat loaded from boats/Test (its boat.cfg and a box hull written by the
// test) on a flat sea, with the clock, weather, gusts, map and options the
// update reads saved and restored.
class boat_motion_fixture : public boat_load_test::boat_load_fixture {
protected:
    void SetUp() override {
        boat_load_fixture::SetUp();
        saved_surroundings_ = floater::surroundings;
        floater::surroundings = &sea_;
        saved_smoothed_ = smoothed_step;
        saved_sim_ = sim_step;
        saved_scale_ = time_scale;
        saved_wind_speed_ = wind_speed;
        saved_wind_direction_ = wind_direction;
        saved_gust_rate_ = gust_rate;
        saved_gust_dir_ = gust_direction_amplitude;
        saved_gust_speed_ = gust_speed_amplitude;
        saved_cell_ = map_cell_size;
        for (int i = 0; i < gust_noise_size; ++i)
            saved_gusts_[i] = gust_noise_table[i];
        set_steps(0.02f, 1.0f);
        set_wind(0, 0);
        gust_rate = 0;
        gust_direction_amplitude = 0;
        gust_speed_amplitude = 0;
        options.realistic_boat_speed = 0;
        options.capsize_when_tilted = 0;
    }
    void TearDown() override {
        b.reset();
        floater::surroundings = saved_surroundings_;
        smoothed_step = saved_smoothed_;
        sim_step = saved_sim_;
        time_scale = saved_scale_;
        set_wind(saved_wind_speed_, saved_wind_direction_);
        gust_rate = saved_gust_rate_;
        gust_direction_amplitude = saved_gust_dir_;
        gust_speed_amplitude = saved_gust_speed_;
        map_cell_size = saved_cell_;
        for (int i = 0; i < gust_noise_size; ++i)
            gust_noise_table[i] = saved_gusts_[i];
        boat_load_fixture::TearDown();
    }
    static void set_steps(float step, float scale) {
        smoothed_step = step;
        time_scale = scale;
        sim_step = step * scale;
    }
    // Writes boat.cfg and a box hull from lo to hi and loads the boat.
    void load(const std::string& cfg, vec3 lo, vec3 hi) {
        write("boat.cfg", cfg);
        write_box("boats/Test/boat.x", lo, hi);
        b = std::make_unique<boat>();
        ASSERT_TRUE(b->load("Test", false));
        ASSERT_NE(b->body_frame, nullptr);
    }
    // One frame as the scene runs it: the land animates the body floater,
    // then the boat updates.
    void frame_step() {
        b->body_frame->animate();
        b->update();
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            frame_step();
    }

    std::unique_ptr<boat> b;
    flat_sea sea_;
    floater_surroundings* saved_surroundings_ = nullptr;
    float saved_smoothed_ = 0, saved_sim_ = 0, saved_scale_ = 1;
    float saved_wind_speed_ = 0, saved_wind_direction_ = 0;
    float saved_gust_rate_ = 0, saved_gust_dir_ = 0, saved_gust_speed_ = 0;
    float saved_cell_ = 1852;
    float saved_gusts_[gust_noise_size] = {};
};

}  // namespace boat_motion_test
