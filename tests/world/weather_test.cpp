// The weather model: the blend's time window and its wraps, the random
// target (a golden draw from the generator seeded 1), the precipitation
// switch, the transition of no length, and the clock's 60 s step.

#include <gtest/gtest.h>

#include <cmath>

#include "app/world_state.h"
#include "core/clock.h"
#include "core/netplay_flags.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/light.h"
#include "graphics/release_frame.h"
#include "graphics/render_state.h"
#include "platform/crand.h"
#include "scene/scene.h"
#include "tests/graphics/camera_fixture.h"
#include "world/weather.h"

namespace {

constexpr float pi = 3.14159265f;
// Radians per degree, so the wrap-around cases below can be written in degrees.
constexpr float deg = pi / 180.0f;

// Every test starts from one calm, clear global weather and leaves it that way again, because the
// weather, sea and clock values are globals shared by all tests.
class Weather : public ::testing::Test {
protected:
    void SetUp() override {
        scene.connect_world();
        // reset runs after connect_world, so its values are the ones each test starts from.
        reset();
    }
    void TearDown() override {
        reset();
        // The world hooks are cleared so that a later test which does not set them runs with none.
        world_sea = nullptr;
        world_land = nullptr;
        weather_step = nullptr;
    }
    // Static so that blend_at and the derived fixture can use it. It restores 25 km visibility,
    // clearness 1, no cloud, no precipitation, a flat sea at level 0, 10 h, a countdown of 0 and a
    // world scale of 1.
    static void reset() {
        weather_transition = weather_transition_state{};
        set_wind(0.0f, 0.0f);
        blended_wind_direction = 0.0f;
        current_direction = current_speed = current_x = current_z = 0.0f;
        visibility = 25000.0f;
        weather_clearness = 1.0f;
        set_cloud_cover(0, 0);
        set_precipitation(0, 0, 0, false);
        scene.sea.sea_level = 0.0f;
        scene.sea.wave_height = 0.0f;
        time_of_day = 10.0f;
        weather_countdown = 0.0f;
        world_scale = 1.0f;
    }
    // A transition from start s to target t with the time of day at now.
    static void blend_at(const weather_state& s, const weather_state& t, float now) {
        // Start and target are written directly, with no capture, so weather_blend works only from
        // these two states and the time of day given.
        weather_transition.start = s;
        weather_transition.target = t;
        time_of_day = now;
        weather_blend();
    }
};

// A transition from 22 h to 10 h crosses midnight, so the target is taken as 34 h and the span is
// 12 h. At 23 h, f = 1/12: wind 5 + 12/12 = 6, visibility 1000 + 12000/12 = 2000, waves 1 + 1 = 2,
// sea level 0 + 1 = 1, current 1.2/12 = 0.1.
TEST_F(Weather, BlendFollowsTheTimeOfDayAcrossMidnight) {
    weather_state s, t;
    s.time = 22.0f;
    t.time = 10.0f;
    s.wind_speed = 5.0f;
    t.wind_speed = 17.0f;
    s.visibility = 1000.0f;
    t.visibility = 13000.0f;
    s.wave_height = 1.0f;
    t.wave_height = 13.0f;
    s.sea_level = 0.0f;
    t.sea_level = 12.0f;
    s.current_speed = 0.0f;
    t.current_speed = 1.2f;
    s.current_direction = t.current_direction = pi / 2.0f;
    blend_at(s, t, 23.0f);  // ts 22, te 34: f = 1/12
    EXPECT_FLOAT_EQ(wind_speed, 6.0f);
    EXPECT_FLOAT_EQ(visibility, 2000.0f);
    EXPECT_FLOAT_EQ(scene.sea.wave_height, 2.0f);
    EXPECT_FLOAT_EQ(scene.sea.sea_level, 1.0f);
    EXPECT_FLOAT_EQ(current_speed, 0.1f);
    // The test expects a current direction of pi/2 to put all 0.1 of the speed on x and none on z.
    EXPECT_NEAR(current_x, 0.1f, 1e-6f);
    EXPECT_NEAR(current_z, 0.0f, 1e-6f);
    // Just after midnight: ts = 22 - 24, f = (0.5 + 2) / 12.
    blend_at(s, t, 0.5f);
    // 5 + 12 × 2.5 / 12 = 7.5.
    EXPECT_FLOAT_EQ(wind_speed, 5.0f + 12.0f * 2.5f / 12.0f);
}

// A target time already behind the clock is moved a day ahead, so the span grows past 12.5 h. The
// test expects no value to be blended then, and a fresh transition to be drawn instead.
TEST_F(Weather, PastTheTargetANewTargetIsDrawnAndNothingMoves) {
    weather_state s, t;
    s.time = 8.0f;
    t.time = 9.0f;
    s.wind_speed = 3.0f;
    t.wind_speed = 4.0f;
    // The live wind, direction and visibility are set beforehand so the test can see that the
    // blend left them untouched.
    set_wind(7.0f, 0.5f);
    blended_wind_direction = 0.5f;
    visibility = 9000.0f;
    // A nonzero countdown shows that drawing the new target resets it.
    weather_countdown = 33.0f;
    // At 9.5 h: te = 33, span 25 > 12.5.
    blend_at(s, t, 9.5f);
    EXPECT_FLOAT_EQ(wind_speed, 7.0f);
    EXPECT_FLOAT_EQ(wind_direction, 0.5f);
    EXPECT_FLOAT_EQ(visibility, 9000.0f);
    // The new transition starts now from the current weather, 12 h long.
    EXPECT_FLOAT_EQ(weather_transition.start.time, 9.5f);
    EXPECT_FLOAT_EQ(weather_transition.start.wind_speed, 7.0f);
    // 9.5 h + 12 h = 21.5 h.
    EXPECT_FLOAT_EQ(weather_transition.target.time, 21.5f);
    EXPECT_EQ(weather_countdown, 0.0f);
}

// From 350° to 10° the short way passes north, 20° in all. Half way (6 of 12 h) is 0°, so cos is 1
// and all 10 m/s fall on z. A quarter way (3 h) is 355°. The current turns the other way, from 10°
// down to 350°, and stands at 5° a quarter way.
TEST_F(Weather, WindAndCurrentTurnTheShortWay) {
    weather_state s, t;
    s.time = 0.0f;
    t.time = 12.0f;
    s.wind_speed = t.wind_speed = 10.0f;
    s.wind_direction = 350.0f * deg;
    t.wind_direction = 10.0f * deg;
    s.current_direction = 10.0f * deg;
    t.current_direction = 350.0f * deg;
    s.current_speed = t.current_speed = 1.0f;
    blend_at(s, t, 6.0f);
    // Half way: north, not south.
    EXPECT_NEAR(std::cos(wind_direction), 1.0f, 1e-6f);
    EXPECT_NEAR(wind_z, 10.0f, 1e-3f);
    EXPECT_NEAR(current_z, 1.0f, 1e-4f);
    blend_at(s, t, 3.0f);
    EXPECT_NEAR(wind_direction, 355.0f * deg, 1e-4f);
    EXPECT_NEAR(current_direction, 5.0f * deg, 1e-4f);
}

// Low cloud at half way is 0.5 + 8 × 0.5 = 4.5, which the cover truncates to 4 eighths. High cloud
// stays at 2.5, which reads back as 2.
TEST_F(Weather, CloudsTruncateAndSetTheClearness) {
    weather_state s, t;
    s.time = 0.0f;
    t.time = 12.0f;
    s.low_clouds = 0.5f;
    t.low_clouds = 8.5f;
    s.high_clouds = 2.5f;
    t.high_clouds = 2.5f;
    s.visibility = t.visibility = 5000.0f;
    blend_at(s, t, 6.0f);  // low 4.5 -> 4 eighths
    EXPECT_EQ(get_cloud_cover(), 4);
    EXPECT_EQ(get_cloud_value(), 2);
    EXPECT_EQ(scene.cloud_sprites.sprite_count, 128);
    EXPECT_FLOAT_EQ(weather_clearness, 0.2f);
    // Low cloud at 11 h is 0.5 + 8 × 11/12.
    blend_at(s, t, 11.0f);  // low 7.83 -> 7: clearness 0.2 - 3 x 0.125 < 0
    // The test expects the negative result to be held at exactly 0.
    EXPECT_EQ(weather_clearness, 0.0f);
    EXPECT_FLOAT_EQ(weather_clearness_for(25000.0f, 0), 1.0f);
    EXPECT_FLOAT_EQ(weather_clearness_for(10000.0f, 2), 0.65f);
}

// Rain reaching 1 switches on only past half of the 10 h span: off at 4.9 h, on at 5.1 h. The
// thunder value of 1.5 switches on already between 3 h and 4 h, about a third of the way.
TEST_F(Weather, PrecipitationSwitchesHalfWayAndPeerFlagsAThirdOfTheWay) {
    weather_state s, t;
    s.time = 0.0f;
    t.time = 10.0f;
    t.rain = 1.0f;
    t.thunder = 1.5f;  // set by a network peer
    struct {
        float now;
        bool rain, thunder;
    } cases[] = {{3.0f, false, false}, {4.0f, false, true}, {4.9f, false, true}, {5.1f, true, true}};
    for (const auto& c : cases) {
        blend_at(s, t, c.now);
        EXPECT_EQ(is_raining(), c.rain) << c.now;
        EXPECT_EQ(get_thunder(), c.thunder) << c.now;
    }
    EXPECT_EQ(scene.precipitation[precipitation_rain].vertex_count, 1024);
    EXPECT_FALSE(is_hailing());
    EXPECT_FALSE(is_snowing());
    // The capture reads the layers back as flags.
    weather_capture_start();
    EXPECT_EQ(weather_transition.start.rain, 1.0f);
    EXPECT_EQ(weather_transition.start.thunder, 1.0f);
    EXPECT_EQ(weather_transition.start.hail, 0.0f);
}

// Start and target share the same time, so the transition has no length. The test expects the
// target values and finite wind and clearness, with no division by a zero span.
TEST_F(Weather, ATransitionOfNoLengthIsAtItsTarget) {
    weather_state s, t;
    s.time = t.time = 7.0f;
    s.wind_speed = 2.0f;
    t.wind_speed = 9.0f;
    s.visibility = 1000.0f;
    t.visibility = 3000.0f;
    blend_at(s, t, 7.0f);
    EXPECT_FLOAT_EQ(wind_speed, 9.0f);
    EXPECT_FLOAT_EQ(visibility, 3000.0f);
    EXPECT_TRUE(std::isfinite(wind_x) && std::isfinite(wind_z));
    EXPECT_TRUE(std::isfinite(weather_clearness));
}

// Seeding with 1 fixes the draws, and the test expects them consumed in this order: direction,
// speed, visibility, low cloud, high cloud, then the precipitation roll.
TEST_F(Weather, RandomTargetFromTheGeneratorSeededOne) {
    set_wind(6.0f, 1.0f);
    blended_wind_direction = 1.0f;
    current_direction = 0.3f;
    current_speed = 0.7f;
    scene.sea.sea_level = 1.5f;
    set_cloud_cover(3, 5);
    time_of_day = 15.0f;
    weather_countdown = 40.0f;
    crt::srand(1);
    weather_randomize();
    const weather_state& t = weather_transition.target;
    // The generator's first draws: 41, 18467, 6334, 26500, 19169, 15724.
    EXPECT_FLOAT_EQ(t.wind_direction, 41.0f / 32767.0f * 2.0f * pi);
    EXPECT_FLOAT_EQ(t.wind_speed, 18467.0f / 32767.0f * 15.0f + 5.0f);
    // The wave height follows from the drawn wind speed: the speed squared over 18.75.
    EXPECT_FLOAT_EQ(t.wave_height, t.wind_speed * t.wind_speed / 18.75f);
    EXPECT_FLOAT_EQ(t.visibility, 6334.0f / 32767.0f * 25000.0f);
    EXPECT_FLOAT_EQ(t.low_clouds, 26500.0f / 32767.0f * 8.5f);
    EXPECT_FLOAT_EQ(t.high_clouds, 19169.0f / 32767.0f * 8.5f);
    EXPECT_EQ(t.rain + t.hail + t.snow + t.thunder, 0.0f);  // 15724 / 32767 < 0.5
    // 15 h + 12 h = 27 h, wrapped to 3 h.
    EXPECT_FLOAT_EQ(t.time, 3.0f);
    // Current and tide kept; the start is the current weather.
    EXPECT_EQ(t.current_direction, 0.3f);
    EXPECT_EQ(t.current_speed, 0.7f);
    EXPECT_EQ(t.sea_level, 1.5f);
    const weather_state& s = weather_transition.start;
    // The test expects set_cloud_cover(3, 5) to read back with its second argument as low cloud
    // and its first as high, each 0.5 above the eighths given.
    EXPECT_EQ(s.low_clouds, 5.5f);
    EXPECT_EQ(s.high_clouds, 3.5f);
    EXPECT_EQ(s.wind_speed, 6.0f);
    EXPECT_EQ(weather_countdown, 0.0f);
}

// Four hundred draws from seed 7 must stay within their ranges. Each kind of precipitation, and
// thunder, must also turn up more than 10 times, so every branch of the draw is reached.
TEST_F(Weather, RandomTargetsKeepTheirRanges) {
    crt::srand(7);
    int kinds[5] = {};
    for (int i = 0; i < 400; ++i) {
        weather_randomize();
        const weather_state& t = weather_transition.target;
        ASSERT_GE(t.visibility, 500.0f);
        ASSERT_LE(t.visibility, 25000.0f);
        ASSERT_GE(t.wind_speed, 5.0f);
        ASSERT_LE(t.wind_speed, 20.0f);
        ASSERT_LE(t.rain + t.hail + t.snow, 1.0f);
        // Thunder is only drawn together with rain or hail at full strength.
        ASSERT_TRUE(t.thunder == 0.0f || t.rain + t.hail == 1.0f);
        // Slot 0 counts dry draws, slots 1 to 3 count rain, hail and snow, and slot 4 counts
        // thunder on top of those.
        kinds[t.rain > 0 ? 1 : t.hail > 0 ? 2 : t.snow > 0 ? 3 : 0]++;
        kinds[4] += t.thunder > 0 ? 1 : 0;
    }
    for (int k : kinds)
        EXPECT_GT(k, 10);
}

// A countdown just below 0 makes the first clock update blend, at 6 h half way from 1 to 13 m/s,
// giving 7 m/s. It then restarts the countdown at 60 s.
TEST_F(Weather, TheClockBlendsEverySixtySimulatedSeconds) {
    weather_step = weather_blend;
    options.use_weather_forecast = 1;
    netplay_flags.session_active = 0;
    weather_state s, t;
    s.time = 0.0f;
    t.time = 12.0f;
    s.wind_speed = 1.0f;
    t.wind_speed = 13.0f;
    weather_transition.start = s;
    weather_transition.target = t;
    time_of_day = 6.0f;
    time_scale = 1.0f;
    weather_countdown = -0.001f;
    last_tick_ms = 0;
    update_clock_at(20);
    EXPECT_NEAR(wind_speed, 7.0f, 0.01f);
    EXPECT_EQ(weather_countdown, 60.0f);
    // The wind is zeroed so that a blend at the next update would show up as a changed wind.
    set_wind(0.0f, 0.0f);
    update_clock_at(40);  // counting down: no step
    EXPECT_EQ(wind_speed, 0.0f);
    // With the forecast option off, even a countdown below 0 does not blend.
    options.use_weather_forecast = 0;
    weather_countdown = -1.0f;
    update_clock_at(60);
    EXPECT_EQ(wind_speed, 0.0f);
    // reset does not restore this option, so the test puts it back itself.
    options.use_weather_forecast = 1;
}

// ---------------------------------------------------------------- lightning

class Lightning : public Weather {
protected:
    // The camera is put above water and the setup gives thunder with rain, 2 km visibility and
    // clearness 0.2. These are conditions in which the tests expect a flash.
    void SetUp() override {
        Weather::SetUp();
        camera_test::reset_camera();
        light_pool_reset();
        camera_above_water = 1;
        // The frame step: the tests see the wait timer go from 0.52 to 0.5 and the flash fade from
        // 0.5 to 0.48 in one update.
        smoothed_step = 0.02f;
        main_camera.set_position(100.0f, 5.0f, -300.0f);
        scene.sea.sea_level = 2.0f;
        set_precipitation(512, 0, 0, true);
        visibility = 2000.0f;
        weather_clearness = 0.2f;
        scene.flash.enabled = false;
    }
    // The flash light and the flash are released before the light pool and camera are reset, and
    // the base teardown runs last.
    void TearDown() override {
        release_frame(&scene.flash_light);
        scene.flash.release();
        scene.flash.enabled = false;
        scene.flash_timer = 0.0f;
        light_pool_reset();
        camera_test::reset_camera();
        weather_clearness = 1.0f;
        Weather::TearDown();
    }
};

TEST_F(Lightning, AFlashFillsTheLastSecondOfTheWaitAndFades) {
    // 0.52 s is inside the last second of the wait, so this update shows a flash and counts it.
    scene.flash_timer = 0.52f;
    const int32_t before = scene.flash_count;
    scene.update_weather_effects();
    ASSERT_TRUE(scene.flash.enabled);
    EXPECT_EQ(scene.flash_count, before + 1);
    EXPECT_FLOAT_EQ(scene.flash_timer, 0.5f);
    // Up at sea level + 500, at most 4 km from the camera, turned towards it.
    const vec3 p = scene.flash.world_position();
    // Sea level 2 + 500 = 502.
    EXPECT_FLOAT_EQ(p.y, 502.0f);
    EXPECT_LE(std::hypot(p.x - 100.0f, p.z + 300.0f), 4000.0f);
    // The test expects the flash's brightness to equal the 0.5 s left on the timer.
    EXPECT_NEAR(scene.flash.material.diffuse.r, 0.5f, 1e-6f);
    ASSERT_NE(scene.flash_light, nullptr);
    EXPECT_EQ(scene.flash_light->parent, &scene.flash);
    EXPECT_EQ(scene.flash_light->local_position().y, 1000.0f);
    EXPECT_NEAR(scene.flash_light->record.diffuse.g, 0.5f, 1e-6f);
    // The next frame fades the same flash.
    scene.update_weather_effects();
    EXPECT_EQ(scene.flash_count, before + 1);
    EXPECT_NEAR(scene.flash.material.diffuse.r, 0.48f, 1e-6f);
    // At the end of the wait: hidden, the light freed, a new wait of 0..10 s.
    scene.flash_timer = 0.01f;
    scene.update_weather_effects();
    EXPECT_FALSE(scene.flash.enabled);
    EXPECT_EQ(scene.flash_light, nullptr);
    EXPECT_GE(scene.flash_timer, 0.0f);
    EXPECT_LE(scene.flash_timer, 10.0f);
}

// Switching thunder off frees the flash's device light in the same update, and the test checks the
// pool slot it held.
TEST_F(Lightning, ThunderOffHidesTheFlashAndFreesTheLightAtOnce) {
    scene.flash_timer = 0.5f;
    scene.update_weather_effects();
    ASSERT_TRUE(scene.flash.enabled);
    ASSERT_NE(scene.flash_light, nullptr);
    const uint32_t index = scene.flash_light->device_index;
    EXPECT_EQ(light_pool[index], 1);
    set_precipitation(512, 0, 0, false);
    scene.update_weather_effects();
    EXPECT_FALSE(scene.flash.enabled);
    EXPECT_EQ(scene.flash_light, nullptr);
    EXPECT_EQ(light_pool[index], 0);
}

// At clearness 0.6 there is no flash, and under water neither; the test also expects the timer to
// stay at 0.5 under water.
TEST_F(Lightning, NoFlashInClearWeatherOrUnderWaterAndNoneWithoutLightsLeft) {
    scene.flash_timer = 0.5f;
    weather_clearness = 0.6f;
    scene.update_weather_effects();
    EXPECT_FALSE(scene.flash.enabled);
    weather_clearness = 0.2f;
    camera_above_water = 0;
    scene.update_weather_effects();
    EXPECT_FALSE(scene.flash.enabled);
    EXPECT_EQ(scene.flash_timer, 0.5f);
    // With every device light taken the flash shows without a light.
    camera_above_water = 1;
    // Takes device lights until the pool reports none left.
    while (light_pool_take() != light_pool_none) {
    }
    scene.update_weather_effects();
    EXPECT_TRUE(scene.flash.enabled);
    EXPECT_EQ(scene.flash_light, nullptr);
}

// At clearness 0.7 the rain layer stays where it was when the camera moves. At 0.2 it is moved to
// the camera's x of 500.
TEST_F(Lightning, LayersFollowTheCameraOnlyInPoorWeather) {
    rain& r = scene.precipitation[precipitation_rain];
    weather_clearness = 0.7f;
    scene.update_weather_effects();
    const vec3 before = r.position();
    main_camera.set_position(500.0f, 5.0f, 500.0f);
    scene.update_weather_effects();
    EXPECT_EQ(r.position().x, before.x);
    weather_clearness = 0.2f;
    scene.update_weather_effects();
    EXPECT_NEAR(r.position().x, 500.0f, 1e-3f);
}

}  // namespace
