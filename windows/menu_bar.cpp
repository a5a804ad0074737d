// The menu bar screen: the root while a cruise runs. A strip along the top
// holds six pull-down menus and sixteen picture buttons; both appear while
// the pointer is at the top of the screen.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "state/world_link.h"
#include "graphics/camera.h"
#include "windows/cruise_dialogs.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "windows/manual_window.h"
#include "windows/menu_bar.h"
#include "windows/netplay_dialog.h"
#include "windows/program_windows.h"
#include "windows/settings_windows.h"
#include "instruments/gps.h"
#include "instruments/area_map.h"
#include "instruments/echo_sounder.h"
#include "instruments/nav_map.h"
#include "instruments/radar.h"
#include "instruments/sights.h"
#include "windows/start_screen.h"

namespace {

// A strip button's picture, given as the resource number and file name that msg_build passes to
// load_texture_resource, plus the hint drawn while the pointer is over it.
struct strip_button {
    int32_t resource;
    const char* file;
    const char* hint;
};
// A button's place in this table is its index everywhere else. It sets the button's position from
// left to right, its root state slot in msg_build and msg_click, and its case in strip_action, so
// reordering entries means reordering those cases too.
constexpr int strip_button_count = 16;
constexpr strip_button strip_buttons[strip_button_count] = {
    {189, "map.jpg", "Map"},          {185, "gps.jpg", "GPS"},
    {187, "radar.jpg", "Radar"},      {188, "echo.jpg", "Echosound"},
    {193, "weather.jpg", "Weather"},  {194, "boat.jpg", "Boats"},
    {195, "setup.jpg", "Graphics"},   {226, "chat.jpg", "Chat"},
    {213, "sails.jpg", "Sails"},      {199, "panel.jpg", "Panel"},
    {211, "ballast.jpg", "Dive"},     {196, "compass.jpg", "Compass"},
    {190, "tele.jpg", "Telescope"},   {275, "sext.jpg", "Sextant"},
    {227, "bulb.jpg", "Bridge light"}, {191, "light.jpg", "Flood light"},
};

// The smallest a button is drawn, in pixels: half its picture's size.
constexpr float strip_button_min_pixels_x = 32, strip_button_min_pixels_y = 24;

// The strip's geometry of the last build: its left end, button step,
// bottom and top.
struct strip_geometry {
    // The values are in GUI coordinates. msg_build sets them, and msg_draw reads them to find the
    // button under the pointer.
    float left = 0, step = 0, bottom = 0, top = 0;
};
strip_geometry strip;

// The chat line turns on with the message log it writes into (and starts
// empty); turning it off leaves the log shown, as F9 does.
void set_chat(bool on) {
    chat_mode = on ? 1 : 0;
    if (on) {
        show_message_log = 1;
        start_chat_line();
    } else {
        gui_input.text_entry = 0;
        sync_keyboard_capture();
    }
}

// Opens the window of a request row on the root, closing the row's
// siblings first; a row whose window is not built does nothing.
void open_row_dialog(gui_window* root, uint8_t dialog_request_flags::*flag) {
    // find_request_row gives null for a flag with no row. Null entries in the row's close list are
    // skipped, so a row may list fewer siblings than its array holds.
    const dialog_request_row* row = find_request_row(flag);
    if (!row || !row->open)
        return;
    for (dialog_handler c : row->close)
        if (c)
            root->close_dialog(c);
    root->open_dialog(row->open);
}

// The same, toggling the row's window.
void toggle_row_dialog(gui_window* root, uint8_t dialog_request_flags::*flag) {
    const dialog_request_row* row = find_request_row(flag);
    if (!row || !row->open)
        return;
    for (dialog_handler c : row->close)
        if (c)
            root->close_dialog(c);
    root->toggle_dialog(row->open);
}

// Runs the action of strip button i, where i is its index in strip_buttons. An index outside 0-15
// does nothing.
void strip_action(gui_window* root, int i) {
    switch (i) {
    case 0: toggle_map_window(); break;
    case 1: toggle_gps_window(); break;
    case 2: toggle_radar_window(); break;
    case 3: toggle_echo_sounder_window(); break;
    case 4: toggle_row_dialog(root, &dialog_request_flags::current_weather); break;
    case 5: toggle_row_dialog(root, &dialog_request_flags::select_boat); break;
    case 6: toggle_row_dialog(root, &dialog_request_flags::water_settings); break;
    case 7: set_chat(!chat_mode); break;
    // The panels and the light, as the S, P, D, C and L keys.
    case 8: select_panel(3); break;
    case 9: select_panel(1); break;
    case 10: select_panel(4); break;
    case 11: select_panel(2); break;
    case 12: toggle_telescope(); break;
    case 13: toggle_sextant(); break;
    case 14: toggle_own_light(); break;
    case 15: main_camera.toggle_light(); break;
    default: (void)root; break;
    }
}

}  // namespace

// A null root does nothing.
void toggle_weather_window(gui_window* root) {
    if (root)
        toggle_row_dialog(root, &dialog_request_flags::current_weather);
}

const char* menu_bar_hint(int index) {
    // The clamp covers msg_draw's edge case. A pointer exactly on the strip's right end floors to
    // 16, which reads as 15, "Flood light". An index of -1 reads as 0, "Map".
    return strip_buttons[std::clamp(index, 0, strip_button_count - 1)].hint;
}

int32_t program_menu(gui_window* menu, int32_t message) {
    // clicked_rect_number follows the order in which msg_build adds the items: 2 Load, 3 Save, 4
    // Exit. Other numbers still return 1 and do nothing. Messages other than clicks, or a menu
    // without a parent, return 0.
    if (message != msg_click || !menu->parent)
        return 0;
    switch (menu->clicked_rect_number) {
    case 2: menu->parent->open_dialog(select_cruise_dialog); break;
    case 3: menu->parent->open_dialog(save_cruise_dialog); break;
    case 4: menu->parent->open_dialog(quit_dialog); break;
    default: break;
    }
    return 1;
}

// Boats and Weather go through their request rows, so those rows' sibling windows close first.
// Scenery opens its window directly.
int32_t change_menu(gui_window* menu, int32_t message) {
    if (message != msg_click || !menu->parent)
        return 0;
    switch (menu->clicked_rect_number) {
    case 2: open_row_dialog(menu->parent, &dialog_request_flags::select_boat); break;
    case 3: menu->parent->open_dialog(scenery_areas_dialog); break;
    case 4: open_row_dialog(menu->parent, &dialog_request_flags::current_weather); break;
    case 5: open_row_dialog(menu->parent, &dialog_request_flags::select_animals); break;
    default: break;
    }
    return 1;
}

// Items are matched by their text, so these strings must match the View items built in msg_build.
// The panel numbers are the same ones the strip's Compass, Panel, Sails and Dive buttons use.
int32_t view_menu(gui_window* menu, int32_t message) {
    if (message != msg_click || !menu->parent)
        return 0;
    gui_window* root = menu->parent;
    if (menu->clicked_text_is("Compass"))
        select_panel(2);
    else if (menu->clicked_text_is("Telescope"))
        open_telescope();
    else if (menu->clicked_text_is("Sextant"))
        open_sextant();
    else if (menu->clicked_text_is("Panel"))
        select_panel(1);
    else if (menu->clicked_text_is("GPS"))
        root->open_dialog(gps_dialog);
    else if (menu->clicked_text_is("Map"))
        root->open_dialog(map_dialog);
    else if (menu->clicked_text_is("Sails"))
        select_panel(3);
    else if (menu->clicked_text_is("Ballast"))
        select_panel(4);
    else if (menu->clicked_text_is("Radar"))
        root->open_dialog(radar_dialog);
    else if (menu->clicked_text_is("Echosound"))
        root->open_dialog(echo_sounder_dialog);
    return 1;
}

// Unlike the strip's Chat button, which toggles, this only turns chat on.
int32_t network_menu(gui_window* menu, int32_t message) {
    if (message != msg_click || !menu->parent)
        return 0;
    if (menu->clicked_rect_number == 2)
        menu->parent->open_dialog(netplay_dialog);
    if (menu->clicked_rect_number == 3) {
        play_click();
        set_chat(true);
    }
    return 1;
}

// Joystick is picked by number (Video 2, Sound 3, Joystick 4) and the others by text. Renaming or
// moving items therefore affects the two kinds of check differently.
int32_t options_menu(gui_window* menu, int32_t message) {
    if (message != msg_click || !menu->parent)
        return 0;
    if (menu->clicked_text_is("Video"))
        open_settings_window(menu->parent, settings_windows.video);
    else if (menu->clicked_text_is("Sound"))
        open_settings_window(menu->parent, settings_windows.sound);
    else if (menu->clicked_rect_number == 4)
        menu->parent->open_dialog(joystick_axes_dialog);
    else if (menu->clicked_text_is("Graphics"))
        open_row_dialog(menu->parent, &dialog_request_flags::water_settings);
    return 1;
}

// open_manual shows its own message box when the page cannot be read, so its result is not needed
// here.
int32_t help_menu(gui_window* menu, int32_t message) {
    if (message != msg_click || !menu->parent)
        return 0;
    if (menu->clicked_rect_number == 2)
        menu->parent->open_dialog(keys_dialog);
    else if (menu->clicked_rect_number == 3)
        menu->parent->open_dialog(about_dialog);
    else if (menu->clicked_rect_number == 4)
        open_manual(menu->parent);
    return 1;
}

int32_t menu_bar_dialog(gui_window* root, int32_t message) {
    switch (message) {
    case msg_build: {
        install_program_windows();
        const float ex = gui_scale_x, ey = gui_scale_y;
        const float px = gui_pixel_width, py = gui_pixel_height;
        root->clear();
        root->visible = 1;
        // Clears every slot pointer before slots 0-15 receive the strip buttons, so no slot keeps
        // a rect from an earlier build.
        for (gui_state_slot& s : root->state)
            s.pointer = nullptr;
        // 0.07 ex by 0.08 ey, but never smaller than the size at which the
        // buttons' labels read: their pictures' dots (two texels of 64 x
        // 48) a pixel at least.
        strip.left = -ex;
        // With ex = 1 and px = 0.001: max(0.07, 32 × 0.001 = 0.032) + 0.001 gives a step of 0.071.
        // Each button ends one pixel short of the next step, which leaves a one-pixel gap.
        strip.step = std::max(0.07f * ex, strip_button_min_pixels_x * px) + px;
        // The strip's top sits 0.08 plus one pixel below the screen's top edge.
        strip.top = ey - 0.08f - py;
        strip.bottom = strip.top - std::max(0.08f * ey, strip_button_min_pixels_y * py);
        // The root spans the full width and a band 0.2 tall at the top edge.
        root->create(-ex, ey - 0.2f, ex, ey, style_menu_bar, true);
        root->custom_draw = 1;
        for (int i = 0; i < strip_button_count; ++i) {
            gui_rect* r = root->add_rect();
            // If add_rect gives no rect, the build stops and returns 0.
            if (!r)
                return 0;
            const float x1 = strip.left + static_cast<float>(i) * strip.step;
            r->set(x1, strip.bottom, x1 + strip.step - px, strip.top, kind_push_button);
            r->face = {255, 255, 255, 255};
            load_texture_resource(strip_buttons[i].resource, strip_buttons[i].file, &r->skin);
            r->set_flag(flag_shown, false);
            // msg_click matches the clicked rect against these slots to find the button's index.
            root->state[i].rect = r;
        }
        struct menu_def {
            const char* title;
            dialog_handler handler;
            std::initializer_list<const char*> items;
        };
        const menu_def menus[] = {
            {"Program", program_menu, {"Load", "Save", "Exit"}},
            {"Change", change_menu, {"Boats", "Scenery", "Weather", "Animals"}},
            {"View", view_menu,
             {"Compass", "Telescope", "Sextant", "Panel", "GPS", "Map", "Sails", "Ballast", "Radar", "Echosound"}},
            {"Network", network_menu, {"Connect", "Chat"}},
            {"Options", options_menu, {"Video", "Sound", "Joystick", "Graphics"}},
            {"Help", help_menu, {"Keys", "About", "Manual"}},
        };
        for (const menu_def& m : menus) {
            // last_window is the pull-down that add_menu has just made. Items go into it in list
            // order, and the menu handlers' rect numbers rely on that order.
            root->add_menu(m.title, m.handler);
            if (gui_window* pull = root->last_window())
                for (const char* item : m.items)
                    pull->add_menu_item(item);
        }
        return 1;
    }
    case msg_click: {
        play_click();
        const gui_rect* r = root->clicked_rect();
        // The search compares rect pointers. A click off the strip still plays the click sound and
        // otherwise does nothing.
        for (int i = 0; r && i < strip_button_count; ++i)
            if (root->state[i].rect == r) {
                strip_action(root, i);
                break;
            }
        return 1;
    }
    case msg_draw: {
        // No hint is drawn while hovered_rect_number is 0.
        if (root->hovered_rect_number == 0)
            return 1;
        const float x = root->mapped_x, y = root->mapped_y;
        // Uses the bounds from the last build. A pointer outside the strip gets no hint.
        if (x < strip.left || x > strip.left + strip_button_count * strip.step || y < strip.bottom ||
            y > strip.top)
            return 1;
        // With left = -1 and step = 0.071, x = -0.8 gives 0.2 / 0.071 = 2.8, which floors to 2,
        // "Radar".
        const int i = static_cast<int>(std::floor((x - strip.left) / strip.step));
        // The hint box is drawn 0.07 to 0.13 below the pointer and 0.2 wide, to its right.
        draw_hint_box(x, y - 0.13f, x + 0.2f, y - 0.07f, menu_bar_hint(i));
        return 1;
    }
    // Messages not handled here return 0.
    default: return 0;
    }
}
