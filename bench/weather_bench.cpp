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
#include "platform/crand.h"
#include "platform/window.h"
#include "world/clouds.h"
#include "world/rain.h"

// The weather's per-frame work on the processor: the cloud sprites' drift,
// wrap and back-to-front sort (256 sprites, full cover) and the three
// precipitation layers at full intensity, with the camera flying and
// turning through them. Headless: the program's device on the offscreen
// video driver (the layers' vertex buffers live in it).
namespace {

struct weather_objects {
    cloudsp sprites;
    rain layers[3];
};

// Kept for the weather benchmarks on the benchmarks' device; they go
// before the device does.
std::unique_ptr<weather_objects> kept_weather;

void release_weather() { kept_weather.reset(); }

weather_objects* bench_weather() {
    if (kept_weather)
        return kept_weather.get();
    bench_device_acquire(320, 240);  // without a device the layers update all the same
    bench_device_on_release(release_weather);
    kept_weather = std::make_unique<weather_objects>();
    weather_objects* w = kept_weather.get();
    crt::srand(1);
    w->sprites.create();
    w->sprites.sprite_count = 256;
    const struct {
        float fall, half, streak;
    } config[3] = {{10.0f, 3.0f, 0.03f}, {10.0f, 5.0f, 0.05f}, {2.5f, 5.0f, 0.1f}};
    for (int i = 0; i < 3; ++i) {
        w->layers[i].fall_speed = config[i].fall;
        w->layers[i].half_size = config[i].half;
        w->layers[i].streak_size = config[i].streak;
        w->layers[i].create(nullptr);
        w->layers[i].set_intensity(1.0f);
    }
    set_wind(12.0f, 0.7f);
    time_scale = 1.0f;
    smoothed_step = 0.016f;
    sim_step = 0.016f;
    return w;
}

// One frame: the camera moves 0.2 m and turns a little.
void BM_weather_frame(benchmark::State& state) {
    weather_objects* w = bench_weather();
    float x = 0.0f, yaw = 0.0f;
    for (auto _ : state) {
        x += 0.2f;
        yaw += 0.002f;
        main_camera.set_position(x, 2.0f, 0.0f);
        main_camera.set_orientation(yaw, 0.0f, 0.0f);
        w->sprites.update();
        for (rain& r : w->layers)
            r.update();
        benchmark::DoNotOptimize(w->sprites.sprites[0].depth);
    }
}
BENCHMARK(BM_weather_frame)->Unit(benchmark::kMicrosecond);

void BM_cloud_sprites_update(benchmark::State& state) {
    weather_objects* w = bench_weather();
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.2f;
        main_camera.set_position(x, 2.0f, 0.0f);
        w->sprites.update();
        benchmark::DoNotOptimize(w->sprites.sprites[0].depth);
    }
}
BENCHMARK(BM_cloud_sprites_update)->Unit(benchmark::kMicrosecond);

void BM_rain_update(benchmark::State& state) {
    weather_objects* w = bench_weather();
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.2f;
        main_camera.set_position(x, 2.0f, 0.0f);
        w->layers[0].update();
        benchmark::DoNotOptimize(w->layers[0].position());
    }
}
BENCHMARK(BM_rain_update)->Unit(benchmark::kMicrosecond);

}  // namespace
