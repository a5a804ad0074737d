// The weather in the running program: Isle with the Demo through the main
// loop's own frames, the stars shown by night and hidden at noon, then a
// night storm set through the weather setters: rain streaks in the frame
// and a lightning flash. Runs in a child process so that the program's
// globals start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/program.h"
#include "world/weather.h"

namespace {

constexpr int width = 160, height = 120;

program_test::loop main_loop{program_test::on_quit::dispatch};

std::vector<uint32_t> drawn_frame() {
    scene.render();
    std::vector<uint32_t> px;
    d3d_device->read_back_buffer(px);
    px.resize(static_cast<size_t>(width) * height);
    return px;
}

int channel_max(uint32_t c) { return std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}); }

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int threshold) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += std::abs(channel_max(a[i]) - channel_max(b[i])) >= threshold ? 1 : 0;
    return n;
}

void weather(std::string& failures) {
    if (!program_test::open_window("weather", width, height, failures))
        return;
    gui_root.init();
    list_sceneries();
    list_boats();
    frame_sleep_ms = 0;
    program_test::select_start({});
    CHECK(scene.start_sailing());
    messages_enabled = true;
    time_scale = 1.0f;

    // The forecast draws a first random target on the clock's first step.
    options.use_weather_forecast = 1;
    main_loop.run_frames(30);
    CHECK(weather_transition.target.visibility >= 500.0f);
    CHECK(weather_step == weather_blend);
    options.use_weather_forecast = 0;

    // A clear night: the stars show; at noon they are hidden.
    set_cloud_cover(0, 0);
    set_precipitation(0, 0, 0, false);
    visibility = 25000.0f;
    update_weather_clearness();
    time_of_day = 0.0f;
    main_loop.run_frames(5);
    CHECK(scene.sky.stars.star_count == 2048);
    CHECK(scene.sky.stars.vertex_count == 512 * 6);
    CHECK(scene.sky.stars.visible);
    CHECK(scene.sky.star_brightness > 0.5f);
    time_of_day = 12.0f;
    main_loop.run_frames(5);
    CHECK(!scene.sky.stars.visible);

    // A night storm: overcast, 2 km visibility, rain and thunder.
    time_of_day = 0.0f;
    set_cloud_cover(8, 8);
    visibility = 2000.0f;
    set_precipitation(512, 0, 0, true);
    update_weather_clearness();
    CHECK(weather_clearness < 0.5f);
    CHECK(is_raining());
    CHECK(scene.cloud_sprites.sprite_count == 256);
    CHECK(scene.cloud_sprites.flat_texture && scene.cloud_sprites.upright_texture);
    CHECK(scene.sky.clouds.textures[8] && scene.sky.moon.texture && scene.flash.texture);
    CHECK(scene.precipitation[precipitation_rain].texture && scene.precipitation[precipitation_snow].texture);
    scene.place_view(true);  // a free camera, to look around
    main_loop.run_frames(10);
    // Streaks: the frame with the rain against the same frame without it.
    scene.flash.enabled = false;
    const auto wet = drawn_frame();
    scene.precipitation[precipitation_rain].set_intensity(0.0f);
    const auto dry = drawn_frame();
    CHECK(differing(wet, dry, 2) > 30);
    scene.precipitation[precipitation_rain].set_intensity(rain_intensity);

    // A flash: the last second of the wait starts one, the camera turns to it.
    scene.flash_timer = 0.9f;
    main_loop.run_frames(1);
    CHECK(scene.flash.enabled);
    CHECK(scene.flash_count >= 1);
    if (scene.flash.enabled) {
        // Above the boats' sails, with a clear view.
        const vec3 was = main_camera.world_position();
        main_camera.set_position(was.x, was.y + 80.0f, was.z);
        main_camera.update_transform();
        const vec3 cam = main_camera.world_position();
        const mat4& w = scene.flash.world;
        const vec3 c{w.m[3][0] + w.m[2][0] * 100.0f, w.m[3][1] + w.m[2][1] * 100.0f,
                     w.m[3][2] + w.m[2][2] * 100.0f};
        const vec3 d = c - cam;
        main_camera.set_orientation(std::atan2(d.x, d.z), -std::atan2(d.y, std::hypot(d.x, d.z)), 0.0f);
        main_camera.set_view_for_pass(view_pass_normal);
        const auto lit = drawn_frame();
        scene.flash.enabled = false;
        const auto dark = drawn_frame();
        scene.flash.enabled = true;
        CHECK(differing(lit, dark, 40) > 100);
    }
    // Thunder off: the flash goes at once.
    set_precipitation(512, 0, 0, false);
    main_loop.run_frames(1);
    CHECK(!scene.flash.enabled);
    CHECK(scene.flash_light == nullptr);

    program_test::close_program();
}

TEST(WeatherProgram, StarsByNightAndAStormWithRainAndLightning) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds"}, weather), "");
}

}  // namespace
