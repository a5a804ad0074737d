#pragma once
#include <cstdint>

// What the subsystems below the program ask of the running scene: the
// weather's drawn layers, weapon hits, the scenery switch, the cruise file,
// the boats and animals of the scene, the own boat, the views and panels.
// The program installs its link at start-up (install_world_links); with no
// link installed the accessors below do nothing and answer false, 0 or null.

class frame;

enum class precipitation_kind { rain, hail, snow };

class world_link {
public:
    virtual ~world_link() = default;

    // ---- Weather (state/weather_state.h stores the values first) ----
    // The scene's cloud sprites and the sky's cloud texture take the cover.
    virtual void cloud_cover_changed() = 0;
    // The scene's rain, hail and snow layers take the intensities.
    virtual void precipitation_changed() = 0;
    // Whether the scene's layer of that kind draws any streak vertices.
    virtual bool precipitation_drawn(precipitation_kind kind) = 0;
    // The scene's underwater particle cloud takes particles_density.
    virtual void particles_density_changed() = 0;

    // ---- The scene ----
    virtual bool register_weapon_hit(frame* shell, int32_t shooter, float blast, int32_t kind) = 0;
    virtual void set_scenery(const char* name) = 0;
    virtual bool save_cruise(const char* name, const char* description) = 0;

    // ---- Boats and animals of the scene ----
    virtual void add_boat(const char* name, bool place) = 0;
    virtual void remove_boat(int32_t i) = 0;
    virtual void change_boat(const char* name, int32_t i) = 0;
    virtual bool board_boat(int32_t i) = 0;
    virtual void write_onboard_status(int32_t i) = 0;
    virtual void shift_boats(float dx, float dy, float dz) = 0;
    virtual void add_animal(const char* name) = 0;
    virtual void remove_animal(const char* name) = 0;
    virtual void delete_animals() = 0;

    // ---- The own boat ----
    virtual float get_view_heading() = 0;
    virtual float get_own_speed_or_camera() = 0;
    virtual void refuel_own_boat() = 0;
    virtual void toggle_own_light() = 0;

    // ---- Views and panels ----
    virtual void select_view(int32_t v) = 0;
    virtual void select_panel(int32_t n) = 0;
    virtual void save_last_cruise_and_reset() = 0;
};

// The installed link; null until the program installs it.
extern world_link* world_links;

// ---- The scene's accessors (through the link) ----
// Registers a weapon hit of shell (the shell's frame) shot by boat shooter;
// true when something was hit.
bool register_weapon_hit(frame* shell, int32_t shooter, float blast, int32_t kind);
// Switches to the named scenery (null: reloads the current one).
void set_scenery(const char* name);
// Writes the running scene as the cruise file name with its description
// (scene::save_cruise); false when it could not be written.
bool save_cruise(const char* name, const char* description);

// Adds the boat; with place, puts it near the map centre (the camera rides
// a boat) or at the camera, turned as the camera looks.
void add_boat(const char* name, bool place);
void remove_boat(int32_t i);
void change_boat(const char* name, int32_t i);
// Boards boat i with its status line; false (the view left) for an empty slot.
bool board_boat(int32_t i);
// The boarding status line of boat i ("Onboard %s %d", or "Guest on %s %d"
// for a boat another player sails); nothing for an empty slot.
void write_onboard_status(int32_t i);
// Moves every boat with the world when the map origin moves.
void shift_boats(float dx, float dy, float dz);
void add_animal(const char* name);
void remove_animal(const char* name);
void delete_animals();

// The own boat's heading (or the camera's), its speed (0 for the camera).
float get_view_heading();
float get_own_speed_or_camera();
void refuel_own_boat();
// The own boat's light on or off, as its L key.
void toggle_own_light();

// -4 leave the boat, -3 remote view, -2 chase view, -1 pilot view aboard
// the nearest boat, v >= 0 the own boat's viewpoint v.
void select_view(int32_t v);
// Opens panel n (1 power, 2 compass, 3 sails, 4 dive); 0 or the open one
// closes it.
void select_panel(int32_t n);
// Keeps the running scene as the last cruise, then empties it (boats,
// animals, music, speech and sounds stop).
void save_last_cruise_and_reset();
