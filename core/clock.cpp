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
    float raw = static_cast<float>(static_cast<int32_t>(now - last_tick_ms));
    tick_ms = last_tick_ms = now;

    frame_ms_avg = std::max(frame_ms_avg * 0.9f + raw * 0.1f, min_frame_ms_avg);
    frames_per_second = static_cast<int32_t>(1000.0f / frame_ms_avg);

    frame_step = std::clamp(raw, 1.0f, 100.0f) / 1000.0f;
    smoothed_step = smoothed_step * 0.9f + frame_step * 0.1f;
    sim_step = time_scale * smoothed_step;

    time_of_day += sim_step / 3600.0f;
    if (time_of_day > 24.0f) {
        time_of_day -= 24.0f;
        day_value += 24.0f / 365.0f;
    }

    if (options.use_weather_forecast && !netplay_flags.session_active) {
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

void get_sim_date_time(sim_date_time* out) {
    if (!out)
        return;
    static float cached_value = -1.0e30f;
    static int cached_day = 1, cached_month = 0, cached_years = 0;
    *out = sim_date_time{};
    if (day_value != cached_value) {
        cached_value = day_value;
        float f = std::fmod(day_value + 240.0f, 24.0f);
        int day = std::max(1, static_cast<int>(f * 365.0f / 24.0f + 0.5f));
        // Rounded to the nearest whole year, also before the start year (a plain
        // truncation would put the year before the start in the start year).
        int years = static_cast<int>(std::lround((day_value - f) / 24.0f));
        static const int month_length[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int month = 0;
        while (month < 12 && day > month_length[month]) {
            day -= month_length[month];
            ++month;
        }
        cached_day = day;
        cached_month = month;
        cached_years = years;
    }
    out->year = static_cast<uint16_t>(2005 + cached_years);
    out->month = static_cast<uint16_t>(cached_month + 1);
    out->day = static_cast<uint16_t>(cached_day);
    float h = std::fabs(time_of_day);
    int hour = static_cast<int>(h);
    float frac = h - hour;
    int minute = static_cast<int>(frac * 60.0f);
    int second = static_cast<int>(frac * 3600.0f - minute * 60.0f);
    out->hour = static_cast<uint16_t>(hour);
    out->minute = static_cast<uint16_t>(minute);
    out->second = static_cast<uint16_t>(second);
}
