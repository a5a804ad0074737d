// One navigation map frame: render_gui of the root holding the map window
// over a world of 24 boats with 1023-point tracks and a route of 63
// waypoints, finished on the device. Headless on the software rasteriser;
// LP_NUM_THREADS=0 keeps the rasterising on the calling thread (one core).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <cmath>
#include <vector>

#include "bench/bench_device.h"
#include "app/app.h"
#include "core/clock.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/nav_map.h"
#include "platform/window.h"

namespace {

// The benchmarks' device with the windows' fonts, kept open for the next
// benchmark that draws windows.
bool map_bench_device() {
    // The last argument 0 leaves any LP_NUM_THREADS already in the environment unchanged, so a
    // caller can still choose the thread count.
    setenv("LP_NUM_THREADS", "0", 0);
    return bench_device_acquire(640, 480, true);
}

// The records whose storage track() hands out as an untyped pointer: two map coordinates, a third
// value left at zero, and a colour.
struct point {
    float a, b, c;
    uint32_t colour;
};

class bench_world final : public map_world {
public:
    std::vector<point> tracks[24];
    // Each of the 24 tracks is a ray of 1024 points from (512, 512), 0.01 apart, at 0.26 * i
    // radians; boat 0's runs along the first axis from 512 to 522.23.
    bench_world() {
        for (int i = 0; i < 24; ++i)
            for (int n = 0; n < 1024; ++n)
                tracks[i].push_back({512.0f + 0.01f * n * std::cos(0.26f * i), 512.0f + 0.01f * n * std::sin(0.26f * i),
                                     0.0f, 0xFF00BF00u});
    }
    map_grid grid() override { return {100.0f, 512.0f, 512.0f}; }
    float longitude_scale() override { return 0.72f; }
    // With 600 per unit, column 512 maps to about 5.853 and row 512 to about -44.853.
    float chart_x(float c) override { return 5.0f + c / 600.0f; }
    float chart_y(float r) override { return -(44.0f + r / 600.0f); }
    int32_t active_land_area() override { return 128; }
    // The camera is fixed and its setter ignores input, so every frame sees the same view.
    void camera_position(float* x, float* y, float* z) override { *x = *y = *z = 0; }
    void camera_forward(float* x, float* z) override { *x = 0, *z = 1; }
    void set_camera_position(float, float, float) override {}
    float wind_speed() override { return 5; }
    float wind_direction() override { return 1; }
    void render_top_view(float, float, float) override {}
    void chart_setup(float, float, float, float, float, float, float, float, float) override {}
    int32_t route_count() override { return 63; }
    // The 63 waypoints lie on a grid eight wide, 0.2 apart from 505; every ninth is flagged, so i
    // = 9 gives (505.2, 505.2) with flag 1. The outputs are written even when the index is out of
    // range and false is returned.
    bool waypoint(int32_t i, float* c, float* r, uint8_t* f) override {
        *c = 505.0f + 0.2f * static_cast<float>(i % 8);
        *r = 505.0f + 0.2f * static_cast<float>(i / 8);
        *f = i % 9 == 0 ? 1 : 0;
        return i >= 0 && i < 63;
    }
    // Route edits are ignored, so the route stays the same across iterations.
    void move_waypoint(int32_t, float, float) override {}
    void toggle_unlink(int32_t) override {}
    void add_waypoint(float, float) override {}
    void remove_last_waypoint() override {}
    int32_t boat_count() override { return 24; }
    // The boats sit on a 6 x 4 grid 50 apart; boat 23 is at (125, 0, 50).
    bool boat_position(int32_t i, float out[3]) override {
        out[0] = 50.0f * static_cast<float>(i % 6) - 125.0f;
        out[1] = 0;
        out[2] = 50.0f * static_cast<float>(i / 6) - 100.0f;
        return true;
    }
    void set_boat_position(int32_t, const float*) override {}
    float boat_heading(int32_t i) override { return 0.3f * static_cast<float>(i); }
    const char* boat_name(int32_t) override { return "Sloop"; }
    const char* boat_player_name(int32_t) override { return "Player"; }
    int32_t own_boat_number() override { return 1; }
    int32_t next[24] = {};
    int32_t* next_waypoint(int32_t i) override { return &next[i]; }
    // Only the reported count changes with the benchmark argument; the vectors keep all 1024
    // points.
    int32_t track_segments = 1023;
    const void* track(int32_t i, int32_t* segments) override {
        *segments = track_segments;
        return tracks[i].data();
    }
    bool set_map_center(float, float) override { return true; }
    void reload_land() override {}
    bool start_screen_up() override { return false; }
};

void BM_navigation_map_frame(benchmark::State& state) {
    if (!map_bench_device()) {
        state.SkipWithError("no device");
        return;
    }
    bench_world world;
    world.track_segments = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < 24; ++i)
        world.next[i] = i % 4 == 0 ? 0 : 1 + i;
    // The world is linked and the root and view are reset before the toggle, so each run opens the
    // window from the same starting state.
    map_link = &world;
    gui_root.clear();
    map_view = map_view_state{};
    toggle_map_window();
    smoothed_step = 0.016f;
    for (auto _ : state) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        // Waits for the rasteriser, so the timing covers the drawing itself and not just the
        // submitted commands.
        glFinish();
    }
    gui_root.clear();
    // The world is a local, so the link is cleared before it goes out of scope.
    map_link = nullptr;
}
// The argument: track segments per boat (0 shows the rest of the frame).
BENCHMARK(BM_navigation_map_frame)->Arg(1023)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
