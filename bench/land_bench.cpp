#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_device.h"
#include "app/app.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/window.h"
#include "scenery/catalog.h"
#include "scenery/chart.h"
#include "scenery/land.h"

// The land of the starter scenery "Isle" (100 m cells): rebuilding the
// terrain mesh along a camera path, choosing the window's textures after a
// one-cell move (blends found by key), and building the patches of an
// 80-cell window at mesh step 1. Headless: offscreen video, software
// rasteriser.
namespace {

struct isle_folder {
    std::filesystem::path dir, old;
    bool ok = false;
    isle_folder() {
        namespace fs = std::filesystem;
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("qx_bench_land_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(dir / "scenery", ec);
        fs::copy(fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle", dir / "scenery" / "Isle",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        fs::current_path(dir, ec);
        ok = bench_device_acquire(320, 240);
    }
    ~isle_folder() {
        bench_device_release();
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
};

std::unique_ptr<land> load_isle(bool terrain_mesh, int active_area, int mesh_step) {
    options.use_terrain_mesh = terrain_mesh ? 1 : 0;
    options.smooth_textures = 1;
    land_active_area = active_area;
    current_scenery[0] = '\0';
    list_sceneries();
    auto l = std::make_unique<land>();
    l->mesh_step = mesh_step;
    l->load_scenery("Isle");
    if (!scenery_found)
        return nullptr;
    return l;
}

mat4 camera_at(float x, float y, float z, float heading) {
    mat4 m = mat4_rotation_y(heading);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// One rebuild a step of a circuit round the island at 20 m, the mesh and
// its upload to the device's buffers.
void BM_terrain_rebuild(benchmark::State& state) {
    isle_folder folder;
    if (!folder.ok) {
        state.SkipWithError("no drawing device");
        return;
    }
    auto l = load_isle(true, 40, 2);
    if (!l) {
        state.SkipWithError("Isle does not load");
        return;
    }
    l->load();
    terrain& t = l->terrain_mesh;
    int k = 0;
    int64_t vertices = 0;
    for (auto _ : state) {
        const float a = static_cast<float>(k++) * 0.05f;
        t.built = false;
        t.update(l->centre_column, l->centre_row, true,
                 camera_at(7000.0f * std::sin(a), 20.0f, 7000.0f * std::cos(a), a + 1.5707964f));
        vertices += t.vertex_count;
    }
    state.counters["vertices"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kAvgIterations);
    options.use_terrain_mesh = 0;
}
BENCHMARK(BM_terrain_rebuild)->Unit(benchmark::kMillisecond);

// The chart over the whole of Isle at zoom 4: depth range, 64 x 64 samples,
// the beacons' symbols and the contours.
void BM_chart_setup_isle(benchmark::State& state) {
    isle_folder folder;
    if (!folder.ok) {
        state.SkipWithError("no drawing device");
        return;
    }
    auto l = load_isle(false, 40, 2);
    if (!l) {
        state.SkipWithError("Isle does not load");
        return;
    }
    for (auto _ : state) {
        chart_setup(l.get(), 0, 0, 1, 1, 0, 0, 1023, 1023, 4.0f, 1);
        benchmark::DoNotOptimize(chart.line_count);
    }
    state.counters["lines"] = static_cast<double>(chart.line_count / 2);
    state.counters["triangles"] = static_cast<double>(chart.triangle_count / 3);
}
BENCHMARK(BM_chart_setup_isle)->Unit(benchmark::kMillisecond);

// The window's textures after a move of one cell east or back, at mesh
// step 1 in an 80-cell window over the island's coast: every blend is
// found by its key.
void BM_update_textures_one_cell(benchmark::State& state) {
    isle_folder folder;
    if (!folder.ok) {
        state.SkipWithError("no drawing device");
        return;
    }
    auto l = load_isle(false, 80, 1);
    if (!l) {
        state.SkipWithError("Isle does not load");
        return;
    }
    l->centre_column = 560;
    l->update_textures();
    l->centre_column = 561;
    l->update_textures();
    int k = 0;
    int64_t built = 0;
    for (auto _ : state) {
        l->centre_column = 560 + (k++ & 1);
        log_clear();
        l->update_textures();
        built += l->blends_built;
    }
    state.counters["blends_built"] = benchmark::Counter(static_cast<double>(built), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_update_textures_one_cell)->Unit(benchmark::kMicrosecond);

// The patches of an 80-cell window at mesh step 1 (6,084 cells, 36,504
// vertices), as each frame builds them.
void BM_build_patches_step1(benchmark::State& state) {
    options.use_terrain_mesh = 0;
    land_active_area = 80;
    auto l = std::make_unique<land>();
    l->land_size = 100.0f;
    l->mesh_step = 1;
    for (size_t p = 0; p < l->heights.size(); ++p)
        l->heights[p] = static_cast<float>((p * 2654435761u) % 200) - 50.0f;
    l->compute_normals();
    l->setup_lod();
    int32_t patches = 0;
    for (auto _ : state) {
        patches = l->build_patches(0, 25000.0f);
        benchmark::DoNotOptimize(l->patch_vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(l->patch_vertices.size());
    state.counters["draws"] = patches;
}
BENCHMARK(BM_build_patches_step1)->Unit(benchmark::kMicrosecond);

// A whole frame of the land alone at 320 x 240 on the software rasteriser:
// Isle's 80-cell window at mesh step 1 seen from 150 m over the south
// coast looking north, blends in place; the frame is read back so that the
// drawing has finished.
void BM_land_frame(benchmark::State& state) {
    isle_folder folder;
    if (!folder.ok) {
        state.SkipWithError("no drawing device");
        return;
    }
    auto l = load_isle(false, 80, static_cast<int>(state.range(0)));
    if (!l) {
        state.SkipWithError("Isle does not load");
        return;
    }
    fog_distance = 25000.0f;
    camera_above_water = 1;
    bottom_visible = true;
    caustics_visible = false;
    main_camera.set_position(0.0f, 150.0f, -6000.0f);
    main_camera.set_orientation(0.0f, 0.15f, 0.0f);
    std::vector<uint32_t> px;
    for (auto _ : state) {
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        l->render();
        d3d_device->read_back_buffer(px);
    }
    state.counters["patches"] = static_cast<double>(l->patches.size());
    l.reset();
}
BENCHMARK(BM_land_frame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
