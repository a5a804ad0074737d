#pragma once
#include <cstdint>

// The weather model. The weather moves by interpolation between two
// snapshots: a start captured from the current weather and a target, drawn
// at random or set by the forecast window or a network peer. The time of
// day is the interpolation parameter; every 60 simulated seconds the clock
// runs weather_blend, which writes the blended state into the world's
// weather (wind, current, waves, visibility, clouds, precipitation, tide).
//
// Directions are radians in the heading convention (0 north, +x east) and
// name where the wind and the current go TO: the wind vector is
// (sin(direction), cos(direction)) x speed and the clouds drift along it.
// The weather window shows "Wind From" as this direction - 180 degrees.

struct weather_state {
    float wind_direction = 0.0f;     // rad
    float wind_speed = 0.0f;         // m/s
    float current_direction = 0.0f;  // rad
    float current_speed = 0.0f;      // m/s
    float wave_height = 0.0f;        // m
    float visibility = 25000.0f;     // m
    float low_clouds = 0.0f;         // eighths
    float high_clouds = 0.0f;        // high cloud value (0..8)
    // 0 or 1 (1.5 when a network peer set them); on above 0.5 once blended.
    float rain = 0.0f, hail = 0.0f, snow = 0.0f, thunder = 0.0f;
    float sea_level = 0.0f;          // m
    float time = 0.0f;               // hours, 0..24
};

struct weather_transition_state {
    weather_state start;
    weather_state target;
};
extern weather_transition_state weather_transition;

// The water current (written by weather_blend, read by the floaters).
extern float current_direction;  // rad, where the water goes
extern float current_speed;      // m/s
extern float current_x, current_z;  // sin(direction) x speed, cos(direction) x speed
// The blended wind direction as last stored by weather_blend.
extern float blended_wind_direction;

// clamp(visibility x 0.00004 + (4 - low cloud eighths) x 0.125, 0, 1).
float weather_clearness_for(float visibility_m, int32_t low_cloud_eighths);
// weather_clearness from the current visibility and low cloud cover.
void update_weather_clearness();

// start = the current weather (clouds + 0.5, so the later truncation
// keeps the stored eighths).
void weather_capture_start();
// Captures the start and draws a random target 12 h ahead (current and
// tide kept); the clock's weather countdown goes to 0.
void weather_randomize();
// One interpolation step by the time of day, or a new random target once
// the target time has passed.
void weather_blend();

// The range of each weather value as the program's own controls set it
// (the weather windows' sliders, the date window, the random weather). A
// value that comes from a peer or a file is taken only when it is finite
// and within its range; directions may lie a few turns either side, as a
// blend leaves them.
struct weather_limit {
    const char* name;
    float low, high;
};
namespace weather_limits {
constexpr weather_limit time_of_day{"time of day", 0.0f, 24.01f};  // slider 255 x 0.09412
constexpr weather_limit visibility{"visibility", 0.0f, 25600.0f};
constexpr weather_limit wind_direction{"wind direction", -12.6f, 12.6f};
constexpr weather_limit wind_speed{"wind speed", 0.0f, 25.5f};
constexpr weather_limit wave_height{"wave height", 0.0f, 51.0f};  // slider 255 / 5
constexpr weather_limit clouds{"cloud cover", 0.0f, 9.0f};
constexpr weather_limit current_direction{"current direction", -12.6f, 12.6f};
constexpr weather_limit current_speed{"current speed", 0.0f, 5.1f};
constexpr weather_limit current_component{"current", -5.1f, 5.1f};
constexpr weather_limit sea_level{"sea level", -63.75f, 63.75f};  // (slider - 127.5) / 2
constexpr weather_limit date{"date", -24000.0f, 24000.0f};      // a thousand years either side
}  // namespace weather_limits

// True when v is finite and within the limit.
bool weather_value_ok(const weather_limit& limit, float v);
