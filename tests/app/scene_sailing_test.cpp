// Sailing end to end: the program's window, device and window procedure,
// the scene built on the starter scenery "Isle" with the Demo boat and two
// more, and the main loop's own frame (messages, clock, scene update,
// drawing, Present) run for several hundred frames. It runs in a child
// process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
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

namespace {

program_test::loop main_loop{program_test::on_quit::dispatch};

float distance(const frame* a, const frame* b) {
    const vec3 d = a->world_position() - b->world_position();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void sail(std::string& failures) {
    // The program's window and device, as start-up opens them.
    if (!program_test::open_window("sailing", 160, 120, failures))
        return;
    gui_root.init();
    program_test::prepare_loop(true);

    // The start selection: the Demo on Isle, off the island's southern
    // coast.
    program_test::select_start({});
    CHECK(scene.start_sailing());
    CHECK(scene.initialized);
    CHECK(!start_screen_up);
    CHECK(std::string(current_scenery) == "Isle");
    CHECK(scene.boat_count == 1);
    CHECK(scene.own_boat == scene.boats[0]);
    CHECK(map_center_row == 440 && map_cell_size == 100.0f);
    float ground = 0.0f;
    CHECK(get_elevation(0.0f, 0.0f, &ground) && ground < -1.0f);  // open water under the boat
    CHECK(get_elevation(0.0f, 7200.0f, &ground) && ground > 1.0f);  // the island to the north
    add_boat("Launch", true);
    add_boat("Sub", true);
    CHECK(scene.boat_count == 3);
    if (scene.boat_count != 3)
        return;
    CHECK(board_boat(1));
    CHECK(scene.own_boat == scene.boats[1]);
    CHECK(main_camera.parent == scene.boats[1]->eye_frame);
    CHECK(scene.boats[0]->is_own == 0 && scene.boats[0]->auto_pilot == 1 && scene.boats[0]->auto_sail == 1);

    // Several hundred frames of the real loop, the Launch under power.
    scene.boats[1]->throttle = 100.0f;
    scene.boats[1]->throttle_left = scene.boats[1]->throttle_right = 100.0f;
    messages_enabled = true;
    time_scale = 1.0f;
    const uint32_t first_tick = tick_ms;
    const uint32_t first_steps = scene.sound_steps;
    uint32_t last_step_tick = 0;
    bool pairs_ok = true;
    bool gaps_ok = true;
    for (int f = 0; f < 300; ++f) {
        const uint32_t steps = scene.sound_steps;
        main_loop.run_frames(1);
        pairs_ok = pairs_ok && scene.pair_steps == 6;
        if (scene.sound_steps != steps) {
            if (last_step_tick && tick_ms - last_step_tick <= 100)
                gaps_ok = false;
            last_step_tick = tick_ms;
        }
    }
    CHECK(pairs_ok);
    CHECK(gaps_ok);
    const uint32_t ticks = tick_ms - first_tick;
    const uint32_t steps = scene.sound_steps - first_steps;
    CHECK(steps >= 1);
    CHECK(steps <= ticks / 100 + 1);
    CHECK(camera_above_water);
    CHECK(main_camera.parent == scene.boats[1]->eye_frame);
    // The boats' own update ran: the Launch's engines follow the throttle.
    CHECK(scene.boats[1]->smoothed_throttle > 10.0f);
    // The Demo rides the waves near the sea level.
    CHECK(std::fabs(scene.boats[0]->body_frame->world_position().y) < 3.0f);
    // At noon the frame shows the sky above the horizon, not the clear colour.
    time_of_day = 12.0f;
    mouse.view_pitch = 0.3f;  // a little upwards
    main_loop.run_frames(20);
    scene.render();
    std::vector<uint32_t> px;
    CHECK(d3d_device->read_back_buffer(px) && px.size() == 160u * 120u);
    if (px.size() == 160u * 120u) {
        const uint32_t top = px[10 * 160 + 80];
        CHECK((top & 0x00FFFFFF) != (background_color & 0x00FFFFFF));
        CHECK(((top >> 0) & 0xFF) > 60);  // a daylight blue
    }
    mouse.view_pitch = 0.0f;

    // Removing the own boat: the boat that is still marked own takes over.
    boat* sub = scene.boats[2];
    sub->is_own = 1;
    remove_boat(1);
    CHECK(scene.boat_count == 2);
    CHECK(scene.own_boat == sub);
    CHECK(sub->is_own == 1);
    main_loop.run_frames(10);

    // Leaving: the camera stays where it was, looking the same way, and the
    // boat sails on by itself.
    scene.board_boat(1);
    main_loop.run_frames(20);
    const mat4 pose = main_camera.world;
    scene.place_view(true);
    CHECK(main_camera.parent == nullptr);
    CHECK(std::fabs(main_camera.world.m[3][0] - pose.m[3][0]) < 1e-3f);
    CHECK(std::fabs(main_camera.world.m[3][2] - pose.m[3][2]) < 1e-3f);
    CHECK(std::fabs(main_camera.world.m[2][0] - pose.m[2][0]) < 1e-3f);
    CHECK(scene.own_boat == nullptr);
    CHECK(sub->is_own == 0 && sub->auto_pilot == 1 && sub->auto_sail == 1);
    main_loop.run_frames(20);
    // The nearest boat to the camera is boarded.
    const int nearest = distance(scene.boats[0]->body_frame, &main_camera) <
                                distance(scene.boats[1]->body_frame, &main_camera)
                            ? 0
                            : 1;
    scene.board_boat(-1);
    CHECK(scene.own_boat == scene.boats[nearest]);

    // Frozen: boats and sea stand still while a right drag through the
    // window procedure still turns the camera.
    time_scale = 0.0f;
    main_loop.run_frames(5);
    const vec3 at0 = scene.boats[0]->body_frame->world_position();
    const vec3 at1 = scene.boats[1]->body_frame->world_position();
    const float wave_time = scene.sea.wave_time;
    const vec3 look = {main_camera.world.m[2][0], main_camera.world.m[2][1], main_camera.world.m[2][2]};
    window_proc(main_window, plat::wm::mousemove, 0, plat::make_lparam(80, 60));
    window_proc(main_window, plat::wm::rbuttondown, plat::mk::rbutton, plat::make_lparam(80, 60));
    window_proc(main_window, plat::wm::mousemove, plat::mk::rbutton, plat::make_lparam(140, 60));
    const auto turned = [&] {
        return std::fabs(main_camera.world.m[2][0] - look.x) + std::fabs(main_camera.world.m[2][2] - look.z);
    };
    CHECK(main_loop.run_until([&] { return turned() > 0.1f; }));
    main_loop.run_frames(60);  // the world still stands
    window_proc(main_window, plat::wm::rbuttonup, 0, plat::make_lparam(140, 60));
    const vec3 b0 = scene.boats[0]->body_frame->world_position();
    const vec3 b1 = scene.boats[1]->body_frame->world_position();
    CHECK(b0.x == at0.x && b0.y == at0.y && b0.z == at0.z);
    CHECK(b1.x == at1.x && b1.y == at1.y && b1.z == at1.z);
    CHECK(scene.sea.wave_time == wave_time);
    CHECK(mouse.view_yaw != 0.0f);
    CHECK(turned() > 0.1f);

    // Running again, the boats ride the waves once more.
    time_scale = 1.0f;
    main_loop.run_frames(30);
    CHECK(scene.sea.wave_time > wave_time);

    // Under water by the coast, the rocks and the plants surround the free
    // camera and stay put in the world as it moves.
    // (The world re-centres on the camera by whole cells: places are given
    // from the start cell.)
    scene.place_view(true);
    const float cell = scene.land.land_size;
    main_camera.set_position((512.0f - static_cast<float>(scene.land.centre_column)) * cell, -4.0f,
                             (440.0f - static_cast<float>(scene.land.centre_row)) * cell + 450.0f);
    // The fields may lie a long way off (where the camera last was under
    // water); each frame wraps an instance by at most one field width, so
    // they need some frames to gather around the camera.
    main_loop.run_frames(30);
    CHECK(!camera_above_water);
    CHECK(scene.rocks.count == 256 && scene.plants.count == 256);
    std::vector<vec3> before;
    for (int i = 0; i < scene.plants.count; ++i)
        before.push_back(scene.plants.instance_world(i));
    const vec3 at = main_camera.local_position();
    main_camera.set_position(at.x + 30.0f, -4.0f, at.z);
    main_loop.run_frames(3);
    const vec3 eye = main_camera.world_position();
    const float r = scene.plants.radius;
    bool around = true, put = true;
    for (int i = 0; i < scene.plants.count; ++i) {
        const vec3 w = scene.plants.instance_world(i);
        around = around && std::fabs(w.x - eye.x) <= r + 1.0f && std::fabs(w.z - eye.z) <= r + 1.0f;
        const float dx = w.x - before[static_cast<size_t>(i)].x;
        put = put && (std::fabs(dx) < 1e-2f || std::fabs(std::fabs(dx) - 2.0f * r) < 1e-2f);
    }
    CHECK(around);
    CHECK(put);
    CHECK(scene.plants.in_range);

    // Shutdown as the program ends.
    messages_enabled = false;
    gui_root.release_fonts();
    scene.shutdown();
    CHECK(scene.boat_count == 0);
    release_d3d();
    plat::destroy_window(main_window);
    main_window = nullptr;
}

TEST(Sailing, IsleWithDemoAndTwoMoreBoatsThroughTheMainLoop) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "boats/Launch", "boats/Sub", "scenery/Isle", "models", "sounds", "weapons"}, sail);
    EXPECT_EQ(failures, "");
}

}  // namespace
