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
