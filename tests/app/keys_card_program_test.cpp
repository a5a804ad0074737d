// Every key the keys card lists, pressed as SDL key events through the
// program's window procedure while the Demo sails under the menu bar: each
// reaches the command the card names for it and changes what that command
// changes. In a child process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings_dialogs.h"
#include "app/weather_dialogs.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/key_table.h"
#include "core/options.h"
#include "core/resources.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/shierarchy.h"
#include "gui/gui.h"
#include "instruments/status_line.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"

namespace fs = std::filesystem;

namespace {

program_test::loop main_loop{program_test::on_quit::drop};

// A card line: the name, then the key after a run of blanks.
struct card_row {
    std::string section, name, key;
};
std::vector<card_row> card_rows() {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<card_row> out;
    if (!find_resource("TEXT", resource_keys_card, &data, &size))
        return out;
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    size_t at = 0;
    std::string section;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        const size_t gap = line.find("  ");
        if (gap == std::string::npos) {
            // A title, a rule or a blank line.
            if (!line.empty() && line[0] != '-')
                section = line;
            continue;
        }
        const size_t key = line.find_first_not_of(' ', gap);
        if (key != std::string::npos)
            out.push_back({section, line.substr(0, gap), line.substr(key)});
    }
    return out;
}

// The SDL scancode that gives the virtual key, 0 for none.
SDL_Scancode scancode_of(int32_t vk) {
    // The window reports either Alt key as the one Alt.
    if (vk == plat::vk::menu)
        return SDL_SCANCODE_LALT;
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc)
        if (plat::virtual_key_from_scancode(sc) == vk)
            return static_cast<SDL_Scancode>(sc);
    return SDL_SCANCODE_UNKNOWN;
}

// The key a card label names, with its modifiers: "Shift + PgUp".
bool parse_label(const std::string& label, int32_t& vk, bool& shift, bool& ctrl) {
    std::string rest = label;
    shift = ctrl = false;
    if (rest.rfind("Shift + ", 0) == 0) {
        shift = true;
        rest = rest.substr(8);
    } else if (rest.rfind("Ctrl + ", 0) == 0) {
        ctrl = true;
        rest = rest.substr(7);
    }
    for (int32_t k = 1; k < 256; ++k)
        if (key_name(k) == rest) {
            vk = k;
            return true;
        }
    return false;
}

void key(SDL_Scancode sc, bool down, uint16_t mod) {
    gui_events::pusher in;
    in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    in.mod = mod;
    in.key(sc, down);
}

void press(SDL_Scancode sc, bool shift, bool ctrl) {
    const uint16_t mod = (shift ? KMOD_LSHIFT : 0) | (ctrl ? KMOD_LCTRL : 0);
    if (shift)
        key(SDL_SCANCODE_LSHIFT, true, mod);
    if (ctrl)
        key(SDL_SCANCODE_LCTRL, true, mod);
    key(sc, true, mod);
    key(sc, false, mod);
    if (ctrl)
        key(SDL_SCANCODE_LCTRL, false, 0);
    if (shift)
        key(SDL_SCANCODE_LSHIFT, false, 0);
    gui_events::take_messages();
}

// What a key command may change, read before and after the press.
std::vector<float> world_values() {
    std::vector<float> v = {time_scale,
                            animation_limit,
                            static_cast<float>(open_panel),
                            static_cast<float>(wireframe),
                            static_cast<float>(options.joystick_enabled),
                            static_cast<float>(status_corner_mode),
                            static_cast<float>(gui_input.text_entry),
                            static_cast<float>(chat_mode),
                            static_cast<float>(viewpoint_cursor),
                            main_camera.fov,
                            main_camera.move_steps[0],
                            main_camera.move_steps[1],
                            main_camera.move_steps[2],
                            main_camera.move_steps[3],
                            static_cast<float>(main_camera.remote_view),
                            main_camera.parent ? 1.0f : 0.0f,
                            mouse.view_yaw,
                            mouse.view_pitch,
                            static_cast<float>(gui_root.child_count)};
    for (int32_t i = 0; i < gui_root.child_count; ++i)
        v.push_back(gui_root.children[i] ? static_cast<float>(gui_root.children[i]->visible) : -1.0f);
    if (const boat* b = scene.own_boat) {
        for (float f : {b->rudder_input, b->pitch_input, b->throttle, b->throttle_left, b->throttle_right,
                        b->bow_thruster, b->stern_thruster, b->main_scale, b->jib_scale})
            v.push_back(f);
        for (int32_t n : {int32_t{b->anchored}, int32_t{b->docked}, int32_t{b->auto_pilot}, int32_t{b->auto_sail},
                          int32_t{b->light_on}, int32_t{b->main_set}, int32_t{b->jib_set}, b->current_station,
                          b->burst_count, int32_t{b->firing}})
            v.push_back(static_cast<float>(n));
        v.push_back(static_cast<float>(b->horn_until_ms));
    }
    return v;
}

// Back to the same start for every key: no window open, nothing typed,
// the rate 1, the camera on board looking ahead, the boat steady.
void neutral() {
    while (gui_root.child_count > 0)
        gui_root.remove_child_at(gui_root.child_count - 1, false);
    clear_gui_input();
    gui_input.text_entry = 0;
    chat_mode = 0;
    time_scale = 1.0f;
    status_text[0] = 0;
    if (!main_camera.parent)
        scene.pilot_view();
    main_camera.remote_view = 0;
    main_camera.fov = main_camera.base_fov;
    for (float& s : main_camera.move_steps)
        s = 0.0f;
    mouse.view_yaw = 0.1f;
    mouse.view_pitch = 0.1f;
    if (boat* b = scene.own_boat) {
        b->rudder_input = 0.5f;
        b->pitch_input = 0.5f;
        b->throttle = b->throttle_left = b->throttle_right = 50.0f;
        b->bow_thruster = b->stern_thruster = 0.0f;
    }
    sound_stop(sound_slots[sound_click]);
}

// The keys of the card's sections pressed on the boat (the weapons on a
// boat that carries one; the others on the Demo).
void card_session(std::string& failures, const char* boat_name, bool weapons) {
    if (!program_test::open_window("keys card", 640, 480, failures))
        return;
    CHECK(plat::audio::open(true, 44100));
    sound_init(main_window);
    program_test::prepare_loop(false);
    options.show_the_news = 0;
    program_test::show_start_screen({register_boat_dialogs, register_settings_dialogs, register_weather_dialogs});
    main_loop.run_frames(3);
    program_test::start_place at;
    at.boat = boat_name;
    program_test::select_start(at);
    CHECK(scene.start_sailing());
    gui_root.set_handler(menu_bar_dialog);
    CHECK(scene.own_boat != nullptr);
    if (!scene.own_boat)
        return;
    main_loop.run_frames(3);

    const std::vector<card_row> rows = card_rows();
    CHECK(rows.size() > 80);
    int pressed = 0;
    for (const card_row& row : rows) {
        if ((row.section == "Weapons") != weapons)
            continue;
        if (row.key.find("Roll") != std::string::npos || row.key.find("Mouse") != std::string::npos)
            continue;  // the mouse rows
        int32_t vk = 0;
        bool shift = false, ctrl = false;
        if (!parse_label(row.key, vk, shift, ctrl)) {
            failures += "the card's key \"" + row.key + "\" (" + row.name + ") is no key\n";
            continue;
        }
        const key_binding* binding = nullptr;
        for (size_t i = 0; i < key_binding_count && !binding; ++i)
            if (row.name == key_bindings[i].name && row.key == key_label(key_bindings[i]))
                binding = &key_bindings[i];
        if (!binding) {
            failures += "no key table row for the card's " + row.name + " " + row.key + "\n";
            continue;
        }
        const SDL_Scancode sc = scancode_of(vk);
        if (sc == SDL_SCANCODE_UNKNOWN) {
            failures += "no key on the keyboard gives " + row.key + "\n";
            continue;
        }
        // The sails exist to be set or taken in from where they stand.
        if (boat* b = scene.own_boat) {
            if (binding->command == key_command::raise_main && b->main_set)
                b->reef_main();
            if (binding->command == key_command::raise_jib && b->jib_set)
                b->reef_jib();
            // A shot goes from the station chosen.
            if (binding->command == key_command::shoot && b->current_station == 0)
                b->select_next_station(false);
            b->firing = 0;
        }
        neutral();
        const std::vector<float> before = world_values();
        forget_key_commands();
        press(sc, shift, ctrl);
        ++pressed;
        const std::vector<float> after = world_values();
        const std::string what = row.name + " (" + row.key + ")";
        if (binding->handler != key_handler::window && last_key_command(binding->handler) != binding->command)
            failures += what + " did not reach its command\n";
        // Each command changes what it works on, or says so on the status
        // line.
        const bool changed = before != after || status_text[0] != 0;
        if (!changed)
            failures += what + " changed nothing\n";
    }
    CHECK(pressed >= (weapons ? 2 : 70));
}

TEST(KeysCard, EveryKeyTheCardListsActsInTheProgram) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : {"boats/Demo", "boats/Launch", "scenery/Isle", "models", "sounds", "panels", "weapons"}) {
        if (!fs::exists(run / sub))
            continue;
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    EXPECT_EQ(program_test::run_in(d, [](std::string& f) { card_session(f, "Demo", false); }), "");
    EXPECT_EQ(program_test::run_in(d, [](std::string& f) { card_session(f, "Launch", true); }), "");
}

}  // namespace
