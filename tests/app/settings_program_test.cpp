// A user tunes the settings on the start screen and finds them after a
// restart: the real loop with the program's window, device, sound and
// speech, driven by pointer events through SDL's queue; the settings file
// is read at start and written at the end as the program does. Each run in
// a child process so that the program's globals start clean. Also: the
// video window's "Render Inside window" switches the device's presentation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/status_line.h"
#include "platform/gl_context.h"
#include "scenery/catalog.h"
#include "windows/menu_bar.h"
#include "windows/news.h"
#include "windows/start_screen.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

program_test::loop main_loop{program_test::on_quit::stop};

using program_test::to_gui;

using program_test::find_text;

gui_window* nth_child(const gui_window* w, int32_t style, int nth) {
    for (int32_t i = 1; w && i <= w->child_count; ++i)
        if (w->window_at(i)->style == style && nth-- == 0)
            return w->window_at(i);
    return nullptr;
}

std::string field(const gui_window* dd) {
    const gui_rect* f = dd ? dd->rect_at(1) : nullptr;
    return f && f->text ? f->text : "";
}

std::string label_starting(const gui_window* w, const char* name) {
    for (int32_t i = 1; w && i <= w->rect_count; ++i) {
        const gui_rect* r = w->rect_at(i);
        if (r->kind == kind_label && r->text && std::strncmp(r->text, name, std::strlen(name)) == 0)
            return r->text;
    }
    return "";
}

bool box_on(const gui_window* w, const char* text) {
    const gui_rect* r = find_text(w, text);
    return r && r->flag(flag_on);
}

// As start-up does: the settings file, the window and device, sound,
// speech, the windows on the start screen.
bool start_program(std::string& failures) {
    load_settings(settings_file_name);
    // The news (on in the default settings) from a local port where nothing
    // answers, never from outside.
    plat::copy_bounded(news_page_url, "http://127.0.0.1:9/qx_news.htm");
    if (!plat::video_init()) {
        failures += "no video\n";
        return false;
    }
    windowed = 1;
    display_settings.width = 640;
    display_settings.height = 480;
    main_window = plat::create_window("settings", 0, 0, 640, 480, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return false;
    }
    sound_init(main_window);
    speech_init();
    program_test::show_start_screen({register_boat_dialogs, register_settings_dialogs});
    main_loop.run_frames(3);
    return true;
}

void end_program() {
    shutdown_news();
    program_test::close_program([] {
        sound_shutdown();
        save_settings(settings_file_name);
    });
}

const char* speech_box_text() {
    return speech_available ? "Play speech when required" : "Speech driver is not installed ";
}

void tune_settings(std::string& failures) {
    if (!start_program(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    // Start-screen button 3: the setup texts and the video window.
    u.in.click((-0.941f - 0.517f) / 2, (0.035f + 0.116f) / 2);
    main_loop.run_until([] { return program_test::top_window(video_dialog) != nullptr; });
    gui_window* video = program_test::top_window(video_dialog);
    CHECK(video != nullptr);
    CHECK(box_on(video, "Show The News"));
    u.click_text(video, "Show The News");
    u.click_text(video, "Accept");
    CHECK(main_loop.run_until([&] { return program_test::top_window(video_dialog) == nullptr; }));
    CHECK(main_loop.run_until([&] { return options.show_the_news == 0; }));

    u.click_text(&gui_root, "Sound");
    main_loop.run_until([] { return program_test::top_window(sound_dialog) != nullptr; });
    gui_window* sound = program_test::top_window(sound_dialog);
    CHECK(sound != nullptr);
    if (sound) {
        u.drag_thumb(nth_child(sound, style_horizontal_slider, 0), -1.5f);
        CHECK(main_loop.run_until([&] { return wind_volume == -2550; }));
        u.click_text(sound, speech_box_text());
        CHECK(main_loop.run_until([&] { return options.play_speech == 0; }));
    }

    u.click_text(&gui_root, "Graphics");
    main_loop.run_until([] { return program_test::top_window(water_settings_dialog) != nullptr; });
    gui_window* water = program_test::top_window(water_settings_dialog);
    CHECK(water != nullptr);
    if (water) {
        u.click_text(water, "Best speed");
        CHECK(main_loop.run_until([&] { return field(nth_child(water, style_drop_down, 0)) == "Shaded"; }));
        CHECK(main_loop.run_until([&] { return field(nth_child(water, style_drop_down, 1)) == "Simple"; }));
        CHECK(!box_on(water, "See sun rays"));
        CHECK(!box_on(water, "See sand"));
        u.click_text(water, "Others");
    }
    CHECK(main_loop.run_until([&] { return program_test::top_window(water_settings_dialog) == nullptr; }));
    main_loop.run_until([] { return program_test::top_window(land_settings_dialog) != nullptr; });
    gui_window* land = program_test::top_window(land_settings_dialog);
    CHECK(land != nullptr);
    if (land) {
        // The sliders in order: area, visibility, gust rate, direction,
        // speed, CPU load.
        u.drag_thumb(nth_child(land, style_horizontal_slider, 5), 1.5f);
        CHECK(main_loop.run_until([&] { return label_starting(land, "CPU Load") == "CPU Load 100%"; }));
        CHECK(frame_sleep_ms == 0);
        u.click_text(land, "Mip Mapping");
        CHECK(main_loop.run_until([&] { return options.mip_mapping == 0; }));
        // Its close button: the window lies over the quit button.
        u.close(land);
        CHECK(main_loop.run_until([&] { return land->visible == 0; }));
    }
    // The quit button (button 6) and "Yes".
    u.in.click((-0.967f - 0.764f) / 2, (-0.873f - 0.792f) / 2);
    main_loop.run_until([] { return program_test::top_window(quit_dialog) != nullptr; });
    if (gui_window* quit = program_test::top_window(quit_dialog))
        u.click_text(quit, "Yes");
    CHECK(main_loop.run_until([&] { return program_quitting(); }));
    end_program();
}

void find_them_again(std::string& failures) {
    if (!start_program(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    u.in.click((-0.941f - 0.517f) / 2, (0.035f + 0.116f) / 2);
    main_loop.run_until([] { return program_test::top_window(video_dialog) != nullptr; });
    gui_window* video = program_test::top_window(video_dialog);
    CHECK(video != nullptr);
    CHECK(!box_on(video, "Show The News"));
    u.click_text(video, "Cancel");
    CHECK(main_loop.run_until([&] { return program_test::top_window(video_dialog) == nullptr; }));
    u.click_text(&gui_root, "Sound");
    main_loop.run_until([] { return program_test::top_window(sound_dialog) != nullptr; });
    gui_window* sound = program_test::top_window(sound_dialog);
    CHECK(sound != nullptr);
    const gui_window* wind = nth_child(sound, style_horizontal_slider, 0);
    CHECK(wind && wind->get_slider_value() == 0);
    CHECK(!box_on(sound, speech_box_text()));
    u.click_text(&gui_root, "Graphics");
    main_loop.run_until([] { return program_test::top_window(water_settings_dialog) != nullptr; });
    gui_window* water = program_test::top_window(water_settings_dialog);
    CHECK(water != nullptr);
    // The underwater choice and the two boxes come from the settings file;
    // the sea surface passes come back with the last cruise.
    CHECK(field(nth_child(water, style_drop_down, 1)) == "Simple");
    CHECK(!box_on(water, "See sun rays"));
    CHECK(!box_on(water, "See sand"));
    if (water)
        u.click_text(water, "Others");
    main_loop.run_until([] { return program_test::top_window(land_settings_dialog) != nullptr; });
    gui_window* land = program_test::top_window(land_settings_dialog);
    CHECK(land != nullptr);
    const gui_window* cpu = nth_child(land, style_horizontal_slider, 5);
    CHECK(cpu && cpu->get_slider_value() >= 254);
    CHECK(!box_on(land, "Mip Mapping"));
    CHECK(!box_on(land, "Sync reflections"));
    end_program();
}

using testing_support::lines_of;

TEST(SettingsProgram, TunedOnTheStartScreenAndFoundAfterARestart) {
    testing_support::temp_dir d;
    // The default settings file.
    EXPECT_EQ(program_test::run_in(d, [&](std::string&) { save_settings(settings_file_name); }, true), "");
    const std::vector<std::string> defaults = lines_of(d.read("qx.ini"));
    ASSERT_EQ(defaults.size(), 186u);
    EXPECT_EQ(program_test::run_in(d, tune_settings, true), "");
    const std::vector<std::string> lines = lines_of(d.read("qx.ini"));
    ASSERT_EQ(lines.size(), 186u);
    // Value k is line k (the tag is line 0).
    struct expected {
        int value;
        const char* text;
    };
    for (expected e : {expected{184, "0"}, {12, "-2550"}, {8, "0"}, {16, "0"}, {17, "0"}, {24, "0"}, {43, "0"},
                       {49, "0"}, {10, "0"}, {21, "0"}})
        EXPECT_EQ(lines[static_cast<size_t>(e.value)], e.text) << "value " << e.value;
    // They were not so before.
    for (int k : {184, 12, 16, 17, 24, 43, 49, 10, 21})
        EXPECT_NE(defaults[static_cast<size_t>(k)], lines[static_cast<size_t>(k)]) << "value " << k;
    EXPECT_EQ(program_test::run_in(d, find_them_again, true), "");
}

// "Render Inside window" off and "Accept": the display switch request
// presents full screen; on again: in a window.
void switch_window_mode(std::string& failures) {
    if (!plat::video_init()) {
        failures += "no video\n";
        return;
    }
    windowed = 1;
    display_settings = display_mode{640, 480, 0, format_r5g6b5};
    main_window = plat::create_window("video", 0, 0, 640, 480, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return;
    }
    gui_root.init();
    register_boat_dialogs();
    register_settings_dialogs();
    gui_root.set_handler(start_screen_dialog);
    frame_sleep_ms = 0;
    messages_enabled = true;
    program_test::pointer_user u{main_loop, failures};
    for (bool inside : {false, true}) {
        // The pointer where the view now spans.
        u.in.w = static_cast<int>(d3d_device->get_viewport().width);
        u.in.h = static_cast<int>(d3d_device->get_viewport().height);
        gui_root.open_dialog(video_dialog);
        main_loop.run_until([] { return program_test::top_window(video_dialog) != nullptr; });
        gui_window* v = program_test::top_window(video_dialog);
        CHECK(v != nullptr);
        if (!v)
            break;
        gui_rect* box = find_text(v, "Render Inside window");
        CHECK(box && box->flag(flag_on) == !inside);
        u.click_rect(v, box);
        CHECK(main_loop.run_until([&] { return box && box->flag(flag_on) == inside; }));
        u.click_text(v, "Accept");
        CHECK(main_loop.run_until([&] {
            return program_test::top_window(video_dialog) == nullptr && present_parameters.windowed == inside;
        }));
        CHECK(dialog_requests.fullscreen_toggle == 0);
        CHECK(windowed == (inside ? 1 : 0));
    }
    gui_root.release_fonts();
    release_d3d();
    plat::destroy_window(main_window);
    main_window = nullptr;
}

TEST(SettingsProgram, RenderInsideWindowSwitchesThePresentation) {
    testing_support::temp_dir d;
    EXPECT_EQ(program_test::in_child(switch_window_mode, d.file("report.txt"), true), "");
}

// ---- in a cruise ----

std::vector<uint32_t> frame_pixels(gui_events::pusher& in) {
    // The pointer away from the menu strip, which it would show.
    in.move(0.0f, -0.5f);
    main_loop.run_frames(5);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    plat::gl_drawable_size(w, h);
    plat::gl_read_pixels(0, 0, w, h, px);
    return px;
}

// Pixels whose colour differs by more than a few steps in some channel.
// Pixels that differ between two frames, leaving out the status line's
// band along the bottom (its frame rate and clock change by themselves).
size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size())
        return a.size() + b.size();
    int w = 0, h = 0;
    plat::gl_drawable_size(w, h);
    const size_t status_band = static_cast<size_t>(std::max(w, 0)) * 24;  // rows read from the bottom
    size_t n = 0;
    for (size_t i = status_band; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int ca = static_cast<int>((a[i] >> shift) & 0xFF), cb = static_cast<int>((b[i] >> shift) & 0xFF);
            if (std::abs(ca - cb) > 6) {
                ++n;
                break;
            }
        }
    return n;
}

// The Options menu's items, as its pull-down holds them.
enum options_item { item_video = 1, item_sound = 2, item_graphics = 4 };

// Picks a drop-down's row with the pointer: its arrow opens the list.
void pick(program_test::pointer_user& u, gui_window* dd, const char* row) {
    const gui_rect* f = dd ? dd->find_rect_by_kind(kind_down_arrow) : nullptr;
    if (!f)
        return;
    float gx = 0, gy = 0;
    to_gui(dd, (f->x1 + f->x2) / 2, (f->y1 + f->y2) / 2, gx, gy);
    u.in.click(gx, gy);
    main_loop.run_frames(3);
    gui_window* list = dd->last_window();
    const gui_rect* item = find_text(list, row);
    const gui_rect* area = list ? list->find_rect_by_kind(kind_list_area) : nullptr;
    // Scrolled into the list's area with its arrows.
    for (int i = 0; item && area && i < 10; ++i) {
        const bool above = item->y2 + item->position_y > area->y2 + 0.001f;
        const bool below = item->y1 + item->position_y < area->y1 - 0.001f;
        if (!above && !below)
            break;
        const gui_rect* arrow = list->find_rect_by_kind(above ? kind_up_arrow : kind_down_arrow);
        if (!arrow)
            break;
        to_gui(list, (arrow->x1 + arrow->x2) / 2, (arrow->y1 + arrow->y2) / 2, gx, gy);
        u.in.click(gx, gy);
        main_loop.run_frames(2);
    }
    if (list)
        u.choose(list, row);
}

void settings_in_a_cruise(std::string& failures) {
    if (!program_test::open_window("cruise", 640, 480, failures))
        return;
    list_sceneries();
    list_boats();
    options.use_boat_lod = 0;
    options.show_the_news = 0;
    frame_sleep_ms = 0;
    program_test::show_start_screen({register_boat_dialogs, register_settings_dialogs});
    program_test::pointer_user u{main_loop, failures};
    main_loop.run_frames(3);
    u.in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);  // start
    CHECK(main_loop.run_until([&] { return scene.initialized && gui_root.handler == menu_bar_dialog; }));
    // Options > Video and Sound open their windows in a cruise too.
    u.menu_item(4, item_video);
    CHECK(main_loop.run_until([&] { return program_test::top_window(video_dialog) != nullptr; }));
    if (gui_window* v = program_test::top_window(video_dialog))
        u.click_text(v, "Cancel");
    CHECK(main_loop.run_until([&] { return program_test::top_window(video_dialog) == nullptr; }));
    u.menu_item(4, item_sound);
    CHECK(main_loop.run_until([&] { return program_test::top_window(sound_dialog) != nullptr; }));
    u.close(program_test::top_window(sound_dialog));
    // The world stands still: two frames in a row are the same picture.
    // The harbour's radio messages would come and go in the pictures.
    time_scale = 0.0f;
    scene.land.radio.clear();
    reset_status_line();
    CHECK(reflection_pass_enabled && refraction_pass_enabled);
    main_loop.run_frames(5);
    const std::vector<uint32_t> both = frame_pixels(u.in);
    main_loop.run_frames(3);
    const std::vector<uint32_t> both_again = frame_pixels(u.in);
    const size_t still = differing(both, both_again);
    // Options > Graphics: the water page; "Shaded" and back.
    u.menu_item(4, item_graphics);
    main_loop.run_until([] { return program_test::top_window(water_settings_dialog) != nullptr; });
    gui_window* water = program_test::top_window(water_settings_dialog);
    CHECK(water != nullptr && water->visible);
    pick(u, nth_child(water, style_drop_down, 0), "Shaded");
    // Its "Boat" tab brings the boat page in its place, whose "Others" tab
    // brings the land page.
    if (water)
        u.click_text(water, "Boat");
    CHECK(main_loop.run_until([&] { return program_test::top_window(water_settings_dialog) == nullptr; }));
    main_loop.run_until([] { return program_test::top_window(boat_settings_dialog) != nullptr; });
    gui_window* boat = program_test::top_window(boat_settings_dialog);
    CHECK(boat != nullptr);
    if (boat)
        u.click_text(boat, "Others");
    CHECK(main_loop.run_until([&] { return program_test::top_window(boat_settings_dialog) == nullptr; }));
    main_loop.run_until([] { return program_test::top_window(land_settings_dialog) != nullptr; });
    gui_window* land = program_test::top_window(land_settings_dialog);
    CHECK(land != nullptr);
    u.close(land);
    main_loop.run_frames(5);
    const std::vector<uint32_t> shaded = frame_pixels(u.in);
    const size_t changed = differing(both, shaded);
    // Back to both passes: the first picture again.
    u.menu_item(4, item_graphics);
    main_loop.run_until([] { return program_test::top_window(water_settings_dialog) != nullptr; });
    water = program_test::top_window(water_settings_dialog);
    CHECK(water != nullptr);
    pick(u, nth_child(water, style_drop_down, 0), "Reflect+Refract");
    CHECK(main_loop.run_until([&] { return reflection_pass_enabled && refraction_pass_enabled; }));
    u.close(water);
    // The status line's timed lines (the windows' texts) are cleared before
    // the picture is compared, as for the first one.
    main_loop.run_frames(2);
    reset_status_line();
    main_loop.run_frames(3);
    CHECK(status_timed_line(0, tick_ms) == nullptr && status_timed_line(1, tick_ms) == nullptr);
    const size_t back = differing(both, frame_pixels(u.in));
    CHECK(back < both.size() / 1000);
    // Shaded water: the sea's pixels (some 2 % of this view from the boat).
    CHECK(still < both.size() / 1000);
    CHECK(changed > both.size() / 100);
    if (!(changed > both.size() / 100) || !(still < both.size() / 1000))
        failures += "still " + std::to_string(still) + " changed " + std::to_string(changed) + " of " +
                    std::to_string(both.size()) + "\n";
    program_test::close_program();
}

TEST(SettingsProgram, InACruiseTheMenusOpenThePagesAndShadedWaterLooksDifferent) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          settings_in_a_cruise, true),
              "");
}

}  // namespace
