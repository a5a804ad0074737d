#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "boats/boat_cockpit.h"
#include "core/key_table.h"
#include "devices/sound.h"
#include "platform/math3d.h"

// The record of one simulated vessel: a sailing boat, motor boat, submarine
// or aircraft loaded from its folder "boats\<name>\". A plain record with
// methods; the scene's boat table owns up to 24 of them.

class frame;
class floater;
class light;
class mesh;
class weapon;
class SHierarchy;
class wake;
namespace gfx {
class texture;
}

constexpr int boat_max_pilots = 12;
constexpr int boat_max_probes = 12;
constexpr int boat_max_lights = 64;
constexpr int boat_track_capacity = 1024;
constexpr int boat_max_stations = 12;
constexpr int boat_max_smokes = 7;
constexpr int boat_smoke_slots = 8;
constexpr int boat_max_views = 15;
constexpr int boat_view_slots = 16;
constexpr int boat_sound_count = 15;
constexpr int boat_name_size = 40;
constexpr int boat_panel_name_size = 120;
constexpr int boat_profile_layers = 50;

// The boat sounds, by slot: wind, engine, wave, capsize, bang, anchor, horn,
// bow wave, flutter, chute, dive, change, thruster, drag, winch.
extern const char* const boat_sound_files[15];
enum boat_sound_slot : int32_t {
    sound_wind = 0, sound_engine, sound_wave, sound_capsize, sound_bang, sound_anchor, sound_horn,
    sound_bow_wave, sound_flutter, sound_chute, sound_dive, sound_change, sound_thruster, sound_drag,
    sound_winch
};

// One boat sound: the file it was found under, the minimum distance of its
// 3D control and its buffer (null without a sound device), which the boat
// releases.
struct boat_sound {
    std::string file;  // resolved path; empty while the slot is silent
    float min_distance = 0;
    sound_buffer* buffer = nullptr;
};

// The state of a peer's boat as it last arrived: its map position (cells,
// column and row) and height (m), heading (rad), controls, sheets, flag
// word, weapon station and next waypoint. Network play fills it and sets
// the boat's animation word and end time; boat::follow_remote_state
// applies it.
struct remote_boat_state {
    float map_x = 0, map_y = 0, height = 0;
    float heading = 0;
    float speed = 0;  // m/s along the heading, as the sender sails
    float pitch_input = 0, rudder_input = 0, throttle = 0;
    float main_sheet = 0, jib_sheet = 0;
    uint32_t flags = 0;
    int32_t station = 0;
    int32_t waypoint = 0;
    // The sender's current station: turret yaw, barrel pitch, target yaw
    // and target pitch (rad).
    float station_values[4] = {};
    // The one-shot events of the flag word (weapon fired, horn) that the
    // boat has not acted on yet: each state's events act once.
    uint32_t events = 0;
    // Real seconds between this state and the one before (at most the
    // time-out): how far the boat can have sailed in between.
    float interval_s = 0;
    uint32_t arrived_ms = 0;  // tick at which it arrived
    float held_s = 0;         // real seconds its motion has been held since
    uint8_t fresh = 0;  // a state arrived that the boat has not met yet
    uint8_t place = 0;  // the boat is set at the state, not sailed there
};
// The sender's motion is held for this much of this copy's real time after
// its last state (a lost state or two; a frame counts at most its 100 ms
// step), then its boat holds still (held_s beyond it): a peer that went
// quiet does not sail on.
constexpr float remote_hold_s = 1.0f;
// Bits of the flag word.
enum : uint32_t {
    remote_anchored = 1u << 0, remote_auto_sail = 1u << 1, remote_docked = 1u << 2, remote_auto_pilot = 1u << 3,
    remote_capsizing = 1u << 4, remote_light = 1u << 5, remote_main_up = 1u << 6, remote_submerged = 1u << 8,
    remote_spinnaker = 1u << 9, remote_fired = 1u << 10, remote_horn = 1u << 11, remote_firing = 1u << 12,
    remote_animation = 1u << 13
};
// The own boat's one-shot events for the next state it sends (the flag
// word's bits); the scene clears them after the send.
enum : uint32_t { net_event_fired = remote_fired, net_event_horn = remote_horn, net_event_auto_target = remote_firing };

// The instrument panel's 37 value sources and their types: state/panel_values.h.

// Colour of every track point.
constexpr uint32_t track_colour = 0xFF00C000;
// The recorder keeps the live track index at or below this (at most 925
// points); past it the oldest points go so that the index becomes
// track_trimmed_index.
constexpr int boat_track_recorded_max = 924;
constexpr int track_trimmed_index = 825;

// Bounds of boat::speed_reach (m/s), all far under what the network drops
// as no boat (1000 m/s).
constexpr float boat_min_speed_reach = 25.0f;
constexpr float boat_max_speed_reach = 250.0f;
constexpr float boat_stand_in_speed_reach = 100.0f;

// The motion mode a boat runs this frame. It is chosen afresh every frame
// from the boat's state (boat::motion_mode) and never stored.
enum class boat_motion : int32_t { floating, capsizing, sinking, diving, flying };

// A force on the boat found by the last collision step (contacts, tow line,
// anchor and mooring lines): where it acts and the force, both in world
// axes. The force sum takes it in the model frame's axes.
struct boat_force_point {
    vec3 position;
    vec3 force;  // N
};
constexpr int boat_max_force_points = 24;

constexpr uint32_t light_red = 0xFFFF0000;
constexpr uint32_t light_green = 0xFF00FF00;
constexpr uint32_t light_blue = 0xFF0000FF;
constexpr uint32_t light_white = 0xFFFFFFFF;

// One point of a boat's sailed track: two map coordinates, a third value
// (0 in tracks) and an ARGB colour.
struct track_point {
    float a = 0, b = 0, c = 0;
    uint32_t colour = 0;
};
static_assert(sizeof(track_point) == 16);

// An animated pilot or crew figure standing on the boat, moved by the
// boat's controls (pilot%d.cfg).
struct pilot_figure {
    char model_name[40] = {};
    float x_pos = 0, y_pos = 0, z_pos = 0, alfa = 0;
    float fps = 25.0f, fps_rpm = 0;
    float loop0 = 0, loop1 = 0;
    float steer0 = 0, steer1 = 0, throt0 = 0, throt1 = 0;
    float sailb0 = 0, sailb1 = 0, sails0 = 0, sails1 = 0;
    float reefb0 = 0, reefb1 = 0, reefs0 = 0, reefs1 = 0;
    int32_t delay = 0;  // ms
    uint8_t auto_loop = 1, auto_hide = 1;
    float scale_steer = 1.0f, scale_throt = 0.01f, scale_sailb = 1.0f, scale_sails = 1.0f;
    // The boat values that drive the animation: steer, throttle, main
    // sheet, jib sheet, main scale, jib scale.
    const float* steer_value = nullptr;
    const float* throttle_value = nullptr;
    const float* main_sheet_value = nullptr;
    const float* jib_sheet_value = nullptr;
    const float* main_scale_value = nullptr;
    const float* jib_scale_value = nullptr;
    SHierarchy* model = nullptr;
    // Animation state (boat::animate_pilot): the figure's animation time
    // (key ticks), the value each channel last applied and when the steer
    // or throttle channel last moved it (tick_ms).
    float anim_time = 0;
    float applied[6] = {};
    uint32_t changed_ms = 0;

    // Reads one pilot file into the record; false (record unchanged) when
    // the file cannot be opened.
    bool read_config(std::string_view path);
    // Loads the animated model (path) under parent, placed at the pilot's
    // position and turned by its angle. False when the file does not exist.
    bool load_model(const std::string& path, frame* parent);
    // The resolved model file; the animated model is loaded from it.
    std::string model_file;
};

// What a smoke source of smokes.cfg asks for: the emitter made under the
// model frame takes these values.
struct smoke_source {
    vec3 pos;                    // model axes, scaled
    int32_t r = 0, g = 0, b = 0; // colour
    float size = 0, growth = 0, spread = 0;  // s, 0.4 s, 8 s^2
    float rate = 0.1f;
};

// A weapon station listed in stores.cfg.
struct weapon_station {
    char name[40] = {};  // the weapon's folder under "weapons\"
    vec3 pos;            // mount position, model axes, scaled
};

// One material subset of the lights model: its diffuse colour (r, g, b, a
// in 0..1), whether it carries a texture, and its vertex positions in the
// order of its vertex range.
struct light_model_part {
    float diffuse[4] = {0, 0, 0, 0};
    bool textured = false;
    const vec3* vertices = nullptr;
    size_t vertex_count = 0;
};

class boat {
public:
    boat();
    ~boat();
    boat(const boat&) = delete;
    boat& operator=(const boat&) = delete;

    // This record's own number, never given to another record of the run:
    // what a window that shows a boat keeps to know it again (a record's
    // address may be a new boat's once the old one is deleted).
    const int32_t serial;

    // --- 1. kind
    uint8_t is_sailboat = 0;

    // --- 2. pilot figures (owned)
    int32_t pilot_count = 0;
    pilot_figure* pilots[boat_max_pilots] = {};

    // --- 3. hull contact probes
    int32_t probe_count = 0;
    float probe_depth[boat_max_probes] = {};
    vec3 probe_point[boat_max_probes];
    vec3 probe_normal[boat_max_probes];

    // --- 4. load factor (0.5 .. 2.5; the name load is the loader's)
    float load_factor = 1.0f;

    // --- 5. navigation lights
    int32_t light_count = 0;
    vec3 light_pos[boat_max_lights];
    uint32_t light_colour[boat_max_lights] = {};
    uint8_t light_strobe[boat_max_lights] = {};
    float light_size[boat_max_lights] = {};
    float light_dir[boat_max_lights] = {};
    float light_arc[boat_max_lights] = {};
    uint32_t light_timer[boat_max_lights] = {};  // strobe timers (ms), kept between frames

    // --- 6. network owner (0 = local) and the tick at which a remote
    // owner's control lapses without a new state
    int32_t owner_id = 0;
    uint32_t owner_until_ms = 0;

    // --- 7. sailed track
    int32_t track_count = 1;
    track_point track[boat_track_capacity];

    // --- 8. weapon station of boat.cfg (seeds stores.cfg)
    char weapon_name[boat_name_size] = {};
    vec3 weapon_pos;

    // --- 9. weapon stations (owned)
    int32_t store_count = 0;
    int32_t current_station = 0;  // 1-based, 0 = none
    int32_t target_words[3] = {};
    weapon* stations[boat_max_stations] = {};
    weapon_station station_setup[boat_max_stations];

    // --- 10. instrument panel: the boat's own cockpit panel on its deck
    // (made and bound to its values when constructed, loaded with the boat;
    // null: none, see boats/boat_cockpit.h); its placement from boat.cfg:
    std::unique_ptr<boat_cockpit> cockpit;
    char panel_name[boat_panel_name_size] = {};
    vec3 panel_pos;
    vec3 panel_dir{0, 0, 1};
    vec3 panel_up{0, 1, 0};
    float panel_scale = 1.0f;

    // --- 11. wakes: the two embedded wakes come with the sea's wake type.

    // --- 12. effects and mouse
    // The effect frames (particle sprinkles and smoke emitters).
    frame* bow_spray = nullptr;
    frame* prop_bubbles[4] = {};
    int32_t smoke_count = 0;
    frame* smokes[boat_smoke_slots] = {};
    smoke_source smoke_setup[boat_smoke_slots];
    int32_t mouse_mode = 0;
    int32_t mouse_instrument = 0;

    // --- 13. hull centre
    float hull_centre_x = 10.0f, hull_centre_z = 10.0f;
    float hull_height = 1.0f;
    // The deck's height in the model frame's axes (the top of deck.x, the
    // height of deck.cfg, else 2.5 x boat_alt), where the tow line and the
    // anchor and mooring lines are made fast.
    float deck_height = 0.0f;

    // --- 14. viewpoints (model axes, scaled)
    int32_t view_count = 0;
    vec3 views[boat_view_slots];

    // --- 15. folder name under "boats\"
    char name[boat_name_size] = {};
    // The boat asked for could not be loaded: this is the first boat of
    // the catalogue that loads, standing in for it. It sails under its own
    // name; asked_name is the boat it stands in for (the name a cruise
    // saves), else the same as name.
    uint8_t stand_in = 0;
    char asked_name[boat_name_size] = {};

    // --- 16. kind flags
    uint8_t has_sails = 1;
    uint8_t has_engine = 1;
    uint8_t reflective = 0;
    uint8_t has_hydrofoil = 0;
    uint8_t attach_props = 0;
    uint8_t light_on = 0;
    uint8_t anchored = 0;
    uint8_t docked = 0;
    uint8_t auto_pilot = 1;
    uint8_t auto_sail = 1;
    // The animated models move (follows the scene's F11 switch).
    uint8_t animation_on = 1;

    // --- 17. the boat.cfg block (defaults: set_config_defaults)
    float boat_length = 50;
    float has_reflection = -1;  // below 0: not given
    float boat_alt = 1;
    float mass = 1000;
    float crew_mass = 75;
    float cross_section_sur = 1;
    float cdf = 0.01f;
    float max_tilt = 1;
    float keel_area = 0;
    float rudder_area = 0;
    float induced_drag = 0.5f;
    float thrust_vectoring = 0;
    float sur_sailb = 0.1f, sur_sails = 0.1f, sur_spin = 0.1f;
    float clmax_sailb = 1, clmax_sails = 1;
    float pitch_dampening = 1, roll_dampening = 1, yaw_dampening = 1;
    float stability_sails = 0, stability_body = 0;
    float hydro_rise = 7.5f, hydro_cruise = 15, hydro_alt = 0.5f, hydro_cdf = 0.1f, hydro_angle = 0;
    float motor_hp = 100;
    float max_fuel_time = 10000;
    int32_t has_prop = 0, has_door = 0, has_rudder = 0, has_elevator = 0;
    int32_t has_main2 = 0, has_jib2 = 0, has_main3 = 0, has_jib3 = 0;
    int32_t main_separate = 0, jib_separate = 0;
    vec3 bridge_pos;
    vec3 main_pos[3], main_dir[3], main_up[3];  // mainsails 1-3 (sailb*)
    vec3 jib_pos[3], jib_dir[3], jib_up[3];     // jibs 1-3 (sails*)
    vec3 spin_pos;
    vec3 helm_pos[3], helm_dir, helm_up;
    vec3 prop_pos[4], prop_dir[4], prop_up[4];
    vec3 rudder_pos[4];
    vec3 elev_pos[3];
    vec3 radar_pos[3];
    uint8_t can_fly = 0;
    float wing_sur = 0, wing_cd0 = 0.1f, wing_cla = 5.5f, wing_ki = 0.1f, wing_al0 = 0.1f, wing_alm = 0.25f;

    // --- 18. motion and control state
    float heading = 0;     // rad, from the model frame every frame
    float speed = 0;       // m/s along the boat's forward axis
    // Sheets of the main and head sail (rad, 0..1.5): how far each sail may
    // swing out; they also drive the pilot figures.
    float main_sheet = 0, jib_sheet = 0;
    float throttle = 0;    // the throttle target, percent (-100..100)
    float fuel = 0;        // percent
    float steer = 0;
    float autopilot_course = 0;

    // Controls, written by the boat input and the navigation.
    float throttle_left = 0, throttle_right = 0;  // twin throttle targets, percent
    float throttle_taken = 0;  // the throttle target the twins last took
    float smoothed_throttle = 0, smoothed_left = 0, smoothed_right = 0;  // percent, 1/s lag
    float engine_level = 0;    // the larger |smoothed twin throttle|, percent
    float bow_thruster = 0, stern_thruster = 0;  // -1..1
    float rudder_input = 0;       // raw rudder (boat input), -1..1
    float autopilot_command = 0;  // the navigation's rudder command
    float pitch_input = 0;        // raw elevator / pitch input
    float sail_input = 0;         // joystick sheet input (rad/s while held)
    // First-order filters of the rudder and pitch inputs: the rudder and
    // elevator inputs of the force model and the moving parts.
    float rudder_filter = 0, elevator_filter = 0;
    // When the pilot last changed the throttles, the rudder, the pitch
    // input and the thrusters (tick_ms).
    uint32_t throttle_change_ms = 0, rudder_change_ms = 0, pitch_change_ms = 0, thruster_change_ms = 0;
    // When the pilot last asked for reverse (the joystick's REVERSE button).
    uint32_t reverse_change_ms = 0;
    float main_angle = 0, jib_angle = 0;  // sail angles (rad, about the mast)
    uint8_t sails_luffing = 0;  // a raised sail luffs (|sin angle of attack| < 0.2)
    // A wave hit the hull (the body floater's impact byte) in a frame since
    // the last sound step, which runs less often than the frames.
    uint8_t wave_impact_pending = 0;
    // Drive coefficients of the main and head sail (the sail force step):
    // lift and drag coefficient taken along the heading, so a sail that
    // pushes the boat ahead gives a positive value; 0 while the sail is down.
    // The panel's sail-slide needles show them.
    float main_drive = 0, jib_drive = 0;

    // Motion in the boat's own axes.
    float lateral_speed = 0;           // m/s across the heading, + to starboard
    float smoothed_lateral_speed = 0;  // 0.8 new + 0.2 old, a frame
    float yaw_rate = 0;                // rad/s, + turns to starboard
    // A flying boat on the water: the part of its turn that the moments of
    // its lines and contacts give (rad/s), beside the rudder's.
    float moment_yaw_rate = 0;
    float vertical_speed = 0;          // m/s (sinking and diving)
    float buoyancy_trim = 0;           // g (sinking and diving), -0.5..0.5
    int32_t damage_points = 0;         // weapon hits add to it

    // Environment of the frame (update_environment).
    float roll = 0, pitch = 0;    // rad; roll + to starboard down, pitch + bow up
    float leeway = 0;             // rad, atan2(smoothed lateral speed, speed)
    float water_pressure = 0;     // Pa, 500 (lateral speed^2 + speed^2)
    float gust_phase = 0;         // 0 <= phase < 1024, runs on, never reset
    float wind_shadow = 0;        // summed from the other boats between collision steps
    float local_wind_direction = 0, local_wind_speed = 0;  // the weather's wind with gusts
    float wind_exposure = 1;      // 0.5..1
    // The apparent wind as the vector towards where it comes from: a along
    // world z (north), b along world x (east); its magnitude, direction
    // (heading convention) and the angle off the bow (-pi..pi, + from port).
    float apparent_wind_a = 0, apparent_wind_b = 0;
    float apparent_wind_speed = 0, apparent_wind_direction = 0, apparent_wind_angle = 0;
    float water_level = 0;        // sea surface under the body (m)
    float water_clearance = 0;    // m: see update_environment

    // Forces and moments of the frame (N, N m).
    float sail_side_force = 0, sail_drag_force = 0, sail_yaw_moment = 0;
    float keel_side_force = 0, hull_drag = 0, centripetal_force = 0;
    float rudder_force = 0, rudder_yaw_moment = 0;
    float engine_side_force = 0, attached_forward_force = 0, engine_yaw_moment = 0;
    float pitch_moment = 0, heel_torque = 0, trim_torque = 0;
    // Forces of the last collision step.
    int32_t force_point_count = 0;
    boat_force_point force_points[boat_max_force_points];

    // --- 19. sail set state
    uint8_t main_set = 1, jib_set = 1, spinnaker_set = 0;
    float jib_scale = 1.0f, main_scale = 1.0f;

    // --- 20. navigation
    int32_t next_waypoint = 0;  // 1-based into the route, 0 = none (heading hold)
    int32_t slot_index = 0;     // the boat's place in the scene's list (its 0-based number)
    float hull_size = 50.0f;
    // The next waypoint as seen from the boat: distance (map cells) this
    // frame and the last, bearing (rad, heading convention), distance in
    // nautical miles; the steering target of the last frame.
    float waypoint_distance = 0;
    float previous_waypoint_distance = 1e30f;
    float waypoint_bearing = 0;
    float waypoint_distance_nm = 0;
    float previous_target = 0;

    // --- 21. models and frames
    mesh* hull_mesh = nullptr;
    floater* body_frame = nullptr;
    frame* model_frame = nullptr;
    frame* eye_frame = nullptr;
    frame* main_frame[3] = {};
    frame* jib_frame[3] = {};
    frame* helm_frame[3] = {};
    frame* prop_frame[4] = {};
    frame* spinnaker_frame = nullptr;
    frame* rudder_frame[4] = {};
    frame* radar_frame[3] = {};
    frame* elevator_frame[3] = {};
    frame* pilots_frame = nullptr;

    // --- 22. hull box (model's local bounding box)
    vec3 hull_min, hull_max;

    // --- 23. status
    uint8_t submerged = 0, capsized = 0;
    // Capsizing: the roll the hull turns towards (+-pi) and the roll it has.
    float capsize_target_roll = 0, capsize_roll = 0;
    // Sinking: which way the bow goes (+1 or -1), kept from the first call
    // of start_sinking.
    float heel_side = 1.0f;
    // Diving: the ballast rate of the last dive command and its tick.
    float ballast_rate = 0;
    uint32_t ballast_command_ms = 0;
    // Angular rates (rad/s) under water and in the air.
    float pitch_rate = 0, roll_rate = 0;
    // A flying boat's wings carry it: set when it takes off (lift at least
    // its weight, the hull's bottom clear of the water), cleared when the
    // hull first touches the water again.
    uint8_t airborne = 0;
    // Doors in the elevator frames: open byte (it follows the anchored
    // byte every frame) and angle (rad; 0 shut, -pi/2 wide open).
    uint8_t door_open = 0;
    float door_angle = 0;

    // Weapon stations: shots still to fire, when the next one goes (tick),
    // and the firing byte. The horn sounds until horn_until_ms.
    int32_t burst_count = 0;
    uint32_t next_fire_ms = 0;
    uint8_t firing = 0;
    uint32_t horn_until_ms = 0;
    // A computer-driven boat's answer to fire (the scene's hit
    // registration): the fight state (0 at peace; 30, 1 or 3 once its crew
    // declared war, by the kind of weapon it chose: flame, guided, gun),
    // the tick its answer is due, and the damage up to which the crew
    // fights back (no limit unless something sets one). When the tick comes
    // the fight state becomes the burst (that many shots) and returns to 0.
    int32_t fight_state = 0;
    uint32_t fight_timer_ms = 0;
    float fight_threshold = 1000000.0f;

    // --- 24. sounds, by slot (boat_sound_slot)
    boat_sound sounds[boat_sound_count];

    // ---- made by loading
    mesh* far_model = nullptr;     // "boat_1.x" under the model frame, drawn when far away
    light* boat_light = nullptr;   // the boat's own light, on the eye frame while light_on
    frame* deck = nullptr;         // deck.x or the deck strip, under the pilot-figures frame
    gfx::texture* glow_texture = nullptr;  // "sun.bmp"
    gfx::texture* rope_texture = nullptr;  // "rope.bmp"
    // The ropes' ends in world axes, written by the tow, anchor and mooring
    // steps: own tow point then the towed boat's attachment point; anchor
    // rope top then bottom; per mooring line the boat point then the dock
    // point.
    vec3 tow_points[2];
    vec3 anchor_points[2];
    vec3 mooring_points[4][2];
    float rope_thickness = 7.5f;
    // Drawing scratch: the last LOD threshold and view distance (camera
    // distance x field of view).
    float lod_threshold = 0;
    float view_distance = 0;
    // The instrument panel file chosen by load_panel (empty: none).
    std::string panel_file;
    // Which side the sail models were loaded for: +1 right-hand set, -1 left.
    int32_t main_side = 1, jib_side = 1;

    // ---- network play: a peer's boat follows the state it sends while its
    // animation word is set, until animation_end_ms.
    uint32_t animation = 0;
    uint32_t animation_end_ms = 0;
    remote_boat_state remote;
    uint8_t remote_animation_bit = 0;  // the sender's animation switch as last seen
    // What is left of the step toward the latest state's position (world
    // m), taken over the next 300 ms.
    vec3 remote_correction;
    // The own boat's one-shot events (net_event_*) waiting for the next
    // state the scene sends.
    uint32_t net_events = 0;

    // ---- in the scene
    uint8_t is_own = 0;        // the viewed and steered boat (the scene's own_boat)
    int32_t tow_number = 0;    // list number (index + 1) of the boat it tows, 0 none

    // ---- collisions (check_collisions, interact_with)
    // The probes in world axes this frame.
    vec3 probe_world_point[boat_max_probes];
    vec3 probe_world_normal[boat_max_probes];
    // The surface normal (world axes) of each probe's last object hit.
    vec3 probe_hit_normal[boat_max_probes];
    // Hull contact per probe: the depth inside the other hull (m) of the
    // last contact, and whether the probe touched a hull this frame and the
    // frame before. Kept apart from probe_depth, the object clearance.
    float contact_depth[boat_max_probes] = {};
    uint8_t contact_now[boat_max_probes] = {};
    uint8_t contact_before[boat_max_probes] = {};
    // The probe whose ray goes next and when (tick_ms).
    int32_t next_probe = 0;
    uint32_t next_object_test_ms = 0;
    // The body's world position at the last collision step (the probes'
    // clearances shrink by the motion since); valid once set.
    vec3 last_body_position;
    uint8_t last_body_valid = 0;
    // Tow line: the line length taken at attachment (m) and the towed
    // boat's bow or stern point in its model axes.
    float tow_length = 0;
    vec3 tow_attachment;
    // The anchor's point on the ground and the mooring lines' fixed ends
    // (world axes), taken by update_anchor_point.
    vec3 anchor_point;
    vec3 mooring_fixed[4];

    // ---- load factor: the values set_load_factor scales
    float base_mass = 1000.0f, base_alt = 1.0f, base_righting_weight = 9810.0f;

    // ---- wakes and spray (update_wakes): the bow-wave distance and the
    // wake width (m, smoothed), the waterline layer of the hull profile,
    // whether the hull is in the water, and the wake source (world axes).
    float bow_wave_distance = 0, wake_width = 0;
    int32_t wake_layer = 0;
    uint8_t hull_in_water = 0;
    vec3 wake_source;
    // The boat's two wakes (narrow and wide kind); null until made.
    wake* wakes[2] = {};

    // Hull profile (compute_hull_profile): per horizontal layer from the box
    // bottom to its top, the foremost z, the aftmost z and the beam.
    float profile_bow[boat_profile_layers] = {};
    float profile_stern[boat_profile_layers] = {};
    float profile_beam[boat_profile_layers] = {};

    // Values derived after loading (derive_physics).
    uint8_t planing = 0;
    float hull_speed = 1.0f;            // m/s
    float rudder_lever = 1.0f;          // m
    float engine_lever = 1.0f;          // m, the hull width
    float centripetal_heel_lever = 1.0f, sail_heel_lever = 1.0f;  // m
    float righting_weight = 9810.0f;    // N
    float crew_weight = 735.75f;        // N
    float base_area = 1.0f;             // m^2, the hull's own windage
    float engine_forward_force = 0;     // N
    // Propeller pitch (m) that turns a throttle into a propeller spin rate:
    // the diameter of the first propeller model (the larger of its x and y
    // extents), at least 0.1 m; 1.0 for a boat without a propeller model.
    float prop_pitch = 1.0f;

    // ---- configuration file (boat.cfg)
    // Reads boat.cfg into the configuration block; false (configuration
    // kept) when it cannot be read, with what was wrong in problem.
    bool read_config(std::string_view path, std::string* problem = nullptr);
    // Writes the five dampening and stability values as the AutoSave block
    // of the boat's boat.cfg.
    bool autosave_dampening();

    // ---- side files of the boat folder
    bool read_lights();
    // Makes the lights from the coloured parts of the lights model and
    // writes lights.cfg.
    bool derive_lights(const light_model_part* parts, size_t part_count);
    bool write_lights();
    bool read_smokes();
    // Creates stores.cfg from the boat.cfg station when needed and reads
    // it. load_station is the step that loads one station's weapon; a
    // station whose load fails is left out and the later ones move up.
    using station_loader = std::function<bool(const weapon_station&, int slot)>;
    bool read_stores(const station_loader& load_station = nullptr);
    bool read_views();
    bool save_views();
    void remove_viewpoint(int i);

    // ---- loading
    // Loads the boat of folder "boats\<name>\" into the record (released
    // first). A boat that cannot be read is replaced by the first boat of
    // the catalogue (logged); when that fails too the record is left
    // released and the answer is false. keep_eye keeps the eye frame (and
    // the camera on it) across a reload.
    bool load(const char* boat_name, bool keep_eye);
    // The scene passes' drawing of the boat. render_hull draws the model
    // frame for one pass (0 every material subset, 1 the opaque ones, 2 the
    // translucent ones), holding the pass in boat_draw_pass meanwhile;
    // render_extras draws what belongs to the boat beyond its model (pass
    // non-zero in the main pass). boat_draw.cpp.
    void render_hull(int32_t pass);
    void render_extras(int32_t pass);
    // deck.x, else the strip of deck.cfg; false when neither exists.
    bool load_deck();
    // Chooses and loads the instrument panel set for the open panel number
    // (1 power, 2 compass, 3 sails, 4 dive; others load nothing). The
    // choice is kept in panel_file.
    void load_panel(int32_t open_panel);
    // (Re)creates the 15 sounds.
    void load_sounds();
    bool load_sound(const char* file, int slot, float min_distance);
    // Path resolvers: on success the name is replaced by the path found.
    // Models: "boats\<boat>\<name>", the same with "x", "models\<name>",
    // "models\<name>x". Sounds: "boats\<boat>\<name>", "sounds\<name>".
    bool find_model(std::string& file) const;
    bool find_sound(std::string& file) const;
    // Physical values that depend on the hull (after the hull is loaded).
    void derive_physics();
    // The 50-layer hull profile from the hull model.
    void compute_hull_profile();
    // Sail model sets for the side the wind comes from.
    void load_main_models();
    void load_jib_models();
    void load_spinnaker();
    // The boat's own light on the eye frame, while light_on.
    void update_light();
    // With "Use boat LOD": builds the far model when missing and loads it;
    // without: releases it.
    void reload_far_model();
    // Renders the five faces of the far model and writes "boat_1.x"; does
    // nothing when the boat folder holds it already. False when nothing
    // was made.
    bool build_far_model();

    // Frees everything loading made so that the record can be loaded
    // again; keep_eye keeps the eye frame (and the camera on it).
    void release(bool keep_eye);
    // Stops all motion at once.
    void halt();
    // The fastest this boat can go by its boat.cfg, m/s, with a margin for
    // the current, the wind and the sea: its engine against its hull's drag
    // (on foils with the lower drag), its sails at twice the strongest
    // wind, a flying boat's engine and dive against the wings' drag; at
    // least boat_min_speed_reach (a boat that is towed or drifts) and at most
    // boat_max_speed_reach. A stand-in for a boat this copy lacks reaches
    // boat_stand_in_speed_reach.
    float speed_reach() const;
    // A speed that came from outside (a peer's state, a cruise file) as
    // this boat can have it: within its reach, 0 when it is not a number.
    float speed_within_reach(float v) const;

    // ---- per-frame update
    // Advances the boat by one frame: environment, input, navigation, force
    // sum, one motion mode, moving parts, wakes, panel, track, weapon
    // stations, collisions. The scene calls it for every boat in list order
    // after the land has animated the boats' body floaters.
    void update();
    // Water level and clearance, gusting wind, apparent wind, water
    // pressure, leeway, control filters and attitude.
    void update_environment();
    // The motion mode this frame's state asks for.
    boat_motion motion_mode() const;
    // Engine, thrusters, ground friction and the forces of the last
    // collision step.
    void sum_forces();
    // The surface mode: the body floats by itself; sail and hull forces,
    // sail trim and the planar integration move it.
    void move_floating();
    void compute_sail_forces();
    void compute_hull_forces();
    void trim_sails();
    void integrate_surface();
    // The other motion modes.
    void move_capsizing();
    void move_sinking();
    void move_diving();
    void move_flying();
    // Capsizes the boat, or, while it is capsizing, rights it again.
    void capsize();
    // Submerges the boat: it dives (with elevators) or sinks. Its weapons stop.
    void start_sinking();
    // Surfaces a submerged boat (halt), else starts sinking.
    void toggle_submerged();
    // A dive command: the ballast rate and the time it was given.
    void command_ballast(float rate);
    // The pilot works the ballast: the rate becomes rate (held within
    // -1 flood .. 1 blow), the tank level shows on the status line, a
    // diving boat that floods goes under, and the command's time is now.
    // work_ballast moves the rate by a step (the keys and the controller's
    // buttons), set_ballast sets it (the air valve and the controller's
    // "Ballast Pressure" axis).
    void set_ballast(float rate);
    void work_ballast(float by);
    // Helms, rudders, elevators or doors and propellers follow the controls.
    void animate_parts();
    // The autopilot's rudder command: heading hold or the route, the wind
    // and the land kept clear; waypoints passed and the route finished.
    void navigate();

    // ---- weapon stations (1 .. store_count, stations[s - 1])
    // The weapon of the current station; null without one.
    weapon* current_station_weapon() const;
    void set_station_target(frame* target, bool start);
    frame* current_station_target() const;
    void fire_station();
    void update_stations();
    void select_next_station(bool skip_none);
    void stop_weapons();
    void sound_horn();
    // The body's map position (cells): x / cell size + centre column,
    // z / cell size + centre row.
    void map_position(float* column, float* row) const;
    // Extends the track with the boat's map position.
    void record_track();
    // Restarts the track at the boat's map position (one point).
    void reset_track();

    // ---- pilot input
    // A key message (a Windows key code) of the own boat: the key commands
    // act on key-down only; Shift and Ctrl are read as they stood when the
    // message was made.
    void on_key(uint32_t message, uintptr_t key);
    // One of the boat's key commands (the key table's boat rows), however
    // it was asked for: a key, a panel switch.
    void run_command(key_command command);
    // What a switch of the instrument panel does (codes 13 air valve, 14
    // auto pilot, 15 auto sail, 19 anchor, 20 dock, 35 light): the matching
    // key command.
    void panel_command(int32_t code);
    // The mouse-drag input of the frame: the drag kind (mouse_mode) or the
    // pressed instrument (mouse_instrument) turns the mouse's steering
    // values into control values.
    void apply_mouse_input();
    // The game controllers' axis functions of the frame drive the boat's
    // controls (while "Joystick Enabled" is on): rudder, elevator, the
    // throttles, the sheets, the thrusters and the ballast. A function the
    // mouse drives this frame has had its activity flag cleared.
    void apply_joystick_input();
    // A button press over the 3D view at (x, y) with the message's button
    // flags: true when the boat took it (a helm, rudder, sail or panel
    // control starts a drag).
    bool on_mouse(int32_t x, int32_t y, uint32_t flags);
    // Ends a drag: both selectors cleared, the panels' drags released, the
    // arrow cursor back.
    void release_mouse();
    // A peer's boat sails at the speed and heading of the state it sent,
    // stepping to its position (set there at once when it jumped further
    // than it could sail), and takes its controls, switches and events;
    // past the animation end time the animation word and the state are
    // cleared.
    void follow_remote_state();
    // After the motion step: a peer's boat keeps the sender's speed and
    // heading (its own forces do not change them) and takes its share of
    // the step toward the latest state's position.
    void hold_remote_motion();
    // The pilot figures follow the controls they are bound to.
    void animate_pilot();
    // Moves the eye to viewpoint i (0 <= i < view_count; others do nothing).
    void goto_viewpoint(int32_t i);
    // The own boat only, while fewer than 15 exist: appends the eye's
    // current local position as a viewpoint.
    void add_viewpoint();

    // ---- interactions, collisions, tow line and anchor (boat_interact.cpp)
    // One ordered pair of the scene's pair step: the wind shadow the other
    // boat casts on this one, the collision-course horn and hull contact
    // (this boat's probes in the other's hull box).
    void interact_with(boat& other);
    // The last step of the update: probes to world axes, object rays, and
    // the frame's force points (objects, tow line, anchor, mooring lines).
    void check_collisions();
    // Takes other in tow (nothing at 1,000 m or more), or, when the boat
    // tows already or other is null, releases the tow line.
    void toggle_tow_line(boat* other);
    // The anchor point or the mooring lines' fixed ends, after the anchored
    // or docked byte changed.
    void update_anchor_point();
    // Appends a force point (world axes); beyond 24 it is dropped. False
    // when it was dropped.
    bool add_force_point(const vec3& position, const vec3& force);
    // The world moved by d (the map origin moved): every point the boat
    // keeps in world axes moves with it (anchor point, mooring ends, rope
    // ends, force points, probes, the last collision step's position, the
    // wake source, the stations' shells), so that nothing it holds seems to
    // have jumped.
    void shift_world_points(const vec3& d);
    // The tow, bow and stern points in the model frame's axes, at the deck's
    // height held within the hull box.
    vec3 bow_point() const;
    vec3 stern_point() const;

    // ---- sounds, wakes (boat_sounds.cpp)
    // Starts, stops and tunes the 15 sounds from the boat's state.
    void update_sounds();
    // The master volumes on the 15 sounds and the stations' sounds.
    void set_sound_volume();
    // The wakes' source, width and in-water flag from the hull profile at
    // the waterline; then the spray (update_spray).
    void update_wakes();
    // With "Show particles": the bow spray above water, the propellers'
    // bubbles under it.
    void update_spray();

    // ---- small services
    // f clamped to 0.5..2.5 (a value that is not finite keeps the load):
    // mass, ride height and righting weight follow.
    void set_load_factor(float f);
    // The boat's place in the scene's list; the stations follow it.
    void set_index(int32_t i);
    // Points the panel's 37 value sources at this boat's fields; null does
    // nothing.
    void bind_panel_values(panel_value_slots* slots) const;

    // ---- sail set
    void set_jib_fraction(float f);
    void set_main_fraction(float f);
    void reef_jib();
    void reef_main();
    void unreef_jib();
    void unreef_main();

    // The folder file "boats\<name>\<file>"; empty (and logged) when the
    // boat's name is not a safe folder name.
    std::string folder_file(std::string_view file) const;

private:
    void set_config_defaults();
    void take_down_jib();
    void take_down_main();
    void hoist_jib();
    void hoist_main();
};

// The panels' press tests that boat::on_mouse asks (null: no panel takes a
// press): the open panel set, and the boat's own cockpit panel. Each answers
// whether it took the press at (x, y) and then writes the pressed
// instrument's identifier. The cockpit panels set them.
extern bool (*open_panel_click)(int32_t x, int32_t y, int32_t* instrument);
extern bool (*boat_panel_click)(boat& b, int32_t x, int32_t y, int32_t* instrument);
// Ends the press of the open panel set (boat::release_mouse calls it while a
// panel set is open; null: nothing to end).
extern void (*open_panel_reset)();
// Loads a panel set file into the open panel set: boat::load_panel hands it
// the file it chose (null: the choice is only kept in panel_file). The scene
// sets it to its panel set loader.
extern bool (*open_panel_load)(const char* path);
// The open instrument panel set: 0 none, 1 power, 2 compass, 3 sails, 4 dive.
extern int32_t open_panel;
// The boat with list number n (1-based, as tow lines name the boat they
// tow), or null when the list holds none there. The scene sets it to its
// boat list when it is constructed; null: no boat is listed.
extern boat* (*listed_boat)(int32_t number);

// -1 for a negative x, else 1.
float sign_of(float x);

// The navigation line: the second status line, where the own boat's
// waypoints and the end of its route show ("Waypoint A", "Destination
// reached"). Written by the boats, shown by the windows.
constexpr int navigation_text_size = 64;
extern char navigation_text[navigation_text_size];

// Scale of positions in boat-folder files: the world scale factor while
// "Realistic boat scale" is on, else 1.
float boat_file_scale();

// The data sheet shown beside the boat list: the boat name with its caption,
// the boat.cfg length, mass and power, then the boat's description file.
void write_boat_spec(const char* boat_name, char* out, size_t capacity);

// Track files "%s.pt%d" beside a cruise.
bool load_track_file(boat& b, std::string_view path);
// The same from a track file's text already read (name: for the log).
void load_track_text(boat& b, std::string_view text, std::string_view name);
bool save_track_file(const boat& b, std::string_view path);
// The text save_track_file writes.
std::string track_file_text(const boat& b);
