#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include "bench/bench_device.h"
#include "app/app.h"
#include "core/clock.h"
#include "graphics/d3d_app.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "platform/window.h"
#include "tests/gui/test_dialog.h"

// The GUI's per-frame pass: render_gui of the root holding the test dialog
// (every control kind and a child window of every style, twelve windows),
// finished on the device each frame. Headless on the software rasteriser;
// LP_NUM_THREADS=0 keeps the rasterising on the calling thread (one core).
namespace {

// The benchmarks' device with the windows' fonts, kept open for the next
// benchmark that draws windows.
bool bench_device() {
    setenv("LP_NUM_THREADS", "0", 0);
    return bench_device_acquire(640, 480, true);
}

void BM_render_gui_test_dialog(benchmark::State& state) {
    if (!bench_device()) {
        state.SkipWithError("no device");
        return;
    }
    gui_test::open_test_dialog();
    smoothed_step = 0.016f;
    for (auto _ : state) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, start_screen_color, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        glFinish();
    }
    gui_root.clear();
}
BENCHMARK(BM_render_gui_test_dialog)->Unit(benchmark::kMillisecond);

// The clear and finish alone, to take from the figure above.
void BM_empty_frame(benchmark::State& state) {
    if (!bench_device()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, start_screen_color, 1.0f, 0);
        set_render_states(true);
        glFinish();
    }
}
BENCHMARK(BM_empty_frame)->Unit(benchmark::kMillisecond);

// Building one circle's vertices (no device).
void BM_circle_vertices(benchmark::State& state) {
    for (auto _ : state) {
        gui_primitive p = draw2d::circle_outline(gui_scratch, 0, 0, 0.5f, 0xFFFFFFFF, 64, 0);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_circle_vertices);

}  // namespace

namespace {
// One filled quad over the 640 x 480 frame: the rasteriser's cost of the
// pass's largest fill.
void BM_fullscreen_fill(benchmark::State& state) {
    if (!bench_device()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, start_screen_color, 1.0f, 0);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_zenable, 0);
        d3d_device->set_render_state(gfx::rs_lighting, 0);
        d3d_device->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        d3d_device->set_transform(gfx::ts_view, gui_view_matrix);
        d3d_device->set_transform(gfx::ts_projection, mat4{});
        d3d_device->set_transform(gfx::ts_world, mat4{});
        fill_rect_solid(-1, -1, 1, 1, 0xFF336699);
        glFinish();
    }
}
BENCHMARK(BM_fullscreen_fill)->Unit(benchmark::kMillisecond);
}  // namespace
