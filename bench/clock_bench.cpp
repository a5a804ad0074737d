/*
 * Times update_clock_at fed a millisecond tick that starts at 1000 and advances 16 each iteration.
 */
#include <benchmark/benchmark.h>

#include "core/clock.h"

// The per-frame clock step.
static void BM_update_clock(benchmark::State& state) {
    uint32_t now = 1000;
    for (auto _ : state) {
        now += 16;
        update_clock_at(now);
        benchmark::DoNotOptimize(sim_step);
    }
}
BENCHMARK(BM_update_clock);
