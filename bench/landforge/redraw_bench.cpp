// The scenery editor's full repaint of the map view: a full point table
// (10,241 points in roads, areas and objects over the whole picture) into a
// 1280 x 1024 view, with the map picture shown.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "tools/landforge/view.h"

namespace {

void redraw_full_table(benchmark::State& state, bool show_image, float zoom, bool scattered = false) {
    using namespace landforge;
    QImage target(1280, 1024, QImage::Format_RGB32);
    QImage picture(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            picture.setPixel(x, y, qRgb(x & 255, y & 255, 90));
    auto t = std::make_unique<project_tables>();
    const float side = static_cast<float>(1024 * map_units_per_pixel);
    // Runs of 20 points (roads and areas by turns) that wander in steps of
    // up to 20 picture pixels from a start anywhere on the map; every tenth
    // point an object anywhere.
    unsigned s = 12345;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return static_cast<float>((s >> 8) & 0xFFFF) / 65535.0f;
    };
    const float step = static_cast<float>(20 * map_units_per_pixel);
    float x = 0, y = 0;
    for (int i = 0; i < table_rows; ++i) {
        point_row& r = t->points[i];
        if (scattered || i % 20 == 0 || i % 10 == 9) {
            x = next() * side;
            y = next() * side;
        } else {
            x = std::clamp(x + (next() - 0.5f) * 2 * step, 0.0f, side);
            y = std::clamp(y + (next() - 0.5f) * 2 * step, 0.0f, side);
        }
        r.x = x;
        r.y = y;
        if (i % 10 == 9) {
            r.kind = kind_object;
            r.joined = 0;
        } else {
            r.kind = (i / 20) % 2 ? kind_area : kind_road;
            r.joined = i % 20 == 0 ? 0.0f : 1.0f;
        }
    }
    t->point_count = table_rows;
    view_state v;
    v.zoom = zoom;
    selection sel;
    sel.selected_first = 100;
    sel.selected_end = 120;
    sel.selected_point = 105;
    draw_inputs in;
    in.map_loaded = true;
    in.pic_width = in.pic_height = side;
    in.picture = &picture;
    in.show_image = show_image;
    in.edit_pressed = true;
    in.background = QColor(72, 80, 96);
    const std::int32_t colours[6] = {rgb(255, 255, 255), rgb(255, 255, 0), rgb(0, 255, 0), rgb(0, 0, 255), 0, 0};
    for (int i = 0; i < 6; ++i)
        in.colours[i] = colours[i];
    QColor pen = Qt::black;
    for (auto _ : state) {
        redraw_map(target, *t, v, sel, in, pen);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Zoom 0.7: the whole picture and every point inside the view.
void BM_LandforgeRedrawAllInside(benchmark::State& state) { redraw_full_table(state, true, 0.7f); }
// Zoom 1: part of the picture and of the points outside the view.
void BM_LandforgeRedrawZoom1(benchmark::State& state) { redraw_full_table(state, true, 1.0f); }
// Without the picture: the vector data alone.
void BM_LandforgeRedrawNoImage(benchmark::State& state) { redraw_full_table(state, false, 0.7f); }

// The worst case: every point anywhere on the map, so that each segment
// crosses much of the view.
void BM_LandforgeRedrawScattered(benchmark::State& state) { redraw_full_table(state, true, 0.7f, true); }

BENCHMARK(BM_LandforgeRedrawAllInside)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandforgeRedrawZoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandforgeRedrawNoImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandforgeRedrawScattered)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
