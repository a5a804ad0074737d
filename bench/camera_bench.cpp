#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/camera.h"

namespace {

// The frustum test every renderer asks of the camera, over 10,000 objects
// on a grid around a turned eye, some in the view and most outside it.
void BM_camera_sphere_visible(benchmark::State& state) {
    std::vector<frame> objects(10000);
    for (size_t i = 0; i < objects.size(); ++i) {
        frame& f = objects[i];
        f.local_radius = f.world_radius = 4.0f;
        f.set_position(static_cast<float>(i % 100) * 40.0f - 2000.0f, static_cast<float>(i % 7),
                       static_cast<float>(i / 100) * 40.0f - 2000.0f);
    }
    camera& c = main_camera;
    c.set_position(10.0f, 3.0f, -20.0f);
    c.update(0.1f, 0.6f);
    c.viewport.width = 800;
    c.viewport.height = 600;
    c.set_view_for_pass(view_pass_normal);
    for (frame& f : objects)
        f.cull();
    for (auto _ : state) {
        int visible = 0;
        for (frame& f : objects)
            visible += c.sphere_visible(&f) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}
BENCHMARK(BM_camera_sphere_visible);

}  // namespace
