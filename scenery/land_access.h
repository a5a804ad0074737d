#pragma once
#include <cstdint>

#include "platform/math3d.h"
#include "state/land_state.h"
#include "state/map_geometry.h"

class frame;

// The land's accessors: the windows, the boats, the weapons, the radio
// zones and the scene reach the scene's land (world_land) and its object
// fields (world_plants, world_rocks) through these. Without a land they
// answer nothing (null, 0, false) or only store their value; while the
// start screen is up (start_screen_up) the rebuilding setters only store
// their value.

// The byte map's entry row x 1024 + column for the truncated arguments; 0
// outside 0..1023 or with no map.
uint8_t get_map_cell_value(float row, float column);
// Water depth at a grid column and row (m, negative; 0 on land or without a
// land).
float get_map_depth(float column, float row);

int32_t get_active_land_area();
void set_active_land_area(int32_t v);
int32_t get_land_mesh_density();
void set_land_mesh_density(int32_t v);
// Ground (or sea-bed) height at world x, z into *out; returns out, or null
// (out untouched) when no land exists.
float* get_elevation(float x, float z, float* out);
// Ground (or sea-bed) height under a frame's world position; without a land
// (or a frame) a sea bed far below, -1000.
float get_elevation_at_frame(const frame* f);
void set_terrain_mesh(bool on);
void reload_land();
// Shows the land's own long rebuilds (night, long jumps, a new scenery) on
// the window toolkit's busy display.
void install_land_busy_display();
int32_t get_plants_density();
void set_plants_density(int32_t v);
int32_t get_rocks_density();
void set_rocks_density(int32_t v);
float get_plants_size();
void set_plants_size(float v);
float get_rocks_size();
void set_rocks_size(float v);
void set_underwater_visibility(float v);
// A ray through the scenery objects; true when a hit lies nearer than
// 1,000,000. *distance gets the nearest distance found (100,000,000 when none).
bool pick_scenery_ray(const vec3& direction, const vec3& origin, float* distance);

// The camera's longitude and chart y (minus the latitude), in degrees.
float get_camera_chart_x();
float get_camera_chart_y();
// The ground height under the frame (into h); true when it lies above
// the frame.
bool is_below_ground(frame* f, float* h);
// A smoke column at a world point (a weapon hit).
void add_smoke(float x, float y, float z, uint8_t temporary);
// Adds / removes a frame in the land's list of registered frames (moved
// with the world, animated by the land); nothing without a land.
void register_land_object(frame* f);
void unregister_land_object(frame* f);

// Finds "color_map.txt" through the model search (the scenery's folder, then
// the shared models folder) and loads it into the sky's colour tables; true
// when both succeed.
bool load_color_map();

// After the route changed (state/route.h): the turns are computed again and
// the land sets out the route's beacons.
void on_route_changed();
