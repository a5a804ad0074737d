// The radar in the program's own loop on Isle with the Demo: R opens it;
// 1 nm south of the south coast, heading north at 2 nm range, the coast
// shows above the centre at its distance and the sea below; a second boat
// draws its target where its bearing and range put it; Head Up on an
// eastward heading turns the coast to the left; ACQ shows the boat's range
// and bearing; the closest approach of a collision course and of boats
// moving apart. Runs in a child process so the program's globals start
// clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/gps_world.h"
#include "app/radar_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "instruments/radar.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "world/floater.h"

namespace {

constexpr int width = 640, height = 480;
constexpr float pi = 3.14159265f;
// Isle's south coast on the centre column: the last sea cell is row 448,
// the first land cell row 449 (coast radius 63.8 cells round row 512).
constexpr float coast_row = 448.4f;
constexpr float own_row = coast_row - 1852.0f / 100.0f;  // 1 nm south of it

program_test::loop main_loop{program_test::on_quit::dispatch};

// A key pressed and released, as SDL delivers it.
void press_key(SDL_Scancode sc) {
    gui_events::pusher in;
    in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    in.press_key(sc);
}

// The last frame drawn again, and pixel reads in the radar window's units.
struct unit_pixels : program_test::window_pixels {
    void grab(gui_window* w) {
        window_pixels::grab(w);
        static int grabs = 0;
        if (const char* dump = std::getenv("RADAR_PROGRAM_DUMP"))
            save((std::string(dump) + std::to_string(++grabs) + ".ppm").c_str());
    }
    // The first distance along a ray from the screen centre (window units
    // along the unit direction dx, dy) where test holds for three samples
    // running; -1 when it never does.
    // The ray runs 0.01 beside the centre (clear of the heading line and
    // the centre cross).
    float first(float dx, float dy, float from, float to, bool (*test)(uint32_t)) const {
        const radar_state_record& s = radar_state;
        const float bx = dy * 0.01f, by = -dx * 0.01f;
        int run = 0;
        for (float d = from; d <= to; d += 0.001f) {
            run = test(at(s.centre_x + bx + dx * d, s.centre_y + by + dy * d)) ? run + 1 : 0;
            if (run == 3)
                return d - 0.002f;
        }
        return -1.0f;
    }
    void save(const char* path) const {
        // A plain PPM for looking at a failing run.
        std::ofstream o(path, std::ios::binary);
        o << "P6\n" << width << " " << height << "\n255\n";
        for (uint32_t c : px) {
            const char rgb[3] = {static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                                 static_cast<char>(c & 0xFF)};
            o.write(rgb, 3);
        }
    }
};

using program_test::ch;
// The radar's land (the land fog colour, yellow) and its sea (blue).
bool is_land(uint32_t c) { return ch(c, 16) > 150 && ch(c, 8) > 120 && ch(c, 0) < 140; }
bool is_sea(uint32_t c) { return ch(c, 16) < 60 && ch(c, 0) > 120; }
bool is_white(uint32_t c) { return ch(c, 16) > 200 && ch(c, 8) > 200 && ch(c, 0) > 200; }

std::string data_line(int32_t boat, int32_t row) {
    char lines[radar_data_lines][radar_line_size] = {};
    if (!radar_target_texts(boat, lines))
        return "(none)";
    return lines[row];
}

// Puts a boat at rest at world (x, z), heading h, engines off.
void set_out(boat* b, float x, float z, float h) {
    b->halt();
    const float p[3] = {x, 0.0f, z};
    set_boat_position(b->slot_index, p);
    set_boat_heading(b->slot_index, h);
    b->auto_pilot = 1;
    b->autopilot_course = h;
    b->main_set = b->jib_set = b->spinnaker_set = 0;
    b->throttle = b->throttle_left = b->throttle_right = 0.0f;
    b->anchored = b->docked = 0;
}

void radar_in_the_loop(std::string& failures) {
    if (!program_test::open_window("radar", width, height, failures))
        return;
    gui_root.init();
    install_gps_world();
    install_radar_world();
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    // The land drawn (and so shown on the radar) reaches 4 km round the
    // camera: past the coast to the screen's edge.
    land_active_area = 80;
    program_test::select_start({.row = 430});
    CHECK(scene.start_sailing());
    CHECK(scene.own_boat != nullptr);
    if (!scene.own_boat)
        return;
    add_boat("Demo", false);
    CHECK(get_boat_count() == 2);
    if (get_boat_count() != 2)
        return;
    boat* own = scene.boats[0];
    boat* other = scene.boats[1];
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    set_wind(0.0f, 0.0f);
    const float cell = get_map_cell_size();
    CHECK(cell == 100.0f);
    const float own_z = (own_row - 430.0f) * cell;
    set_out(own, 0.0f, own_z, 0.0f);
    // The second boat 1.0 nm away at 135 degrees.
    set_out(other, 1852.0f * std::sin(0.75f * pi), own_z + 1852.0f * std::cos(0.75f * pi), 0.0f);
    main_loop.run_frames(5);

    // R opens the radar under the root; one press out: 2 nm.
    press_key(SDL_SCANCODE_R);
    main_loop.run_until([] {
        const gui_window* r = program_test::find_window(radar_dialog);
        return r && r->visible;
    });
    gui_window* unit = program_test::find_window(radar_dialog);
    CHECK(unit && unit->visible);
    if (!unit)
        return;
    // The unit's keys pressed with the pointer where the window draws them.
    program_test::pointer_user u{main_loop, failures};
    const auto press_unit_key = [&](const char* text) {
        gui_rect* key = program_test::find_text(unit, text, kind_picture_button);
        if (!key)
            failures += std::string("no radar key ") + text + "\n";
        u.click_rect(unit, key);
    };
    // Frames until the radar drew a picture after now (its 250 ms throttle
    // runs on the frame clock): a later picture moves the next one's time
    // past now plus the interval.
    const auto fresh_picture = [] {
        const uint32_t due = tick_ms + static_cast<uint32_t>(radar_state.render_interval);
        return main_loop.run_until([&] { return static_cast<int32_t>(radar_state.next_render_time - due) > 0; },
                                   100000);
    };
    press_unit_key("Z OUT");
    CHECK(main_loop.run_until([] { return radar_state.range == 2.0f; }));
    CHECK(fresh_picture());
    const radar_state_record& s = radar_state;
    const float ky = (s.y2 - s.y1) / 2 / (2.0f * 1852.0f);
    const float kx = (s.x2 - s.x1) / 2 / (2.0f * 1852.0f);
    const float tolerance = 0.03f * 2.0f * 1852.0f;  // 3 % of the range, metres
    const float coast = (coast_row - own_row) * cell - (own->body_frame->world_position().z - own_z);

    unit_pixels p;
    p.grab(unit);
    // North Up: land begins on the ray above the centre at the coast's
    // distance (a hair beside the heading line).
    const float up = p.first(0.0f, 1.0f, 0.06f, s.y2 - s.centre_y - 0.01f, is_land);
    CHECK(up > 0.0f);
    std::printf("coast above the centre at %.0f m (expected %.0f m)\n", static_cast<double>(up / ky),
                static_cast<double>(coast));
    CHECK(std::fabs(up / ky - coast) < tolerance);
    // The lower half is sea (the boats, texts and label boxes aside).
    CHECK(p.count(s.x1 + 0.02f, s.y1 + 0.26f, s.x2 - 0.02f, s.centre_y - 0.06f, is_land) == 0);
    CHECK(p.count(s.x1 + 0.02f, s.y1 + 0.26f, s.x2 - 0.02f, s.centre_y - 0.06f, is_sea) > 20000);

    // The second boat's target circle where its offset puts it.
    {
        const vec3 o = own->body_frame->world_position(), b = other->body_frame->world_position();
        float tx = 0, ty = 0;
        screen_point(s, b.x - o.x, b.z - o.z, &tx, &ty);
        CHECK(std::fabs(tx - (s.centre_x + 1852.0f * std::sin(0.75f * pi) * kx)) < 0.02f);
        CHECK(std::fabs(ty - (s.centre_y + 1852.0f * std::cos(0.75f * pi) * ky)) < 0.02f);
        CHECK(p.count(tx - 0.03f, ty - 0.035f, tx + 0.03f, ty + 0.035f, is_white) > 15);
        // Nothing white at the mirrored place (north-west).
        CHECK(p.count(2 * s.centre_x - tx - 0.03f, 2 * s.centre_y - ty - 0.035f, 2 * s.centre_x - tx + 0.03f,
                      2 * s.centre_y - ty + 0.035f, is_white) == 0);
    }

    // ACQ twice: the own boat, then the second, with its range and bearing.
    press_unit_key("ACQ");
    CHECK(main_loop.run_until([] { return radar_state.acquired == 1; }));
    press_unit_key("ACQ");
    CHECK(main_loop.run_until([] { return radar_state.acquired == 2; }));
    // Put back where they were set out (both drift a little); the bearing
    // is read in whole degrees, truncated, so a hair past 135.
    set_out(own, 0.0f, own_z, 0.0f);
    const float brg = 135.2f * pi / 180.0f;
    set_out(other, 1852.0f * std::sin(brg), own_z + 1852.0f * std::cos(brg), 0.0f);
    CHECK(data_line(1, 1) == "RNG 1.0 nm");
    CHECK(data_line(1, 2) == "BRG 135~");
    CHECK(fresh_picture());
    p.grab(unit);
    CHECK(p.count(s.x2 - 0.25f, s.y2 - 0.64f, s.x2 - 0.03f, s.y2 - 0.08f, is_white) > 200);  // the column

    // Head Up on an eastward heading: the coast turns to the left.
    set_out(own, 0.0f, own_z, pi / 2);
    press_unit_key("MODE");
    CHECK(main_loop.run_until([] { return radar_state.mode == radar_head_up; }));
    CHECK(fresh_picture());
    CHECK(std::fabs(radar_state.rotation - pi / 2) < 0.05f);
    p.grab(unit);
    const float left = p.first(-1.0f, 0.0f, 0.06f, s.centre_x - s.x1 - 0.01f, is_land);
    std::printf("coast left of the centre at %.0f m\n", static_cast<double>(left / kx));
    CHECK(left > 0.0f);
    CHECK(std::fabs(left / kx - coast) < tolerance);
    CHECK(p.first(1.0f, 0.0f, 0.06f, s.x2 - s.centre_x - 0.01f, is_land) < 0.0f);
    CHECK(p.first(0.0f, 1.0f, 0.06f, s.y2 - s.centre_y - 0.01f, is_land) < 0.0f);

    // A collision course: the other boat 1 nm ahead on a reciprocal course,
    // both at 5 m/s: CPA 0 m in 1852 / 10 s.
    time_scale = 0.0f;
    main_loop.run_frames(2);
    set_out(own, 0.0f, own_z, 0.0f);
    set_out(other, 0.0f, own_z + 1852.0f, pi);
    own->speed = 5.0f;
    other->speed = 5.0f;
    CHECK(data_line(1, 6) == "CPA 0 m");
    CHECK(data_line(1, 7) == "TCPA 185 sc");
    // Moving apart: no closest approach ahead.
    set_out(other, 0.0f, own_z + 1852.0f, 0.0f);
    own->speed = 5.0f;
    other->speed = 8.0f;
    CHECK(data_line(1, 6) == "CPA --- m");
    CHECK(data_line(1, 7) == "TCPA --- sc");

    // R again hides the radar.
    time_scale = 1.0f;
    press_key(SDL_SCANCODE_R);
    CHECK(main_loop.run_until([&] { return !unit->visible; }));
}

TEST(RadarProgram, IsleCoastTargetsAndClosestApproachInTheMainLoop) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          radar_in_the_loop, true),
              "");
}

}  // namespace
