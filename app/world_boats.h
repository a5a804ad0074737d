#pragma once
#include <cstdint>

#include "boats/boat.h"
#include "scenery/land_access.h"
#include "state/route.h"
#include "state/world_link.h"

// The program's accessors about the boats of the scene, the own boat,
// the animals, the route's editing and the mouse hand-off. The program's
// windows and the instruments' links call these instead of reaching into
// the boat records. The boat actions the subsystems ask for (add, board,
// views, panels ...) are in state/world_link.h; the route in state/route.h.
//
// Slot indices (i) come from windows, instruments and network messages:
// every per-boat accessor checks it. A bad index reads nothing (null, 0,
// an empty text or false) and changes nothing.

class frame;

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
void autosave_own_dampening();
void add_own_viewpoint();
void remove_own_viewpoint(int32_t k);

// ---- Boat actions ----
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
// Closest approach to boat i: distance (m) and time (s); false when the
// two are not closing (or there is no own boat or no boat i).
bool compute_cpa(int32_t i, float* distance, float* time);

// ---- Animals ----
int32_t get_animal_count();
const char* get_animal_name(int32_t i);

// ---- Route ----
void add_waypoint(float x, float y);
void remove_last_waypoint();
void reverse_route();

// ---- Mouse hand-off (installed as the mouse's mouse_forward) ----
void forward_mouse_move(int32_t x, int32_t y, uint32_t flags);
bool forward_mouse_down(int32_t x, int32_t y, int32_t button);
void forward_mouse_up();
