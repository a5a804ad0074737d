#include "app/world_state.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_links.h"
#include "boats/animal.h"
#include "boats/boat.h"
#include "core/log.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "scene/scene.h"
#include "scenery/array.h"
#include "scenery/land.h"
#include "world/floater.h"
#include "world/sky.h"

namespace {
// The rocks and then the plants are scattered again on the ground.
void scatter_fields() {
    for (array* f : {world_rocks, world_plants})
        if (f)
            f->scatter();
}
}  // namespace

// ---- The scene's side of the world link ----

namespace program_scene {

void cloud_cover_changed() {
    scene.cloud_sprites.sprite_count = cloud_level;
    if (world_sky)
        world_sky->clouds.texture_index = std::clamp(cloud_value, 0, ::clouds::texture_slots - 1);
    if (!start_screen_up)
        scene.cloud_sprites.sort_by_height();
}

void precipitation_changed() { scene.rain_intensity_changed(); }

bool precipitation_drawn(precipitation_kind kind) {
    switch (kind) {
    case precipitation_kind::rain: return scene.precipitation[precipitation_rain].vertex_count > 0;
    case precipitation_kind::hail: return scene.precipitation[precipitation_hail].vertex_count > 0;
    case precipitation_kind::snow: return scene.precipitation[precipitation_snow].vertex_count > 0;
    }
    return false;
}

void particles_density_changed() {
    // The density is the underwater particle cloud's count.
    scene.sprinkle.count = particles_density;
}

bool register_weapon_hit(frame* shell, int32_t shooter, float blast, int32_t kind) {
    hit_radius = blast >= 2.0f ? blast : 2.0f;  // also when blast is not a number
    return scene.register_hit(shell, shooter, kind);
}

void set_scenery(const char* name) { scene.set_scenery(name); }

}  // namespace program_scene

// ---- Map centre ----

bool set_map_center(float longitude, float latitude) {
    const double col = (static_cast<double>(longitude) - chart_origin_x) / chart_scale_x;
    const double row = (static_cast<double>(chart_origin_y) + latitude) / chart_scale_y + 1023.0;
    constexpr double limit = 1.0e7;  // far beyond any scenery
    if (!(std::fabs(col) < limit && std::fabs(row) < limit)) {
        log_printf("set_map_center: position %g, %g is off the chart\n", static_cast<double>(longitude),
                   static_cast<double>(latitude));
        return false;
    }
    center_latitude = -latitude;
    center_longitude = longitude;
    const int32_t new_column = static_cast<int32_t>(col);
    const int32_t new_row = static_cast<int32_t>(row);
    const float dx = static_cast<float>(map_center_column - new_column) * map_cell_size;
    const float dz = static_cast<float>(map_center_row - new_row) * map_cell_size;
    map_center_column = new_column;
    map_center_row = new_row;
    // The map moves under the viewer: the own boat (and the camera with it)
    // keeps its world position, every other boat moves with the map.
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i) {
        boat* b = scene.boats[i];
        if (b && !b->is_own && b->body_frame) {
            b->body_frame->move_by(dx, 0.0f, dz);
            // Its anchor point, mooring ends and ropes go with it.
            b->shift_world_points(vec3{dx, 0.0f, dz});
        }
    }
    if (!world_land)
        return false;
    busy_scope busy;
    world_land->centre_column = new_column;
    world_land->centre_row = new_row;
    // A new scenery loads itself around the centre; else the window of the
    // present one is rebuilt there.
    const bool switched = world_land->set_origin();
    if (!switched) {
        world_land->setup_lod();
        world_land->update_textures();
        world_land->load_tile_objects();
    }
    scatter_fields();
    return switched;
}

// ---- Surfaces under the own position ----

void collect_surface_heights(int32_t* count, float* heights, int32_t capacity) {
    if (!count)
        return;
    *count = 0;
    if (!heights || capacity < 0)
        capacity = 0;
    // The sources below append with a bound check, never past capacity:
    //   if (*count < capacity) heights[(*count)++] = h;
    // From the own position p (the own boat or the camera):
    const frame* own = &main_camera;
    if (scene.own_boat && scene.own_boat->body_frame)
        own = scene.own_boat->body_frame;
    const vec3 p = own->world_position();
    // - each animal whose frame lies within 25 units of p in both x and z
    //   adds the animal frame's world y;
    for (int32_t i = 0; i < scene.animal_count && i < scene_max_animals; ++i) {
        const animal* a = scene.animals[i];
        if (!a || !a->body)
            continue;
        const vec3 q = a->body->world_position();
        if (std::fabs(q.x - p.x) < 25.0f && std::fabs(q.z - p.z) < 25.0f && *count < capacity)
            heights[(*count)++] = q.y;
    }
    // - a downward ray (0, -1, 0) from p through the land's objects
    //   (land::query_area) adds p.y plus the hit's signed vertical offset
    //   from p (negative below p);
    // - the same ray against each other boat's model frame (frame::hit_ray)
    //   adds p.y plus the same offset.
    const vec3 down{0.0f, -1.0f, 0.0f};
    if (world_land) {
        float t = 0.0f;
        mesh* hit = nullptr;
        if (world_land->query_area(&down, &p, &t, &hit) && *count < capacity)
            heights[(*count)++] = p.y + t;
    }
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i) {
        boat* b = scene.boats[i];
        if (!b || b == scene.own_boat || !b->model_frame)
            continue;
        float t = 0.0f;
        mesh* hit = nullptr;
        if (b->model_frame->hit_ray(&down, &p, &hit, &t) && std::isfinite(t) && *count < capacity)
            heights[(*count)++] = p.y + t;
    }
}

// ---- Sound ----

void update_sound_volumes() {
    sound_set_volumes();
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i)
        if (scene.boats[i])
            scene.boats[i]->set_sound_volume();
}

// ---- The scene's views ----

void render_map_view(float x, float z, float scale, bool second) { scene.render_map_view(x, z, scale, second); }
void render_radar_view(float x, float z, float scale, float heading) {
    scene.render_radar_view(x, z, scale, heading);
}
void render_sky_view(float angle) { scene.render_sky_view(angle); }
