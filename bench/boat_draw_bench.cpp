// The boats' extras in one frame: 24 lit boats seen at night, each with
// four navigation lights (one a strobe) and its ropes (every third towing,
// every third anchored, every third docked with four mooring lines), drawn
// through the program's device as the main pass draws them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "app/app.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/window.h"
#include "world/floater.h"
#include "world/sky.h"

namespace {

// Opens, or reuses, a 640 x 480 device; the glow and rope textures are read from the runtime
// models folder.
void BM_render_extras_24_lit_boats(benchmark::State& state) {
    if (!bench_device_acquire(640, 480)) {
        state.SkipWithError("no device");
        return;
    }
    texture_folder = std::string(QX_RUNTIME_DIR) + "/models/";
    gfx::texture* glow = nullptr;
    gfx::texture* rope = nullptr;
    std::string sun = "sun.bmp", rope_name = "rope.bmp";
    load_texture(sun, &glow, 0, true);
    load_texture(rope_name, &rope, 0, true);
    // Night, with a fixed clock start that advances 16 per drawn frame, so time-driven light
    // effects change between frames.
    sun_below_horizon = true;
    tick_ms = 100000;
    main_camera.set_position(0.0f, 20.0f, -150.0f);
    main_camera.set_orientation(0.0f, 0.1f, 0.0f);
    eye_position = main_camera.world_position();
    std::vector<std::unique_ptr<boat>> boats;
    for (int i = 0; i < 24; ++i) {
        auto b = std::make_unique<boat>();
        make_frame<floater>(nullptr, &b->body_frame);
        create_frame(b->body_frame, &b->model_frame);
        create_frame(b->model_frame, &b->eye_frame);
        // Six columns 25 apart and four rows: i % 6 gives x from -60 to 65, i / 6 gives z 0, 25,
        // 50, 75; for example i = 7 sits at x -35, z 25.
        const float x = 25.0f * static_cast<float>(i % 6) - 60.0f, z = 25.0f * static_cast<float>(i / 6);
        b->body_frame->set_position(x, 0.0f, z);
        b->body_frame->update_transform();
        b->eye_frame->set_position(0, 2, 0);
        b->hull_size = 8.0f;
        // The same distance for every boat, close to the camera's distance to the front row (about
        // 151 at x 0).
        b->body_frame->camera_distance = 150.0f;
        b->glow_texture = glow;
        b->rope_texture = rope;
        b->light_on = 1;
        b->light_count = 4;
        // Light 0 (red) sits at x 1.5 facing 1.57, light 1 (green) at x -1.5 facing -1.57, light 2
        // (white strobe) forward at z 2, light 3 (white) aft at z -4 facing 3.14.
        const float dirs[4] = {1.57f, -1.57f, 0.0f, 3.14f};
        const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFFFFu, 0xFFFFFFFFu};
        for (int k = 0; k < 4; ++k) {
            b->light_pos[k] = {k == 0 ? 1.5f : k == 1 ? -1.5f : 0.0f, 3.0f, k == 3 ? -4.0f : 2.0f};
            b->light_colour[k] = colours[k];
            b->light_size[k] = 0.3f;
            b->light_dir[k] = dirs[k];
            b->light_arc[k] = 2.0f;
            b->light_strobe[k] = k == 2 ? 1 : 0;
        }
        const vec3 p{x, 1.0f, z};
        switch (i % 3) {
        case 0:
            b->tow_number = 1;
            b->tow_points[0] = p;
            b->tow_points[1] = p + vec3{0.0f, 0.0f, -20.0f};
            break;
        case 1:
            b->anchored = 1;
            b->anchor_points[0] = p;
            b->anchor_points[1] = p + vec3{0.0f, -12.0f, 15.0f};
            break;
        default:
            b->docked = 1;
            for (int k = 0; k < 4; ++k) {
                // k < 2 puts the line on the +x side and odd k forward; for k = 1 it runs from
                // (1.5, 0, 3) to (4, 1, 5) relative to p.
                b->mooring_points[k][0] = p + vec3{k < 2 ? 1.5f : -1.5f, 0.0f, k % 2 ? 3.0f : -3.0f};
                b->mooring_points[k][1] = p + vec3{k < 2 ? 4.0f : -4.0f, 1.0f, k % 2 ? 5.0f : -5.0f};
            }
            break;
        }
        boats.push_back(std::move(b));
    }
    for (auto _ : state) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        for (auto& b : boats)
            b->render_extras(1);
        d3d_device->present();  // the frame is drawn, not only queued
        tick_ms += 16;
    }
    // Reports the boat count with the timing.
    state.counters["boats"] = 24;
    for (auto& b : boats) {
        // The pointers are cleared before the boats go, so the textures are freed only by the
        // release_texture calls below.
        b->glow_texture = b->rope_texture = nullptr;
        b.reset();
    }
    release_texture(&glow);
    release_texture(&rope);
    // The night flag is put back and the device released, since this benchmark leaves state of its
    // own behind.
    sun_below_horizon = false;
    bench_device_release();
}
BENCHMARK(BM_render_extras_24_lit_boats)->Unit(benchmark::kMillisecond);

}  // namespace
