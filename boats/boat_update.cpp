#include <algorithm>
#include <cmath>
#include <cstring>

#include "state/map_geometry.h"
#include "state/weather_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "scenery/land.h"
#include "world/floater.h"

// The boat's per-frame update: the order of its steps, the environment every
// later step reads (attitude, apparent and gusting wind, water clearance),
// the choice of the motion mode and the track of map positions.

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 2.0f * pi;

// Wraps an angle once into -pi..pi.
float wrap_once(float a) {
    if (a > pi)
        a -= two_pi;
    else if (a < -pi)
        a += two_pi;
    return a;
}

// Where the boat stands when nothing gives the floaters their surroundings:
// on water at 0 m over a sea bed 1000 m down.
constexpr float open_sea_depth = 1000.0f;

}  // namespace

void boat::update() {
    if (!body_frame || !model_frame)
        return;  // a released record sails nowhere

    // 1. Environment. A wave that hits the hull this frame waits for the
    // next sound step.
    update_environment();
    if (body_frame->wave_impact)
        wave_impact_pending = 1;

    // 2. Input: a peer's boat follows its received state while its
    // animation word is set, else the own boat takes its mouse drags and
    // then the game controllers' axes (those the mouse does not drive).
    // Key commands arrive through boat::on_key outside the update.
    sail_input = 0.0f;  // the controllers' sheet input of this frame only
    if (animation) {
        follow_remote_state();
    } else if (is_own) {
        apply_mouse_input();
        apply_joystick_input();
    }

    // 3. Navigation and autopilot: it writes autopilot_command, read by the
    // next frame's rudder filter.
    navigate();

    // 4. Force sum.
    sum_forces();

    // 5. Exactly one motion mode.
    switch (motion_mode()) {
    case boat_motion::floating:
        move_floating();
        break;
    case boat_motion::sinking:
        move_sinking();
        break;
    case boat_motion::flying:
        move_flying();
        break;
    case boat_motion::capsizing:
        move_capsizing();
        break;
    case boat_motion::diving:
        move_diving();
        break;
    }

    // 6. Moving parts.
    animate_parts();
    // 7. Wakes and spray.
    update_wakes();
    // 8. The own cockpit panel.
    if (cockpit)
        cockpit->update_needles();

    // 9. Track.
    record_track();

    // 10. Weapon stations.
    update_stations();
    // 11. Collisions: object rays and the lines' forces, last; it also
    // clears wind_shadow for the pair step that follows.
    check_collisions();
    // 12. A peer's boat keeps the sender's speed and heading, whatever the
    // forces and collisions of this copy made of them.
    if (animation)
        hold_remote_motion();
}

boat_motion boat::motion_mode() const {
    if (static_cast<float>(damage_points) > hull_size)
        return boat_motion::sinking;
    if (can_fly)
        return boat_motion::flying;
    if (capsized)
        return boat_motion::capsizing;
    if (!submerged)
        return boat_motion::floating;
    if (has_elevator)
        return boat_motion::diving;
    return boat_motion::sinking;
}

void boat::update_environment() {
    if (!body_frame || !model_frame)
        return;

    // 1. Water level under the body and the clearance: a diving boat
    // measures its height above the water, any other boat the ground under
    // its hull (negative while it floats above the ground).
    const vec3 body = body_frame->world_position();
    float ground = -open_sea_depth;
    water_level = 0.0f;
    if (floater_surroundings* s = floater::surroundings) {
        water_level = s->sea_height(body.x, body.z);
        ground = s->ground_height(body.x, body.z);
    }
    // A boat never lies under the ground it is over: a hull wholly below
    // it (placed there, or carried there by a step the ground could not
    // stop) is set down on it, at rest.
    const float hull_offset = model_frame->local.m[3][1];
    if (body.y + hull_offset + hull_max.y < ground && std::isfinite(ground)) {
        const float lift = ground - (body.y + hull_offset + hull_min.y);
        body_frame->move_by(0.0f, lift, 0.0f);
        body_frame->vertical_speed = 0.0f;
        vertical_speed = 0.0f;
    }
    water_clearance = has_elevator ? body.y - water_level : ground - body.y;

    // 2. Gust phase: table entries a second, kept within 0..1024 (a phase
    // or rate that is not finite starts the phase again at 0).
    gust_phase += smoothed_step * gust_rate;
    if (!std::isfinite(gust_phase))
        gust_phase = 0.0f;
    gust_phase = std::fmod(gust_phase, static_cast<float>(gust_noise_size));
    if (gust_phase < 0.0f)
        gust_phase += static_cast<float>(gust_noise_size);
    if (gust_phase >= static_cast<float>(gust_noise_size))
        gust_phase = 0.0f;  // -tiny + 1024 rounds up to 1024
    const float whole = std::floor(gust_phase);
    const float frac = gust_phase - whole;
    const int i = static_cast<int>(whole) & (gust_noise_size - 1);
    const int j = (i + 1) & (gust_noise_size - 1);
    const int i2 = (i + 300) & (gust_noise_size - 1);
    const int j2 = (j + 300) & (gust_noise_size - 1);

    // 3. The weather's wind with the gusts; the speed lookups lie 300
    // entries after the direction lookups.
    const float* g = gust_noise_table;
    local_wind_direction = (g[i] * (1.0f - frac) + g[j] * frac) * gust_direction_amplitude + wind_direction;
    local_wind_speed = (g[i2] * (1.0f - frac) + g[j2] * frac) * gust_speed_amplitude + wind_speed;

    // 4. Exposure: what the other boats' wind shadow leaves.
    wind_exposure = std::clamp(1.0f - wind_shadow, 0.5f, 1.0f);

    // 5. Apparent wind. The weather's wind direction is where the wind
    // blows to (its vector is speed x (sin, cos) over x, z), so the vector
    // (a, b) = boat velocity - wind velocity, over (z, x), points to where
    // the apparent wind comes from; the angle is 0 head to wind.
    const float w = wind_exposure * local_wind_speed;
    apparent_wind_a = speed * std::cos(heading) - w * std::cos(local_wind_direction);
    apparent_wind_b = speed * std::sin(heading) - w * std::sin(local_wind_direction);
    apparent_wind_speed = std::sqrt(apparent_wind_a * apparent_wind_a + apparent_wind_b * apparent_wind_b);
    apparent_wind_direction = std::atan2(apparent_wind_b, apparent_wind_a);
    apparent_wind_angle = wrap_once(heading - apparent_wind_direction);

    // 6. Water dynamic pressure, smoothed lateral speed, leeway.
    water_pressure = 500.0f * (lateral_speed * lateral_speed + speed * speed);
    smoothed_lateral_speed = 0.8f * lateral_speed + 0.2f * smoothed_lateral_speed;
    leeway = std::atan2(smoothed_lateral_speed, speed);

    // 7. Control filters: the autopilot's command while it steers, else the
    // rudder input; the pitch input for the elevators.
    rudder_filter = 0.8f * rudder_filter + 0.2f * (auto_pilot ? autopilot_command : rudder_input);
    elevator_filter = 0.8f * elevator_filter + 0.2f * pitch_input;

    // 8. Attitude from the model frame's world axes.
    const mat4& m = model_frame->world;
    heading = std::atan2(m.m[2][0], m.m[2][2]);
    roll = -std::atan2(m.m[0][1], m.m[1][1]);
    pitch = std::asin(std::clamp(m.m[2][1], -1.0f, 1.0f));
}

// ---------------------------------------------------------------- track

void boat::map_position(float* column, float* row) const {
    const vec3 p = body_frame ? body_frame->world_position() : vec3{};
    const float cell = get_map_cell_size();
    const float c = cell > 0.0f ? cell : 1.0f;
    if (column)
        *column = p.x / c + get_map_center_x();
    if (row)
        *row = p.z / c + get_map_center_y();
}

void boat::record_track() {
    if (!body_frame)
        return;
    float x = 0, y = 0;
    map_position(&x, &y);
    const track_point here{x, y, 0.0f, track_colour};

    // A count from a file, a peer or a window is clamped before indexing.
    int k = std::clamp(track_count, 0, boat_track_capacity);
    if (k >= boat_track_capacity) {
        // A full track (as a track file may hold) leaves no slot for the
        // live point: its oldest points go so that the live index becomes
        // track_trimmed_index.
        const int drop = k - track_trimmed_index;
        std::memmove(&track[0], &track[drop], static_cast<size_t>(track_trimmed_index) * sizeof(track_point));
        k = track_trimmed_index;
    }
    const track_point& last = track[k > 0 ? k - 1 : 0];
    const float dx = x - last.a, dy = y - last.b;
    const float d = std::sqrt(dx * dx + dy * dy);
    track[k] = here;  // the live end follows the boat

    if (!(d <= 0.5f)) {
        // A jump (the boat was moved): a new track of one point.
        track[0] = here;
        track_count = 1;
        return;
    }
    const float cell = get_map_cell_size();
    if (cell > 0.0f && d > 20.0f / cell) {
        int next = k + 1;
        if (next > boat_track_recorded_max) {
            // The oldest points go so that the live index becomes 825 (the
            // oldest 100 while recording; more after a longer loaded track).
            const int drop = next - track_trimmed_index;
            std::memmove(&track[0], &track[drop], static_cast<size_t>(k + 1 - drop) * sizeof(track_point));
            next = track_trimmed_index;
        }
        track[next] = here;
        k = next;
    }
    track_count = k;
}

void boat::reset_track() {
    float x = 0, y = 0;
    map_position(&x, &y);
    track[0] = track_point{x, y, 0.0f, track_colour};
    track_count = 1;
}
