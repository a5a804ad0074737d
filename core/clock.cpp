/*
 * Advances a frame clock from a millisecond tick count and converts between the program's date
 * value and calendar dates. Each update smooths the real frame time, scales it by time_scale into
 * a simulation step, and moves time_of_day and day_value forward; it also counts the weather
 * countdown down and runs weather_step when it runs out. The date helpers use fixed month lengths
 * with no leap day, and 24 date units a year. get_sim_date_time reads the current day_value and
 * time_of_day, so it reflects the last update.
 */
#include "core/clock.h"

#include <algorithm>
#include <cmath>

#include "core/netplay_flags.h"
#include "core/options.h"
#include "platform/timing.h"

uint32_t tick_ms = 0;
uint32_t last_tick_ms = 0;
float frame_ms_avg = 1.0f;
int32_t frames_per_second = 0;
float frame_step = 1.0f;
float smoothed_step = 0.01f;
float time_scale = 1.0f;
float sim_step = 0.01f;
float time_of_day = 10.0f;
float day_value = 12.0f;
float weather_countdown = 0.0f;
void (*weather_step)() = nullptr;

void update_clock() { update_clock_at(plat::tick_count()); }

void update_clock_at(uint32_t now) {
    // The difference is taken in unsigned arithmetic and then read as signed, so a wrapped tick
    // counter still gives the small true gap: last 0xFFFFFFF0 and now 0x10 give 32 ms. A now
    // earlier than the last tick gives a negative raw.
    float raw = static_cast<float>(static_cast<int32_t>(now - last_tick_ms));
    tick_ms = last_tick_ms = now;

    // An exponential average with weight 0.1 on the new frame: an average of 16 ms and a 26 ms
    // frame give 17 ms.
    frame_ms_avg = std::max(frame_ms_avg * 0.9f + raw * 0.1f, min_frame_ms_avg);
    // Because the average has a floor, this divides by at least 0.01 ms and never by zero.
    frames_per_second = static_cast<int32_t>(1000.0f / frame_ms_avg);

    // A negative or 0 ms gap counts as 1 ms and a long stall as at most 100 ms, so a 250 ms hitch
    // gives 0.1 s.
    frame_step = std::clamp(raw, 1.0f, 100.0f) / 1000.0f;
    smoothed_step = smoothed_step * 0.9f + frame_step * 0.1f;
    // A time_scale of 0 makes sim_step 0, which stops time_of_day, the date and the weather
    // countdown.
    sim_step = time_scale * smoothed_step;

    // sim_step is in seconds and time_of_day in hours, hence the 3600.
    time_of_day += sim_step / 3600.0f;
    // Each wrap past 24 hours moves the date value on by one day, 24 / 365 units.
    if (time_of_day > 24.0f) {
        time_of_day -= 24.0f;
        day_value += 24.0f / 365.0f;
    }

    if (options.use_weather_forecast && !netplay_flags.session_active) {
        // With the forecast off or a session running, the countdown keeps its value. A countdown
        // of exactly 0 is first decreased, so the step runs on a later call once it is below 0.
        if (weather_countdown < 0.0f) {
            // One step toward the forecast; the step may restart the
            // countdown at 0 (a new target), which 60 s then replaces.
            if (weather_step)
                weather_step();
            weather_countdown = 60.0f;
        } else {
            weather_countdown -= sim_step;
        }
    }
}

const int32_t calendar_month_length[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// December takes whatever is left, since the walk stops at month 11. Day 60: 60 > 31 leaves 29 in
// month 1, 29 > 28 leaves 1 in month 2, so 1 March. Null outputs are skipped.
void split_day_of_year(int32_t day_of_year, int32_t* month, int32_t* day) {
    int32_t d = std::clamp(day_of_year, 1, 365);
    int32_t m = 0;
    while (m < 11 && d > calendar_month_length[m]) {
        d -= calendar_month_length[m];
        ++m;
    }
    if (month)
        *month = m;
    if (day)
        *day = d;
}

calendar_date date_from_value(float date_value) {
    calendar_date out;
    // A value that is not finite keeps the defaults: day 1, month 0, years 0.
    if (!std::isfinite(date_value))
        return out;
    const double v = date_value;
    // The year's part lies in 0..24 also before the start year.
    double part = v - 24.0 * std::floor(v / 24.0);
    // Guards the float edge where the remainder comes out at 24 itself.
    if (part < 0.0 || part >= 24.0)
        part = 0.0;
    // Rounds to the nearest day: part 2.0 gives 30.4 + 0.5, so day 30. Part 0 rounds to 0 and is
    // raised to day 1.
    out.day_of_year = std::max(1, static_cast<int32_t>(part * 365.0 / 24.0 + 0.5));
    out.day_of_year = std::min(out.day_of_year, 365);
    // Clamped before the cast so the int conversion stays in range. For v = -1: the floor gives
    // -1, part = 23, years = -24 / 24 = -1.
    out.years = static_cast<int32_t>(std::clamp(std::round((v - part) / 24.0), -1.0e6, 1.0e6));
    split_day_of_year(out.day_of_year, &out.month, &out.day);
    return out;
}

float date_value_from(int32_t day_of_year, int32_t years) {
    const int32_t d = std::clamp(day_of_year, 1, 365);
    // Day 365 as 365 would give exactly 24 units, the next year's start. 364.75 gives 23.98, which
    // date_from_value rounds back to day 365. Any other day d gives d x 24 / 365, which rounds
    // back to d.
    const double day = d == 365 ? 364.75 : static_cast<double>(d);
    return static_cast<float>(day * 24.0 / 365.0 + static_cast<double>(years) * 24.0);
}

clock_reading reading_from_local_time(const std::tm& t) {
    clock_reading r;
    // tm_mon is 0-based like the table index.
    const int32_t month = std::clamp(t.tm_mon, 0, 11);
    // The program's year has no 29 February: that day is kept as the 28th.
    const int32_t day = std::clamp(t.tm_mday, 1, calendar_month_length[month]);
    r.day_of_year = day;
    for (int32_t m = 0; m < month; ++m)
        r.day_of_year += calendar_month_length[m];
    r.years = t.tm_year + 1900 - calendar_start_year;
    r.hour = std::clamp(t.tm_hour, 0, 23);
    r.minute = std::clamp(t.tm_min, 0, 59);
    // 14:30 gives 14.5 hours; seconds are dropped.
    r.time_of_day = static_cast<float>(r.hour) + static_cast<float>(r.minute) / 60.0f;
    r.date_value = date_value_from(r.day_of_year, r.years);
    return r;
}

void get_sim_date_time(sim_date_time* out) {
    if (!out)
        return;
    *out = sim_date_time{};
    const calendar_date d = date_from_value(day_value);
    out->year = static_cast<uint16_t>(calendar_start_year + d.years);
    out->month = static_cast<uint16_t>(d.month + 1);
    out->day = static_cast<uint16_t>(d.day);
    // A non-finite time gives midnight, and a negative time is taken by its size.
    float h = std::isfinite(time_of_day) ? std::clamp(std::fabs(time_of_day), 0.0f, 24.0f) : 0.0f;
    int hour = static_cast<int>(h);
    float frac = h - hour;
    int minute = static_cast<int>(frac * 60.0f);
    // The seconds come from what is left after the whole minutes: h = 14.51 gives hour 14, minute
    // 30, second 36.
    int second = static_cast<int>(frac * 3600.0f - minute * 60.0f);
    out->hour = static_cast<uint16_t>(hour);
    out->minute = static_cast<uint16_t>(minute);
    out->second = static_cast<uint16_t>(second);
}
