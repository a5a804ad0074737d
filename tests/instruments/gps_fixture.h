/*
 * Gives the GPS tests a fake world: fake_world implements gps_world with plain fields, so a test
 * moves the boat, builds a route and counts beeps, chart requests and track restarts, while
 * gps_fixture installs that world through gps_link and clears gps_state and gps_pages before each
 * test. The frame's translation is measured from the chart centre, and own_position shifts it by
 * the centre cell so the GPS sees chart-origin coordinates. sail moves the frame and then runs one
 * update per step, so each update sees the new position.
 */
#pragma once
// A small world for the GPS: a frame moved by hand, a route, an optional
// own boat, a counted beep and recorded chart requests.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/frame.h"
#include "instruments/gps.h"

namespace gps_test {

// Grid and world agree through column = x / cell + centre_col, e.g. x = 500 with cell 1852 gives
// column about 512.27.
class fake_world : public gps_world {
public:
    frame body;
    // One cell is 1852 units, a nautical mile, with the centre at cell 512 on both axes.
    float cell = 1852.0f, centre_col = 512.0f, centre_r = 512.0f;
    std::vector<float> columns, rows;
    bool has_own_boat = false;
    // Index of the own boat's next waypoint; it is handed out only while has_own_boat is set.
    int32_t own_next = 0;
    float boat_length = 100.0f;
    float step = 0.1f;
    int beeps = 0;
    int map_renders = 0, chart_setups = 0;
    // Arguments of the latest render_map_view and chart_setup calls, kept for the tests to
    // inspect.
    float last_render[3] = {};
    float last_chart[9] = {};
    int tracks_restarted = 0;

    fake_world() { set_position(0, 0, 0, 0); }
    // Places the frame at world x, y, z facing heading (radians).
    void set_position(float x, float y, float z, float heading) {
        body.world = mat4{};
        body.world.m[0][0] = std::cos(heading);
        body.world.m[0][2] = -std::sin(heading);
        body.world.m[1][1] = 1;
        body.world.m[2][0] = std::sin(heading);
        body.world.m[2][2] = std::cos(heading);
        body.world.m[3][0] = x;
        body.world.m[3][1] = y;
        body.world.m[3][2] = z;
        body.world.m[3][3] = 1;
    }
    void move_by(float dx, float dz) {
        body.world.m[3][0] += dx;
        body.world.m[3][2] += dz;
    }
    // A waypoint at world x, z.
    void add_world_waypoint(float x, float z) {
        // Inverse of waypoint_position: x = 100 gives column 512 + 100/1852 ≈ 512.054, which maps
        // back to 100.
        columns.push_back(x / cell + centre_col);
        rows.push_back(z / cell + centre_r);
    }

    // With the frame at the origin this reports x = z = 512 × 1852 = 948224.
    void own_position(float* x, float* y, float* z, frame** f) override {
        *x = body.world.m[3][0] + centre_col * cell;
        *y = body.world.m[3][1];
        *z = body.world.m[3][2] + centre_r * cell;
        *f = &body;
    }
    float cell_size() override { return cell; }
    float centre_column() override { return centre_col; }
    float centre_row() override { return centre_r; }
    // A chart of 1/60 degree per cell: 10 degrees east at column 0, 20
    // degrees north at row 1023.
    float chart_x(float column) override { return 10.0f + column / 60.0f; }
    // Row 1023 gives -20 and row 963 gives -19, so chart y rises as the row falls.
    float chart_y(float row) override { return (1023.0f - row) / 60.0f - 20.0f; }
    int32_t route_count() override { return static_cast<int32_t>(columns.size()); }
    bool waypoint(int32_t i, float* c, float* r) override {
        // Out-of-range indices return false and leave the outputs untouched.
        if (i < 0 || i >= route_count())
            return false;
        *c = columns[i];
        *r = rows[i];
        return true;
    }
    bool waypoint_position(int32_t i, float* x, float* z) override {
        float c = 0, r = 0;
        if (!waypoint(i, &c, &r))
            return false;
        *x = (c - centre_col) * cell;
        *z = (r - centre_r) * cell;
        return true;
    }
    int32_t* own_next_waypoint() override { return has_own_boat ? &own_next : nullptr; }
    // The length is never below 100, and is always 100 without an own boat.
    float own_boat_length() override { return has_own_boat ? std::max(boat_length, 100.0f) : 100.0f; }
    float sim_step() override { return step; }
    void beep() override { ++beeps; }
    void render_map_view(float x, float z, float half) override {
        ++map_renders;
        last_render[0] = x;
        last_render[1] = z;
        last_render[2] = half;
    }
    void chart_setup(float x1, float y1, float x2, float y2, float gx1, float gz1, float gx2, float gz2,
                     float scale) override {
        ++chart_setups;
        const float v[9] = {x1, y1, x2, y2, gx1, gz1, gx2, gz2, scale};
        std::copy(v, v + 9, last_chart);
    }
    bool append_waypoint(float c, float r) override {
        // The route holds at most 63 waypoints; further appends are refused.
        if (columns.size() >= 63)
            return false;
        columns.push_back(c);
        rows.push_back(r);
        return true;
    }
    void remove_last_waypoint() override {
        if (columns.empty())
            return;
        columns.pop_back();
        rows.pop_back();
        // own_next is clamped so it never points past the shortened route.
        if (has_own_boat)
            own_next = std::min(own_next, route_count());
    }
    void reverse_route() override {
        std::reverse(columns.begin(), columns.end());
        std::reverse(rows.begin(), rows.end());
        // A reversed route sends the own boat back to its first waypoint.
        if (has_own_boat)
            own_next = 0;
    }
    void restart_boat_tracks() override { ++tracks_restarted; }
};

// Installs a fresh world and a fresh GPS record (and page state) for each test.
class gps_fixture : public ::testing::Test {
protected:
    fake_world world;
    void SetUp() override {
        // Both global records are reset and the world linked before each test, so no state leaks
        // between tests; TearDown unlinks it so gps_link never outlives this world.
        gps_state = gps_state_record{};
        gps_pages = gps_page_state{};
        gps_link = &world;
    }
    void TearDown() override { gps_link = nullptr; }
    // Runs n updates, moving the frame by (dx, dz) before each.
    void sail(int n, float dx, float dz) {
        for (int i = 0; i < n; ++i) {
            world.move_by(dx, dz);
            update_gps();
        }
    }
};

}  // namespace gps_test
