// A change of the weather while the sea runs: the spectrum moves from the
// wave height and wind direction it was built for to the new ones over a
// few seconds of wave time, instead of being replaced at once.
//
// Each wave keeps the phase it has reached (build_spectrum with
// keep_phases), and the spectrum's shape in grid units does not depend on
// the wave height: a smaller or larger height is the same pattern shrunk or
// grown about the patch origin, with smaller or larger heights. So every
// step of the change moves the surface only a little, and the origin is
// first moved by whole patches (which changes nothing) to the patch corner
// nearest the camera, so that the pattern shrinks or grows about the view
// and the boats near it.
#include <algorithm>
#include <cmath>

#include "graphics/camera.h"
#include "state/weather_state.h"
#include "world/sea.h"

namespace {

constexpr float two_pi = 6.28318531f;

// The shorter way from one direction to another, in (-pi, pi].
float short_way(float from, float to) {
    const float d = std::remainder(to - from, two_pi);
    return std::isfinite(d) ? d : 0.0f;
}

// origin moved by whole patches to the patch corner nearest to eye.
float nearest_corner(float origin, float eye, float patch) {
    const double m = std::round((static_cast<double>(eye) - origin) / patch);
    if (!std::isfinite(m) || std::fabs(m) > 1.0e6)
        return origin;
    return static_cast<float>(origin + m * patch);
}

}  // namespace

void sea::follow_weather() {
    if (!has_plan()) {
        init_spectrum();
        return;
    }
    wind_per_cell = wind_speed / cell_size;
    const float height = std::max(0.0f, wave_height);  // NaN or below 0: a calm sea
    const float direction = std::isfinite(wind_direction_opposite) ? wind_direction_opposite : spectrum_direction;
    const float heading_to = change.active ? change.to_height : spectrum_height;
    const float direction_to = change.active ? change.to_direction : spectrum_direction;
    if (height == heading_to && short_way(direction_to, direction) == 0.0f)
        return;
    // From where the sea stands now (also in the middle of a change).
    change.active = true;
    change.from_height = spectrum_height;
    change.from_direction = spectrum_direction;
    change.to_height = height;
    change.to_direction = direction;
    change.elapsed = 0.0f;
}

void sea::step_change(float dt) {
    if (!change.active)
        return;
    if (dt > 0.0f)
        change.elapsed += dt;
    const float f = std::min(1.0f, change.elapsed / change_seconds);
    const bool done = !(f < 1.0f);
    const float height = done ? change.to_height : change.from_height + (change.to_height - change.from_height) * f;
    const float direction =
        done ? change.to_direction : change.from_direction + short_way(change.from_direction, change.to_direction) * f;
    if (patch_size > 0.0f) {
        const vec3 eye = main_camera.world_position();
        origin_x = nearest_corner(origin_x, eye.x, patch_size);
        origin_z = nearest_corner(origin_z, eye.z, patch_size);
    }
    build_spectrum(height, direction, true);
    if (done)
        change.active = false;
}
