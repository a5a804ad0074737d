#pragma once
#include <cstdint>
#include <string_view>

#include "devices/sound.h"
#include "platform/math3d.h"
#include "plugins/animal/animal_motion.h"

class frame;
class mesh;
class SHierarchy;

// One wild animal of the scene (a bird, a fish, a dolphin): its folder's
// model, call and motion parameters ("animals\<name>\animal.cfg"), and
// optionally the folder's motion library (QX_ANIMAL_LIBRARY_FILE), which
// then moves it through the shared animal_motion record. Without a library
// the built-in motion moves it. Either keeps it inside a square of half-side
// rmax around the camera.
//
// The scene owns up to 64 animals; it makes them through make_animal, loads
// them, updates them every frame, updates their sound every 100 ms and
// deletes one whose remove request (`dead`) is set.
class animal {
public:
    animal();
    // Runs release.
    virtual ~animal();
    animal(const animal&) = delete;
    animal& operator=(const animal&) = delete;

    // Releases what the animal held, takes name (when not null) as its
    // folder, reads animal.cfg, draws its random start values, loads the
    // model, the call and the library. True when animal.cfg exists and a
    // model loaded. A name that is not a plain folder name is refused (false).
    virtual bool load(const char* name);
    // One frame of motion: the library's, else the built-in one.
    virtual void update();
    // The call's 3D position and velocity, relative to the camera.
    virtual void update_sound();
    // Frees the models, the call and the library.
    void release();
    // Two-pose model: the display mesh's positions become w x pose 1 +
    // (1 - w) x pose 2, over the smallest vertex count of the three.
    void blend_poses(float w);

    // ---- Fields (defaults as animal.cfg leaves them) ----
    float pitch = 0.0f, heading = 0.0f, roll = 0.0f;  // built-in motion, rad
    float ground_height = 0.0f;   // terrain above the water under it, less the model's lowest point
    vec3 to_camera;               // from the animal to the camera
    mesh* display_mesh = nullptr; // two-pose model: the drawn mesh, child of body
    mesh* pose1 = nullptr;        // animal1.x, unattached
    mesh* pose2 = nullptr;        // animal2.x, unattached
    SHierarchy* animation = nullptr;  // animal_a.x, child of body
    frame* body = nullptr;        // the root frame, registered with the land
    sound_buffer* sound = nullptr;    // animal.wav (its own 3D position)
    uint8_t night = 1;            // [night]: keeps moving at night and in precipitation
    uint8_t underwater = 1;       // max_alt < 0
    uint8_t airborne = 0;
    uint8_t over_land = 0;
    uint8_t too_low = 0;
    uint8_t dead = 0;             // the remove request: the scene deletes it
    uint8_t two_pose = 0;         // the three meshes loaded
    uint8_t resting = 0;          // rested in the last built-in update
    char name[40] = {};           // folder under "animals\"
    float fps = 1.0f;
    float speed = 10.0f;
    float homing_gain = 0.0f;
    float homing_constant = 0.25f;
    float turn_rate = 0.0f;       // rad per update
    float altitude = 75.0f;       // above the sea level
    float change_timer = 10.0f;
    float change_time = 10.0f;
    float min_alt = 75.0f, max_alt = 75.0f;
    float min_vel = 5.0f, max_vel = 5.0f;
    float min_angle_flap = 0.01f;
    float rmin = 100.0f;
    float rmax = 500.0f;
    float flap_phase = 0.0f;      // rad (two poses) or animation time (hierarchy)
    float distance = 0.0f;        // horizontal distance to the camera
    void* library = nullptr;
    animal_motion* motion = nullptr;  // owned by the library
    create_animal_fn create_fn = nullptr;
    delete_animal_fn delete_fn = nullptr;
    update_animal_fn update_fn = nullptr;

private:
    void bind_library();
    void update_plugin();
    void update_builtin();
    // The model's lowest point and top above the root frame (m).
    float model_low_ = 0.0f;
    float model_top_ = 0.0f;
};

// Makes a new, unloaded animal (the scene's list uses it; a test may put its
// own maker in its place).
using animal_maker = animal* (*)();
animal* new_animal();
extern animal_maker make_animal;

// Brings an angle back toward -pi..pi by one turn at most.
float wrap_angle(float a);

// Reads an animal.cfg text into a's fields (records "<number> <key>", keys
// with their brackets, case exact; unknown keys skipped; stops at the end or
// at a "0" without a key). Values that are not finite numbers and a
// non-positive [rmax] are skipped with a log line. Returns the records read.
int32_t read_animal_cfg(std::string_view text, animal& a, const char* path);

// The flap blend weight of animation frame phi: (1 - sin phi) / 2.
float pose_weight(float phi);
