// Tile object streaming: only a window of lod_window x lod_window cells around
// the viewer carries scenery objects. The world is re-centred on the camera
// by whole cells; the cells that enter the window are loaded and those that
// leave it released.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scenery/land_access.h"
#include "state/land_state.h"
#include "state/map_geometry.h"
#include "state/route.h"
#include "state/world_link.h"
#include "world/sea_access.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/release_frame.h"
#include "platform/text.h"
#include "scenery/blinker.h"
#include "scenery/land.h"
#include "world/smoke.h"

namespace {

// Cells of one arc minute round the earth on the open sea.
constexpr int32_t sea_columns = 21600;
// update runs the radio and tile-event checks once tick_ms passes next_check_time, then sets that
// time this many milliseconds ahead, so the checks run at most once per interval.
constexpr uint32_t check_interval_ms = 3000;
// The narrowest open-sea column: near a pole the cosine tends to 0 and a
// column's width with it.
constexpr float min_column_fraction = 0.01f;

// trunc(v + 0.5) as a cell count, within int range (far jumps reload the
// window anyway).
int32_t cells_of(float v) {
    // Adding 0.5 before truncating makes the thresholds uneven: 0.6 gives 1, but -0.6 gives
    // trunc(-0.1) = 0 and -1.4 gives trunc(-0.9) = 0. Only -1.5 and beyond give -1.
    const double t = std::trunc(static_cast<double>(v) + 0.5);
    // The negated comparison also catches NaN, which maps to the lower bound instead of reaching
    // the cast.
    if (!(t > -1.0e6))
        return -1000000;
    if (t > 1.0e6)
        return 1000000;
    return static_cast<int32_t>(t);
}

// trunc(v) as a cell index, within int range.
int32_t trunc_cell(float v) {
    // Truncation goes toward zero, so 2.9 gives cell 2. NaN fails the first test and maps to
    // -1000000.
    if (!(v > -1.0e6f))
        return -1000000;
    if (v > 1.0e6f)
        return 1000000;
    return static_cast<int32_t>(v);
}

// Afterwards the slots are all null and every id is 0, so no cell refers to a released group
// frame.
void release_set(frame*& root, frame** slots, std::vector<int32_t>& ids) {
    // The group frames are children of the root and go with it.
    if (root)
        release_frame(&root);
    for (int32_t k = 0; k < land::group_slots; ++k)
        slots[k] = nullptr;
    std::fill(ids.begin(), ids.end(), 0);
}

}  // namespace

// Clears the scene-wide roots only when they point at this land's own roots, so a root set by
// another land is left alone. Callers run it before releasing the roots.
void land::forget_roots() const {
    if (tiles_root && scenery_object_root == tiles_root)
        scenery_object_root = nullptr;
    if (light_root && scenery_light_root == light_root)
        scenery_light_root = nullptr;
}

// Rebuilds both frame sets empty: it clears the scene roots that point at this land's roots,
// releases everything, nulls the beacon pointers and creates two fresh roots. never_cull is set
// only on a root whose creation succeeded.
void land::reset_tiles() {
    forget_roots();
    release_set(tiles_root, tile_frames, tile_ids);
    release_set(light_root, light_frames, light_ids);
    // The beacons lived under the light root.
    for (blinker*& b : waypoint_beacons)
        b = nullptr;
    if (create_frame(nullptr, &tiles_root) == plat::ok)
        tiles_root->never_cull = true;
    if (create_frame(nullptr, &light_root) == plat::ok)
        light_root->never_cull = true;
    // The drawing passes find the scene's new roots at once: a reload
    // between the scene's update and the frame's drawing (a scenery switch
    // in the network step, a land setting changed in a window) must not
    // leave them the released ones.
    if (world_land == this) {
        scenery_object_root = tiles_root;
        scenery_light_root = light_root;
    }
    // Records which light state the tiles were built for. update compares it with night() and
    // rebuilds when day turns to night or back.
    tiles_night = night() ? 1 : 0;
    // model_extent is the cell radius that query_area searches around the origin's cell. After a
    // reset it is 1, which gives a 3 x 3 block.
    model_extent = 1;
}

// Loads window cell (a, b): a is the row offset and b the column offset from the window's first
// corner, which lies n/2 cells before the centre.
void land::load_cell(int32_t a, int32_t b) {
    const int32_t n = std::clamp(lod_window, 0, max_window);
    if (a < 0 || b < 0 || a >= n || b >= n)
        return;
    // Example: with n = 5 and centre_row 100, a = 0 gives row 98 and a = 4 gives row 102, so the
    // centre sits at a = 2.
    const int32_t row = centre_row - n / 2 + a, column = centre_column - n / 2 + b;
    if (row < 0 || row >= land_grid_size || column < 0 || column >= land_grid_size)
        return;
    const size_t cell = static_cast<size_t>(row) * land_grid_size + static_cast<size_t>(column);
    // Only values 1 to 200 load a definition file, named from the number as p001.def to p200.def.
    const uint8_t g = object_grid[cell];
    char text[64];
    std::snprintf(text, sizeof text, "Loading tile objects [ %d %d ]", a, b);
    bool placed = false;
    if (g >= 1 && g <= 200) {
        land_progress(text);
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.def", g);
        load_object_file(name, a, b);
        placed = true;
    }
    // mark_grid counts the object-list records whose position fell in this cell, so one cell can
    // get both its definition file and its listed objects.
    if (mark_grid[cell] != 0) {
        land_progress(text);
        load_listed_objects(a, b, row, column);
        placed = true;
    }
    // cells_loaded counts cells that received anything, not the objects placed.
    cells_loaded += placed ? 1 : 0;
}

// Full rebuild. reset_tiles has nulled every beacon pointer, so create_waypoints makes each beacon
// anew under the fresh light root before every window cell is loaded. It always returns true.
bool land::load_tile_objects() {
    reset_tiles();
    create_waypoints();
    ++window_reloads;
    const int32_t n = std::clamp(lod_window, 0, max_window);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b)
            load_cell(a, b);
    tiles_root->update_radius();
    light_root->update_radius();
    return true;
}

// Only the sign of dc is used. The leaving column (n-1 for dc < 0, 0 for dc > 0) has its group
// frames released, the other ids move one place and the entering column is zeroed for step_tiles
// to load.
void land::shift_columns(int32_t dc) {
    if (dc == 0)
        return;
    const int32_t n = std::clamp(lod_window, 0, max_window);
    if (n < 1)
        return;
    const int32_t leaving = dc < 0 ? n - 1 : 0;
    for (int32_t a = 0; a < n; ++a) {
        for (int set = 0; set < 2; ++set) {
            frame** slots = set ? light_frames : tile_frames;
            // id is a reference into the grid, so its frame is released before the shift below
            // overwrites that slot.
            int32_t& id = set ? light_id(a, leaving) : tile_id(a, leaving);
            if (id > 0 && id < group_slots && slots[id])
                release_frame(&slots[id]);
            if (id > 0 && id < group_slots)
                slots[id] = nullptr;
            if (dc < 0) {
                for (int32_t b = n - 1; b > 0; --b)
                    (set ? light_id(a, b) : tile_id(a, b)) = set ? light_id(a, b - 1) : tile_id(a, b - 1);
                (set ? light_id(a, 0) : tile_id(a, 0)) = 0;
            } else {
                for (int32_t b = 0; b < n - 1; ++b)
                    (set ? light_id(a, b) : tile_id(a, b)) = set ? light_id(a, b + 1) : tile_id(a, b + 1);
                (set ? light_id(a, n - 1) : tile_id(a, n - 1)) = 0;
            }
        }
    }
}

// Same scroll over rows: dr < 0 drops row n-1 and empties row 0, dr > 0 drops row 0 and empties
// row n-1.
void land::shift_rows(int32_t dr) {
    if (dr == 0)
        return;
    const int32_t n = std::clamp(lod_window, 0, max_window);
    if (n < 1)
        return;
    const int32_t leaving = dr < 0 ? n - 1 : 0;
    for (int32_t b = 0; b < n; ++b) {
        for (int set = 0; set < 2; ++set) {
            frame** slots = set ? light_frames : tile_frames;
            // The lambda returns the tile or light id of row a in column b, so both sets share one
            // shift loop.
            auto id = [&](int32_t a) -> int32_t& { return set ? light_id(a, b) : tile_id(a, b); };
            int32_t& gone = id(leaving);
            if (gone > 0 && gone < group_slots && slots[gone])
                release_frame(&slots[gone]);
            if (dr < 0) {
                for (int32_t a = n - 1; a > 0; --a)
                    id(a) = id(a - 1);
                id(0) = 0;
            } else {
                for (int32_t a = 0; a < n - 1; ++a)
                    id(a) = id(a + 1);
                id(n - 1) = 0;
            }
        }
    }
}

// Without both roots it falls back to a full load. Otherwise it shifts the ids and loads only the
// entering edges, using just the signs of dc and dr.
bool land::step_tiles(int32_t dc, int32_t dr) {
    if (!tiles_root || !light_root)
        return load_tile_objects();
    if (dc != 0)
        shift_columns(dc);
    if (dr != 0)
        shift_rows(dr);
    const int32_t n = std::clamp(lod_window, 0, max_window);
    // Example with n = 5 and dc = 1: cells (0,4) to (4,4) are loaded, the column shift_columns
    // just zeroed.
    for (int32_t k = 0; k < n; ++k) {
        if (dc < 0)
            load_cell(k, 0);
        if (dc > 0)
            load_cell(k, n - 1);
        if (dr < 0)
            load_cell(0, k);
        if (dr > 0)
            load_cell(n - 1, k);
    }
    tiles_root->update_radius();
    light_root->update_radius();
    return true;
}

// Fires the events of the definition file of the cell under the camera, but only when the camera
// has entered a different cell since the last call.
void land::check_tile_events() {
    const vec3 cam = main_camera.world_position();
    const int32_t column = trunc_cell(static_cast<float>(centre_column) + cam.x / land_size - 0.5f);
    const int32_t row = trunc_cell(static_cast<float>(centre_row) + cam.z / land_size - 0.5f);
    if (column == last_event_column && row == last_event_row)
        return;
    // The cell is recorded before the range test, so a position off the grid is not tested again
    // until the camera reaches another cell.
    last_event_column = column;
    last_event_row = row;
    if (row < 0 || row >= land_grid_size || column < 0 || column >= land_grid_size)
        return;
    const uint8_t g = object_grid[static_cast<size_t>(row) * land_grid_size + static_cast<size_t>(column)];
    if (g < 1 || g > 200)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.def", g);
    run_tile_events(name);
}

// Keeps the first waypoint_count beacons, clamped to the array, and releases any beyond that. A
// kept beacon is created once under light_root and afterwards only repositioned.
void land::create_waypoints() {
    const int32_t k = std::clamp(waypoint_count, 0, max_waypoint_beacons);
    for (int32_t i = k; i < max_waypoint_beacons; ++i)
        if (waypoint_beacons[i])
            release_frame(&waypoint_beacons[i]);
    if (!light_root)
        return;
    for (int32_t i = 0; i < k; ++i) {
        // Waypoint grid coordinates become local positions around the centre: a waypoint 2 columns
        // east of centre_column lands at x = 2 * land_size.
        const float x = (waypoint_x[i] - static_cast<float>(centre_column)) * land_size;
        const float z = (waypoint_y[i] - static_cast<float>(centre_row)) * land_size;
        if (!waypoint_beacons[i]) {
            if (blinker::create(light_root, &waypoint_beacons[i]) != plat::ok)
                continue;
            mesh* m = nullptr;
            if (create_mesh(nullptr, &m) != plat::ok)
                continue;
            // Only with lights_always_on does the mesh load a model. Otherwise an empty mesh is
            // attached and passed to load_def.
            if (options.lights_always_on) {
                std::string p = "models\\Blink.x";
                m->load(p);
                m->set_color(255.0f, 255.0f, 255.0f, 255.0f);
                m->set_flags(1, 1);
            }
            waypoint_beacons[i]->add_child(m);
            waypoint_beacons[i]->load_def("Blink_wpt", m, 1.0f, 1.0f, 1.0f);
        }
        waypoint_beacons[i]->set_position(x, 0.0f, z);
        waypoint_beacons[i]->update_bbox(false);
    }
}

void land::add_smoke(float x, float y, float z, uint8_t temporary) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    // The parent is the frame a weapon hit last while it stands (the smoke
    // burns on it and goes with it); otherwise the light set's group frame
    // of the cell under (x, z).
    frame* parent = last_hit && !last_hit->remove_request ? last_hit : nullptr;
    if (!parent) {
        // Adding lod_half_width measures from the window's corner: with land_size 100 and
        // lod_half_width 250, x = 120 gives 370 / 100 = 3.7, column 3.
        const int32_t b = trunc_cell((x + lod_half_width) / land_size);
        const int32_t a = trunc_cell((z + lod_half_width) / land_size);
        parent = group_frame(true, a, b);
    }
    // When no group frame comes back for that cell, no smoke is made.
    if (!parent)
        return;
    smoke* s = nullptr;
    if (create_smoke(parent, &s) != plat::ok || !s)
        return;
    s->set_color(127.0f, 127.0f, 127.0f);
    s->interval = 0.2f;
    s->burn_rate = 0.05f;
    s->size = 2.0f;
    s->growth = 1.0f;
    s->rise = 25.0f;
    s->fire = temporary;
    s->init("smoke.bmp");
    vec3 p{x, y, z};
    // The smoke is a child of parent, so the world position is converted into the parent's local
    // space first.
    parent->world_to_local_point(p);
    s->set_position(p.x, p.y, p.z);
}

// Casts the ray only at tile group frames within model_extent cells of the origin's cell. It
// returns on the first hit in row-major order, and *distance stays 0 unless something is hit.
bool land::query_area(const vec3* direction, const vec3* origin, float* distance, mesh** hit) {
    if (distance)
        *distance = 0.0f;
    if (!direction || !origin || land_size <= 0.0f)
        return false;
    const int32_t n = std::clamp(lod_window, 0, max_window);
    const int32_t column = trunc_cell((origin->x + lod_half_width) / land_size);
    const int32_t row = trunc_cell((origin->z + lod_half_width) / land_size);
    const int32_t r = std::clamp(model_extent, 0, max_window);
    // Example: origin in row 0 with r = 1 gives a0 = 0 and a1 = 1, so an origin at the window's
    // edge searches only the cells inside it.
    const int32_t a0 = std::clamp(row - r, 0, n - 1), a1 = std::clamp(row + r, 0, n - 1);
    const int32_t b0 = std::clamp(column - r, 0, n - 1), b1 = std::clamp(column + r, 0, n - 1);
    for (int32_t a = a0; a <= a1; ++a)
        for (int32_t b = b0; b <= b1; ++b) {
            const int32_t id = tile_id(a, b);
            if (id <= 0 || id >= group_slots || !tile_frames[id])
                continue;
            float t = 0.0f;
            if (tile_frames[id]->hit_ray(direction, origin, hit, &t)) {
                if (distance)
                    *distance = t;
                return true;
            }
        }
    return false;
}

// forget_roots runs first so that scene roots pointing at these frames are cleared before the
// frames are freed. The object list is cleared last.
void land::release_objects() {
    forget_roots();
    release_textures();
    release_set(tiles_root, tile_frames, tile_ids);
    release_set(light_root, light_frames, light_ids);
    for (blinker*& b : waypoint_beacons)
        b = nullptr;
    clear_objects();
}

// After freeing, with use_terrain_mesh the terrain mesh gets new buffers and this land's texture
// tables.
void land::release() {
    release_objects();
    if (options.use_terrain_mesh) {
        terrain_mesh.create_buffers();
        terrain_mesh.land_textures = land_textures;
        terrain_mesh.cell_textures = cell_textures;
    }
}

void land::update() {
    // 1. The column width; on the open sea the columns narrow with the
    // latitude and the column number wraps round the earth.
    float width = land_size;
    if (!scenery_found) {
        const float c = std::cos(centre_latitude / 57.29578f);
        // On the open sea a column is land_size scaled by the cosine of centre_latitude, but never
        // below 1% of land_size.
        width = land_size * std::max(std::fabs(c), min_column_fraction);
        // Wraps the column number into -10800 to 10800, one circuit of the sea columns.
        if (centre_column > sea_columns / 2)
            centre_column -= sea_columns;
        if (centre_column < -sea_columns / 2)
            centre_column += sea_columns;
    }
    // 2. Whole cells the camera lies from the origin (half a cell east or
    // north re-centres, one and a half west or south).
    const vec3 cam = main_camera.world_position();
    // Example: with width 100, cam.x = 60 gives dc = 1; cam.x = -120 gives trunc(-0.7) = 0, so
    // nothing moves until -150.
    const int32_t dc = cells_of(cam.x / width);
    const int32_t dr = cells_of(cam.z / land_size);
    if (dc == 0 && dr == 0) {
        // 3. Night has fallen (or day broken) since the tiles were built.
        if (tiles_root && tiles_night != (night() ? 1 : 0)) {
            land_busy_scope busy;
            update_textures();
            load_tile_objects();
        }
    } else {
        // 4. Re-centre.
        const float dx = -static_cast<float>(dc) * width, dz = -static_cast<float>(dr) * land_size;
        scroll_sea(dx, dz);
        centre_row += dr;
        centre_column += dc;
        map_center_column = centre_column;
        map_center_row = centre_row;
        update_textures();
        center_longitude = centre_longitude;
        center_latitude = centre_latitude;
        // Only the roots' direct children, the group frames, are moved; the roots themselves stay
        // at the origin.
        for (frame* root : {tiles_root, light_root})
            if (root)
                for (int32_t i = 0; i < root->child_count; ++i)
                    if (root->children[i])
                        root->children[i]->move_by(dx, 0.0f, dz);
        move_objects(dx, 0.0f, dz);
        shift_boats(dx, 0.0f, dz);
        // A step of at most one cell on each axis scrolls the window. A jump of two or more cells,
        // or a missing tile root, rebuilds it entirely.
        if (std::abs(dc) < 2 && std::abs(dr) < 2 && tiles_root) {
            step_tiles(dc, dr);
        } else {
            land_busy_scope busy;
            load_tile_objects();
        }
        set_origin();
    }
    // 5.
    if (options.use_terrain_mesh)
        terrain_mesh.update(centre_column, centre_row, scenery_found != 0);
    // 6.
    if (tiles_root)
        tiles_root->animate();
    if (light_root)
        light_root->animate();
    animate_objects();
    // 7.
    if (tick_ms > next_check_time) {
        run_radio();
        check_tile_events();
        next_check_time = tick_ms + check_interval_ms;
    }
}
