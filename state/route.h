#pragma once
#include <cstdint>

// The route of waypoints (map column and row of each point), shared by the
// boats' navigation, the GPS, the land's beacons, the cruise files and the
// network code. The route's editors call on_route_changed
// (scenery/land_access.h) after a change.

constexpr int32_t route_capacity = 64;
constexpr int32_t route_max_points = 63;  // add_waypoint keeps one entry free
extern int32_t waypoint_count;
extern float waypoint_x[route_capacity];  // map column
extern float waypoint_y[route_capacity];  // map row
extern float waypoint_turn[route_capacity];
extern uint8_t waypoint_flags[route_capacity];

// The turn at each waypoint: the cross product of the edge into it and the
// edge out of it (the route closes on itself); 0 with fewer than two points.
void compute_route_turns();
// World x, z of waypoint n from the map centre; false for a bad index.
bool get_waypoint_position(int32_t n, float* x, float* z);
