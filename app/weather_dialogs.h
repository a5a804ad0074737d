#pragma once
#include <cstddef>
#include <cstdint>

struct gui_window;

// The weather windows, one tab group ("Weather", "Forecast", "Date") of
// which one window is open at a time:
// - "Current Weather and Time" sets the weather now in force: every change
//   applies at once to the world state;
// - "Forecast Weather and Time" sets the forecast targets the weather
//   blends towards ("Use weather forecast"); nothing takes effect at once;
// - "Date and Time" sets the date, the year, the time of day and the
//   number of visible stars.
// Handlers of the dialog protocol.
int32_t current_weather_dialog(gui_window* window, int32_t message);
int32_t forecast_dialog(gui_window* window, int32_t message);
int32_t date_time_dialog(gui_window* window, int32_t message);

// Enters the three handlers in the request table rows (current weather,
// date and time, forecast; each closes the other two). Called once at
// start-up.
void register_weather_dialogs();

// The close step of the group: the weather now becomes the start of the
// forecast blend (weather_capture_start) and, during a network session,
// the weather message is asked for all players (send request 12,
// destination 0). It runs when a window of the group is closed, on a
// precipitation choice, and when a window left with unsent changes (by a
// tab, by the toggle that hides it, or because another window of the group
// replaced it).
void weather_close_step();
// Set by every change made in one of the three windows, cleared by the
// close step.
extern bool weather_changes_pending;

// The rows of the precipitation list, in order.
constexpr int32_t precipitation_item_count = 9;
extern const char* const precipitation_items[precipitation_item_count];

// Numbers as the windows show and place them: a slider position clamped to
// 0..255 (a value that is not a number: 0), a label integer that never
// converts a non-finite value, a direction wrapped into 0..2 pi, and the
// "from" bearing of a "to" direction in whole degrees (0..359).
int32_t weather_slider_position(float v);
int32_t weather_label_int(float v);
float wrap_direction(float radians);
int32_t bearing_from_degrees(float direction_to);
