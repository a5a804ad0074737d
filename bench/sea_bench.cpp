#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fftw3.h>

#include "bench/bench_device.h"
#include "app/app.h"
#include "app/world_state.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "world/sea.h"

namespace {

std::unique_ptr<sea> bench_sea(float swelling) {
    set_wind(8.0f, 0.6f);
    auto s = std::make_unique<sea>();
    s->wave_height = 1.5f;
    s->wave_swelling = swelling;
    s->init_spectrum();
    return s;
}

// One frame's transform step: the spectrum at time t, the height transform
// and, with a positive swelling, the two displacement transforms, then the
// normals.
void evaluate_at(benchmark::State& state, float swelling) {
    auto s = bench_sea(swelling);
    for (auto _ : state) {
        s->wave_time += 0.016f;
        s->evaluate();
        benchmark::DoNotOptimize(s->heights[17][23]);
    }
}

void BM_sea_evaluate_swelling(benchmark::State& state) { evaluate_at(state, 0.5f); }
void BM_sea_evaluate_no_swelling(benchmark::State& state) { evaluate_at(state, 0.0f); }

// The water height query, at points spread over several patches.
void BM_sea_get_height(benchmark::State& state) {
    auto s = bench_sea(0.5f);
    s->wave_time = 10.0f;
    s->evaluate();
    float x = -250.0f, z = 130.0f, h = 0.0f;
    for (auto _ : state) {
        x += 0.731f;
        z -= 0.377f;
        if (x > 250.0f) x = -250.0f;
        if (z < -250.0f) z = 250.0f;
        s->get_height(x, z, &h);
        benchmark::DoNotOptimize(h);
    }
}

// The three bare 64 x 64 complex-to-real transforms of a frame, and the
// whole evaluation timed side by side in one run: the ratio is what the
// spectrum step, the packing, the signs and the normals add.
void BM_sea_evaluate_over_bare_transforms(benchmark::State& state) {
    auto s = bench_sea(0.5f);
    double* buf[3];
    for (auto& b : buf) {
        b = fftw_alloc_real(sea::grid * sea::fft_stride);
        for (int i = 0; i < sea::grid * sea::fft_stride; ++i)
            b[i] = std::sin(i * 0.37) * 0.01;
    }
    fftw_plan plan = fftw_plan_dft_c2r_2d(sea::grid, sea::grid, reinterpret_cast<fftw_complex*>(buf[0]), buf[0],
                                          FFTW_ESTIMATE);
    using clock = std::chrono::steady_clock;
    clock::duration bare{}, whole{};
    for (auto _ : state) {
        auto t0 = clock::now();
        for (double* b : buf)
            fftw_execute_dft_c2r(plan, reinterpret_cast<fftw_complex*>(b), b);
        auto t1 = clock::now();
        s->wave_time += 0.016f;
        s->evaluate();
        auto t2 = clock::now();
        bare += t1 - t0;
        whole += t2 - t1;
        benchmark::DoNotOptimize(buf[0][5]);
        benchmark::DoNotOptimize(s->heights[3][4]);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_us"] = std::chrono::duration<double, std::micro>(bare).count() / n;
    state.counters["evaluate_us"] = std::chrono::duration<double, std::micro>(whole).count() / n;
    state.counters["ratio"] = static_cast<double>(whole.count()) / static_cast<double>(std::max<int64_t>(1, bare.count()));
    fftw_destroy_plan(plan);
    for (double* b : buf)
        fftw_free(b);
}

// The program's device (as start-up opens it) with an initialised sea whose
// pictures come from the generated content; the camera 10 m above the water.
struct sea_device {
    std::unique_ptr<sea> s;
    bool ok = false;

    sea_device(uint8_t maximal, float detail) {
        if (!bench_device_acquire(640, 480))
            return;
        std::error_code ec;
        std::filesystem::current_path(QX_RUNTIME_DIR, ec);
        sea_mesh_detail = detail;
        set_wind(8.0f, 0.6f);
        s = std::make_unique<sea>();
        s->wave_height = 1.5f;
        s->maximal_sea = maximal;
        world_sea = s.get();
        if (!s->init())
            return;
        s->wave_time = 10.0f;
        s->evaluate();
        main_camera.set_position(3.0f, 10.0f, -7.0f);
        main_camera.set_orientation(0.4f, 0.1f, 0.0f);
        eye_height = 10.0f;
        camera_above_water = 1;
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        s->update_vertices();  // the mesh for this height
        ok = true;
    }
    ~sea_device() {
        if (s)
            s->release();
        world_sea = nullptr;
        s.reset();
        bench_device_release();
    }
};

// The adaptive mesh's per-frame vertex refresh at the default detail.
void BM_sea_update_vertices(benchmark::State& state) {
    sea_device d(0, 2000.0f);
    if (!d.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        d.s->update_vertices();
    state.counters["vertices"] = d.s->mesh_vertex_count;
}

// The maximal sea's 65 x 65 patch refresh.
void BM_sea_update_patch_vertices(benchmark::State& state) {
    sea_device d(1, 2000.0f);
    if (!d.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        d.s->update_patch_vertices();
}

// Drawing the maximal sea (far grid and (2F + 1)^2 tiles, instanced per
// level, or one call per tile): CPU time of the draw calls, then the frame
// is finished outside the timing.
void maximal_render(benchmark::State& state, bool per_tile, float detail) {
    sea_device d(1, detail);
    if (!d.ok) {
        state.SkipWithError("no device");
        return;
    }
    d.s->tiles_per_call = per_tile;
    std::vector<uint32_t> px;
    for (auto _ : state) {
        d.s->render(1);
        state.PauseTiming();
        d3d_device->read_back_buffer(px);  // waits for the frame
        state.ResumeTiming();
    }
    state.counters["draw_calls"] = d.s->last_draw_calls;
    state.counters["tiles"] = d.s->last_tiles_drawn;
}
void BM_sea_render_maximal_instanced(benchmark::State& state) { maximal_render(state, false, 2000.0f); }
void BM_sea_render_maximal_per_tile(benchmark::State& state) { maximal_render(state, true, 2000.0f); }
void BM_sea_render_maximal_instanced_4200(benchmark::State& state) { maximal_render(state, false, 4200.0f); }

// The CPU side of the maximal sea's drawing: anchoring, the view test and
// level of every tile, the instance data (the draws themselves are the
// driver's).
void BM_sea_plan_tiles(benchmark::State& state) {
    sea_device d(1, static_cast<float>(state.range(0)));
    if (!d.ok) {
        state.SkipWithError("no device");
        return;
    }
    d.s->update_patch_vertices();
    mat4 view, projection, eye;
    d3d_device->get_transform(gfx::ts_view, view);
    d3d_device->get_transform(gfx::ts_projection, projection);
    mat4_inverse(view, &eye);
    sea::tile_plan plan;
    for (auto _ : state) {
        d.s->plan_tiles(view * projection, {eye.m[3][0], eye.m[3][1], eye.m[3][2]},
                        {eye.m[2][0], eye.m[2][1], eye.m[2][2]}, 1.0f, plan);
        benchmark::DoNotOptimize(plan.tiles);
    }
    state.counters["tiles"] = plan.tiles;
}

// Drawing the adaptive mesh: one call.
void BM_sea_render_adaptive(benchmark::State& state) {
    sea_device d(0, 2000.0f);
    if (!d.ok) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<uint32_t> px;
    for (auto _ : state) {
        d.s->render(1);
        state.PauseTiming();
        d3d_device->read_back_buffer(px);
        state.ResumeTiming();
    }
    state.counters["draw_calls"] = d.s->last_draw_calls;
}

}  // namespace

BENCHMARK(BM_sea_evaluate_over_bare_transforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_update_vertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_update_patch_vertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_render_maximal_instanced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_render_maximal_instanced_4200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_render_maximal_per_tile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_plan_tiles)->Arg(2000)->Arg(4200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_render_adaptive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_evaluate_swelling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_evaluate_no_swelling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_get_height);
