#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "app/app.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "platform/window.h"
#include "scenery/array.h"

// One frame of the scene's two underwater fields (512 plants and 512 rocks)
// around a moving camera: follow the viewer, animate, draw, wait for the
// frame. Headless: the program's device on the offscreen video driver and
// the software rasteriser. Argument 0 draws one call per instance, 1 one
// batched buffer per field.
namespace {

struct fields {
    std::unique_ptr<array> plants, rocks;
};

// The device and the two fields for one run; both go at the end of the run
// so that the benchmarks after it start from a fresh device.
struct bench_scene {
    fields f;
    bool ok = false;
    bench_scene() {
        if (!bench_device_acquire(320, 240))
            return;
        main_camera.reset_transform();
        main_camera.set_position(0.0f, -3.0f, 0.0f);
        main_camera.set_orientation(0.0f, 0.2f, 0.0f);
        camera_above_water = 0;
        struct field_case {
            std::unique_ptr<array>& a;
            float size;
            const char* texture;
        };
        for (const field_case& c : {field_case{f.plants, 2.0f, "plant.bmp"}, field_case{f.rocks, 1.0f, "rock.bmp"}}) {
            c.a = std::make_unique<array>();
            c.a->count = 512;
            c.a->radius = 100.0f;
            c.a->quad_width = c.a->quad_height = c.size;
            c.a->set_position(0.0f, -10.0f, 0.0f);
            const std::string path = std::string(QX_RUNTIME_DIR) + "/models/" + c.texture;
            c.a->create_buffers(path.c_str());
        }
        ok = true;
    }
    ~bench_scene() {
        f.plants.reset();
        f.rocks.reset();
        bench_device_release();
    }
};

void BM_array_two_fields_frame(benchmark::State& state) {
    bench_scene scene;
    fields* f = &scene.f;
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    array::batched = state.range(0) != 0;
    smoothed_step = 0.02f;
    std::vector<uint32_t> px;
    float z = 0.0f;
    for (auto _ : state) {
        z += 0.5f;
        main_camera.set_position(0.0f, -3.0f, z);
        const vec3 eye = main_camera.world_position();
        for (array* a : {f->rocks.get(), f->plants.get()}) {
            const vec3 p = a->world_position();
            a->viewer_offset = {eye.x - p.x, eye.y - p.y, eye.z - p.z};
            a->follow_viewer();
            a->animate();
        }
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF103040u, 1.0f, 0);
        f->rocks->render();
        f->plants->render();
        d3d_device->read_back_buffer(px);  // waits for the frame
        benchmark::DoNotOptimize(px.data());
    }
    array::batched = true;
}
BENCHMARK(BM_array_two_fields_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
