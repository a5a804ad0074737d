// Boats meeting end to end in the program's own loop: the Demo and the
// Launch on Isle, set on a head-on course, sound the horn, touch and move
// apart; the Launch takes the Demo in tow through the tow accessor; the
// Demo anchors (Shift+A) against the wind and then docks (Shift+D). It runs
// in a child process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/sim_clock.h"
#include "world/floater.h"

namespace {

program_test::loop main_loop{program_test::on_quit::dispatch};

// One frame with the clock's full step (sim_clock.h).
void step() {
    sim_clock::full_step();
    main_loop.run_frames(1);
}

// A key pressed and released with Shift held, as SDL delivers it.
void press_shifted(SDL_Scancode sc) {
    gui_events::pusher in;
    in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    in.mod = KMOD_LSHIFT;
    in.key(SDL_SCANCODE_LSHIFT, true);
    in.press_key(sc);
    in.mod = 0;
    in.key(SDL_SCANCODE_LSHIFT, false);
}

vec3 at(const boat* b) { return b->body_frame->world_position(); }
float flat_distance(vec3 a, vec3 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)); }

// Puts a boat at rest at (x, z) on the water, heading h, steering straight.
void set_out(boat* b, float x, float z, float h) {
    b->halt();
    float y = 0.0f;
    get_sea_height(x, z, &y);
    const float p[3] = {x, y, z};
    set_boat_position(b->slot_index, p);
    set_boat_heading(b->slot_index, h);
    b->auto_pilot = 1;
    b->autopilot_course = h;
    b->main_set = b->jib_set = b->spinnaker_set = 0;  // bare poles
    b->throttle = b->throttle_left = b->throttle_right = 0.0f;
    b->anchored = b->docked = 0;
}

void meet(std::string& failures) {
    if (!program_test::open_window("meeting", 160, 120, failures))
        return;
    gui_root.init();
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    options.collision_course_horn = 1;
    options.sink_when_collided = 0;
    program_test::select_start({});
    CHECK(scene.start_sailing());
    add_boat("Launch", true);
    CHECK(scene.boat_count == 2);
    if (scene.boat_count != 2)
        return;
    boat* demo = scene.boats[0];
    boat* launch = scene.boats[1];
    CHECK(scene.own_boat == demo);
    messages_enabled = true;
    time_scale = 1.0f;
    set_wind(0.0f, 0.0f);
    main_loop.run_frames(5);

    // ---- Head-on: 200 m apart, bow to bow, the Demo under full power and
    // the Launch at a tenth of hers. The time runs at twice the clock, each
    // frame a step of 0.2 simulated seconds; the run ends 20 s after the
    // hulls touch.
    time_scale = 2.0f;
    set_out(demo, 0.0f, -100.0f, 0.0f);
    set_out(launch, 0.0f, 100.0f, 3.14159265f);
    demo->throttle = demo->throttle_left = demo->throttle_right = 100.0f;
    launch->throttle = launch->throttle_left = launch->throttle_right = 10.0f;
    demo->speed = 3.0f;
    launch->speed = 3.0f;
    int horn_frame = -1, touch_frame = -1;
    float largest = 0.0f, worst_ratio = 0.0f;
    bool pulled = false, stray = false;
    float closest = 1e9f, after = 0.0f;
    float closing_prev = 0.0f;
    const float m = std::min(demo->mass, launch->mass);
    float since_touch = 0.0f;
    for (int f = 0; f < 600 && since_touch < 20.0f; ++f) {
        step();
        if (touch_frame >= 0)
            since_touch += sim_step;
        const float d = flat_distance(at(demo), at(launch));
        if (horn_frame < 0 && (static_cast<int32_t>(demo->horn_until_ms - tick_ms) > 0 ||
                               static_cast<int32_t>(launch->horn_until_ms - tick_ms) > 0))
            horn_frame = f;
        bool touching = false;
        for (int i = 0; i < boat_max_probes; ++i)
            touching = touching || demo->contact_now[i] || launch->contact_now[i];
        if (touching && touch_frame < 0) {
            touch_frame = f;
            // The skippers stop their engines once the hulls touch.
            for (boat* b : {demo, launch})
                b->throttle = b->throttle_left = b->throttle_right = 0.0f;
        }
        const float closing = std::fabs(demo->speed) + std::fabs(launch->speed);
        const float bound_speed = std::max(closing, closing_prev);
        closing_prev = closing;
        // Every force point lies at a probe: on the probe's own boat it
        // points into that hull (against the probe's outward normal), on the
        // other boat out of the probe's hull (along it). Never the other way:
        // that would pull the hulls together.
        for (const auto& [self, other] : {std::pair{demo, launch}, std::pair{launch, demo}}) {
            for (int i = 0; i < self->force_point_count && i < boat_max_force_points; ++i) {
                const vec3 F = self->force_points[i].force;
                const vec3 P = self->force_points[i].position;
                const float size = vec3_length(F);
                largest = std::max(largest, size);
                worst_ratio = std::max(worst_ratio, size / (m * 9.81f * (5.0f + 0.5f * bound_speed)));
                bool found = false;
                for (int k = 0; k < boat_max_probes && !found; ++k) {
                    for (const boat* owner : {self, other}) {
                        if (found || vec3_length(owner->probe_world_point[k] - P) > 1e-3f)
                            continue;
                        found = true;
                        const float along = vec3_dot(F, owner->probe_world_normal[k]);
                        if (owner == self ? along > 1e-3f * size : along < -1e-3f * size) {
                            if (!pulled)
                                std::printf("pull at frame %d: force (%.0f, %.0f, %.0f)\n", f, F.x, F.y, F.z);
                            pulled = true;
                        }
                    }
                }
                if (!found)
                    stray = true;
            }
        }
        closest = std::min(closest, d);
        after = d;
    }
    std::printf("head-on: horn at frame %d, touch at frame %d, closest %.2f m, apart %.2f m, largest contact "
                "force %.0f N (%.2f of the bound)\n",
                horn_frame, touch_frame, closest, after, largest, worst_ratio);
    CHECK(horn_frame >= 0);
    CHECK(touch_frame >= 0);
    CHECK(horn_frame < touch_frame);
    CHECK(largest > 0.0f);
    CHECK(!pulled);
    CHECK(!stray);  // no force but the contacts' during the run
    CHECK(worst_ratio <= 1.0f);
    CHECK(after > closest + 2.0f);  // they moved apart again

    // ---- Tow: the Launch ahead takes the Demo in tow and pulls her along.
    set_out(demo, 0.0f, -60.0f, 0.0f);
    set_out(launch, 0.0f, -30.0f, 0.0f);
    main_loop.run_frames(3);
    set_tow(1, 0);
    CHECK(launch->tow_number == 1);
    CHECK(std::string(status_text) == "Tow line attached");
    const vec3 demo0 = at(demo);
    launch->throttle = launch->throttle_left = launch->throttle_right = 60.0f;
    // The Demo follows: 20 m along within two simulated minutes, the line
    // holding.
    for (int f = 0; f < 600 && at(demo).z - demo0.z < 20.0f && launch->tow_number == 1; ++f)
        step();
    CHECK(launch->tow_number == 1);
    CHECK(at(demo).z - demo0.z >= 20.0f);
    CHECK(demo->speed > 0.3f);
    CHECK(flat_distance(at(demo), at(launch)) < launch->tow_length + 25.0f);
    std::printf("tow: the Demo moved %.1f m at %.2f m/s\n", at(demo).z - demo0.z, demo->speed);
    set_tow(-1, -1);
    CHECK(launch->tow_number == 0);
    CHECK(std::string(status_text) == "Tow line released");
    launch->throttle = launch->throttle_left = launch->throttle_right = 0.0f;

    // ---- Anchor: Shift+A on the Demo, the wind blowing; she stays near it.
    set_out(launch, 300.0f, 0.0f, 0.0f);
    set_out(demo, 0.0f, -60.0f, 0.0f);
    main_loop.run_frames(3);
    set_wind(15.0f, 1.5707963f);  // blowing to the east
    press_shifted(SDL_SCANCODE_A);
    main_loop.run_frames(2);
    CHECK(demo->anchored == 1);
    CHECK(std::string(status_text) == "Anchor down");
    const vec3 anchor = demo->anchor_point;
    float ground = 0.0f;
    CHECK(get_elevation(anchor.x, anchor.z, &ground) && std::fabs(ground - anchor.y) < 0.5f);
    // Half a simulated minute on the anchor.
    float farthest = 0.0f;
    sim_clock::run_seconds(30.0f, [&] {
        main_loop.run_frames(1);
        farthest = std::max(farthest, flat_distance(at(demo), anchor));
    });
    CHECK(demo->anchored == 1);
    const float depth = at(demo).y - anchor.y;
    CHECK(farthest < std::sqrt((depth + 50.0f) * (depth + 50.0f) - depth * depth));
    CHECK(flat_distance(at(demo), anchor) < 30.0f);
    std::printf("anchor: %.1f m of water, farthest %.1f m from the anchor\n", depth, farthest);

    // ---- "Anchor up", then Shift+D: docked, held by the four lines.
    press_shifted(SDL_SCANCODE_A);
    main_loop.run_frames(2);
    CHECK(demo->anchored == 0);
    CHECK(std::string(status_text) == "Anchor up");
    press_shifted(SDL_SCANCODE_D);
    main_loop.run_frames(2);
    CHECK(demo->docked == 1);
    CHECK(std::string(status_text) == "Boat is docked");
    const vec3 dock = at(demo);
    float drift = 0.0f;
    sim_clock::run_seconds(30.0f, [&] {
        main_loop.run_frames(1);
        drift = std::max(drift, flat_distance(at(demo), dock));
    });
    CHECK(demo->docked == 1);
    // The lines pull once they are stretched beyond 1.5 x the hull's width,
    // harder the farther she goes: she swings on them, far short of the
    // 50 m at which they part.
    CHECK(drift < 25.0f);
    std::printf("docked: drifted at most %.1f m (lines slack to %.1f m)\n", drift, 1.5f * demo->engine_lever);
}

}  // namespace

TEST(BoatMeeting, HeadOnTowAnchorAndDock) {
    // A copy of the program folder's starter content: the boats may write
    // their files.
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "boats/Launch", "scenery/Isle", "models", "sounds", "weapons"}, meet, true);
    EXPECT_EQ(failures, "");
}
