#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/math3d.h"

// The shared world state of weather, sea, sky, land and map geometry, with
// the small accessors the dialogs, instruments, network code and scene use.
// A setter that changes something drawn also asks its owner to rebuild;
// while the start screen is up (start_screen_up) the rebuilding setters only
// store their value, since the scene's device objects may not exist yet.
//
// Geometry: x grows east, y up, z north; grid rows grow northward (row 1023
// is the north edge). World x, z are metres from the map centre.

class sea;
class land;
class frame;

// ---- Weather ----
extern float wind_speed;               // m/s
extern float wind_direction;           // radians, heading convention: where the wind blows to
extern float wind_direction_opposite;  // wind_direction - pi
extern float wind_x, wind_z;           // the wind vector, m/s
extern int32_t cloud_value;
extern int32_t cloud_level;            // 0..256, 32 per eighth
extern uint8_t thunder;
extern uint8_t precipitation_active;
// Intensities last given to the rain, hail and snow layers (dialog value x 0.002).
extern float rain_intensity, hail_intensity, snow_intensity;

// ---- Sky ----
// The "Visible Stars" setting (512 at first); the sky's star field draws
// at most this many of its stars.
extern int32_t visible_stars;
extern float sky_light_level;      // set by the sky
// The sky's sun-disc and moon frames (set by the sky when it builds them).
extern frame* sun_disc_frame;
extern frame* moon_frame;

// ---- Sea ----
// The scene's sea; the scene sets it when it builds its members. The sea
// accessors answer nothing (null pointers) while it is unset.
extern sea* world_sea;
extern float sea_mesh_detail_root;  // sqrt(1.5 x sea mesh detail)
extern int32_t sea_mesh_nodes;      // node count of the built sea mesh

// ---- Land and map ----
extern float map_cell_size;        // metres per cell (1852 by default)
extern float chart_origin_x, chart_origin_y;
extern float chart_scale_x, chart_scale_y;  // degrees per cell
extern float longitude_scale;      // cosine of the mid latitude
extern float center_longitude, center_latitude;
extern int32_t map_center_column, map_center_row;  // 512, 512 by default
extern int32_t land_mesh_step;     // 1, 2 or 4
// The scenery's 1024 x 1024 byte map (the object group of each cell), row by
// row: entry row x 1024 + column; null when none.
extern const uint8_t* scenery_byte_map;
constexpr int map_side = 1024;
// Root of the scenery object tree; null when the scenery has no objects.
extern frame* scenery_object_root;
// Root of the second object tree (light beams, light arrays and the like),
// drawn after the sea; null when there is none.
extern frame* scenery_light_root;
// The scene's land; the scene sets it when it builds its members.
// get_elevation answers nothing while it is unset.
extern land* world_land;

// ---- Object fields ----
// The scene's plant and rock fields; the scene sets them when it builds its
// members. The setters below only store their values while they are unset.
class array;
extern array* world_plants;
extern array* world_rocks;
extern int32_t plants_density, rocks_density;  // 0..512
extern float plants_size, plants_extent, plants_range;
extern float rocks_size, rocks_extent, rocks_range;
extern int32_t particles_density;              // underwater particles, 0..512

// ---- Picking: the hit-test state of graphics/mesh.h ----

// ---- Weather and sky accessors ----
void set_wind(float speed, float direction);
void set_cloud_cover(int32_t value, int32_t eighths);
int32_t get_cloud_cover();
int32_t get_cloud_value();
// rain 0..512, hail and snow 0..255 (the weather dialog's values).
// The scene's layers take the intensities (rain::set_intensity).
void set_precipitation(int32_t rain, int32_t hail, int32_t snow, bool thunder_on);
bool get_thunder();
// Whether the scene's rain, hail and snow layers draw any streak vertices.
bool is_raining();
bool is_hailing();
bool is_snowing();
void set_visible_stars(int32_t n);
int32_t get_visible_stars();
// The direction from the camera to the sun, to the moon: the body frame's
// world z axis. False (out untouched) when the sky has no such frame.
bool get_sun_direction(float out[3]);
bool get_moon_direction(float out[3]);
// The device light index of the sky's directional light (light_pool_none
// while there is no sky or it has no light).
uint32_t get_sky_light_index();
// Finds "color_map.txt" through the model search (the scenery's folder, then
// the shared models folder) and loads it into the sky's colour tables; true
// when both succeed.
bool load_color_map();

// ---- Sea accessors ----
// The sea's look as the water settings set it while no sea is built (the
// start screen): the sea takes these values when the scene builds it, and
// from then on the accessors below answer with the sea's own.
struct sea_look_settings {
    float wave_bump = 1.0f;
    float wave_swelling = 0.5f;
    float brightness = 1.0f;
};
extern sea_look_settings sea_look;
float* get_sea_level_ptr();
float* get_wave_height_ptr();
float* sea_wave_swelling_ptr();
float* sea_wave_bump_ptr();
float* sea_brightness_ptr();
// The sea's maximal-sea byte, or the option the sea takes when built.
uint8_t* sea_maximal_flag_ptr();
void set_sea_brightness(float v);
void update_sea_color();
int32_t get_sea_red();
int32_t get_sea_green();
int32_t get_sea_blue();
uint32_t get_sea_color_argb();
// Water height at world x, z into *out; returns out, or null (out untouched)
// when no sea exists.
float* get_sea_height(float x, float z, float* out);
// Water height under a frame's world position; 0 with no sea or no frame.
float get_sea_height_at_frame(const frame* f);
float get_sea_mesh_detail();
void set_sea_mesh_detail(float v);
int32_t get_sea_mesh_nodes();
void rebuild_wave_spectrum();
void reload_sea();
void reload_wave_textures();
void scroll_sea(float dx, float dz);

// ---- Map geometry ----
float get_map_cell_size();
float get_map_center_x();
float get_map_center_y();
float get_center_longitude();
float get_center_latitude();
float get_longitude_scale();
float map_x_to_chart(float c);
float map_y_to_chart(float r);
// Not the inverse of map_y_to_chart in y: each keeps its own formula.
void chart_to_map(float x, float y, float* c, float* r);
// The byte map's entry row x 1024 + column for the truncated arguments; 0
// outside 0..1023 or with no map.
uint8_t get_map_cell_value(float row, float column);
// Water depth at a grid column and row (m, negative; 0 on land or without a
// land).
float get_map_depth(float column, float row);

// ---- Scenery and land ----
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
// Moves the map centre to a chart position; true when the land handled the
// move itself.
bool set_map_center(float longitude, float latitude);
// Shows the land's own long rebuilds (night, long jumps, a new scenery) on
// the window toolkit's busy display.
void install_land_busy_display();
int32_t get_particles_density();
void set_particles_density(int32_t v);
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
// Heights of the surfaces under the own position (animals, land objects,
// other boats). Writes at most capacity heights; *count gets the number written.
void collect_surface_heights(int32_t* count, float* heights, int32_t capacity);

// ---- Land forwarders ----
// Adds / removes a frame in the land's list of registered frames (moved
// with the world, animated by the land); nothing without a land.
// The camera's longitude and chart y (minus the latitude), in degrees.
float get_camera_chart_x();
float get_camera_chart_y();
// The ground height under the frame (into h); true when it lies above
// the frame.
bool is_below_ground(frame* f, float* h);
// A smoke column at a world point (a weapon hit).
void add_smoke(float x, float y, float z, uint8_t temporary);
void register_land_object(frame* f);
void unregister_land_object(frame* f);

// ---- Scene forwarders ----
// Registers a weapon hit of shell (the shell's frame) shot by boat shooter;
// true when something was hit.
bool register_weapon_hit(frame* shell, int32_t shooter, float blast, int32_t kind);
// Switches to the named scenery (null: reloads the current one).
void set_scenery(const char* name);

// ---- Sound ----
// After a volume setting changed: the standard sounds take the volumes
// (sound_set_volumes), then each boat's own sounds.
void update_sound_volumes();

// ---- View angles ----
// Keeps one smoothed view angle within -pi..pi, moving its input and its
// smoothing companion by the same turn.
void wrap_view_angle(float& smoothed, float& input, float& companion, float divisor);
void wrap_angles();

// The scene's top-down images and sky view (the map window, the GPS chart,
// the radar, the sextant).
void render_map_view(float x, float z, float scale, bool second);
void render_radar_view(float x, float z, float scale, float heading);
void render_sky_view(float angle);

// The device reset reaches the scene directly (graphics/d3d_app.cpp calls
// scene::on_device_lost and scene::on_device_reset); the panel sets load
// through scene::load_panel_set.

// ---- The cruise to start ----
// The cruise the start screen starts: "# Last Cruise.def" once the start
// screen is built, empty when the user sets up a boat of his own. The boat
// and scenery of the start selection are the scene's (scene/scene.h).
constexpr size_t cruise_name_capacity = 260;
extern char cruise_name[cruise_name_capacity];
// The tick count at which the running cruise was started.
extern uint32_t simulation_start_ms;
// The last cruise: the running scene kept at exit for the start screen.
constexpr const char* last_cruise_name = "# Last Cruise.def";
constexpr const char* last_cruise_description = "This cruise was saved by the program.";
// Asks for the cruise file name (scene::load_cruise) to be loaded at the
// start of the next sailing frame; an empty name sails the start selection.
void request_cruise_load(const char* name);
// The sailing frame's first step: serves a requested cruise load. A named
// cruise is read from its file; when there is none (or it cannot be read)
// and the scene holds no boats to keep, or when no name was given, the
// start selection sails ("Isle" and "Demo" when nothing was chosen); when
// that fails, the start screen comes back. False when nothing was asked or
// nothing could start.
bool serve_cruise_load();
// Writes the running scene as the cruise file name with its description
// (scene::save_cruise); false when it could not be written.
bool save_cruise(const char* name, const char* description);
