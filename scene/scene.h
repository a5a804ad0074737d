#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/frame.h"
#include "instruments/area_map.h"
#include "instruments/panel.h"
#include "platform/gfx.h"
#include "platform/math3d.h"
#include "platform/messages.h"
#include "scene/cruise_file.h"
#include "scenery/array.h"
#include "scenery/land.h"
#include "world/clouds.h"
#include "world/rain.h"
#include "world/sea.h"
#include "world/sky.h"
#include "world/sprinkle.h"
#include "world/sun.h"

class boat;
class animal;
class light;

// The scene: the one owner of the simulated world. It embeds the sky, the
// sea and the land, keeps the lists of boats (24) and animals (64), knows
// the own boat (the one viewed and steered), runs the start-up stages and
// the per-frame update, and moves the camera on and off the boats.

constexpr int32_t scene_max_boats = 24;
constexpr int32_t scene_max_animals = 64;
constexpr int32_t scene_offset_slots = 24;
constexpr int32_t panel_name_capacity = 120;

// Where the instrument panel set sits in front of the camera (camera axes).
struct panel_placement {
    float scale = 1.0f;
    vec3 pos{0.0f, 0.0f, 0.0f};
    vec3 dir{0.0f, 0.0f, 1.0f};
    vec3 up{0.0f, 1.0f, 0.0f};
};

class scene {
public:
    scene();
    virtual ~scene();
    scene(const scene&) = delete;
    scene& operator=(const scene&) = delete;

    // ---- Members, in order ----
    bool initialized = false;
    class sky sky;
    class sea sea;
    class land land;
    cloudsp cloud_sprites;         // the low cloud field
    class rain precipitation[3];   // the rain, hail and snow layers, in this order
    // The underwater particle field (count = the particles density).
    class sprinkle sprinkle;
    // The two underwater object fields around the viewer.
    array plants;  // "plant.bmp"
    array rocks;   // "rock.bmp"
    class sun flash;               // the lightning sprite (hidden between flashes)
    light* flash_light = nullptr;  // the lightning's point light, or null
    uint8_t thunder = 0;           // thunder on (the weather's get_thunder, each frame)
    float flash_timer = 0.0f;      // s to the next flash
    int32_t offset_count = 12;
    // The sun-ray offsets: the first offset_count of each hold random pairs
    // in -10..10 (x drawn before z).
    float offset_x[scene_offset_slots] = {};
    float offset_z[scene_offset_slots] = {};
    int32_t animal_count = 0;
    animal* animals[scene_max_animals] = {};  // owned, packed from 0
    int32_t boat_count = 0;
    boat* boats[scene_max_boats] = {};        // owned, packed from 0
    boat* own_boat = nullptr;                 // the boat whose is_own is set, or null
    // The instrument panel set: a frame that rides with the camera (shown
    // while a panel set is open) carries the cockpit panel, which the panel
    // set file names and places in front of the camera.
    frame panel_frame;
    class panel panel;
    char panel_model[panel_name_capacity] = {};
    char panel_file[260] = {};
    panel_placement panel_place;

    // ---- Lists ----
    void add_animal(const char* name);
    void add_boat(const char* name);
    void remove_animal(const char* name);
    void remove_boat(int32_t index);
    void delete_animals();
    void delete_boats();
    // Closes every gap of null slots below the count.
    void compact_animals();
    // Closes every gap, gives each boat its new index and elects the last
    // boat whose is_own is set as the own boat again.
    void compact_boats();

    // ---- Start-up and shutdown ----
    // The one-time start-up stages, each announced on the busy display.
    void init();
    void init_weather();
    // (Re)loads the panel set file (null: the remembered one); false when
    // the file cannot be read (the panel set is then empty).
    bool load_panel_set(const char* name);
    // The own boat's choice of panel set for the open panel number
    // (boat::load_panel) loaded, and the panel bound to the boat.
    void load_own_boat_panel();
    // Releases everything the scene loaded; the lists are emptied.
    bool shutdown();
    // The land's scenery of the start selection, the start boat added and
    // boarded (initialising first when needed). False when the boat cannot
    // be added.
    bool start_sailing();
    // Makes the scene's sea and land the world's (world_sea, world_land)
    // and gives the floaters their surroundings; init does it first.
    void connect_world();

    // ---- Cruise files (scene/cruise.cpp) ----
    // Writes the running scene as the cruise file path (a plain file name in
    // the current folder, "<name>.def") with the description after its "@"
    // line, and each boat's track file "<name>.pt<k>" beside it (k in the
    // writing order: the own boat first), all as one change (see
    // scene/cruise_save.h). A stand-in is written under the name of the
    // boat it stands in for, and the boats kept from the cruise
    // (kept_boats) at their places. Track files the new cruise no longer
    // has are removed. False, with a log line, when a file cannot be
    // written: the old cruise is kept with all its tracks.
    bool save_cruise(const char* path, const char* description);
    // Reads a cruise file into the scene (after finishing a save of it that
    // was cut off): its scenery, boats (the own boat boarded), weather,
    // water, route and animals, then the track files. A value outside the
    // range the program's own controls set is dropped with a log line.
    // False, with the scene as it was, when the file cannot be opened
    // (problem, when given, says why for the user when the file is there
    // but cannot be read). An empty path sails the start selection instead
    // (false when its boat cannot be added). A file read only in part is
    // used as far as it goes, with a notice (post_notice) of what stopped it.
    bool load_cruise(const char* path, std::string* problem = nullptr);
    // The last place the running cruise stood on a named scenery with its
    // map centre inside the grid: what a save writes in place of a scenery
    // or centre that would move the next start off the scenery (the open
    // sea's "[NULL]", a centre a broken world carried off the grid). A new
    // cruise forgets it; each frame notes it again.
    struct sane_place {
        bool known = false;
        char scenery[scenery_name_capacity] = {};
        int32_t column = 0, row = 0;
    };
    sane_place last_sane_place;
    void note_sane_place();
    // A boat of the cruise (or the start selection's) that could not be
    // loaded, nor a boat in its place: kept as the cruise gave it, so that a
    // save writes it back in its place with its name, position, state and
    // track. A new cruise and delete_boats forget them; the land's
    // re-centring moves them as it moves the boats (shift_kept_boats).
    struct kept_boat {
        bool own = false;   // the cruise's own boat (items 2, 11-17 and 30)
        int32_t written = 0;  // its place in the cruise's writing order
        int32_t place = 0;    // its place among the other boats (item 28): 0 for the own boat
        cruise_boat record;   // name, position, heading, speed, next waypoint
        cruise_float throttle, fuel;              // items 13-14 of an own boat
        std::optional<cruise_boat_state> state;   // item 45
        std::optional<std::string> track;         // the text of its track file
        int32_t towed_by = -1;  // the writing place of the boat that had it in tow
    };
    std::vector<kept_boat> kept_boats;
    // The boat loaded for each place of the cruise's writing order (null
    // where none was, or it has gone since): the tows of the kept boats
    // follow their boats into the order a save writes.
    boat* cruise_order[cruise_max_states] = {};
    void shift_kept_boats(const vec3& d);

    // ---- Per-frame ----
    void update();
    void update_frozen();
    // The weather's per-frame effects: the underwater fields, the
    // precipitation layers, lightning and thunder, the free camera's wind
    // and wave sounds.
    void update_weather_effects();
    // The free camera's forward step from a left drag (factor x vertical
    // drag x its gain): only where the frame lets the drag move the camera
    // and while the left button is held on no window and no boat; when the
    // button is let go (or the drag may no longer move it) the step it gave
    // stops with it.
    void drag_camera_forward(bool may_move, float factor);
    bool drag_moves_camera = false;  // the camera's forward step is the drag's
    // The three layers take the intensities of set_precipitation.
    void rain_intensity_changed();
    void netplay_update();
    // The frame's drawing (scene_render.cpp): view, render states, sky and
    // fog set-up, the clear to the background colour, then the drawing
    // order of the camera's side of the sea surface.
    void render();
    void on_device_lost();
    void on_device_reset();

    // ---- Texture passes (scene_render.cpp), before render each frame ----
    // The sea's reflection and refraction images (each at most every 100 ms
    // unless "Sync reflections" is on) and the boats' wake image (every
    // frame).
    void render_reflection();
    void render_refraction();
    void render_wake_pass();
    // Top-down images around (x, z), scale = half the side shown (world
    // units): the map (second: the GPS chart's map instead) and the radar,
    // turned so that the heading (radians) points up. A scale that is not a
    // positive finite number leaves the target's image as it was.
    void render_map_view(float x, float z, float scale, bool second);
    void render_radar_view(float x, float z, float scale, float heading);
    // The sun, the moon and the stars, pitched by angle (degrees), into the
    // current target (the sextant's view).
    void render_sky_view(float angle);

    // The next tick (ms) at which the reflection and the refraction may be
    // drawn again.
    uint32_t next_reflection_ms = 0;
    uint32_t next_refraction_ms = 0;
    // The sun-ray centre (x, z) of the previous frame.
    float ray_centre_x = 0.0f, ray_centre_z = 0.0f;

    // ---- Boarding and views ----
    // Makes boat n the own boat; n outside 0..count-1: the boat nearest to
    // the camera.
    void board_boat(int32_t n);
    // Takes the camera off the own boat: leave = true leaves the boat
    // entirely, false makes the camera chase it.
    void place_view(bool leave);
    // Puts the camera back on the own boat's eye frame.
    void pilot_view();

    // ---- Keyboard commands (scene_keys.cpp) ----
    // Every window message after the windows took theirs: the own boat
    // sees it first (unless text is being typed), then key presses select
    // views, change the simulation rate, open and close windows and switch
    // display options. On the one-screen root only Escape acts.
    void handle_key(plat::window* w, uint32_t message, uintptr_t wparam, intptr_t lparam);

    // ---- Weapon hits and the scenery switch (scene_hits.cpp) ----
    // What the shell (a shell's frame) of boat shooter (list index) hit: a
    // boat other than the shooter, else a scenery object; damage is added
    // to it and last_hit names it. Boats near the shell may fight back.
    // True when something was hit.
    bool register_hit(frame* shell, int32_t shooter, int32_t damage);
    // Makes name the current scenery (null: reload the current one) and
    // reloads the land behind the busy display, then scatters the rocks and
    // the plants anew.
    void set_scenery(const char* name);

    // ---- Values of the last frame ----
    int32_t pair_steps = 0;          // boat pairs visited by the last update
    uint32_t sound_steps = 0;        // 100 ms sound steps run since construction
    uint32_t next_sound_tick = 0;    // tick of the next sound step
    vec3 surface_normal{0.0f, 1.0f, 0.0f};  // scaled by the underwater glare
    float surface_height = 0.0f;
    float glare_factor = 0.0f;       // t of the last underwater glare
    float wind_sound_level = 0.0f;   // the free camera's smoothed relative wind, m/s
    float water_sound_speed = 0.0f;  // the free camera's speed through the water, m/s
    int32_t flash_count = 0;         // flashes started since construction
    // The sound listener of the last sound step (relative to the camera).
    vec3 listener_velocity;
    vec3 listener_front{0.0f, 0.0f, 1.0f};
    vec3 listener_top{0.0f, 1.0f, 0.0f};

private:
    // The two drawing orders of render and their parts.
    void render_above_water();
    void render_under_water();
    void render_sun_rays();
    bool cabin_view() const;
    void render_glow_group();
    void render_object_tree();
    void render_second_tree();
    // The world on one side of the sea surface at height h, clipped to that
    // side, for the reflection and the refraction images: the land (clipped
    // too when clip_land), the sky behind it (with the glow cap, the glare
    // and the clouds above the surface), the object trees, the bottom's
    // rocks and plants below it, the animals, then the boats' hulls and
    // their extras.
    enum class water_side { above, below };
    void render_water_side(water_side side, float h, bool clip_land);
    void render_animals();
    void render_precipitation();
    void render_sprinkle();
    void place_sky_at_camera();
    // The rocks and the plants follow the camera while it is under water.
    void update_underwater_fields();
    void underwater_glare(float limit);
    void apply_joystick_view();
    void attach_camera_to_eye();
    void release_tows_of(int32_t number);
    void update_lightning();
    void end_flash();
};

// The band of the screen in which a view can see the sea surface, as
// normalised device heights (-1 bottom .. 1 top) in *low and *high. The
// camera's world matrix and its projection give the view; the surface's
// crests and troughs lie within sea_level +- wave_extent; margin widens the
// band on both sides. False (the band left as it was) when the eye lies
// within the waves' height or the view sees none of the surface: then the
// whole screen counts.
bool sea_band_of_view(const mat4& camera_world, const mat4& projection, float sea_level, float wave_extent,
                      float margin, float* low, float* high);

// The scene's precipitation layers by kind.
enum : int32_t { precipitation_rain = 0, precipitation_hail = 1, precipitation_snow = 2 };

// The program's scene (constructed before start-up, destroyed at exit).
extern class scene scene;

// ---- Globals the scene's constructor sets ----
// (white_material and diffuse_material: graphics/render_state.h.)
extern mat4 identity_matrix;
// Clip space to texture space: Scaling(0.5, -0.5, 1) x Translation(0.5, 0.5, 0).
extern mat4 projective_texture_matrix;
// The open instrument panel (open_panel): boats/boat.h.
// The start selection (start_boat_name, start_scenery_name,
// start_map_column, start_map_row): instruments/area_map.h.
// Joystick view axes (-1..1) and whether each is bound: field of view,
// yaw, pitch. The scene reads them from the controllers' axis functions
// after each poll.
struct joystick_view_axes {
    float fov = 0.0f, yaw = 0.0f, pitch = 0.0f;
    uint8_t fov_bound = 0, yaw_bound = 0, pitch_bound = 0;
};
extern joystick_view_axes joystick_view;
// The mouse hand-off: the windows hold the pointer (a press on a window,
// until its buttons are up: window_proc keeps it), the own boat (its
// cockpit panel) took the press, and the pressed button.
extern uint8_t gui_took_mouse;
extern uint8_t boat_took_mouse;
extern int32_t mouse_pressed_button;
// Water turbulence (the water settings window).
extern float water_turbulence;

// The next viewpoint of the own boat that Shift+Tab selects.
extern int32_t viewpoint_cursor;
// last_hit, the frame the last shell hit: graphics/frame.h.

// Freezes a running simulation ("Simulation is frozen !") or runs a
// frozen one at rate 1 ("Simulation is restored !"): F12, and a lone Alt
// or F10 through the window's system menu command.
void toggle_freeze();
// Sets time scale and world scale from "Realistic boat scale": 1.0 and
// 1 / 3.28084 when it is on, else 3.0 and 1.0.
void apply_boat_scale_option();
