#include "scene/scene.h"

#include <algorithm>
#include <cstdio>

#include "state/boat_windows.h"
#include "state/program_state.h"
#include "state/world_link.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/key_table.h"
#include "core/options.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/shierarchy.h"
#include "gui/gui.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/nav_map.h"
#include "instruments/radar.h"
#include "instruments/sights.h"
#include "instruments/status_line.h"
#include "platform/text.h"
#include "platform/window.h"

// The scene's keyboard commands: views, the simulation rate, the windows
// and a few display switches. The windows come first with every message
// (window_proc) and keep what they take (the keys of a window that types
// or has the key focus); the scene has the rest, the mouse and the camera
// after it.

int32_t viewpoint_cursor = 0;

namespace {

constexpr float animation_on_limit = 1000000.0f;
constexpr float max_time_scale = 64.0f;

void click() { sound_play_from_start(sound_slots[sound_click]); }

void set_status(const char* text) { plat::copy_bounded(status_text, text); }

// A chat line or a text field takes the keys.
bool typing() { return gui_input.text_entry != 0 || gui_input.entry_refused != 0; }

int32_t list_index_of(const class scene& s, const boat* b) {
    for (int32_t i = 0; i < s.boat_count && i < scene_max_boats; ++i)
        if (s.boats[i] == b)
            return i;
    return -1;
}

void default_field_of_view() { main_camera.fov = main_camera.base_fov; }

bool camera_on_board() { return main_camera.parent != nullptr; }

// The top-most plain window that shows. A hidden one (toggled off, or a
// question answered "No") is left alone: closing it would make Escape seem
// to do nothing.
gui_window* top_plain_window() {
    for (int32_t i = gui_root.child_count - 1; i >= 0; --i) {
        gui_window* w = gui_root.children[i];
        if (w && w->style == style_dialog && w->visible)
            return w;
    }
    return nullptr;
}

// Escape: closes plain windows from the top until one that counts as a
// dialog of its own (its mark byte set) has gone; with none, the quit
// question comes up.
void escape_windows() {
    if (!gui_root.spare_byte && root_screens.menu_bar)
        gui_root.set_handler(root_screens.menu_bar);
    bool marked_closed = false;
    while (!marked_closed) {
        gui_window* top = top_plain_window();
        if (!top)
            break;
        marked_closed = top->spare_byte != 0;
        gui_root.remove_child_at(gui_root.child_number(top) - 1, false);
        clear_gui_input();
    }
    if (!marked_closed && root_screens.quit)
        gui_root.open_dialog(root_screens.quit);
}

// Tab: the next boat of the list that can be boarded, after the own one.
void change_boat(class scene& s) {
    const int32_t count = std::clamp(s.boat_count, 0, scene_max_boats);
    if (count == 0)
        return;
    const int32_t own = s.own_boat ? list_index_of(s, s.own_boat) : -1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = own >= 0 ? (own + 1 + k) % count : k;
        if (board_boat(i))
            return;
    }
}

// Shift+Tab: the own boat's next viewpoint. The cursor is wrapped first:
// a boat boarded since may hold fewer viewpoints than the last one.
void next_viewpoint(class scene& s) {
    if (!s.own_boat)
        return;
    const int32_t n = std::clamp(s.own_boat->view_count, 0, boat_view_slots);
    if (n <= 0)
        return;
    viewpoint_cursor = ((viewpoint_cursor % n) + n) % n;
    select_view(viewpoint_cursor);
    viewpoint_cursor = (viewpoint_cursor + 1) % n;
}

void toggle_animation(class scene& s) {
    const bool on = animation_limit == 0.0f;
    animation_limit = on ? animation_on_limit : 0.0f;
    if (s.own_boat)
        s.own_boat->animation_on = on ? 1 : 0;
    set_status(on ? "Animation is on" : "Animation is off");
}

void pilot_view_key(class scene& s) {
    if (s.own_boat)
        s.pilot_view();
    else
        s.board_boat(-1);
    if (boat* b = s.own_boat) {
        std::snprintf(status_text, sizeof status_text, b->owner_id != 0 ? "Guest on %.40s %d" : "Onboard %.40s %d",
                      b->name, list_index_of(s, b) + 1);
    }
    default_field_of_view();
    main_camera.remote_view = 0;
}

void chase_view_key(class scene& s) {
    if (camera_on_board()) {
        s.place_view(false);
        default_field_of_view();
        main_camera.remote_view = 0;
    } else {
        s.place_view(true);
        default_field_of_view();
        set_status("Camera is free");
    }
}

void remote_view_key(class scene& s) {
    if (camera_on_board())
        s.place_view(false);
    main_camera.remote_view = main_camera.remote_view ? 0 : 1;
    set_status(main_camera.remote_view ? "Remote view is active !" : "Chase view is active !");
}

// F9: typing in a text field ends; otherwise the chat line and the
// message log (toggle_message_log: a chat that is on ends, else the log
// and the chat entry turn on or off together).
void chat_key() {
    if (gui_input.text_entry && !chat_mode) {
        gui_input.text_entry = 0;
        sync_keyboard_capture();
        return;
    }
    toggle_message_log();
}

// The letter commands (ignored while typing: a typed "j" must not switch
// the joystick). Each clicks first. False for a command that is not one
// of them.
bool letter_command(key_command command) {
    switch (command) {
    case key_command::panel: click(); select_panel(1); return true;
    case key_command::compass: click(); select_panel(2); return true;
    case key_command::dive: click(); select_panel(4); return true;
    case key_command::sails: click(); select_panel(3); return true;
    case key_command::boats:
        click();
        if (boat_windows.boats_in_scene)
            gui_root.close_dialog(boat_windows.boats_in_scene);
        if (boat_windows.views)
            gui_root.close_dialog(boat_windows.views);
        if (boat_windows.select_boat)
            gui_root.toggle_dialog(boat_windows.select_boat);
        return true;
    case key_command::status_mode:
        click();
        status_corner_mode = status_corner_mode >= 0 && status_corner_mode < 2 ? status_corner_mode + 1 : 0;
        return true;
    // The one toggles; when it shows afterwards the other closes.
    case key_command::sextant: click(); toggle_sextant(); return true;
    case key_command::telescope: click(); toggle_telescope(); return true;
    case key_command::joystick:
        click();
        options.joystick_enabled = options.joystick_enabled ? 0 : 1;
        set_status(options.joystick_enabled ? "Joystick is on" : "Joystick is off");
        return true;
    case key_command::keys:
        click();
        if (root_screens.keys)
            gui_root.toggle_dialog(root_screens.keys);
        return true;
    case key_command::map:
        click();
        toggle_map_window();
        return true;
    case key_command::gps:
        click();
        gui_root.toggle_dialog(gps_dialog);
        return true;
    case key_command::options:
        click();
        if (settings_windows.land)
            gui_root.close_dialog(settings_windows.land);
        if (boat_windows.settings)
            gui_root.close_dialog(boat_windows.settings);
        if (settings_windows.water)
            gui_root.toggle_dialog(settings_windows.water);
        return true;
    case key_command::echo_sounder:
        click();
        toggle_echo_sounder_window();
        return true;
    case key_command::radar:
        click();
        gui_root.toggle_dialog(radar_dialog);
        return true;
    case key_command::wireframe:
        click();
        wireframe = wireframe ? 0 : 1;
        set_status(wireframe ? "Wireframe is visible" : "Wireframe is hidden");
        return true;
    case key_command::weather:
        click();
        // Closes the forecast and date windows, toggles the weather.
        if (root_screens.toggle_weather)
            root_screens.toggle_weather(&gui_root);
        return true;
    case key_command::quit:
        click();
        if (root_screens.quit)
            gui_root.toggle_dialog(root_screens.quit);
        return true;
    default: return false;
    }
}

}  // namespace

void scene::handle_key(plat::window* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    (void)w;
    (void)lparam;
    const bool shift = plat::key_is_down(plat::vk::shift);
    const bool ctrl = plat::key_is_down(plat::vk::control);
    const int32_t key = static_cast<int32_t>(wparam);
    // The one-screen root (the start screen and its like): Escape only.
    if (gui_root.style == style_one_screen) {
        if (message == plat::wm::keydown &&
            find_key_command(key_handler::scene, key, shift, ctrl) == key_command::close_dialog) {
            click();
            if (root_screens.quit)
                gui_root.open_dialog(root_screens.quit);
        }
        return;
    }
    if (own_boat && !typing())
        own_boat->on_key(message, wparam);
    if (message != plat::wm::keydown)
        return;
    const key_command command = find_key_command(key_handler::scene, key, shift, ctrl);
    switch (command) {
    case key_command::rate_down:
        click();
        time_scale = std::max(time_scale - 1.0f, 1.0f);
        std::snprintf(status_text, sizeof status_text, "Sim rate x %d", static_cast<int>(time_scale));
        return;
    case key_command::rate_up:
        click();
        time_scale = std::min(time_scale + 1.0f, max_time_scale);
        std::snprintf(status_text, sizeof status_text, "Sim rate x %d", static_cast<int>(time_scale));
        return;
    case key_command::animate:
        click();
        toggle_animation(*this);
        return;
    case key_command::freeze:
        click();
        toggle_freeze();
        return;
    case key_command::change_view:
        next_viewpoint(*this);
        click();
        return;
    case key_command::change_boat:
        change_boat(*this);
        click();
        return;
    case key_command::close_dialog:
        click();
        escape_windows();
        return;
    case key_command::pilot_view:
        click();
        pilot_view_key(*this);
        return;
    case key_command::chase_or_leave_view:
        click();
        chase_view_key(*this);
        return;
    case key_command::remote_view:
        if (!own_boat)
            return;
        click();
        remote_view_key(*this);
        return;
    case key_command::chat:
        click();
        chat_key();
        return;
    default:
        if (!typing())
            letter_command(command);
        return;
    }
}

void toggle_freeze() {
    if (time_scale > 0.0f) {
        time_scale = 0.0f;
        set_status("Simulation is frozen !");
    } else {
        time_scale = 1.0f;
        set_status("Simulation is restored !");
    }
}
