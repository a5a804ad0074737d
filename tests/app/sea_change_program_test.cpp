// The waves changed in a running cruise, as a user changes them: the Demo
// sails off the Isle in the chase view; the "Wave Height" slider of the
// weather window (W) goes to 27 ft, then to 0 ft, then back to 27 ft. Through
// every frame of it the chase view stays above the water, the sea covers the
// picture below the horizon (a frame drawn without the sea differs from it
// there), the boat stays within its reach, a sea going down never slams the
// hull (its heave under the floater's 50 m/s^2 limit, which a sea that
// jumps under a hull reaches), and the
// change leaves the boat no speed of its own: on the calm sea again its
// sails give it the calm sea's speed. In a child process so that the
// program's globals start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/weather_dialogs.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/land_access.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/sim_clock.h"
#include "windows/menu_bar.h"
#include "world/floater.h"
#include "world/sea_access.h"

namespace {

constexpr int width = 640, height = 480;
constexpr float knots = 1.945f;

program_test::loop main_loop{program_test::on_quit::dispatch};

// What the frames of a stretch of sailing showed.
struct watch {
    float top_speed = 0.0f;     // m/s
    float last_speed = 0.0f;    // m/s, at the end
    float lowest_view = 1e9f;   // the eye's height above the water under it, m
    int views_under = 0;        // frames with the eye at or under the water
    float largest_heave = 0.0f; // the hull's heave acceleration, m/s^2
    float highest_ground = -1e9f; // the sea bed's height under the hull, m
    int frames = 0;
};

// Frames with the full step for seconds of simulated time, each watched.
watch sail(float seconds) {
    watch w;
    float simulated = 0.0f;
    for (int f = 0; f < 4000 && simulated < seconds; ++f) {
        sim_clock::full_step();
        main_loop.run_frames(1);
        simulated += sim_step;
        const boat* b = scene.own_boat;
        if (!b || !b->body_frame)
            continue;
        ++w.frames;
        w.last_speed = std::fabs(b->speed);
        w.top_speed = std::max(w.top_speed, w.last_speed);
        w.largest_heave = std::max(w.largest_heave, std::fabs(b->body_frame->heave_force));
        const vec3 at = b->body_frame->world_position();
        float ground = 0.0f;
        if (get_elevation(at.x, at.z, &ground))
            w.highest_ground = std::max(w.highest_ground, ground);
        const vec3 eye = main_camera.world_position();
        float water = 0.0f;
        get_sea_height(eye.x, eye.z, &water);
        w.lowest_view = std::min(w.lowest_view, eye.y - water);
        if (!camera_above_water || eye.y <= water)
            ++w.views_under;
    }
    return w;
}

// The pixels below the horizon (rows under a point of the sea 100 m ahead, nearer than any land)
// that a frame drawn without the sea has as well: water missing there. The
// boats are left out of both frames.
int pixels_without_sea() {
    const int32_t boats = scene.boat_count;
    scene.boat_count = 0;
    std::vector<uint32_t> with, without;
    scene.render();
    d3d_device->read_back_buffer(with);
    gfx::vertex_buffer* mesh = scene.sea.mesh_vertices;
    scene.sea.mesh_vertices = nullptr;
    scene.render();
    d3d_device->read_back_buffer(without);
    scene.sea.mesh_vertices = mesh;
    scene.boat_count = boats;

    // The rows under a point of the sea 100 m ahead.
    int ahead_x = 0, ahead_y = 0;
    program_test::sea_on_frame(100.0f, 0.0f, width, height, ahead_x, ahead_y);
    const int horizon = ahead_y + 2;
    int missing = 0;
    for (int y = std::max(0, horizon); y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if (i >= with.size() || i >= without.size())
                return -1;
            const uint32_t a = with[i], b = without[i];
            missing += program_test::colour_distance(a, b) < 6 ? 1 : 0;
        }
    return missing;
}

void waves_up_and_down(std::string& failures) {
    if (!program_test::sail_at_noon_with_weather_windows("sea change", width, height, false, failures))
        return;
    // Further out, so that the sea stays deep under the hull as it sails
    // towards the island (27 ft waves over a shallow bed throw the hull
    // against it).
    program_test::place_boat(0, 0.0f, -800.0f, 0.0f);
    program_test::pointer_user u{main_loop, failures};
    // A weather window slider (the second the wind speed, the third the wave
    // height) moved to a position and the window closed again.
    auto set_weather = [&](int slider, int32_t position, const char* label) {
        u.in.move(0.0f, -0.9f);
        main_loop.run_frames(2);
        u.in.press_key(SDL_SCANCODE_W);
        main_loop.run_until([] { return program_test::shown_window(current_weather_dialog) != nullptr; });
        gui_window* w = program_test::shown_window(current_weather_dialog);
        CHECK(w != nullptr);
        if (!w)
            return;
        u.drag_to(program_test::nth_slider(w, slider), position, 1);
        CHECK(main_loop.run_until(
            [&] { return program_test::label(w, slider == 1 ? "Wind Speed" : "Wave Height") == label; }));
        u.close(w);
        CHECK(main_loop.run_until([] { return program_test::shown_window(current_weather_dialog) == nullptr; }));
    };
    auto set_waves = [&](int32_t position, const char* label) { set_weather(2, position, label); };

    // A 16 kt wind on a calm sea first: the speed the Demo's sails give it
    // there.
    set_weather(1, 80, "Wind Speed 16 kt");
    set_waves(0, "Wave Height 0 ft");
    sail(40.0f);
    const watch calm = sail(10.0f);
    // 27 ft: the sea builds up over its change; then a stretch of the high
    // sea.
    set_waves(124, "Wave Height 27 ft");
    const watch rising = sail(30.0f);
    const watch high = sail(30.0f);
    CHECK(scene.sea.patch_size > 500.0f);
    CHECK(pixels_without_sea() == 0);
    // Down to 0 ft and back up to 27 ft.
    set_waves(0, "Wave Height 0 ft");
    const watch falling = sail(30.0f);
    CHECK(pixels_without_sea() == 0);
    sail(20.0f);
    const watch calm_again = sail(10.0f);
    CHECK(scene.sea.patch_size < 13.0f);
    set_waves(124, "Wave Height 27 ft");
    const watch rising_again = sail(10.0f);
    CHECK(pixels_without_sea() == 0);
    const watch risen = sail(20.0f);
    CHECK(pixels_without_sea() == 0);

    const float reach = scene.own_boat ? scene.own_boat->speed_reach() : 0.0f;
    const watch* all[] = {&calm, &rising, &high, &falling, &calm_again, &rising_again, &risen};
    for (const watch* w : all) {
        CHECK(w->frames > 0);
        // The chase view above the water, the boat within its force model's
        // reach.
        CHECK(w->views_under == 0);
        CHECK(w->top_speed < reach);
        CHECK(w->highest_ground < -10.0f);
    }
    // A sea going down never slams the hull: its heave stays below the
    // floater's limit of 50 m/s^2 (a 27 ft sea itself may reach it now and
    // then, at a steep crest).
    for (const watch* w : {&calm, &falling, &calm_again})
        CHECK(w->largest_heave < 49.0f);
    // The speed: the change leaves none of its own; once the waves are gone
    // the sails give the Demo the calm sea's speed again.
    CHECK(calm.last_speed > 1.0f);
    CHECK(std::fabs(calm_again.last_speed - calm.last_speed) <= 0.15f * calm.last_speed + 0.5f);
    std::printf("calm %.1f kt, high %.1f kt, falling %.1f kt, calm again %.1f kt (at the end %.1f, before %.1f), "
                "rising %.1f kt; lowest view %.2f m; heave %.1f %.1f %.1f %.1f m/s^2; sea bed at most %.1f m\n",
                calm.top_speed * knots, high.top_speed * knots, falling.top_speed * knots,
                calm_again.top_speed * knots, calm_again.last_speed * knots, calm.last_speed * knots,
                rising_again.top_speed * knots,
                std::min({calm.lowest_view, high.lowest_view, falling.lowest_view, risen.lowest_view}),
                high.largest_heave, falling.largest_heave, rising_again.largest_heave, risen.largest_heave,
                std::max({calm.highest_ground, high.highest_ground, falling.highest_ground, risen.highest_ground}));
    program_test::close_program();
}

TEST(SeaChangeProgram, WavesTo27FtTo0FtAndBackMoveTheSeaTheViewAndTheBoatSmoothly) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          waves_up_and_down, true),
              "");
}

}  // namespace
