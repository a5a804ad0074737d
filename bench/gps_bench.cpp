// update_gps per frame: a boat under way on a three-point route, a fixed
// point every few frames, compaction of the track included (the chart
// refresh is not requested).
#include <benchmark/benchmark.h>

#include <cmath>

#include "graphics/frame.h"
#include "instruments/gps.h"

namespace {

// A gps_world whose position comes from the translation of body's world matrix and whose route is
// the three fixed cells in columns and rows; chart drawing, route edits and the beep do nothing,
// and append_waypoint always refuses.
class bench_world final : public gps_world {
public:
    frame body;
    float columns[3] = {512.5f, 513.0f, 512.0f}, rows[3] = {513.0f, 512.5f, 511.0f};
    // Shifts the translation by 512 cells of 1852 m, so a body at the origin reports x = z =
    // 948224, the middle of cell 512 that centre_column and centre_row name.
    void own_position(float* x, float* y, float* z, frame** f) override {
        *x = body.world.m[3][0] + 512.0f * 1852.0f;
        *y = body.world.m[3][1];
        *z = body.world.m[3][2] + 512.0f * 1852.0f;
        *f = &body;
    }
    float cell_size() override { return 1852.0f; }
    float centre_column() override { return 512.0f; }
    float centre_row() override { return 512.0f; }
    float chart_x(float c) override { return c; }
    float chart_y(float r) override { return r; }
    int32_t route_count() override { return 3; }
    bool waypoint(int32_t i, float* c, float* r) override {
        if (i < 0 || i >= 3)
            return false;
        *c = columns[i];
        *r = rows[i];
        return true;
    }
    // Turns a waypoint's cell into metres from the centre cell: waypoint 0, column 512.5 and row
    // 513, gives x = 926 and z = 1852.
    bool waypoint_position(int32_t i, float* x, float* z) override {
        float c = 0, r = 0;
        if (!waypoint(i, &c, &r))
            return false;
        *x = (c - 512.0f) * 1852.0f;
        *z = (r - 512.0f) * 1852.0f;
        return true;
    }
    int32_t* own_next_waypoint() override { return nullptr; }
    float own_boat_length() override { return 100.0f; }
    float sim_step() override { return 0.02f; }
    void beep() override {}
    void render_map_view(float, float, float) override {}
    void chart_setup(float, float, float, float, float, float, float, float, float) override {}
    bool append_waypoint(float, float) override { return false; }
    void remove_last_waypoint() override {}
    void reverse_route() override {}
    void restart_boat_tracks() override {}
};

void BM_update_gps(benchmark::State& state) {
    bench_world w;
    // An all-zero matrix with a unit diagonal, so the boat starts at the origin with no rotation.
    w.body.world = mat4{};
    w.body.world.m[0][0] = w.body.world.m[1][1] = w.body.world.m[2][2] = w.body.world.m[3][3] = 1;
    // The GPS keeps its state in globals, so they are reset before each run and gps_link must
    // point at this world before update_gps is called.
    gps_state = gps_state_record{};
    gps_state.next_waypoint = 1;
    gps_link = &w;
    float t = 0;
    for (auto _ : state) {
        // 10 m a frame along a slow circle: a fixed point every third frame,
        // the track compacted every 300 frames.
        t += 0.001f;
        // The cosine and sine steps keep each move exactly 10 m long while the heading turns by
        // 0.001 rad a frame.
        w.body.world.m[3][0] += 10.0f * std::cos(t);
        w.body.world.m[3][2] += 10.0f * std::sin(t);
        update_gps();
        benchmark::DoNotOptimize(gps_state.track_count);
    }
    // w is local, so the link is cleared before it goes out of scope.
    gps_link = nullptr;
}
BENCHMARK(BM_update_gps);

}  // namespace
