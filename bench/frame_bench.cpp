/*
 * frame_tree builds a root, 99 groups and 100 objects in each, 1 + 99 + 9,900 = 10,000 frames, and
 * sets the global eye position and view range. The two benchmarks time one whole-tree pass each,
 * update_transform and cull, counted as 10,000 items an iteration.
 */
#include <benchmark/benchmark.h>

#include "graphics/frame.h"

namespace {

// A scenery-like tree of 10,000 frames: a root, 99 groups, 100 objects in
// each, spread over 10 km with a small turn on every object.
struct frame_tree {
    frame root;
    frame_tree() {
        for (int g = 0; g < 99; ++g) {
            frame* group = nullptr;
            create_frame(&root, &group);
            // Groups stand 1000 m apart on a 10-wide grid; g = 98 lands at (8000, 9000), and the
            // grid's last cell stays empty.
            group->set_position(static_cast<float>(g % 10) * 1000.0f, 0.0f, static_cast<float>(g / 10) * 1000.0f);
            for (int i = 0; i < 100; ++i) {
                frame* obj = nullptr;
                create_frame(group, &obj);
                obj->local_radius = 5.0f;
                obj->set_orientation(0.01f * static_cast<float>(i), 0.0f, 0.0f);
                obj->set_position(static_cast<float>(i % 10) * 90.0f, 0.0f, static_cast<float>(i / 10) * 90.0f);
            }
        }
        // Runs once, after every object exists and is placed.
        root.update_radius();
        eye_position = {4500.0f, 2.0f, 4500.0f};
        global_view_range = 3000.0f;
    }
};

void BM_frame_update_transform(benchmark::State& state) {
    frame_tree tree;
    for (auto _ : state) {
        tree.root.update_transform();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_frame_update_transform);

void BM_frame_cull(benchmark::State& state) {
    frame_tree tree;
    for (auto _ : state) {
        tree.root.cull();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_frame_cull);

}  // namespace
