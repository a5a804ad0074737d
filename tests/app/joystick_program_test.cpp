// End to end through the program's loop: a user maps a game controller
// ("Test Pad": X, Y, Z, 16 buttons, a hat, attached in the child process
// before the input starts) from the start screen's "Joystick", and the
// program's clean end keeps the mapping in the settings file for the next
// start.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "platform/joystick.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/start_screen.h"

namespace {

// Built to stop rather than dispatch on quit; map_the_pad waits on its quit_seen to know the quit
// dialog's Yes took effect.
program_test::loop main_loop{program_test::on_quit::stop};

// Walks the window's rects from 1 to rect_count, skipping those with null text; nth counts down
// with each match, so nth 0 returns the first match and nth 1 the second. A null window or no
// match gives null.
gui_rect* rect_with_text(gui_window* w, const char* text, int nth = 0) {
    for (int32_t i = 1; w && i <= w->rect_count; ++i)
        if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, text) == 0 && nth-- == 0)
            return w->rect_at(i);
    return nullptr;
}

// The start screen's picture button i (from 0).
const gui_rect* picture_button(int i) {
    // Same counting over the root's rects, but only rects of the picture-button kind count, so i 2
    // is the third picture button, whatever other rects lie between.
    for (int32_t k = 1; k <= gui_root.rect_count; ++k)
        if (gui_root.rect_at(k)->kind == kind_picture_button && i-- == 0)
            return gui_root.rect_at(k);
    return nullptr;
}

// The top window once it has the handler h (null when it never does).
gui_window* once_on_top(dialog_handler h) {
    // Checked twice: run_until drives frames until the last window is visible and has handler h,
    // then the lambda is evaluated again, so the result is null if that never happened.
    const auto on_top = [h] {
        gui_window* w = gui_root.last_window();
        return w && w->handler == h && w->visible ? w : nullptr;
    };
    main_loop.run_until([&] { return on_top() != nullptr; });
    return on_top();
}

// The nth child window with the given style, counting children from 1 and only those of that
// style.
gui_window* child(gui_window* w, int32_t style, int nth = 0) {
    for (int32_t i = 1; w && i <= w->child_count; ++i)
        if (w->window_at(i)->style == style && nth-- == 0)
            return w->window_at(i);
    return nullptr;
}

// The drop-down of axis a (0 X ... 4 slider 1): built slider 1 first.
gui_window* drop_down(gui_window* w, int a) { return child(w, style_drop_down, 4 - a); }
// The drop-down's text field is its first rect; an empty string stands for a missing drop-down,
// field or text, so comparisons then simply fail.
std::string shown(gui_window* w, int a) {
    gui_window* dd = drop_down(w, a);
    const gui_rect* f = dd ? dd->rect_at(1) : nullptr;
    return f && f->text ? f->text : "";
}
// A box counts as ticked only when a rect with that text exists and carries flag_on.
bool on(gui_window* w, const char* text, int nth = 0) {
    const gui_rect* r = rect_with_text(w, text, nth);
    return r && r->flag(flag_on);
}
// index counts only list-item rects from 0, so other rect kinds in the list do not shift it: index
// 5 is the sixth row, the HORN row.
std::string item(gui_window* list, int index) {
    int seen = 0;
    for (int32_t i = 1; list && i <= list->rect_count; ++i)
        if (list->rect_at(i)->kind == kind_list_item && seen++ == index)
            return list->rect_at(i)->text ? list->rect_at(i)->text : "";
    return "";
}

// The joystick layer is started before the pad is attached, and the pad is attached before
// start_program, so init_input finds exactly one controller. The pad stays open so the test can
// press its buttons later; null when start-up or attaching fails.
SDL_Joystick* attach_test_pad() {
    if (!plat::joystick::init())
        return nullptr;
    SDL_VirtualJoystickDesc d;
    std::memset(&d, 0, sizeof d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 3;
    d.nbuttons = 16;
    d.nhats = 1;
    d.name = "Test Pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

// The program's start-up as far as these windows go.
bool start_program(std::string& failures) {
    // Controller state is cleared before loading, so every mapping value seen afterwards comes
    // from the settings file.
    reset_controller_state();
    CHECK(load_settings(settings_file_name));
    if (!program_test::open_window("joystick", 640, 480, failures))
        return false;
    init_input(true);
    // Confirms the pad attached before start-up is the one controller the input sees.
    CHECK(controller_count == 1);
    options.show_the_news = 0;
    frame_sleep_ms = 0;
    program_test::show_start_screen({register_boat_dialogs});
    main_loop.run_frames(3);
    return true;
}

void end_program() {
    // Settings are written after the program closes, so the file the next child reads holds what
    // this run set.
    program_test::close_program(release_input);
    save_settings(settings_file_name);
}

// Start screen button 3, then its "Joystick" text button once it shows.
gui_window* open_axes(std::string& failures, program_test::pointer_user& u) {
    u.click_rect(&gui_root, picture_button(2));
    const gui_rect* joystick = rect_with_text(&gui_root, "Joystick");
    // The Joystick button exists before it is shown; clicking it is only useful once flag_shown is
    // set.
    CHECK(main_loop.run_until([&] { return joystick && joystick->flag(flag_shown); }));
    u.click_rect(&gui_root, joystick);
    gui_window* w = once_on_top(joystick_axes_dialog);
    CHECK(w != nullptr);
    return w;
}

void map_the_pad(std::string& failures) {
    SDL_Joystick* pad = attach_test_pad();
    CHECK(pad != nullptr);
    if (!pad || !start_program(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    gui_window* w = open_axes(failures, u);
    if (!w)
        return;
    CHECK(item(child(w, style_list), 0) == "Settings for Test Pad");
    for (const char* box : {"X Axis", "Y Axis", "Z Axis", "Z Rotation", "Slider 1", "POV Hat"})
        CHECK(!on(w, box));

    // Defaults ticks X, Y, Z and the hat but leaves Z Rotation off, and assigns functions to the
    // first three axes.
    u.click_text(w, "Defaults");
    CHECK(main_loop.run_until([&] { return on(w, "X Axis"); }));
    for (const char* box : {"X Axis", "Y Axis", "Z Axis", "POV Hat"})
        CHECK(on(w, box));
    CHECK(!on(w, "Z Rotation"));
    CHECK(shown(w, 0) == "Rudder");
    CHECK(shown(w, 1) == "Elevator");
    CHECK(shown(w, 2) == "Engine");
    CHECK(shown(w, 3) == "[Empty]");

    // "Rudder" in the Y row: the drop-down's arrow opens its list below the
    // field, Rudder is the first row.
    if (gui_window* dd = drop_down(w, 1)) {
        // The arrow opens the rows as the drop-down's newest window.
        u.click_rect(dd, dd->find_rect_by_kind(kind_down_arrow));
        gui_window* rows = dd->last_window();
        CHECK(main_loop.run_until([&] { return rows && rows->visible; }));
        const gui_rect* rudder = nullptr;
        // Only the first list-item row is kept: Rudder.
        for (int32_t i = 1; rows && i <= rows->rect_count; ++i)
            if (rows->rect_at(i)->kind == kind_list_item && !rudder)
                rudder = rows->rect_at(i);
        CHECK(rudder != nullptr);
        if (rudder)
            u.click_rect(rows, rudder, rudder->position_y);
    }
    CHECK(main_loop.run_until([&] { return shown(w, 1) == "Rudder"; }));
    // Giving Rudder to Y takes it off X, which falls back to [Empty].
    CHECK(shown(w, 0) == "[Empty]");

    // X Reverse on; the X slider to 75.
    u.click_rect(w, rect_with_text(w, "Reverse", 0));
    CHECK(main_loop.run_until([&] { return on(w, "Reverse", 0); }));
    // With Reverse on, the slider at 75 must end in a negative factor for the X axis.
    u.drag_to(child(w, style_horizontal_slider, 0), 75);
    CHECK(main_loop.run_until([] { return axis_factor[0][0] == -0.5f; }));

    // "Buttons >>", the HORN row, button index 2 held.
    u.click_text(w, "Buttons >>");
    w = once_on_top(joystick_buttons_dialog);
    CHECK(w != nullptr);
    gui_window* list = w ? child(w, style_list) : nullptr;
    CHECK(list != nullptr);
    if (list) {
        const gui_rect* horn = nullptr;
        for (int32_t i = 1; i <= list->rect_count; ++i)
            if (list->rect_at(i)->text && std::strcmp(list->rect_at(i)->text, "HORN           - Button 6 - Joystick 1") == 0)
                horn = list->rect_at(i);
        CHECK(horn != nullptr);
        if (horn)
            u.click_rect(list, horn, horn->position_y);
        // A click on the row may or may not select it at once; either no selection or the HORN row
        // (index 5) passes.
        CHECK(list->get_selected_index() < 0 || list->get_selected_index() == 5);
        // Held until the row shows it, then let go.
        SDL_JoystickSetVirtualButton(pad, 2, 1);
        CHECK(main_loop.run_until([&] { return item(list, 5) == "HORN           - Button 3 - Joystick 1"; }));
        SDL_JoystickSetVirtualButton(pad, 2, 0);
        main_loop.run_frames(2);
        CHECK(item(list, 5) == "HORN           - Button 3 - Joystick 1");
        // An unbound row shows the action name with no button text.
        CHECK(item(list, 2) == "TELESCOPE     ");
        // Binding a button clears the list's selection.
        CHECK(list->get_selected_index() < 0);
    }

    // The quit button and Yes: the program's clean end.
    u.click_rect(&gui_root, picture_button(5));
    if (gui_window* quit = once_on_top(quit_dialog))
        u.click_text(quit, "Yes");
    CHECK(main_loop.run_until([] { return main_loop.quit_seen; }));
    end_program();
    SDL_JoystickClose(pad);
}

void start_again(std::string& failures) {
    SDL_Joystick* pad = attach_test_pad();
    CHECK(pad != nullptr);
    if (!pad || !start_program(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    gui_window* w = open_axes(failures, u);
    if (!w)
        return;
    for (const char* box : {"X Axis", "Y Axis", "Z Axis", "POV Hat"})
        CHECK(on(w, box));
    CHECK(shown(w, 0) == "[Empty]");
    CHECK(shown(w, 1) == "Rudder");
    CHECK(shown(w, 2) == "Engine");
    CHECK(shown(w, 3) == "[Empty]");
    CHECK(on(w, "Reverse", 0));
    CHECK(child(w, style_horizontal_slider, 0) && child(w, style_horizontal_slider, 0)->get_slider_value() == 75);
    u.click_text(w, "Buttons >>");
    w = once_on_top(joystick_buttons_dialog);
    CHECK(w != nullptr);
    if (w)
        CHECK(item(child(w, style_list), 5) == "HORN           - Button 3 - Joystick 1");
    end_program();
    SDL_JoystickClose(pad);
}

// Value n (1-based) of the settings file: line n + 1.
double settings_value(const std::string& text, int n) {
    // Reads n + 1 lines and parses the last one read; a file with fewer lines leaves its last
    // line, and text that is not a number gives 0.
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i <= n && std::getline(in, line); ++i) {
    }
    return std::strtod(line.c_str(), nullptr);
}

TEST(JoystickProgram, APadMappedFromTheStartScreenIsKeptForTheNextStart) {
    // One folder for the three children, so the settings file carries over from each run to the
    // next.
    testing_support::temp_dir d;
    // The settings file every value at its default: no axis in use.
    std::string failures = program_test::run_in(d, [](std::string&) {
        reset_controller_state();
        save_settings(settings_file_name);
    });
    ASSERT_EQ(failures, "");
    failures = program_test::run_in(d, map_the_pad);
    EXPECT_EQ(failures, "");
    const std::string ini = d.read(settings_file_name);
    // Value numbers with the numbers the file must hold after the mapping run.
    const std::pair<int, double> expected[] = {{55, 2}, {57, 0}, {59, 3}, {61, 260}, {60, 0},
                                               {66, 3}, {135, 39}, {136, -0.5}};
    for (const auto& [n, v] : expected)
        EXPECT_EQ(settings_value(ini, n), v) << "value " << n;
    // A third child starts from that file and must show the same mapping in both dialogs.
    failures = program_test::run_in(d, start_again);
    EXPECT_EQ(failures, "");
}

}  // namespace
