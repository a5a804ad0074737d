#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The one table of the program's keys: every key handler (the boat's, the
// scene's, the camera's, the view's and the window's) finds what a key does
// here, and the reference card of keys and controls (resource 109, made at
// build time by resources/make_keys_card.cpp) is written from the same rows,
// so that the card and the handling cannot disagree.

// What a key or a mouse action does.
enum class key_command : uint8_t {
    none,
    // The own boat (boat::on_key).
    helm_left, helm_right, centre_helm, rpm_up, rpm_down, rpm_zero, bow_thruster_left, bow_thruster_right,
    stern_thruster_left, stern_thruster_right, left_engine_up, left_engine_down, right_engine_up, right_engine_down,
    both_engines_up, both_engines_down, raise_main, lower_main, raise_jib, lower_jib, pitch_up, pitch_down,
    auto_pilot, auto_sail, anchor, dock, horn, light, fix_boat, boat_view_1, boat_view_2, boat_view_3, boat_view_4,
    shoot, select_weapon,
    // The scene (scene::handle_key).
    pilot_view, chase_or_leave_view, remote_view, change_boat, change_view, telescope, panel, compass, sextant, map,
    radar, echo_sounder, gps, joystick, status_mode, chat, sails, dive, boats, weather, options, keys, quit,
    close_dialog, wireframe, rate_down, rate_up, freeze, animate,
    // The window: a lone Alt or F10 becomes the system menu command.
    system_freeze,
    // The camera (camera::on_key) and the view (mouse::handle_message).
    look_left, look_right, look_up, look_down, look_ahead, move_left, move_right, move_forward, move_back, move_up,
    move_down, zoom_in, zoom_out,
    // The mouse (no key: the card's mouse rows).
    wheel_move, wheel_zoom, wheel_fine_move, drag_item, drag_symmetric, drag_asymmetric,
};

// Which handler acts on the row.
enum class key_handler : uint8_t { boat, scene, window, camera, view, mouse };

// The modifiers a row needs, as its handler reads them (Shift and Ctrl held
// at the time of the message).
enum class key_modifier : uint8_t {
    any,       // with or without Shift and Ctrl
    no_shift,  // Shift not held (Ctrl may be)
    shift,     // Shift held
    ctrl,      // Ctrl held, Shift not
    plain,     // neither held
};

// The card's sections, in the card's order.
enum class key_section : uint8_t { controls, weapons, views, tools, camera, mouse_wheel, mouse_pick, time, count };

struct key_binding {
    key_command command;
    key_handler handler;
    key_section section;
    int32_t key;             // the virtual key code (plat::vk); 0 for a mouse row
    key_modifier modifier;
    const char* name;        // as the card shows it
    const char* mouse_text;  // the card's text for a mouse row, else null
};

extern const key_binding key_bindings[];
extern const size_t key_binding_count;

const char* key_section_title(key_section s);
bool key_modifier_matches(key_modifier m, bool shift, bool ctrl);

// The command of the first row of the handler for the key with these
// modifiers; key_command::none when the handler does nothing with it.
// Every command found is also kept as the handler's last one
// (last_key_command), which the program's tests read.
key_command find_key_command(key_handler handler, int32_t key, bool shift, bool ctrl);
key_command last_key_command(key_handler handler);
void forget_key_commands();

// The card's text for the row's key: "Shift + PgUp", "Numpad4", "F12".
std::string key_label(const key_binding& b);
// The key's own name ("PgUp", "Numpad.", "Backspace", "A"); empty for a key
// of no name.
std::string key_name(int32_t key);

// The reference card (plain text, lines ending in CR LF): per section its
// title, a line of 27 "-" and a blank line, then the rows (the name, then
// the key in one column), with two blank lines before the next section.
std::string keys_card_text();
