// A user sets the sea on the start screen before the first cruise, end to
// end through the program's loop from a fresh start (no settings file):
// the boat group's "Weather" button opens the weather window, whose Wave
// Height and Tide Altitude sliders are dragged until they read 8 ft and
// 17 ft, and the Forecast tab's Wave Height until it reads 12 ft. The
// cruise then starts: the weather window and its Forecast tab read the
// same values in the same unit from the same slider positions, and the sea
// is built with them (its wave height and sea level are 8 ft and 17 ft).
// Every input is a mouse or key event pushed through SDL's queue; each run
// in a child process so that the program's globals start clean.
//
// With QX_SEA_SHOTS set to a folder, the weather, forecast and water
// windows are written there as <size>-<screen>-<window>.png, on the start
// screen and in the cruise.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "app/weather_dialogs.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "tests/support/golden.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "windows/start_screen.h"
#include "world/sea.h"

namespace {

program_test::loop main_loop{program_test::on_quit::stop};

using program_test::label;
using program_test::nth_slider;
using program_test::shown_window;

// The number a label shows after its name ("Wave Height 8 ft": 8), or a
// value no slider gives when it shows none.
int label_value(const gui_window* w, const char* name) {
    const std::string text = label(w, name);
    int v = -999;
    if (text.size() > std::strlen(name))
        std::sscanf(text.c_str() + std::strlen(name), "%d", &v);
    return v;
}

// Drags the slider's thumb as a user does until its label reads the value:
// to halves of the travel left (the smallest position whose label reads at
// least the value), then a pixel at a time.
void drag_until_label(program_test::pointer_user& s, gui_window* w, gui_window* slider, const char* name,
                      int wanted) {
    const gui_rect* t = slider ? slider->find_rect_by_kind(kind_horizontal_thumb) : nullptr;
    if (!t || !(t->value_factor > 0) || !(slider->world.m[0][0] > 0)) {
        s.failures += std::string("no slider for ") + name + "\n";
        return;
    }
    const auto drag_to_value = [&](int v) {
        s.drag_thumb(slider, (static_cast<float>(v) + 0.5f) / t->value_factor - t->position_x);
    };
    int low = 0, high = 255;
    while (low < high) {
        const int mid = (low + high) / 2;
        drag_to_value(mid);
        if (label_value(w, name) >= wanted)
            high = mid;
        else
            low = mid + 1;
    }
    drag_to_value(low);
    const float pixel = 1.0f / 320.0f / slider->world.m[0][0];
    for (int i = 0; i < 40 && label_value(w, name) != wanted; ++i)
        s.drag_thumb(slider, label_value(w, name) < wanted ? pixel : -pixel);
    if (label_value(w, name) != wanted)
        s.failures += std::string(name) + " reads \"" + label(w, name) + "\", not " + std::to_string(wanted) + "\n";
}

// With QX_SEA_SHOTS: the screen as drawn, with the windows faded in.
void shoot(const std::string& name, int width, int height) {
    const char* folder = std::getenv("QX_SEA_SHOTS");
    if (!folder || !*folder)
        return;
    for (int32_t i = 1; i <= gui_root.child_count; ++i) {
        gui_root.window_at(i)->alpha = 255.0f;
        gui_root.window_at(i)->fading_in = 0;
    }
    const std::vector<uint32_t> px = program_test::redraw();
    std::filesystem::create_directories(folder);
    testing_support::write_png(std::string(folder) + "/" + std::to_string(width) + "x" + std::to_string(height) +
                                   "-" + name + ".png",
                               px, width, height);
}

// The program's window at width x height, as a user sizes it.
bool open_sized_window(int width, int height, std::string& failures) {
    if (!program_test::open_window("sea", width, height, failures))
        return false;
    if (static_cast<int>(d3d_device->get_viewport().width) != width ||
        static_cast<int>(d3d_device->get_viewport().height) != height) {
        plat::window_set_rect(main_window, 0, 0, width, height, true);
        on_window_resized();
    }
    const gfx::viewport& vp = d3d_device->get_viewport();
    if (static_cast<int>(vp.width) != width || static_cast<int>(vp.height) != height) {
        failures += "the view is not " + std::to_string(width) + " x " + std::to_string(height) + "\n";
        return false;
    }
    return true;
}

struct sliders {
    int wave = -1, tide = -1, forecast_wave = -1;
};

sliders read_sliders(gui_window* weather, gui_window* forecast) {
    sliders v;
    if (weather) {
        v.wave = nth_slider(weather, 2) ? nth_slider(weather, 2)->get_slider_value() : -1;
        v.tide = nth_slider(weather, 7) ? nth_slider(weather, 7)->get_slider_value() : -1;
    }
    if (forecast)
        v.forecast_wave = nth_slider(forecast, 2) ? nth_slider(forecast, 2)->get_slider_value() : -1;
    return v;
}

void set_the_sea_before_the_cruise(int width, int height, std::string& failures) {
    // A fresh start: the settings file is not there yet.
    load_settings(settings_file_name);
    options.show_the_news = 0;
    // The weather set here holds (the forecast does not move it).
    options.use_weather_forecast = 0;
    if (!open_sized_window(width, height, failures))
        return;
    program_test::prepare_loop(false);
    program_test::show_start_screen({register_boat_dialogs, register_weather_dialogs, register_settings_dialogs});
    program_test::pointer_user s{main_loop, failures};
    s.in.w = width;
    s.in.h = height;
    main_loop.run_frames(3);
    const float scale_at_start = world_scale;

    // The boat group: the boat selection (closed) and the "Weather" button.
    int seen = 0;
    for (int32_t k = 1; k <= gui_root.rect_count; ++k)
        if (gui_root.rect_at(k)->kind == kind_picture_button && seen++ == 1)
            s.click_rect(&gui_root, gui_root.rect_at(k));
    main_loop.run_until([] { return shown_window(select_boat_dialog) != nullptr; });
    s.close(shown_window(select_boat_dialog));
    s.click_text(&gui_root, "Weather");
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    gui_window* weather = shown_window(current_weather_dialog);
    if (!weather) {
        failures += "the start screen's Weather button opened nothing\n";
        return;
    }
    drag_until_label(s, weather, nth_slider(weather, 2), "Wave Height", 8);
    drag_until_label(s, weather, nth_slider(weather, 7), "Tide Altitude", 17);
    CHECK(label(weather, "Wave Height") == "Wave Height 8 ft");
    CHECK(label(weather, "Tide Altitude") == "Tide Altitude 17 ft");
    const sliders set_now = read_sliders(weather, nullptr);
    shoot("start-weather", width, height);

    s.click_text(weather, "Forecast");
    main_loop.run_until([] { return shown_window(forecast_dialog) != nullptr; });
    gui_window* forecast = shown_window(forecast_dialog);
    if (!forecast) {
        failures += "the Forecast tab opened nothing\n";
        return;
    }
    drag_until_label(s, forecast, nth_slider(forecast, 2), "Wave Height", 12);
    const int forecast_set = read_sliders(nullptr, forecast).forecast_wave;
    shoot("start-forecast", width, height);
    // Back on the weather tab the values stand as set.
    s.click_text(forecast, "Weather");
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    weather = shown_window(current_weather_dialog);
    CHECK(weather && label(weather, "Wave Height") == "Wave Height 8 ft");
    CHECK(weather && label(weather, "Tide Altitude") == "Tide Altitude 17 ft");
    if (weather)
        s.close(weather);
    // The water window of the setup group, for a look.
    seen = 0;
    for (int32_t k = 1; k <= gui_root.rect_count; ++k)
        if (gui_root.rect_at(k)->kind == kind_picture_button && seen++ == 2)
            s.click_rect(&gui_root, gui_root.rect_at(k));
    main_loop.run_until([] { return shown_window(video_dialog) != nullptr; });
    s.close(shown_window(video_dialog));
    s.click_text(&gui_root, "Graphics");
    CHECK(main_loop.run_until([] { return shown_window(water_settings_dialog) != nullptr; }));
    shoot("start-water", width, height);
    s.close(shown_window(water_settings_dialog));

    // The start button.
    seen = 0;
    for (int32_t k = 1; k <= gui_root.rect_count; ++k)
        if (gui_root.rect_at(k)->kind == kind_picture_button && seen++ == 4)
            s.click_rect(&gui_root, gui_root.rect_at(k));
    if (!main_loop.run_until([] { return !start_screen_up && scene.initialized && scene.own_boat != nullptr; })) {
        failures += "the cruise did not start\n";
        return;
    }
    main_loop.run_frames(5);
    // Every reader of the world scale agreed before the cruise: it was the
    // cruise's from the start.
    CHECK(world_scale == scale_at_start);
    // The sea is built with what was set: 8 ft of waves on a 17 ft tide.
    CHECK(static_cast<int>(scene.sea.wave_height / world_scale) == 8);
    CHECK(static_cast<int>(scene.sea.spectrum_height / world_scale) == 8);
    CHECK(!scene.sea.change.active);
    CHECK(static_cast<int>(scene.sea.sea_level / world_scale) == 17);

    // W: the weather window reads the same, from the same slider positions.
    s.in.move(0.0f, -0.5f * static_cast<float>(height) / 480.0f);
    main_loop.run_frames(2);
    s.in.press_key(SDL_SCANCODE_W);
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    weather = shown_window(current_weather_dialog);
    if (!weather) {
        failures += "W opened no weather window in the cruise\n";
        return;
    }
    CHECK(label(weather, "Wave Height") == "Wave Height 8 ft");
    CHECK(label(weather, "Tide Altitude") == "Tide Altitude 17 ft");
    const sliders sailing = read_sliders(weather, nullptr);
    CHECK(sailing.wave == set_now.wave);
    CHECK(sailing.tide == set_now.tide);
    shoot("cruise-weather", width, height);
    s.click_text(weather, "Forecast");
    main_loop.run_until([] { return shown_window(forecast_dialog) != nullptr; });
    forecast = shown_window(forecast_dialog);
    CHECK(forecast != nullptr);
    if (forecast) {
        CHECK(label(forecast, "Wave Height") == "Wave Height 12 ft");
        CHECK(read_sliders(nullptr, forecast).forecast_wave == forecast_set);
        shoot("cruise-forecast", width, height);
        s.close(forecast);
    }
    // O: the water window, for a look.
    s.in.press_key(SDL_SCANCODE_O);
    CHECK(main_loop.run_until([] { return shown_window(water_settings_dialog) != nullptr; }));
    shoot("cruise-water", width, height);
    program_test::close_program();
}

std::string run_at(int width, int height) {
    return program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                       [&](std::string& failures) {
                                           set_the_sea_before_the_cruise(width, height, failures);
                                       },
                                       true);
}

TEST(SeaBeforeTheCruise, WaveHeightAndTideSetOnTheStartScreenHoldInTheCruise) { EXPECT_EQ(run_at(600, 400), ""); }

TEST(SeaBeforeTheCruise, TheSameAt1280x1024) { EXPECT_EQ(run_at(1280, 1024), ""); }

}  // namespace
