// The radar: one frame of the radar window (render_gui of the root holding
// it, finished on the device) with 24 targets and full tracks, against the
// same window without its screen; the 1024 x 1024 top view of Isle at 2 nm
// (render_radar_view, finished); and the idle per-frame update. Headless on
// the software rasteriser; LP_NUM_THREADS=0 keeps the rasterising on the
// calling thread (one core).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "app/app.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "instruments/radar.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"

namespace {

namespace fs = std::filesystem;

// The benchmarks' device and a sailing scene on Isle with the Demo, in a
// folder of its own holding a copy of the starter content. Kept for the
// radar benchmarks; it goes (with the folder) before the device does.
struct isle_scene {
    bool ok = false;
    fs::path dir, old;
    isle_scene() {
        setenv("LP_NUM_THREADS", "0", 0);
        std::error_code ec;
        old = fs::current_path(ec);
        dir = fs::temp_directory_path() / ("qx_bench_radar_" + std::to_string(::getpid()));
        const fs::path run = QX_RUNTIME_DIR;
        for (const char* sub : {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"}) {
            fs::create_directories(dir / sub, ec);
            fs::copy(run / sub, dir / sub, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
        fs::current_path(dir, ec);
        if (!bench_device_acquire(640, 480, true, window_proc))
            return;
        list_sceneries();
        list_boats();
        options.use_boat_lod = 0;
        land_active_area = 80;
        plat::copy_bounded(start_scenery_name, "Isle");
        plat::copy_bounded(start_boat_name, "Demo");
        start_map_column = 512;
        start_map_row = 430;
        ok = scene.start_sailing();
    }
    ~isle_scene() {
        scene.shutdown();
        std::error_code ec;
        if (!old.empty())
            fs::current_path(old, ec);
        fs::remove_all(dir, ec);
    }
};

std::unique_ptr<isle_scene> isle;

void release_isle() { isle.reset(); }

isle_scene& scene_once() {
    if (!isle) {
        isle = std::make_unique<isle_scene>();
        bench_device_on_release(release_isle);
    }
    return *isle;
}

// 24 boats in a ring with 1023-point tracks, all drawn (fast enough that
// the track time covers every point).
class bench_world final : public radar_world {
public:
    std::vector<track_point> tracks[radar_max_targets];
    bench_world() {
        for (int i = 0; i < radar_max_targets; ++i)
            for (int n = 0; n < 1024; ++n)
                tracks[i].push_back({512.0f + 0.01f * n * std::cos(0.26f * i),
                                     512.0f + 0.01f * n * std::sin(0.26f * i), 0.0f, 0xFF00C000u});
    }
    int32_t boat_count() override { return radar_max_targets; }
    bool boat_position(int32_t i, float out[3]) override {
        out[0] = 300.0f * std::cos(0.26f * i);
        out[1] = 0;
        out[2] = 300.0f * std::sin(0.26f * i);
        return true;
    }
    float boat_heading(int32_t i) override { return 0.3f * static_cast<float>(i); }
    const char* boat_name(int32_t) override { return "Sloop"; }
    float boat_speed(int32_t) override { return 100.0f; }
    const track_point* boat_track(int32_t i, int32_t* count) override {
        *count = 1023;
        return tracks[i].data();
    }
    bool closest_approach(int32_t, float* d, float* t) override {
        *d = 120.0f;
        *t = 300.0f;
        return true;
    }
    float cell_size() override { return 100.0f; }
    float chart_x(float c) override { return 5.0f + c / 600.0f; }
    float chart_y(float r) override { return 43.5f - r / 600.0f; }
    void render_view(float, float, float) override {}
};

// The argument: 1 the radar window with its screen (24 targets, their
// tracks, the data column), 2 the screen without targets, 0 the window
// without its screen.
void BM_radar_window_frame(benchmark::State& state) {
    if (!scene_once().ok) {
        state.SkipWithError("no scene");
        return;
    }
    bench_world world;
    radar_world* saved = radar_link;
    radar_link = state.range(0) == 2 ? nullptr : &world;
    gui_root.clear();
    toggle_radar_window();
    radar_state.acquired = 1;  // tracks on, the data column shown
    radar_state.ebl_on = 1;
    gui_window* w = gui_root.last_window();
    if (w)
        w->custom_draw = state.range(0) ? 1 : 0;
    for (auto _ : state) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        glFinish();
    }
    gui_root.clear();
    radar_link = saved;
}
BENCHMARK(BM_radar_window_frame)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// The top view of Isle round the own boat at 2 nm (the render half size of
// the screen at that range).
void BM_radar_top_view_isle(benchmark::State& state) {
    if (!scene_once().ok) {
        state.SkipWithError("no scene");
        return;
    }
    const float w = radar_state.x2 - radar_state.x1;
    const float half = (w + 0.5f) * 0.5f / (w * 0.5f / (2.0f * 1852.0f));
    for (auto _ : state) {
        render_radar_view(0.0f, 0.0f, half, 0.0f);
        glFinish();
    }
}
BENCHMARK(BM_radar_top_view_isle)->Unit(benchmark::kMillisecond);

// radar_update while the radar is not drawn (every frame of a closed radar).
void BM_radar_update_idle(benchmark::State& state) {
    bench_world world;
    radar_world* saved = radar_link;
    radar_link = &world;
    radar_state = radar_state_record{};
    for (auto _ : state) {
        radar_update();
        benchmark::DoNotOptimize(radar_state.drawn);
    }
    radar_link = saved;
}
BENCHMARK(BM_radar_update_idle);

}  // namespace
