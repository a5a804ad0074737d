// The echo sounder's chart update (a column written and the 128 x 128
// chart uploaded, each iteration), the column writer alone, and the
// heading tape built and drawn. Headless on the software rasteriser;
// LP_NUM_THREADS=0 keeps the rasterising on the calling thread (one core).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <vector>

#include "bench/bench_device.h"
#include "app/app.h"
#include "core/clock.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/echo_sounder.h"
#include "instruments/heading_tape.h"
#include "platform/crand.h"
#include "platform/window.h"

namespace {

// The benchmarks' device with the windows' fonts, kept open for the next
// benchmark that draws windows.
bool bench_device() {
    setenv("LP_NUM_THREADS", "0", 0);
    return bench_device_acquire(640, 480, true);
}

// 60 m of water, a fish and a boat's keel below.
class bench_world final : public echo_world {
public:
    float y = 0.0f;
    void own_position(float* ox, float* oy, float* oz) override {
        *ox = 0.0f;
        *oy = y;
        *oz = 0.0f;
    }
    bool elevation(float, float, float* h) override {
        *h = -60.0f;
        return true;
    }
    int32_t surface_heights(float* h, int32_t capacity) override {
        const float t[2] = {-20.0f, -3.0f};
        const int32_t n = capacity < 2 ? capacity : 2;
        for (int32_t i = 0; i < n; ++i)
            h[i] = t[i];
        return n;
    }
};

void BM_update_echo_chart(benchmark::State& state) {
    if (!bench_device()) {
        state.SkipWithError("no device");
        return;
    }
    bench_world w;
    echo_link = &w;
    echo_state = echo_sounder_state{};
    tick_ms = 1000;
    for (auto _ : state) {
        // Each frame: drawn, and 21 ms later than the last column.
        echo_state.update_request = 1;
        tick_ms += 21;
        w.y = 0.3f * static_cast<float>((tick_ms / 21) % 7);
        update_echo_chart();
        benchmark::ClobberMemory();
    }
    release_echo_chart();
    echo_link = nullptr;
}
BENCHMARK(BM_update_echo_chart)->Unit(benchmark::kMicrosecond);

// The frame of a sounder that has nothing to do (closed, or within 20 ms).
void BM_update_echo_chart_idle(benchmark::State& state) {
    echo_state.update_request = 0;
    for (auto _ : state) {
        update_echo_chart();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_update_echo_chart_idle);

void BM_echo_write_column(benchmark::State& state) {
    std::vector<uint16_t> px(static_cast<size_t>(echo_chart_size) * echo_chart_size);
    uint16_t ramp[echo_ramp_size];
    echo_build_ramp(ramp);
    const float dots[2] = {25.4f, 80.0f};
    for (auto _ : state) {
        echo_write_column(px.data(), ramp, 101.6f, dots, 2, crt::rand);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_echo_write_column);

void BM_build_heading_tape(benchmark::State& state) {
    heading_tape_shape shape;
    float h = 0.0f;
    for (auto _ : state) {
        h += 0.01f;
        build_heading_tape(&shape, 0.0f, 0.0f, 0xFFFFFFFFu, 0.2f, h);
        benchmark::DoNotOptimize(shape.vertex_count);
    }
}
BENCHMARK(BM_build_heading_tape);

// The tape drawn on the device (three labels and one line list), the
// device finished every 100 tapes.
void BM_draw_heading_tape(benchmark::State& state) {
    if (!bench_device()) {
        state.SkipWithError("no device");
        return;
    }
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
    set_render_states(true);
    gfx::device* d = d3d_device;
    d->set_render_state(gfx::rs_zenable, 0);
    d->set_render_state(gfx::rs_lighting, 0);
    d->set_transform(gfx::ts_view, gui_view_matrix);
    d->set_transform(gfx::ts_projection, mat4{});
    d->set_transform(gfx::ts_world, mat4{});
    update_text_scale();
    float h = 0.0f;
    int n = 0;
    for (auto _ : state) {
        h += 0.01f;
        draw_heading_tape(0.0f, 0.0f, 0xFFFFFFFFu, 0.3f, 1, h);
        if (++n % 100 == 0)
            glFinish();
    }
    glFinish();
}
BENCHMARK(BM_draw_heading_tape)->Unit(benchmark::kMicrosecond);

}  // namespace
