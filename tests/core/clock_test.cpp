#include <gtest/gtest.h>

#include <cmath>

#include "core/clock.h"
#include "core/netplay_flags.h"
#include "core/options.h"

namespace {
void reset_clock(uint32_t start) {
    tick_ms = last_tick_ms = start;
    frame_ms_avg = 1.0f;
    frames_per_second = 0;
    frame_step = 1.0f;
    smoothed_step = 0.01f;
    time_scale = 1.0f;
    sim_step = 0.01f;
    time_of_day = 10.0f;
    day_value = 12.0f;
    weather_countdown = 0.0f;
}
}  // namespace

TEST(Clock, StepIsClampedTo1To100Ms) {
    struct { uint32_t raw; float step; } table[] = {{0, 0.001f}, {1, 0.001f}, {16, 0.016f}, {100, 0.1f}, {250, 0.1f}};
    for (auto& t : table) {
        reset_clock(5000);
        update_clock_at(5000 + t.raw);
        EXPECT_FLOAT_EQ(frame_step, t.step) << t.raw;
        EXPECT_FLOAT_EQ(smoothed_step, 0.01f * 0.9f + t.step * 0.1f);
        EXPECT_FLOAT_EQ(sim_step, smoothed_step);
        EXPECT_EQ(tick_ms, 5000 + t.raw);
    }
}

TEST(Clock, FirstFrameSeesTheWholeUptime) {
    reset_clock(0);
    update_clock_at(3600000);
    EXPECT_FLOAT_EQ(frame_step, 0.1f);
    EXPECT_GT(frame_ms_avg, 1000.0f);
    EXPECT_EQ(frames_per_second, static_cast<int>(1000.0f / frame_ms_avg));
}

TEST(Clock, ZeroMsFramesKeepTheRateFinite) {
    reset_clock(100);
    for (int i = 0; i < 2000; ++i)
        update_clock_at(100);
    EXPECT_GE(frame_ms_avg, min_frame_ms_avg);
    EXPECT_GT(frames_per_second, 0);
    EXPECT_LE(frames_per_second, static_cast<int>(1000.0f / min_frame_ms_avg) + 1);
}

TEST(Clock, FrozenTimeStopsTheDayAndTheForecast) {
    reset_clock(0);
    options.use_weather_forecast = 1;
    time_scale = 0.0f;
    weather_countdown = 30.0f;
    for (int i = 1; i <= 50; ++i)
        update_clock_at(i * 20);
    EXPECT_FLOAT_EQ(time_of_day, 10.0f);
    EXPECT_FLOAT_EQ(day_value, 12.0f);
    EXPECT_FLOAT_EQ(weather_countdown, 30.0f);
    EXPECT_NEAR(smoothed_step, 0.02f, 0.001f);  // keeps following the frames
}

TEST(Clock, MidnightAddsOneDayAndAYearAfter365) {
    reset_clock(0);
    options.use_weather_forecast = 0;
    time_of_day = 23.99999f;
    smoothed_step = 0.1f;
    time_scale = 1000.0f;
    update_clock_at(100);
    EXPECT_LT(time_of_day, 1.0f);
    EXPECT_FLOAT_EQ(day_value, 12.0f + 24.0f / 365.0f);

    day_value = 12.0f;
    for (int d = 0; d < 365; ++d)
        day_value += 24.0f / 365.0f;
    sim_date_time t;
    get_sim_date_time(&t);
    EXPECT_EQ(t.year, 2006);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 2);
}

TEST(Clock, StartDateIsSecondOfJuly2005At10) {
    day_value = 12.0f;
    time_of_day = 10.0f;
    sim_date_time t;
    get_sim_date_time(&t);
    EXPECT_EQ(t.year, 2005);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.day_of_week, 0);
    EXPECT_EQ(t.milliseconds, 0);

    struct { float day_value, hours; int y, m, d, hh, mm, ss; } table[] = {
        {0.0f, 0.0f, 2005, 1, 1, 0, 0, 0},
        {23.99f, 23.5f, 2005, 12, 31, 23, 30, 0},
        {-12.0f, 6.25f, 2004, 7, 2, 6, 15, 0},
        {36.0f, 12.0f, 2006, 7, 2, 12, 0, 0},
    };
    for (auto& c : table) {
        day_value = c.day_value;
        time_of_day = c.hours;
        get_sim_date_time(&t);
        EXPECT_EQ(t.year, c.y) << c.day_value;
        EXPECT_EQ(t.month, c.m) << c.day_value;
        EXPECT_EQ(t.day, c.d) << c.day_value;
        EXPECT_EQ(t.hour, c.hh);
        EXPECT_EQ(t.minute, c.mm);
        EXPECT_EQ(t.second, c.ss);
    }
}

TEST(Clock, ForecastCountdownRunsOnTheSecondFrameThenEvery60s) {
    reset_clock(0);
    options.use_weather_forecast = 1;
    netplay_flags.session_active = 0;
    update_clock_at(10);  // countdown 0 -> negative
    EXPECT_LT(weather_countdown, 0.0f);
    update_clock_at(20);  // negative: the blend runs, countdown restarts
    EXPECT_FLOAT_EQ(weather_countdown, 60.0f);
    // With a session open the countdown does not move.
    netplay_flags.session_active = 1;
    update_clock_at(30);
    EXPECT_FLOAT_EQ(weather_countdown, 60.0f);
    netplay_flags.session_active = 0;
    options.use_weather_forecast = 1;
}
