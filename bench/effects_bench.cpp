// The boats' effects in one frame: 24 boats, each with its two wakes (on a
// wave field), a bow spray and a smoke column, updated as the boats will
// update them. The wakes write their vertex buffers through the drawing
// device, as in the program.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_device.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "graphics/d3d_app.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "world/sea.h"
#include "world/smoke.h"
#include "world/sprinkle.h"
#include "world/wake.h"

namespace {

// One boat's two wakes, bow spray and smoke, with the body frame they follow; heading and speed
// drive the motion on each iteration.
struct boat_effects {
    wake narrow, wide;
    sprinkle spray;
    frame body;
    smoke* funnel = nullptr;
    float heading = 0, speed = 0;
};

void BM_effects_24_boats_frame(benchmark::State& state) {
    if (!bench_device_acquire(64, 64)) {
        state.SkipWithError("no device");
        return;
    }
    set_wind(8.0f, 0.6f);
    auto water = std::make_unique<sea>();
    water->wave_height = 1.5f;
    water->wave_swelling = 0.5f;
    water->init_spectrum();
    // The waves are evaluated once at wave time 10 s and stay fixed through the timed loop.
    water->wave_time = 10.0f;
    water->evaluate();
    // The previous world_sea is put back at the end, so later benchmarks see it unchanged.
    sea* saved_sea = world_sea;
    world_sea = water.get();
    // A 60 Hz step: a boat at 2 m/s moves about 3.3 cm a frame.
    sim_step = smoothed_step = 1.0f / 60.0f;
    {
        // The boats live in this block, so they are destroyed before world_sea is restored and the
        // device released.
        std::vector<std::unique_ptr<boat_effects>> boats;
        for (int i = 0; i < 24; ++i) {
            auto b = std::make_unique<boat_effects>();
            // Headings step 0.26 rad, about 15 degrees, so the 24 boats point all round. Speeds
            // run from 2 to 7.5 m/s and repeat every 12 boats.
            b->heading = 0.26f * i;
            b->speed = 2.0f + 0.5f * (i % 12);
            const float x = 40.0f * (i % 6), z = 40.0f * (i / 6);
            for (wake* w : {&b->wide, &b->narrow}) {
                // The second argument is true only for the narrow wake.
                w->load("Demo", w == &b->narrow);
                w->set_position(x, 0.0f, z);
                w->spacing = 4.0f;
                w->half_width = 1.5f;
            }
            b->spray.spray = 1;
            b->spray.size = 1.0f;
            b->spray.load(nullptr);
            b->spray.firing = 1;
            b->body.set_position(x, 0.0f, z);
            create_smoke(&b->body, &b->funnel);
            b->funnel->init(nullptr);
            b->funnel->interval = 0.1f;
            boats.push_back(std::move(b));
        }
        for (auto _ : state) {
            // tick_ms advances 16 ms a frame while sim_step stays at 1/60 s.
            tick_ms += 16;
            for (auto& b : boats) {
                // Heading 0 points along +z: dx uses the sine and dz the cosine.
                const float dx = std::sin(b->heading) * b->speed * sim_step;
                const float dz = std::cos(b->heading) * b->speed * sim_step;
                b->body.move_by(dx, 0.0f, dz);
                for (wake* w : {&b->wide, &b->narrow}) {
                    // Each wake's origin moves by the same step as the body, so the wakes follow
                    // the boat.
                    w->origin.x += dx;
                    w->origin.z += dz;
                    w->speed = b->speed;
                    w->heading = b->heading;
                    w->update();
                }
                b->spray.emitter = b->body.world;
                b->spray.speed = b->speed;
                b->spray.advance_at(3.0f, 2.0f);
                b->body.animate();
            }
            benchmark::DoNotOptimize(boats[0]->narrow.section_count);
        }
        // The counters come from boat 5 alone, after the last frame: its wide wake's sections and
        // its funnel's puffs.
        state.counters["sections"] = static_cast<double>(boats[5]->wide.section_count);
        state.counters["puffs"] = static_cast<double>(boats[5]->funnel->count);
    }
    world_sea = saved_sea;
    bench_device_release();
}

}  // namespace

BENCHMARK(BM_effects_24_boats_frame)->Unit(benchmark::kMicrosecond);
