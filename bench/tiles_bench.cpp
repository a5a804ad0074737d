#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_device.h"
#include "app/app.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "platform/window.h"
#include "scenery/catalog.h"
#include "scenery/land.h"

// Tile streaming over Isle's harbour with the starter objects (a one-column
// step east and back, models and textures loaded on the device), and one
// check of 1024 radio records.
namespace {

struct isle_device {
    std::filesystem::path dir, old;
    bool ok = false;
    isle_device() {
        namespace fs = std::filesystem;
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("qx_bench_tiles_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(dir, ec);
        for (const char* sub : {"scenery/Isle", "models"}) {
            fs::create_directories(dir / sub, ec);
            fs::copy(fs::path(QX_RUNTIME_DIR) / sub, dir / sub,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
        fs::current_path(dir, ec);
        ok = bench_device_acquire(320, 240);
    }
    ~isle_device() {
        bench_device_release();
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
};

// One step east that brings the harbour's column (column 512: the harbour
// group, the pier and a light of the object list) into the window's east
// column: 40 cells loaded, one column released. The step back is not
// timed.
void BM_tile_step_over_harbour(benchmark::State& state) {
    isle_device device;
    if (!device.ok) {
        state.SkipWithError("no drawing device");
        return;
    }
    options.use_terrain_mesh = 0;
    land_active_area = 40;
    current_scenery[0] = '\0';
    list_sceneries();
    auto l = std::make_unique<land>();
    l->centre_column = 512 - 20;
    l->centre_row = 452;
    l->load_scenery("Isle");
    if (!scenery_found) {
        state.SkipWithError("Isle does not load");
        return;
    }
    log_clear();
    int64_t cells = 0;
    for (auto _ : state) {
        ++l->centre_column;
        const int before = l->cells_loaded;
        l->step_tiles(1, 0);
        cells += l->cells_loaded - before;
        state.PauseTiming();
        --l->centre_column;
        l->step_tiles(-1, 0);
        log_clear();
        state.ResumeTiming();
    }
    state.counters["cells_with_objects"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
    current_scenery[0] = '\0';
    scenery_found = 0;
}
BENCHMARK(BM_tile_step_over_harbour)->Unit(benchmark::kMillisecond);

// 1024 records, the viewer inside none of them but the last.
void BM_run_radio_1024(benchmark::State& state) {
    auto l = std::make_unique<land>();
    std::string text;
    for (int k = 0; k < land::max_radio_records; ++k)
        text += std::to_string(5.0 + k * 0.001) + " 43.1 0 360 -1 100 500 30\r\nMessage " + std::to_string(k) + "\r\n";
    l->parse_radio(text);
    land::radio_viewer v;
    v.longitude = 5.0f + 1023 * 0.001f;
    v.chart_y = -43.1f;
    v.heading = 90.0f;
    v.speed = 5.0f;
    v.tick = 0;  // never past a next time: nothing fires, every record is tested
    int fired = 0;
    for (auto _ : state)
        fired += l->run_radio(v);
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_run_radio_1024)->Unit(benchmark::kMicrosecond);

}  // namespace
