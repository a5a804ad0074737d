/*
 * Holds the fixed table of key bindings and looks up commands in it. Each row gives the command,
 * the handler that receives it, the keys-card section, the key code, a modifier rule, a name and
 * an optional mouse text. A lookup takes the first row in table order that matches the handler,
 * the key and the shift and ctrl state. The command it finds is remembered for that handler until
 * forget_key_commands. The same table feeds the text of the keys card, grouped by section, so a
 * row added here appears in both places.
 */
#include "core/key_table.h"

#include <algorithm>
#include <cstring>

#include "platform/messages.h"

namespace {

namespace vk = plat::vk;
using c = key_command;
using h = key_handler;
using m = key_modifier;
using s = key_section;

// Relies on the platform codes for A to Z being consecutive: letter('C') is key_a + 2. digit,
// numpad and f make the same assumption for their ranges, with f(1) mapping to f1.
constexpr int32_t letter(char ch) { return vk::key_a + (ch - 'A'); }
constexpr int32_t digit(int n) { return vk::key_0 + n; }
constexpr int32_t numpad(int n) { return vk::numpad0 + n; }
constexpr int32_t f(int n) { return vk::f1 + n - 1; }

}  // namespace

// A command may have more than one row, as move_forward and system_freeze do. Rows that share a
// handler and key carry modifier rules that no single shift and ctrl state satisfies twice. For
// example, the helm, bow-thruster and stern-thruster rows on Left use plain, shift and ctrl. Mouse
// rows have key 0, so find_key_command never returns them; they exist for the card, through their
// mouse text.
const key_binding key_bindings[] = {
    // The helm, engines, sails and the boat's modes.
    {c::helm_left, h::boat, s::controls, vk::left, m::plain, "Helm Left", nullptr},
    {c::helm_right, h::boat, s::controls, vk::right, m::plain, "Helm Right", nullptr},
    {c::centre_helm, h::boat, s::controls, vk::space, m::any, "Center Helm", nullptr},
    {c::rpm_up, h::boat, s::controls, vk::add, m::any, "Increase RPM", nullptr},
    {c::rpm_down, h::boat, s::controls, vk::subtract, m::any, "Decrease RPM", nullptr},
    {c::rpm_zero, h::boat, s::controls, vk::multiply, m::any, "Zero RPM", nullptr},
    {c::bow_thruster_left, h::boat, s::controls, vk::left, m::shift, "Bow Th. Left", nullptr},
    {c::bow_thruster_right, h::boat, s::controls, vk::right, m::shift, "Bow Th. Right", nullptr},
    {c::stern_thruster_left, h::boat, s::controls, vk::left, m::ctrl, "Stern Th. Left", nullptr},
    {c::stern_thruster_right, h::boat, s::controls, vk::right, m::ctrl, "Stern Th. Right", nullptr},
    {c::left_engine_up, h::boat, s::controls, vk::prior, m::shift, "Left Engine Up", nullptr},
    {c::left_engine_down, h::boat, s::controls, vk::next, m::shift, "Left Engine Dn", nullptr},
    {c::right_engine_up, h::boat, s::controls, vk::insert, m::shift, "Right Engine Up", nullptr},
    {c::right_engine_down, h::boat, s::controls, vk::del, m::shift, "Right Engine Dn", nullptr},
    {c::both_engines_up, h::boat, s::controls, vk::home, m::shift, "Both Engines Up", nullptr},
    {c::both_engines_down, h::boat, s::controls, vk::end, m::shift, "Both Engines Dn", nullptr},
    // A diving boat without sails works its ballast with these two.
    {c::raise_main, h::boat, s::controls, vk::prior, m::no_shift, "Raise Main", nullptr},
    {c::lower_main, h::boat, s::controls, vk::next, m::no_shift, "Lower Main", nullptr},
    {c::raise_jib, h::boat, s::controls, vk::insert, m::no_shift, "Raise Jib", nullptr},
    {c::lower_jib, h::boat, s::controls, vk::del, m::no_shift, "Lower Jib", nullptr},
    {c::pitch_up, h::boat, s::controls, vk::up, m::any, "Pitch Up", nullptr},
    {c::pitch_down, h::boat, s::controls, vk::down, m::any, "Pitch Down", nullptr},
    {c::auto_pilot, h::boat, s::controls, letter('A'), m::no_shift, "Auto Pilot", nullptr},
    {c::auto_sail, h::boat, s::controls, letter('S'), m::shift, "Auto Sail", nullptr},
    {c::anchor, h::boat, s::controls, letter('A'), m::shift, "Anchor", nullptr},
    {c::dock, h::boat, s::controls, letter('D'), m::shift, "Dock", nullptr},
    {c::horn, h::boat, s::controls, letter('H'), m::any, "Horn", nullptr},
    {c::light, h::boat, s::controls, letter('L'), m::any, "Light", nullptr},
    {c::fix_boat, h::boat, s::controls, f(7), m::any, "Fix Boat", nullptr},

    // The weapon stations; their sight is the telescope's (Tools).
    {c::shoot, h::boat, s::weapons, vk::back, m::no_shift, "Shoot", nullptr},
    {c::select_weapon, h::boat, s::weapons, vk::back, m::shift, "Select weapon", nullptr},

    {c::pilot_view, h::scene, s::views, f(1), m::any, "Pilot View", nullptr},
    {c::chase_or_leave_view, h::scene, s::views, f(2), m::any, "Chase/Leave View", nullptr},
    {c::remote_view, h::scene, s::views, f(8), m::any, "Remote Control", nullptr},
    {c::change_boat, h::scene, s::views, vk::tab, m::no_shift, "Change boat", nullptr},
    {c::change_view, h::scene, s::views, vk::tab, m::shift, "Change view", nullptr},
    {c::boat_view_1, h::boat, s::views, digit(1), m::any, "Boat View 1", nullptr},
    {c::boat_view_2, h::boat, s::views, digit(2), m::any, "Boat View 2", nullptr},
    {c::boat_view_3, h::boat, s::views, digit(3), m::any, "Boat View 3", nullptr},
    {c::boat_view_4, h::boat, s::views, digit(4), m::any, "Boat View 4", nullptr},

    {c::telescope, h::scene, s::tools, letter('T'), m::no_shift, "Telescope/Sight", nullptr},
    {c::panel, h::scene, s::tools, letter('P'), m::any, "Panel", nullptr},
    {c::compass, h::scene, s::tools, letter('C'), m::any, "Compass", nullptr},
    {c::sextant, h::scene, s::tools, letter('T'), m::shift, "Sextant", nullptr},
    {c::map, h::scene, s::tools, letter('M'), m::any, "Map", nullptr},
    {c::radar, h::scene, s::tools, letter('R'), m::any, "Radar", nullptr},
    {c::echo_sounder, h::scene, s::tools, letter('E'), m::any, "Echosounder", nullptr},
    {c::gps, h::scene, s::tools, letter('G'), m::any, "GPS", nullptr},
    {c::joystick, h::scene, s::tools, letter('J'), m::any, "Joystick ON/OFF", nullptr},
    {c::status_mode, h::scene, s::tools, letter('F'), m::any, "FPS mode", nullptr},
    {c::chat, h::scene, s::tools, f(9), m::any, "Chat mode", nullptr},
    {c::sails, h::scene, s::tools, letter('S'), m::no_shift, "Sails", nullptr},
    {c::dive, h::scene, s::tools, letter('D'), m::no_shift, "Dive", nullptr},
    {c::boats, h::scene, s::tools, letter('B'), m::any, "Boats", nullptr},
    {c::weather, h::scene, s::tools, letter('W'), m::no_shift, "Weather", nullptr},
    {c::options, h::scene, s::tools, letter('O'), m::any, "Options", nullptr},
    {c::keys, h::scene, s::tools, letter('K'), m::any, "Keys", nullptr},
    {c::quit, h::scene, s::tools, letter('Q'), m::any, "Quit Program", nullptr},
    {c::close_dialog, h::scene, s::tools, vk::escape, m::any, "Close Dialog", nullptr},
    {c::wireframe, h::scene, s::tools, letter('W'), m::shift, "Wireframe", nullptr},

    // The head turns with the view keys; the camera moves with the others.
    {c::look_left, h::view, s::camera, numpad(4), m::plain, "Look Left", nullptr},
    {c::look_right, h::view, s::camera, numpad(6), m::plain, "Look Right", nullptr},
    {c::look_up, h::view, s::camera, numpad(8), m::plain, "Look Up", nullptr},
    {c::look_down, h::view, s::camera, numpad(2), m::plain, "Look Down", nullptr},
    {c::look_ahead, h::view, s::camera, numpad(5), m::plain, "Look Ahead", nullptr},
    {c::move_left, h::camera, s::camera, numpad(1), m::no_shift, "Move Left", nullptr},
    {c::move_right, h::camera, s::camera, numpad(3), m::no_shift, "Move Right", nullptr},
    {c::move_forward, h::camera, s::camera, numpad(9), m::no_shift, "Move Forward", nullptr},
    {c::move_back, h::camera, s::camera, numpad(7), m::no_shift, "Move Back", nullptr},
    {c::move_up, h::camera, s::camera, vk::decimal, m::no_shift, "Move Up", nullptr},
    {c::move_down, h::camera, s::camera, numpad(0), m::no_shift, "Move Down", nullptr},
    {c::move_forward, h::camera, s::camera, vk::home, m::no_shift, "Move Forward", nullptr},
    {c::move_back, h::camera, s::camera, vk::end, m::no_shift, "Move Back", nullptr},
    {c::zoom_in, h::camera, s::camera, letter('Z'), m::no_shift, "Zoom Camera", nullptr},
    {c::zoom_out, h::camera, s::camera, letter('X'), m::no_shift, "Unzoom Camera", nullptr},

    {c::wheel_move, h::mouse, s::mouse_wheel, 0, m::no_shift, "Move Fwd/Back", "Roll"},
    {c::wheel_zoom, h::mouse, s::mouse_wheel, 0, m::shift, "Zoom In/Out", "Shift + Roll"},
    {c::wheel_fine_move, h::mouse, s::mouse_wheel, 0, m::ctrl, "Fine Move", "Ctrl + Roll"},

    {c::drag_item, h::mouse, s::mouse_pick, 0, m::plain, "Move Item", "Drag Left Mouse Button"},
    {c::drag_symmetric, h::mouse, s::mouse_pick, 0, m::shift, "Move Symmetric", "Shift + Drag Mouse"},
    {c::drag_asymmetric, h::mouse, s::mouse_pick, 0, m::ctrl, "Move Asymmetric", "Ctrl + Drag Mouse"},

    {c::rate_down, h::scene, s::time, f(3), m::any, "Decrease Rate", nullptr},
    {c::rate_up, h::scene, s::time, f(4), m::any, "Increase Rate", nullptr},
    {c::freeze, h::scene, s::time, f(12), m::any, "Freeze", nullptr},
    {c::system_freeze, h::window, s::time, f(10), m::any, "Freeze", nullptr},
    {c::system_freeze, h::window, s::time, vk::menu, m::any, "Freeze", nullptr},
    {c::animate, h::scene, s::time, f(11), m::any, "Animate Objects", nullptr},
};
// Follows the table's length, so rows can be added without touching it.
const size_t key_binding_count = sizeof key_bindings / sizeof key_bindings[0];

namespace {

// One slot for each handler value from 0 up to mouse; a larger handler value has no slot and is
// never recorded.
constexpr size_t handler_count = static_cast<size_t>(key_handler::mouse) + 1;
key_command last_found[handler_count] = {};

}  // namespace

const char* key_section_title(key_section sec) {
    static const char* const titles[] = {"Controls", "Weapons",     "Views",      "Tools",
                                         "Camera",   "Mouse Wheel", "Mouse Pick", "Time"};
    const size_t i = static_cast<size_t>(sec);
    // A section past the eight titles, such as key_section::count itself, gets an empty title.
    return i < sizeof titles / sizeof titles[0] ? titles[i] : "";
}

bool key_modifier_matches(key_modifier mod, bool shift, bool ctrl) {
    switch (mod) {
    case m::any: return true;
    case m::no_shift: return !shift;
    case m::shift: return shift;
    // ctrl needs shift up, while shift ignores ctrl. So Shift+Ctrl+Left on the boat finds the
    // bow-thruster row, not the stern-thruster row.
    case m::ctrl: return !shift && ctrl;
    case m::plain: return !shift && !ctrl;
    }
    // Reached only for a modifier value outside the named ones.
    return false;
}

key_command find_key_command(key_handler handler, int32_t key, bool shift, bool ctrl) {
    // Key 0 is the mouse rows' key, so it is turned away before the search and leaves the
    // remembered commands alone.
    if (key == 0)
        return key_command::none;
    for (size_t i = 0; i < key_binding_count; ++i) {
        const key_binding& b = key_bindings[i];
        // The first match in table order wins: boat, PgUp, shift up gives raise_main; with shift
        // held it gives left_engine_up.
        if (b.handler == handler && b.key == key && key_modifier_matches(b.modifier, shift, ctrl)) {
            const size_t slot = static_cast<size_t>(handler);
            if (slot < handler_count)
                last_found[slot] = b.command;
            return b.command;
        }
    }
    return key_command::none;
}

key_command last_key_command(key_handler handler) {
    const size_t slot = static_cast<size_t>(handler);
    return slot < handler_count ? last_found[slot] : key_command::none;
}

void forget_key_commands() {
    for (key_command& c : last_found)
        c = key_command::none;
}

std::string key_name(int32_t key) {
    // These ranges rely on consecutive platform codes; function keys are named F1 to F24.
    if (key >= vk::key_a && key <= vk::key_a + 25)
        return std::string(1, static_cast<char>('A' + (key - vk::key_a)));
    if (key >= vk::key_0 && key <= vk::key_0 + 9)
        return std::string(1, static_cast<char>('0' + (key - vk::key_0)));
    if (key >= vk::numpad0 && key <= vk::numpad0 + 9)
        return "Numpad" + std::to_string(key - vk::numpad0);
    if (key >= vk::f1 && key <= vk::f1 + 23)
        return "F" + std::to_string(key - vk::f1 + 1);
    switch (key) {
    case vk::left: return "Left";
    case vk::right: return "Right";
    case vk::up: return "Up";
    case vk::down: return "Down";
    case vk::space: return "Space";
    case vk::add: return "Numpad+";
    case vk::subtract: return "Numpad-";
    case vk::multiply: return "Numpad*";
    case vk::decimal: return "Numpad.";
    case vk::prior: return "PgUp";
    case vk::next: return "PgDn";
    case vk::insert: return "Insert";
    case vk::del: return "Delete";
    case vk::home: return "Home";
    case vk::end: return "End";
    case vk::back: return "Backspace";
    case vk::tab: return "Tab";
    case vk::escape: return "Escape";
    case vk::menu: return "Alt";
    // A key with no name here shows as an empty label on the card.
    default: return "";
    }
}

std::string key_label(const key_binding& b) {
    // Mouse rows show their own text, since their key is 0.
    if (b.mouse_text)
        return b.mouse_text;
    // Only the shift and ctrl rules print a prefix; rows with any, no_shift or plain show the bare
    // key.
    const char* prefix = b.modifier == m::shift ? "Shift + " : b.modifier == m::ctrl ? "Ctrl + " : "";
    return prefix + key_name(b.key);
}

std::string keys_card_text() {
    // Lines end in carriage return and line feed.
    const char* eol = "\r\n";
    size_t column = 0;
    // The column is the longest name in the whole table plus two, so every section lines up. The
    // longest name, "Chase/Leave View", has 16 characters, which gives column 18.
    for (size_t i = 0; i < key_binding_count; ++i)
        column = std::max(column, std::strlen(key_bindings[i].name) + 2);
    std::string t;
    // Sections are visited by their value, and rows within a section keep table order.
    for (size_t sec = 0; sec < static_cast<size_t>(key_section::count); ++sec) {
        // Two line ends leave a blank line between one section's last row and the next title.
        if (sec > 0)
            t += std::string(eol) + eol;
        t += key_section_title(static_cast<key_section>(sec));
        t += eol;
        t += std::string(27, '-') + eol + eol;
        for (size_t i = 0; i < key_binding_count; ++i) {
            const key_binding& b = key_bindings[i];
            if (static_cast<size_t>(b.section) != sec)
                continue;
            std::string line = b.name;
            // Pads the name with spaces to the column. Since the column is longer than every name,
            // nothing is cut: "Horn" becomes 18 characters followed by "H".
            line.resize(column, ' ');
            t += line + key_label(b) + eol;
        }
    }
    return t;
}
