#include "app/world_state.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/world_boats.h"
#include "boats/animal.h"
#include "boats/boat.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "scene/scene.h"
#include "scenery/array.h"
#include "scenery/chart.h"
#include "scenery/land.h"
#include "world/floater.h"
#include "world/scene_textures.h"
#include "world/sea.h"
#include "world/sky.h"

namespace {
constexpr float pi_f = 3.1415927f;
constexpr float two_pi_f = 6.2831855f;
constexpr int32_t density_max = 512;

int32_t clamp_density(int32_t v) { return std::clamp(v, 0, density_max); }
}  // namespace

namespace {
// The rocks and then the plants are scattered again on the ground.
void scatter_fields() {
    for (array* f : {world_rocks, world_plants})
        if (f)
            f->scatter();
}
}  // namespace

float wind_speed = 0.0f;
float wind_direction = 0.0f;
float wind_direction_opposite = -pi_f;
float wind_x = 0.0f, wind_z = 0.0f;
int32_t cloud_value = 0;
int32_t cloud_level = 0;
uint8_t thunder = 0;
uint8_t precipitation_active = 0;
float rain_intensity = 0.0f, hail_intensity = 0.0f, snow_intensity = 0.0f;

int32_t visible_stars = 512;
float sky_light_level = 1.0f;
frame* sun_disc_frame = nullptr;
frame* moon_frame = nullptr;

sea* world_sea = nullptr;
float sea_mesh_detail_root = 0.0f;
int32_t sea_mesh_nodes = 0;

float map_cell_size = 1852.0f;
// One minute of arc per cell, matching the default cell of one nautical
// mile, until a scenery sets its own chart frame.
float chart_origin_x = 0.0f, chart_origin_y = 0.0f;
float chart_scale_x = 1.0f / 60.0f, chart_scale_y = 1.0f / 60.0f;
float longitude_scale = 1.0f;
float center_longitude = 0.0f, center_latitude = 0.0f;
int32_t map_center_column = 512, map_center_row = 512;
int32_t land_mesh_step = 1;
const uint8_t* scenery_byte_map = nullptr;
frame* scenery_object_root = nullptr;
frame* scenery_light_root = nullptr;
land* world_land = nullptr;

array* world_plants = nullptr;
array* world_rocks = nullptr;
int32_t plants_density = 0, rocks_density = 0;
float plants_size = 0.0f, plants_extent = 0.0f, plants_range = 1.0f;
float rocks_size = 0.0f, rocks_extent = 0.0f, rocks_range = 1.0f;
int32_t particles_density = 0;


// ---- Weather and sky ----

void set_wind(float speed, float direction) {
    wind_speed = speed;
    wind_direction = direction;
    wind_direction_opposite = direction - 3.1415927f;
    wind_x = std::sin(direction) * speed;
    wind_z = std::cos(direction) * speed;
}

void set_cloud_cover(int32_t value, int32_t eighths) {
    cloud_value = value;
    cloud_level = static_cast<int32_t>(std::clamp<int64_t>(int64_t{eighths} * 32, 0, 256));
    scene.cloud_sprites.sprite_count = cloud_level;
    if (world_sky)
        world_sky->clouds.texture_index = std::clamp(value, 0, ::clouds::texture_slots - 1);
    if (!start_screen_up)
        scene.cloud_sprites.sort_by_height();
}

int32_t get_cloud_cover() { return cloud_level * 8 / 256; }
int32_t get_cloud_value() { return cloud_value; }

void set_precipitation(int32_t rain, int32_t hail, int32_t snow, bool thunder_on) {
    rain_intensity = static_cast<float>(rain) * 0.002f;
    hail_intensity = static_cast<float>(hail) * 0.002f;
    snow_intensity = static_cast<float>(snow) * 0.002f;
    scene.rain_intensity_changed();
    thunder = thunder_on ? 1 : 0;
    precipitation_active = (rain != 0 || hail != 0 || snow != 0 || thunder_on) ? 1 : 0;
}

bool get_thunder() { return thunder != 0; }
bool is_raining() { return scene.precipitation[precipitation_rain].vertex_count > 0; }
bool is_hailing() { return scene.precipitation[precipitation_hail].vertex_count > 0; }
bool is_snowing() { return scene.precipitation[precipitation_snow].vertex_count > 0; }

void set_visible_stars(int32_t n) {
    visible_stars = n;
    if (world_sky)
        world_sky->stars.set_visible_limit(n);
}

int32_t get_visible_stars() { return visible_stars; }

namespace {
bool world_z_axis(const frame* f, float out[3]) {
    if (!f || !out)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = f->world.m[2][i];
    return true;
}
}  // namespace

bool get_sun_direction(float out[3]) { return world_z_axis(sun_disc_frame, out); }
bool get_moon_direction(float out[3]) { return world_z_axis(moon_frame, out); }

uint32_t get_sky_light_index() {
    if (!world_sky || !world_sky->sky_light)
        return light_pool_none;
    return world_sky->sky_light->device_index;
}

bool load_color_map() {
    char name[260] = "color_map.txt";
    if (!world_sky || !find_model_file(name))
        return false;
    return world_sky->load_color_map(name);
}

// ---- Sea ----

float* get_sea_level_ptr() { return world_sea ? &world_sea->sea_level : nullptr; }
float* get_wave_height_ptr() { return world_sea ? &world_sea->wave_height : nullptr; }
sea_look_settings sea_look;

float* sea_wave_swelling_ptr() { return world_sea ? &world_sea->wave_swelling : &sea_look.wave_swelling; }
float* sea_wave_bump_ptr() { return world_sea ? &world_sea->wave_bump : &sea_look.wave_bump; }
float* sea_brightness_ptr() { return world_sea ? &world_sea->brightness : &sea_look.brightness; }
uint8_t* sea_maximal_flag_ptr() { return world_sea ? &world_sea->maximal_sea : &options.maximal_sea; }

void set_sea_brightness(float v) {
    *sea_brightness_ptr() = v;
    update_sea_color();
}

void update_sea_color() {
    if (world_sea)
        world_sea->update_color();
}

namespace {
// The water colour of the sea, or the one a sea built now would take.
void water_colour(float out[3]) {
    if (world_sea) {
        for (int i = 0; i < 3; ++i)
            out[i] = world_sea->water_color[i];
        return;
    }
    const float setting[3] = {sea_red, sea_green, sea_blue};
    sea::water_colour(setting, sea_look.brightness, out);
}

int32_t scaled_channel(int channel) {
    float c[3];
    water_colour(c);
    const float v = c[channel] * 1.25f;
    if (v > 255.0f)
        return 255;
    return v > 0.0f ? static_cast<int32_t>(v) : 0;
}
}  // namespace

int32_t get_sea_red() { return scaled_channel(0); }
int32_t get_sea_green() { return scaled_channel(1); }
int32_t get_sea_blue() { return scaled_channel(2); }

uint32_t get_sea_color_argb() {
    uint32_t ch[3] = {0, 0, 0};
    float c[3];
    water_colour(c);
    const float k = sky_light_level * 1.25f;
    for (int i = 0; i < 3; ++i) {
        const float v = c[i] * k;
        ch[i] = static_cast<uint32_t>(v >= 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
    }
    return 0xFF000000u + ch[0] * 65536u + ch[1] * 256u + ch[2];
}

float* get_sea_height(float x, float z, float* out) {
    if (!world_sea || !out)
        return nullptr;
    return world_sea->get_height(x, z, out);
}

float get_sea_height_at_frame(const frame* f) {
    float h = 0.0f;
    if (world_sea && f) {
        const vec3 p = f->world_position();
        world_sea->get_height(p.x, p.z, &h);
    }
    return h;
}

float get_sea_mesh_detail() { return sea_mesh_detail; }

void set_sea_mesh_detail(float v) {
    sea_mesh_detail = v;
    sea_mesh_detail_root = std::sqrt(std::max(0.0f, 1.5f * v));
    if (!start_screen_up && world_sea)
        world_sea->build_mesh();
}

int32_t get_sea_mesh_nodes() {
    if (start_screen_up)
        return static_cast<int32_t>(sea_mesh_detail * 3.0f);
    return sea_mesh_nodes;
}

void rebuild_wave_spectrum() {
    if (!start_screen_up && world_sea)
        world_sea->init_spectrum();
}

void reload_sea() {
    if (!start_screen_up && world_sea) {
        world_sea->load_shaders();
        world_sea->build_mesh();
    }
}

void reload_wave_textures() {
    if (!start_screen_up)
        load_wave_textures();
}

void scroll_sea(float dx, float dz) {
    if (world_sea)
        world_sea->scroll(dx, dz);
}

// ---- Map geometry ----

float get_map_cell_size() { return map_cell_size; }
float get_map_center_x() { return static_cast<float>(map_center_column); }
float get_map_center_y() { return static_cast<float>(map_center_row); }
float get_center_longitude() { return center_longitude; }
float get_center_latitude() { return center_latitude; }
float get_longitude_scale() { return longitude_scale; }

float map_x_to_chart(float c) { return c * chart_scale_x + chart_origin_x; }
float map_y_to_chart(float r) { return (1023.0f - r) * chart_scale_y + chart_origin_y; }

void chart_to_map(float x, float y, float* c, float* r) {
    if (c) *c = (x - chart_origin_x) / chart_scale_x;
    if (r) *r = (chart_origin_y + y) / chart_scale_y + 1023.0f;
}

// The scene's land holds the object map and the tile set; these globals
// follow it (a tile reset makes a new root).
static void follow_land() {
    if (!world_land)
        return;
    scenery_byte_map = world_land->object_grid.data();
    scenery_object_root = world_land->tiles_root;
    scenery_light_root = world_land->light_root;
}

float get_map_depth(float column, float row) { return chart_map_depth(world_land, column, row); }

uint8_t get_map_cell_value(float row, float column) {
    follow_land();
    if (!scenery_byte_map)
        return 0;
    if (!(row >= 0.0f && row < map_side && column >= 0.0f && column < map_side))
        return 0;
    return scenery_byte_map[static_cast<int>(row) * map_side + static_cast<int>(column)];
}

// ---- Scenery and land ----

int32_t get_active_land_area() { return land_active_area; }

void set_active_land_area(int32_t v) {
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

namespace {
class toolkit_land_busy final : public land_busy_display {
public:
    bool begin() override {
        if (busy_armed())
            return false;
        begin_busy(0);
        return true;
    }
    void progress(const char* text) override { show_progress("%s", text); }
    void end() override { end_busy(); }
};
toolkit_land_busy land_busy_link;
}  // namespace

void install_land_busy_display() { land_busy = &land_busy_link; }

int32_t get_particles_density() { return particles_density; }
void set_particles_density(int32_t v) {
    // The density is the underwater particle cloud's count.
    particles_density = clamp_density(v);
    scene.sprinkle.count = particles_density;
}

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
    pick_distance = 100000000.0f;
    mesh* hit = nullptr;
    float t = 0.0f;
    scenery_object_root->hit_ray(&direction, &origin, &hit, &t);
    pick_nearest = 0;
    if (distance)
        *distance = pick_distance;
    return pick_distance < 1000000.0f;
}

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

// ---- Land forwarders ----

bool is_below_ground(frame* f, float* h) {
    if (!f || !world_land)
        return false;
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
    return (main_camera.world.m[3][0] / l.land_size + static_cast<float>(l.centre_column)) * l.deg_per_column + l.east_coord;
}
float get_camera_chart_y() {
    if (!world_land)
        return 0.0f;
    const land& l = *world_land;
    return (1023.0f - (main_camera.world.m[3][2] / l.land_size + static_cast<float>(l.centre_row))) * l.deg_per_row +
           l.south_coord;
}

void unregister_land_object(frame* f) {
    if (world_land)
        world_land->remove_object(f);
}

// ---- Scene forwarders ----

bool register_weapon_hit(frame* shell, int32_t shooter, float blast, int32_t kind) {
    hit_radius = blast >= 2.0f ? blast : 2.0f;  // also when blast is not a number
    return scene.register_hit(shell, shooter, kind);
}

void set_scenery(const char* name) { scene.set_scenery(name); }

// ---- View angles ----

void wrap_view_angle(float& smoothed, float& input, float& companion, float divisor) {
    const float step = divisor != 0.0f ? two_pi_f / divisor : 0.0f;
    if (smoothed > pi_f) {
        smoothed -= two_pi_f;
        input -= two_pi_f;
        companion -= step;
    } else if (smoothed < -pi_f) {
        smoothed += two_pi_f;
        input += two_pi_f;
        companion += step;
    }
}

void update_sound_volumes() {
    sound_set_volumes();
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i)
        if (scene.boats[i])
            scene.boats[i]->set_sound_volume();
}

void wrap_angles() {
    // The camera's smoothed angles with the mouse's view angles as inputs and
    // its accumulated drag as companions (drag x gain = angle).
    wrap_view_angle(main_camera.smoothed_view_yaw, mouse.view_yaw, mouse.committed_yaw, mouse.yaw_gain);
    wrap_view_angle(main_camera.smoothed_view_pitch, mouse.view_pitch, mouse.committed_pitch, mouse.pitch_gain);
}

void render_map_view(float x, float z, float scale, bool second) { scene.render_map_view(x, z, scale, second); }
void render_radar_view(float x, float z, float scale, float heading) {
    scene.render_radar_view(x, z, scale, heading);
}
void render_sky_view(float angle) { scene.render_sky_view(angle); }
