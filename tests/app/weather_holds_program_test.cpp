// The weather a user sets in a running cruise stays set. The Demo sails off
// the Isle with "Use weather forecast" on: W opens the weather window, whose
// note says that the weather moves to the forecast and by when; the wind
// goes to 28 kt, the waves to 0 ft and the visibility to 100 m, and Escape
// leaves the window. Over five simulated minutes (F4 runs the time ten
// times faster) the weather only moves from those values towards the
// forecast, as its note said. With the forecast off the note is empty and
// the values hold exactly over another five minutes. The fog at 100 m:
// the sea 100 m away is nine tenths the fog colour, the sea 10 m away
// mostly its own. In a child process so that the program's globals start
// clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/weather_dialogs.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/sim_clock.h"
#include "windows/menu_bar.h"
#include "world/sea_access.h"
#include "state/weather_state.h"
#include "world/weather.h"

namespace {

constexpr int width = 640, height = 480;

program_test::loop main_loop{program_test::on_quit::dispatch};

// Frames with the clock's full step until seconds of simulated time passed.
void run_simulated(float seconds) { main_loop.run_seconds(seconds, 20000); }

// The pixel where the sea lies distance metres from the eye, turned by
// angle (radians) from the view's horizontal forward direction, in a frame
// drawn without the boats. The frame's own view and projection are the
// main camera's (the passes after it leave theirs on the device).
uint32_t sea_pixel_at(float distance, float angle, const std::vector<uint32_t>& px) {
    int x = 0, y = 0;
    program_test::sea_on_frame(distance, angle, width, height, x, y);
    if (x < 0 || y < 0 || x >= width || y >= height || px.size() < static_cast<size_t>(width * height))
        return 0;
    return px[static_cast<size_t>(y) * width + x];
}

void weather_holds(std::string& failures) {
    options.exponential_fog = 1;
    if (!program_test::sail_at_noon_with_weather_windows("weather holds", width, height, true, failures))
        return;
    // The forecast's first blend draws its target.
    run_simulated(2.0f);
    const weather_state forecast = weather_transition.target;

    program_test::pointer_user u{main_loop, failures};
    u.in.move(0.0f, -0.9f);
    main_loop.run_frames(2);
    u.in.press_key(SDL_SCANCODE_W);
    main_loop.run_until([] { return program_test::shown_window(current_weather_dialog) != nullptr; });
    gui_window* w = program_test::shown_window(current_weather_dialog);
    CHECK(w != nullptr);
    if (!w)
        return;
    const int th = static_cast<int>(forecast.time), tm = static_cast<int>((forecast.time - th) * 60.0f);
    char note[64];
    std::snprintf(note, sizeof note, "Moves to the forecast by %02d:%02d", th % 24, tm);
    CHECK(program_test::label(w, "Moves to") == note);
    u.drag_to(program_test::nth_slider(w, 1), 140);
    u.drag_to(program_test::nth_slider(w, 2), 0);
    u.drag_to(program_test::nth_slider(w, 3), 0);
    CHECK(main_loop.run_until([&] { return program_test::label(w, "Wind Speed") == "Wind Speed 28 kt"; }));
    CHECK(main_loop.run_until([&] { return program_test::label(w, "Wave Height") == "Wave Height 0 ft"; }));
    CHECK(main_loop.run_until([&] { return program_test::label(w, "Visibility") == "Visibility 100 m"; }));
    u.in.press_key(SDL_SCANCODE_ESCAPE);
    CHECK(main_loop.run_until([] { return program_test::shown_window(current_weather_dialog) == nullptr; }));

    // The fog at 100 m, in a frame without the boats: the sea there nine
    // tenths the fog colour (e^-2.3), near the boat mostly its own.
    {
        main_loop.run_frames(2);
        const int32_t boats = scene.boat_count;
        scene.boat_count = 0;
        std::vector<uint32_t> px;
        scene.render();
        d3d_device->read_back_buffer(px);
        scene.boat_count = boats;
        const uint32_t fog = fog_color;
        const uint32_t far = sea_pixel_at(100.0f, 0.4f, px), near = sea_pixel_at(12.0f, 0.4f, px);
        CHECK(fog_distance == 100.0f);
        CHECK(program_test::colour_distance(far, fog) <= 0.15f * program_test::colour_distance(near, fog) + 6);
        CHECK(program_test::colour_distance(near, fog) > 30);
    }

    // Five simulated minutes ten times faster (F4 nine times).
    for (int i = 0; i < 9; ++i) {
        u.in.press_key(SDL_SCANCODE_F4);
        main_loop.run_frames(2);
    }
    CHECK(main_loop.run_until([] { return time_scale == 10.0f; }));
    const float wind_set = 14.0f, waves_set = 0.0f, visibility_set = 100.0f;
    CHECK(weather_transition.start.wind_speed == wind_set);
    CHECK(weather_transition.start.wave_height == waves_set);
    CHECK(weather_transition.start.visibility == visibility_set);
    const float start_time = weather_transition.start.time;
    run_simulated(300.0f);
    // The blend from the values set towards the forecast, no further.
    float span = forecast.time - start_time;
    if (span < 0.0f)
        span += 24.0f;
    const float f = span > 0.0f ? std::min(1.0f, std::fabs(time_of_day - start_time) / span) : 1.0f;
    auto near_blend = [&](float now, float set, float target) {
        const float want = set + f * (target - set);
        return std::fabs(now - want) <= 0.02f * std::fabs(target - set) + 1e-3f;
    };
    CHECK(f < 0.5f);
    CHECK(near_blend(wind_speed, wind_set, forecast.wind_speed));
    CHECK(near_blend(*get_wave_height_ptr(), waves_set, forecast.wave_height));
    CHECK(near_blend(visibility, visibility_set, forecast.visibility));

    // The forecast off: the note goes, and what the user sets holds.
    options.use_weather_forecast = 0;
    u.in.press_key(SDL_SCANCODE_W);
    main_loop.run_until([] { return program_test::shown_window(current_weather_dialog) != nullptr; });
    w = program_test::shown_window(current_weather_dialog);
    CHECK(w != nullptr);
    if (!w)
        return;
    CHECK(program_test::label(w, "Moves to").empty());
    u.drag_to(program_test::nth_slider(w, 1), 140);
    u.drag_to(program_test::nth_slider(w, 3), 0);
    u.in.press_key(SDL_SCANCODE_W);  // hidden, not closed
    CHECK(main_loop.run_until([] { return program_test::shown_window(current_weather_dialog) == nullptr; }));
    run_simulated(300.0f);
    CHECK(wind_speed == wind_set);
    CHECK(visibility == visibility_set);
    program_test::close_program();
}

TEST(WeatherHoldsProgram, WindWavesAndVisibilitySetInTheWindowHoldOrMoveToTheForecastAsTheWindowSays) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          weather_holds, true),
              "");
}

}  // namespace
