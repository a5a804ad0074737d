// The weather windows on a stand-in root: labels and slider positions from
// the world, slider moves, the precipitation list, the forecast targets,
// the date window, the close step and its network request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/weather_dialogs.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "core/netplay_flags.h"
#include "core/options.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "netplay/netplay_wire.h"
#include "scene/scene.h"
#include "windows/menu_bar.h"
#include "world/sea.h"
#include "world/weather.h"

namespace {

constexpr float pi = 3.14159265f;

// Each test gets a fresh root and sea, and SetUp puts back every global the weather windows read
// or write, so no test's drags leak into the next one's expected labels and positions.
class WeatherWindows : public ::testing::Test {
protected:
    gui_window root;
    // The window every helper reads. After a tab, toggle or request switches windows, the test
    // must reset it from root.last_window().
    gui_window* w = nullptr;
    // The fixture owns the sea and world_sea points at it. TearDown nulls world_sea before this
    // member is destroyed after TearDown.
    std::unique_ptr<sea> water;

    void SetUp() override {
        start_screen_up = false;
        options.realistic_boat_scale = 1;
        world_scale = 1.0f;
        // No session active and no request flagged, so a test sees a network send only when it
        // turns session_active on.
        netplay_flags = netplay_state_flags{};
        weather_changes_pending = false;
        weather_transition = weather_transition_state{};
        set_wind(0.0f, 0.0f);
        blended_wind_direction = 0.0f;
        set_precipitation(0, 0, 0, false);
        set_cloud_cover(0, 0);
        visibility = 25000.0f;
        weather_clearness = 1.0f;
        time_of_day = 10.0f;
        day_value = 12.0f;
        current_direction = current_speed = current_x = current_z = 0.0f;
        // A new sea each time, so has_plan() is false until a window rebuilds the waves.
        water = std::make_unique<sea>();
        water->wave_height = 0.0f;
        water->sea_level = 0.0f;
        world_sea = water.get();
        register_weather_dialogs();
        root.create(-1, -1, 1, 1, style_menu_bar, false);
    }
    // Restores what the tests change beyond SetUp's defaults. sea_look and the star count are
    // restored by the tests that change them.
    void TearDown() override {
        root.clear();
        world_sea = nullptr;
        netplay_flags = netplay_state_flags{};
        set_precipitation(0, 0, 0, false);
        options.realistic_boat_scale = 1;
        world_scale = 1.0f;
        time_of_day = 10.0f;
        day_value = 12.0f;
    }

    // Opens through the handler and checks that the newest window under the root is that
    // handler's.
    void open(dialog_handler h) {
        root.open_dialog(h);
        w = root.last_window();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->handler, h);
    }
    // The n-th slider of the window, in the order of the rows.
    gui_window* slider(int n) const {
        // Children are numbered from 1. n counts down on each slider, so slider(0) is the first
        // and slider(2) skips two.
        for (int32_t i = 1; i <= w->child_count; ++i)
            if (w->window_at(i)->style == style_horizontal_slider && n-- == 0)
                return w->window_at(i);
        return nullptr;
    }
    gui_window* list() const { return w->find_window_by_style(style_list); }
    // The raw position. In these tests it runs from 0 to 255.
    int32_t position(int n) const { return slider(n)->get_slider_value(); }
    // The text of the label that starts with prefix ("" when none).
    std::string label(const char* prefix) const {
        // The first label whose text starts with the prefix wins, so "Tide" finds "Tide Altitude 1
        // ft". Prefixes must not be shared by two rows, as "Wind From" and "Wind Speed" are not.
        for (int32_t i = 1; i <= w->rect_count; ++i) {
            const gui_rect* r = w->rect_at(i);
            if (r->kind == kind_label && r->text && std::strncmp(r->text, prefix, std::strlen(prefix)) == 0)
                return r->text;
        }
        return "";
    }
    // The slider dragged to a position, as the window input reports it.
    void drag(int n, int32_t value) {
        gui_window* s = slider(n);
        ASSERT_NE(s, nullptr);
        // The value is set before the message, so the handler reads the new position, and its
        // effect is visible as soon as drag returns.
        s->set_slider_value(value);
        w->clicked_child_number = w->child_number(s);
        gui_send(w, msg_child_dragged);
    }
    // The slider's release: message 11 with the slider as the clicked child.
    void release(int n) {
        // Only the clicked child is marked and no value is set. The window sees the slider where
        // the last drag left it.
        w->clicked_child_number = w->child_number(slider(n));
        gui_send(w, msg_child_clicked);
    }
    void choose(int32_t item) {
        gui_window* l = list();
        ASSERT_NE(l, nullptr);
        // select_item alone does not tell the window. notify_selection is what makes it apply the
        // item, as the slider-release test relies on.
        l->select_item(item);
        l->notify_selection();
    }
    void click(const char* text) {
        // Exact text match. If no rect carries the text, the test records a failure instead of
        // clicking something else.
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, text) == 0) {
                w->clicked_rect_number = i;
                gui_send(w, msg_click);
                return;
            }
        ADD_FAILURE() << "no button " << text;
    }
    std::string selected() const {
        // Empty when there is no list or no selected text.
        const char* t = list() ? list()->get_selected_text() : nullptr;
        return t ? t : "";
    }
};

// Slider rows of the current and forecast windows, in child order. The _row suffix keeps these
// names apart from the globals wind_speed and current_speed. The date window is indexed by plain
// numbers instead.
enum row { wind_from, wind_speed_row, wave, vis, low, high, hours, tide, current_from, current_speed_row };

TEST_F(WeatherWindows, CurrentWeatherShowsTheWorld) {
    open(current_weather_dialog);
    EXPECT_STREQ(w->find_rect_by_kind(kind_caption)->text, "Current Weather and Time");
    EXPECT_EQ(selected(), "Clear");  // no clouds, no precipitation
    // With no wind set, the direction 0 is shown as coming from 180.
    EXPECT_EQ(label("Wind From"), "Wind From 180");
    EXPECT_EQ(label("Tide"), "Tide Altitude 0 ft");
    // Sea level 0 sits at the middle of the 0..255 tide range.
    EXPECT_EQ(position(tide), 127);
    EXPECT_EQ(w->find_rect_by_kind(kind_text_button)->text, std::string("Weather"));
    root.clear();

    // The table's values and positions.
    set_wind(7.5f, pi / 2);  // blowing to the east: from the west
    water->wave_height = 2.0f;
    water->sea_level = 1.5f;
    visibility = 12345.0f;
    set_cloud_cover(3, 5);
    time_of_day = 13.5f;
    current_direction = pi;  // to the south: from the north
    current_speed = 1.25f;
    open(current_weather_dialog);
    EXPECT_EQ(label("Wind From"), "Wind From 270");
    // Labels show speeds doubled: 7.5 gives 15 kt, while the slider sits at 7.5 x 10 = 75.
    EXPECT_EQ(label("Wind Speed"), "Wind Speed 15 kt");
    EXPECT_EQ(label("Wave Height"), "Wave Height 2 ft");
    EXPECT_EQ(label("Visibility"), "Visibility 12345 m");
    EXPECT_EQ(label("Low Clouds"), "Low Clouds 5/8");
    EXPECT_EQ(label("High Clouds"), "High Clouds 3/8");
    EXPECT_EQ(label("Time of Day"), "Time of Day 13:30");
    EXPECT_EQ(label("Tide"), "Tide Altitude 1 ft");
    EXPECT_EQ(label("Current From"), "Current From 0");
    EXPECT_EQ(label("Current Speed"), "Current Speed 2.5 kt");
    // Each position is the value run back through its slider's scale and truncated. 13.5 h x 255 /
    // 24 = 143.4 gives 143. Tide 127.5 + 1.5 x 6 = 136.5 gives 136. Current 1.25 x 50 = 62.5 gives
    // 62. Low clouds 5 x 30 = 150.
    const int32_t expected[10] = {63, 75, 30, 122, 150, 90, 143, 136, 127, 62};
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(position(n), expected[n]) << n;
    EXPECT_EQ(selected(), "Cloudy");  // clouds, visibility below 15 km
    root.clear();

    // Without "Realistic boat scale": waves x 5, tide x 2; feet in the labels.
    options.realistic_boat_scale = 0;
    world_scale = 1.0f / 3.28084f;
    open(current_weather_dialog);
    EXPECT_EQ(position(wave), 10);
    EXPECT_EQ(position(tide), 130);
    EXPECT_EQ(label("Wave Height"), "Wave Height 6 ft");
    EXPECT_EQ(label("Tide"), "Tide Altitude 4 ft");
}

TEST_F(WeatherWindows, TheListOpensOnTheWeatherNow) {
    // One row per list item, set in the world and read back as the item the list opens on. Snow
    // wins over thunder. Hail or rain with thunder wins over the clouds. 14999 m against 15000 m
    // pins the Cloudy/Scattered edge. No clouds gives Clear even at 9000 m.
    struct row {
        int32_t rain, hail, snow;
        bool thunder;
        int32_t high, low;
        float visibility;
        const char* item;
    } rows[] = {
        {0, 0, 0, false, 0, 0, 9000.0f, "Clear"},
        {0, 0, 255, true, 0, 0, 25000.0f, "Snow"},
        {512, 255, 0, true, 0, 0, 25000.0f, "Hail + Thunders"},
        {0, 255, 0, false, 0, 0, 25000.0f, "Hail"},
        {512, 0, 0, true, 0, 4, 25000.0f, "Rain + Thunders"},
        {512, 0, 0, false, 0, 0, 25000.0f, "Rain"},
        {0, 0, 0, true, 1, 0, 25000.0f, "Cloudy + Thunders"},
        {0, 0, 0, false, 0, 2, 14999.0f, "Cloudy"},
        {0, 0, 0, false, 2, 0, 15000.0f, "Scattered"},
    };
    for (const row& r : rows) {
        set_precipitation(r.rain, r.hail, r.snow, r.thunder);
        set_cloud_cover(r.high, r.low);
        visibility = r.visibility;
        open(current_weather_dialog);
        EXPECT_EQ(selected(), r.item);
        root.clear();
    }
}

TEST_F(WeatherWindows, CurrentWeatherSlidersApplyAtOnce) {
    open(current_weather_dialog);
    // Position 0 is shown as from 180, and any wind-direction drag rebuilds the waves.
    drag(wind_from, 0);
    EXPECT_EQ(label("Wind From"), "Wind From 180");
    EXPECT_TRUE(water->has_plan());  // the waves were rebuilt
    drag(wind_from, 64);
    // Positions map to radians as position x 2 pi / 255. The blended direction jumps to the new
    // value instead of easing toward it.
    EXPECT_NEAR(wind_direction, 64 * 2 * pi / 255, 1e-5);
    EXPECT_NEAR(blended_wind_direction, wind_direction, 1e-6);
    // wind_x is sin(direction) x speed, so it stays 0 until a speed is set.
    EXPECT_NEAR(wind_x, 0.0f, 1e-6);  // no speed yet
    drag(wind_speed_row, 100);
    // Speed is position / 10, so 100 gives 10, shown as 20 kt.
    EXPECT_FLOAT_EQ(wind_speed, 10.0f);
    EXPECT_NEAR(wind_direction, 64 * 2 * pi / 255, 1e-5);  // the direction kept
    EXPECT_NEAR(wind_x, std::sin(wind_direction) * 10.0f, 1e-4);
    EXPECT_EQ(label("Wind Speed"), "Wind Speed 20 kt");
    drag(wave, 45);
    // Waves are position / 15, so 45 gives 3.0. Without realistic scale the same 45 gives 9.0.
    EXPECT_FLOAT_EQ(water->wave_height, 3.0f);
    EXPECT_EQ(label("Wave Height"), "Wave Height 3 ft");
    options.realistic_boat_scale = 0;
    drag(wave, 45);
    EXPECT_FLOAT_EQ(water->wave_height, 9.0f);
    options.realistic_boat_scale = 1;

    // Visibility and low clouds set the clearness; high clouds keep it.
    drag(vis, 49);
    EXPECT_FLOAT_EQ(visibility, 5000.0f);
    EXPECT_NEAR(weather_clearness, 0.7f, 1e-5);  // 0.2 + 4 x 0.125
    drag(low, 200);  // 6 eighths
    EXPECT_EQ(get_cloud_cover(), 6);
    EXPECT_FLOAT_EQ(weather_clearness, 0.0f);  // 0.2 - 0.25, clamped
    EXPECT_EQ(label("Low Clouds"), "Low Clouds 6/8");
    drag(high, 95);
    // The high-cloud drag sets the cloud value, and the low cover stays as it was.
    EXPECT_EQ(get_cloud_value(), 3);
    EXPECT_EQ(get_cloud_cover(), 6);  // the low value kept
    drag(vis, 255);
    EXPECT_FLOAT_EQ(visibility, 25600.0f);
    EXPECT_NEAR(weather_clearness, 0.774f, 1e-5);
    drag(low, 0);
    EXPECT_FLOAT_EQ(weather_clearness, 1.0f);  // 1.524, clamped
    EXPECT_EQ(get_cloud_value(), 3);  // the high value kept

    drag(hours, 0);
    EXPECT_EQ(label("Time of Day"), "Time of Day 00:00");
    drag(hours, 128);
    // Hours are position x 24 / 255: 128 gives 12.047 h, and 0.047 h is 2.8 minutes, shown
    // truncated as 12:02.
    EXPECT_NEAR(time_of_day, 12.04736f, 1e-4);
    EXPECT_EQ(label("Time of Day"), "Time of Day 12:02");
    drag(tide, 139);
    // Tide is (position - 127.5) / 6: 139 gives 11.5 / 6 = 1.917.
    EXPECT_NEAR(water->sea_level, 11.5f / 6.0f, 1e-5);
    drag(current_from, 128);
    drag(current_speed_row, 100);
    // Current speed is position / 50, so 100 gives 2.0, shown doubled as 4.0 kt. The vector uses
    // sin for x and cos for z of the direction from 128 x 2 pi / 255.
    EXPECT_FLOAT_EQ(current_speed, 2.0f);
    EXPECT_NEAR(current_x, std::sin(128 * 2 * pi / 255) * 2.0f, 1e-5);
    EXPECT_NEAR(current_z, std::cos(128 * 2 * pi / 255) * 2.0f, 1e-5);
    EXPECT_EQ(label("Current Speed"), "Current Speed 4.0 kt");
    EXPECT_EQ(label("Current From"), "Current From 0");
    // Every live slider move leaves the change flagged for the close step.
    EXPECT_TRUE(weather_changes_pending);
}

// With no world sea, the window reads and writes sea_look instead, and the fixture's sea is never
// touched.
TEST_F(WeatherWindows, WithoutASeaWavesAndTideAreKeptForTheSea) {
    world_sea = nullptr;
    const sea_look_settings before = sea_look;
    open(current_weather_dialog);
    // The sea's own defaults: 0.5 m of waves, no tide.
    EXPECT_EQ(position(wave), static_cast<int32_t>(0.5f * 15.0f));
    EXPECT_EQ(position(tide), 127);
    drag(wave, 60);
    drag(tide, 151);
    EXPECT_FLOAT_EQ(sea_look.wave_height, 4.0f);
    // (151 - 127.5) / 6 = 23.5 / 6, the same tide scale as with a sea.
    EXPECT_FLOAT_EQ(sea_look.sea_level, 23.5f / 6.0f);
    EXPECT_EQ(label("Wave Height"), "Wave Height 4 ft");
    EXPECT_EQ(label("Tide"), "Tide Altitude 3 ft");
    EXPECT_FLOAT_EQ(water->wave_height, 0.0f);
    // Shown again from what was kept.
    open(current_weather_dialog);
    EXPECT_EQ(position(wave), 60);
    EXPECT_EQ(position(tide), 151);
    // sea_look is not reset by the fixture, so the test puts it back itself.
    sea_look = before;
}

TEST_F(WeatherWindows, ValuesOutOfRangeAreClampedAndNeverConverted) {
    // NaN, infinities and huge or negative values must end as positions inside 0..255 and as
    // finite labels, never passed into the conversions.
    set_wind(NAN, -7.0f * pi);  // from a bad peer or cruise file
    visibility = 1.0e30f;
    time_of_day = INFINITY;
    water->wave_height = -5.0f;
    water->sea_level = NAN;
    current_direction = 9.0f * pi;
    current_speed = -INFINITY;
    open(current_weather_dialog);
    // -7 pi wraps to pi, which is position 127 and, per the shown labels, from 0.
    EXPECT_EQ(position(wind_from), 127);  // -7 pi wraps to pi
    EXPECT_EQ(label("Wind From"), "Wind From 0");
    EXPECT_EQ(position(wind_speed_row), 0);
    EXPECT_EQ(label("Wind Speed"), "Wind Speed 0 kt");
    EXPECT_EQ(position(vis), 255);
    EXPECT_EQ(label("Visibility"), "Visibility 2000000000 m");
    EXPECT_EQ(position(hours), 0);
    EXPECT_EQ(label("Time of Day"), "Time of Day 00:00");
    EXPECT_EQ(position(wave), 0);
    EXPECT_EQ(position(tide), 0);
    EXPECT_EQ(label("Tide"), "Tide Altitude 0 ft");
    EXPECT_EQ(position(current_from), 127);
    EXPECT_EQ(label("Current From"), "Current From 0");
    EXPECT_EQ(label("Current Speed"), "Current Speed 0.0 kt");
    // A direction of -pi/2 is read as coming from 90.
    EXPECT_EQ(bearing_from_degrees(-pi / 2), 90);  // to the west: from the east
    EXPECT_EQ(weather_slider_position(-3.0f), 0);
    EXPECT_EQ(weather_slider_position(300.0f), 255);
}

// The rows are in list order. Each choice must override clouds set just before it, clearing high
// clouds to 0 and setting low cover to 0 or 4 eighths, and fix visibility and clearness as listed.
TEST_F(WeatherWindows, ThePrecipitationListRowByRow) {
    struct row {
        float rain, hail, snow;
        bool thunder;
        float visibility, clearness;
        int32_t low, vis_position, low_position;
        const char* vis_label;
    } rows[] = {
        {0, 0, 0, false, 25000, 1.0f, 0, 255, 0, "Visibility 25000 m"},
        {0, 0, 0, false, 20000, 1.0f, 4, 200, 120, "Visibility 20000 m"},
        {0, 0, 0, false, 9500, 0.4f, 4, 95, 120, "Visibility 9500 m"},
        {0, 0, 0, true, 9500, 0.4f, 4, 95, 120, "Visibility 9500 m"},
        {1.024f, 0, 0, false, 9500, 0.4f, 4, 95, 120, "Visibility 9500 m"},
        {1.024f, 0, 0, true, 9500, 0.4f, 4, 95, 120, "Visibility 9500 m"},
        {0, 0.51f, 0, false, 9500, 0.4f, 4, 95, 120, "Visibility 9500 m"},
        {0, 0.51f, 0, true, 9500, 0.4f, 4, 95, 120, "Visibility 9500 m"},
        {0, 0, 0.51f, false, 9500, 0.4f, 4, 95, 120, "Visibility 9500 m"},
    };
    open(current_weather_dialog);
    for (int32_t i = 0; i < precipitation_item_count; ++i) {
        const row& r = rows[i];
        // Clouds and the high slider are set away from the choice's values first, so a choice that
        // left them alone would fail the checks below.
        set_cloud_cover(5, 7);
        drag(high, 150);
        choose(i);
        EXPECT_FLOAT_EQ(rain_intensity, r.rain) << i;
        EXPECT_FLOAT_EQ(hail_intensity, r.hail) << i;
        EXPECT_FLOAT_EQ(snow_intensity, r.snow) << i;
        EXPECT_EQ(get_thunder(), r.thunder) << i;
        EXPECT_FLOAT_EQ(visibility, r.visibility) << i;
        EXPECT_FLOAT_EQ(weather_clearness, r.clearness) << i;
        EXPECT_EQ(get_cloud_cover(), r.low) << i;
        EXPECT_EQ(get_cloud_value(), 0) << i;
        EXPECT_EQ(position(vis), r.vis_position) << i;
        EXPECT_EQ(position(low), r.low_position) << i;
        EXPECT_EQ(position(high), 0) << i;
        EXPECT_EQ(label("Visibility"), r.vis_label) << i;
        EXPECT_EQ(label("Low Clouds"), i == 0 ? "Low Clouds 0/8" : "Low Clouds 4/8") << i;
        EXPECT_EQ(label("High Clouds"), "High Clouds 0/8") << i;
        // The choice is the start of the next blend.
        EXPECT_FLOAT_EQ(weather_transition.start.visibility, r.visibility) << i;
        // A list choice becomes the blend's start at once, so nothing is left pending.
        EXPECT_FALSE(weather_changes_pending);
    }
}

TEST_F(WeatherWindows, ASliderReleaseLeavesTheListChoiceAlone) {
    open(current_weather_dialog);
    choose(4);  // "Rain"
    weather_transition.start.visibility = 1.0f;
    drag(vis, 10);
    // The list shows Snow but is never notified, so the release must keep the Rain applied by
    // choose(4).
    list()->select_item(8);  // "Snow" selected but not chosen
    release(vis);
    EXPECT_GT(rain_intensity, 0.0f);
    EXPECT_FLOAT_EQ(snow_intensity, 0.0f);
    // Visibility is position x 100 + 100 here: 10 gives 1100.
    EXPECT_FLOAT_EQ(visibility, 1100.0f);
    // The slider's value is the start of the next blend at once; the close
    // step (the network's message) still waits.
    EXPECT_FLOAT_EQ(weather_transition.start.visibility, 1100.0f);
    EXPECT_TRUE(weather_changes_pending);
}

// The forecast window writes weather_transition.target only. The live weather and the sea's wave
// plan must stay as SetUp left them.
TEST_F(WeatherWindows, TheForecastSetsTargetsOnly) {
    weather_transition.target.low_clouds = 0.1f;
    open(forecast_dialog);
    EXPECT_STREQ(w->find_rect_by_kind(kind_caption)->text, "Forecast Weather and Time");
    EXPECT_EQ(selected(), "Clear");
    drag(low, 120);
    // 120 on the low slider gives a target of 4.5, which the label shows as 4/8.
    EXPECT_NEAR(weather_transition.target.low_clouds, 4.5f, 1e-4);
    EXPECT_EQ(label("Low Clouds"), "Low Clouds 4/8");
    drag(wind_from, 0);
    EXPECT_EQ(label("Wind From"), "Wind From 180");
    drag(wind_speed_row, 80);
    drag(wave, 30);
    drag(vis, 50);
    drag(hours, 64);
    drag(tide, 133);
    drag(current_from, 64);
    drag(current_speed_row, 50);
    const weather_state& t = weather_transition.target;
    EXPECT_FLOAT_EQ(t.wind_speed, 8.0f);
    EXPECT_FLOAT_EQ(t.wave_height, 2.0f);
    EXPECT_FLOAT_EQ(t.visibility, 5100.0f);
    // The same hour scale: 64 x 24 / 255 = 6.0237 h.
    EXPECT_NEAR(t.time, 6.02368f, 1e-4);
    EXPECT_NEAR(t.sea_level, 5.5f / 6.0f, 1e-5);
    // 0.024639944 is 2 pi / 255, the same radians-per-step as the live sliders.
    EXPECT_NEAR(t.current_direction, 64 * 0.024639944f, 1e-6);
    EXPECT_FLOAT_EQ(t.current_speed, 1.0f);
    // Nothing took effect.
    EXPECT_FLOAT_EQ(wind_speed, 0.0f);
    EXPECT_FLOAT_EQ(water->wave_height, 0.0f);
    EXPECT_FLOAT_EQ(visibility, 25000.0f);
    EXPECT_FLOAT_EQ(time_of_day, 10.0f);
    EXPECT_FLOAT_EQ(current_speed, 0.0f);
    EXPECT_EQ(get_cloud_cover(), 0);
    EXPECT_FALSE(water->has_plan());

    struct row {
        float rain, hail, snow, thunder, visibility, low;
    } rows[] = {
        {0, 0, 0, 0, 25000, 0},       {0, 0, 0, 0, 20000, 4.5f},       {0, 0, 0, 0, 9500, 4.5f},
        {0, 0, 0, 1.5f, 9500, 4.5f},  {1.5f, 0, 0, 0, 9500, 4.5f},     {1.5f, 0, 0, 1.5f, 9500, 4.5f},
        {0, 1.5f, 0, 0, 9500, 4.5f},  {0, 1.5f, 0, 1.5f, 9500, 4.5f},  {0, 0, 1.5f, 0, 9500, 4.5f},
    };
    // Each forecast choice sets target intensities of 1.5, with thunder as a value like the
    // others, and clears the high-cloud target set just before it.
    for (int32_t i = 0; i < precipitation_item_count; ++i) {
        weather_transition.target.high_clouds = 6.0f;
        choose(i);
        EXPECT_FLOAT_EQ(t.rain, rows[i].rain) << i;
        EXPECT_FLOAT_EQ(t.hail, rows[i].hail) << i;
        EXPECT_FLOAT_EQ(t.snow, rows[i].snow) << i;
        EXPECT_FLOAT_EQ(t.thunder, rows[i].thunder) << i;
        EXPECT_FLOAT_EQ(t.visibility, rows[i].visibility) << i;
        EXPECT_FLOAT_EQ(t.low_clouds, rows[i].low) << i;
        EXPECT_FLOAT_EQ(t.high_clouds, 0.0f) << i;
        EXPECT_EQ(label("Low Clouds"), i == 0 ? "Low Clouds 0/8" : "Low Clouds 4/8") << i;
        // The list opens on the same item.
        root.clear();
        open(forecast_dialog);
        EXPECT_EQ(selected(), precipitation_items[i]) << i;
    }
    // After every choice, the live weather is still SetUp's clear sky.
    EXPECT_FLOAT_EQ(rain_intensity, 0.0f);
    EXPECT_FLOAT_EQ(snow_intensity, 0.0f);
    EXPECT_FLOAT_EQ(visibility, 25000.0f);
    EXPECT_FALSE(water->has_plan());
}

TEST_F(WeatherWindows, TheDateWindow) {
    // Day value 0 at midnight is 1 January 2005.
    day_value = 0.0f;
    time_of_day = 0.0f;
    open(date_time_dialog);
    EXPECT_STREQ(w->find_rect_by_kind(kind_caption)->text, "Date and Time");
    EXPECT_EQ(label("Date"), "Date = 01 / 01 / 2005");
    EXPECT_EQ(label("Year"), "Year = 2005");
    EXPECT_EQ(label("Time of Day"), "Time of Day 00:00");
    EXPECT_EQ(label("Visible Stars"), "Visible Stars");

    struct row {
        int n;
        int32_t position;
        const char* date;
        const char* year;
        int y, m, d;
    } rows[] = {
        {0, 41, "Date = 28 / 02 / 2005", "Year = 2005", 2005, 2, 28},  // day 59
        {0, 42, "Date = 01 / 03 / 2005", "Year = 2005", 2005, 3, 1},   // day 60
        {1, 0, "Date = 01 / 03 / 1878", "Year = 1878", 1878, 3, 1},
        {0, 255, "Date = 31 / 12 / 1878", "Year = 1878", 1878, 12, 31},  // day 365
        {1, 112, "Date = 31 / 12 / 1990", "Year = 1990", 1990, 12, 31},
        {0, 0, "Date = 01 / 01 / 1990", "Year = 1990", 1990, 1, 1},
        {1, 255, "Date = 01 / 01 / 2132", "Year = 2132", 2132, 1, 1},
    };
    for (const row& r : rows) {
        drag(r.n, r.position);
        EXPECT_EQ(label("Date"), r.date);
        EXPECT_EQ(label("Year"), r.year);
        sim_date_time s;
        get_sim_date_time(&s);
        EXPECT_EQ(s.year, r.y) << r.date;
        EXPECT_EQ(s.month, r.m) << r.date;
        EXPECT_EQ(s.day, r.d) << r.date;
    }
    // The year slider at 0 is 1878 also after a rebuild.
    drag(1, 0);
    drag(0, 42);
    root.clear();
    // The rebuilt window reads its positions back from the stored date, so 1 March 1878 shows at
    // 41 although 42 was dragged.
    open(date_time_dialog);
    EXPECT_EQ(label("Date"), "Date = 01 / 03 / 1878");
    EXPECT_EQ(position(1), 0);
    EXPECT_EQ(position(0), 41);

    // Values before 1995 and on a year's edge.
    struct value_row {
        float value;
        const char* date;
    } values[] = {
        {-240.0f, "Date = 01 / 01 / 1995"},
        {-239.99f, "Date = 01 / 01 / 1995"},
        {-240.01f, "Date = 31 / 12 / 1994"},
        {-3048.0f, "Date = 01 / 01 / 1878"},
        {-356.0548f, "Date = 01 / 03 / 1990"},
    };
    // Values around -240 pin the change of year near 1995, and -3048 pins the earliest date shown.
    for (const value_row& v : values) {
        day_value = v.value;
        root.clear();
        open(date_time_dialog);
        EXPECT_EQ(label("Date"), v.date) << v.value;
    }

    // Slider 2 is the time of day, on the same 24 / 255 scale as the weather window.
    drag(2, 128);
    EXPECT_EQ(label("Time of Day"), "Time of Day 12:02");
    // 255 x 6 = 1530 stars asked; the label shows the count kept.
    drag(3, 255);
    EXPECT_EQ(get_visible_stars(), 1530);
    // The label can show fewer stars than asked when the sky holds fewer, and the full 1530 when
    // there is no sky.
    const int32_t kept = world_sky ? std::min(world_sky->stars.star_count, 1530) : 1530;
    EXPECT_EQ(label("Visible Stars"), "Visible Stars " + std::to_string(kept));
    // The star count is not part of the fixture's reset, so the test puts it back.
    set_visible_stars(512);
}

TEST_F(WeatherWindows, SetTimeToNowTakesTheLocalClock) {
    // A fixed zone keeps the local clock reading and the date arithmetic the same on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    open(date_time_dialog);
    std::tm before{};
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &before);
    click("Set time to Now");
    now = std::time(nullptr);
    std::tm after{};
    localtime_r(&now, &after);
    const clock_reading a = reading_from_local_time(before), b = reading_from_local_time(after);
    // The clock is read before and after the click, so the check holds even when the second or the
    // day turns over between them.
    EXPECT_TRUE(day_value == a.date_value || day_value == b.date_value);
    EXPECT_TRUE(time_of_day == a.time_of_day || time_of_day == b.time_of_day);
    const calendar_date d = date_from_value(day_value);
    char text[64];
    // Months in calendar_date count from 0 and years from 2005, so both are shifted to match the
    // label's format.
    std::snprintf(text, sizeof text, "Date = %02d / %02d / %04d", d.day, d.month + 1, 2005 + d.years);
    EXPECT_EQ(label("Date"), text);
    EXPECT_EQ(label("Year"), "Year = " + std::to_string(2005 + d.years));
    EXPECT_TRUE(weather_changes_pending);
}

// The close step: the weather becomes the blend's start, and in a session
// the weather message is asked once for all players.
TEST_F(WeatherWindows, TheCloseStepAndTheNetworkRequest) {
    // An alias into the flags. It is cleared after each expected send, so the next check counts
    // only new requests.
    uint8_t& sent = netplay_flags.send_request[netplay_kind::weather];
    netplay_flags.session_active = 1;
    netplay_flags.request_destination = 5;
    open(current_weather_dialog);
    choose(8);  // "Snow"
    EXPECT_EQ(sent, 1);
    // A list choice in a session asks for the weather message at once, and the destination becomes
    // 0, which is all players.
    EXPECT_EQ(netplay_flags.request_destination, 0);
    sent = 0;
    drag(vis, 40);
    release(vis);
    EXPECT_EQ(sent, 0);  // a slider release sends nothing

    // Closed by its close button.
    w->visible = 0;
    gui_send(w, msg_closed);
    EXPECT_EQ(sent, 1);
    // The close step copies the live visibility, 40 x 100 + 100, into the blend's start.
    EXPECT_FLOAT_EQ(weather_transition.start.visibility, 4100.0f);
    sent = 0;

    // Left by a tab after a change: once, and the opening window sends
    // nothing more.
    root.clear();
    open(current_weather_dialog);
    drag(vis, 60);
    click("Forecast");
    EXPECT_EQ(sent, 1);
    EXPECT_FLOAT_EQ(weather_transition.start.visibility, 6100.0f);
    sent = 0;
    // The tab only flags a request. This call closes the weather window and opens the forecast,
    // and the forecast's opening must not send again.
    process_dialog_requests(&root);
    EXPECT_FALSE(root.is_open(current_weather_dialog));
    EXPECT_TRUE(root.is_open(forecast_dialog));
    EXPECT_EQ(sent, 0);
    // A tab without a change sends nothing.
    w = root.last_window();
    click("Date");
    EXPECT_EQ(sent, 0);
    process_dialog_requests(&root);
    EXPECT_TRUE(root.is_open(date_time_dialog));
    w = root.last_window();
    // The date window's time slider also counts as a change, so leaving it by the Weather tab
    // sends once.
    drag(2, 10);
    click("Weather");
    EXPECT_EQ(sent, 1);
    sent = 0;
    process_dialog_requests(&root);
    EXPECT_TRUE(root.is_open(current_weather_dialog));
    EXPECT_FALSE(root.is_open(date_time_dialog));

    // Hidden by the toggle after a change: once; shown and hidden again
    // without a change: nothing.
    w = root.last_window();
    drag(vis, 80);
    // The toggle hides a shown window, so after a change it sends like a close.
    toggle_weather_window(&root);
    EXPECT_FALSE(root.is_open(current_weather_dialog));
    EXPECT_EQ(sent, 1);
    sent = 0;
    toggle_weather_window(&root);
    EXPECT_TRUE(root.is_open(current_weather_dialog));
    toggle_weather_window(&root);
    EXPECT_EQ(sent, 0);

    // A forecast change left when another window of the group replaces it.
    root.clear();
    open(forecast_dialog);
    drag(vis, 30);
    // Sets the request a menu entry would raise, so the forecast is replaced by the current
    // weather window through the request table.
    dialog_requests.current_weather = 1;
    dialog_requests.pending = 1;
    process_dialog_requests(&root);
    EXPECT_TRUE(root.is_open(current_weather_dialog));
    EXPECT_FALSE(root.is_open(forecast_dialog));
    EXPECT_EQ(sent, 1);
    sent = 0;

    // Outside a session: never.
    netplay_flags.session_active = 0;
    root.clear();
    open(current_weather_dialog);
    choose(2);
    drag(vis, 20);
    click("Date");
    w->visible = 0;
    gui_send(w, msg_closed);
    EXPECT_EQ(sent, 0);
}

TEST_F(WeatherWindows, TheRequestRowsAndTheToggle) {
    // The current weather row must close the forecast and date windows, so the group shows one
    // window at a time.
    for (const dialog_request_row& row : dialog_request_table) {
        if (row.flag == &dialog_request_flags::current_weather) {
            EXPECT_EQ(row.open, &current_weather_dialog);
            EXPECT_EQ(row.close[0], &forecast_dialog);
            EXPECT_EQ(row.close[1], &date_time_dialog);
        } else if (row.flag == &dialog_request_flags::date_and_time) {
            EXPECT_EQ(row.open, &date_time_dialog);
        } else if (row.flag == &dialog_request_flags::forecast) {
            EXPECT_EQ(row.open, &forecast_dialog);
        }
    }
    open(date_time_dialog);
    // With the date window open, the toggle replaces it by the weather window instead of hiding
    // anything.
    toggle_weather_window(&root);  // the date window closes, the weather opens
    EXPECT_FALSE(root.is_open(date_time_dialog));
    EXPECT_TRUE(root.is_open(current_weather_dialog));
    // Shown again, the window shows the weather now.
    toggle_weather_window(&root);
    visibility = 7000.0f;
    toggle_weather_window(&root);
    w = root.last_window();
    EXPECT_EQ(label("Visibility"), "Visibility 7000 m");
}

}  // namespace
