#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/text.h"
#include "state/program_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/frame.h"
#include "world/floater.h"

// The motion modes besides the surface mode: capsizing, sinking, diving and
// flying; the state changes between them (capsize and reset, start sinking,
// dive commands) and the moving parts that follow the controls after every
// mode.

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 2.0f * pi;
constexpr float gravity = 9.81f;
constexpr float max_acceleration = 9.81f;
// A dive command acts this long; then the ballast rate runs down.
constexpr int32_t ballast_hold_ms = 200;

float wrap_angle(float a) {
    if (!std::isfinite(a))
        return 0.0f;
    a = std::remainder(a, two_pi);
    return a;
}

float clip_acceleration(float a) {
    if (std::isnan(a))
        return 0.0f;
    return std::clamp(a, -max_acceleration, max_acceleration);
}

// x loses the fraction f of itself.
void decay(float& x, float f) { x -= x * f; }

// Premultiplies the frame's local matrix (a turn about its own axes),
// keeping its position.
void turn_local(frame* f, const mat4& r) {
    const vec3 pos = f->local_position();
    f->local = r * f->local;
    f->local.m[3][0] = pos.x;
    f->local.m[3][1] = pos.y;
    f->local.m[3][2] = pos.z;
    f->update_transform();
}

}  // namespace

// ---------------------------------------------------------------- capsizing

void boat::capsize() {
    if (!capsized) {
        capsize_roll = roll;
        capsized = 1;
        capsize_target_roll = roll > 0.0f ? pi : -pi;
        sound_play_from_start(sounds[sound_capsize].buffer);
        plat::copy_bounded(status_text, "Boat is capsizing !");
    } else {
        capsized = 0;
        plat::copy_bounded(status_text, "Boat is reset");
        if (model_frame)
            model_frame->set_orientation(0, 0, 0);
        // The floater samples from the box again, not from below it.
        if (body_frame)
            body_frame->sample_drop = 0;
    }
}

void boat::move_capsizing() {
    if (body_frame)
        body_frame->free = 1;
    if (eye_frame)
        eye_frame->upright = options.realistic_pilot_view != 0;
    vertical_speed = 0;
    buoyancy_trim = 0;

    // The hull rolls towards its beam ends and over, the closer the slower.
    const float d = wrap_angle(capsize_target_roll - roll);
    capsize_roll += d * sim_step / std::max(hull_size, 1.0f);
    if (model_frame)
        model_frame->set_orientation(0, 0, -capsize_roll);

    decay(speed, smoothed_step);
    decay(throttle, smoothed_step);
    decay(lateral_speed, smoothed_step);

    if (body_frame && body_frame->in_water) {
        // Upside down the ride height turns negative: the floater then
        // samples below the box.
        body_frame->clearance = std::cos(roll) * boat_alt;
        body_frame->set_velocity(lateral_speed, 0, speed);
        decay(body_frame->yaw_rate, smoothed_step);
        yaw_rate = body_frame->yaw_rate;
    }
}

// ---------------------------------------------------------------- sinking

void boat::start_sinking() {
    if (!submerged) {
        heel_side = pitch > 0.0f ? 1.0f : -1.0f;
        auto_pilot = 0;
        auto_sail = 0;
        submerged = 1;
        if (model_frame)
            model_frame->set_orientation(0, 0, 0);
        if (body_frame)
            body_frame->set_orientation(heading, -pitch, -roll);
        sound_play_from_start(sounds[sound_dive].buffer);
    }
    stop_weapons();
}

void boat::toggle_submerged() {
    if (submerged)
        halt();
    else
        start_sinking();
}

void boat::move_sinking() {
    if (!body_frame)
        return;
    if (!body_frame->in_water) {
        // Above the water the floater carries it (falling, or aground).
        body_frame->free = 1;
        return;
    }
    body_frame->free = 0;
    if (eye_frame)
        eye_frame->upright = false;
    decay(throttle, smoothed_step);
    decay(speed, smoothed_step);
    decay(lateral_speed, smoothed_step);

    if (body_frame->ground_contact) {
        // On the bottom: it settles there.
        body_frame->vertical_speed -= gravity * smoothed_step;
        vertical_speed = body_frame->vertical_speed;
        decay(body_frame->yaw_rate, smoothed_step);
    } else {
        // Through the water: the lost buoyancy grows to half its weight,
        // the water's drag against it; the bow goes down on its heel side.
        const float m = std::max(mass, 1.0f);
        const float h = std::max(hull_size, 1.0f);
        const float drag = 500.0f * 5.0f * vertical_speed * vertical_speed * cross_section_sur;
        buoyancy_trim = std::clamp(buoyancy_trim + sim_step * 0.5f / h, -0.5f, 0.5f);
        vertical_speed -= (buoyancy_trim * gravity - drag / m) * sim_step;
        if (!std::isfinite(vertical_speed))
            vertical_speed = 0;
        body_frame->move_by(0, vertical_speed * sim_step, 0);
        pitch -= (heel_side + pitch) * sim_step / h;
        roll -= roll * sim_step * pitch * pitch;
        body_frame->set_orientation(heading, -pitch, -roll);
    }
    body_frame->set_velocity(0, 0, speed);
}

// ---------------------------------------------------------------- diving

void boat::command_ballast(float rate) {
    ballast_rate = std::isfinite(rate) ? rate : 0.0f;
    ballast_command_ms = tick_ms;
}

void boat::set_ballast(float rate) {
    if (!std::isfinite(rate))
        return;
    ballast_rate = std::clamp(rate, -1.0f, 1.0f);
    std::snprintf(status_text, sizeof status_text, "Ballast Tank %3.1f %%", buoyancy_trim * 100.0f + 50.0f);
    // Flooding takes a diving boat under: the diving mode moves it from now.
    if (has_elevator && ballast_rate < 0.0f)
        submerged = 1;
    ballast_command_ms = tick_ms;
}

void boat::work_ballast(float by) {
    if (std::isfinite(by))
        set_ballast(ballast_rate + by);
}

void boat::move_diving() {
    // 1. Ballast: a command acts 200 ms, then its rate runs down (the tick
    // difference is signed, so a wrap of the tick count changes nothing).
    if (static_cast<int32_t>(tick_ms - ballast_command_ms) > ballast_hold_ms) {
        if (std::fabs(ballast_rate) <= smoothed_step)
            ballast_rate = 0;
        else
            ballast_rate -= ballast_rate > 0.0f ? smoothed_step : -smoothed_step;
    }
    buoyancy_trim = std::clamp(buoyancy_trim - ballast_rate * 0.01f * sim_step, -0.5f, 0.5f);

    // 2. Buoyancy against the water's drag.
    const float m = std::max(mass, 1.0f);
    const float drag = -(vertical_speed * vertical_speed * 500.0f * cross_section_sur * sign_of(vertical_speed));
    vertical_speed -= (buoyancy_trim * gravity - drag / m) * sim_step;
    if (!std::isfinite(vertical_speed))
        vertical_speed = 0;

    if (!body_frame)
        return;
    const float top = body_frame->world_position().y + hull_max.y;
    if (top <= water_level) {
        // 3. Fully under water: the boat moves itself. The floater keeps
        // its hands off while the hull is under (were it set free again it
        // would heave the hull back to the surface the next frame).
        if (!body_frame->in_water)
            return;
        body_frame->free = 0;
        if (eye_frame)
            eye_frame->upright = false;
        const float q = water_pressure;
        keel_side_force = -std::sin(leeway) * keel_area * pi * q;
        const float rudder_coefficient = q * rudder_area * two_pi;
        hull_drag = std::cos(leeway) * q * cross_section_sur * cdf;
        const float flow = std::atan2(rudder_lever * yaw_rate, speed);
        const float vertical_flow = std::atan2(rudder_lever * pitch_rate, speed);
        rudder_force = std::sin(rudder_filter - flow) * rudder_coefficient;
        const float elevator_force = std::sin(elevator_filter - vertical_flow) * rudder_coefficient;
        rudder_yaw_moment = rudder_force * rudder_lever;
        pitch_moment = elevator_force * rudder_lever;
        centripetal_force = mass * speed * yaw_rate;

        const float lateral_acc = (engine_side_force + keel_side_force - centripetal_force - rudder_force) / m;
        const float forward_acc = (engine_forward_force + attached_forward_force - hull_drag) / m;
        lateral_speed += clip_acceleration(lateral_acc) * sim_step;
        speed += clip_acceleration(forward_acc) * sim_step;

        // 4. Each rate relaxes towards what its moment asks for.
        const float yaw_inertia = std::max(body_frame->inertia_2, 1.0f);
        const float pitch_inertia = std::max(body_frame->pitch_inertia, 1.0f);
        const float roll_inertia = std::max(body_frame->roll_inertia, 1.0f);
        const float roll_target = 0.0f;
        yaw_rate += ((engine_yaw_moment + rudder_yaw_moment) / yaw_inertia - yaw_rate) * sim_step;
        pitch_rate += ((pitch_moment + std::sin(pitch) * righting_weight * rudder_lever) / pitch_inertia - pitch_rate) *
                      sim_step;
        roll_rate += ((roll - roll_target) * righting_weight * centripetal_heel_lever / roll_inertia - roll_rate) *
                     sim_step;
        if (!std::isfinite(yaw_rate) || !std::isfinite(pitch_rate) || !std::isfinite(roll_rate))
            yaw_rate = pitch_rate = roll_rate = 0;

        // 5. The hull turns and moves.
        body_frame->clearance = 0.9f * hull_max.y;
        turn_local(body_frame, mat4_rotation_z(roll_rate * sim_step) * mat4_rotation_y(yaw_rate * sim_step) *
                                   mat4_rotation_x(pitch_rate * sim_step));
        body_frame->move_by(0, vertical_speed * sim_step, 0);
        body_frame->yaw_rate = 0;
        body_frame->pitch_rate = body_frame->roll_rate = 0;
        body_frame->set_velocity(lateral_speed, 0, speed);
    } else {
        // 4. At the surface it floats and is driven like any surface boat;
        // rising with its hull up to its ride height it has surfaced.
        body_frame->free = 1;
        if (eye_frame)
            eye_frame->upright = options.realistic_pilot_view != 0;
        compute_sail_forces();
        compute_hull_forces();
        trim_sails();
        integrate_surface();
        if (body_frame->clearance < boat_alt && vertical_speed > 0.0f)
            submerged = 0;
    }
}

// ---------------------------------------------------------------- flying

namespace {

// The floats' own damping of a turn that lines and contacts give a flying
// boat on the water (1/s): the swing round a tow line or an anchor dies
// down within a few seconds.
constexpr float moment_turn_damping = 0.5f;

// The yaw inertia (kg m^2) with which a flying boat on the water turns
// under the moments of its lines and contacts: its own mass, reckoned over
// its length as the floater reckons a hull (a quarter of the mass times the
// length squared). Not the body floater's inertia: the floater takes the
// water its whole box would displace as its mass, and a flying boat's box
// spans its wings, some fifty times the plane's own mass. The pull of a
// line works on the plane's own mass along and across its heading (and
// the floats' keel resists the sideways part with it), so with the
// floater's inertia a line could drag the plane sideways and astern round
// a turn long before it swung its nose round to follow.
float own_yaw_inertia(const boat& b) {
    const float length = b.body_frame ? std::max(b.body_frame->z_extent, 1.0f) : 1.0f;
    return std::max(b.mass, 1.0f) * 0.25f * length * length;
}

// How far a flying boat's hull must stand above the water to count as in
// the air whatever its wings do (m): more than a wave throws a floating hull.
constexpr float well_clear_height = 1.0f;

// The four lower corners of the hull box against the sea under each: the
// least height of a corner above the water there (0 or below: that corner
// is in the water).
float hull_bottom_above_water(const boat& b) {
    if (!b.model_frame)
        return b.body_frame ? b.body_frame->world_position().y - b.water_level : 0.0f;
    const vec3 lo = b.hull_min, hi = b.hull_max;
    const vec3 corners[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
    float least = 1e30f;
    for (const vec3& c : corners) {
        const vec3 w = vec3_transform_coord(c, b.model_frame->world);
        const float sea = floater::surroundings ? floater::surroundings->sea_height(w.x, w.z) : b.water_level;
        least = std::min(least, w.y - sea);
    }
    return least;
}

}  // namespace

void boat::move_flying() {
    if (!body_frame)
        return;
    const float m = std::max(mass, 1.0f);
    const float c = (wing_al0 - wing_alm * pitch_input) * wing_cla;
    const float q = 0.6f * speed * speed;
    const float lift = wing_sur * q * c;
    const float dt = sim_step;
    vertical_speed = 0;
    buoyancy_trim = 0;

    // In the air or on the water, with a margin between the two: a wave
    // crest that leaves the body above the water for a moment does not
    // make a floating plane fly. It takes off when the wings carry its
    // weight and the hull's bottom stands clear of the water (or when it
    // stands well clear, as a plane put into the air does), and it lands
    // the moment the hull touches the water (or the water stands over the
    // body).
    const float clearance_above = hull_bottom_above_water(*this);
    const bool body_under = water_level > body_frame->world_position().y;
    if (airborne) {
        if (!(clearance_above > 0.0f) || body_under)
            airborne = 0;
    } else if (!body_under && clearance_above > 0.0f &&
               (lift >= m * gravity || clearance_above > well_clear_height)) {
        airborne = 1;
    }

    if (airborne) {
        // In the air: the wings carry it, the controls turn it.
        body_frame->free = 0;
        if (eye_frame)
            eye_frame->upright = false;
        // The drags oppose the motion, backwards too.
        const float drag = (wing_ki * c * c + wing_cd0) * wing_sur * q * sign_of(speed);
        const float a = lift / m;
        const float v = std::max(10.0f, std::fabs(speed));
        const mat4& w = body_frame->world;
        roll_rate = rudder_input;
        pitch_rate = (a - gravity * w.m[1][1]) / v;
        yaw_rate = (w.m[0][1] * a) / v;
        if (!std::isfinite(pitch_rate) || !std::isfinite(yaw_rate)) {
            pitch_rate = yaw_rate = 0;
        }
        if (!body_frame->ground_contact) {
            speed += ((engine_forward_force - drag) / m - gravity * w.m[2][1]) * dt;
            turn_local(body_frame, mat4_rotation_z(-roll_rate * dt) * mat4_rotation_x(-pitch_rate * dt) *
                                       mat4_rotation_y(-yaw_rate * dt));
        } else {
            // Rolling on the ground.
            speed += ((engine_forward_force - drag) / m - sign_of(speed)) * dt;
            turn_local(body_frame, mat4_rotation_y(speed * rudder_input / std::max(hull_size, 1.0f) * dt));
            body_frame->pitch_rate -= std::max(0.0f, pitch_rate * dt);
        }
    } else {
        // On the water: the floats carry it, lift takes the weight off.
        body_frame->free = 1;
        if (eye_frame)
            eye_frame->upright = options.realistic_pilot_view != 0;
        const float drag = cdf * 1000.0f * (pitch_input + 1.0f) * cross_section_sur * q * sign_of(speed);
        // The lines and contacts of the last collision step (tow line,
        // anchor, moorings, hulls and objects) act on it as on a floating
        // boat: along the heading into its speed, across it into a lateral
        // speed that the floats' keel resists, and their moment turns it
        // beside the rudder's turn.
        keel_side_force = -std::sin(leeway) * water_pressure * keel_area * two_pi;
        lateral_speed += clip_acceleration((engine_side_force + keel_side_force) / m) * smoothed_step;
        const float turn = damped_rate_step(moment_yaw_rate, engine_yaw_moment / own_yaw_inertia(*this), yaw_dampening,
                                            moment_turn_damping, smoothed_step);
        moment_yaw_rate = std::isfinite(turn) ? turn : 0.0f;
        yaw_rate = rudder_filter * 0.01f * speed + moment_yaw_rate;
        speed += (engine_forward_force + attached_forward_force - drag) * dt / m;
        heel_torque = -(hull_height * lift);
        trim_torque = -(speed * mass * yaw_rate * rudder_lever);
        body_frame->external_roll_torque = heel_torque;
        body_frame->external_pitch_torque = trim_torque;
        body_frame->yaw_rate = yaw_rate;
        // The floats' buoyancy already holds the weight (the floater rests
        // at the ride height, as every boat does); the lift unloads them,
        // and at the weight's worth of lift they leave the water.
        body_frame->vertical_speed += lift / m * dt;
    }
    if (!std::isfinite(speed))
        speed = 0;
    if (airborne || !std::isfinite(lateral_speed)) {
        // In the air it flies where it points.
        lateral_speed = 0;
        moment_yaw_rate = 0;
    }
    body_frame->set_velocity(lateral_speed, 0, speed);
}

// ---------------------------------------------------------------- moving parts

void boat::animate_parts() {
    const bool diving = has_elevator != 0;
    // 1. Helm wheels turn with the rudder about their own axis.
    const float helm_roll = diving ? -rudder_filter : -pi * rudder_filter;
    for (frame* f : helm_frame) {
        if (!f)
            continue;
        f->set_direction(helm_dir.x, helm_dir.y, helm_dir.z, helm_up.x, helm_up.y, helm_up.z);
        f->rotate(0, 0, helm_roll);
    }
    // 2. Rudders; the z key carries each rudder's side sign.
    if (has_rudder) {
        const float angle = (attach_props ? thrust_vectoring : 0.75f) * rudder_filter;
        for (int i = 0; i < 4; ++i)
            if (rudder_frame[i])
                rudder_frame[i]->set_orientation(angle * rudder_pos[i].z, 0, 0);
    }
    // 3. Elevators, or doors in their frames. The doors open while the
    // boat lies at anchor (or docked, which anchors it too): the byte the
    // door switch of a panel shows.
    door_open = anchored;
    if (has_door) {
        door_angle += (-(pi * 0.5f) * static_cast<float>(door_open) - door_angle) * std::min(smoothed_step, 1.0f);
        for (int i = 0; i < 3; ++i)
            if (elevator_frame[i])
                elevator_frame[i]->set_orientation(0, door_angle * elev_pos[i].z, 0);
    } else if (diving) {
        for (int i = 0; i < 3; ++i)
            if (elevator_frame[i])
                elevator_frame[i]->set_orientation(0, elevator_filter * elev_pos[i].z, 0);
    }
    // 4. Propellers: each twin throttle spins the propellers on its side,
    // at most 0.75 rad a frame.
    if (has_prop) {
        const float limit = 0.75f / std::max(0.01f, smoothed_step);
        const float p = std::max(prop_pitch, 0.1f);
        const float rate_a = std::clamp(smoothed_left * 0.1f / p, -limit, limit);
        const float rate_b = std::clamp(smoothed_right * 0.1f / p, -limit, limit);
        for (int i = 0; i < 4; ++i)
            if (prop_frame[i])
                prop_frame[i]->set_axis_rotation(0, 0, 1, prop_pos[i].x > 0.0f ? rate_a : rate_b);
    }
    // 5. The pilot figures follow the controls.
    animate_pilot();
}
