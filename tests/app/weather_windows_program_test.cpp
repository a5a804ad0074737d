// A user makes it rain at night on 1 March 1990, end to end through the
// program's loop: the start screen's "Weather" button opens the weather
// window; the Demo sails off the Isle with "Use weather forecast"
// off; "Change > Weather" opens the weather window, "Rain + Thunders" is
// chosen from its list, the time slider is dragged to midnight, the "Date"
// tab's sliders are dragged to 1 March 1990, and the date is still there
// after going to the "Weather" tab and back. W and the menu bar's
// "Weather" button show and hide the window.
// Every input is a mouse or key event pushed through SDL's queue. In a
// child process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/weather_dialogs.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"
#include "world/sky.h"
#include "world/weather.h"

namespace {

#define CHECK_TEXT(actual, expected)                                                                       \
    do {                                                                                                   \
        const std::string a_ = (actual);                                                                   \
        if (a_ != (expected))                                                                              \
            failures += std::string("line ") + std::to_string(__LINE__) + ": \"" + a_ + "\" is not \"" +   \
                        (expected) + "\"\n";                                                               \
    } while (0)

program_test::loop main_loop{program_test::on_quit::stop};

using program_test::label;
using program_test::nth_slider;
using program_test::shown_window;


void rain_at_night(std::string& failures) {
    if (!program_test::open_window("weather", 640, 480, failures))
        return;
    list_sceneries();
    list_boats();
    options.use_boat_lod = 0;
    options.show_the_news = 0;
    options.use_weather_forecast = 0;
    frame_sleep_ms = 0;
    // Nothing here looks at the water's pictures.
    reflection_pass_enabled = refraction_pass_enabled = false;
    program_test::show_start_screen({register_weather_dialogs});
    program_test::pointer_user s{main_loop, failures};
    gui_events::pusher& in = s.in;
    main_loop.run_frames(3);
    // On the start screen: the boat group's "Weather" text button opens the
    // window; its close button closes it.
    in.click((-0.949f - 0.248f) / 2, (0.28f + 0.361f) / 2);
    // The boat group also opens the boat selection, over the text buttons:
    // closed first.
    main_loop.run_until([] { return shown_window(select_boat_dialog) != nullptr; });
    if (gui_window* boats = shown_window(select_boat_dialog))
        if (const gui_rect* close = boats->find_rect_by_kind(kind_close_button))
            s.click_rect(boats, close);
    CHECK(main_loop.run_until([] { return shown_window(select_boat_dialog) == nullptr; }));
    in.click(0.6f, -0.6f);
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    if (gui_window* first = shown_window(current_weather_dialog)) {
        CHECK_TEXT(first->find_rect_by_kind(kind_caption)->text, "Current Weather and Time");
        if (const gui_rect* close = first->find_rect_by_kind(kind_close_button))
            s.click_rect(first, close);
        CHECK(main_loop.run_until([] { return shown_window(current_weather_dialog) == nullptr; }));
    } else {
        failures += "the start screen's Weather button opened nothing\n";
    }
    // The start button: the Demo off the Isle.
    in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    CHECK(main_loop.run_until([] { return !start_screen_up && scene.initialized; }));

    // "Change > Weather".
    in.move(-1.0f + 0.24f + 0.12f, 0.96f);
    main_loop.run_frames(3);
    in.click(-1.0f + 0.24f + 0.12f, 0.96f);
    main_loop.run_until([] { return program_test::menu_open(1); });
    gui_window* change = gui_root.child_count > 1 ? gui_root.children[1] : nullptr;
    CHECK(change && change->handler == change_menu);
    if (change && change->rect_count >= 4) {
        const gui_rect* item = change->rects[3];
        CHECK_TEXT(item->text ? item->text : "", "Weather");
        in.click((item->x1 + item->x2) / 2, (item->y1 + item->y2) / 2);
    }
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    gui_window* w = shown_window(current_weather_dialog);
    CHECK(w != nullptr);
    if (!w)
        return;
    CHECK_TEXT(w->find_rect_by_kind(kind_caption)->text, "Current Weather and Time");

    s.choose(w->find_window_by_style(style_list), "Rain + Thunders");
    main_loop.run_until([&] { return label(w, "Visibility") == "Visibility 9500 m"; });
    CHECK_TEXT(label(w, "Visibility"), "Visibility 9500 m");
    CHECK_TEXT(label(w, "Low Clouds"), "Low Clouds 4/8");
    CHECK_TEXT(label(w, "High Clouds"), "High Clouds 0/8");
    CHECK(get_thunder());
    CHECK(rain_intensity > 1.0f);
    CHECK(visibility == 9500.0f);

    // The time slider (the seventh) to its left end.
    s.drag_thumb(nth_slider(w, 6), -2.0f);
    main_loop.run_until([&] { return label(w, "Time of Day") == "Time of Day 00:00"; });
    CHECK_TEXT(label(w, "Time of Day"), "Time of Day 00:00");
    CHECK(time_of_day < 0.05f);

    // The rain falls over the next frames.
    CHECK(main_loop.run_until([] { return is_raining(); }));

    // The "Date" tab: day 60 (1 March) and the year 1990.
    s.click_text(w, "Date");
    main_loop.run_until([] { return shown_window(date_time_dialog) != nullptr; });
    w = shown_window(date_time_dialog);
    CHECK(w != nullptr);
    CHECK(main_loop.run_until([] { return shown_window(current_weather_dialog) == nullptr; }));
    if (!w)
        return;
    s.drag_to(nth_slider(w, 1), 112);
    s.drag_to(nth_slider(w, 0), 42);
    main_loop.run_until([&] { return label(w, "Date") == "Date = 01 / 03 / 1990"; });
    CHECK_TEXT(label(w, "Date"), "Date = 01 / 03 / 1990");
    CHECK_TEXT(label(w, "Year"), "Year = 1990");
    CHECK(std::fabs(day_value - -356.055f) < 1e-3f);
    // The stars slider at its end asks for 1530 stars; the label shows the
    // count the sky's star field keeps.
    CHECK_TEXT(label(w, "Visible Stars"), "Visible Stars");
    s.drag_thumb(nth_slider(w, 3), 2.0f);
    CHECK(main_loop.run_until([] { return get_visible_stars() == 1530; }));
    CHECK(world_sky != nullptr);
    if (world_sky)
        CHECK_TEXT(label(w, "Visible Stars"),
                   "Visible Stars " + std::to_string(std::min(world_sky->stars.star_count, 1530)));

    // "Weather", then "Date" again: still 1 March 1990.
    s.click_text(w, "Weather");
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    w = shown_window(current_weather_dialog);
    CHECK(w != nullptr);
    if (!w)
        return;
    CHECK_TEXT(label(w, "Visibility"), "Visibility 9500 m");
    s.click_text(w, "Date");
    main_loop.run_until([] { return shown_window(date_time_dialog) != nullptr; });
    w = shown_window(date_time_dialog);
    CHECK(w != nullptr);
    CHECK_TEXT(label(w, "Date"), "Date = 01 / 03 / 1990");
    CHECK_TEXT(label(w, "Year"), "Year = 1990");
    sim_date_time t;
    get_sim_date_time(&t);
    CHECK(t.year == 1990 && t.month == 3 && t.day == 1 && t.hour == 0);
    // The close step ran when the tabs were left: the next blend starts
    // from the rain at midnight.
    CHECK(weather_transition.start.rain == 1.0f);
    CHECK(weather_transition.start.visibility == 9500.0f);
    CHECK(weather_transition.start.time < 0.05f);

    // W: the date window closes and the weather window opens; W again hides it.
    in.move(0.0f, -0.97f);
    main_loop.run_frames(2);
    in.press_key(SDL_SCANCODE_W);
    CHECK(main_loop.run_until([] { return shown_window(date_time_dialog) == nullptr; }));
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    w = shown_window(current_weather_dialog);
    CHECK(w != nullptr);
    if (w)
        CHECK_TEXT(label(w, "Time of Day"), "Time of Day 00:00");
    in.press_key(SDL_SCANCODE_W);
    CHECK(main_loop.run_until([] { return shown_window(current_weather_dialog) == nullptr; }));
    // The menu bar's "Weather" picture button shows it again.
    if (const gui_rect* b = gui_root.state[4].rect) {
        const float bx = (b->x1 + b->x2) / 2, by = (b->y1 + b->y2) / 2;
        // The strip shows with the pointer on the bar right of the menu
        // titles, and stays while it moves along the buttons.
        for (float x : {0.9f, 0.9f, 0.15f, 0.0f, -0.3f, bx}) {
            in.move(x, x == 0.9f ? 0.97f : by);
            main_loop.run_frames(2);
        }
        in.click(bx, by);
        CHECK(main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; }));
        // The window now lies over the strip; W hides it.
        in.press_key(SDL_SCANCODE_W);
        CHECK(main_loop.run_until([] { return shown_window(current_weather_dialog) == nullptr; }));
    } else {
        failures += "no strip button\n";
    }
    // Still raining at night after the windows are gone.
    main_loop.run_frames(5);
    CHECK(is_raining());
    CHECK(visibility == 9500.0f);

    program_test::close_program();
}

TEST(WeatherWindowsProgram, AUserMakesItRainAtNightOnFirstMarch1990) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          rain_at_night),
              "");
}

}  // namespace
