/*
 * Checks the frame clock and the calendar of the date value. update_clock_at takes a tick count in
 * ms, clamps the frame step to 1..100 ms, smooths it and scales it by time_scale into sim_step.
 * The scaled step then advances the time of day, the date value and the weather countdown.
 * get_sim_date_time, date_from_value and date_value_from turn the date value into dates and back.
 * All of this is global state, so each test first sets what it relies on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/clock.h"
#include "core/netplay_flags.h"
#include "core/options.h"

namespace {
// A known start: the last tick equals the current one, so the next update sees only the ms passed
// to it.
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
    // Worked row: 16 ms gives a step of 0.016 s and a smoothed step of 0.01 × 0.9 + 0.016 × 0.1 =
    // 0.0106; 0 is raised to 1 ms and 250 is cut to 100 ms.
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
    // An hour since tick 0: the step still clamps to 100 ms, but the frame average takes the whole
    // interval.
    update_clock_at(3600000);
    EXPECT_FLOAT_EQ(frame_step, 0.1f);
    EXPECT_GT(frame_ms_avg, 1000.0f);
    EXPECT_EQ(frames_per_second, static_cast<int>(1000.0f / frame_ms_avg));
}

TEST(Clock, ZeroMsFramesKeepTheRateFinite) {
    reset_clock(100);
    for (int i = 0; i < 2000; ++i)
        update_clock_at(100);
    // After 2000 frames of 0 ms the average stops at its floor, so the rate stays positive and
    // bounded.
    EXPECT_GE(frame_ms_avg, min_frame_ms_avg);
    EXPECT_GT(frames_per_second, 0);
    EXPECT_LE(frames_per_second, static_cast<int>(1000.0f / min_frame_ms_avg) + 1);
}

TEST(Clock, FrozenTimeStopsTheDayAndTheForecast) {
    reset_clock(0);
    options.use_weather_forecast = 1;
    time_scale = 0.0f;
    weather_countdown = 30.0f;
    // Fifty 20 ms frames pull the smoothed step from 0.01 to 0.02 − 0.01 × 0.9^50, while a zero
    // scale holds the day still.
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
    // From tick 0 the step is 100 ms and smoothing keeps 0.1, so a scale of 1000 gives 100 s of
    // game time, about 0.028 h, which carries 23.99999 past midnight.
    update_clock_at(100);
    EXPECT_LT(time_of_day, 1.0f);
    // One day adds 24 / 365 to the date value, so a year spans 24, and 365 days reach 36, the same
    // day one year on.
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

    // With 24 per year, 0 is the first day, 23.99 is still the last day of that year, −12 is the
    // start day a year earlier and 36 is the start day a year later.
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
    // A negative countdown runs the forecast blend and restarts at 60 s; the first frame only
    // moved it below its reset value of 0.
    update_clock_at(20);  // negative: the blend runs, countdown restarts
    EXPECT_FLOAT_EQ(weather_countdown, 60.0f);
    // With a session open the countdown does not move.
    netplay_flags.session_active = 1;
    update_clock_at(30);
    EXPECT_FLOAT_EQ(weather_countdown, 60.0f);
    netplay_flags.session_active = 0;
    options.use_weather_forecast = 1;
}

// The calendar of the date value, shared by the date window and the clock:
// before the start year the year's part stays in 0..24 and the year is not
// one late; 31 December stays in its year; every row agrees with
// get_sim_date_time.
TEST(Calendar, DateValuesToDatesAndBack) {
    // With 24 per year, −240 is ten years back and −3048 is 127 years back, and a value just under
    // −240 falls to the last day of the year before.
    struct row {
        float value;
        int32_t year, month, day, day_of_year;
    } rows[] = {
        {0.0f, 2005, 1, 1, 1},
        {59.0f * 24.0f / 365.0f, 2005, 2, 28, 59},
        {60.0f * 24.0f / 365.0f, 2005, 3, 1, 60},
        {-240.0f, 1995, 1, 1, 1},
        {-240.0f + 0.01f, 1995, 1, 1, 1},
        {-240.0f - 0.01f, 1994, 12, 31, 365},
        {-3048.0f, 1878, 1, 1, 1},
        {-356.0548f, 1990, 3, 1, 60},
        {date_value_from(365, 0), 2005, 12, 31, 365},
        {date_value_from(365, -20), 1985, 12, 31, 365},
        {date_value_from(1, -127), 1878, 1, 1, 1},
        {23.99f, 2005, 12, 31, 365},
        {-12.0f, 2004, 7, 2, 183},
        {NAN, 2005, 1, 1, 1},
        {INFINITY, 2005, 1, 1, 1},
    };
    // NaN and infinity fall back to the first day of the start year.
    for (const row& r : rows) {
        const calendar_date d = date_from_value(r.value);
        EXPECT_EQ(d.years + 2005, r.year) << r.value;
        EXPECT_EQ(d.month + 1, r.month) << r.value;
        EXPECT_EQ(d.day, r.day) << r.value;
        EXPECT_EQ(d.day_of_year, r.day_of_year) << r.value;
        day_value = r.value;
        sim_date_time t;
        get_sim_date_time(&t);
        EXPECT_EQ(t.year, r.year) << r.value;
        EXPECT_EQ(t.month, r.month) << r.value;
        EXPECT_EQ(t.day, r.day) << r.value;
    }
    // Every day of a year before and after the start comes back as itself.
    for (int32_t years : {-127, -15, -1, 0, 1, 127})
        for (int32_t d = 1; d <= 365; ++d) {
            const calendar_date back = date_from_value(date_value_from(d, years));
            ASSERT_EQ(back.day_of_year, d) << years;
            ASSERT_EQ(back.years, years) << d;
        }
    // date_value_from(d, y) gives 24y + 24d / 365: −360 + 3.945 = −356.055.
    EXPECT_NEAR(date_value_from(60, -15), -356.055f, 1e-3f);
    day_value = 12.0f;
}

// A local clock reading: the day of the year from the program's month
// lengths, 29 February kept as 28 February, so that 1 March and
// 31 December of a leap year stay on their day.
TEST(Calendar, LocalClockReadingsOfALeapYear) {
    struct row {
        int mon, mday;
        int32_t day_of_year, month, day;
    } rows[] = {
        {1, 28, 59, 2, 28}, {1, 29, 59, 2, 28}, {2, 1, 60, 3, 1}, {11, 31, 365, 12, 31}, {0, 1, 1, 1, 1},
    };
    for (const row& r : rows) {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        // tm_mon counts from 0, so months 1 and 2 in the rows are February and March.
        t.tm_mon = r.mon;
        t.tm_mday = r.mday;
        t.tm_hour = 13;
        t.tm_min = 45;
        // years counts from the start year, and 13 h 45 min gives 13.75 hours.
        const clock_reading c = reading_from_local_time(t);
        EXPECT_EQ(c.day_of_year, r.day_of_year) << r.mon << "/" << r.mday;
        EXPECT_EQ(c.years, 19);
        EXPECT_FLOAT_EQ(c.time_of_day, 13.75f);
        // Set as the clock, the reading must come back as the same local date.
        day_value = c.date_value;
        time_of_day = c.time_of_day;
        sim_date_time s;
        get_sim_date_time(&s);
        EXPECT_EQ(s.year, 2024);
        EXPECT_EQ(s.month, r.month) << r.mon << "/" << r.mday;
        EXPECT_EQ(s.day, r.day) << r.mon << "/" << r.mday;
        EXPECT_EQ(s.hour, 13);
        EXPECT_EQ(s.minute, 45);
    }
    // Restores the date value and hour that the other tests start from.
    day_value = 12.0f;
    time_of_day = 10.0f;
}
