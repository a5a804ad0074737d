// The last cruise end to end through the program's loop. A cruise comes
// back as it was left: a user sails the Demo off the Isle, makes it rain
// ("W", "Rain"), goes to the chase view (F2) and opens the compass panel
// (C); the program ends and keeps the scene as the last cruise. The next
// start's start button sails from it: raining, in the chase view, with the
// compass panel open. And a last cruise whose own boat sails at 999.99 m/s
// (a hostile file) starts at the speed the Demo can reach: a minute later
// the boat, the camera and the map are where they can be, and the cruise
// kept at the end is on the Isle. Each run is a child process, so that the
// program's globals start clean; every input is a mouse or key event pushed
// through SDL's queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/weather_dialogs.h"
#include "boats/boat.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "scene/cruise_file.h"
#include "scene/scene.h"
#include "state/cruise_state.h"
#include "state/weather_state.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "world/floater.h"

namespace {

program_test::loop main_loop{program_test::on_quit::stop};

using program_test::to_gui;

using program_test::shown_window;

// The program as a user starts it: the window, the start screen, and its
// start button (the last cruise when there is one, else the Demo off the
// Isle). False, with a note, when it does not sail.
bool start(gui_events::pusher& in, std::string& failures) {
    if (!program_test::open_window("cruise", 640, 480, failures))
        return false;
    program_test::prepare_loop(false);
    options.show_the_news = 0;
    options.use_weather_forecast = 0;
    program_test::show_start_screen({register_weather_dialogs});
    main_loop.run_frames(3);
    in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    main_loop.run_until([] { return !start_screen_up && scene.own_boat; }, 200);
    CHECK(!start_screen_up);
    CHECK(scene.own_boat != nullptr);
    // The pointer over the sea, where keys go to the scene.
    in.move(0.0f, -0.3f);
    main_loop.run_frames(2);
    return scene.own_boat != nullptr;
}

// Picks a list item with the pointer, scrolling down until it shows.
void choose(gui_events::pusher& in, gui_window* list, const char* text, std::string& failures) {
    for (int tries = 0; list && tries < 12; ++tries) {
        for (int32_t i = 1; i <= list->rect_count; ++i) {
            const gui_rect* r = list->rect_at(i);
            if (r->kind == kind_list_item && r->text && std::strcmp(r->text, text) == 0 && r->flag(flag_shown)) {
                float gx = 0, gy = 0;
                to_gui(list, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2 + r->position_y, gx, gy);
                in.click(gx, gy);
                main_loop.run_frames(3);
                return;
            }
        }
        if (const gui_rect* down = list->find_rect_by_kind(kind_down_arrow)) {
            float gx = 0, gy = 0;
            to_gui(list, (down->x1 + down->x2) / 2, (down->y1 + down->y2) / 2, gx, gy);
            in.click(gx, gy);
            main_loop.run_frames(3);
        }
    }
    failures += std::string("no list item ") + text + "\n";
}

void sail_in_rain_and_end(std::string& failures) {
    gui_events::pusher in;
    if (!start(in, failures))
        return;
    CHECK(rain_intensity == 0.0f);
    CHECK(main_camera.parent == scene.own_boat->eye_frame);  // on board
    in.press_key(SDL_SCANCODE_W);
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    gui_window* weather = shown_window(current_weather_dialog);
    CHECK(weather != nullptr);
    if (weather)
        choose(in, weather->find_window_by_style(style_list), "Rain", failures);
    // The pointer off the weather window, over the sea to its right: the
    // chosen list keeps the key focus, and its letters while the pointer
    // is on its window.
    in.move(0.9f, -0.3f);
    main_loop.run_frames(2);
    in.press_key(SDL_SCANCODE_W);
    CHECK(main_loop.run_until([] { return shown_window(current_weather_dialog) == nullptr; }));
    in.press_key(SDL_SCANCODE_F2);
    CHECK(main_loop.run_until([] { return main_camera.parent == nullptr; }));
    in.press_key(SDL_SCANCODE_C);
    CHECK(main_loop.run_until([] { return open_panel == 2; }));
    CHECK(main_loop.run_until([] { return rain_intensity > 1.0f; }));
    CHECK(is_raining());
    CHECK(main_camera.parent == nullptr);
    // The program's end keeps the scene.
    CHECK(scene.save_cruise(last_cruise_name, last_cruise_description));
    program_test::close_program();
}

void start_again(std::string& failures) {
    gui_events::pusher in;
    if (!start(in, failures))
        return;
    CHECK(main_loop.run_until([] { return rain_intensity > 1.0f; }));
    CHECK(is_raining());
    CHECK(main_camera.parent == nullptr);
    CHECK(main_camera.target == scene.own_boat->eye_frame);  // chasing the own boat
    CHECK(open_panel == 2);
    CHECK(scene.panel_frame.enabled);
    program_test::close_program();
}

bool finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void sail_and_end(std::string& failures) {
    gui_events::pusher in;
    if (!start(in, failures))
        return;
    main_loop.run_frames(3);
    CHECK(scene.save_cruise(last_cruise_name, last_cruise_description));
    program_test::close_program();
}

void start_at_999_and_sail_a_minute(std::string& failures) {
    gui_events::pusher in;
    if (!start(in, failures))
        return;
    CHECK(std::fabs(scene.own_boat->speed) < 150.0f);
    CHECK(std::fabs(scene.own_boat->speed) > 10.0f);
    // 0.3 simulated seconds a frame: the minute takes 200.
    time_scale = 3.0f;
    const float simulated = main_loop.run_seconds(60.0f, 1200);
    CHECK(simulated >= 60.0f);
    const boat& own = *scene.own_boat;
    CHECK(std::isfinite(own.speed));
    CHECK(std::fabs(own.speed) < 150.0f);
    CHECK(finite(own.body_frame->world_position()));
    CHECK(finite(main_camera.world_position()));
    CHECK(std::strcmp(current_scenery, "Isle") == 0);
    CHECK(scene.land.centre_column >= 0 && scene.land.centre_column <= 1023);
    CHECK(scene.land.centre_row >= 0 && scene.land.centre_row <= 1023);
    CHECK(scene.save_cruise(last_cruise_name, last_cruise_description));
    program_test::close_program();
}

TEST(CruiseProgram, ALastCruiseAt999MetresASecondStartsAtTheBoatsReach) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"});
    ASSERT_EQ(program_test::run_in(d, sail_and_end, true), "");
    cruise_file c = parse_cruise(d.read(last_cruise_name));
    ASSERT_EQ(c.own_boat, "Demo");
    c.own_speed = 999.99f;
    std::string text, error;
    ASSERT_TRUE(format_cruise(c, text, error)) << error;
    d.write(last_cruise_name, text);
    EXPECT_EQ(program_test::run_in(d, start_at_999_and_sail_a_minute, true), "");
    const cruise_file kept = parse_cruise(d.read(last_cruise_name));
    EXPECT_EQ(kept.scenery, "Isle");
    ASSERT_TRUE(kept.centre_column && kept.centre_row);
    EXPECT_TRUE(kept.notes.empty());
    ASSERT_TRUE(kept.own_speed);
    EXPECT_LT(std::fabs(*kept.own_speed), 150.0f);
}

TEST(CruiseProgram, ARainyCruiseInChaseViewWithItsPanelOpenComesBackSo) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons", "panels",
                                   "instruments"});
    ASSERT_EQ(program_test::run_in(d, sail_in_rain_and_end, true), "");
    const cruise_file saved = parse_cruise(d.read(last_cruise_name));
    EXPECT_EQ(saved.effects, cruise_rain);
    EXPECT_EQ(saved.camera_on_board, 0);
    EXPECT_EQ(saved.open_panel, 2);
    EXPECT_EQ(program_test::run_in(d, start_again, true), "");
}

}  // namespace
