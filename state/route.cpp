/*
 * Stores the shared waypoint arrays, derives each point's turn from its two edges, and converts a
 * waypoint's map cell to world metres.
 */
#include "state/route.h"

#include <algorithm>

#include "state/map_geometry.h"

int32_t waypoint_count = 0;
float waypoint_x[route_capacity];
float waypoint_y[route_capacity];
float waypoint_turn[route_capacity];
uint8_t waypoint_flags[route_capacity];

void compute_route_turns() {
    std::fill(waypoint_turn, waypoint_turn + route_capacity, 0.0f);
    // The clamp keeps a negative or oversized count from indexing past the arrays.
    const int32_t n = std::clamp(waypoint_count, 0, route_capacity);
    if (n < 2)
        return;
    auto edge = [n](int32_t k, float* ex, float* ey) {
        const int32_t prev = (k + n - 1) % n;
        *ex = waypoint_x[k] - waypoint_x[prev];
        *ey = waypoint_y[k] - waypoint_y[prev];
    };
    for (int32_t k = 0; k < n; ++k) {
        float ax, ay, bx, by;
        edge(k, &ax, &ay);
        edge((k + 1) % n, &bx, &by);
        // For points (0,0), (1,0), (1,1), point 1 has edge in (1,0) and edge out (0,1), so its
        // turn is 1.
        waypoint_turn[k] = ax * by - ay * bx;
    }
}

bool get_waypoint_position(int32_t n, float* x, float* z) {
    if (n < 0 || n >= route_capacity)
        return false;
    if (x)
        *x = (waypoint_x[n] - static_cast<float>(map_center_column)) * map_cell_size;
    if (z)
        *z = (waypoint_y[n] - static_cast<float>(map_center_row)) * map_cell_size;
    return true;
}
