// The world's map moves and effects in the program's own loop, with the Demo
// on the open sea: "Move to point" on the navigation map moves the map and
// leaves the own boat where it was; the "Particles Density" slider sets the
// underwater particle count (0, about 10, the slider's end); the echo sounder's
// heights meet a boat lying under the own boat at its hull; and a land
// rebuild draws the busy display with its bar. Runs in a child process so
// the program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/echo_world.h"
#include "app/map_world.h"
#include "app/settings_dialogs.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/echo_sounder.h"
#include "instruments/nav_map.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "world/floater.h"

namespace {

constexpr int width = 320, height = 240;

program_test::loop main_loop{program_test::on_quit::drop};

using program_test::find_window;

gui_rect* marker_of(gui_window* w) {
    for (int32_t i = 1; i <= w->rect_count; ++i)
        if (w->rect_at(i)->kind == kind_marker)
            return w->rect_at(i);
    return nullptr;
}

uint32_t fake_now = 0;
// Each look at the busy display's clock is 700 ms later.
uint32_t stepping_clock() { return fake_now += 700; }

using program_test::ch;

void world_in_the_loop(std::string& failures) {
    if (!program_test::open_window("world", width, height, failures))
        return;
    gui_root.init();
    install_map_world();
    install_echo_world();
    install_land_busy_display();
    register_settings_dialogs();
    program_test::prepare_loop(true);
    reflection_pass_enabled = refraction_pass_enabled = false;
    options.show_reflections = 0;
    // The open sea far from Isle.
    plat::copy_bounded(start_scenery_name, "");
    plat::copy_bounded(start_boat_name, "Demo");
    CHECK(scene.start_sailing());
    boat* own = scene.own_boat;
    CHECK(own && own->body_frame);
    if (!own || !own->body_frame)
        return;
    // The program's messages on, as at its start.
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    set_wind(0.0f, 0.0f);
    main_loop.run_frames(3);
    CHECK(scenery_found == 0);
    // The pointer on the program's window.
    program_test::pointer_user u{main_loop, failures};
    u.in.w = width;
    u.in.h = height;

    // ---- "Move to point" on the open sea: the map moves, the boat stays.
    toggle_map_window();
    main_loop.run_frames(1);
    gui_window* map = find_window(map_dialog);
    CHECK(map && map->visible);
    if (map) {
        add_boat("Launch", true);
        boat* other = scene.boats[scene.boat_count - 1];
        // The Launch lies at anchor: its anchor point goes with it.
        other->anchored = 1;
        other->update_anchor_point();
        vec3 anchor_before = other->anchor_point;
        vec3 own_before = own->body_frame->world_position();
        vec3 other_before = other->body_frame->world_position();
        const int32_t column = map_center_column, row = map_center_row;
        const auto map_moved = [&] {
            return std::abs(map_center_column - column) + std::abs(map_center_row - row) >= 2;
        };
        gui_rect* m = marker_of(map);
        CHECK(m != nullptr);
        if (m) {
            // The map window is larger than this small screen: moved by its
            // caption until the button column shows.
            gui_rect* move_to = map->rect_at(map->rect_number(m) + 1 + 6);  // "Move to point"
            u.bring_on_screen(map, move_to->x1, move_to->y1, move_to->x2, move_to->y2);
            // The cross right of and above the map's middle, pressed there.
            const float sx = (m->x1 + m->x2) * 0.5f + 0.3f, sy = (m->y1 + m->y2) * 0.5f + 0.3f;
            u.click_at(map, sx, sy);
            CHECK(main_loop.run_until([&] {
                return std::fabs(m->x1 + m->position_x - sx) < 0.01f && std::fabs(m->y1 + m->position_y - sy) < 0.01f;
            }));
            anchor_before = other->anchor_point;
            own_before = own->body_frame->world_position();
            other_before = other->body_frame->world_position();
            u.click_rect(map, move_to);
            CHECK(main_loop.run_until(map_moved));
        }
        const vec3 own_after = own->body_frame->world_position();
        const vec3 other_after = other->body_frame->world_position();
        const float dx = static_cast<float>(column - map_center_column) * get_map_cell_size();
        const float dz = static_cast<float>(row - map_center_row) * get_map_cell_size();
        CHECK(map_moved());
        CHECK(std::fabs(own_after.x - own_before.x) < 0.5f && std::fabs(own_after.z - own_before.z) < 0.5f);
        // The other boat keeps its place on the map.
        CHECK(std::fabs(other_after.x - (other_before.x + dx)) < 0.5f);
        CHECK(std::fabs(other_after.z - (other_before.z + dz)) < 0.5f);
        CHECK(std::fabs(other->anchor_point.x - (anchor_before.x + dx)) < 0.5f);
        CHECK(std::fabs(other->anchor_point.z - (anchor_before.z + dz)) < 0.5f);
        std::printf("map moved %d, %d cells; own boat moved %.2f m\n", map_center_column - column,
                    map_center_row - row, std::hypot(own_after.x - own_before.x, own_after.z - own_before.z));
        main_loop.run_frames(2);
        CHECK(std::fabs(own->body_frame->world_position().x - own_before.x) < 5.0f);
        toggle_map_window();
        main_loop.run_frames(1);

        // ---- The echo sounder: the Launch under the own boat.
        const vec3 p = own->body_frame->world_position();
        const float under[3] = {p.x, p.y - 12.0f, p.z};
        set_boat_position(other->slot_index, under);
        other->halt();
        float heights[echo_max_targets];
        const int32_t n = echo_link ? echo_link->surface_heights(heights, echo_max_targets) : 0;
        const float hull = other->model_frame ? other->model_frame->world_position().y : 0.0f;
        bool met = false;
        for (int32_t k = 0; k < n; ++k)
            met = met || (heights[k] > hull - 3.0f && heights[k] < hull + 6.0f && heights[k] < p.y - 3.0f);
        CHECK(met);
        std::printf("%d echo heights; the Launch's hull at %.2f, the first height %.2f\n", n, hull,
                    n > 0 ? heights[0] : 0.0f);
        remove_boat(other->slot_index);
        main_loop.run_frames(1);
    }

    // ---- "Particles Density": the underwater particle count follows.
    gui_root.open_dialog(water_settings_dialog);
    main_loop.run_frames(1);
    gui_window* water = find_window(water_settings_dialog);
    CHECK(water != nullptr);
    gui_window* slider = program_test::nth_slider(water, 9);
    CHECK(slider != nullptr);
    CHECK(scene.sprinkle.count == 256);
    if (slider) {
        // Under water the field drifts each frame; the count stays the set one.
        main_camera.set_position(main_camera.world.m[3][0], -6.0f, main_camera.world.m[3][2]);
        // The dialog is larger than this small screen: moved by its caption
        // until the slider shows.
        u.bring_on_screen(slider);
        // The pointer moves the thumb a whole pixel at a time, a few of the
        // slider's values at this size: the middle one is what it reaches
        // near 5.
        for (auto [want, tolerance] : {std::pair{0, 0}, std::pair{5, 2}, std::pair{255, 0}}) {
            u.drag_to(slider, want, tolerance);
            const int32_t v = slider->get_slider_value();
            CHECK(main_loop.run_until([v] { return get_particles_density() == v * 2; }));
            CHECK(scene.sprinkle.count == v * 2);
        }
        gui_root.close_dialog(water_settings_dialog);
    }

    // ---- A land rebuild behind the busy display, its bar drawn.
    busy_clock = stepping_clock;
    const uint32_t frames = busy_frames_drawn;
    reload_land();
    CHECK(busy_frames_drawn > frames);
    CHECK(!busy_armed());
    std::vector<uint32_t> px;
    d3d_device->read_back_buffer(px);
    auto at = [&](float gx, float gy) -> uint32_t {
        // The window units of the busy display: 320 x 240 pixels a unit.
        const int x = static_cast<int>(width / 2.0f + gx * 320.0f);
        const int y = static_cast<int>(height / 2.0f - gy * 240.0f);
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0u;
        return px.size() == size_t(width) * height ? px[static_cast<size_t>(y) * width + x] : 0u;
    };
    // The bar's filled left part: cyan to blue.
    const uint32_t bar = at(-0.45f, -0.04f);
    CHECK(ch(bar, 16) < 60 && ch(bar, 0) > 150);
    // Right of the fill the track shows what is behind it.
    const uint32_t track = at(0.45f, -0.04f);
    CHECK(!(ch(track, 16) < 60 && ch(track, 0) > 150));
    std::printf("busy frames %u, the bar's pixel %08x, the track's %08x\n", busy_frames_drawn - frames, bar, track);
    busy_clock = plat::tick_count;
}

TEST(WorldEffectsProgram, MapMovesParticlesEchoAndBusyDisplayInTheMainLoop) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "boats/Launch", "models", "sounds", "weapons"},
                                          world_in_the_loop),
              "");
}

}  // namespace
