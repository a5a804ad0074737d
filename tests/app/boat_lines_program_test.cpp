// Boats held by their lines through the program's main loop on the starter
// scenery "Isle": an anchored boat keeps hold while the own boat sails the
// world through re-centres of the land, and a cruise with an anchored boat,
// a docked boat, a slack tow and a damaged boat is kept as the last cruise,
// started again and sailed for a simulated minute with every line holding
// and no line snatching at a hull. Each run is a child process, so that the
// program's globals start clean; a small window without reflection and
// refraction passes and a time scale above 1 keep it cheap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/program.h"
#include "world/floater.h"

namespace fs = std::filesystem;

namespace {

constexpr float gravity = 9.81f;

program_test::loop main_loop{program_test::on_quit::dispatch};

// Runs the loop until the given simulated time has passed (or the frame
// bound is reached), calling each after every frame; the time that passed.
float sail_for(float seconds, const std::function<void()>& each) {
    float t = 0.0f;
    for (int frames = 0; t < seconds && frames < 20000; ++frames) {
        main_loop.run_frames(1);
        t += sim_step;
        if (each)
            each();
    }
    return t;
}

// The program's window, device and windows, and the start selection on
// Isle with the Demo off the island's southern coast.
bool start_on_isle(std::string& failures) {
    if (!program_test::open_window("lines", 160, 120, failures))
        return false;
    gui_root.init();
    program_test::prepare_loop(true);
    options.show_particles = 0;
    options.check_object_collision = 1;
    program_test::select_start({});
    CHECK(scene.start_sailing());
    reflection_pass_enabled = refraction_pass_enabled = false;
    messages_enabled = true;
    return scene.initialized && scene.boat_count == 1;
}

// The largest pull of any line or contact on a boat, as an acceleration of
// that boat (m/s^2).
float largest_pull(const boat& b) {
    float a = 0.0f;
    const int32_t n = std::clamp(b.force_point_count, 0, boat_max_force_points);
    for (int32_t k = 0; k < n; ++k) {
        const vec3 f = b.force_points[k].force;
        a = std::max(a, std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z) / std::max(b.mass, 1.0f));
    }
    return a;
}

// Isle, the Demo, the Launch and the Sub with the shared models, sounds
// and weapons.
std::string in_folder_with_boats(void (*fn)(std::string&)) {
    return program_test::run_in_folder(
        {"boats/Demo", "boats/Launch", "boats/Sub", "scenery/Isle", "models", "sounds", "weapons"}, fn, true);
}

// The Demo at anchor; the Launch, boarded, motors north past it and on, so
// the land re-centres under them (Isle's cells are 100 m: the first time
// half a cell north of the start).
void anchored_through_recentres(std::string& failures) {
    if (!start_on_isle(failures))
        return;
    add_boat("Launch", false);
    CHECK(scene.boat_count == 2);
    if (scene.boat_count != 2)
        return;
    set_wind(6.0f, 1.0f);
    program_test::place_boat(0, 0.0f, 0.0f, 0.0f);
    program_test::place_boat(1, 20.0f, 30.0f, 0.0f);
    CHECK(board_boat(1));
    boat* demo = scene.boats[0];
    boat* launch = scene.boats[1];
    set_boat_anchored(0, true);
    CHECK(demo->anchored == 1);
    const vec3 anchor = program_test::on_map(demo->anchor_point);
    // The line's reach: from the bow down to the ground, plus the boat.
    const vec3 bow = vec3_transform_coord(demo->bow_point(), demo->model_frame->world);
    const float swing = std::max(bow.y - demo->anchor_point.y, 0.0f) + demo->hull_size + 5.0f;

    launch->auto_pilot = 1;
    launch->autopilot_course = 0.0f;
    launch->throttle = launch->throttle_left = launch->throttle_right = 100.0f;
    time_scale = 3.0f;
    const int32_t first_row = scene.land.centre_row;
    int recentres = 0;
    int32_t row = first_row;
    float farthest = 0.0f;
    bool held = true, anchor_stays = true;
    sail_for(40.0f, [&] {
        if (scene.land.centre_row != row) {
            ++recentres;
            row = scene.land.centre_row;
        }
        held = held && demo->anchored == 1;
        const vec3 at = program_test::on_map(demo->body_frame->world_position());
        farthest = std::max(farthest, std::hypot(at.x - anchor.x, at.z - anchor.z));
        const vec3 a = program_test::on_map(demo->anchor_point);
        anchor_stays = anchor_stays && std::hypot(a.x - anchor.x, a.z - anchor.z) < 0.5f;
    });
    CHECK(recentres >= 1);
    CHECK(scene.land.centre_row > first_row);
    CHECK(held);
    CHECK(anchor_stays);
    CHECK(farthest < swing);
    if (!(farthest < swing))
        failures += "  the Demo swung " + std::to_string(farthest) + " m from its anchor (reach " +
                    std::to_string(swing) + " m)\n";
    program_test::close_program();
}

TEST(BoatLines, AnAnchoredBoatKeepsHoldWhileTheWorldReCentres) {
    EXPECT_EQ(in_folder_with_boats(anchored_through_recentres), "");
}

// The own Demo at anchor, a Launch docked (the panel's dock switch), a
// second Launch towing the Sub on a slack line, the Sub damaged. Kept as the
// last cruise as the program does on closing, started again from it, then
// a simulated minute.
void cruise_with_lines(std::string& failures) {
    if (!start_on_isle(failures))
        return;
    add_boat("Launch", false);
    add_boat("Sub", false);
    add_boat("Launch", false);
    CHECK(scene.boat_count == 4);
    if (scene.boat_count != 4)
        return;
    set_wind(5.0f, 2.0f);
    program_test::place_boat(0, 25.0f, 20.0f, 0.0f);
    program_test::place_boat(1, -80.0f, 40.0f, 1.0f);
    program_test::place_boat(2, 70.0f, -60.0f, 0.0f);
    program_test::place_boat(3, 70.0f, -20.0f, 0.0f);
    set_boat_anchored(0, true);
    scene.boats[1]->panel_command(20);
    CHECK(scene.boats[1]->docked == 1);
    set_tow(3, 2);
    CHECK(scene.boats[3]->tow_number == 3);
    const float line = scene.boats[3]->tow_length;
    program_test::place_boat(2, 70.0f, -55.0f, 0.0f);  // the Sub has come up 5 m: the line hangs slack
    scene.boats[2]->damage_points = 2;
    CHECK(static_cast<float>(scene.boats[2]->damage_points) < scene.boats[2]->hull_size);

    save_last_cruise_and_reset();
    CHECK(scene.boat_count == 0);
    CHECK(fs::exists("# Last Cruise.def"));
    CHECK(scene.load_cruise("# Last Cruise.def"));
    CHECK(scene.boat_count == 4);
    if (scene.boat_count != 4)
        return;
    reflection_pass_enabled = refraction_pass_enabled = false;
    boat* demo = scene.boats[0];
    boat* docked = scene.boats[1];
    boat* sub = scene.boats[2];
    boat* tug = scene.boats[3];
    CHECK(scene.own_boat == demo);
    CHECK(std::string(sub->name) == "Sub");
    CHECK(demo->anchored == 1);
    CHECK(docked->docked == 1);
    CHECK(tug->tow_number == 3);
    CHECK(tug->tow_length > 0.0f && tug->tow_length < line);
    CHECK(sub->damage_points > 0);
    CHECK(sub->motion_mode() == boat_motion::floating);

    // A simulated minute: the lines are made fast where the boats lie, so
    // none snatches at its boat in the first seconds (a line made fast at no
    // length pulls a tow's lighter boat at one g for every metre the boats
    // are apart), and the boats settle on them in the wind instead of
    // swinging harder from one surge to the next.
    time_scale = 3.0f;
    float peak = 0.0f, peak_at = 0.0f;
    bool anchor_held = true, dock_held = true, tow_held = true;
    float t = 0.0f;
    const float sailed = sail_for(60.0f, [&] {
        t += sim_step;
        for (int32_t i = 0; i < scene.boat_count; ++i) {
            const float a = largest_pull(*scene.boats[i]);
            if (a > peak) {
                peak = a;
                peak_at = t;
            }
        }
        anchor_held = anchor_held && demo->anchored == 1;
        dock_held = dock_held && docked->docked == 1;
        tow_held = tow_held && tug->tow_number == 3;
    });
    CHECK(peak < 0.5f * gravity);
    if (!(peak < 0.5f * gravity))
        failures += "  a line pulled at " + std::to_string(peak) + " m/s^2 after " + std::to_string(peak_at) + " s\n";
    CHECK(sailed >= 60.0f);
    CHECK(anchor_held);
    CHECK(dock_held);
    CHECK(tow_held);
    CHECK(sub->damage_points > 0);
    program_test::close_program();
}

TEST(BoatLines, ACruiseWithAnchorMooringsAndATowComesBackHolding) {
    EXPECT_EQ(in_folder_with_boats(cruise_with_lines), "");
}

}  // namespace
