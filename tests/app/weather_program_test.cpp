// The weather in the running program: Isle with the Demo through the main
// loop's own frames, the stars shown by night and hidden at noon, then a
// night storm set through the weather setters: rain streaks in the frame
// and a lightning flash. Runs in a child process so that the program's
// globals start clean.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "tests/support/temp_dir.h"
#include "world/weather.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 160, height = 120;

std::string in_child(const std::function<void(std::string&)>& fn, const std::string& report) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string failures;
        fn(failures);
        std::ofstream(report) << failures;
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally";
    std::ifstream in(report);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#define CHECK(cond)                                                       \
    do {                                                                  \
        if (!(cond))                                                      \
            failures += std::string("line ") + std::to_string(__LINE__) + \
                        ": " #cond "\n";                                  \
    } while (0)

void run_frames(uint64_t n) {
    const uint64_t target = frames_presented.load() + n;
    while (frames_presented.load() < target) {
        plat::message msg;
        if (plat::peek_message(msg))
            plat::dispatch_message(msg);
        else
            run_frame();
    }
}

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
    if (!plat::video_init()) {
        failures += "no video\n";
        return;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = width;
    display_settings.height = height;
    main_window = plat::create_window("weather", 0, 0, width, height, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return;
    }
    gui_root.init();
    list_sceneries();
    list_boats();
    frame_sleep_ms = 0;
    plat::copy_bounded(start_scenery_name, "Isle");
    plat::copy_bounded(start_boat_name, "Demo");
    start_map_column = 512;
    start_map_row = 440;
    CHECK(scene.start_sailing());
    messages_enabled = true;
    time_scale = 1.0f;

    // The forecast draws a first random target on the clock's first step.
    options.use_weather_forecast = 1;
    run_frames(30);
    CHECK(weather_transition.target.visibility >= 500.0f);
    CHECK(weather_step == weather_blend);
    options.use_weather_forecast = 0;

    // A clear night: the stars show; at noon they are hidden.
    set_cloud_cover(0, 0);
    set_precipitation(0, 0, 0, false);
    visibility = 25000.0f;
    update_weather_clearness();
    time_of_day = 0.0f;
    run_frames(5);
    CHECK(scene.sky.stars.star_count == 2048);
    CHECK(scene.sky.stars.vertex_count == 512 * 6);
    CHECK(scene.sky.stars.visible);
    CHECK(scene.sky.star_brightness > 0.5f);
    time_of_day = 12.0f;
    run_frames(5);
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
    run_frames(10);
    // Streaks: the frame with the rain against the same frame without it.
    scene.flash.enabled = false;
    const auto wet = drawn_frame();
    scene.precipitation[precipitation_rain].set_intensity(0.0f);
    const auto dry = drawn_frame();
    CHECK(differing(wet, dry, 2) > 30);
    scene.precipitation[precipitation_rain].set_intensity(rain_intensity);

    // A flash: the last second of the wait starts one, the camera turns to it.
    scene.flash_timer = 0.9f;
    run_frames(1);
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
    run_frames(1);
    CHECK(!scene.flash.enabled);
    CHECK(scene.flash_light == nullptr);

    messages_enabled = false;
    gui_root.release_fonts();
    scene.shutdown();
    release_d3d();
    plat::destroy_window(main_window);
    main_window = nullptr;
}

TEST(WeatherProgram, StarsByNightAndAStormWithRainAndLightning) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : {"boats/Demo", "scenery/Isle", "models", "sounds"}) {
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    const std::string report = d.file("report.txt");
    const std::string failures = in_child(
        [&](std::string& f) {
            fs::current_path(d.path());
            weather(f);
        },
        report);
    EXPECT_EQ(failures, "");
}

}  // namespace
