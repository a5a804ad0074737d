/*
 * Builds and runs three GUI dialogs, current weather, forecast, and date and time, which share one
 * set of tab buttons and one close step. Each dialog function receives GUI messages. msg_build
 * lays out labels and 0..255 sliders and fills them from the live globals or from
 * weather_transition.target. Slider drags turn positions back into values, and the precipitation
 * list applies a preset from a table. Changes to the live weather or the date call
 * weather_capture_start at once and set weather_changes_pending. weather_close_step clears that
 * flag and asks the network to send the weather; it runs on close, on a tab to another window, on
 * a preset choice, and when a window is rebuilt or shown again with changes still pending.
 */
#include "app/weather_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "app/world_state.h"
#include "core/clock.h"
#include "core/netplay_flags.h"
#include "core/options.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "netplay/netplay_wire.h"
#include "state/program_state.h"
#include "world/sky.h"
#include "world/weather.h"

// The order matches precipitation_row and precipitation_table, so a list index selects both its
// text and its preset.
const char* const precipitation_items[precipitation_item_count] = {
    "Clear", "Scattered", "Cloudy", "Cloudy + Thunders", "Rain", "Rain + Thunders", "Hail", "Hail + Thunders", "Snow",
};

// Set by each slider change and cleared only by weather_close_step.
bool weather_changes_pending = false;

namespace {

constexpr float two_pi = 6.28318531f;
// The 0..255 slider spans one full turn: position 64 gives about 1.58 rad.
constexpr float slider_to_radians = 0.024639944f;  // 2 pi / 255
constexpr float radians_to_slider = 40.58451f;     // 255 / 2 pi

enum precipitation_row : int32_t {
    item_clear = 0, item_scattered, item_cloudy, item_cloudy_thunders, item_rain, item_rain_thunders, item_hail,
    item_hail_thunders, item_snow,
};

// ---- the weather rows (current weather and forecast) ---------------------------

enum weather_row : int32_t {
    // The row order matches the slot offsets, weather_rows and the switches below.
    row_wind_from = 0, row_wind_speed, row_wave_height, row_visibility, row_low_clouds, row_high_clouds,
    row_time, row_tide, row_current_from, row_current_speed, weather_row_count,
};

struct row_layout {
    float x1, y1, x2, y2;  // the label
    float slider_y1, slider_y2;
};
// The first seven rows form the left column from the top; tide and the two current rows sit in the
// right column, under the precipitation list. Each slider lies just under its label.
constexpr row_layout weather_rows[weather_row_count] = {
    {-0.74f, 0.68f, -0.12f, 0.78f, 0.59f, 0.68f},    {-0.74f, 0.46f, -0.12f, 0.56f, 0.36f, 0.46f},
    {-0.74f, 0.24f, -0.12f, 0.34f, 0.14f, 0.24f},    {-0.74f, 0.01f, -0.12f, 0.11f, -0.08f, 0.02f},
    {-0.74f, -0.21f, -0.12f, -0.11f, -0.30f, -0.20f}, {-0.74f, -0.43f, -0.12f, -0.33f, -0.52f, -0.43f},
    {-0.74f, -0.67f, -0.12f, -0.57f, -0.77f, -0.68f}, {0.12f, -0.20f, 0.74f, -0.10f, -0.30f, -0.20f},
    {0.12f, -0.42f, 0.74f, -0.32f, -0.53f, -0.43f},   {0.12f, -0.67f, 0.74f, -0.57f, -0.77f, -0.68f},
};

// The window's own slots.
constexpr int32_t slot_label = 0;    // 0..9: the value labels
// Row n's label is state[n] and its slider is state[10 + n]; the date window reuses the same
// offsets for its four rows.
constexpr int32_t slot_slider = 10;  // 10..19: their sliders
constexpr int32_t slot_list = 20;    // the precipitation list
constexpr int32_t slot_note = 21;    // what moves the weather on from here

// The date window's rows and slots.
enum date_row : int32_t { row_date = 0, row_year, row_day_time, row_stars, date_row_count };
constexpr row_layout date_rows[date_row_count] = {
    {-0.70f, 0.68f, 0.70f, 0.78f, 0.59f, 0.68f},
    {-0.70f, 0.46f, 0.70f, 0.56f, 0.36f, 0.46f},
    {-0.70f, 0.24f, 0.70f, 0.34f, 0.14f, 0.24f},
    {-0.70f, 0.02f, 0.70f, 0.12f, -0.10f, 0.0f},
};
constexpr int32_t slot_day_of_year = 30;  // integer: the derived day of the year
constexpr int32_t slot_years = 31;        // integer: years since 2005
// Stays 0 until the stars slider first moves after a build; from then on the label adds the kept
// count.
constexpr int32_t slot_stars_shown = 32;  // integer: the stars label shows its count

// The values the two weather windows show: the weather now or the targets.
struct weather_values {
    // Directions are in radians, as wrap_direction and the slider mapping expect.
    float wind_direction = 0, wind_speed = 0;
    float wave_height = 0;
    float visibility = 0, low_clouds = 0, high_clouds = 0, time = 0;
    float sea_level = 0;
    float current_direction = 0, current_speed = 0;
};

weather_values values_now() {
    weather_values v;
    v.wind_direction = wind_direction;
    v.wind_speed = wind_speed;
    v.wave_height = *get_wave_height_ptr();
    v.visibility = visibility;
    v.low_clouds = static_cast<float>(get_cloud_cover());
    v.high_clouds = static_cast<float>(get_cloud_value());
    v.time = time_of_day;
    v.sea_level = *get_sea_level_ptr();
    v.current_direction = current_direction;
    v.current_speed = current_speed;
    return v;
}

weather_values values_forecast() {
    const weather_state& t = weather_transition.target;
    weather_values v;
    v.wind_direction = t.wind_direction;
    v.wind_speed = t.wind_speed;
    v.wave_height = t.wave_height;
    v.visibility = t.visibility;
    v.low_clouds = t.low_clouds;
    v.high_clouds = t.high_clouds;
    v.time = t.time;
    v.sea_level = t.sea_level;
    v.current_direction = t.current_direction;
    v.current_speed = t.current_speed;
    return v;
}

// Keeps NaN and infinities out of the label and slider arithmetic.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Feet shown for metres (the world scale is 1 or 1 / 3.28084).
float in_world_units(float metres) {
    // A zero or non-finite scale leaves the value unchanged rather than dividing by it.
    const float s = world_scale;
    return s != 0.0f && std::isfinite(s) ? metres / s : metres;
}

// These give slider steps per unit of wave height and of tide. With realistic scale on, a wave
// height of 2 puts the slider at 30 instead of 10.
float wave_factor() { return options.realistic_boat_scale ? 15.0f : 5.0f; }
float tide_factor() { return options.realistic_boat_scale ? 6.0f : 2.0f; }

void set_label(gui_rect* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void set_label(gui_rect* r, const char* format, ...) {
    if (!r)
        return;
    // vsnprintf cuts text longer than gui_text_small; a null rect is ignored.
    char text[gui_text_small];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    r->set_text(text);
}

void set_time_label(gui_rect* r, float hours) {
    // Shows whole hours and truncated minutes, so 13.75 shows 13:45. Values past 24 clamp to
    // 24:00, and non-finite values show 00:00.
    const float h = std::clamp(finite_or_zero(hours), 0.0f, 24.0f);
    const int32_t whole = static_cast<int32_t>(h);
    const int32_t minutes = std::clamp(static_cast<int32_t>((h - static_cast<float>(whole)) * 60.0f), 0, 59);
    set_label(r, "Time of Day %02d:%02d", whole, minutes);
}

// The current weather window says under its list when the weather set in
// it will not stay: with "Use weather forecast" on (and no network session,
// whose weather comes from the players) the clock blends it towards the
// forecast, reaching it at the forecast's time. Otherwise it is empty: what
// the user sets holds.
void write_weather_note(gui_window* w) {
    gui_rect* r = w->state[slot_note].rect;
    if (!r)
        return;
    // The note is empty when the forecast is off or a session is active; while the start screen is
    // up it shows no time.
    if (!options.use_weather_forecast || netplay_flags.session_active) {
        r->set_text("");
    } else if (start_screen_up) {
        r->set_text("Moves to the forecast as time runs");
    } else {
        const float t = std::clamp(finite_or_zero(weather_transition.target.time), 0.0f, 24.0f);
        // Hours wrap by 24, so a target of 24 shows 00:00.
        const int32_t h = static_cast<int32_t>(t) % 24;
        const int32_t m = std::clamp(static_cast<int32_t>((t - std::floor(t)) * 60.0f), 0, 59);
        set_label(r, "Moves to the forecast by %02d:%02d", h, m);
    }
}

void write_weather_label(gui_window* w, int32_t row, const weather_values& v) {
    gui_rect* r = w->state[slot_label + row].rect;
    switch (row) {
    case row_wind_from: set_label(r, "Wind From %d", bearing_from_degrees(v.wind_direction)); break;
    // Wind and current speeds are shown at twice their stored value.
    case row_wind_speed: set_label(r, "Wind Speed %d kt", weather_label_int(v.wind_speed * 2.0f)); break;
    // Heights go through in_world_units, so the label follows the world scale while the slider
    // uses the raw value.
    case row_wave_height: set_label(r, "Wave Height %d ft", weather_label_int(in_world_units(v.wave_height))); break;
    case row_visibility: set_label(r, "Visibility %d m", weather_label_int(v.visibility)); break;
    case row_low_clouds: set_label(r, "Low Clouds %d/8", weather_label_int(v.low_clouds)); break;
    case row_high_clouds: set_label(r, "High Clouds %d/8", weather_label_int(v.high_clouds)); break;
    case row_time: set_time_label(r, v.time); break;
    case row_tide: set_label(r, "Tide Altitude %d ft", weather_label_int(in_world_units(v.sea_level))); break;
    case row_current_from: set_label(r, "Current From %d", bearing_from_degrees(v.current_direction)); break;
    case row_current_speed: {
        const float kt = finite_or_zero(v.current_speed * 2.0f);
        // The clamp keeps a huge speed from printing a long number into the small buffer.
        set_label(r, "Current Speed %3.1f kt", std::clamp(kt, -1.0e6f, 1.0e6f));
        break;
    }
    default: break;
    }
}

float weather_slider_target(int32_t row, const weather_values& v) {
    // These invert the mappings in apply_now and apply_forecast, before the 0..255 clamp.
    // Visibility 9500 gives 94, which sets back 94 * 100 + 100 = 9500. A time of 12 h gives 127.5,
    // since 10.625 is 255 / 24.
    switch (row) {
    case row_wind_from: return wrap_direction(v.wind_direction) * radians_to_slider;
    case row_wind_speed: return v.wind_speed * 10.0f;
    case row_wave_height: return v.wave_height * wave_factor();
    case row_visibility: return (v.visibility - 100.0f) * 0.01f;
    case row_low_clouds: return static_cast<float>(weather_label_int(v.low_clouds)) * 30.0f;
    case row_high_clouds: return static_cast<float>(weather_label_int(v.high_clouds)) * 30.0f;
    case row_time: return v.time * 10.625f;
    // A sea level of 0 sits mid-slider, at 127.5.
    case row_tide: return v.sea_level * tide_factor() + 127.5f;
    case row_current_from: return wrap_direction(v.current_direction) * radians_to_slider;
    case row_current_speed: return v.current_speed * 50.0f;
    default: return 0.0f;
    }
}

void set_slider(gui_window* slider, float position) {
    // weather_slider_position clamps to 0..255 and truncates, so 127.5 becomes 127.
    if (slider)
        slider->set_slider_value(weather_slider_position(position));
}

// ---- the close step and the request flags ---------------------------------------------------

void request(uint8_t dialog_request_flags::*flag) {
    // Sets the window's own flag and the shared pending flag that tells the request table there is
    // work to do.
    dialog_requests.*flag = 1;
    dialog_requests.pending = 1;
}

// The tab buttons: a click on another window's tab runs the close step of
// the changes made here, then asks for that window; true when the click
// was a tab.
bool serve_weather_tabs(gui_window* w, uint8_t dialog_request_flags::*own) {
    // Matching is by clicked text, so these labels must equal the ones add_weather_tabs sets.
    uint8_t dialog_request_flags::*flag = nullptr;
    if (w->clicked_text_is("Weather"))
        flag = &dialog_request_flags::current_weather;
    else if (w->clicked_text_is("Forecast"))
        flag = &dialog_request_flags::forecast;
    else if (w->clicked_text_is("Date"))
        flag = &dialog_request_flags::date_and_time;
    if (!flag)
        return false;
    // A click on the window's own tab only asks for that window again; leaving for another window
    // first sends the pending changes.
    if (flag != own && weather_changes_pending)
        weather_close_step();
    request(flag);
    return true;
}

void add_weather_tabs(gui_window* w) {
    struct tab {
        float x1, x2;
        const char* text;
    };
    // All three tabs sit along the window's bottom edge, the same in each dialog.
    const tab tabs[3] = {{-0.75f, -0.45f, "Weather"}, {-0.40f, -0.10f, "Forecast"}, {-0.05f, 0.25f, "Date"}};
    for (const tab& t : tabs)
        if (gui_rect* r = w->add_rect()) {
            r->set(t.x1, -0.93f, t.x2, -0.83f, kind_text_button);
            r->set_text(t.text);
        }
}

gui_rect* add_label(gui_window* w, float x1, float y1, float x2, float y2, const char* text) {
    gui_rect* r = w->add_rect();
    if (!r)
        return nullptr;
    r->set(x1, y1, x2, y2, kind_label);
    r->set_text(text);
    return r;
}

gui_window* add_slider(gui_window* w, float x1, float y1, float x2, float y2) {
    gui_window* s = w->add_window();
    if (s)
        s->create(x1, y1, x2, y2, style_horizontal_slider, true);
    return s;
}

// The slider row of a child window (0-based), -1 when it is none of them.
int32_t slider_row(const gui_window* w, const gui_window* child, int32_t count) {
    // Sliders are found by identity among the stored slots, so a click on any other child gives
    // -1.
    if (!child)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (w->state[slot_slider + i].window == child)
            return i;
    return -1;
}

// Leaving without the close step (a window of the group replaced this one,
// or the toggle hid it): the changes still reach the blend start and peers.
void run_pending_close_step() {
    if (weather_changes_pending)
        weather_close_step();
}

// ---- current weather and forecast ----------------------------------------------

enum class weather_kind { now, forecast };

int32_t list_item_for_now() {
    if (is_snowing())
        return item_snow;
    if (is_hailing())
        return get_thunder() ? item_hail_thunders : item_hail;
    if (is_raining())
        return get_thunder() ? item_rain_thunders : item_rain;
    if (get_cloud_value() == 0 && get_cloud_cover() == 0)
        return item_clear;
    if (get_thunder())
        return item_cloudy_thunders;
    // Precedence is snow, then hail, then rain, then clouds. Cloudy weather under 15000 m
    // visibility counts as Cloudy, otherwise as Scattered.
    return visibility < 15000.0f ? item_cloudy : item_scattered;
}

int32_t list_item_for_forecast() {
    const weather_state& t = weather_transition.target;
    // Flags are tested against 0.5 because choose_precipitation stores 1.5 or 0. Either cloud
    // layer above 0.12 counts as cloudy.
    if (t.snow > 0.5f)
        return item_snow;
    if (t.hail > 0.5f)
        return t.thunder > 0.5f ? item_hail_thunders : item_hail;
    if (t.rain > 0.5f)
        return t.thunder > 0.5f ? item_rain_thunders : item_rain;
    if (t.high_clouds > 0.12f || t.low_clouds > 0.12f) {
        if (t.thunder > 0.5f)
            return item_cloudy_thunders;
        // Visibility of exactly 15000 is Scattered here, the same boundary list_item_for_now uses.
        return t.visibility >= 15000.0f ? item_scattered : item_cloudy;
    }
    return item_clear;
}

// Labels, slider positions and the list's selection from the values.
void show_weather(gui_window* w, weather_kind kind) {
    const weather_values v = kind == weather_kind::now ? values_now() : values_forecast();
    for (int32_t row = 0; row < weather_row_count; ++row) {
        write_weather_label(w, row, v);
        set_slider(w->state[slot_slider + row].window, weather_slider_target(row, v));
    }
    if (gui_window* list = w->state[slot_list].window)
        list->select_item(kind == weather_kind::now ? list_item_for_now() : list_item_for_forecast());
    if (kind == weather_kind::now)
        write_weather_note(w);
}

void build_weather_window(gui_window* w, weather_kind kind) {
    // A window of the group left without its close step.
    run_pending_close_step();
    w->clear();
    w->create(-0.78f, -0.83f, 0.78f, 0.91f, style_dialog, true);
    w->set_caption(kind == weather_kind::now ? "Current Weather and Time" : "Forecast Weather and Time");
    // Pointers are reset before the rows are added, so slots this layout leaves unused read as
    // null in later lookups such as slider_row and write_weather_note.
    for (gui_state_slot& s : w->state)
        s.pointer = nullptr;
    for (int32_t row = 0; row < weather_row_count; ++row) {
        const row_layout& l = weather_rows[row];
        w->state[slot_label + row].rect = add_label(w, l.x1, l.y1, l.x2, l.y2, "");
        w->state[slot_slider + row].window = add_slider(w, l.x1, l.slider_y1, l.x2, l.slider_y2);
    }
    add_label(w, 0.12f, 0.68f, 0.74f, 0.78f, "Precipitation");
    if (gui_window* list = w->add_window()) {
        list->create(0.12f, 0.0f, 0.74f, 0.65f, style_list, true);
        for (const char* item : precipitation_items)
            list->add_list_item(item);
        w->state[slot_list].window = list;
    }
    if (kind == weather_kind::now) {
        // Under the list and as wide as the frame lets it be: the note is
        // its longest line when the window is scaled down to a small screen.
        w->state[slot_note].rect = add_label(w, 0.08f, -0.09f, 0.78f, -0.01f, "");
        // Ticks refresh the note as the clock moves on.
        w->wants_tick = 1;
    }
    add_weather_tabs(w);
    show_weather(w, kind);
}

// A slider of the current weather window moved: the value applies at once.
void apply_now(gui_window* w, int32_t row, int32_t position) {
    const float p = static_cast<float>(position);
    switch (row) {
    case row_wind_from: {
        const float d = p * slider_to_radians;
        set_wind(wind_speed, d);
        // The blend starts from the direction as last stored: the set
        // direction is that direction from now on.
        blended_wind_direction = d;
        // The wave spectrum is rebuilt after every change to the wind or the waves.
        rebuild_wave_spectrum();
        break;
    }
    case row_wind_speed:
        // Position 50 sets a wind speed of 5; the direction stays as it is.
        set_wind(p * 0.1f, wind_direction);
        rebuild_wave_spectrum();
        break;
    case row_wave_height:
        *get_wave_height_ptr() = p / wave_factor();
        rebuild_wave_spectrum();
        break;
    case row_visibility:
        // Position 94 gives 9500 m; changes to visibility and to low clouds also update the
        // clearness.
        visibility = p * 100.0f + 100.0f;
        update_weather_clearness();
        break;
    case row_low_clouds:
        // The other cloud layer is kept as it is, and this one is set from the position.
        set_cloud_cover(get_cloud_value(), static_cast<int32_t>(p * 0.033333f));
        update_weather_clearness();
        break;
    case row_high_clouds: set_cloud_cover(static_cast<int32_t>(p * 0.033333f), get_cloud_cover()); break;
    // Position 255 gives about 24.0 h.
    case row_time: time_of_day = p * 0.09412f; break;
    case row_tide:
        *get_sea_level_ptr() = (p - 127.5f) / tide_factor();
        break;
    case row_current_from:
    case row_current_speed:
        if (row == row_current_from)
            current_direction = p * slider_to_radians;
        else
            current_speed = p * 0.02f;
        // The current's vector is recomputed from both parts, whichever one moved: direction 0
        // with speed 1 gives x 0 and z 1.
        current_x = std::sin(current_direction) * current_speed;
        current_z = std::cos(current_direction) * current_speed;
        break;
    default: return;
    }
    // The change is the weather from now on: the next blend starts from it,
    // however the window is left (closed, hidden by W, gone with Escape).
    // The network hears of it once, when the window closes.
    weather_capture_start();
    weather_changes_pending = true;
    // The label is read back from the live values, so it shows what the setters kept.
    write_weather_label(w, row, values_now());
    write_weather_note(w);
}

// A slider of the forecast window moved: only its target changes.
void apply_forecast(gui_window* w, int32_t row, int32_t position) {
    const float p = static_cast<float>(position);
    // Only the target changes here; the live weather and the blend start stay, and the close step
    // sends the target later.
    weather_state& t = weather_transition.target;
    switch (row) {
    case row_wind_from: t.wind_direction = p * slider_to_radians; break;
    case row_wind_speed: t.wind_speed = p * 0.1f; break;
    case row_wave_height: t.wave_height = p / wave_factor(); break;
    case row_visibility: t.visibility = p * 100.0f + 100.0f; break;
    // The +0.5 lets weather_label_int, which truncates, read the value back as the nearest eighth:
    // position 120 stores about 4.5, shown as 4/8 and mapped back to 120.
    case row_low_clouds: t.low_clouds = p * 0.033333f + 0.5f; break;
    case row_high_clouds: t.high_clouds = p * 0.033333f + 0.5f; break;
    case row_time: t.time = p * 0.09412f; break;
    case row_tide: t.sea_level = (p - 127.5f) / tide_factor(); break;
    case row_current_from: t.current_direction = p * slider_to_radians; break;
    case row_current_speed: t.current_speed = p * 0.02f; break;
    default: return;
    }
    weather_changes_pending = true;
    write_weather_label(w, row, values_forecast());
}

struct precipitation_choice {
    // Holds the values passed to set_precipitation, the visibility and clearness, the low cloud
    // eighths shown, and the slider positions set for visibility and low clouds.
    int32_t rain, hail, snow;
    bool thunder;
    float visibility, clearness;
    int32_t low_eighths;
    int32_t visibility_position, low_position;
};
constexpr precipitation_choice precipitation_table[precipitation_item_count] = {
    {0, 0, 0, false, 25000.0f, 1.0f, 0, 255, 0},   {0, 0, 0, false, 20000.0f, 1.0f, 4, 200, 120},
    {0, 0, 0, false, 9500.0f, 0.4f, 4, 95, 120},   {0, 0, 0, true, 9500.0f, 0.4f, 4, 95, 120},
    {512, 0, 0, false, 9500.0f, 0.4f, 4, 95, 120}, {512, 0, 0, true, 9500.0f, 0.4f, 4, 95, 120},
    {0, 255, 0, false, 9500.0f, 0.4f, 4, 95, 120}, {0, 255, 0, true, 9500.0f, 0.4f, 4, 95, 120},
    {0, 0, 255, false, 9500.0f, 0.4f, 4, 95, 120},
};

// The list's choice: precipitation, visibility and clouds, their sliders
// and labels, then the close step.
void choose_precipitation(gui_window* w, weather_kind kind, int32_t item) {
    // Negative or too large list indices are ignored.
    if (item < 0 || item >= precipitation_item_count)
        return;
    const precipitation_choice& c = precipitation_table[item];
    if (kind == weather_kind::now) {
        // The current window applies the preset to the live weather and clears the high clouds.
        set_precipitation(c.rain, c.hail, c.snow, c.thunder);
        visibility = c.visibility;
        weather_clearness = c.clearness;
        set_cloud_cover(0, c.low_eighths);
    } else {
        weather_state& t = weather_transition.target;
        // The forecast stores 1.5 or 0 for each flag, which list_item_for_forecast tests against
        // 0.5, and 4.5 for any low cloud.
        t.rain = c.rain ? 1.5f : 0.0f;
        t.hail = c.hail ? 1.5f : 0.0f;
        t.snow = c.snow ? 1.5f : 0.0f;
        t.thunder = c.thunder ? 1.5f : 0.0f;
        t.visibility = c.visibility;
        t.high_clouds = 0.0f;
        t.low_clouds = c.low_eighths ? 4.5f : 0.0f;
    }
    // Sliders and labels are set straight from the table, not through weather_slider_target.
    set_slider(w->state[slot_slider + row_visibility].window, static_cast<float>(c.visibility_position));
    set_slider(w->state[slot_slider + row_low_clouds].window, static_cast<float>(c.low_position));
    set_slider(w->state[slot_slider + row_high_clouds].window, 0.0f);
    set_label(w->state[slot_label + row_visibility].rect, "Visibility %d m", static_cast<int32_t>(c.visibility));
    set_label(w->state[slot_label + row_low_clouds].rect, "Low Clouds %d/8", c.low_eighths);
    set_label(w->state[slot_label + row_high_clouds].rect, "High Clouds 0/8");
    // A preset is sent at once rather than held until the window closes.
    weather_close_step();
}

int32_t weather_window(gui_window* w, int32_t message, weather_kind kind) {
    // The flag that a click on this window's own tab sets.
    uint8_t dialog_request_flags::*own =
        kind == weather_kind::now ? &dialog_request_flags::current_weather : &dialog_request_flags::forecast;
    switch (message) {
    case msg_build: build_weather_window(w, kind); return 1;
    case msg_click: serve_weather_tabs(w, own); return 1;
    // Closing always runs the close step, whether or not changes are pending.
    case msg_closed: weather_close_step(); return 1;
    case msg_shown_again:
        // Changes left pending by another window of the group go out first; then the values are
        // read again.
        run_pending_close_step();
        if (w->visible)
            show_weather(w, kind);
        return 1;
    case msg_tick:
        if (kind == weather_kind::now)
            write_weather_note(w);
        return 1;
    case msg_child_clicked: {
        // A slider's release arrives here too: only the list chooses.
        gui_window* list = w->state[slot_list].window;
        // A slider's release also arrives as a child click, so only a click on the list chooses a
        // preset.
        if (list && w->clicked_window() == list)
            choose_precipitation(w, kind, list->get_selected_index());
        return 1;
    }
    case msg_child_dragged: {
        gui_window* s = w->clicked_window();
        const int32_t row = slider_row(w, s, weather_row_count);
        // Returning 0 leaves drags of other children unhandled.
        if (row < 0)
            return 0;
        if (kind == weather_kind::now)
            apply_now(w, row, s->get_slider_value());
        else
            apply_forecast(w, row, s->get_slider_value());
        return 1;
    }
    default: return 0;
    }
}

// ---- date and time ------------------------------------------------------------

// The stars the sky's star field keeps of the setting (the setting itself
// while there is no sky).
int32_t stars_kept() {
    // A star field smaller than the setting gives its own count, clamped to 0..stars::max_stars.
    const int32_t asked = get_visible_stars();
    if (!world_sky)
        return asked;
    return std::clamp(std::min(world_sky->stars.star_count, asked), 0, stars::max_stars);
}

void write_date_labels(gui_window* w) {
    const int32_t day_of_year = w->state[slot_day_of_year].integer;
    const int32_t years = w->state[slot_years].integer;
    int32_t month = 0, day = 1;
    // split_day_of_year gives a 0-based month, shown +1 in day / month / year order.
    split_day_of_year(day_of_year, &month, &day);
    set_label(w->state[slot_label + row_date].rect, "Date = %02d / %02d / %04d", day, month + 1,
              calendar_start_year + years);
    set_label(w->state[slot_label + row_year].rect, "Year = %d", calendar_start_year + years);
}

void write_stars_label(gui_window* w) {
    if (w->state[slot_stars_shown].integer)
        set_label(w->state[slot_label + row_stars].rect, "Visible Stars %d", stars_kept());
    else
        set_label(w->state[slot_label + row_stars].rect, "Visible Stars");
}

void set_date_sliders(gui_window* w) {
    const int32_t day_of_year = w->state[slot_day_of_year].integer;
    const int32_t years = w->state[slot_years].integer;
    // Days 1..365 are spread over 0..255, so day 183 sits near 128; years are centred, with 0
    // years at 127.5.
    set_slider(w->state[slot_slider + row_date].window, static_cast<float>(day_of_year) * 255.0f / 365.0f);
    set_slider(w->state[slot_slider + row_year].window, static_cast<float>(years) + 127.5f);
    set_slider(w->state[slot_slider + row_day_time].window, finite_or_zero(time_of_day) * 10.625f);
}

// The parts of the date value now, labels and sliders.
void show_date(gui_window* w) {
    // The day of year and the years are kept in integer slots, so each slider move can rebuild
    // day_value from both.
    const calendar_date d = date_from_value(day_value);
    w->state[slot_day_of_year].integer = d.day_of_year;
    w->state[slot_years].integer = d.years;
    write_date_labels(w);
    set_time_label(w->state[slot_label + row_day_time].rect, time_of_day);
    write_stars_label(w);
    set_date_sliders(w);
    // The stars slider shows a sixth of the setting; apply_date multiplies it back by 6.
    set_slider(w->state[slot_slider + row_stars].window, static_cast<float>(get_visible_stars()) / 6.0f);
}

void build_date_window(gui_window* w) {
    run_pending_close_step();
    w->clear();
    w->create(-0.78f, -0.83f, 0.78f, 0.91f, style_dialog, true);
    w->set_caption("Date and Time");
    for (gui_state_slot& s : w->state)
        s.pointer = nullptr;
    for (int32_t row = 0; row < date_row_count; ++row) {
        const row_layout& l = date_rows[row];
        w->state[slot_label + row].rect = add_label(w, l.x1, l.y1, l.x2, l.y2, "");
        w->state[slot_slider + row].window = add_slider(w, l.x1, l.slider_y1, l.x2, l.slider_y2);
    }
    if (gui_rect* b = w->add_rect()) {
        b->set(0.20f, -0.35f, 0.70f, -0.23f, kind_push_button);
        b->set_text("Set time to Now");
    }
    add_weather_tabs(w);
    // The stars label stays without a count until the stars slider moves.
    w->state[slot_stars_shown].integer = 0;
    show_date(w);
}

void apply_date(gui_window* w, int32_t row, int32_t position) {
    const float p = static_cast<float>(position);
    switch (row) {
    case row_date:
        // Rounds the position to a day: 128 gives 183, and 0 clamps up to 1.
        w->state[slot_day_of_year].integer = std::clamp(static_cast<int32_t>(p * 365.0f / 255.0f + 0.5f), 1, 365);
        write_date_labels(w);
        day_value = date_value_from(w->state[slot_day_of_year].integer, w->state[slot_years].integer);
        break;
    case row_year:
        // Truncates toward zero: position 127 gives 0 years, 255 gives 127, and 0 gives -127.
        w->state[slot_years].integer = static_cast<int32_t>(p - 127.5f);
        write_date_labels(w);
        day_value = date_value_from(w->state[slot_day_of_year].integer, w->state[slot_years].integer);
        break;
    case row_day_time:
        time_of_day = p * 0.09412f;
        set_time_label(w->state[slot_label + row_day_time].rect, time_of_day);
        break;
    case row_stars:
        set_visible_stars(static_cast<int32_t>(p * 6.0f));
        w->state[slot_stars_shown].integer = 1;
        write_stars_label(w);
        break;
    default: return;
    }
    // As in the weather window: the next blend starts from the time set.
    weather_capture_start();
    weather_changes_pending = true;
}

void set_time_to_now(gui_window* w) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be read, nothing changes.
    if (!localtime_r(&now, &local))
        return;
    const clock_reading r = reading_from_local_time(local);
    day_value = r.date_value;
    time_of_day = r.time_of_day;
    w->state[slot_day_of_year].integer = r.day_of_year;
    w->state[slot_years].integer = r.years;
    write_date_labels(w);
    // The label uses the reading's hour and minute rather than the float time of day.
    set_label(w->state[slot_label + row_day_time].rect, "Time of Day %02d:%02d", r.hour, r.minute);
    set_date_sliders(w);
    weather_capture_start();
    weather_changes_pending = true;
}

}  // namespace

// ---- public ---------------------------------------------------------------------

int32_t weather_slider_position(float v) {
    // Non-finite values give 0; all others are clamped to 0..255 and truncated.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, 0.0f, 255.0f));
}

int32_t weather_label_int(float v) {
    if (!std::isfinite(v))
        return 0;
    // The clamp keeps the float-to-int cast within int32 range.
    return static_cast<int32_t>(std::clamp(v, -2.0e9f, 2.0e9f));
}

float wrap_direction(float radians) {
    if (!std::isfinite(radians))
        return 0.0f;
    // Wraps in double precision, so -pi/2 becomes 3pi/2.
    const double a = radians;
    double w = a - 6.283185307179586 * std::floor(a / 6.283185307179586);
    // Rounding can still leave exactly 2 pi, which folds to 0 so the result stays in [0, 2 pi).
    if (w < 0.0 || w >= 6.283185307179586)
        w = 0.0;
    return static_cast<float>(w);
}

int32_t bearing_from_degrees(float direction_to) {
    // The direction is turned by 180 degrees to give where the wind or current comes from: 90
    // becomes 270, and 0 becomes 180.
    const float degrees = wrap_direction(direction_to) * (180.0f / 3.14159265f);
    int32_t d = static_cast<int32_t>(degrees - 180.0f);
    if (d < 0)
        d += 360;
    return std::clamp(d, 0, 359);
}

void weather_close_step() {
    // The flag is cleared first, then the blend starts again from the weather as it is now.
    weather_changes_pending = false;
    weather_capture_start();
    if (netplay_flags.session_active) {
        // With a session active, the weather is queued for sending to destination 0; offline, only
        // the blend start is taken.
        netplay_flags.send_request[netplay_kind::weather] = 1;
        netplay_flags.request_destination = 0;
    }
}

int32_t current_weather_dialog(gui_window* w, int32_t message) {
    // A null window does nothing and returns 0.
    return w ? weather_window(w, message, weather_kind::now) : 0;
}

int32_t forecast_dialog(gui_window* w, int32_t message) {
    return w ? weather_window(w, message, weather_kind::forecast) : 0;
}

int32_t date_time_dialog(gui_window* w, int32_t message) {
    if (!w)
        return 0;
    switch (message) {
    case msg_build: build_date_window(w); return 1;
    case msg_click:
        // Tabs are checked first; any other click is tested against the time button.
        if (serve_weather_tabs(w, &dialog_request_flags::date_and_time))
            return 1;
        if (w->clicked_text_is("Set time to Now"))
            set_time_to_now(w);
        return 1;
    case msg_closed: weather_close_step(); return 1;
    case msg_shown_again:
        run_pending_close_step();
        if (w->visible)
            show_date(w);
        return 1;
    case msg_child_dragged: {
        gui_window* s = w->clicked_window();
        const int32_t row = slider_row(w, s, date_row_count);
        if (row < 0)
            return 0;
        apply_date(w, row, s->get_slider_value());
        return 1;
    }
    default: return 0;
    }
}

void register_weather_dialogs() {
    // Each window of the group is its own open handler and lists the other two in its close slots.
    for (dialog_request_row& row : dialog_request_table) {
        if (row.flag == &dialog_request_flags::current_weather) {
            row.open = current_weather_dialog;
            row.close[0] = forecast_dialog;
            row.close[1] = date_time_dialog;
        } else if (row.flag == &dialog_request_flags::date_and_time) {
            row.open = date_time_dialog;
            row.close[0] = current_weather_dialog;
            row.close[1] = forecast_dialog;
        } else if (row.flag == &dialog_request_flags::forecast) {
            row.open = forecast_dialog;
            row.close[0] = current_weather_dialog;
            row.close[1] = date_time_dialog;
        }
    }
}
