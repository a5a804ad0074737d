#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>

#include "bench/bench_device.h"
#include "app/app.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "platform/window.h"
#include "world/sky.h"

// The sky's per-frame work: sky::update (run up to three times a frame, once
// for every pass that draws the world), the fog set-up around it, and the
// drawing of the sky, the glare and the glow cap. Headless: the program's
// device on the offscreen video driver and the software rasteriser.
namespace {

// The benchmarks' device with a built sky, kept for the sky benchmarks; the
// sky goes before the device does.
std::unique_ptr<sky> kept_sky;

void release_sky() { kept_sky.reset(); }

sky* bench_sky() {
    if (kept_sky)
        return kept_sky.get();
    bench_device_acquire(320, 240);  // without a device the sky updates all the same
    bench_device_on_release(release_sky);
    kept_sky = std::make_unique<sky>();
    sky* s = kept_sky.get();
    s->init();
    center_latitude = -45.0f;
    day_value = 6.0f;
    time_of_day = 15.0f;
    main_camera.set_position(0.0f, 2.0f, 0.0f);
    camera_above_water = 1;
    s->place_at(main_camera.world_position());
    return s;
}

// A running frame: the time advances 0.1 s a call, so the dome and glow
// colours change only now and then, as in the program.
void BM_sky_update(benchmark::State& state) {
    sky* s = bench_sky();
    time_of_day = 15.0f;
    for (auto _ : state) {
        time_of_day += 0.1f / 3600.0f;
        s->update();
        benchmark::DoNotOptimize(fog_color);
    }
}
BENCHMARK(BM_sky_update);

// The worst case: the dome and glow cap are recoloured (their buffers
// locked, rewritten and uploaded) on every call.
void BM_sky_update_recolour(benchmark::State& state) {
    sky* s = bench_sky();
    time_of_day = 15.0f;
    int n = 0;
    for (auto _ : state) {
        weather_clearness = (++n & 1) ? 1.0f : 0.5f;
        s->update();
        benchmark::DoNotOptimize(fog_color);
    }
    weather_clearness = 1.0f;
}
BENCHMARK(BM_sky_update_recolour);

// The fog set-up before a pass (update included), above and under water.
void BM_sky_prepare_render(benchmark::State& state) {
    sky* s = bench_sky();
    camera_above_water = state.range(0) ? 1 : 0;
    time_of_day = 15.0f;
    for (auto _ : state) {
        time_of_day += 0.1f / 3600.0f;
        s->prepare_render();
        benchmark::DoNotOptimize(fog_color);
    }
    camera_above_water = 1;
}
BENCHMARK(BM_sky_prepare_render)->Arg(1)->Arg(0);

// Drawing the sky (dome), the sun glare and the glow cap into a 320 x 240
// view, read back to wait for the rasteriser.
void BM_sky_draw(benchmark::State& state) {
    sky* s = bench_sky();
    if (!d3d_device) {
        state.SkipWithError("no device");
        return;
    }
    time_of_day = 15.0f;
    main_camera.set_orientation(s->sun_yaw, s->sun_pitch, 0.0f);
    std::vector<uint32_t> px;
    for (auto _ : state) {
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        s->prepare_render();
        device_clear(gfx::clear_target | gfx::clear_zbuffer, background_color, 1.0f, 0);
        s->render();
        s->sun_glare.render();
        s->glow_cap.render();
        d3d_device->read_back_buffer(px);
        benchmark::DoNotOptimize(px.data());
    }
}
BENCHMARK(BM_sky_draw)->Unit(benchmark::kMicrosecond);

}  // namespace
