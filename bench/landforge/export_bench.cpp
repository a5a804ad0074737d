// The scenery editor's export of a full project as objects.txt: 10,241
// points in 100 areas and 100 roads of 50 points each and 241 objects, on
// Isle's frame (1024 cells of 100 m).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "tools/landforge/export_objects.h"

namespace {

void BM_LandforgeExportFullTable(benchmark::State& state) {
    using namespace landforge;
    auto t = std::make_unique<project_tables>();
    const float side = static_cast<float>(1024 * map_units_per_pixel);
    int n = 0;
    auto add = [&](float x, float y, int joined, int kind) {
        t->points[static_cast<std::size_t>(n++)] = {x, y, static_cast<float>(joined), static_cast<float>(kind), 0};
    };
    // Areas: 50-point circles of 2 km; roads: 50-point zigzags.
    for (int a = 0; a < 100; ++a) {
        const float cx = side * (0.05f + 0.09f * static_cast<float>(a % 10));
        const float cy = side * (0.05f + 0.09f * static_cast<float>(a / 10));
        for (int i = 0; i < 50; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / 49.0f;
            add(cx + 500 * std::cos(angle), cy + 500 * std::sin(angle), i ? 1 : 0, kind_area);
        }
    }
    for (int r = 0; r < 100; ++r)
        for (int i = 0; i < 50; ++i)
            add(side * 0.01f * static_cast<float>(r) + static_cast<float>(i % 2) * 100,
                side * 0.02f * static_cast<float>(i), i ? 1 : 0, kind_road);
    while (n < table_rows)
        add(side * static_cast<float>(n % 97) / 97, side * static_cast<float>(n % 89) / 89, 0, kind_object);
    t->point_count = table_rows;
    const geo_frame f = derive_frame({100, 5, -43.5f});
    auto fill = std::make_unique<fill_grid>();
    for (auto _ : state) {
        export_result r;
        export_objects_text(*t, f, side, side, false, *fill, r);
        benchmark::DoNotOptimize(r.text.data());
    }
}
BENCHMARK(BM_LandforgeExportFullTable)->Unit(benchmark::kMillisecond);

}  // namespace
