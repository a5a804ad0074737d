#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "world/floater.h"

// The boats' per-frame update: for each boat the land's step of its body
// floater, then boat::update (environment, navigation, forces, motion mode,
// moving parts, track, stations), on a flat sea under a steady wind; either
// every boat afloat, or the fleet spread over the floating, capsizing,
// diving and flying modes. The starter boats load from a copy of the
// program folder; no drawing device is needed.

// Allocations made while a benchmark counts them (the per-frame work must
// make none).
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

class flat_sea : public floater_surroundings {
public:
    float ground_height(float, float) override { return -100.0f; }
    float sea_height(float, float) override { return 0.0f; }
    void current(float* x, float* z) override {
        *x = 0;
        *z = 0;
    }
};

struct fleet {
    std::filesystem::path dir, old;
    flat_sea sea;
    std::unique_ptr<boat> boats[24];
    int count = 0;

    fleet(int n, bool mixed) {
        namespace fs = std::filesystem;
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("qx_bench_fleet_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path run = QX_RUNTIME_DIR;
        for (const char* d : {"boats/Demo", "boats/Launch", "boats/Sub", "boats/Seaplane", "models"}) {
            fs::create_directories(dir / d, ec);
            fs::copy(run / d, dir / d, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
        fs::current_path(dir, ec);
        options.use_boat_lod = 0;
        options.realistic_boat_scale = 1;
        options.realistic_boat_speed = 1;
        world_scale = 1.0f / 3.28084f;
        floater::surroundings = &sea;
        set_wind(8.0f, 1.2f);
        smoothed_step = 0.02f;
        time_scale = 1.0f;
        sim_step = 0.02f;
        static const char* const names[3] = {"Demo", "Launch", "Sub"};
        static const char* const mixed_names[4] = {"Demo", "Launch", "Sub", "Seaplane"};
        for (int i = 0; i < n && i < 24; ++i) {
            auto b = std::make_unique<boat>();
            if (!b->load(mixed ? mixed_names[i % 4] : names[i % 3], false))
                break;
            // A 6 x 4 grid, 200 m apart, on headings all round.
            b->body_frame->set_position(static_cast<float>(i % 6) * 200.0f, 0, static_cast<float>(i / 6) * 200.0f);
            b->body_frame->set_orientation(static_cast<float>(i) * 0.5f, 0, 0);
            b->throttle = b->is_sailboat ? 0.0f : 60.0f;
            if (mixed) {
                switch (i % 4) {
                case 1:  // the Launch capsizes
                    b->capsize();
                    break;
                case 2:  // the Sub floods and dives
                    b->submerged = 1;
                    b->command_ballast(-30.0f);
                    break;
                case 3:  // the Seaplane flies at 100 m
                    b->body_frame->set_position(static_cast<float>(i % 6) * 200.0f, 100.0f,
                                                static_cast<float>(i / 6) * 200.0f);
                    b->speed = 40.0f;
                    b->throttle = 100.0f;
                    break;
                default:
                    break;
                }
            }
            b->reset_track();
            boats[count++] = std::move(b);
        }
        log_clear();
        // Two seconds under way first.
        for (int f = 0; f < 100; ++f)
            step();
    }
    ~fleet() {
        for (auto& b : boats)
            b.reset();
        floater::surroundings = nullptr;
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
    void step() {
        for (int i = 0; i < count; ++i) {
            boats[i]->body_frame->animate();
            boats[i]->update();
        }
    }
};

void run_fleet(benchmark::State& state, bool mixed) {
    const int n = static_cast<int>(state.range(0));
    fleet f(n, mixed);
    if (f.count != n) {
        state.SkipWithError("the starter boats do not load");
        return;
    }
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        f.step();
        benchmark::DoNotOptimize(f.boats[0]->speed);
    }
    counting = false;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations.load()) / static_cast<double>(state.iterations()));
    if (mixed) {
        // How the fleet stands at the end, mode by mode.
        int modes[5] = {};
        for (int i = 0; i < f.count; ++i)
            ++modes[static_cast<int>(f.boats[i]->motion_mode())];
        state.counters["floating"] = modes[static_cast<int>(boat_motion::floating)];
        state.counters["capsizing"] = modes[static_cast<int>(boat_motion::capsizing)];
        state.counters["diving"] = modes[static_cast<int>(boat_motion::diving)];
        state.counters["flying"] = modes[static_cast<int>(boat_motion::flying)];
    }
    state.SetLabel(std::to_string(n) + " boats");
}

void BM_boat_update(benchmark::State& state) { run_fleet(state, false); }
BENCHMARK(BM_boat_update)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond);

// Floating, capsizing, diving and flying, six boats each.
void BM_boat_update_modes(benchmark::State& state) { run_fleet(state, true); }
BENCHMARK(BM_boat_update_modes)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace
