#pragma once
#include <cstdint>

// The frame clock and the simulated time of day and date.
extern uint32_t tick_ms;          // tick count at the start of the frame
extern uint32_t last_tick_ms;
extern float frame_ms_avg;        // smoothed real frame time, ms
extern int32_t frames_per_second;
extern float frame_step;          // this frame's real step, s, 0.001..0.1
extern float smoothed_step;       // smoothed frame_step, s
extern float time_scale;          // simulation time factor, 0 = frozen
extern float sim_step;            // time_scale x smoothed_step, s
extern float time_of_day;         // hours, 0..24
extern float day_value;           // 24 units a year
extern float weather_countdown;   // simulated s to the next forecast change
// The weather's step, run when the countdown runs out while "Use weather
// forecast" is on and no network session runs (the scene sets it to
// weather_blend at start-up; null: none).
extern void (*weather_step)();

// Smallest smoothed frame time: a run of 0 ms frames cannot drive it to 0.
constexpr float min_frame_ms_avg = 0.01f;

struct sim_date_time {
    uint16_t year = 0, month = 0, day_of_week = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// Advances the clock once, measuring the real time since the last call.
void update_clock();
// The same with a given tick count (the frame's "now").
void update_clock_at(uint32_t now);
void get_sim_date_time(sim_date_time* out);
