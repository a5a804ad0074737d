#pragma once
// A sky with the world it reads (clock, latitude, weather, options, camera,
// shared render state) put back to known values around each test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/world_state.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "tests/graphics/camera_fixture.h"
#include "world/sky.h"

namespace sky_test {

constexpr float degrees = 57.29578f;

inline void reset_weather() {
    time_of_day = 12.0f;
    day_value = 0.0f;
    center_latitude = -45.0f;
    visibility = 25000.0f;
    weather_clearness = 1.0f;
    max_view_range = 25000.0f;
    underwater_visibility = 100.0f;
    options.exponential_fog = 1;
    options.see_objects_in_fog = 0;
    options.underwater_caustic = 1;
    set_cloud_cover(0, 0);
    camera_above_water = 1;
    fog_color = 0;
    caustics_visible = false;
    bottom_visible = true;
}

class SkyWorld : public camera_test::CameraWorld {
protected:
    std::unique_ptr<sky> s;

    void SetUp() override {
        CameraWorld::SetUp();
        reset_weather();
        s = std::make_unique<sky>();
        s->init();
    }
    void TearDown() override {
        s.reset();
        reset_weather();
        CameraWorld::TearDown();
    }
    // The camera at a height (above water unless said), the sky at the camera.
    void camera_at(float height, bool above_water = true) {
        main_camera.set_position(0.0f, height, 0.0f);
        eye_position = main_camera.world_position();
        camera_above_water = above_water ? 1 : 0;
        s->place_at(main_camera.world_position());
    }
    // The sun's elevation above the horizon after an update, degrees.
    float sun_elevation() const { return -s->sun_pitch * degrees; }
};

}  // namespace sky_test
