#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/sound.h"
#include "platform/math3d.h"

// A gun, launcher or flame thrower mounted at one weapon station of a boat,
// described by its folder "weapons\<name>\": weapon.cfg, the four models
// base.x, turret.x, barrel.x and shell.x, and up to three sounds.

class frame;
class light;
class mesh;
class sprinkle;

constexpr int weapon_sound_count = 3;
constexpr int weapon_config_values = 18;
// The sounds of a weapon, by slot.
extern const char* const weapon_sound_files[weapon_sound_count];  // "fire.wav", "flight.wav", "explode.wav"
extern const float weapon_sound_min_distance[weapon_sound_count]; // 100, 100, 250

// One sound of a weapon: the file it was found under, the minimum distance
// of its 3D control and its buffer (null without a sound device), which the
// weapon releases.
struct weapon_sound {
    std::string file;  // resolved path; empty while the slot is silent
    float min_distance = 0;
    sound_buffer* buffer = nullptr;
};

class weapon {
public:
    weapon();
    virtual ~weapon();
    weapon(const weapon&) = delete;
    weapon& operator=(const weapon&) = delete;

    // Reads "weapons\<name>\weapon.cfg": eighteen values, each followed by
    // a label to the end of its line. Values missing at the end keep their
    // defaults; a value that is not a finite number keeps its default and
    // is logged. False when the file cannot be opened or read.
    bool load_config();
    // Loads everything under the owner frame; false without an owner or
    // without weapon.cfg (nothing is made then).
    bool load(frame* owner_frame);
    // Frees models, sounds and emitters.
    void release();
    // The first of "weapons\<name>\<file>", "weapons\<name>\sounds\<file>"
    // and "sounds\<file>" that exists replaces file; false when none does.
    bool find_sound(std::string& file) const;
    // Finds the file and sets up the slot with its minimum distance; a file
    // that cannot be loaded logs "Failed to load <file>" and leaves the
    // slot silent.
    bool load_sound(const char* file, int slot, float min_distance);
    // All three sounds take the effects volume.
    void set_volume();

    // ---- Aiming, firing and travel ----
    // The target yaw and pitch toward the target (nothing without one);
    // with correct, an unguided weapon also takes the miss of its last
    // shell into account. While the time is frozen (time scale 0 or less)
    // the previous targets stay.
    void update(bool correct);
    // Launches a shell or starts the flame; nothing while a shell is out.
    // extra_speed (m/s) adds to the muzzle speed (the boat's own speed).
    void fire(float extra_speed);
    // Turret and barrel stand at yaw and pitch (rad) at once, and stay
    // there: a peer's weapon as its owner aimed it when it fired. Values
    // that are not finite are ignored.
    void set_aim(float yaw, float pitch);
    // Per frame: the turret and barrel slew, then the flame or shell step.
    void step();
    void step_shell();
    void step_flame();
    // The three sounds take their 3D positions (relative to the camera
    // position) and velocities.
    void update_sound();

    // The folder file "weapons\<name>\<file>"; empty (logged) when the name
    // is not a folder name.
    std::string folder_file(std::string_view file) const;

    // ---- Fields ----
    // The effects, registered with the land while the weapon is loaded
    // (owned; null without a weapon loaded or when one cannot be made).
    sprinkle* trail = nullptr;   // the shell's smoke trail, or the flame
    sprinkle* impact = nullptr;  // the explosion or the splash at the impact
    vec3 aim_offset;
    vec3 impact_point;
    // Where the shell was at the last step (valid after its first step):
    // a splash lands where the path between the two steps meets the water.
    vec3 last_shell_position;
    uint8_t shell_stepped = 0;
    vec3 mount_position;  // base position in the owner frame
    vec3 muzzle_offset;   // shell start point in the barrel's axes (m)
    light* flame_light = nullptr;
    light* flash_light = nullptr;
    mesh* base = nullptr;    // under the owner frame
    mesh* turret = nullptr;  // under the base
    mesh* barrel = nullptr;  // under the turret
    mesh* shell = nullptr;   // under the barrel (detached for a flame weapon)
    frame* target = nullptr;
    weapon_sound sounds[weapon_sound_count];
    const int32_t* owner_index = nullptr;  // the owning boat's place in the scene
    uint8_t flame_weapon = 0;
    uint8_t guided = 0;
    uint8_t fixed_turret = 0;
    uint8_t fixed_barrel = 0;
    uint8_t surface_weapon = 1;  // the shell belongs above water (0: below)
    uint8_t launched = 0, impact_shown = 0, flaming = 0;
    uint8_t timed_out = 0, splashed = 0, hit_ground = 0, hit_object = 0;
    int32_t hit_counter = 0;
    char name[40] = {};
    float drag_factor = 0, drag_force = 0;
    vec3 velocity;
    float shell_heading = 0, shell_pitch = 0;
    float yaw_error = 0, pitch_error = 0;
    float travel_time = 0;
    float light_timer = 0;
    float speed = 0;
    float turret_yaw = 0, barrel_pitch = 0;
    float target_yaw = 0, target_pitch = 0;
    float mass = 10.0f;
    float muzzle_speed = 50.0f;
    float drag_coefficient = 0.01f;
    float area = 1.0f;
    float thrust = 0;
    float propulsion_time = 0;
    float max_travel_time = 5.0f;
    float flame_rate = 0;  // particles a second; above 0 a flame weapon
    float flame_spread = 0.5f;

    frame* owner = nullptr;  // the frame the base hangs under (the boat's model frame)

private:
    void set_config_defaults();
    // The flame's flying particles meet what they reach: an object or a
    // boat (a hit, the particle sticks), the water (it floats) or the
    // ground (it lies there).
    void burn_particles();
};

// Milliseconds between two flame particles at a rate (particles a second):
// whole milliseconds, at least 1.
int32_t flame_interval_ms(float rate);
