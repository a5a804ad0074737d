#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/math3d.h"
#include "platform/result.h"

// What a floater samples around it: the ground (land or sea bed) height and
// the sea surface height at a world x/z, and the water current.
class floater_surroundings {
public:
    virtual ~floater_surroundings() = default;
    // Ground or sea-bed height (m) at a world position.
    virtual float ground_height(float x, float z) = 0;
    // Sea surface height (m) at a world position, waves and tide included.
    virtual float sea_height(float x, float z) = 0;
    // The water current vector (m/s) along world x and z.
    virtual void current(float* x, float* z) = 0;
};

// A frame that rides the sea by itself: it samples the water and the
// terrain under the four lower corners of its bounding box every frame and
// heaves, pitches and rolls like a buoyant box. Buoys, floating scenery
// objects, floating beacon mounts and each boat's body frame are floaters.
class floater : public frame {
public:
    floater() = default;
    ~floater() override;

    // The surroundings every floater samples; without them floaters keep
    // still (only the frame's own motion runs).
    static floater_surroundings* surroundings;

    // Extents, hull depth, mass, stiffness and inertias from the bounding
    // box; runs once, on the first sampling.
    void compute_hull();
    // The per-frame step: sampling and the floating, grounded or free-fall
    // model, then the frame's own animation.
    void animate() override;

    float clearance = 1.0f;
    float hull_depth = 1.0f;
    float max_immersion = 6.0f;
    float pitch_damping = 5.0f, heave_damping = 5.0f, roll_damping = 5.0f;
    uint8_t hull_computed = 0;
    uint8_t six_point = 0;
    // Samples and moves whether or not the camera's range takes it in, as a
    // boat's body does: how a boat floats must not depend on what the fog
    // lets the camera see.
    uint8_t always_active = 0;
    uint8_t free = 1;
    uint8_t drift = 0;
    uint8_t ground_contact = 0;
    uint8_t in_water = 1;
    uint8_t wave_impact = 0;
    uint8_t corner_flags[4] = {};
    vec3 corner_points[4];
    float corner_water[4] = {}, corner_terrain[4] = {};
    vec3 extra_points[2];
    float extra_water[2] = {}, extra_terrain[2] = {};
    float corner_immersion[6] = {};
    float mean_depth = 0;
    float pitch_torque = 0, roll_torque = 0;
    float righting_factor = 0;
    float pitch_slope = 0, roll_slope = 0;
    float x_extent = 1.0f, y_extent = 1.0f, z_extent = 1.0f;
    float vertical_speed = 0;
    float heave_force = 0;
    float pitch_rate = 0, yaw_rate = 0, roll_rate = 0;
    float external_pitch_torque = 0, external_roll_torque = 0;
    float buoyancy = 0;
    float mass = 1000.0f;
    float heave_stiffness = 1.0f;
    float pitch_inertia = 1000.0f, inertia_2 = 1000.0f, roll_inertia = 1000.0f;

    // How far below the box the sample points lie: twice the size of a
    // clearance that was given negative.
    float sample_drop = 0;

private:
    void sample();
    void free_fall(float dt);
    void grounded(float dt);
    void floating(float dt, float sim_dt);
    void rotate_by_rates(float dt);
};

// Makes a floater, owned, attached to parent when one is given.
// plat::ok, or plat::e_fail when allocation fails (*out is then null).
plat::result create_floater(frame* parent, floater** out);

// One step of a turning rate (rad/s) under an acceleration and a damping
// that grows with the rate: quadratic x |rate| + linear, per second. The
// damping acts on the rate at the end of the step, so a fast turn or a long
// step (a slow frame's 100 ms) only slows the body down. Taken at the start
// of the step, it would fling the body the other way ever faster once
// damping x step passed 2.
float damped_rate_step(float rate, float acceleration, float quadratic, float linear, float dt);
