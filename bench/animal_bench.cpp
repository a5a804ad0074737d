#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "boats/animal.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "graphics/frame.h"

// One update of a full list of 64 animals: 32 gulls flown by their folder's
// library and 32 of the built-in motion (the same gull without a library),
// each blending its two wing poses; the frames' own animation included.
namespace {

struct flock {
    animal birds[64];
    bool ok = true;
    flock() {
        namespace fs = std::filesystem;
        const fs::path old = fs::current_path();
        const fs::path dir = fs::temp_directory_path() / ("qx_bench_animals_" + std::to_string(::getpid()));
        std::error_code ec;
        const fs::path gull = fs::path(QX_RUNTIME_DIR) / "animals/Gull";
        fs::create_directories(dir / "animals", ec);
        fs::copy(gull, dir / "animals/Gull", fs::copy_options::recursive, ec);
        fs::copy(gull, dir / "animals/Tern", fs::copy_options::recursive, ec);
        fs::remove(dir / "animals/Tern" / QX_ANIMAL_LIBRARY_FILE, ec);
        fs::current_path(dir, ec);
        for (int i = 0; i < 64; ++i)
            ok = birds[i].load(i % 2 ? "Tern" : "Gull") && ok && (i % 2 == 1 || birds[i].motion);
        fs::current_path(old, ec);
        fs::remove_all(dir, ec);
        smoothed_step = sim_step = 1.0f / 60.0f;
    }
};

void BM_AnimalUpdate64(benchmark::State& state) {
    static flock f;
    if (!f.ok) {
        state.SkipWithError("the gulls did not load");
        return;
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.02f;
        main_camera.set_position(100.0f * t, 2.0f, 0.0f);
        for (animal& a : f.birds) {
            a.update();
            a.body->animate();
        }
        benchmark::DoNotOptimize(f.birds[0].body->world.m[3][0]);
    }
}
BENCHMARK(BM_AnimalUpdate64)->Unit(benchmark::kMicrosecond);

}  // namespace
