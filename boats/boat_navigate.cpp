#include <algorithm>
#include <cmath>
#include <cstdio>

#include "state/land_state.h"
#include "state/map_geometry.h"
#include "state/program_state.h"
#include "state/route.h"
#include "state/weather_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "platform/text.h"
#include "scenery/land.h"
#include "world/floater.h"

// The autopilot: it holds a heading or follows the scene's route of
// waypoints, keeps a sailing boat from being steered into the wind and,
// when asked, away from land ahead. It also finds the waypoints passed and
// the end of the route.

char navigation_text[navigation_text_size];

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 2.0f * pi;

float wrap_angle(float a) { return std::isfinite(a) ? std::remainder(a, two_pi) : 0.0f; }

// Keeps a target at least band off the direction the wind comes from, on
// the side it lies (a target straight into the wind goes to starboard).
float keep_off_wind(float target, float wind_from, float band) {
    const float w = wrap_angle(target - wind_from);
    if (w >= 0.0f && w < band)
        return wind_from + band;
    if (w < 0.0f && w > -band)
        return wind_from - band;
    return target;
}

// A navigation message: the navigation line shows it and the run's log
// keeps it.
void show_navigation(const char* text) {
    plat::copy_bounded(navigation_text, text);
    log_printf("%s", text);
}

}  // namespace

void boat::navigate() {
    // 1. A fresh command every frame.
    autopilot_command = 0;
    if (!body_frame)
        return;

    // The wind's direction is where it blows to: the boat must not be
    // steered towards where it comes from.
    const float wind_from = wrap_angle(wind_direction + pi);
    const bool mind_the_wind = has_sails && options.avoid_sailing_into_wind && !submerged;
    const int32_t count = std::clamp(waypoint_count, 0, route_max_points);

    if (next_waypoint <= 0 || next_waypoint > count) {
        // 2. Heading hold (also for a waypoint number the route no longer
        // has).
        if (auto_pilot) {
            float target = autopilot_course;
            if (mind_the_wind)
                target = keep_off_wind(target, wind_from, 1.0f);
            autopilot_command = speed < 0.0f ? -1.5f : std::sin(target - heading);
        }
    } else {
        // 3. The next waypoint as seen from the boat, in map cells.
        const int32_t n = next_waypoint;
        const float cell = std::max(get_map_cell_size(), 1.0f);
        const float radius = std::max(100.0f, hull_size * time_scale) / cell;
        const vec3 p = body_frame->world_position();
        const float dx = waypoint_x[n - 1] - get_map_center_x() - p.x / cell;
        const float dz = waypoint_y[n - 1] - get_map_center_y() - p.z / cell;
        float d = std::sqrt(dx * dx + dz * dz);
        waypoint_distance = d;
        waypoint_bearing = std::atan2(dx, dz);
        waypoint_distance_nm = d * cell / 1852.0f;

        // 4. Steering: towards the waypoint, with "Round waypoints" at a
        // side offset on the side of the route's turn; inside the capture
        // radius the last target holds.
        if (auto_pilot) {
            float target = previous_target;
            if (d > radius) {
                const float offset = options.round_waypoints ? radius / std::max(2.0f * radius, d) : 0.0f;
                target = waypoint_turn[n - 1] <= 0.0f ? waypoint_bearing - offset : waypoint_bearing + offset;
                if (mind_the_wind) {
                    // No closer to the wind than the boat already sails
                    // (and never closer than needed: at most 1 rad).
                    const float band = std::fabs(std::clamp(wrap_angle(heading - wind_from), -1.0f, 1.0f));
                    target = keep_off_wind(target, wind_from, band);
                }
            }
            previous_target = target;
            autopilot_command = speed < 0.0f ? -1.5f : std::sin(target - heading);
        }

        // 5. Passed: inside the radius and moving away again. Inside the
        // radius the closest approach is kept, and the boat must have drawn
        // away from it by more than a centimetre: a boat circling the
        // waypoint keeps its distance, and the rounding of its position
        // alone must not pass it.
        const float hysteresis = 0.01f / cell;
        if (d < radius && d > previous_waypoint_distance + hysteresis) {
            if (is_own) {
                sound_horn();
                char text[navigation_text_size];
                std::snprintf(text, sizeof text, "Waypoint %c", static_cast<char>('A' + n - 1));
                show_navigation(text);
            }
            if (n < count) {
                next_waypoint = n + 1;
            } else if (!options.loop_waypoints) {
                next_waypoint = 0;
                autopilot_course = heading;
                if (is_own)
                    show_navigation("Destination reached");
                sound_horn();
                std::snprintf(status_text, sizeof status_text, "Boat %d finished", slot_index + 1);
            } else {
                // Round again from the first waypoint after the last marker.
                int32_t first = 1;
                for (int32_t k = count; k >= 1; --k)
                    if (waypoint_flags[k - 1]) {
                        first = k < count ? k + 1 : 1;
                        break;
                    }
                next_waypoint = first;
            }
            // The next waypoint starts afresh.
            previous_waypoint_distance = 1e30f;
        } else {
            // 6.
            previous_waypoint_distance = d < radius ? std::min(previous_waypoint_distance, d) : d;
        }
    }

    // 7. Land ahead: probes 10 hull sizes out, ahead and 1 rad to either
    // side; dry on one side and water on the other turns to the water.
    if (auto_pilot && options.avoid_land_collision && world_land) {
        const vec3 p = body_frame->world_position();
        const float reach = 10.0f * hull_size;
        auto dry = [&](float bearing) {
            return world_land->height_at(p.x + std::sin(bearing) * reach, p.z + std::cos(bearing) * reach) >
                   water_level;
        };
        const bool port = dry(heading - 1.0f);
        const bool starboard = dry(heading + 1.0f);
        if (port && !starboard)
            autopilot_command = 0.5f;
        else if (starboard && !port)
            autopilot_command = -0.5f;
    }
}
