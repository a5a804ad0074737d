#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "world/floater.h"

// The boats' meeting step for a crowded harbour: 24 starter boats close
// together (a 6 x 4 grid, 6 m apart, so that most hulls overlap their
// neighbours), each frame the 24 collision steps (object rays off) and the
// scene's 552 ordered pairs of interact_with: wind shadow, horn and hull
// contact. The boats load from a copy of the program folder.

namespace {

class calm_sea : public floater_surroundings {
public:
    float ground_height(float, float) override { return -100.0f; }
    float sea_height(float, float) override { return 0.0f; }
    void current(float* x, float* z) override {
        *x = 0;
        *z = 0;
    }
};

struct harbour {
    std::filesystem::path dir, old;
    calm_sea sea;
    std::unique_ptr<boat> boats[24];
    int count = 0;

    harbour() {
        namespace fs = std::filesystem;
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("qx_bench_harbour_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path run = QX_RUNTIME_DIR;
        for (const char* d : {"boats/Demo", "boats/Launch", "models"}) {
            fs::create_directories(dir / d, ec);
            fs::copy(run / d, dir / d, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
        fs::current_path(dir, ec);
        options.use_boat_lod = 0;
        options.realistic_boat_scale = 1;
        options.check_object_collision = 0;
        options.collision_course_horn = 1;
        options.sink_when_collided = 0;
        world_scale = 1.0f / 3.28084f;
        floater::surroundings = &sea;
        set_wind(8.0f, 1.2f);
        smoothed_step = sim_step = 0.02f;
        time_scale = 1.0f;
        for (int i = 0; i < 24; ++i) {
            auto b = std::make_unique<boat>();
            if (!b->load(i % 2 ? "Launch" : "Demo", false))
                break;
            b->set_index(i);
            b->body_frame->set_position(static_cast<float>(i % 6) * 6.0f, 0, static_cast<float>(i / 6) * 6.0f);
            b->body_frame->set_orientation(static_cast<float>(i) * 0.7f, 0, 0);
            b->speed = 2.0f + static_cast<float>(i % 3);
            boats[count++] = std::move(b);
        }
        log_clear();
    }
    ~harbour() {
        for (auto& b : boats)
            b.reset();
        floater::surroundings = nullptr;
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
    void step() {
        for (int i = 0; i < count; ++i)
            boats[i]->check_collisions();
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j)
                if (i != j)
                    boats[i]->interact_with(*boats[j]);
    }
};

void BM_boat_interactions(benchmark::State& state) {
    harbour h;
    if (h.count != 24) {
        state.SkipWithError("the starter boats do not load");
        return;
    }
    for (auto _ : state) {
        h.step();
        benchmark::DoNotOptimize(h.boats[0]->force_point_count);
    }
    // How crowded it is: the force points of the last frame, all boats.
    int points = 0;
    for (int i = 0; i < h.count; ++i)
        points += h.boats[i]->force_point_count;
    state.counters["force_points"] = points;
    state.SetLabel("24 boats, 552 pairs");
}
BENCHMARK(BM_boat_interactions)->Unit(benchmark::kMicrosecond);

}  // namespace
