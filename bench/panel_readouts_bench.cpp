// A cockpit panel's readout hook: panel::draw_readouts on a panel of 14
// digital readouts (every text kind 101-113 and the heading strip) 1.2 m
// before the eye, finished on the device. Headless on the software
// rasteriser; LP_NUM_THREADS=0 keeps the rasterising on the calling thread
// (one core).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include "bench/bench_device.h"
#include "app/app.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/visual.h"
#include "gui/gui.h"
#include "instruments/panel.h"
#include "platform/window.h"

namespace {

// The benchmarks' device with the windows' fonts, kept open for the next
// benchmark that draws windows.
bool panel_bench_device() {
    setenv("LP_NUM_THREADS", "0", 0);
    return bench_device_acquire(640, 480, true);
}

void BM_panel_draw_readouts_14(benchmark::State& state) {
    if (!panel_bench_device()) {
        state.SkipWithError("no device");
        return;
    }
    static float values[panel_slot_count];
    for (int i = 0; i < panel_slot_count; ++i)
        values[i] = 1.5f + 7.25f * static_cast<float>(i);
    panel p;
    for (int i = 0; i < panel_slot_count; ++i)
        if (p.sources.slot[i].f)
            p.sources.slot[i].f = &values[i];
    create_frame(nullptr, &p.root);
    p.root->set_position(0.0f, 0.0f, 1.2f);
    // A 7 x 2 grid of readouts, 0.2 m apart.
    for (int i = 0; i < 14; ++i) {
        panel_item& it = p.items[i];
        it.kind = 101 + i;
        it.scale = 1.0f;
        it.text_size = 1.5f;
        it.colour = 0xFF20FF20u;
        create_frame(p.root, &it.item_frame);
        it.item_frame->set_position(-0.6f + 0.2f * static_cast<float>(i % 7), i < 7 ? 0.15f : -0.15f, 0.0f);
    }
    p.item_count = 14;
    p.readout_count = 14;
    create_visual(p.root, &p.readout_visual);
    p.readout_visual->set_position(0.0f, 0.0f, -0.01f);
    p.readout_visual->never_cull = true;
    main_camera.reset_transform();
    eye_position = main_camera.world_position();
    time_of_day = 13.75f;
    for (auto _ : state) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        p.root->cull();
        d3d_device->set_transform(gfx::ts_world, p.readout_visual->world);
        panel::draw_readouts(reinterpret_cast<intptr_t>(&p));
        glFinish();
    }
    // The frames go with the root; the panel then holds none.
    delete p.root;
    p.root = nullptr;
    p.readout_visual = nullptr;
    for (panel_item& it : p.items)
        it.item_frame = nullptr;
}
BENCHMARK(BM_panel_draw_readouts_14)->Unit(benchmark::kMicrosecond);

}  // namespace
