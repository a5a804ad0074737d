/*
 * Builds one scene of 24 boats and 64 gulls in a temporary copy of the runtime content, then times
 * a whole scene update and, on their own, the sea step and the land's floater animation. The scene
 * is built once, on first use, and shared by all three benchmarks, so each one runs on the state
 * the earlier ones left behind.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/world_links.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "scene/scene.h"
#include "world/floater.h"

// One scene update with 24 boats (the starter sloop "Demo", loaded from a
// copy of the program folder) and 64 gulls (flown by their library) on a
// wind-driven sea, without drawing; and its main parts alone: the sea's wave field, the floaters of
// the land's registered frames (the boats' bodies riding the waves).
namespace {

// ok is set only when every boat and every animal was added.
struct busy_scene {
    bool ok = false;
    busy_scene() {
        namespace fs = std::filesystem;
        const fs::path old = fs::current_path();
        // The process id keeps the folders of concurrent runs apart.
        const fs::path dir = fs::temp_directory_path() / ("qx_bench_scene_" + std::to_string(::getpid()));
        std::error_code ec;
        const fs::path run = QX_RUNTIME_DIR;
        for (const char* d : {"boats/Demo", "weapons", "sounds", "models", "animals/Gull"}) {
            fs::create_directories(dir / d, ec);
            // Copy errors go into ec and are not checked here; a failed copy shows up as missing
            // boats and leaves ok false.
            fs::copy(run / d, dir / d, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
        fs::current_path(dir, ec);
        options.use_boat_lod = 0;
        options.realistic_boat_scale = 1;
        install_world_links();
        set_wind(8.0f, 0.6f);
        scene.init();
        // The wave height is set before init_spectrum rebuilds the spectrum, so the spectrum is
        // built for 1.5.
        scene.sea.wave_height = 1.5f;
        scene.sea.init_spectrum();
        for (int i = 0; i < scene_max_boats; ++i) {
            scene.add_boat("Demo");
            // The check skips a boat that failed to load; boat 7 goes to (40, 0, 40).
            if (scene.boat_count > i)
                scene.boats[i]->body_frame->set_position(40.0f * (i % 6), 0.0f, 40.0f * (i / 6));
        }
        for (int i = 0; i < scene_max_animals; ++i)
            scene.add_animal("Gull");
        scene.board_boat(0);
        time_scale = 1.0f;
        smoothed_step = sim_step = 0.016f;
        // The folder is removed straight after building, so everything must be loaded by this
        // point.
        fs::current_path(old, ec);
        fs::remove_all(dir, ec);
        ok = scene.boat_count == scene_max_boats && scene.animal_count == scene_max_animals;
        log_clear();
    }
};

busy_scene& the_scene() {
    // A function-local static is built on the first call, and its folder work runs only once.
    static busy_scene s;
    return s;
}

void BM_scene_update_24_boats_64_animals(benchmark::State& state) {
    if (!the_scene().ok) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    for (auto _ : state) {
        // The 16 ms clock step matches the 0.016 s sim_step.
        tick_ms += 16;
        scene.update();
        benchmark::DoNotOptimize(main_camera.world.m[3][1]);
    }
}

void BM_scene_sea_step(benchmark::State& state) {
    if (!the_scene().ok) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    for (auto _ : state) {
        scene.sea.update();
        benchmark::DoNotOptimize(scene.sea.heights[3][5]);
    }
}

void BM_scene_floaters_24_boats(benchmark::State& state) {
    if (!the_scene().ok) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    for (auto _ : state) {
        scene.land.animate_objects();
        benchmark::DoNotOptimize(scene.boats[0]->body_frame);
    }
}

}  // namespace

BENCHMARK(BM_scene_update_24_boats_64_animals);
BENCHMARK(BM_scene_sea_step);
BENCHMARK(BM_scene_floaters_24_boats);
