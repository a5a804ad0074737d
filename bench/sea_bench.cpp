#include <benchmark/benchmark.h>

#include <memory>

#include "app/world_state.h"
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

}  // namespace

BENCHMARK(BM_sea_evaluate_swelling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_evaluate_no_swelling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sea_get_height);
