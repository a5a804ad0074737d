/*
 * demo_folder copies the boat, weapon, sound and model folders from QX_RUNTIME_DIR into a
 * temporary folder, makes that the current directory and takes the shared drawing device. Its
 * destructor gives the device back, returns to the old directory and deletes the copy. Both
 * benchmarks create one per run, so every run starts from the same files. BM_far_model_bake loads
 * Demo once and times only build_far_model. BM_boat_load loads a boat once, untimed, then times
 * loading the same boat again over the existing instance with use_boat_lod on.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_device.h"
#include "app/app.h"
#include "boats/boat.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "platform/files.h"
#include "platform/window.h"

// Loading the starter boats from a copy of the program folder, and baking
// the far model of the sloop "Demo" (five 256 x 256 renders, the box written
// and fitted). Headless: offscreen video, software rasteriser.
namespace {

struct demo_folder {
    std::filesystem::path dir, old;
    bool ok = false;
    demo_folder() {
        namespace fs = std::filesystem;
        old = fs::current_path();
        // The process id in the name keeps two runs at once from sharing or deleting each other's
        // folder.
        dir = fs::temp_directory_path() / ("qx_bench_boat_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path run = QX_RUNTIME_DIR;
        for (const char* d : {"boats/Demo", "boats/Launch", "boats/Sub", "weapons", "sounds", "models"}) {
            fs::create_directories(dir / d, ec);
            fs::copy(run / d, dir / d, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
        fs::current_path(dir, ec);
        // ok is false when no device can be had, and each benchmark then skips.
        ok = bench_device_acquire(320, 240);
    }
    ~demo_folder() {
        bench_device_release();
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_far_model_bake(benchmark::State& state) {
    demo_folder folder;
    if (!folder.ok) {
        state.SkipWithError("no drawing device");
        return;
    }
    options.use_boat_lod = 0;
    auto b = std::make_unique<boat>();
    if (!b->load("Demo", false)) {
        state.SkipWithError("Demo does not load");
        return;
    }
    for (auto _ : state) {
        // The model file written by the last iteration is removed, so every iteration starts from
        // the same state.
        plat::delete_file("boats/Demo/boat_1.x");
        log_clear();
        benchmark::DoNotOptimize(b->build_far_model());
    }
    // The boat goes before folder's destructor gives back the device and deletes its files.
    b.reset();
}
BENCHMARK(BM_far_model_bake)->Unit(benchmark::kMillisecond);

// Loading a starter boat whose far model exists (made by the first load).
void BM_boat_load(benchmark::State& state) {
    static const char* const names[3] = {"Demo", "Launch", "Sub"};
    // Arg 0, 1 and 2 give Demo, Launch and Sub.
    const char* name = names[state.range(0) % 3];
    demo_folder folder;
    if (!folder.ok) {
        state.SkipWithError("no drawing device");
        return;
    }
    options.use_boat_lod = 1;
    auto b = std::make_unique<boat>();
    if (!b->load(name, false)) {
        state.SkipWithError("the boat does not load");
        return;
    }
    state.SetLabel(name);
    for (auto _ : state) {
        log_clear();
        benchmark::DoNotOptimize(b->load(name, false));
    }
    b.reset();
}
BENCHMARK(BM_boat_load)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
