/*
 * Gives the program's windows, instruments and links one layer of functions over the scene's
 * boats, the own boat, the animals, the route and the mouse. Per-boat functions look the slot up
 * through get_boat, and the pointer-returning ones hand out the boat's own field so that callers
 * can write through it. Own-boat functions fall back to the main camera, or to 0, "" or null, when
 * no boat is boarded. Route edits keep every boat's next_waypoint within the route and then call
 * on_route_changed. The mouse hand-off keeps boat_took_mouse set from a press the own boat
 * accepted until the release.
 */
#include "app/world_boats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/world_links.h"
#include "app/world_state.h"
#include "boats/animal.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "platform/crand.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "world/floater.h"


namespace {


// The tick_ms value after which aim_own_weapon may run boat_auto_target again; each run moves it
// 1000 ahead, and its start value of 0 lets the first call with tick_ms above 0 run at once.
uint32_t next_auto_target_tick = 0;

// The third row of the world matrix, the frame's z axis; compute_cpa uses it as the direction of
// travel.
vec3 forward_of(const frame* f) { return {f->world.m[2][0], f->world.m[2][1], f->world.m[2][2]}; }
float dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// ---------------------------------------------------------------- per-boat fields

boat* get_boat(int32_t i) {
    // Checked against both the live count and the array's capacity, so a negative or stale index
    // gives null; a slot inside the count is returned as stored.
    if (i < 0 || i >= scene.boat_count || i >= scene_max_boats)
        return nullptr;
    return scene.boats[i];
}

uint8_t get_boat_anchored(int32_t i) {
    boat* b = get_boat(i);
    return b ? b->anchored : 0;
}
// The pointer accessors return the boat's own field, so a write through the pointer changes the
// boat; callers must test for null first.
uint8_t* boat_autopilot_flag(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->auto_pilot : nullptr;
}
uint8_t* boat_capsized_flag(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->capsized : nullptr;
}
uint8_t* boat_submerged_flag(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->submerged : nullptr;
}
float get_boat_heading(int32_t i) {
    boat* b = get_boat(i);
    return b ? b->heading : 0.0f;
}
float* boat_fuel_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->fuel : nullptr;
}
float get_boat_load(int32_t i) {
    boat* b = get_boat(i);
    return b ? b->load_factor : 0.0f;
}
const char* get_boat_name(int32_t i) {
    boat* b = get_boat(i);
    return b ? b->name : nullptr;
}
track_point* get_boat_track_point(int32_t i, int32_t n) {
    boat* b = get_boat(i);
    // n is checked against the track's capacity, not against track_count.
    if (!b || n < 0 || n >= boat_track_capacity)
        return nullptr;
    return &b->track[n];
}
int32_t get_boat_track_count(int32_t i) {
    boat* b = get_boat(i);
    return b ? b->track_count : 0;
}
float* boat_pitch_damping_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->pitch_dampening : nullptr;
}
float* boat_roll_damping_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->roll_dampening : nullptr;
}
float* boat_yaw_damping_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->yaw_dampening : nullptr;
}
float* boat_inertial_heel_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->stability_body : nullptr;
}
float* boat_sail_heel_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->stability_sails : nullptr;
}
float* boat_throttle_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->throttle : nullptr;
}
float* boat_speed_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->speed : nullptr;
}
int32_t* boat_next_waypoint_ptr(int32_t i) {
    boat* b = get_boat(i);
    return b ? &b->next_waypoint : nullptr;
}
bool get_boat_position(int32_t i, float out[3]) {
    boat* b = get_boat(i);
    // Without a body frame or an out array, nothing is written and the result is false; the
    // position is the frame's local position.
    if (!b || !b->body_frame || !out)
        return false;
    const vec3 p = b->body_frame->local_position();
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    return true;
}
const char* get_vivora_name_by_id(int32_t id) {
    // Id 0 is a boat without a network owner; it and an id not in the table give "".
    if (id == 0)
        return "";
    // Entries are reused in place: search the whole table.
    for (int32_t k = 0; k < max_netplay_players; ++k)
        if (netplay_players[k].id == id)
            return netplay_players[k].name;
    return "";
}
const char* get_boat_vivora_name(int32_t i) {
    boat* b = get_boat(i);
    return b ? get_vivora_name_by_id(b->owner_id) : "";
}

// ---------------------------------------------------------------- list and own boat

int32_t get_boat_count() { return scene.boat_count; }
// List numbers start at 1: n = 1 gives slot 0, and n = 0 asks for slot -1, which gives null.
boat* get_boat_by_number(int32_t n) { return get_boat(n - 1); }
bool has_current_boat() { return scene.own_boat != nullptr; }
// Slot index plus one, so 0 means no own boat.
int32_t get_own_boat_number() { return scene.own_boat ? scene.own_boat->slot_index + 1 : 0; }
const char* get_own_boat_name() { return scene.own_boat ? scene.own_boat->name : ""; }
float get_own_heading() { return scene.own_boat ? scene.own_boat->heading : 0.0f; }
float get_own_speed() { return scene.own_boat ? scene.own_boat->speed : 0.0f; }
namespace program_scene {
float get_view_heading() {
    if (scene.own_boat)
        return scene.own_boat->heading;
    // The camera's z axis as an angle: facing +z gives 0, facing +x gives pi/2.
    return std::atan2(main_camera.world.m[2][0], main_camera.world.m[2][2]);
}
float get_own_speed_or_camera() {
    if (scene.own_boat)
        return scene.own_boat->speed;
    // The camera's forward step per frame over the smoothed step time: a step of 2 over 0.1 gives
    // 20. A smoothed step of 0 or less gives 0, so there is no division by zero.
    return smoothed_step > 0.0f ? main_camera.move_steps[2] / smoothed_step : 0.0f;
}
}  // namespace program_scene
// The boarded boat's body frame, or the main camera when no boat is boarded or the boat has no
// body frame.
static const frame* own_or_camera() {
    if (scene.own_boat && scene.own_boat->body_frame)
        return scene.own_boat->body_frame;
    return &main_camera;
}
float get_own_position_x() { return own_or_camera()->world.m[3][0]; }
float get_own_position_y() { return own_or_camera()->world.m[3][1]; }
float get_own_position_z() { return own_or_camera()->world.m[3][2]; }
// Each out pointer may be null. x and z add the map centre cell's offset: column 3 with a cell
// size of 1000 adds 3000 to x, while y stays as it is.
void get_own_world_position(float* x, float* y, float* z, frame** f) {
    const frame* o = own_or_camera();
    if (x)
        *x = o->world.m[3][0] + static_cast<float>(map_center_column) * map_cell_size;
    if (y)
        *y = o->world.m[3][1];
    if (z)
        *z = o->world.m[3][2] + static_cast<float>(map_center_row) * map_cell_size;
    if (f)
        *f = const_cast<frame*>(o);
}
frame* get_own_model_frame() { return scene.own_boat ? scene.own_boat->model_frame : nullptr; }
frame* get_own_eye_frame() { return scene.own_boat ? scene.own_boat->eye_frame : nullptr; }
// Never below 100, which is also the value without an own boat.
float get_own_boat_length() { return scene.own_boat ? std::max(scene.own_boat->boat_length, 100.0f) : 100.0f; }
int32_t get_own_viewpoint_count() { return scene.own_boat ? scene.own_boat->view_count : 0; }
// current_station counts from 1, so 0 means no station; it must also stay within store_count and
// boat_max_stations.
static weapon* current_station(boat* b) {
    if (!b || b->current_station < 1 || b->current_station > b->store_count ||
        b->current_station > boat_max_stations)
        return nullptr;
    return b->stations[b->current_station - 1];
}
bool get_own_weapon_name(char* out, size_t capacity) {
    weapon* w = current_station(scene.own_boat);
    if (!w || !out || capacity == 0)
        return false;
    // strnlen keeps the read inside the name array when the name has no terminator.
    plat::copy_bounded(out, capacity, std::string_view(w->name, strnlen(w->name, sizeof w->name)));
    return true;
}
namespace program_scene {
void refuel_own_boat() {
    if (scene.own_boat)
        scene.own_boat->fuel = 100.0f;
}
void toggle_own_light() {
    // As the boat's L key (and its panel's light switch): the light and its
    // status line.
    if (scene.own_boat)
        scene.own_boat->panel_command(35);
}
}  // namespace program_scene
void autosave_own_dampening() {
    if (scene.own_boat)
        scene.own_boat->autosave_dampening();
}
void add_own_viewpoint() {
    boat* b = scene.own_boat;
    // At full capacity nothing is added or saved. Without a model frame no view is added, but the
    // views are still saved.
    if (!b || b->view_count >= boat_max_views)
        return;
    // The viewpoint is the camera's position in the boat's model axes.
    if (b->model_frame) {
        vec3 p = main_camera.world_position();
        // Converts p in place from world to model axes.
        b->model_frame->world_to_local_point(p);
        b->views[b->view_count++] = p;
    }
    b->save_views();
}
void remove_own_viewpoint(int32_t k) {
    if (!scene.own_boat)
        return;
    scene.own_boat->remove_viewpoint(k);
    scene.own_boat->save_views();
}

// ---------------------------------------------------------------- boat actions

namespace program_scene {
void add_boat(const char* name, bool place) {
    // The new boat is the last in the array, so it is taken from index boat_count - 1.
    scene.add_boat(name);
    if (!place || scene.boat_count <= 0)
        return;
    boat* b = scene.boats[scene.boat_count - 1];
    if (!b->body_frame)
        return;
    if (scene.own_boat && main_camera.parent) {
        // rand() / 32767 runs over 0..1, so 1 - 2r runs over -1..1: r = 0 places the boat at +1000
        // and r = 32767 at -1000, at height 0. This applies when an own boat exists and the camera
        // has a parent.
        const float x = static_cast<float>((1.0 - 2.0 * crt::rand() / 32767.0) * 1000.0);
        const float z = static_cast<float>((1.0 - 2.0 * crt::rand() / 32767.0) * 1000.0);
        b->body_frame->set_position(x, 0.0f, z);
    } else {
        // Otherwise the boat goes under the camera at height 0, turned to the camera's heading;
        // only this branch sets b->heading.
        const vec3 c = main_camera.world_position();
        b->body_frame->set_position(c.x, 0.0f, c.z);
        const float h = std::atan2(main_camera.world.m[2][0], main_camera.world.m[2][2]);
        b->body_frame->set_orientation(h, 0.0f, 0.0f);
        b->heading = h;
    }
}

void remove_boat(int32_t i) { scene.remove_boat(i); }

void change_boat(const char* name, int32_t i) {
    boat* b = get_boat(i);
    if (!b || !b->body_frame)
        return;
    // The body pose is kept across load and put back with update_transform, so the changed boat
    // stays where it was.
    const mat4 kept = b->body_frame->local;
    const bool own = b == scene.own_boat;
    b->load(name, own);
    if (b->body_frame) {
        b->body_frame->local = kept;
        b->body_frame->update_transform();
    }
    // The own boat reloads the own panel; any other boat loads the panel numbered open_panel.
    if (own)
        scene.load_own_boat_panel();
    else
        b->load_panel(open_panel);
}
}  // namespace program_scene

void reload_all_models() {
    // Nothing is reloaded while the start screen is up.
    if (start_screen_up)
        return;
    for (int32_t i = 0; i < scene.boat_count; ++i) {
        boat* b = scene.boats[i];
        if (!b->body_frame)
            continue;
        const mat4 kept = b->body_frame->local;
        // nullptr reloads the boat's current model; the pose is kept and restored as in
        // change_boat.
        b->load(nullptr, b == scene.own_boat);
        if (b->body_frame) {
            b->body_frame->local = kept;
            b->body_frame->update_transform();
        }
    }
    for (int32_t i = 0; i < scene.animal_count; ++i) {
        animal* a = scene.animals[i];
        // An animal without a body keeps the identity matrix, which is unused because the restore
        // needs a body.
        const mat4 kept = a->body ? a->body->local : mat4_identity();
        a->load(nullptr);
        if (a->body) {
            a->body->local = kept;
            a->body->update_transform();
        }
    }
    // Reloads the panel set with nullptr after the models.
    scene.load_panel_set(nullptr);
}

void reload_reflective_hulls() {
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i)
        if (scene.boats[i])
            scene.boats[i]->reload_far_model();
}

void set_boat_anchored(int32_t i, bool flag) {
    boat* b = get_boat(i);
    if (!b)
        return;
    b->anchored = flag ? 1 : 0;
    // The anchor sound plays on every call, even when the flag does not change.
    sound_play_from_start(b->sounds[sound_anchor].buffer);
    b->update_anchor_point();
}

void set_boat_heading(int32_t i, float h) {
    boat* b = get_boat(i);
    if (!b || !b->body_frame)
        return;
    b->body_frame->set_orientation(h, 0.0f, 0.0f);
    // With the autopilot on, its course takes the new heading as well.
    if (b->auto_pilot)
        b->autopilot_course = h;
}

void set_boat_load(int32_t i, float v) {
    boat* b = get_boat(i);
    if (b)
        b->set_load_factor(v);
}

void set_boat_position(int32_t i, const float p[3]) {
    boat* b = get_boat(i);
    if (b && b->body_frame && p)
        b->body_frame->set_position(p[0], p[1], p[2]);
}

void set_tow(int32_t i, int32_t j) {
    // Only when both indices are 0 or above: the same boat twice or a missing boat does nothing. A
    // negative index, as in set_tow(2, -1), releases every boat's tow line.
    if (i >= 0 && j >= 0) {
        if (i == j || !get_boat(i) || !get_boat(j))
            return;
        scene.boats[i]->toggle_tow_line(scene.boats[j]);
        return;
    }
    for (int32_t k = 0; k < scene.boat_count; ++k)
        scene.boats[k]->toggle_tow_line(nullptr);
}

void boat_auto_target(int32_t i) {
    boat* b = get_boat(i);
    // Needs at least two boats, since the boat cannot target itself.
    if (!b || scene.boat_count < 2)
        return;
    // The boat's weapons stop (targets, burst and firing cleared); then a
    // station that finds its own target takes the last boat ahead of it.
    b->stop_weapons();
    weapon* w = current_station(b);
    // Only a guided station with a base frame searches for a target.
    if (!w || !w->guided || !w->base)
        return;
    for (int32_t j = 0; j < scene.boat_count; ++j) {
        boat* other = scene.boats[j];
        if (!other || other == b || !other->eye_frame)
            continue;
        const float* level = get_sea_level_ptr();
        // A surface weapon skips a boat whose eye frame lies below the sea level.
        if (w->surface_weapon && level && *level > other->eye_frame->world.m[3][1])
            continue;
        vec3 p;
        w->base->to_local(other->eye_frame, &p);
        // In the weapon base's axes the boat must lie in front: z above both |x| and |y|, a square
        // cone of 45 degrees each way. A later boat that passes replaces the earlier target.
        if (p.z > std::fabs(p.x) && p.z > std::fabs(p.y))
            b->set_station_target(other->eye_frame, false);
    }
}

bool aim_own_weapon(float* x, float* y) {
    boat* b = scene.own_boat;
    weapon* w = current_station(b);
    if (!w)
        return false;
    // The station follows the mouse view angles on every call.
    w->target_pitch = mouse.view_pitch;
    w->target_yaw = mouse.view_yaw;
    // Auto targeting runs at most once per 1000 ticks and not after the weapon has launched.
    if (tick_ms > next_auto_target_tick && !w->launched) {
        boat_auto_target(b->slot_index);
        next_auto_target_tick = tick_ms + 1000;
    }
    if (!w->target)
        return false;
    vec3 c;
    main_camera.to_local(w->target, &c);
    // Behind (or beside) the camera there is no mark to draw.
    if (!(c.z > 0.0f))
        return false;
    const float fov = main_camera.fov;
    const float aspect = main_camera.aspect;
    if (x)
        *x = std::atan(c.x / c.z) * 2.0f / fov;
    if (y)
        *y = std::atan(c.y / c.z) * 2.0f / (aspect * fov);
    return true;
}

void boat_apply_dampening(int32_t i) {
    boat* b = get_boat(i);
    if (!b)
        return;
    if (b->body_frame) {
        // The body frame's pitch and roll damping are the boat's settings times 10; yaw damping is
        // not applied here.
        b->body_frame->pitch_damping = b->pitch_dampening * 10.0f;
        b->body_frame->roll_damping = b->roll_dampening * 10.0f;
    }
    for (float* v : {&b->stability_sails, &b->stability_body})
        if (std::fabs(*v) < 0.25f)
            *v = *v < 0.0f ? -0.25f : 0.25f;
}

void update_boat_map_cells() {
    // The tracks restart in the new cell.
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i)
        if (scene.boats[i])
            scene.boats[i]->reset_track();
}

namespace program_scene {
void shift_boats(float dx, float dy, float dz) {
    // The body frames are land objects and move with the land's registered
    // frames; what each boat keeps in world axes (anchor point, mooring
    // ends, ropes, force points, last position) moves here.
    const vec3 d{dx, dy, dz};
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i)
        if (scene.boats[i])
            scene.boats[i]->shift_world_points(d);
    // The boats kept from the cruise keep their places on the map.
    scene.shift_kept_boats(d);
}

bool board_boat(int32_t i) {
    boat* b = get_boat(i);
    // A bad slot puts the view back in place and reports false.
    if (!b) {
        scene.place_view(true);
        return false;
    }
    scene.board_boat(i);
    write_onboard_status(i);
    return true;
}

void write_onboard_status(int32_t i) {
    if (const boat* b = get_boat(i))
        std::snprintf(status_text, sizeof status_text, b->owner_id == 0 ? "Onboard %s %d" : "Guest on %s %d",
                      b->name, i + 1);
}
}  // namespace program_scene

bool compute_cpa(int32_t i, float* distance, float* time) {
    boat* own = scene.own_boat;
    boat* other = get_boat(i);
    if (!own || !other || other == own || !own->model_frame || !other->model_frame)
        return false;
    // On the water's plane: the boats' heights and pitch play no part.
    // With d the other boat's offset and w its velocity relative to the own
    // boat, the two are closest at t = -(d.w)/|w|^2, when that lies ahead.
    auto flat = [](vec3 v) { return vec3{v.x, 0.0f, v.z}; };
    const vec3 v_own = flat(forward_of(own->model_frame)) * own->speed;
    const vec3 v_other = flat(forward_of(other->model_frame)) * other->speed;
    const vec3 d = flat(other->model_frame->world_position() - own->model_frame->world_position());
    const vec3 w = v_other - v_own;
    const float ww = dot(w, w);
    // No relative motion, or a non-finite one, gives no approach.
    if (!(ww > 0.0f) || !std::isfinite(ww))
        return false;
    // Example: d = (100, 0, 0) and w = (-10, 0, 0) give ww = 100 and t = 1000 / 100 = 10, and
    // closest = d + 10w = (0, 0, 0), so the distance is 0 at time 10.
    const float t = -dot(d, w) / ww;
    // A t of 0 or less means the boats are already drawing apart.
    if (!(t > 0.0f) || !std::isfinite(t))
        return false;
    const vec3 closest = d + w * t;
    if (distance)
        *distance = std::sqrt(dot(closest, closest));
    if (time)
        *time = t;
    return true;
}

// ---------------------------------------------------------------- animals

namespace program_scene {
void add_animal(const char* name) { scene.add_animal(name); }
void remove_animal(const char* name) { scene.remove_animal(name); }
void delete_animals() { scene.delete_animals(); }
}  // namespace program_scene
int32_t get_animal_count() { return scene.animal_count; }
const char* get_animal_name(int32_t i) {
    // Checks the count, the capacity and an empty slot; each gives null.
    if (i < 0 || i >= scene.animal_count || i >= scene_max_animals || !scene.animals[i])
        return nullptr;
    return scene.animals[i]->name;
}

// ---------------------------------------------------------------- route

void add_waypoint(float x, float y) {
    // A full route, or a negative count, takes no point.
    if (waypoint_count >= route_max_points || waypoint_count < 0)
        return;
    waypoint_x[waypoint_count] = x;
    waypoint_y[waypoint_count] = y;
    waypoint_flags[waypoint_count] = 0;
    // On the first point, every boat's next_waypoint is set to 1.
    if (waypoint_count == 0)
        for (int32_t i = 0; i < scene.boat_count; ++i)
            scene.boats[i]->next_waypoint = 1;
    ++waypoint_count;
    on_route_changed();
}

void remove_last_waypoint() {
    if (waypoint_count <= 0)
        return;
    --waypoint_count;
    for (int32_t i = 0; i < scene.boat_count; ++i)
        scene.boats[i]->next_waypoint = std::min(scene.boats[i]->next_waypoint, waypoint_count);
    on_route_changed();
}

void reverse_route() {
    // The count is clamped to 0..route_capacity before the arrays are reversed.
    const int32_t n = std::clamp(waypoint_count, 0, route_capacity);
    std::reverse(waypoint_x, waypoint_x + n);
    std::reverse(waypoint_y, waypoint_y + n);
    // The per-point flags are cleared and every boat starts again at waypoint 0.
    std::fill(waypoint_flags, waypoint_flags + n, uint8_t{0});
    for (int32_t i = 0; i < scene.boat_count; ++i)
        scene.boats[i]->next_waypoint = 0;
    // Reversed, every turn changes side: the turns are computed again.
    on_route_changed();
}




// ---------------------------------------------------------------- views and panels

namespace program_scene {
void select_view(int32_t v) {
    // -4 places the view with true and the remote view off; -3 places it with false and the remote
    // view on; -2 places it with false and the remote view off; -1 leaves the boat. A number from
    // 0 is one of the own boat's viewpoints, used only when it lies within view_count and an eye
    // frame exists. Any other negative does nothing.
    switch (v) {
    case -4:
        scene.place_view(true);
        main_camera.remote_view = 0;
        break;
    case -3:
        scene.place_view(false);
        main_camera.remote_view = 1;
        break;
    case -2:
        scene.place_view(false);
        main_camera.remote_view = 0;
        break;
    case -1: scene.board_boat(-1); break;
    default:
        if (v >= 0 && scene.own_boat && v < scene.own_boat->view_count && scene.own_boat->eye_frame) {
            scene.own_boat->goto_viewpoint(v);
        }
        break;
    }
}

void select_panel(int32_t n) {
    // Choosing 0, or the panel already open, closes the panel.
    if (n == 0 || n == open_panel) {
        open_panel = 0;
        scene.panel_frame.enabled = false;
        return;
    }
    open_panel = n;
    if (scene.own_boat) {
        scene.load_own_boat_panel();
    } else {
        panel::bind_sources(&scene.panel);
        // Without an own boat the panel files are chosen by number 1..4. Any other number loads no
        // file, but the panel frame is still enabled.
        static const char* const files[5] = {nullptr, "panels\\power.cfg", "panels\\compass.cfg",
                                             "panels\\sails.cfg", "panels\\dive.cfg"};
        if (n >= 1 && n <= 4)
            scene.load_panel_set(files[n]);
    }
    scene.panel_frame.enabled = true;
}

void save_last_cruise_and_reset() {
    // The cruise is saved before the animals and boats are deleted; the music, the speech and
    // every sound slot then stop.
    scene.save_cruise(last_cruise_name, last_cruise_description);
    delete_animals();
    scene.delete_boats();
    music_stop();
    speech_stop();
    for (sound_buffer* b : sound_slots)
        sound_stop(b);
}
}  // namespace program_scene

// ---------------------------------------------------------------- mouse hand-off

// The windows have had every mouse message before the mouse (window_proc):
// what reaches the mouse, and through it these, is what they left to the
// own boat and the view.

void forward_mouse_move(int32_t x, int32_t y, uint32_t flags) {
    // A drag that began on a panel's mounted screen moves that screen's
    // controls.
    if (!(flags & plat::mk::lbutton) || !scene.own_boat)
        return;
    // Runs only while the left button is held and an own boat exists; its cockpit screen and the
    // open panel each get the hover.
    if (scene.own_boat->cockpit)
        scene.own_boat->cockpit->hover(x, y, flags);
    if (open_panel != 0)
        scene.panel.hover(x, y, flags);
}

bool forward_mouse_down(int32_t x, int32_t y, int32_t button) {
    // Both are reset on every press; the button is recorded even when the press is refused.
    boat_took_mouse = 0;
    mouse_pressed_button = button;
    if (!scene.own_boat || start_screen_up)
        return false;
    // A press is refused without an own boat or while the start screen is up.
    if (scene.own_boat->on_mouse(x, y, static_cast<uint32_t>(button))) {
        boat_took_mouse = 1;
        // The drag starts from the press: steering 0 at the cursor.
        mouse.copy_state();
    }
    return boat_took_mouse != 0;
}

void forward_mouse_up() {
    // The boat is told of the release only when it took the press; both values are then reset for
    // the next press.
    if (boat_took_mouse && scene.own_boat)
        scene.own_boat->release_mouse();
    boat_took_mouse = 0;
    mouse_pressed_button = 0;
}
