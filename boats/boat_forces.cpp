#include <algorithm>
#include <cmath>

#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/frame.h"
#include "world/floater.h"
#include "world/weather.h"

// The boat's force model: sails, hull, keel, rudder, hydrofoil, engines,
// thrusters and ground friction in the boat's own axes (forward along the
// heading, lateral to starboard, yaw), plus the heel and trim torques handed
// to the body floater; and the surface mode that integrates them.

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 2.0f * pi;
constexpr float gravity = 9.81f;
constexpr float air_factor = 0.6f;     // 1/2 x 1.2 kg/m^3
constexpr float engine_factor = 7.45f; // W per hp per percent of throttle
constexpr float max_acceleration = 9.81f;


// An acceleration within +-9.81 m/s^2; one that is not a number (a force
// from values out of range) moves nothing rather than poisoning the motion
// for good.
float clip_acceleration(float a) {
    if (std::isnan(a))
        return 0.0f;
    return std::clamp(a, -max_acceleration, max_acceleration);
}

// A heel stability as a divisor: at least 0.25 in size, its sign kept (a
// user's 0, the settings slider at its middle, counts as 0.25).
float stability_divisor(float s) {
    if (!(std::fabs(s) >= 0.25f))
        return s < 0.0f ? -0.25f : 0.25f;
    return s;
}

// Sail angle of attack terms: lift and drag areas of one sail (m^2).
struct sail_terms {
    float alpha = 0;  // angle of attack (rad)
    float lift = 0;
    float drag = 0;
};

sail_terms sail(float angle, float awa, float clmax, float area) {
    sail_terms t;
    t.alpha = angle + awa;
    const float c = std::cos(t.alpha);
    t.lift = area * std::sin(2.0f * t.alpha) * clmax;
    t.drag = area * (1.0f - c * c);
    return t;
}

}  // namespace

// ---------------------------------------------------------------- speed reach

float boat::speed_reach() const {
    if (stand_in)
        return boat_stand_in_speed_reach;
    // Where full power meets a drag of k v^2: v = cbrt(power / k); no drag
    // at all sets no bound.
    auto top = [](float power, float k) {
        if (!(power > 0.0f))
            return 0.0f;
        if (!(k > 0.0f))
            return boat_max_speed_reach;
        return std::cbrt(power / k);
    };
    const float power = has_engine ? std::max(motor_hp, 0.0f) * engine_factor * 100.0f : 0.0f;
    float reach = 0.0f;
    // The hull in the water: the lower of its drag factors.
    const float hull_cdf = has_hydrofoil ? std::min(cdf, hydro_cdf) : cdf;
    reach = std::max(reach, top(power, 500.0f * std::max(cross_section_sur, 0.0f) * hull_cdf));
    if (has_sails)
        reach = std::max(reach, 2.0f * weather_limits::wind_speed.high);
    if (can_fly) {
        // In the air: the wings' least drag, under power and in a dive.
        const float k = air_factor * std::max(wing_sur, 0.0f) * wing_cd0;
        reach = std::max(reach, top(power, k));
        reach = std::max(reach, k > 0.0f ? std::sqrt(std::max(mass, 1.0f) * gravity / k) : boat_max_speed_reach);
    }
    if (!std::isfinite(reach))
        return boat_max_speed_reach;
    reach = reach * 1.25f + weather_limits::current_speed.high;
    return std::clamp(reach, boat_min_speed_reach, boat_max_speed_reach);
}

float boat::speed_within_reach(float v) const {
    if (!std::isfinite(v))
        return 0.0f;
    const float r = speed_reach();
    return std::clamp(v, -r, r);
}

// ---------------------------------------------------------------- force sum

void boat::sum_forces() {
    // 1. Start from the forces of the last collision step, taken in the
    // model frame's axes; their moments act about the hull's centre.
    engine_forward_force = 0;
    engine_side_force = 0;
    attached_forward_force = 0;
    engine_yaw_moment = 0;
    if (body_frame) {
        body_frame->external_pitch_torque = 0;
        body_frame->external_roll_torque = 0;
    }
    const int points = std::clamp(force_point_count, 0, boat_max_force_points);
    if (points > 0 && model_frame) {
        for (int i = 0; i < points; ++i) {
            vec3 at = force_points[i].position;
            vec3 f = force_points[i].force;
            model_frame->world_to_local_point(at);
            model_frame->world_to_local_dir(f);
            at.x -= hull_centre_x;
            at.z -= hull_centre_z;
            engine_side_force += f.x;
            attached_forward_force += f.z;
            engine_yaw_moment += at.z * f.x - at.x * f.z;  // vertical part of at x f
        }
    }

    // 2. A new throttle target goes to both twin throttles.
    if (throttle != throttle_taken) {
        throttle_left = throttle_right = throttle;
        throttle_taken = throttle;
    }

    const float dt = smoothed_step;
    if (!has_engine || !(fuel > 0.0f)) {
        // 3. No engine, or the tank is empty: the engine stops.
        fuel = 0;
        throttle = 0;
        engine_forward_force = 0;
        smoothed_throttle += (0.0f - smoothed_throttle) * dt;
        smoothed_left += (0.0f - smoothed_left) * dt;
        smoothed_right += (0.0f - smoothed_right) * dt;
    } else {
        // 4. The throttles follow their targets (1/s); the power turns into
        // thrust with a 5 m/s floor under the speed.
        smoothed_throttle += (throttle - smoothed_throttle) * dt;
        smoothed_left += (throttle_left - smoothed_left) * dt;
        smoothed_right += (throttle_right - smoothed_right) * dt;
        // A full tank lasts max_fuel_time seconds at full throttle (a time
        // of 0 empties it at once rather than dividing by 0).
        const float tank_time = std::max(max_fuel_time, 1e-3f);
        const float k = motor_hp * engine_factor / std::max(5.0f, std::fabs(speed));
        if (throttle_left == throttle_right) {
            fuel -= std::fabs(smoothed_throttle) * sim_step / tank_time;
            engine_forward_force = smoothed_throttle * k;
        } else {
            fuel -= (std::fabs(smoothed_left) + std::fabs(smoothed_right)) * 0.5f * sim_step / tank_time;
            engine_forward_force = (smoothed_left + smoothed_right) * k * 0.5f;
            engine_yaw_moment += (smoothed_right - smoothed_left) * k * 0.5f * engine_lever;
        }
        // A propeller out of the water pushes nothing; a flying boat's
        // pushes on air, out of the water as on it.
        if (body_frame && body_frame->free && !body_frame->in_water && !can_fly)
            engine_forward_force = 0;
    }
    engine_level = std::max(std::fabs(smoothed_left), std::fabs(smoothed_right));

    // 5. Aground: friction against sliding and turning.
    if (body_frame && body_frame->ground_contact) {
        engine_side_force -= 2.5f * righting_weight * std::clamp(lateral_speed, -1.0f, 1.0f);
        engine_forward_force -= 2.5f * righting_weight * std::clamp(speed, -1.0f, 1.0f);
        engine_yaw_moment -= yaw_rate * righting_weight * rudder_lever;
    }

    // 6. Bow and stern thrusters (the thruster sound plays while one pushes,
    // boat::update_sounds).
    if (std::fabs(bow_thruster) > 0.1f) {
        const float f = righting_weight * bow_thruster * 0.1f;
        engine_side_force += f;
        engine_yaw_moment += rudder_lever * f;
    }
    if (std::fabs(stern_thruster) > 0.1f) {
        const float f = righting_weight * stern_thruster * 0.1f;
        engine_side_force += f;
        engine_yaw_moment -= rudder_lever * f;
    }
}

// ---------------------------------------------------------------- floating mode

void boat::move_floating() {
    // 1. The body floats by itself.
    if (body_frame)
        body_frame->free = 1;
    if (eye_frame)
        eye_frame->upright = options.realistic_pilot_view != 0;
    vertical_speed = 0;
    buoyancy_trim = 0;
    // 2. Forces, trim and integration.
    compute_sail_forces();
    compute_hull_forces();
    trim_sails();
    integrate_surface();
    // 3. Tilted past max_tilt it capsizes, when the option asks for it.
    if ((std::fabs(roll) > max_tilt || std::fabs(pitch) > max_tilt) && options.capsize_when_tilted)
        capsize();
}

void boat::compute_sail_forces() {
    const float awa = apparent_wind_angle;
    const float a = apparent_wind_speed;
    main_drive = jib_drive = 0;
    if (!has_sails) {
        // The hull's windage alone.
        const float drag = cross_section_sur * air_factor * a * a;
        sail_side_force = std::sin(awa) * drag;
        sail_drag_force = std::cos(awa) * drag;
        sail_yaw_moment = 0;
        return;
    }
    sail_terms m, j;
    if (main_set)
        m = sail(main_angle, awa, clmax_sailb, main_scale * sur_sailb);
    if (jib_set)
        j = sail(jib_angle, awa, clmax_sails, jib_scale * sur_sails);
    const float spin_area = spinnaker_set ? sur_spin : 0.0f;
    const float v = std::cos(roll) * a;
    const float q_air = air_factor * v * v;
    const float lift = (j.lift + m.lift) * q_air;
    const float drag = (j.drag + m.drag + spin_area + base_area) * q_air;
    const float c = std::cos(awa), s = std::sin(awa);
    sail_side_force = lift * c + drag * s;
    sail_drag_force = drag * c - lift * s;
    // Each sail's share of the drive per unit of area and wind pressure.
    if (main_set) {
        const sail_terms unit = sail(main_angle, awa, clmax_sailb, 1.0f);
        main_drive = unit.lift * s - unit.drag * c;
    }
    if (jib_set) {
        const sail_terms unit = sail(jib_angle, awa, clmax_sails, 1.0f);
        jib_drive = unit.lift * s - unit.drag * c;
    }
    sail_yaw_moment = 0;
    if (sur_sailb > 1.0f && sur_sails > 1.0f) {
        const float sum = sur_sailb + sur_sails;
        const float wm = sur_sailb / sum, wj = sur_sails / sum;
        sail_yaw_moment = ((c * j.lift + s * j.drag) * wm - (c * m.lift + s * m.drag) * wj) * q_air * rudder_lever;
    }
}

void boat::compute_hull_forces() {
    const float q = water_pressure;
    // 1-2. Displacement hull, or hydrofoils lifting the hull between their
    // rise and cruise speeds (a step at the rise speed when the two meet;
    // a cruise speed below the rise speed blends the other way, as read).
    float r, h, c;
    if (!has_hydrofoil) {
        r = std::clamp(speed / std::max(hull_speed, 1e-3f), 0.0f, 1.0f);
        h = boat_alt;
        c = cdf;
    } else {
        const float span = hydro_cruise - hydro_rise;
        if (span != 0.0f)
            r = std::clamp((speed - hydro_rise) / span, 0.0f, 1.0f);
        else
            r = speed >= hydro_rise ? 1.0f : 0.0f;
        if (!std::isfinite(r))
            r = 0.0f;
        c = hydro_cdf * r + cdf * (1.0f - r);
        h = hydro_alt * r + boat_alt * (1.0f - r);
    }
    const float trim_angle = hydro_angle * r;

    // 3. Wave-making drag under "Realistic boat speed".
    if (options.realistic_boat_speed) {
        const float f = std::fabs(speed / std::max(hull_speed, 1e-3f));
        const float wave = 2.0f * std::exp(-(f - 2.0f) * (f - 2.0f)) + 4.0f * std::exp(-25.0f * (f - 1.0f) * (f - 1.0f)) +
                           (f + 2.0f) * 0.5f;
        c = (std::fabs(leeway) * induced_drag + 1.0f) * wave * c;
    }

    // 4. Rudder, in the flow that the turn makes at the stern, plus the
    // steered part of the thrust.
    const float flow = std::atan2(rudder_lever * yaw_rate, speed);
    rudder_force = std::sin(rudder_filter - flow) * q * rudder_area * two_pi +
                   std::sin(thrust_vectoring * rudder_filter) * engine_forward_force;
    rudder_yaw_moment = rudder_lever * rudder_force;

    // 5-8. Trim, keel, hull drag and the turn.
    pitch_moment = std::sin(trim_angle - pitch) * q * keel_area * rudder_lever;
    keel_side_force = -std::sin(leeway) * q * keel_area * two_pi;
    hull_drag = std::cos(leeway) * cross_section_sur * q * c;
    centripetal_force = mass * speed * yaw_rate;

    // 9. Ride height: the hull rises with the foils and sinks with the heel
    // (to 0 on its beam ends: a negative clearance would tell the floater
    // to lower its sample points); a submerged boat goes down at its
    // vertical speed.
    if (body_frame) {
        if (!submerged)
            body_frame->clearance = std::max(std::cos(roll), 0.0f) * h;
        else
            body_frame->clearance -= vertical_speed * sim_step;
    }

    // 10. Heel and trim: the turn, the sails and the crew's place on board,
    // measured from the hull's centre (the body's origin), not from the
    // origin the hull model happens to have.
    const float body_stability = stability_divisor(stability_body);
    const float sail_stability = stability_divisor(stability_sails);
    const float eye_x = eye_frame ? eye_frame->local.m[3][0] - hull_centre_x : 0.0f;
    const float eye_z = eye_frame ? eye_frame->local.m[3][2] - hull_centre_z : 0.0f;
    heel_torque = centripetal_heel_lever * centripetal_force / body_stability -
                  sail_heel_lever * sail_side_force / sail_stability - eye_x * crew_weight;
    trim_torque = eye_z * crew_weight - sail_heel_lever * sail_drag_force / sail_stability - pitch_moment;
    if (body_frame) {
        const float up_y = body_frame->world.m[1][1];
        body_frame->external_roll_torque = heel_torque * up_y;
        body_frame->external_pitch_torque = trim_torque * up_y;
    }
}

void boat::integrate_surface() {
    const float roll_slope = body_frame ? body_frame->roll_slope : 0.0f;
    const float pitch_slope = body_frame ? body_frame->pitch_slope : 0.0f;
    const float m = std::max(mass, 1.0f);
    // 1-2. Accelerations across and along the heading.
    const float lateral_acc =
        (sail_side_force + engine_side_force + keel_side_force - centripetal_force - rudder_force) / m -
        gravity * roll_slope;
    const float forward_acc = (std::cos(rudder_filter * thrust_vectoring) * engine_forward_force +
                               attached_forward_force - sail_drag_force - hull_drag) / m -
                              gravity * pitch_slope;
    // 3. Yaw.
    const float yaw_inertia = body_frame && body_frame->inertia_2 > 0.0f ? body_frame->inertia_2 : 1.0f;
    const float yaw_acc = (sail_yaw_moment + engine_yaw_moment + rudder_yaw_moment) / yaw_inertia;
    const float new_yaw_rate = damped_rate_step(yaw_rate, yaw_acc, yaw_dampening, 0.0f, smoothed_step);
    if (std::isfinite(new_yaw_rate))
        yaw_rate = new_yaw_rate;
    // 4. Speeds, the accelerations clipped.
    lateral_speed += clip_acceleration(lateral_acc) * smoothed_step;
    speed += clip_acceleration(forward_acc) * sim_step;
    // 5. The velocity turns with the hull.
    const float psi = yaw_rate * sim_step;
    const float cp = std::cos(psi), sp = std::sin(psi);
    const float forward = speed * cp + lateral_speed * sp;
    lateral_speed = lateral_speed * cp - speed * sp;
    speed = forward;
    // 6. The body carries the motion.
    if (body_frame) {
        body_frame->yaw_rate = yaw_rate;
        body_frame->set_velocity(lateral_speed, 0, speed);
    }
}

// ---------------------------------------------------------------- sail trim

void boat::trim_sails() {
    sails_luffing = 0;
    if (!has_sails) {
        main_angle = jib_angle = 0;
        return;
    }
    const float awa = apparent_wind_angle;
    float a = std::fabs(awa);
    a = std::fmod(a, two_pi);
    if (a > pi)
        a = two_pi - a;
    if (!std::isfinite(a))
        a = 0;

    // Sheets: the automatic curve, or the joystick's sheet input.
    if (auto_sail) {
        const float sheet = std::fabs(((0.14f * a - 0.65f) * a + 0.165f) * a);
        if (main_set)
            main_sheet = sheet;
        if (jib_set)
            jib_sheet = sheet;
    } else if (options.joystick_enabled && std::fabs(sail_input) > 0.1f) {
        if (main_set)
            main_sheet += sail_input * smoothed_step;
        if (jib_set)
            jib_sheet += sail_input * smoothed_step;
    }
    main_sheet = main_set ? std::clamp(main_sheet, 0.0f, 1.5f) : 0.0f;
    jib_sheet = jib_set ? std::clamp(jib_sheet, 0.0f, 1.5f) : 0.0f;
    if (!std::isfinite(main_sheet))
        main_sheet = 0;
    if (!std::isfinite(jib_sheet))
        jib_sheet = 0;

    // Each sail swings to leeward as far as its sheet (never past the wind)
    // by 0.2 of the gap a frame; it changes sides with the wind.
    const float side = sign_of(awa);
    main_angle += (-side * std::min(main_sheet, a) - main_angle) * 0.2f;
    jib_angle += (-side * std::min(jib_sheet, a) - jib_angle) * 0.2f;
    const float main_sin = std::sin(main_angle + awa);
    const float jib_sin = std::sin(jib_angle + awa);
    if (main_set) {
        const int32_t s = main_sin < 0.0f ? -1 : 1;
        if (s != main_side) {
            main_side = s;
            if (main_separate)
                load_main_models();
        }
        if (std::fabs(main_sin) < 0.2f)
            sails_luffing = 1;  // the flutter sound plays (boat::update_sounds)
    }
    if (jib_set) {
        const int32_t s = jib_sin < 0.0f ? -1 : 1;
        if (s != jib_side) {
            jib_side = s;
            if (jib_separate)
                load_jib_models();
        }
        if (std::fabs(jib_sin) < 0.2f)
            sails_luffing = 1;
    }
    // A spinnaker with the wind forward of the quarter is struck and the
    // head sail set in its place.
    if (spinnaker_set && std::cos(awa) >= -0.7f && !jib_set) {
        spinnaker_set = 0;
        if (spinnaker_frame)
            spinnaker_frame->release();
        jib_set = 1;
        jib_sheet = 1.0f;
        load_jib_models();
    }

    for (frame* f : main_frame)
        if (f)
            f->set_orientation(main_angle, 0, 0);
    for (frame* f : jib_frame)
        if (f)
            f->set_orientation(jib_angle, 0, 0);
}
