// What a user sets through the windows is what the program does, end to
// end through the program's loop with the pointer and the keys: the waves,
// the tide and the underwater fields set on the start screen are the
// values the first cruise sails with; a boat view chosen in its list and
// deleted is gone from views.cfg; a cruise saved under a typed name is
// that name's file; and a press on a window never moves the frozen chase
// camera, nor does a drag's motion outlast its button. Every input is an
// SDL event pushed through the queue. In child processes so that the
// program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings_dialogs.h"
#include "app/weather_dialogs.h"
#include "app/world_boats.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "gui/gui.h"
#include "instruments/nav_map.h"
#include "scene/scene.h"
#include "scenery/land_access.h"
#include "state/land_state.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "windows/cruise_dialogs.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"
#include "world/floater.h"
#include "world/sea_access.h"

namespace fs = std::filesystem;

namespace {

program_test::loop main_loop{program_test::on_quit::stop};

using program_test::label;
using program_test::nth_slider;
using program_test::shown_window;

bool open_start(std::string& failures) {
    if (!program_test::open_window("settings", 640, 480, failures))
        return false;
    program_test::prepare_loop(false);
    options.show_the_news = 0;
    options.use_weather_forecast = 0;
    program_test::show_start_screen({register_boat_dialogs, register_weather_dialogs, register_settings_dialogs});
    main_loop.run_frames(3);
    return true;
}

// ---- the start screen's settings sail with the first cruise

void start_screen_values_sail(std::string& failures) {
    if (!open_start(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    // Nothing of the sea exists yet.
    CHECK(!scene.initialized);

    // The boat group: its text buttons; the boat selection it opens is
    // closed first.
    u.in.click((-0.949f - 0.248f) / 2, (0.28f + 0.361f) / 2);
    main_loop.run_until([] { return shown_window(select_boat_dialog) != nullptr; });
    if (gui_window* boats = shown_window(select_boat_dialog))
        u.click_rect(boats, boats->find_rect_by_kind(kind_close_button));

    // "Weather": the waves and the tide.
    u.in.click(0.6f, -0.6f);
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    gui_window* weather = shown_window(current_weather_dialog);
    CHECK(weather != nullptr);
    gui_window* wave_slider = nth_slider(weather, 2);
    gui_window* tide_slider = nth_slider(weather, 7);
    CHECK(wave_slider && tide_slider);
    if (!wave_slider || !tide_slider)
        return;
    CHECK(wave_slider->get_slider_value() > 0);  // the sea's default waves
    const std::string calm_label = label(weather, "Wave Height");
    u.drag_thumb(wave_slider, 0.3f);
    u.drag_thumb(tide_slider, 0.1f);
    const int32_t wave_at = wave_slider->get_slider_value(), tide_at = tide_slider->get_slider_value();
    const float waves = *get_wave_height_ptr();
    const float tide = *get_sea_level_ptr();
    CHECK(waves > 2.0f);
    CHECK(tide > 1.0f);
    CHECK(label(weather, "Wave Height") != calm_label);
    CHECK(label(weather, "Tide Altitude") != "Tide Altitude 0 ft");
    u.click_rect(weather, weather->find_rect_by_kind(kind_close_button));
    // Shown again from what was stored.
    u.in.click(0.6f, -0.6f);
    main_loop.run_until([] { return shown_window(current_weather_dialog) != nullptr; });
    weather = shown_window(current_weather_dialog);
    CHECK(weather && nth_slider(weather, 2) && nth_slider(weather, 2)->get_slider_value() == wave_at);
    CHECK(weather && nth_slider(weather, 7) && nth_slider(weather, 7)->get_slider_value() == tide_at);
    if (weather)
        u.click_rect(weather, weather->find_rect_by_kind(kind_close_button));

    // "Graphics": the underwater fields show their defaults, then the
    // user's values.
    u.in.click(0.83f, -0.6f);
    main_loop.run_until([] { return shown_window(water_settings_dialog) != nullptr; });
    gui_window* water = shown_window(water_settings_dialog);
    CHECK(water != nullptr);
    // Each slider pulled a little to the left of its default.
    const char* names[] = {"Particles Density", "Plants Density", "Rocks Density", "Rocks Size", "Plants Size"};
    int32_t at[5] = {};
    for (int i = 0; i < 5; ++i) {
        gui_window* s = nth_slider(water, 9 + i);
        CHECK(s && s->get_slider_value() > 0);
        u.drag_thumb(s, -0.05f);
        at[i] = s ? s->get_slider_value() : 0;
        CHECK(label(water, names[i]) != names[i]);
    }
    const int32_t particles = at[0] * 2, plants = at[1] * 2, rocks = at[2] * 2;
    const float rock_size = static_cast<float>(at[3]) * 0.02f, plant_size = static_cast<float>(at[4]) * 0.02f;
    CHECK(particles != 256 && plants != 256 && rocks != 256);
    CHECK(rock_size != 0.5f && plant_size != 4.0f);
    CHECK(get_particles_density() == particles);
    CHECK(get_plants_density() == plants);
    CHECK(get_rocks_density() == rocks);
    CHECK(get_rocks_size() == rock_size);
    CHECK(get_plants_size() == plant_size);
    u.click_rect(water, water ? water->find_rect_by_kind(kind_close_button) : nullptr);

    // Start: the cruise sails with them.
    u.in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    CHECK(main_loop.run_until([] { return !start_screen_up && scene.initialized; }));
    CHECK(scene.sea.wave_height == waves);
    CHECK(scene.sea.sea_level == tide);
    CHECK(get_wave_height_ptr() == &scene.sea.wave_height);
    CHECK(scene.sprinkle.count == particles);
    CHECK(scene.plants.count == plants);
    CHECK(scene.rocks.count == rocks);
    CHECK(scene.rocks.quad_width == rock_size * 2.0f);    // drawn at twice its size
    CHECK(scene.plants.quad_width == plant_size * 0.5f);  // drawn at half its size
    program_test::close_program();
}

TEST(UserSettingsProgram, WavesTideAndFieldsSetOnTheStartScreenSailWithTheFirstCruise) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          start_screen_values_sail),
              "");
}

// ---- boat views, a saved cruise's name, the frozen chase camera

int32_t views_in_file(const char* boat) {
    std::ifstream cfg(fs::path("boats") / boat / "views.cfg");
    int32_t n = -1;
    cfg >> n;
    return n;
}

void sail_from_start(program_test::pointer_user& u) {
    u.in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    main_loop.run_until([] { return !start_screen_up && scene.own_boat != nullptr; });
    main_loop.run_frames(3);  // the cruise's first frames, the menu bar in place
}

void views_deleted_through_the_window(std::string& failures) {
    if (!open_start(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    sail_from_start(u);
    CHECK(scene.own_boat != nullptr);
    if (!scene.own_boat)
        return;
    // "Change > Boats", then its "Views" tab.
    u.menu_item(1, 1);
    main_loop.run_until([] { return shown_window(select_boat_dialog) != nullptr; });
    if (gui_window* select = shown_window(select_boat_dialog))
        u.click_text(select, "Views");
    main_loop.run_until([] { return shown_window(boat_views_dialog) != nullptr; });
    gui_window* views = shown_window(boat_views_dialog);
    CHECK(views != nullptr);
    if (!views)
        return;
    const int32_t before = scene.own_boat->view_count;
    u.click_text(views, "Add position");
    u.click_text(views, "Add position");
    CHECK(main_loop.run_until([&] { return scene.own_boat->view_count == before + 2; }));
    CHECK(views_in_file(scene.own_boat->name) == before + 2);
    // The last row chosen: the eye goes there, the row stays chosen, and
    // "Delete position" deletes it.
    gui_window* list = views->find_window_by_style(style_list);
    const std::string last = "Viewpoint " + std::to_string(before + 1);
    u.choose(list, last.c_str());
    CHECK(main_loop.run_until([&] { return list && list->get_selected_index() == before + 1; }));
    u.click_text(views, "Delete position");
    CHECK(main_loop.run_until([&] { return scene.own_boat->view_count == before + 1; }));
    CHECK(views_in_file(scene.own_boat->name) == before + 1);
    CHECK(list && list->count_items() == before + 1);
    program_test::close_program();
}

TEST(UserSettingsProgram, AViewChosenInItsListAndDeletedIsGoneFromViewsCfg) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          views_deleted_through_the_window),
              "");
}

void cruise_saved_under_the_typed_name(std::string& failures) {
    if (!open_start(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    sail_from_start(u);
    // "Program > Save": the name typed into the field as it opens.
    u.menu_item(0, 2);
    main_loop.run_until([] { return shown_window(save_cruise_dialog) != nullptr; });
    gui_window* save = shown_window(save_cruise_dialog);
    CHECK(save != nullptr);
    if (!save)
        return;
    gui_rect* name = program_test::find_text(save, "Type here", kind_long_text);
    gui_rect* description = program_test::find_text(save, "Description", kind_long_text);
    CHECK(name && description);
    u.click_rect(save, name);
    CHECK(std::string(name->text) == "Type here");  // the prompt shows until a key comes
    u.in.text("T1");
    CHECK(main_loop.run_until([&] { return std::string(name->text) == "T1"; }));
    u.click_rect(save, description);
    u.in.text("Out to the buoy");
    CHECK(main_loop.run_until([&] { return std::string(description->text) == "Out to the buoy"; }));
    u.click_text(save, "Apply");
    CHECK(main_loop.run_until([&] { return !save->visible; }));
    CHECK(main_loop.run_until([] { return fs::exists("T1.def"); }));
    CHECK(fs::exists("T1.pt0"));
    CHECK(!fs::exists("Type hereT1.def"));
    std::ifstream in("T1.def");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CHECK(text.find("Out to the buoy") != std::string::npos);
    CHECK(text.find("Description") == std::string::npos);
    program_test::close_program();
}

TEST(UserSettingsProgram, ACruiseSavedAsT1IsT1Def) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          cruise_saved_under_the_typed_name),
              "");
}

void frozen_chase_camera_follows_only_its_drag(std::string& failures) {
    if (!open_start(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    sail_from_start(u);
    CHECK(scene.own_boat != nullptr);
    if (!scene.own_boat)
        return program_test::close_program();
    // Chase view, frozen.
    u.in.press_key(SDL_SCANCODE_F2);
    CHECK(main_loop.run_until([] { return main_camera.parent == nullptr; }));
    u.in.press_key(SDL_SCANCODE_F12);
    CHECK(main_loop.run_until([] { return time_scale == 0.0f; }));
    CHECK(main_camera.parent == nullptr);
    const float chase = main_camera.orbit_distance;

    // The pointer at the bottom of the screen, then straight onto the
    // strip's first button (the map), pressed and held over several
    // frames: the windows take the press and the camera stays.
    const gui_rect* map_button = gui_root.find_rect_by_kind(kind_push_button);
    CHECK(map_button != nullptr);
    if (!map_button)
        return program_test::close_program();
    float bx = 0, by = 0;
    program_test::to_gui(&gui_root, (map_button->x1 + map_button->x2) / 2, (map_button->y1 + map_button->y2) / 2,
                         bx, by);
    u.in.move(0.0f, -0.95f);
    main_loop.run_frames(3);
    u.in.move(bx, by);
    main_loop.run_frames(3);
    u.in.button(bx, by, true);
    CHECK(main_loop.run_until([] { return gui_took_mouse == 1; }));
    main_loop.run_frames(8);  // held
    CHECK(gui_took_mouse == 1 && boat_took_mouse == 0);
    u.in.button(bx, by, false);
    // The button opened the map; a second press on it closes it again.
    CHECK(main_loop.run_until([] { return shown_window(map_dialog) != nullptr; }));
    main_loop.run_frames(8);
    CHECK(std::fabs(main_camera.orbit_distance - chase) < 1e-4f);
    u.in.click(bx, by);
    CHECK(main_loop.run_until([] { return shown_window(map_dialog) == nullptr; }));

    // A drag on open water brings the camera in while its button is held,
    // and the camera stands still as soon as it is let go. Where the water
    // shows beside the boat depends on the window and on how the boat lay
    // when the view froze: the press goes where the pick ray meets the sea
    // and misses the boat.
    float gx = 0.0f, gy = -0.5f;
    CHECK(program_test::open_water_near(scene.own_boat->body_frame, 640, 480, gx, gy));
    u.in.move(gx, gy);
    main_loop.run_frames(3);
    u.in.button(gx, gy, true);
    main_loop.run_frames(2);
    CHECK(gui_took_mouse == 0 && boat_took_mouse == 0);
    u.in.move(gx, gy + 0.2f);
    CHECK(main_loop.run_until([&] { return main_camera.orbit_distance < chase; }));
    u.in.button(gx, gy + 0.2f, false);
    main_loop.run_frames(1);
    const float released = main_camera.orbit_distance;
    CHECK(released < chase);
    main_loop.run_frames(10);
    CHECK(main_camera.orbit_distance == released);
    program_test::close_program();
}

TEST(UserSettingsProgram, APressOnAWindowNeverMovesTheFrozenChaseCamera) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          frozen_chase_camera_follows_only_its_drag),
              "");
}

}  // namespace
