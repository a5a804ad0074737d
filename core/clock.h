#pragma once
#include <cstdint>
#include <ctime>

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

// The calendar of the date value: 24 units a year, the year's fraction
// scaled to 0..24 (one day 24 / 365), year 0 = 2005, no leap years.
constexpr int32_t calendar_start_year = 2005;
extern const int32_t calendar_month_length[12];
struct calendar_date {
    int32_t day_of_year = 1;  // 1..365
    int32_t month = 0;        // 0..11
    int32_t day = 1;          // day of the month, 1..31
    int32_t years = 0;        // since 2005
};
// The date of a date value; any value, before the start year too (the
// year's part is taken with a floor, the years rounded). A value that is
// not finite is 1 January 2005; the years stay within +-1,000,000.
calendar_date date_from_value(float date_value);
// The day of the month and month of a day of the year (1..365, clamped).
void split_day_of_year(int32_t day_of_year, int32_t* month, int32_t* day);
// The date value of a day of the year (clamped to 1..365) and the years
// since 2005: day x 24 / 365 + years x 24. 31 December (day 365) stays in
// its year: it is kept a quarter of a day before the next year's start.
float date_value_from(int32_t day_of_year, int32_t years);
// A local clock reading as the program's date and time: the day of the
// year from the program's month lengths (29 February counts as 28
// February), the time of day in hours (minutes included), the date value.
struct clock_reading {
    float date_value = 0.0f;
    float time_of_day = 0.0f;
    int32_t day_of_year = 1;
    int32_t years = 0;
    int32_t hour = 0, minute = 0;
};
clock_reading reading_from_local_time(const std::tm& t);
