#pragma once
#include <cstdint>

#include "boats/boat.h"

// The world-state accessors about the boats of the scene, the own boat,
// the animals, the route of waypoints, the views and panels and the mouse
// hand-off. The windows, instruments, network code and the scene call
// these instead of reaching into the boat records.
//
// Slot indices (i) come from windows, instruments and network messages:
// every per-boat accessor checks it. A bad index reads nothing (null, 0,
// an empty text or false) and changes nothing.

class frame;

// ---- The route (owned here) ----
constexpr int32_t route_capacity = 64;
constexpr int32_t route_max_points = 63;  // add_waypoint keeps one entry free
extern int32_t waypoint_count;
extern float waypoint_x[route_capacity];  // map column
extern float waypoint_y[route_capacity];  // map row
extern float waypoint_turn[route_capacity];
extern uint8_t waypoint_flags[route_capacity];

// ---- Per-boat fields ----
boat* get_boat(int32_t i);  // null for an empty or bad slot
uint8_t get_boat_anchored(int32_t i);
uint8_t* boat_autopilot_flag(int32_t i);
uint8_t* boat_capsized_flag(int32_t i);
uint8_t* boat_submerged_flag(int32_t i);
float get_boat_heading(int32_t i);
float* boat_fuel_ptr(int32_t i);
float get_boat_load(int32_t i);
const char* get_boat_name(int32_t i);  // null for a bad slot
track_point* get_boat_track_point(int32_t i, int32_t n);
int32_t get_boat_track_count(int32_t i);
float* boat_pitch_damping_ptr(int32_t i);
float* boat_roll_damping_ptr(int32_t i);
float* boat_yaw_damping_ptr(int32_t i);
float* boat_inertial_heel_ptr(int32_t i);
float* boat_sail_heel_ptr(int32_t i);
float* boat_throttle_ptr(int32_t i);
float* boat_speed_ptr(int32_t i);
int32_t* boat_next_waypoint_ptr(int32_t i);
bool get_boat_position(int32_t i, float out[3]);
// The network player name of the boat's owner, "" for a local boat.
const char* get_boat_vivora_name(int32_t i);
const char* get_vivora_name_by_id(int32_t id);

// ---- The boat list and the own boat ----
int32_t get_boat_count();
// The boat of list number n (1..count), else null.
boat* get_boat_by_number(int32_t n);
bool has_current_boat();
int32_t get_own_boat_number();
const char* get_own_boat_name();
float get_own_heading();
float get_own_speed();
float get_view_heading();
float get_own_speed_or_camera();
float get_own_position_x();
float get_own_position_y();
float get_own_position_z();
// The own boat's body frame (or the camera) and its position on the whole
// map (world position plus the map centre's offset).
void get_own_world_position(float* x, float* y, float* z, frame** f);
frame* get_own_model_frame();
frame* get_own_eye_frame();
float get_own_boat_length();
int32_t get_own_viewpoint_count();
bool get_own_weapon_name(char* out, size_t capacity);
void refuel_own_boat();
// The own boat's light on or off, as its L key.
void toggle_own_light();
void autosave_own_dampening();
void add_own_viewpoint();
void remove_own_viewpoint(int32_t k);

// ---- Boat actions ----
// Adds the boat; with place, puts it near the map centre (the camera rides
// a boat) or at the camera, turned as the camera looks.
void add_boat(const char* name, bool place);
void remove_boat(int32_t i);
void change_boat(const char* name, int32_t i);
void reload_all_models();
// Every boat loads its far model ("boat_1.x") while "Use boat LOD" is on and
// releases it while off.
void reload_reflective_hulls();
void set_boat_anchored(int32_t i, bool flag);
void set_boat_heading(int32_t i, float h);
void set_boat_load(int32_t i, float v);
void set_boat_position(int32_t i, const float p[3]);
// Boat i takes boat j in tow; a negative index releases every tow line.
void set_tow(int32_t i, int32_t j);
void boat_auto_target(int32_t i);
// The aim mark of the own boat's current target in view units; false
// without a target or when the target lies behind the camera.
bool aim_own_weapon(float* x, float* y);
void boat_apply_dampening(int32_t i);
void update_boat_map_cells();
// Moves every boat with the world when the map origin moves.
void shift_boats(float dx, float dy, float dz);
// Boards boat i with its status line; false (the view left) for an empty slot.
bool board_boat(int32_t i);
// The boarding status line of boat i ("Onboard %s %d", or "Guest on %s %d"
// for a boat another player sails); nothing for an empty slot.
void write_onboard_status(int32_t i);
// Closest approach to boat i: distance (m) and time (s); false when the
// two are not closing (or there is no own boat or no boat i).
bool compute_cpa(int32_t i, float* distance, float* time);

// ---- Animals ----
void add_animal(const char* name);
void remove_animal(const char* name);
void delete_animals();
int32_t get_animal_count();
const char* get_animal_name(int32_t i);

// ---- Route ----
void add_waypoint(float x, float y);
void remove_last_waypoint();
void reverse_route();
void compute_route_turns();
void on_route_changed();
bool get_waypoint_position(int32_t n, float* x, float* z);

// ---- Views and panels ----
// -4 leave the boat, -3 remote view, -2 chase view, -1 pilot view aboard
// the nearest boat, v >= 0 the own boat's viewpoint v.
void select_view(int32_t v);
// Opens panel n (1 power, 2 compass, 3 sails, 4 dive); 0 or the open one
// closes it.
void select_panel(int32_t n);
void save_last_cruise_and_reset();

// ---- Mouse hand-off ----
void forward_mouse_move(int32_t x, int32_t y, uint32_t flags);
bool forward_mouse_down(int32_t x, int32_t y, int32_t button);
void forward_mouse_up();
