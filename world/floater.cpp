/*
 * Moves a frame like a buoyant box on the sea. Each animate samples the ground and sea heights
 * under the four lower corners of the bounding box, plus two mid-side points in six-point mode. It
 * then runs at most one of the floating, grounded or free-fall steps, chosen from the free,
 * in_water and ground_contact flags, adds the current's drift when set and refreshes the
 * transform. compute_hull runs lazily from the first sample. sample must run before each step,
 * since the steps read the corner arrays, righting_factor and max_immersion it fills.
 */
#include "world/floater.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/clock.h"

// The scene hands the floaters its surroundings: the sea heights of
// get_sea_height (world/sea_access.h: the sea's wave field, tide included),
// the ground heights of get_elevation (land::height_at of the scene's land)
// and the weather's current vector (x = sin(direction) x speed,
// z = cos(direction) x speed). Until the scene sets them, floaters keep
// still.
floater_surroundings* floater::surroundings = nullptr;

namespace {

constexpr float gravity = 9.81f;
// The largest heave acceleration either way (m/s^2).
constexpr float max_heave = 50.0f;

float clampf(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

}  // namespace

floater::~floater() {
    release();
}

plat::result create_floater(frame* parent, floater** out) {
    return make_frame(parent, out);
}

void floater::compute_hull() {
    // Extents floor at 1 m and depth at 0.5 m, keeping every later division off zero.
    x_extent = std::max(box_max.x - box_min.x, 1.0f);
    y_extent = std::max(box_max.y - box_min.y, 1.0f);
    z_extent = std::max(box_max.z - box_min.z, 1.0f);
    hull_depth = std::max(clearance, 0.5f);
    if (!six_point) {
        // Without six points, mass follows the box: a 4 x 2 m footprint at depth 1 gives 8000.
        mass = hull_depth * 1000.0f * x_extent * z_extent;
    } else {
        // With six points, the given mass stays and the depth rises until the footprint carries
        // it, capped at 0.15 x the x extent: x 10, z 3 and mass 60000 give 2, which is capped to
        // 1.5.
        hull_depth = std::max(hull_depth, mass / (x_extent * 1000.0f * z_extent));
        hull_depth = std::min(hull_depth, 0.15f * x_extent);
    }
    heave_stiffness = gravity / hull_depth;
    buoyancy = heave_stiffness * mass;
    pitch_inertia = inertia_2 = mass * 0.25f * z_extent * z_extent;
    roll_inertia = mass * 0.25f * x_extent * x_extent;
    hull_computed = 1;
}

void floater::sample() {
    if (!hull_computed)
        compute_hull();
    // A negative clearance becomes a sample drop of twice its size and is made positive, so this
    // runs only once.
    if (clearance < 0) {
        sample_drop = -2.0f * clearance;
        clearance = -clearance;
    }
    const float y0 = box_min.y - sample_drop;
    const vec3 local_corner[4] = {{box_min.x, y0, box_min.z},
                                  {box_max.x, y0, box_min.z},
                                  {box_max.x, y0, box_max.z},
                                  {box_min.x, y0, box_max.z}};
    // Corners 0 and 1 lie at min z, 2 and 3 at max z; 0 and 3 lie at min x.
    for (int i = 0; i < 4; ++i) {
        corner_points[i] = vec3_transform_coord(local_corner[i], world);
        corner_terrain[i] = surroundings->ground_height(corner_points[i].x, corner_points[i].z);
        corner_water[i] = surroundings->sea_height(corner_points[i].x, corner_points[i].z);
    }
    if (six_point) {
        const vec3 ends[2] = {{box_min.x, y0, 0.0f}, {box_max.x, y0, 0.0f}};
        for (int i = 0; i < 2; ++i) {
            extra_points[i] = vec3_transform_coord(ends[i], world);
            extra_terrain[i] = surroundings->ground_height(extra_points[i].x, extra_points[i].z);
            extra_water[i] = surroundings->sea_height(extra_points[i].x, extra_points[i].z);
        }
    }
    const float* t = corner_terrain;
    const float* w = corner_water;
    const vec3* c = corner_points;
    // An end touches when its pair's summed height passes its corners' summed height, that is, on
    // the pair's average.
    const bool ground_max_z = t[2] + t[3] > c[2].y + c[3].y;
    const bool ground_min_z = t[0] + t[1] > c[0].y + c[1].y;
    const bool water_max_z = w[2] + w[3] > c[2].y + c[3].y;
    const bool water_min_z = w[0] + w[1] > c[0].y + c[1].y;
    ground_contact = (ground_max_z || ground_min_z) ? 1 : 0;
    in_water = (water_max_z || water_min_z) ? 1 : 0;
    corner_flags[0] = ground_min_z;
    corner_flags[1] = ground_max_z;
    corner_flags[2] = water_min_z;
    corner_flags[3] = water_max_z;

    pitch_slope = ((w[2] + w[3] - w[0] - w[1]) * 0.5f) / z_extent;
    roll_slope = ((w[1] + w[2] - w[3] - w[0]) * 0.5f) / x_extent;
    // Uses the y row's y component, so righting is a quarter of buoyancy when upright and fades to
    // 0 on the side.
    righting_factor = std::fabs(local.m[1][1]) * 0.25f * buoyancy;
    max_immersion = 6.0f * hull_depth + clearance;
}

float damped_rate_step(float rate, float acceleration, float quadratic, float linear, float dt) {
    // The divisor is at least 1: rate 2, acceleration 0, quadratic 5 and dt 0.1 give 2 / (1 + 1) =
    // 1.
    const float step = std::max(dt, 0.0f);
    return (rate + acceleration * step) / (1.0f + std::max(quadratic * std::fabs(rate) + linear, 0.0f) * step);
}

void floater::rotate_by_rates(float dt) {
    vec3 pos = local_position();
    local = mat4_rotation_yaw_pitch_roll(yaw_rate * dt, pitch_rate * dt, roll_rate * dt) * local;
    local.m[3][0] = pos.x;
    local.m[3][1] = pos.y;
    local.m[3][2] = pos.z;
}

void floater::free_fall(float dt) {
    vertical_speed -= gravity * dt;
    heave_force = -gravity;
    local.m[3][1] += vertical_speed * dt;
    // Rates lose 2 x dt of themselves per step, which is 10% at dt 0.05.
    pitch_rate -= pitch_rate * 2.0f * dt;
    yaw_rate -= yaw_rate * 2.0f * dt;
    roll_rate -= roll_rate * 2.0f * dt;
    rotate_by_rates(dt);
}

void floater::grounded(float dt) {
    float i[4];
    float sum_t = 0, sum_y = 0;
    for (int k = 0; k < 4; ++k) {
        i[k] = clampf(corner_terrain[k] - corner_points[k].y, 0.0f, max_immersion);
        corner_immersion[k] = i[k];
        sum_t += corner_terrain[k];
        sum_y += corner_points[k].y;
    }
    // The spring term below is floored at 0, so ground only ever pushes up.
    mean_depth = (sum_t - sum_y) / 4.0f;
    // The whole heave, damping included, stays within the bound.
    heave_force = clampf(clampf(heave_stiffness * mean_depth, 0.0f, max_heave) - heave_damping * vertical_speed,
                         -max_heave, max_heave);
    vertical_speed += heave_force * dt;
    local.m[3][1] += vertical_speed * dt;

    // Torques compare the min-z pair with the max-z pair, and the max-x corners (1, 2) with the
    // min-x ones (0, 3); there is no linear damping here.
    pitch_torque = ((i[0] + i[1]) * 0.5f - (i[3] + i[2]) * 0.5f) * righting_factor * z_extent;
    roll_torque = ((i[1] + i[2]) * 0.5f - (i[0] + i[3]) * 0.5f) * righting_factor * x_extent;
    pitch_rate = damped_rate_step(pitch_rate, (pitch_torque + external_pitch_torque) / pitch_inertia, pitch_damping,
                                  0.0f, dt);
    roll_rate = damped_rate_step(roll_rate, (roll_torque + external_roll_torque) / roll_inertia, roll_damping, 0.0f,
                                 dt);
    rotate_by_rates(dt);
}

void floater::floating(float dt, float sim_dt) {
    float w[6], y[6];
    int n = 4;
    for (int k = 0; k < 4; ++k) {
        // The level is the higher of the sea and ground plus clearance, so in shallows the floater
        // rests at clearance above the bed.
        w[k] = std::max(corner_water[k], corner_terrain[k] + clearance);
        y[k] = corner_points[k].y;
    }
    if (six_point) {
        for (int k = 0; k < 2; ++k) {
            w[4 + k] = std::max(extra_water[k], extra_terrain[k] + clearance);
            y[4 + k] = extra_points[k].y;
        }
        n = 6;
    }
    float sum = 0;
    for (int k = 0; k < n; ++k)
        sum += w[k] - y[k];
    // Depth and immersions are averaged with last frame's values: previous 0, water 1.2 m above
    // the points and clearance 1 give 0.1.
    mean_depth = (sum / static_cast<float>(n) - clearance + mean_depth) * 0.5f;
    float* im = corner_immersion;
    for (int k = 0; k < n; ++k)
        im[k] = (clampf(w[k] - y[k], 0.0f, max_immersion) + im[k]) * 0.5f;
    const float min_z_pair = (im[0] + im[1]) * 0.5f;
    const float max_z_pair = (im[3] + im[2]) * 0.5f;
    // Points 4 and 5 are the min-x and max-x ends at z = 0.
    const float max_x_side = six_point ? (im[1] + im[2] + im[5]) / 3.0f : (im[1] + im[2]) * 0.5f;
    const float min_x_side = six_point ? (im[0] + im[3] + im[4]) / 3.0f : (im[0] + im[3]) * 0.5f;

    // Set when the max-z pair lies, on average, more than clearance plus twice the hull depth
    // below the water.
    wave_impact = 2.0f * hull_depth < ((w[3] + w[2] - y[3] - y[2]) * 0.5f - clearance) ? 1 : 0;

    heave_force = clampf(clampf(heave_stiffness * mean_depth, -max_heave, max_heave) - heave_damping * vertical_speed,
                         -max_heave, max_heave);
    vertical_speed += heave_force * dt;
    local.m[3][1] += vertical_speed * dt;

    pitch_torque = (min_z_pair - max_z_pair) * 0.5f * righting_factor * z_extent;
    roll_torque = (max_x_side - min_x_side) * 0.5f * righting_factor * x_extent;
    pitch_rate = damped_rate_step(pitch_rate, (pitch_torque + external_pitch_torque) / pitch_inertia, pitch_damping,
                                  0.2f, dt);
    roll_rate = damped_rate_step(roll_rate, (roll_torque + external_roll_torque) / roll_inertia, roll_damping, 0.2f,
                                 dt);

    vec3 pos = local_position();
    // Roll and pitch apply before local, and yaw applies after it over sim_dt; the position is
    // then written back.
    local = mat4_rotation_z(roll_rate * dt) * mat4_rotation_x(pitch_rate * dt) * local *
            mat4_rotation_y(yaw_rate * sim_dt);
    local.m[3][0] = pos.x;
    local.m[3][1] = pos.y;
    local.m[3][2] = pos.z;
}

void floater::animate() {
    if (!enabled)
        return;
    if ((in_range || six_point || always_active) && surroundings != nullptr) {
        const float dt = smoothed_step;
        sample();
        // A floater with free cleared moves only on ground contact. A free one in water floats
        // even when on ground, since the level is raised to ground plus clearance.
        if (!free) {
            if (ground_contact)
                grounded(dt);
        } else if (!in_water) {
            if (ground_contact)
                grounded(dt);
            else
                free_fall(dt);
        } else {
            floating(dt, sim_step);
        }
        // Drift applies only while afloat and clear of the ground.
        if (drift && in_water && !ground_contact) {
            float cx = 0, cz = 0;
            surroundings->current(&cx, &cz);
            local.m[3][0] += sim_step * cx;
            local.m[3][2] += sim_step * cz;
        }
        update_transform();
    }
    frame::animate();
}
