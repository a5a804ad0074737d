// Every drop-down of the program's windows, end to end through the
// program's loop: each window that holds drop-downs (the water and the land
// settings, the boat selection, the joystick axes) is opened from the start
// screen as a user opens it, built with each row of each of its drop-downs
// chosen (chosen with the pointer, the window closed and opened again),
// and every row of the drop-down is then reached with the pointer: the
// list opened with its arrow, scrolled with its arrows or with its bar
// where the rows are drawn, and the row clicked where it is drawn. Every
// input is a mouse event pushed through SDL's queue; each window in a
// child process so that the program's globals start clean.
//
// With QX_DROP_DOWN_SHOTS set to a folder, each window's first drop-down is
// drawn open, as built with its last row chosen (where the window builds
// with the choice), into <folder>/<size>-<window>.png.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "devices/controllers.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/gl_context.h"
#include "platform/joystick.h"
#include "platform/window.h"
#include "tests/support/golden.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "windows/input_dialogs.h"
#include "windows/start_screen.h"

namespace {

program_test::loop main_loop{program_test::on_quit::stop};

using program_test::to_gui;

// The n-th (from 0) child of w of the style.
gui_window* nth_child(const gui_window* w, int32_t style, int nth) {
    for (int32_t i = 1; w && i <= w->child_count; ++i)
        if (w->window_at(i)->style == style && nth-- == 0)
            return w->window_at(i);
    return nullptr;
}

std::vector<gui_rect*> rows_of(const gui_window* list) {
    std::vector<gui_rect*> rows;
    for (int32_t i = 1; list && i <= list->rect_count; ++i)
        if (list->rect_at(i)->kind == kind_list_item)
            rows.push_back(list->rect_at(i));
    return rows;
}

std::string shown_rows(const gui_window* list) {
    std::string s;
    for (const gui_rect* r : rows_of(list))
        s += r->flag(flag_shown) ? '1' : '0';
    return s;
}

std::string field(const gui_window* dd) {
    const gui_rect* f = dd ? dd->rect_at(1) : nullptr;
    return f && f->text ? f->text : "";
}

struct user {
    std::string& failures;
    gui_events::pusher in{};

    // A click at a point of w's own units, where the window is drawn.
    // Whether a point of w's own units is drawn on the screen.
    bool on_screen(const gui_window* w, float x, float y) const {
        float gx = 0, gy = 0;
        to_gui(w, x, y, gx, gy);
        int px = 0, py = 0;
        gui_events::gui_to_pixel(gx, gy, in.w, in.h, px, py);
        return px >= 0 && py >= 0 && px < in.w && py < in.h;
    }
    void click_at(const gui_window* w, float x, float y) {
        // A user reaches only what is drawn on the screen.
        if (!on_screen(w, x, y))
            failures += "a click off the screen\n";
        float gx = 0, gy = 0;
        to_gui(w, x, y, gx, gy);
        in.click(gx, gy);
        main_loop.run_frames(2);
    }
    void click(const gui_window* w, const gui_rect* r, float dy = 0.0f) {
        if (!w || !r) {
            failures += "no window or control to click\n";
            return;
        }
        click_at(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2 + dy);
    }
    void click_text(const gui_window* w, const char* text) {
        const gui_rect* r = program_test::find_text(w, text);
        if (!r)
            failures += std::string("no ") + text + "\n";
        click(w, r);
    }
    void close(const gui_window* w) { click(w, w ? w->find_rect_by_kind(kind_close_button) : nullptr); }

    // Reaches row `target` of the drop-down as a user does: the list
    // opened with the drop-down's arrow, then pressed (its arrows, or its
    // bar between the thumb and the arrow) until the row is drawn, each
    // press bringing rows in; the row clicked where it is drawn. Whether
    // the drop-down then shows the row.
    bool reach(gui_window* dd, int target, bool bar, const std::string& where) {
        gui_window* list = dd ? dd->last_window() : nullptr;
        const std::vector<gui_rect*> rows = rows_of(list);
        if (!list || target >= static_cast<int>(rows.size())) {
            failures += where + ": no list\n";
            return false;
        }
        if (!list->visible)
            click(dd, dd->find_rect_by_kind(kind_down_arrow));
        if (!main_loop.run_until([&] { return list->visible != 0; })) {
            failures += where + ": the drop-down's arrow does not open its list\n";
            return false;
        }
        const gui_rect* row = rows[static_cast<size_t>(target)];
        const gui_rect* area = list->find_rect_by_kind(kind_list_area);
        const gui_rect* thumb = list->find_rect_by_kind(kind_vertical_thumb);
        for (size_t presses = 0; presses <= rows.size() && !row->flag(flag_shown); ++presses) {
            const bool up = row->y2 + row->position_y > area->y2;
            const gui_rect* arrow = list->find_rect_by_kind(up ? kind_up_arrow : kind_down_arrow);
            const std::string before = shown_rows(list);
            const float x = (thumb->x1 + thumb->x2) / 2;
            if (bar) {
                const float edge = (up ? thumb->y2 : thumb->y1) + thumb->position_y;
                click_at(list, x, (edge + (up ? arrow->y1 : arrow->y2)) / 2);
            } else {
                click_at(list, x, (arrow->y1 + arrow->y2) / 2);
            }
            if (!main_loop.run_until([&] { return shown_rows(list) != before; })) {
                failures += where + ": a press on the list's " + (bar ? "bar" : "arrow") + " brings no row in (rows " +
                            before + ")\n";
                return false;
            }
        }
        if (!row->flag(flag_shown)) {
            failures += where + ": the row stays out of reach (rows " + shown_rows(list) + ")\n";
            return false;
        }
        // The whole row is drawn on the screen.
        for (float x : {row->x1, row->x2})
            for (float y : {row->y1, row->y2})
                if (!on_screen(list, x, y + row->position_y)) {
                    failures += where + ": the row is drawn past the screen's edge\n";
                    return false;
                }
        const std::string text = row->text ? row->text : "";
        click(list, row, row->position_y);
        if (!main_loop.run_until([&] { return !list->visible && field(dd) == text; })) {
            failures += where + ": a click on the row leaves \"" + field(dd) + "\"\n";
            return false;
        }
        return true;
    }
};

// The program's window at width x height (as a user sizes it), the
// settings as a fresh start reads them, the start screen with the
// program's windows.
bool start_program(int width, int height, std::string& failures) {
    load_settings(settings_file_name);
    options.show_the_news = 0;
    if (!program_test::open_window("drop-downs", width, height, failures))
        return false;
    if (static_cast<int>(d3d_device->get_viewport().width) != width ||
        static_cast<int>(d3d_device->get_viewport().height) != height) {
        plat::window_set_rect(main_window, 0, 0, width, height, true);
        on_window_resized();
    }
    init_input(true);
    program_test::prepare_loop(false);
    program_test::show_start_screen({register_boat_dialogs, register_settings_dialogs});
    main_loop.run_frames(3);
    return true;
}

// Start-screen picture button i (0-based), where it is drawn.
void picture_button(user& u, int i) {
    int seen = 0;
    for (int32_t k = 1; k <= gui_root.rect_count; ++k)
        if (gui_root.rect_at(k)->kind == kind_picture_button && seen++ == i) {
            u.click(&gui_root, gui_root.rect_at(k));
            return;
        }
    u.failures += "no picture button " + std::to_string(i) + "\n";
}

// "Options" (the setup group), its video window closed again, then one of
// the group's text buttons.
void setup_button(user& u, const char* text) {
    picture_button(u, 2);
    main_loop.run_until([] { return program_test::shown_window(video_dialog) != nullptr; });
    u.close(program_test::shown_window(video_dialog));
    u.click_text(&gui_root, text);
}

// The window with the handler once it shows (null when it never does).
gui_window* once_shown(dialog_handler h) {
    main_loop.run_until([h] { return program_test::shown_window(h) != nullptr; });
    return program_test::shown_window(h);
}

gui_window* open_water(user& u) {
    setup_button(u, "Graphics");
    return once_shown(water_settings_dialog);
}
gui_window* open_land(user& u) {
    if (gui_window* water = open_water(u))
        u.click_text(water, "Others");
    return once_shown(land_settings_dialog);
}
gui_window* open_select_boat(user& u) {
    picture_button(u, 1);
    return once_shown(select_boat_dialog);
}
gui_window* open_joystick_axes(user& u) {
    setup_button(u, "Joystick");
    return once_shown(joystick_axes_dialog);
}

// With QX_DROP_DOWN_SHOTS: the screen drawn with the drop-down open.
void shoot(user& u, gui_window* dd, const std::string& name) {
    const char* folder = std::getenv("QX_DROP_DOWN_SHOTS");
    if (!folder || !*folder || !dd)
        return;
    gui_window* list = dd->last_window();
    if (list && !list->visible)
        u.click(dd, dd->find_rect_by_kind(kind_down_arrow));
    // Drawn as it stands once faded in.
    for (int32_t i = 1; i <= gui_root.child_count; ++i) {
        gui_root.window_at(i)->alpha = 255.0f;
        gui_root.window_at(i)->fading_in = 0;
    }
    set_render_states(true);
    d3d_device->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF406080, 1.0f, 0);
    render_gui(&gui_root);
    std::vector<uint32_t> px;
    const gfx::viewport& vp = d3d_device->get_viewport();
    if (d3d_device->read_back_buffer(px)) {
        std::filesystem::create_directories(folder);
        testing_support::write_png(std::string(folder) + "/" + name + ".png", px, static_cast<int>(vp.width),
                                   static_cast<int>(vp.height));
    }
    if (list && list->visible)
        u.click(dd, dd->find_rect_by_kind(kind_down_arrow));
}

struct window_case {
    const char* name;
    gui_window* (*open)(user&);
    int drop_downs;
    // The window builds its drop-downs with the rows the user chose (the
    // settings they stand for); false: always with the first row.
    bool builds_with_choice;
    // The program's window; by default the size it opens at.
    int width = main_window_width, height = main_window_height;
};

// Every drop-down of the window, built with each of its rows chosen, reaches
// every row: the first row (the one furthest above a chosen row scrolled to
// the top) first, then the others in order, by the arrows and by the bar
// in turn.
void reach_every_row(const window_case& c, std::string& failures) {
    if (!start_program(c.width, c.height, failures))
        return;
    user u{failures};
    u.in.w = c.width;
    u.in.h = c.height;
    gui_window* w = c.open(u);
    if (!w) {
        failures += std::string(c.name) + ": the window does not open\n";
        return;
    }
    for (int d = 0; d < c.drop_downs; ++d) {
        const int n = static_cast<int>(rows_of(nth_child(w, style_drop_down, d)->last_window()).size());
        if (n < 2)
            failures += std::string(c.name) + " drop-down " + std::to_string(d) + " has no rows to choose\n";
        for (int chosen = 0; chosen < (c.builds_with_choice ? n : 1); ++chosen) {
            const std::string built =
                std::string(c.name) + " drop-down " + std::to_string(d) + " built with row " + std::to_string(chosen);
            if (c.builds_with_choice) {
                gui_window* dd = nth_child(w, style_drop_down, d);
                if (!u.reach(dd, chosen, false, built + ", choosing it"))
                    return;
                const std::string chosen_text = field(dd);
                const dialog_handler shut = w->handler;
                u.close(w);
                main_loop.run_until([shut] { return program_test::shown_window(shut) == nullptr; });
                w = c.open(u);
                if (!w) {
                    failures += built + ": the window does not open again\n";
                    return;
                }
                if (field(nth_child(w, style_drop_down, d)) != chosen_text)
                    failures += built + ": built with \"" + field(nth_child(w, style_drop_down, d)) + "\"\n";
            }
            if (d == 0 && chosen == (c.builds_with_choice ? n - 1 : 0))
                shoot(u, nth_child(w, style_drop_down, d),
                      std::to_string(c.width) + "x" + std::to_string(c.height) + "-" + c.name);
            for (int target = 0; target < n; ++target) {
                const bool bar = (chosen + target) % 2 == 1;
                if (!u.reach(nth_child(w, style_drop_down, d), target, bar,
                             built + ", reaching row " + std::to_string(target) + (bar ? " by the bar" : " by the arrows")))
                    return;
            }
        }
    }
}

std::string run(const window_case& c) {
    return program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds"},
                                       [&](std::string& failures) { reach_every_row(c, failures); }, true);
}

TEST(DropDownRows, WaterSettingsReachEveryRow) {
    EXPECT_EQ(run({"Water and Underwater settings", open_water, 2, true}), "");
}

TEST(DropDownRows, WaterSettingsReachEveryRowAt1280x1024) {
    EXPECT_EQ(run({"Water and Underwater settings", open_water, 2, true, 1280, 1024}), "");
}

TEST(DropDownRows, LandSettingsReachEveryRow) {
    EXPECT_EQ(run({"Land and program settings", open_land, 1, true}), "");
}

TEST(DropDownRows, BoatFiltersReachEveryRow) {
    EXPECT_EQ(run({"Select Boat", open_select_boat, 2, false}), "");
}

// With a game controller attached (a virtual one, as the joystick test's),
// whose axes the drop-downs assign.
TEST(DropDownRows, JoystickAxesReachEveryRow) {
    EXPECT_EQ(program_test::run_in_folder(
                  {"boats/Demo", "scenery/Isle", "models", "sounds"},
                  [](std::string& failures) {
                      reset_controller_state();
                      SDL_VirtualJoystickDesc d;
                      std::memset(&d, 0, sizeof d);
                      d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
                      d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
                      d.naxes = 5;
                      d.nbuttons = 4;
                      d.name = "Test Pad";
                      if (!plat::joystick::init() || SDL_JoystickAttachVirtualEx(&d) < 0) {
                          failures += "no virtual controller\n";
                          return;
                      }
                      reach_every_row({"Joystick axes", open_joystick_axes, 5, true}, failures);
                  },
                  true),
              "");
}

}  // namespace
