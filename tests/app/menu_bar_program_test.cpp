// A new user's windows in the program's own loop: the water settings set
// on the start screen are the sea's once sailing starts; every picture
// button of the menu bar's strip and every item of the View menu opens or
// toggles what it names; the strip's hint follows the pointer from button
// to button without a click; the chat button shows the message log with
// the chat line, which starts empty and shows what is typed (pixels read
// back). Runs in a child process so the program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/echo_world.h"
#include "app/gps_world.h"
#include "app/map_world.h"
#include "app/radar_world.h"
#include "app/settings_dialogs.h"
#include "app/status_world.h"
#include "app/weather_dialogs.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/nav_map.h"
#include "instruments/radar.h"
#include "instruments/sights.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"
#include "world/sea.h"

namespace {

constexpr int width = 640, height = 480;

program_test::loop main_loop{program_test::on_quit::drop};

using program_test::to_gui;

using program_test::find_text;

bool click_text(gui_events::pusher& in, const gui_window* w, const char* text) {
    const gui_rect* r = find_text(w, text);
    if (!r)
        return false;
    float gx = 0, gy = 0;
    to_gui(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2, gx, gy);
    in.click(gx, gy);
    main_loop.run_frames(3);
    return true;
}

gui_window* nth_child(const gui_window* w, int32_t style, int nth) {
    for (int32_t i = 1; w && i <= w->child_count; ++i)
        if (w->window_at(i)->style == style && nth-- == 0)
            return w->window_at(i);
    return nullptr;
}

// Drags a slider's thumb past one end of its track.
void drag_to_end(gui_events::pusher& in, const gui_window* slider, bool right) {
    const gui_rect* t = slider ? slider->find_rect_by_kind(kind_horizontal_thumb) : nullptr;
    if (!t)
        return;
    float gx = 0, gy = 0;
    to_gui(slider, (t->x1 + t->x2) / 2 + t->position_x, (t->y1 + t->y2) / 2, gx, gy);
    in.drag(gx, gy, right ? gx + 1.5f : gx - 1.5f, gy, 6);
    main_loop.run_frames(3);
}

using program_test::ch;

// Pixels of a GUI rectangle that pass a colour test.
template <typename Test>
int count_in(const std::vector<uint32_t>& px, float gx1, float gy1, float gx2, float gy2, Test test) {
    int ax = 0, ay = 0, bx = 0, by = 0;
    gui_events::gui_to_pixel(gx1, gy2, width, height, ax, ay);
    gui_events::gui_to_pixel(gx2, gy1, width, height, bx, by);
    int n = 0;
    for (int y = std::max(ay, 0); y < std::min(by, height); ++y)
        for (int x = std::max(ax, 0); x < std::min(bx, width); ++x) {
            const size_t i = static_cast<size_t>(y) * width + static_cast<size_t>(x);
            if (i < px.size() && test(px[i]))
                ++n;
        }
    return n;
}

bool hint_yellow(uint32_t c) { return ch(c, 16) > 180 && ch(c, 8) > 180 && ch(c, 0) < ch(c, 16) - 50; }
bool dark(uint32_t c) { return ch(c, 16) < 90 && ch(c, 8) < 90 && ch(c, 0) < 90; }
bool red(uint32_t c) { return ch(c, 16) > 150 && ch(c, 8) < 80 && ch(c, 0) < 80; }

// The strip at 640 x 480 (ex = ey = 1): button i's middle. The buttons are
// 0.07 ex by 0.08 ey but never smaller than 32 x 24 pixels (their labels'
// dots a pixel at least): 0.1 by 0.1 here.
constexpr float px_w = 2.0f / width, px_h = 2.0f / height;
constexpr float strip_step = 32 * px_w + px_w;
constexpr float strip_top = 1.0f - 0.08f - px_h;
float button_x(int i) { return -1.0f + (static_cast<float>(i) + 0.5f) * strip_step - px_w / 2; }
constexpr float button_y = strip_top - 12 * px_h;

// Shows the strip (the pointer at the top, right of the menu titles, whose
// pull-downs would cover the strip) and clicks button i.
void press_strip(gui_events::pusher& in, int i) {
    in.move(0.9f, 1.0f - 0.04f);
    main_loop.run_frames(1);
    in.move(button_x(i), button_y);
    main_loop.run_frames(1);
    in.click(button_x(i), button_y);
    main_loop.run_frames(2);
}

// Opens the View menu and clicks its item.
bool press_view_item(gui_events::pusher& in, const char* item) {
    const float title_x = -1.0f + 2 * 0.24f + 0.12f, title_y = 1.0f - 0.04f;
    in.move(title_x, title_y);
    main_loop.run_frames(1);
    in.click(title_x, title_y);
    main_loop.run_frames(1);
    gui_window* view = gui_root.child_count > 2 ? gui_root.children[2] : nullptr;
    if (!view || view->handler != view_menu)
        return false;
    const gui_rect* r = find_text(view, item);
    if (!r)
        return false;
    in.move((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
    main_loop.run_frames(1);
    in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
    main_loop.run_frames(2);
    return true;
}

void new_user_session(std::string& failures) {
    if (!program_test::open_window("windows", width, height, failures))
        return;
    list_sceneries();
    list_boats();
    options.use_boat_lod = 0;
    options.show_the_news = 0;
    reflection_pass_enabled = refraction_pass_enabled = false;
    frame_sleep_ms = 0;
    program_test::show_start_screen({register_boat_dialogs, register_weather_dialogs, install_gps_world,
                                     install_echo_world, install_radar_world, register_settings_dialogs,
                                     install_map_world, install_status_world});
    gui_events::pusher in;
    main_loop.run_frames(3);

    // ---- Water settings on the start screen: the boat group, "Graphics".
    in.click((-0.949f - 0.248f) / 2, (0.28f + 0.361f) / 2);
    main_loop.run_until([] {
        const gui_rect* graphics = find_text(&gui_root, "Graphics");
        return graphics && graphics->flag(flag_shown);
    });
    CHECK(click_text(in, &gui_root, "Graphics"));
    main_loop.run_until([] { return program_test::top_window(water_settings_dialog) != nullptr; });
    gui_window* water = program_test::top_window(water_settings_dialog);
    CHECK(water != nullptr);
    CHECK(world_sea == nullptr);
    if (water) {
        // Sliders in build order: bump 0, mesh 1, swelling 2, visibility 3,
        // turbulence 4, red 5, green 6, blue 7, brightness 8.
        drag_to_end(in, nth_child(water, style_horizontal_slider, 0), false);
        drag_to_end(in, nth_child(water, style_horizontal_slider, 2), false);
        drag_to_end(in, nth_child(water, style_horizontal_slider, 8), true);
        CHECK(main_loop.run_until([&] { return find_text(water, "Wave Bump 0%") != nullptr; }));
        CHECK(main_loop.run_until([&] { return find_text(water, "Wave Swelling 0%") != nullptr; }));
        CHECK(main_loop.run_until([&] { return find_text(water, "Sea Brightness 2.50") != nullptr; }));
        // The swatch shows the sea colour a sea would take, not black.
        const gui_rect* swatch = find_text(water, "Sea Color");
        CHECK(swatch && swatch->face.r + swatch->face.g + swatch->face.b > 100);
        gui_root.close_dialog(water_settings_dialog);
        main_loop.run_frames(2);
    }
    // Start (button 5): the sea is built with those values.
    in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    CHECK(main_loop.run_until([] { return !start_screen_up && scene.own_boat; }));
    CHECK(gui_root.handler == menu_bar_dialog);
    CHECK(world_sea != nullptr);
    CHECK(scene.own_boat != nullptr);
    if (!world_sea || !scene.own_boat)
        return;
    CHECK(world_sea->wave_bump == 0.0f);
    CHECK(world_sea->wave_swelling == 0.0f);
    CHECK(std::fabs(world_sea->brightness - 2.50175f) < 1e-4f);
    main_loop.run_frames(3);

    // ---- The strip: what each picture button opens or toggles.
    struct window_button {
        int index;
        dialog_handler handler;
    };
    const window_button windows[] = {
        {0, map_dialog},           {1, gps_dialog},
        {2, radar_dialog},         {3, echo_sounder_dialog},
        {4, current_weather_dialog}, {5, select_boat_dialog},
        {6, water_settings_dialog}, {12, telescope_dialog},
    };
    for (const window_button& b : windows) {
        press_strip(in, b.index);
        if (!main_loop.run_until([&] { return gui_root.is_open(b.handler); }))
            failures += "strip button " + std::to_string(b.index) + " opened nothing\n";
        gui_root.close_dialog(b.handler);
        main_loop.run_frames(1);
    }
    // The sextant closes the telescope it replaces.
    press_strip(in, 12);
    CHECK(main_loop.run_until([] { return gui_root.is_open(telescope_dialog); }));
    press_strip(in, 13);
    CHECK(main_loop.run_until([] { return gui_root.is_open(sextant_dialog); }));
    CHECK(main_loop.run_until([] { return !gui_root.is_open(telescope_dialog); }));
    gui_root.close_dialog(sextant_dialog);
    main_loop.run_frames(2);
    // The panels, as the S, P, D and C keys.
    const int panel_of[4] = {3, 1, 4, 2};
    for (int i = 8; i <= 11; ++i) {
        press_strip(in, i);
        if (!main_loop.run_until([&] { return open_panel == panel_of[i - 8]; }))
            failures += "strip button " + std::to_string(i) + " left panel " + std::to_string(open_panel) + "\n";
    }
    press_strip(in, 11);
    CHECK(main_loop.run_until([] { return open_panel == 0; }));  // the open panel's button closes it
    // The bridge light and the flood light turn on and off.
    const uint8_t bridge = scene.own_boat->light_on, flood = main_camera.light_on;
    press_strip(in, 14);
    CHECK(main_loop.run_until([&] { return scene.own_boat->light_on != bridge; }));
    press_strip(in, 14);
    CHECK(main_loop.run_until([&] { return scene.own_boat->light_on == bridge; }));
    press_strip(in, 15);
    CHECK(main_loop.run_until([&] { return main_camera.light_on != flood; }));
    press_strip(in, 15);
    CHECK(main_loop.run_until([&] { return main_camera.light_on == flood; }));

    // ---- The View menu.
    struct view_case {
        const char* item;
        dialog_handler handler;  // null: a panel
        int32_t panel;
    };
    const view_case views[] = {
        {"Compass", nullptr, 2},       {"Panel", nullptr, 1},
        {"Sails", nullptr, 3},         {"Ballast", nullptr, 4},
        {"GPS", gps_dialog, 0},        {"Map", map_dialog, 0},
        {"Radar", radar_dialog, 0},    {"Echosound", echo_sounder_dialog, 0},
        {"Telescope", telescope_dialog, 0}, {"Sextant", sextant_dialog, 0},
    };
    for (const view_case& v : views) {
        if (!press_view_item(in, v.item)) {
            failures += std::string("no View item ") + v.item + "\n";
            continue;
        }
        if (v.handler) {
            if (!main_loop.run_until([&] { return gui_root.is_open(v.handler); }))
                failures += std::string("View > ") + v.item + " opened nothing\n";
            // Closed again: an open window would lie over the menu's items.
            gui_root.close_dialog(v.handler);
        } else if (!main_loop.run_until([&] { return open_panel == v.panel; })) {
            failures += std::string("View > ") + v.item + " left panel " + std::to_string(open_panel) + "\n";
        }
        main_loop.run_frames(2);
    }
    select_panel(0);
    main_loop.run_frames(3);

    // ---- The hint follows the pointer over three buttons, no click.
    in.move(0.9f, 1.0f - 0.04f);
    main_loop.run_frames(2);
    int text_pixels[3] = {0, 0, 0};
    const int hinted[3] = {0, 5, 3};  // "Map", "Boats", "Echosound"
    float last_x = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float x = button_x(hinted[k]);
        in.move(x, button_y);
        // The box from (x, y - 0.13) to (x + 0.2, y - 0.07): pale yellow at
        // its left end, the hint's text in its middle.
        std::vector<uint32_t> px;
        int box = 0;
        main_loop.run_until([&] {
            px = program_test::redraw();
            box = count_in(px, x + 0.005f, button_y - 0.125f, x + 0.03f, button_y - 0.075f, hint_yellow);
            return box >= 40;
        });
        if (box < 40)
            failures += "no hint box at button " + std::to_string(hinted[k]) + " (" + std::to_string(box) + ")\n";
        text_pixels[k] = count_in(px, x, button_y - 0.13f, x + 0.2f, button_y - 0.07f, dark);
        if (k > 0) {
            const int old = count_in(px, last_x + 0.005f, button_y - 0.125f, last_x + 0.03f, button_y - 0.075f,
                                     hint_yellow);
            if (old > 10 && std::fabs(last_x - x) > 0.25f)
                failures += "the hint stayed at the previous button\n";
        }
        last_x = x;
    }
    // Three names, three lettering: "Echosound" has the most ink.
    CHECK(text_pixels[0] > 0);
    CHECK(text_pixels[2] > text_pixels[0]);

    // ---- Chat: a field's text never reaches the chat line; the button
    // shows the log with the chat line, empty; typed text shows in red.
    plat::copy_bounded(chat_text, "Type here");  // what a field once left there
    in.move(0.0f, -0.3f);
    main_loop.run_frames(2);
    press_strip(in, 7);
    CHECK(main_loop.run_until([] { return chat_mode == 1; }));
    CHECK(show_message_log == 1);
    CHECK(gui_input.text_entry == 1);
    CHECK(std::string(chat_text).empty());
    in.move(0.0f, -0.3f);
    main_loop.run_frames(2);
    const float chat_y1 = -0.98f, chat_y2 = -0.98f + 0.08f;
    const std::vector<uint32_t> empty_line = program_test::redraw();
    const int before = count_in(empty_line, -0.95f, chat_y1, 0.5f, chat_y2, red);
    in.text("ahoy sailors");
    CHECK(main_loop.run_until([] { return std::string(chat_text) == "ahoy sailors"; }));
    CHECK(open_panel == 0);  // the typed "s" went to the chat, not to the sails key
    const std::vector<uint32_t> typed = program_test::redraw();
    const int after = count_in(typed, -0.95f, chat_y1, 0.5f, chat_y2, red);
    if (after < before + 60)
        failures += "the typed chat is not visible: " + std::to_string(before) + " -> " + std::to_string(after) +
                    " red pixels\n";
    in.press_key(SDL_SCANCODE_RETURN);
    CHECK(main_loop.run_until([] { return std::strstr(message_log[0], "me - ahoy sailors") != nullptr; }));
    CHECK(std::string(chat_text).empty());
    // The button again: the chat ends, the log stays.
    press_strip(in, 7);
    CHECK(main_loop.run_until([] { return chat_mode == 0; }));
    CHECK(show_message_log == 1);

    program_test::close_program();
}

TEST(MenuBarProgram, WaterOnTheStartScreenThenEveryStripButtonViewItemHintAndChat) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"},
        new_user_session);
    EXPECT_EQ(failures, "");
}

}  // namespace
