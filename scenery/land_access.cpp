/*
 * Connects the header's accessors to the scene's land (world_land) and its rock and plant fields,
 * and keeps the option globals in step with them. Each setter stores its value first and then
 * pushes it into the land or field when one exists. The rebuilding setters then run setup_lod,
 * update_textures and load_tile_objects in that order, under a busy_scope. Queries on the byte map
 * or the object tree call follow_land first, because a tile reset gives the land a new root. A
 * single busy-display object is handed to the land so that its long rebuilds show on the toolkit's
 * progress display.
 */
#include "scenery/land_access.h"

#include <algorithm>
#include <cmath>

#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "gui/gui.h"
#include "scenery/array.h"
#include "scenery/chart.h"
#include "scenery/land.h"
#include "state/map_geometry.h"
#include "state/program_state.h"
#include "state/route.h"
#include "world/sky.h"

namespace {
constexpr int32_t density_max = 512;

// Out-of-range densities are pinned rather than rejected: 700 becomes 512 and -5 becomes 0.
int32_t clamp_density(int32_t v) { return std::clamp(v, 0, density_max); }

// The rocks and then the plants are scattered again on the ground.
void scatter_fields() {
    for (array* f : {world_rocks, world_plants})
        if (f)
            f->scatter();
}
}  // namespace

namespace {
// The scene's land holds the object map and the tile set; these globals
// follow it (a tile reset makes a new root).
void follow_land() {
    if (!world_land)
        return;
    scenery_byte_map = world_land->object_grid.data();
    scenery_object_root = world_land->tiles_root;
    scenery_light_root = world_land->light_root;
}
}  // namespace

float get_map_depth(float column, float row) { return chart_map_depth(world_land, column, row); }

uint8_t get_map_cell_value(float row, float column) {
    follow_land();
    if (!scenery_byte_map)
        return 0;
    // The negated test also turns away NaN, because every comparison with NaN is false. For row
    // 2.7 and column 5.9, the cell read is 2 x map_side + 5.
    if (!(row >= 0.0f && row < map_side && column >= 0.0f && column < map_side))
        return 0;
    return scenery_byte_map[static_cast<int>(row) * map_side + static_cast<int>(column)];
}

int32_t get_active_land_area() { return land_active_area; }

void set_active_land_area(int32_t v) {
    // With the terrain mesh on, the request is dropped and the old area is kept; it is not even
    // stored.
    if (options.use_terrain_mesh)
        return;
    busy_scope busy;
    land_active_area = v;
    if (world_land) {
        world_land->setup_lod();
        world_land->update_textures();
        world_land->load_tile_objects();
    }
}

int32_t get_land_mesh_density() { return land_mesh_step; }

void set_land_mesh_density(int32_t v) {
    // The land draws patches of 1, 2 or 4 cells a side.
    land_mesh_step = v <= 1 ? 1 : v <= 2 ? 2 : 4;
    // The new step reaches the land at once, even while the start screen is up; only the rebuild
    // below waits for the start screen to close. For example, 3 becomes 4, and 0 or any negative
    // value becomes 1.
    if (world_land)
        world_land->mesh_step = land_mesh_step;
    if (!start_screen_up && world_land) {
        world_land->setup_lod();
        world_land->update_textures();
        world_land->load_tile_objects();
    }
}

float* get_elevation(float x, float z, float* out) {
    if (!world_land || !out)
        return nullptr;
    *out = world_land->height_at(x, z);
    return out;
}

float get_elevation_at_frame(const frame* f) {
    // get_elevation leaves h untouched when there is no land, so -1000 is also what comes back
    // then.
    float h = -1000.0f;
    if (f) {
        const vec3 p = f->world_position();
        get_elevation(p.x, p.z, &h);
    }
    return h;
}

void set_terrain_mesh(bool on) {
    options.use_terrain_mesh = on ? 1 : 0;
    if (!start_screen_up && world_land) {
        // The land rebuilds as tiles or as the mesh with its tile objects;
        // then the rocks and plants are scattered again.
        busy_scope busy;
        world_land->load();
        world_land->load_tile_objects();
        scatter_fields();
    }
}

void reload_land() {
    if (!start_screen_up && world_land) {
        busy_scope busy;
        world_land->load_elevation();
        world_land->update_textures();
        world_land->load_tile_objects();
        scatter_fields();
    }
}

namespace {
class toolkit_land_busy final : public land_busy_display {
public:
    bool begin() override {
        // When a busy display is already armed, no second one is started, and false tells the land
        // that this call did not begin one.
        if (busy_armed())
            return false;
        begin_busy(0);
        return true;
    }
    void progress(const char* text) override { show_progress("%s", text); }
    void end() override { end_busy(); }
};
// This object has static lifetime, so the pointer that install_land_busy_display stores in
// land_busy stays valid.
toolkit_land_busy land_busy_link;
}  // namespace

void install_land_busy_display() { land_busy = &land_busy_link; }

int32_t get_plants_density() { return plants_density; }

void set_plants_density(int32_t v) {
    plants_density = clamp_density(v);
    if (world_plants) {
        world_plants->count = plants_density;
        world_plants->scatter();
    }
}

int32_t get_rocks_density() { return rocks_density; }

void set_rocks_density(int32_t v) {
    rocks_density = clamp_density(v);
    if (world_rocks) {
        world_rocks->count = rocks_density;
        world_rocks->scatter();
    }
}

float get_plants_size() { return plants_size; }

void set_plants_size(float v) {
    plants_size = v;
    // Plants draw at half the chosen size and rocks at twice it: a size of 4 gives plant quads 2
    // wide and rock quads 8 wide. build_quad runs after both sides are set.
    plants_extent = v * 0.5f;
    if (world_plants) {
        world_plants->quad_width = world_plants->quad_height = plants_extent;
        world_plants->build_quad();
    }
}

float get_rocks_size() { return rocks_size; }

void set_rocks_size(float v) {
    rocks_size = v;
    rocks_extent = v * 2.0f;
    if (world_rocks) {
        world_rocks->quad_width = world_rocks->quad_height = rocks_extent;
        world_rocks->build_quad();
    }
}

void set_underwater_visibility(float v) {
    // Distances below 1 are raised to 1, so 0.2 becomes 1. The fields are then scattered again
    // within the new radius.
    const float range = std::max(v, 1.0f);
    plants_range = range;
    rocks_range = range;
    if (world_plants)
        world_plants->radius = range;
    if (world_rocks)
        world_rocks->radius = range;
    scatter_fields();
}

bool pick_scenery_ray(const vec3& direction, const vec3& origin, float* distance) {
    follow_land();
    if (!scenery_object_root || scenery_object_root->child_count == 0)
        return false;
    // Nearest-hit mode: every model on the ray's way lowers pick_distance.
    pick_nearest = 1;
    // The start value lies above the 1,000,000 hit threshold, so an unchanged pick_distance reads
    // as a miss.
    pick_distance = 100000000.0f;
    mesh* hit = nullptr;
    float t = 0.0f;
    scenery_object_root->hit_ray(&direction, &origin, &hit, &t);
    // The mode is cleared right after the one pass. The mesh and parameter that hit_ray fills in
    // are not used here.
    pick_nearest = 0;
    if (distance)
        *distance = pick_distance;
    return pick_distance < 1000000.0f;
}

bool is_below_ground(frame* f, float* h) {
    if (!f || !world_land)
        return false;
    // Row 3 of the world matrix is its translation, so the ground is sampled under the frame's x
    // and z and compared with its y.
    const float g = world_land->height_at(f->world.m[3][0], f->world.m[3][2]);
    if (h)
        *h = g;
    return g > f->world.m[3][1];
}

void add_smoke(float x, float y, float z, uint8_t temporary) {
    if (world_land)
        world_land->add_smoke(x, y, z, temporary);
}

void register_land_object(frame* f) {
    if (world_land)
        world_land->add_object(f);
}

// The camera's position on the chart: longitude and chart y (minus the
// latitude) of the land's geometry; 0 without a land.
float get_camera_chart_x() {
    if (!world_land)
        return 0.0f;
    const land& l = *world_land;
    // For camera x = 0 and centre_column 512, the result is 512 x deg_per_column + east_coord.
    return (main_camera.world.m[3][0] / l.land_size + static_cast<float>(l.centre_column)) * l.deg_per_column + l.east_coord;
}

float get_camera_chart_y() {
    if (!world_land)
        return 0.0f;
    const land& l = *world_land;
    // Rows count from the top, so they are flipped against 1023 before scaling: row 1023 maps to
    // south_coord.
    return (1023.0f - (main_camera.world.m[3][2] / l.land_size + static_cast<float>(l.centre_row))) * l.deg_per_row +
           l.south_coord;
}

void unregister_land_object(frame* f) {
    if (world_land)
        world_land->remove_object(f);
}

bool load_color_map() {
    // The name is a writable buffer: find_model_file receives it, and the same buffer is then
    // handed to the sky's loader.
    char name[260] = "color_map.txt";
    if (!world_sky || !find_model_file(name))
        return false;
    return world_sky->load_color_map(name);
}

void on_route_changed() {
    // The turns are recomputed before the land sets out the beacons.
    compute_route_turns();
    // The route's beacons.
    if (world_land)
        world_land->create_waypoints();
}
