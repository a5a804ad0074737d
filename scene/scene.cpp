#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "boats/animal.h"
#include "devices/view_angles.h"
#include "scenery/land_access.h"
#include "state/land_state.h"
#include "state/map_geometry.h"
#include "state/program_state.h"
#include "state/sea_state.h"
#include "state/weather_state.h"
#include "state/world_link.h"
#include "world/sea_access.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/light.h"
#include "graphics/release_frame.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/panel.h"
#include "instruments/radar.h"
#include "platform/crand.h"
#include "platform/files.h"
#include "platform/text.h"
#include "world/floater.h"
#include "world/scene_textures.h"
#include "world/weather.h"

mat4 identity_matrix;
mat4 projective_texture_matrix;
joystick_view_axes joystick_view;
uint8_t gui_took_mouse = 0;
uint8_t boat_took_mouse = 0;
int32_t mouse_pressed_button = 0;
float water_turbulence = 1.0f;

namespace {

// What every floater samples: the scene's sea and land, and the weather's
// current (none until the weather model sets one).
class scene_surroundings final : public floater_surroundings {
public:
    float ground_height(float x, float z) override {
        float h = 0.0f;
        return get_elevation(x, z, &h) ? h : -1.0e6f;
    }
    float sea_height(float x, float z) override {
        float h = 0.0f;
        return get_sea_height(x, z, &h) ? h : 0.0f;
    }
    void current(float* x, float* z) override {
        // The weather's current vector (sin(direction) x speed,
        // cos(direction) x speed).
        *x = current_x;
        *z = current_z;
    }
};
scene_surroundings surroundings;

bool name_given(const char* name) { return name && name[0] != '\0'; }

// Releases the boat's tow line ("Tow line released").
void release_tow(boat* b) {
    if (b)
        b->toggle_tow_line(nullptr);
}

}  // namespace

class scene scene;

void apply_boat_scale_option() {
    time_scale = options.realistic_boat_scale ? 1.0f : 3.0f;
    apply_world_scale_option();
}

// ---------------------------------------------------------------- construction

scene::scene() {
    // The members are constructed above; the counts and pointers start
    // cleared, as do the route and text buffers (static storage). The time
    // and world scales follow "Realistic boat scale" when the scene starts
    // (init): the scene is built before the settings are read.
    clear_message_log();
    // Step 3: identity and the sun-ray offsets (the white and diffuse-only
    // materials are constants of the render state).
    identity_matrix = mat4_identity();
    offset_count = 12;
    for (int i = 0; i < offset_count; ++i) {
        offset_x[i] = static_cast<float>((1.0 - 2.0 * crt::rand_unit()) * 10.0);
        offset_z[i] = static_cast<float>((1.0 - 2.0 * crt::rand_unit()) * 10.0);
    }
    // Step 4.
    projective_texture_matrix = mat4_scaling(0.5f, -0.5f, 1.0f) * mat4_translation(0.5f, 0.5f, 0.0f);
    // The open panel set takes the own boat's presses first and ends them
    // with the boat's release.
    open_panel_click = [](int32_t x, int32_t y, int32_t* instrument) {
        const bool hit = ::scene.panel.click(x, y, plat::mk::lbutton);
        if (hit && instrument)
            *instrument = ::scene.panel.clicked_kind;
        return hit;
    };
    open_panel_reset = [] { ::scene.panel.reset(); };
    // A boat's panel choice loads into the open panel set.
    open_panel_load = [](const char* path) { return ::scene.load_panel_set(path); };
    // A tow line finds the boat it tows in the scene's list.
    listed_boat = [](int32_t number) -> boat* {
        if (number < 1 || number > ::scene.boat_count || number > scene_max_boats)
            return nullptr;
        return ::scene.boats[number - 1];
    };
    // The sun, the moon and the lightning look for their textures in the
    // folder of the scenery being sailed.
    sun::scenery_folder = current_scenery;
    // A device reset releases and remakes the scene's render targets.
    device_lost_handler = [] { ::scene.on_device_lost(); };
    device_reset_handler = [] { ::scene.on_device_reset(); };
}

void scene::connect_world() {
    world_sea = &sea;
    world_land = &land;
    world_plants = &plants;
    world_rocks = &rocks;
    floater::surroundings = &surroundings;
}

scene::~scene() {
    shutdown();
    if (floater::surroundings == &surroundings)
        floater::surroundings = nullptr;
    if (world_sea == &sea)
        world_sea = nullptr;
    if (world_land == &land)
        world_land = nullptr;
    if (world_plants == &plants)
        world_plants = nullptr;
    if (world_rocks == &rocks)
        world_rocks = nullptr;
}

// ---------------------------------------------------------------- lists

void scene::add_animal(const char* name) {
    if (!name_given(name) || animal_count >= scene_max_animals || !make_animal)
        return;
    animal* a = make_animal();
    if (!a)
        return;
    animals[animal_count] = a;
    if (a->load(name)) {
        ++animal_count;
    } else {
        delete a;
        animals[animal_count] = nullptr;
    }
}

void scene::add_boat(const char* name) {
    if (!name_given(name) || boat_count >= scene_max_boats)
        return;
    boat* b = new (std::nothrow) boat;
    if (!b) {
        log_printf("Out of memory adding boat %s\n", name);
        return;
    }
    boats[boat_count] = b;
    if (b->load(name, false)) {
        b->set_index(boat_count);
        ++boat_count;
    } else {
        delete b;
        boats[boat_count] = nullptr;
    }
}

void scene::compact_animals() {
    int32_t n = 0;
    for (int32_t i = 0; i < animal_count && i < scene_max_animals; ++i)
        if (animals[i])
            animals[n++] = animals[i];
    for (int32_t i = n; i < scene_max_animals; ++i)
        animals[i] = nullptr;
    animal_count = n;
}

void scene::compact_boats() {
    // The tow numbers are list numbers (index + 1): remember what each
    // number pointed at, so that every tow follows its boat to its new place.
    boat* towed[scene_max_boats] = {};
    const int32_t old_count = std::clamp(boat_count, 0, scene_max_boats);
    for (int32_t i = 0; i < old_count; ++i) {
        boat* b = boats[i];
        if (b && b->tow_number >= 1 && b->tow_number <= old_count)
            towed[i] = boats[b->tow_number - 1];
    }
    bool gap = false;
    int32_t n = 0;
    for (int32_t i = 0; i < old_count; ++i) {
        if (boats[i]) {
            towed[n] = towed[i];
            boats[n++] = boats[i];
        } else {
            gap = true;
        }
    }
    for (int32_t i = n; i < scene_max_boats; ++i)
        boats[i] = nullptr;
    boat_count = n;
    if (!gap)
        return;
    if (own_boat) {
        panel::bind_sources(&panel);
        own_boat = nullptr;
    }
    for (int32_t i = 0; i < boat_count; ++i) {
        boats[i]->set_index(i);
        boats[i]->tow_number = 0;
        for (int32_t j = 0; j < boat_count; ++j)
            if (towed[i] && boats[j] == towed[i])
                boats[i]->tow_number = j + 1;
    }
    for (int32_t i = 0; i < boat_count; ++i)
        if (boats[i]->is_own)
            own_boat = boats[i];
    if (own_boat)
        load_own_boat_panel();
}

void scene::load_own_boat_panel() {
    if (!own_boat)
        return;
    own_boat->load_panel(open_panel);
    own_boat->bind_panel_values(&panel.sources);
}

void scene::release_tows_of(int32_t number) {
    for (int32_t i = 0; i < boat_count; ++i)
        if (boats[i] && boats[i]->tow_number == number)
            release_tow(boats[i]);
}

void scene::remove_boat(int32_t index) {
    if (index < 0 || index >= boat_count || index >= scene_max_boats)
        return;
    release_tows_of(index + 1);
    // No weapon of another boat keeps aiming at the boat that goes (a crew
    // that fights back aims at its shooter's eye).
    if (const frame* eye = boats[index] ? boats[index]->eye_frame : nullptr) {
        for (int32_t i = 0; i < boat_count && i < scene_max_boats; ++i) {
            boat* b = boats[i];
            if (!b || i == index)
                continue;
            for (int32_t s = 0; s < std::clamp(b->store_count, 0, boat_max_stations); ++s)
                if (b->stations[s] && b->stations[s]->target == eye)
                    b->stations[s]->target = nullptr;
        }
    }
    if (boats[index] == own_boat)
        place_view(true);
    for (boat*& b : cruise_order)
        if (b == boats[index])
            b = nullptr;
    delete boats[index];
    boats[index] = nullptr;
    compact_boats();
}

void scene::remove_animal(const char* name) {
    if (!name_given(name))
        return;
    for (int32_t i = 0; i < animal_count && i < scene_max_animals; ++i) {
        animal* a = animals[i];
        if (a && plat::iequals(std::string_view(a->name, strnlen(a->name, sizeof a->name)), name)) {
            delete a;
            animals[i] = nullptr;
            compact_animals();
            return;
        }
    }
}

void scene::delete_animals() {
    animal_count = 0;
    for (animal*& a : animals) {
        delete a;
        a = nullptr;
    }
}

void scene::delete_boats() {
    boat_count = 0;
    kept_boats.clear();
    std::fill(std::begin(cruise_order), std::end(cruise_order), nullptr);
    if (own_boat)
        place_view(true);
    own_boat = nullptr;
    // No boat's values stay bound to the panel set.
    panel::bind_sources(&panel);
    for (boat*& b : boats) {
        delete b;
        b = nullptr;
    }
}

// ---------------------------------------------------------------- start-up

void scene::init() {
    apply_boat_scale_option();
    connect_world();
    show_startup_message("Initializing textures");
    load_scene_textures();
    light_pool_reset();
    show_startup_message("Initializing land");
    // The land drops its device objects, tiles and registered frames.
    land.release();
    land.mesh_step = land_mesh_step;
    land.land_material = white_material;
    land.second_material = caustics_material;
    show_startup_message("Initializing sea");
    // The sea takes the look the water settings gave it before it existed.
    sea.maximal_sea = options.maximal_sea;
    sea.wave_bump = sea_look.wave_bump;
    sea.wave_swelling = sea_look.wave_swelling;
    sea.brightness = sea_look.brightness;
    sea.wave_height = sea_look.wave_height;
    sea.sea_level = sea_look.sea_level;
    if (!sea.init()) {
        // Without its drawing the sea still moves the boats.
        log_printf("The sea surface could not be set up");
        sea.init_spectrum();
    }
    show_startup_message("Initializing weather");
    init_weather();
    show_startup_message("Initializing panel");
    load_panel_set(nullptr);
    main_camera.set_position(0.0f, 10.0f, 0.0f);
    land.add_object(&main_camera);
    land.add_object(&sprinkle);
    initialized = true;
}

void scene::init_weather() {
    sky.init();
    land.add_object(&sky);
    // The clock's 60 s weather step.
    weather_step = weather_blend;
    // Then, each with its values set before its load: the underwater
    // particles (the density the water settings hold, 256 unless the user
    // changed it; spread 5, size 0.05, at the camera; registered as a land
    // object after the camera, at the end of init).
    sprinkle.underwater = 1;
    sprinkle.count = particles_density;
    sprinkle.spread = 5.0f;
    sprinkle.size = 0.05f;
    sprinkle.load("hail.bmp");
    {
        const vec3 eye = main_camera.world_position();
        sprinkle.set_position(eye.x, eye.y, eye.z);
    }
    // The rocks (not bobbing, drawn at twice their size) and the plants
    // (drawn at half theirs) within the underwater visibility, at the
    // densities and sizes the water settings hold (by default 256 of each,
    // rocks of 0.5 and plants of 4).
    rocks_extent = rocks_size * 2.0f;
    plants_extent = plants_size * 0.5f;
    rocks_range = plants_range = std::max(underwater_visibility, 1.0f);
    struct field {
        array& a;
        int32_t count;
        float extent, range;
        const char* texture;
    };
    for (const field& f : {field{rocks, rocks_density, rocks_extent, rocks_range, "rock.bmp"},
                           field{plants, plants_density, plants_extent, plants_range, "plant.bmp"}}) {
        f.a.count = f.count;
        f.a.quad_width = f.a.quad_height = f.extent;
        f.a.radius = f.range;
        f.a.bobbing = &f.a == &plants ? 1 : 0;
        f.a.create_buffers(f.texture);
        land.add_object(&f.a);
    }
    // The precipitation layers: snow, hail, rain.
    static const struct {
        int32_t kind;
        float fall, half, streak;
        const char* texture;
    } layers[3] = {{precipitation_snow, 2.5f, 5.0f, 0.1f, "snow.dds"},
                   {precipitation_hail, 10.0f, 5.0f, 0.05f, "hail.dds"},
                   {precipitation_rain, 10.0f, 3.0f, 0.03f, "drop.dds"}};
    for (const auto& l : layers) {
        rain& r = precipitation[l.kind];
        r.fall_speed = l.fall;
        r.half_size = l.half;
        r.streak_size = l.streak;
        r.create(l.texture);
    }
    rain_intensity_changed();
    // The lightning sprite: a depth-tested billboard 100 m ahead, hidden.
    flash.size = 10.0f;
    flash.distance = 100.0f;
    flash.depth_test = true;
    flash.init("thund00.dds");
    flash.enabled = false;
    const vec3 cam = main_camera.world_position();
    flash.set_position(cam.x, cam.y, cam.z);
    land.add_object(&flash);
    flash_timer = 0.0f;
    // The cloud sprites; the sheets carry their own heights (flat at 1000 m,
    // upright from 0 to 2000 m).
    cloud_sprites.create();
    cloud_sprites.set_position(0.0f, 0.0f, 0.0f);
    cloud_sprites.sprite_count = std::clamp(get_cloud_cover() * 32, 0, cloudsp::max_sprites);
    land.add_object(&cloud_sprites);
    update_weather_clearness();
}

void scene::rain_intensity_changed() {
    precipitation[precipitation_rain].set_intensity(rain_intensity);
    precipitation[precipitation_hail].set_intensity(hail_intensity);
    precipitation[precipitation_snow].set_intensity(snow_intensity);
}

bool scene::load_panel_set(const char* name) {
    if (name && plat::iequals(name, panel_file))
        return true;
    if (name)
        plat::copy_bounded(panel_file, name);
    panel.release();
    panel_model[0] = '\0';
    panel_place = panel_placement{};
    bool ok = false;
    std::string text;
    if (panel_file[0] != '\0' && plat::read_file(panel_file, text, 1u << 20)) {
        ok = true;
        plat::token_reader in(text, 260);
        std::string value, key;
        char numbered_key[32] = "";
        while (in.next(value) && in.next(key)) {
            float* target = nullptr;
            if (plat::iequals(key, "panel_number")) {
                double n = 0.0;
                if (plat::parse_f64(value, n) && std::fabs(n) < 1.0e9)
                    std::snprintf(numbered_key, sizeof numbered_key, "panel_%d", static_cast<int>(n));
                continue;
            }
            if (plat::iequals(key, "panel_name") || (numbered_key[0] && plat::iequals(key, numbered_key))) {
                plat::copy_bounded(panel_model, value.c_str());
                continue;
            }
            static const struct {
                const char* key;
                int slot;
            } fields[] = {{"panel_scale", 0}, {"panel_x", 1},  {"panel_y", 2},  {"panel_z", 3},
                          {"panel_dx", 4},    {"panel_dy", 5}, {"panel_dz", 6}, {"panel_ux", 7},
                          {"panel_uy", 8},    {"panel_uz", 9}};
            for (const auto& f : fields)
                if (plat::iequals(key, f.key)) {
                    float* slots[10] = {&panel_place.scale, &panel_place.pos.x, &panel_place.pos.y,
                                        &panel_place.pos.z, &panel_place.dir.x, &panel_place.dir.y,
                                        &panel_place.dir.z, &panel_place.up.x,  &panel_place.up.y,
                                        &panel_place.up.z};
                    target = slots[f.slot];
                }
            double v = 0.0;
            if (target && plat::parse_f64(value, v))
                *target = static_cast<float>(v);
        }
    } else if (panel_file[0] != '\0') {
        log_printf("Failed to load %s\n", panel_file);
    }
    const bool realistic = ok && options.realistic_boat_scale;
    if (realistic) {
        panel_place.scale *= world_scale;
        panel_place.pos = panel_place.pos * world_scale;
    }
    // The riding frame follows the camera; the panel hangs under it at the
    // placement of the file.
    const bool shown = open_panel > 0;
    panel_frame.reset_transform();
    panel_frame.enabled = shown;
    main_camera.move_child_to_front(&panel_frame);
    plat::copy_bounded(panel.name, panel_model);
    panel.scale = panel_place.scale;
    const vec3* const placement[3] = {&panel_place.pos, &panel_place.dir, &panel_place.up};
    float* const fields[3] = {panel.position, panel.direction, panel.up};
    for (int i = 0; i < 3; ++i) {
        fields[i][0] = placement[i]->x;
        fields[i][1] = placement[i]->y;
        fields[i][2] = placement[i]->z;
    }
    if (ok) {
        // The placement is scaled already: the models load at their own size.
        const uint8_t kept = options.realistic_boat_scale;
        options.realistic_boat_scale = 0;
        panel.load(&panel_frame);
        options.realistic_boat_scale = kept;
    } else {
        panel.load(nullptr);
    }
    return ok;
}

bool scene::shutdown() {
    panel.release();
    panel_frame.release();
    panel_model[0] = '\0';
    delete_animals();
    delete_boats();
    release_frame(&flash_light);
    for (rain& r : precipitation)
        r.release();
    sprinkle.release();
    plants.release();
    rocks.release();
    flash.release();
    flash.enabled = false;
    cloud_sprites.release();
    sea.release();
    land.release_objects();
    land.terrain_mesh.release();
    sky.release();
    release_scene_textures();
    initialized = false;
    return true;
}

bool scene::start_sailing() {
    // The busy display armed below for the boat's load ends with the start
    // unless the caller (the cruise load) runs one of its own.
    struct end_own_busy {
        bool caller_busy = busy_armed();
        ~end_own_busy() {
            if (!caller_busy)
                end_busy();
        }
    } busy_end;
    if (!initialized)
        init();
    last_sane_place = sane_place{};
    // The start place: a scenery at its centre cell, or with no scenery
    // ("[NULL]") the open sea at the cell of one arc-minute the start
    // selection holds.
    const bool open_sea = std::strcmp(start_scenery_name, "[NULL]") == 0 || start_scenery_name[0] == '\0';
    land.centre_column = start_map_column;
    land.centre_row = start_map_row;
    // The scenery switch reloads the land and scatters the plants and rocks
    // on its ground; it ends the busy display, under which the boat still
    // loads.
    if (open_sea) {
        current_scenery[0] = '\0';
        set_scenery(nullptr);
    } else {
        show_progress("Loading [ %s ]", start_scenery_name);
        set_scenery(start_scenery_name);
    }
    begin_busy(0);
    land.select_scenery();
    // The map geometry the accessors answer with is the land's.
    map_center_column = land.centre_column;
    map_center_row = land.centre_row;
    map_cell_size = land.land_size;
    // The sky's latitude and the GMT's longitude: the centre cell's.
    center_longitude = land.centre_longitude;
    center_latitude = land.centre_latitude;
    load_color_map();
    if (std::strcmp(start_boat_name, "[NULL]") == 0)
        return false;
    const int32_t before = boat_count;
    add_boat(start_boat_name);
    if (boat_count == before) {
        // Nothing loads in its place either: the cruise keeps the boat, so
        // that the last cruise saved at the end still names it.
        if (!own_boat && kept_boats.empty() && cruise_token_ok(start_boat_name)) {
            kept_boat k;
            k.own = true;
            k.record.name = start_boat_name;
            kept_boats.push_back(k);
        }
        return false;
    }
    board_boat(boat_count - 1);
    write_onboard_status(boat_count - 1);
    start_screen_up = false;
    return true;
}

// ---------------------------------------------------------------- per-frame

namespace {
// The view axes of this frame's controller poll: the axis functions "Yaw
// Camera", "Tilt Camera" and "Zoom Camera", each bound while a controller
// axis drives it.
void read_joystick_view() {
    enum : int { yaw_camera = 4, tilt_camera = 5, zoom_camera = 6 };
    auto take = [](int function, float* value, uint8_t* bound) {
        const float v = axis_function_value[function];
        *bound = axis_function_active[function] && std::isfinite(v) ? 1 : 0;
        *value = *bound ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    };
    take(yaw_camera, &joystick_view.yaw, &joystick_view.yaw_bound);
    take(tilt_camera, &joystick_view.pitch, &joystick_view.pitch_bound);
    take(zoom_camera, &joystick_view.fov, &joystick_view.fov_bound);
}
}  // namespace

void scene::apply_joystick_view() {
    const joystick_view_axes& j = joystick_view;
    if (j.fov_bound && std::fabs(j.fov) > 0.1f)
        main_camera.fov = (0.55f - 0.45f * j.fov) * main_camera.base_fov;
    if (j.yaw_bound && std::fabs(j.yaw) > 0.1f)
        mouse.view_yaw -= smoothed_step * j.yaw * main_camera.fov;
    if (j.pitch_bound && std::fabs(j.pitch) > 0.1f)
        mouse.view_pitch -= smoothed_step * j.pitch * main_camera.fov;
    wrap_angles();
}

void scene::place_sky_at_camera() { sky.place_at(main_camera.world_position()); }

void scene::underwater_glare(float limit) {
    if (camera_above_water)
        return;
    float h = 0.0f, nx = 0.0f, ny = 1.0f, nz = 0.0f;
    sea.get_height_normal(0.0f, 0.0f, &h, &nx, &ny, &nz);
    surface_height = h;
    surface_normal = {nx, ny, nz};
    const vec3 cam = main_camera.world_position();
    const float s = std::clamp(cam.y * 0.05f + 1.0f, 0.1f, 1.0f);
    float wave = sea.wave_height;
    const float t = std::clamp(water_turbulence * s * wave, 0.1f, limit);
    glare_factor = t;
    surface_normal = surface_normal * t;
    sky.underwater_shine.enabled = true;
    sky.underwater_shine.set_position(cam.x + surface_normal.x, cam.y, cam.z + surface_normal.z);
}

namespace {
// The per-boat step; the boats' motion, controls and collisions live in
// the boat.
void update_boat(boat& b) { b.update(); }
// One ordered pair of the interaction step: the wind shadow b casts on a,
// the collision-course horn and a's probes in b's hull.
void interact_boats(boat& a, boat& b) { a.interact_with(b); }
}  // namespace

void scene::update() {
    // 1. The land: re-centring and tile streaming, the terrain mesh around
    // the viewer, the animation of its tiles and registered frames (boat
    // bodies, floaters, effects), radio triggers and cell events.
    land.update();
    note_sane_place();
    // The drawing passes find the land's object trees here (a tile reset
    // makes new roots).
    scenery_object_root = land.tiles_root;
    scenery_light_root = land.light_root;
    // 2. The wave field of this frame.
    sea.update();  // the wave field, the surface mesh and the caustics
    // 3. The game controllers turn the view; their axis functions are read
    // by the view axes (5-6) and the own boat's input step.
    poll_controllers(&mouse.view_pitch, &mouse.view_yaw);
    read_joystick_view();
    // 4. The free camera flies forward while the left button is held.
    drag_camera_forward(!own_boat, std::max(time_scale, 1.0f) * 5.0f);
    // 5-6.
    apply_joystick_view();
    // 7.
    for (int32_t i = 0; i < boat_count; ++i)
        update_boat(*boats[i]);
    // 8. Every ordered pair.
    pair_steps = 0;
    for (int32_t i = 0; i < boat_count; ++i)
        for (int32_t j = 0; j < boat_count; ++j)
            if (i != j) {
                interact_boats(*boats[i], *boats[j]);
                ++pair_steps;
            }
    // 9. Animals: a dead one leaves the list (the one that moves into its
    // slot waits for the next frame).
    for (int32_t i = 0; i < animal_count; ++i) {
        if (animals[i]->dead) {
            delete animals[i];
            animals[i] = nullptr;
            compact_animals();
        } else {
            animals[i]->update();
        }
    }
    // 10-11.
    main_camera.update(mouse.view_pitch, mouse.view_yaw);
    place_sky_at_camera();
    // 12.
    underwater_glare(10.0f);
    // 13-14.
    update_weather_effects();
    cloud_sprites.update();
    // 15. The panel set's needles (nothing moves while it is out of range).
    panel.update_needles();
    // 16. The GPS, the radar and the echo sounder.
    update_gps();
    radar_update();
    update_echo_chart();
    // 17. The sound step, every 100 ms of ticks: when the clock passed the
    // next step's tick, or stands more than a period before it (the tick
    // count wrapped, or a new run of the clock began).
    if (next_sound_tick - tick_ms > 100u) {
        next_sound_tick = tick_ms + 100;
        ++sound_steps;
        for (int32_t i = 0; i < animal_count; ++i)
            animals[i]->update_sound();
        for (int32_t i = 0; i < boat_count; ++i)
            boats[i]->update_sounds();
        const float dt = smoothed_step > 0.0f ? smoothed_step : 0.001f;
        listener_velocity = main_camera.displacement * (1.0f / dt);
        listener_front = {main_camera.world.m[2][0], main_camera.world.m[2][1], main_camera.world.m[2][2]};
        listener_top = {main_camera.world.m[1][0], main_camera.world.m[1][1], main_camera.world.m[1][2]};
        sound_set_listener(listener_velocity.x, listener_velocity.y, listener_velocity.z, listener_front.x,
                           listener_front.y, listener_front.z, listener_top.x, listener_top.y, listener_top.z);
        sound_commit_listener();
    }
    // 18.
    netplay_update();
}

void scene::update_underwater_fields() {
    // Under water, or with the refraction pass on, the underwater particles
    // drift here, then the rocks and the plants wrap around the camera.
    if (camera_above_water && !refraction_pass_enabled)
        return;
    const vec3 eye = main_camera.world_position();
    // The particle box centres 2 x spread ahead of the camera and drifts
    // with the weather's current and, under water, with the water's own
    // motion at the camera (the surface normal sample as the glare scaled it).
    {
        const bool below = !camera_above_water;
        sprinkle.current_x = current_x + (below ? surface_normal.x : 0.0f);
        sprinkle.current_z = current_z + (below ? surface_normal.z : 0.0f);
        const vec3 at = sprinkle.world_position();
        const vec3 ahead{main_camera.world.m[2][0], main_camera.world.m[2][1], main_camera.world.m[2][2]};
        sprinkle.offset = eye - at + ahead * (2.0f * sprinkle.spread);
        sprinkle.drift();
    }
    for (array* f : {&rocks, &plants}) {
        const vec3 p = f->world_position();
        f->viewer_offset = {eye.x - p.x, eye.y - p.y, eye.z - p.z};
        f->follow_viewer();
    }
}

void scene::update_frozen() {
    // 1. The sea's surface mesh follows the camera over the unchanged waves.
    sea.update_frozen();
    // 2.
    poll_controllers(&mouse.view_pitch, &mouse.view_yaw);
    read_joystick_view();
    // 3. The free camera, with the left button held, flies forward; else,
    // with the right one in the remote view, it moves along its own axes. A
    // press on a window or a boat moves no camera.
    drag_camera_forward(!main_camera.parent, std::max(time_scale, 1.0f) * (own_boat ? 1.0f : 5.0f));
    if (!main_camera.parent && !gui_took_mouse && !boat_took_mouse && !(mouse.buttons & plat::mk::lbutton) &&
        (mouse.buttons & plat::mk::rbutton) && main_camera.remote_view)
        main_camera.translate_local(mouse.steering_x_gain * mouse.drag_dx, -(mouse.steering_y_gain * mouse.drag_dy),
                                    0.0f);
    // 4.
    apply_joystick_view();
    // 5.
    main_camera.update(mouse.view_pitch, mouse.view_yaw);
    place_sky_at_camera();
    // 6.
    underwater_glare(25.0f);
    // 7.
    netplay_update();
}

void scene::drag_camera_forward(bool may_move, float factor) {
    if (may_move && (mouse.buttons & plat::mk::lbutton) && !gui_took_mouse && !boat_took_mouse) {
        main_camera.move_steps[2] = factor * mouse.drag_dy * mouse.steering_y_gain;
        drag_moves_camera = true;
    } else if (drag_moves_camera) {
        main_camera.move_steps[2] = 0.0f;
        drag_moves_camera = false;
    }
}

// scene::netplay_update: scene/scene_netplay.cpp.

// ---------------------------------------------------------------- drawing

void scene::on_device_lost() { scene_on_device_lost(initialized); }

void scene::on_device_reset() {
    scene_on_device_reset(initialized, &sky, nullptr);
}

// ---------------------------------------------------------------- boarding

void scene::attach_camera_to_eye() {
    frame* eye = own_boat ? own_boat->eye_frame : nullptr;
    if (!eye)
        return;
    eye->add_child(&main_camera);
    land.remove_object(&main_camera);
    main_camera.reset_transform();
    main_camera.target = nullptr;
    main_camera.smoothed_view_pitch = main_camera.smoothed_view_yaw = 0.0f;
    for (float& s : main_camera.move_steps)
        s = 0.0f;
    mouse.committed_yaw = mouse.committed_pitch = 0.0f;
    mouse.view_pitch = mouse.view_yaw = 0.0f;
}

void scene::place_view(bool leave) {
    // 1. The camera keeps its world pose and becomes a free land object.
    const mat4 pose = main_camera.world;
    main_camera.detach();
    main_camera.local = pose;
    main_camera.update_transform();
    land.add_object(&main_camera);
    if (!own_boat)
        return;
    boat& b = *own_boat;
    if (leave) {
        if (b.eye_frame) {
            b.eye_frame->reset_transform();
            b.eye_frame->set_position(b.bridge_pos.x, b.bridge_pos.y, b.bridge_pos.z);
        }
        // The boat's environment step restarts from rest: its two working
        // values, the rudder and elevator filters, go to 0, so that the
        // helm the pilot left hard over takes no part in the autopilot's
        // steering.
        b.rudder_filter = 0;
        b.elevator_filter = 0;
        if (!b.auto_pilot)
            b.autopilot_course = b.heading;
        panel::bind_sources(&panel);
        b.is_own = 0;
        b.auto_pilot = 1;
        b.auto_sail = 1;
        own_boat = nullptr;
        main_camera.target = nullptr;
        const vec3 f{pose.m[2][0], pose.m[2][1], pose.m[2][2]};
        const float pitch = std::asin(std::clamp(f.y, -1.0f, 1.0f));
        const float yaw = -std::atan2(f.x, f.z);
        mouse.view_pitch = main_camera.smoothed_view_pitch = pitch;
        mouse.view_yaw = main_camera.smoothed_view_yaw = yaw;
        mouse.committed_yaw = yaw / mouse.yaw_gain;
        mouse.committed_pitch = pitch / mouse.pitch_gain;
    } else {
        main_camera.target = b.eye_frame;
        main_camera.orbit_distance = b.hull_size;
        mouse.view_yaw = -mouse.view_yaw;
        mouse.view_pitch = -mouse.view_pitch;
        main_camera.smoothed_view_yaw = -main_camera.smoothed_view_yaw;
        main_camera.smoothed_view_pitch = -main_camera.smoothed_view_pitch;
        mouse.committed_yaw = -mouse.committed_yaw;
        mouse.committed_pitch = -mouse.committed_pitch;
    }
}

void scene::board_boat(int32_t n) {
    place_view(true);
    boat* chosen = nullptr;
    if (n >= 0 && n < boat_count) {
        chosen = boats[n];
    } else {
        const vec3 cam = main_camera.world_position();
        float best = 1000000.0f;
        for (int32_t i = 0; i < boat_count; ++i) {
            if (!boats[i]->body_frame)
                continue;
            const vec3 d = boats[i]->body_frame->world_position() - cam;
            const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (dist < best) {
                best = dist;
                chosen = boats[i];
            }
        }
    }
    if (!chosen)
        return;
    chosen->is_own = 1;
    chosen->auto_sail = 1;
    chosen->auto_pilot = options.autopilot_by_default;
    own_boat = chosen;
    load_own_boat_panel();
    attach_camera_to_eye();
}

void scene::pilot_view() {
    if (!own_boat)
        return;
    if (main_camera.parent && own_boat->eye_frame) {
        own_boat->eye_frame->reset_transform();
        own_boat->eye_frame->set_position(own_boat->bridge_pos.x, own_boat->bridge_pos.y, own_boat->bridge_pos.z);
    }
    attach_camera_to_eye();
}

// ---------------------------------------------------------------- weather effects

namespace {
float draw_unit() { return static_cast<float>(crt::rand()) / 32767.0f; }
}  // namespace

void scene::end_flash() {
    release_frame(&flash_light);
    flash.enabled = false;
}

void scene::update_lightning() {
    if (!thunder) {
        if (flash.enabled || flash_light)
            end_flash();
        return;
    }
    flash_timer -= smoothed_step;
    if (flash_timer < 0.0f) {
        flash_timer = draw_unit() * 10.0f;  // the wait to the next flash
        end_flash();
        return;
    }
    if (flash_timer >= 1.0f)
        return;
    // The flash lasts the last second of the wait, fading from 1 to 0.
    if (!flash.enabled) {
        flash.enabled = true;
        ++flash_count;
        const float a = 1.0f - 2.0f * draw_unit();
        const float d = draw_unit() * 4000.0f;
        const mat4& w = main_camera.world;
        const float sx = std::sin(a) * d, sz = std::cos(a) * d;
        const float ox = sx * w.m[0][0] + sz * w.m[2][0];
        const float oz = sx * w.m[0][2] + sz * w.m[2][2];
        const vec3 cam = main_camera.world_position();
        const float* level = get_sea_level_ptr();
        flash.set_orientation(std::atan2(ox, oz), 0.0f, 0.0f);
        flash.set_position(cam.x + ox, (level ? *level : 0.0f) + 500.0f, cam.z + oz);
        char name[32];
        std::snprintf(name, sizeof name, "thund%02d.dds", static_cast<int>(draw_unit() * 3.5f));
        flash.set_texture(name);
        release_frame(&flash_light);
        if (create_light(&flash, &flash_light) == plat::ok && flash_light && flash_light->has_device_light()) {
            flash_light->set_position(0.0f, 1000.0f, 0.0f);
            flash_light->set_range(5000.0f, 2.0f);
        } else {
            // No device light left: the flash shows without one.
            release_frame(&flash_light);
        }
        sound_set_volume(sound_slots[sound_thunder], static_cast<int32_t>(-0.1f * d));
        sound_play_from_start(sound_slots[sound_thunder]);
    }
    const float t = flash_timer;
    flash.set_color(t, t, t, 1.0f);
    if (flash_light) {
        flash_light->set_color(t, t, t);
        flash_light->update_transform();
    }
}

void scene::update_weather_effects() {
    thunder = get_thunder() ? 1 : 0;
    // The floating billboards drift with the weather's current.
    array::current_x = current_x;
    array::current_z = current_z;
    // 1. Underwater fields, when the camera is below the water or the
    // refraction pass is on.
    update_underwater_fields();

    // 2. Precipitation, only above water in poor weather.
    if (camera_above_water && weather_clearness < 0.5f) {
        for (rain& r : precipitation)
            r.update();
        if (precipitation[precipitation_rain].vertex_count <= 0 && precipitation[precipitation_hail].vertex_count <= 0)
            sound_stop(sound_slots[sound_rain]);
        else
            sound_play_looping(sound_slots[sound_rain]);
        // 3. Lightning.
        update_lightning();
    } else {
        sound_stop(sound_slots[sound_rain]);
        if (!thunder && (flash.enabled || flash_light))
            end_flash();
    }

    // 4. The free camera's wind and wave sounds (an own boat plays its own).
    if (own_boat) {
        sound_stop(sound_slots[sound_wind_slot]);
        return;
    }
    const float dt = smoothed_step > 0.0f ? smoothed_step : 0.001f;
    const mat4& w = main_camera.world;
    const float* steps = main_camera.move_steps;
    const vec3 move{steps[0] * w.m[0][0] + steps[1] * w.m[1][0] + steps[2] * w.m[2][0],
                    steps[0] * w.m[0][1] + steps[1] * w.m[1][1] + steps[2] * w.m[2][1],
                    steps[0] * w.m[0][2] + steps[1] * w.m[1][2] + steps[2] * w.m[2][2]};
    if (camera_above_water) {
        const float rx = move.x / dt - wind_x, rz = move.z / dt - wind_z;
        wind_sound_level = (std::sqrt(rx * rx + rz * rz) + wind_sound_level) * 0.5f;
        if (!std::isfinite(wind_sound_level))
            wind_sound_level = 0.0f;
        if (wind_sound_level > 1.0f) {
            sound_set_frequency(sound_slots[sound_wind_slot], static_cast<uint32_t>(std::min(wind_sound_level, 200.0f) * 1000.0f));
            sound_play_looping(sound_slots[sound_wind_slot]);
        } else {
            sound_stop(sound_slots[sound_wind_slot]);
        }
    } else {
        const float vx = move.x / dt + surface_normal.x + current_x;
        const float vz = move.z / dt + surface_normal.z + current_z;
        water_sound_speed = std::sqrt(vx * vx + move.y * move.y + vz * vz);
        if (water_sound_speed > 0.1f && std::isfinite(water_sound_speed)) {
            sound_set_frequency(sound_slots[sound_waves_slot],
                                static_cast<uint32_t>(std::min(water_sound_speed, 200.0f) * 1000.0f));
            sound_play(sound_slots[sound_waves_slot]);
        } else {
            sound_stop(sound_slots[sound_waves_slot]);
        }
    }
}
