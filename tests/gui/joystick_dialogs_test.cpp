// The joystick windows over virtual controllers attached in this process
// before init_input finds them.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/options.h"
#include "devices/controllers.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "platform/joystick.h"

namespace {

struct pad {
    const char* name;
    int axes, buttons, hats;
};

class JoystickWindows : public ::testing::Test {
protected:
    void SetUp() override {
        reset_controller_state();
        options.joystick_enabled = 0;
        ASSERT_TRUE(plat::joystick::init());
        root.create(-1, -1, 1, 1, style_menu_bar, false);
        dialog_requests = dialog_request_flags{};
    }
    void TearDown() override {
        root.clear();
        for (SDL_Joystick* j : handles)
            SDL_JoystickClose(j);
        detach_all();
        release_input();
        plat::joystick::shutdown();
    }
    void detach_all() {
        for (SDL_JoystickID id : ids)
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id)
                    SDL_JoystickDetachVirtual(i);
        ids.clear();
    }
    // Attaches the pads and starts the input as start-up does without a
    // settings file.
    void start(std::initializer_list<pad> pads) {
        for (const pad& p : pads) {
            SDL_VirtualJoystickDesc d;
            std::memset(&d, 0, sizeof d);
            d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            d.naxes = static_cast<Uint16>(p.axes);
            d.nbuttons = static_cast<Uint16>(p.buttons);
            d.nhats = static_cast<Uint16>(p.hats);
            d.name = p.name;
            const int index = SDL_JoystickAttachVirtualEx(&d);
            ASSERT_GE(index, 0) << SDL_GetError();
            SDL_Joystick* j = SDL_JoystickOpen(index);
            ASSERT_NE(j, nullptr);
            handles.push_back(j);
            ids.push_back(SDL_JoystickInstanceID(j));
        }
        init_input(false);
    }
    gui_window* open(dialog_handler h) {
        root.open_dialog(h);
        w = root.last_window();
        return w;
    }
    gui_rect* rect(const char* text, int nth = 0) const {
        for (int32_t i = 1; w && i <= w->rect_count; ++i) {
            gui_rect* r = w->rect_at(i);
            if (r->text && std::strcmp(r->text, text) == 0 && nth-- == 0)
                return r;
        }
        return nullptr;
    }
    // A click as window input delivers it: a latching box toggles first.
    void click(const char* text, int nth = 0) {
        gui_rect* r = rect(text, nth);
        ASSERT_NE(r, nullptr) << text;
        if (r->kind == kind_latching_button)
            r->set_flag(flag_on, !r->flag(flag_on));
        w->clicked_rect_number = w->rect_number(r);
        gui_send(w, msg_click);
    }
    bool on(const char* text, int nth = 0) const {
        const gui_rect* r = rect(text, nth);
        return r && r->flag(flag_on);
    }
    gui_window* child(int32_t style, int nth = 0) const {
        for (int32_t i = 1; w && i <= w->child_count; ++i)
            if (w->window_at(i)->style == style && nth-- == 0)
                return w->window_at(i);
        return nullptr;
    }
    // The drop-down of axis a (0 X ... 4 slider 1): built slider 1 first.
    gui_window* drop_down(int a) const { return child(style_drop_down, axes_per_controller - 1 - a); }
    gui_window* slider(int a) const { return child(style_horizontal_slider, a); }
    std::string shown(int a) const {
        gui_window* dd = drop_down(a);
        const gui_rect* f = dd ? dd->rect_at(1) : nullptr;
        return f && f->text ? f->text : "";
    }
    void choose(int a, int32_t row) {
        gui_window* dd = drop_down(a);
        ASSERT_NE(dd, nullptr);
        dd->last_window()->select_item(row);
        w->clicked_child_number = w->child_number(dd);
        gui_send(w, msg_child_clicked);
    }
    void choose_controller(int32_t row) {
        gui_window* list = child(style_list);
        ASSERT_NE(list, nullptr);
        list->select_item(row);
        w->clicked_child_number = w->child_number(list);
        gui_send(w, msg_child_clicked);
    }
    void drag(int a, int32_t value) {
        gui_window* s = slider(a);
        ASSERT_NE(s, nullptr);
        s->set_slider_value(value);
        w->clicked_child_number = w->child_number(s);
        gui_send(w, msg_child_dragged);
    }
    std::vector<std::string> items(gui_window* list) const {
        std::vector<std::string> out;
        for (int32_t i = 1; list && i <= list->rect_count; ++i)
            if (list->rect_at(i)->kind == kind_list_item)
                out.emplace_back(list->rect_at(i)->text ? list->rect_at(i)->text : "");
        return out;
    }
    SDL_Joystick* handle(int i) const { return handles.at(static_cast<size_t>(i)); }

    gui_window root;
    gui_window* w = nullptr;
    std::vector<SDL_Joystick*> handles;
    std::vector<SDL_JoystickID> ids;
};

}  // namespace

TEST_F(JoystickWindows, AxesWindowShowsControllerZeroAndFunctionChoicesMoveAnAxis) {
    start({{"Test Pad", 3, 16, 1}});
    ASSERT_EQ(controller_count, 1);
    ASSERT_NE(open(joystick_axes_dialog), nullptr);
    EXPECT_EQ(items(child(style_list)), std::vector<std::string>{"Settings for Test Pad"});
    EXPECT_EQ(child(style_list)->get_selected_index(), 0);
    EXPECT_EQ(joystick_current_controller, 0);
    // Without settings the stored flags are the detected ones: X, Y, Z, hat.
    EXPECT_TRUE(on("X Axis") && on("Y Axis") && on("Z Axis") && on("POV Hat"));
    EXPECT_FALSE(on("Z Rotation") || on("Slider 1"));
    EXPECT_EQ(shown(0), "Rudder");
    EXPECT_EQ(shown(1), "Elevator");
    EXPECT_EQ(shown(2), "Engine");
    EXPECT_EQ(shown(3), "[Empty]");  // Sails went to controller 1's Z rotation
    EXPECT_EQ(shown(4), "[Empty]");
    for (int a = 0; a < axes_per_controller; ++a) {
        EXPECT_EQ(slider(a)->get_slider_value(), 150) << a;
        EXPECT_FALSE(on("Reverse", a));
    }
    // Every drop-down lists the 13 functions and "[Empty]".
    EXPECT_EQ(items(drop_down(0)->last_window()).size(), 14u);

    // "Rudder" in the Y row: entry 0 becomes 2, the X row shows "[Empty]".
    choose(1, 0);
    EXPECT_EQ(axis_assignment[0], 2);
    EXPECT_EQ(axis_assignment[1], 0);
    EXPECT_EQ(shown(0), "[Empty]");
    EXPECT_EQ(shown(1), "Rudder");
    // "Engine" in two rows in turn: only the second keeps it.
    choose(0, 2);
    choose(4, 2);
    EXPECT_EQ(axis_assignment[2], 5);
    EXPECT_EQ(shown(0), "[Empty]");
    EXPECT_EQ(shown(4), "Engine");
    // "[Empty]" frees the axis: entry 13 takes its code.
    choose(1, axis_choice_empty);
    EXPECT_EQ(axis_assignment[0], 0);
    EXPECT_EQ(axis_assignment[13], 2);
    EXPECT_EQ(shown(1), "[Empty]");

    // X Reverse on, X slider at 75: -0.5.
    click("Reverse", 0);
    drag(0, 75);
    EXPECT_FLOAT_EQ(axis_factor[0][0], -0.5f);
    // The boxes write the flags; "Joystick Enabled" follows its box.
    click("Z Axis");
    EXPECT_EQ(controller_stored_flags[0], 1 + 2 + 32);
    click("Joystick Enabled");
    EXPECT_EQ(options.joystick_enabled, 1);

    // "Buttons >>" asks for the buttons window; this one stays.
    click("Buttons >>");
    EXPECT_EQ(dialog_requests.joystick_buttons, 1);
    EXPECT_EQ(dialog_requests.pending, 1);
    EXPECT_TRUE(root.is_open(joystick_axes_dialog));
}

TEST_F(JoystickWindows, DefaultsFollowTheFirstControllersAxesAndResetOnlyTheCurrentFactors) {
    start({{"Small Pad", 2, 4, 0}, {"Big Stick", 5, 16, 1}});
    ASSERT_EQ(controller_count, 2);
    axis_factor[0][1] = -0.25f;
    axis_factor[1][2] = 0.5f;
    controller_stored_flags[1] = 0;
    for (uint16_t& c : axis_assignment)
        c = 7;
    ASSERT_NE(open(joystick_axes_dialog), nullptr);
    EXPECT_EQ(items(child(style_list)),
              (std::vector<std::string>{"Settings for Small Pad", "Settings for Big Stick"}));
    EXPECT_EQ(slider(1)->get_slider_value(), 37);
    EXPECT_TRUE(on("Reverse", 1));
    // The second controller: its own stored values.
    choose_controller(1);
    EXPECT_EQ(joystick_current_controller, 1);
    EXPECT_FALSE(on("X Axis"));
    EXPECT_EQ(slider(2)->get_slider_value(), 75);

    click("Defaults");
    // No Z on controller 0: Engine on its slider; no Z rotation: Sails on
    // controller 1's Z rotation.
    const uint16_t expected[4] = {1, 2, 5, 260};
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(axis_assignment[f], expected[f]) << f;
    for (int f = 4; f < assignment_count; ++f)
        EXPECT_EQ(axis_assignment[f], 0) << f;
    EXPECT_EQ(controller_stored_flags[0], 3);
    EXPECT_EQ(controller_stored_flags[1], 63);
    // Controller 1 is shown: all boxes on, Z rotation drives "Sails".
    EXPECT_TRUE(on("X Axis") && on("Slider 1") && on("POV Hat"));
    EXPECT_EQ(shown(3), "Sails");
    EXPECT_EQ(shown(0), "[Empty]");
    // The current controller's factors are reset, the others' kept.
    EXPECT_FLOAT_EQ(axis_factor[1][2], 1.0f);
    EXPECT_FLOAT_EQ(axis_factor[0][1], -0.25f);
    EXPECT_EQ(slider(2)->get_slider_value(), 150);

    // A row beyond the controllers edits the last one.
    gui_window* list = child(style_list);
    list->add_list_item("Tracker");
    choose_controller(2);
    EXPECT_EQ(joystick_current_controller, 1);
}

TEST_F(JoystickWindows, FactorsASliderCannotShowAreKeptUntilTheirAxisIsUsed) {
    start({{"Test Pad", 5, 16, 1}});
    axis_factor[0][0] = 3.0f;
    axis_factor[0][1] = std::numeric_limits<float>::quiet_NaN();
    axis_factor[0][2] = -std::numeric_limits<float>::infinity();
    axis_factor[0][3] = -2.0f;
    ASSERT_NE(open(joystick_axes_dialog), nullptr);
    EXPECT_EQ(slider(0)->get_slider_value(), 255);
    EXPECT_EQ(slider(1)->get_slider_value(), 0);
    EXPECT_FALSE(on("Reverse", 1));
    EXPECT_EQ(slider(2)->get_slider_value(), 0);
    EXPECT_FALSE(on("Reverse", 2));
    EXPECT_EQ(slider(3)->get_slider_value(), 255);
    EXPECT_TRUE(on("Reverse", 3));
    // Another box and another slider leave them as stored.
    click("POV Hat");
    drag(4, 30);
    EXPECT_FLOAT_EQ(axis_factor[0][0], 3.0f);
    EXPECT_TRUE(std::isnan(axis_factor[0][1]));
    EXPECT_FLOAT_EQ(axis_factor[0][3], -2.0f);
    EXPECT_FLOAT_EQ(axis_factor[0][4], 0.2f);
    // Their own slider or Reverse box writes them.
    drag(0, 150);
    EXPECT_FLOAT_EQ(axis_factor[0][0], 1.0f);
    click("Reverse", 1);
    EXPECT_FLOAT_EQ(axis_factor[0][1], 0.0f);
    EXPECT_TRUE(std::signbit(axis_factor[0][1]));
}

TEST_F(JoystickWindows, WithoutControllersNoRowIsValidAndOnlyTheEnableBoxActs) {
    start({});
    ASSERT_EQ(controller_count, 0);
    controller_stored_flags[0] = 1 + 4;
    axis_factor[0][0] = -0.5f;
    const uint16_t rudder = axis_assignment[0];
    ASSERT_NE(open(joystick_axes_dialog), nullptr);
    EXPECT_TRUE(items(child(style_list)).empty());
    // Controller 0's stored values are shown.
    EXPECT_TRUE(on("X Axis") && on("Z Axis"));
    EXPECT_FALSE(on("Y Axis"));
    EXPECT_EQ(slider(0)->get_slider_value(), 75);
    EXPECT_TRUE(on("Reverse", 0));
    choose_controller(0);
    EXPECT_EQ(joystick_current_controller, 0);
    // A function choice, a box and a slider write nothing.
    choose(1, 0);
    EXPECT_EQ(axis_assignment[0], rudder);
    EXPECT_EQ(shown(0), "Rudder");
    click("Y Axis");
    drag(0, 10);
    EXPECT_EQ(controller_stored_flags[0], 1 + 4);
    EXPECT_FLOAT_EQ(axis_factor[0][0], -0.5f);
    click("Joystick Enabled");
    EXPECT_EQ(options.joystick_enabled, 1);
    click("Joystick Enabled");
    EXPECT_EQ(options.joystick_enabled, 0);
}

TEST_F(JoystickWindows, ButtonsWindowListsTheActionsAndAssignsThePressedButton) {
    start({{"First Pad", 2, 16, 0}, {"Second Pad", 2, 16, 0}});
    ASSERT_EQ(controller_count, 2);
    button_assignment[35] = 0x0103;  // a code beyond the named actions
    ASSERT_NE(open(joystick_buttons_dialog), nullptr);
    gui_window* list = child(style_list);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> rows = items(list);
    ASSERT_EQ(rows.size(), 31u);
    for (int i = 0; i < joystick_action_count; ++i)
        EXPECT_EQ(std::strlen(joystick_action_names[i]), 14u) << i;
    EXPECT_EQ(rows[0], "SHOOT          - Button 1 - Joystick 1");
    EXPECT_EQ(rows[7], "THROTTLE DOWN  - Button 8 - Joystick 1");
    EXPECT_EQ(rows[8], "FILL BALLAST  ");
    EXPECT_EQ(rows[30], "RIGHT THROT DN");
    for (int32_t i = 1; i <= list->rect_count; ++i)
        if (list->rect_at(i)->kind == kind_list_item)
            EXPECT_TRUE(list->rect_at(i)->flag(flag_second_font));
    EXPECT_TRUE(w->custom_draw);

    // Nothing selected: presses are not polled.
    SDL_JoystickSetVirtualButton(handle(1), 2, 1);
    gui_send(w, msg_draw);
    EXPECT_EQ(button_assignment[5], 6);

    // HORN and button 3 of the second controller: the code leaves the
    // other action that held it, all 40 entries included.
    button_assignment[9] = 0x0103;
    list->select_item(5);
    gui_send(w, msg_draw);
    EXPECT_EQ(button_assignment[5], 0x0103);
    EXPECT_EQ(button_assignment[9], 0);
    EXPECT_EQ(button_assignment[35], 0);
    EXPECT_EQ(items(list)[5], "HORN           - Button 3 - Joystick 2");
    EXPECT_EQ(items(list)[9], "EMPTY BALLAST ");
    EXPECT_LT(list->get_selected_index(), 0);
    // Without a new selection further presses change nothing.
    SDL_JoystickSetVirtualButton(handle(1), 2, 0);
    SDL_JoystickSetVirtualButton(handle(1), 0, 1);
    gui_send(w, msg_draw);
    EXPECT_EQ(button_assignment[5], 0x0103);

    // Two buttons on each controller: the first controller's lower button.
    SDL_JoystickSetVirtualButton(handle(0), 6, 1);
    SDL_JoystickSetVirtualButton(handle(0), 4, 1);
    list->select_item(20);
    gui_send(w, msg_draw);
    EXPECT_EQ(button_assignment[20], 5);
    EXPECT_EQ(button_assignment[4], 0);  // LIGHTS had button 5
    for (int b : {4, 6})
        SDL_JoystickSetVirtualButton(handle(0), b, 0);

    // "Defaults" and "Clear All".
    click("Defaults");
    rows = items(list);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rows[static_cast<size_t>(i)].substr(14), " - Button " + std::to_string(i + 1) + " - Joystick 1");
    for (int i = 8; i < assignment_count; ++i)
        EXPECT_EQ(button_assignment[i], 0) << i;
    click("Clear All");
    for (uint16_t c : button_assignment)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(items(list)[0], "SHOOT         ");
    click("<< Axes");
    EXPECT_EQ(dialog_requests.joystick_axes, 1);
}

TEST_F(JoystickWindows, AControllerDetachedAfterStartUpIsPassedOver) {
    start({{"First Pad", 2, 16, 0}, {"Second Pad", 2, 16, 0}});
    ASSERT_EQ(controller_count, 2);
    SDL_JoystickSetVirtualButton(handle(1), 7, 1);
    // The first pad goes away; its slot stays.
    SDL_JoystickClose(handles[0]);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == ids[0])
            SDL_JoystickDetachVirtual(i);
    handles.erase(handles.begin());
    ids.erase(ids.begin());
    controller_state s;
    EXPECT_FALSE(poll_controller(0, &s));
    EXPECT_FALSE(poll_controller(-1, &s));
    EXPECT_FALSE(poll_controller(2, &s));
    ASSERT_TRUE(poll_controller(1, &s));
    EXPECT_NE(s.buttons[7], 0);
    EXPECT_EQ(s.buttons[6], 0);
    EXPECT_EQ(s.hat, plat::joystick::hat_centred);

    ASSERT_NE(open(joystick_buttons_dialog), nullptr);
    gui_window* list = child(style_list);
    list->select_item(1);
    gui_send(w, msg_draw);
    EXPECT_EQ(button_assignment[1], 0x0108);
    EXPECT_EQ(button_assignment[7], 8);  // button 8 of the first controller is another code
}

TEST(JoystickButtonRow, NumbersAreOneBased) {
    char row[64];
    joystick_button_row(row, sizeof row, "HORN          ", 0x0203);
    EXPECT_STREQ(row, "HORN           - Button 3 - Joystick 3");
    joystick_button_row(row, sizeof row, "HORN          ", 0);
    EXPECT_STREQ(row, "HORN          ");
    joystick_button_row(row, 10, "HORN          ", 0x0001);
    EXPECT_STREQ(row, "HORN     ");
}
