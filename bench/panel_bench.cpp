// panel::update_needles on a full panel: 64 instruments of eight needles
// each (speed, rpm with lamps, compass, throttle, sail slides, dive lamps,
// hand compass spin, winches), every frame in range.
#include <benchmark/benchmark.h>

#include "graphics/frame.h"
#include "instruments/panel.h"

namespace {

void BM_update_needles(benchmark::State& state) {
    static const int32_t kinds[] = {1, 2, 5, 9, 11, 13, 34, 37};
    frame parent;
    panel p;
    float values[panel_slot_count] = {};
    for (int s = 0; s < panel_slot_count; ++s)
        if (panel_slot_type(s) == panel_value_type::f32)
            p.sources.slot[s].f = &values[s];
    create_frame(&parent, &p.root);
    p.item_count = panel_max_items;
    for (int32_t i = 0; i < panel_max_items; ++i) {
        panel_item& it = p.items[i];
        it.owner = &p;
        it.kind = kinds[i % 8];
        it.scale = 1.0f;
        it.needle_count = panel_max_needles;
        create_frame(p.root, &it.item_frame);
        it.item_frame->set_position(0.1f * static_cast<float>(i % 8), 0.1f * static_cast<float>(i / 8), 0);
        for (panel_needle& n : it.needles) {
            n.in_min = -10.0f;
            n.in_max = 10.0f;
            n.out_min = -2.0f;
            n.out_max = 2.0f;
            create_frame(it.item_frame, &n.needle_frame);
        }
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.01f;
        for (int s = 0; s < panel_slot_count; ++s)
            values[s] = t - 3.0f + 0.1f * static_cast<float>(s);
        p.update_needles();
        benchmark::DoNotOptimize(p.items[63].needles[7].angle);
    }
    // The frames belong to the parent.
    p.root = nullptr;
    for (panel_item& it : p.items) {
        it.item_frame = nullptr;
        for (panel_needle& n : it.needles)
            n.needle_frame = nullptr;
    }
}
BENCHMARK(BM_update_needles)->Unit(benchmark::kMicrosecond);

}  // namespace
