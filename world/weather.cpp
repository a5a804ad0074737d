/*
 * Moves the weather from a captured start state to a target state according to the time of day.
 * weather_capture_start copies the present wind, current, waves, visibility, clouds,
 * precipitation, sea level and time into weather_transition.start. weather_randomize captures the
 * start and picks a random target twelve hours later. weather_blend finds how far the current time
 * lies between the two times and writes the interpolated values back to the wind, current, sea,
 * clouds, precipitation and clearness. Once the time passes the target, the span exceeds 12.5
 * hours and weather_blend starts a new random transition instead.
 */
#include "world/weather.h"

#include <algorithm>
#include <cmath>

#include "state/weather_state.h"
#include "world/sea_access.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/render_state.h"
#include "platform/crand.h"

weather_transition_state weather_transition;
float current_direction = 0.0f;
float current_speed = 0.0f;
float current_x = 0.0f, current_z = 0.0f;
float blended_wind_direction = 0.0f;

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 6.28318531f;

// crt::rand() divided by 32767, which is 0..1 when rand's range is 0..32767.
float draw() { return static_cast<float>(crt::rand()) / 32767.0f; }

float lerp(float a, float b, float f) { return a + f * (b - a); }

// The shorter way from a to b (one wrap each way).
float short_way(float a, float b) {
    // Example: a = 0.1 and b = 6.2 give 6.1, more than pi, so the result is about -0.18, a turn
    // backwards across zero.
    float d = b - a;
    if (d > pi)
        d -= two_pi;
    if (-pi > d)
        d += two_pi;
    return d;
}

// Truncation towards zero that stays defined for any float.
int32_t truncate(float v) {
    // NaN fails v == v and gives 0; clamping to ±2e9 keeps the cast within int32_t.
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2.0e9f, 2.0e9f));
}

float current_wave_height() {
    const float* h = get_wave_height_ptr();
    return h ? *h : 0.0f;
}
float current_sea_level() {
    const float* l = get_sea_level_ptr();
    return l ? *l : 0.0f;
}

}  // namespace

float weather_clearness_for(float visibility_m, int32_t low_cloud_eighths) {
    // Example: visibility 10000 m and 2 eighths give 0.4 + 0.25 = 0.65; 25000 m and 0 eighths give
    // 1.5, clamped to 1.
    const float c = visibility_m * 0.00004f + static_cast<float>(4 - low_cloud_eighths) * 0.125f;
    return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;  // NaN gives 0
}

void update_weather_clearness() { weather_clearness = weather_clearness_for(visibility, get_cloud_cover()); }

void weather_capture_start() {
    weather_state& s = weather_transition.start;
    // Takes the last blended direction, so a new transition starts where the previous blend left
    // the wind.
    s.wind_direction = blended_wind_direction;
    s.wind_speed = wind_speed;
    s.current_direction = current_direction;
    s.current_speed = current_speed;
    s.wave_height = current_wave_height();
    s.visibility = visibility;
    // The integer cloud values get 0.5 added, so truncation in weather_blend gives back the same
    // value at f = 0 (3 becomes 3.5, then 3).
    s.low_clouds = static_cast<float>(get_cloud_cover()) + 0.5f;
    s.high_clouds = static_cast<float>(get_cloud_value()) + 0.5f;
    s.rain = is_raining() ? 1.0f : 0.0f;
    s.hail = is_hailing() ? 1.0f : 0.0f;
    s.snow = is_snowing() ? 1.0f : 0.0f;
    s.thunder = get_thunder() ? 1.0f : 0.0f;
    s.sea_level = current_sea_level();
    s.time = time_of_day;
}

void weather_randomize() {
    weather_capture_start();
    const weather_state& s = weather_transition.start;
    weather_state& t = weather_transition.target;
    // Random weather never changes the current or the tide.
    t.current_direction = s.current_direction;
    t.current_speed = s.current_speed;
    t.sea_level = s.sea_level;
    t.wind_direction = draw() * two_pi;
    t.wind_speed = draw() * 15.0f + 5.0f;
    // Wave height grows with the square of the wind speed: 10 gives 100 / 18.75 ≈ 5.33, times
    // world_scale.
    t.wave_height = t.wind_speed * t.wind_speed / 18.75f * world_scale;
    t.visibility = std::max(draw() * 25000.0f, 500.0f);
    // Cloud values are 0..8.5, truncated to 0..8 when blended.
    t.low_clouds = draw() * 8.5f;
    t.high_clouds = draw() * 8.5f;
    // One draw picks the precipitation: below 0.5 none, 0.5-0.6 rain with thunder, 0.6-0.7 rain,
    // 0.7-0.8 hail with thunder, 0.8-0.9 hail, 0.9 and above snow.
    const float r = draw();
    t.rain = t.hail = t.snow = t.thunder = 0.0f;
    if (r >= 0.9f) {
        t.snow = 1.0f;
    } else if (r >= 0.8f) {
        t.hail = 1.0f;
    } else if (r >= 0.7f) {
        t.hail = 1.0f;
        t.thunder = 1.0f;
    } else if (r >= 0.6f) {
        t.rain = 1.0f;
    } else if (r >= 0.5f) {
        t.rain = 1.0f;
        t.thunder = 1.0f;
    }
    // The target is twelve hours on, wrapped: a start of 20 gives 8.
    t.time = s.time + 12.0f;
    if (t.time > 24.0f)
        t.time -= 24.0f;
    weather_countdown = 0.0f;
}

void weather_blend() {
    const weather_state& s = weather_transition.start;
    const weather_state& t = weather_transition.target;
    float ts = s.time;
    const float now = time_of_day;
    float te = t.time;
    // Unwraps the times around midnight. Example: start 22, now 2, target 10 give ts = -2, a span
    // of 12 and f = 4/12.
    if (ts > now)
        ts -= 24.0f;
    if (now > te)
        te += 24.0f;
    const float span = te - ts;
    // Example: start 10, target 22, now 23 gives te = 46 and a span of 36, so a new transition
    // begins.
    if (span > 12.5f) {
        weather_randomize();
        return;
    }
    // A transition of no length (the target time set to the start time, as
    // the date window or a peer can) is already at its target.
    float f = span > 0.0f ? (now - ts) / span : 1.0f;
    if (!(f == f))
        f = 1.0f;

    // The direction moves the shorter way, so it can leave 0..2π; the sine and cosine below are
    // unaffected.
    blended_wind_direction = s.wind_direction + f * short_way(s.wind_direction, t.wind_direction);
    set_wind(lerp(s.wind_speed, t.wind_speed, f), blended_wind_direction);

    current_direction = s.current_direction + f * short_way(s.current_direction, t.current_direction);
    current_speed = lerp(s.current_speed, t.current_speed, f);
    current_x = std::sin(current_direction) * current_speed;
    current_z = std::cos(current_direction) * current_speed;

    if (float* h = get_wave_height_ptr())
        *h = lerp(s.wave_height, t.wave_height, f);
    visibility = lerp(s.visibility, t.visibility, f);
    set_cloud_cover(truncate(lerp(s.high_clouds, t.high_clouds, f)), truncate(lerp(s.low_clouds, t.low_clouds, f)));
    update_weather_clearness();

    // Each precipitation flag switches halfway: with start 0 and target 1, rain begins once f
    // exceeds 0.5.
    const bool rain = lerp(s.rain, t.rain, f) > 0.5f;
    const bool hail = lerp(s.hail, t.hail, f) > 0.5f;
    const bool snow = lerp(s.snow, t.snow, f) > 0.5f;
    const bool thunder_on = lerp(s.thunder, t.thunder, f) > 0.5f;
    set_precipitation(rain ? 512 : 0, hail ? 255 : 0, snow ? 255 : 0, thunder_on);

    if (float* l = get_sea_level_ptr())
        *l = lerp(s.sea_level, t.sea_level, f);
    // The wave spectrum is rebuilt on every call, after the wave height and sea level have been
    // written.
    rebuild_wave_spectrum();
}

bool weather_value_ok(const weather_limit& limit, float v) {
    // NaN and infinities fail; both bounds are inclusive.
    return std::isfinite(v) && v >= limit.low && v <= limit.high;
}
