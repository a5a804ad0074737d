#pragma once
#include <cstdint>

struct gui_window;

// The menu bar screen (the root while a cruise runs) and its six menus.
int32_t menu_bar_dialog(gui_window* root, int32_t message);
int32_t program_menu(gui_window* menu, int32_t message);
int32_t change_menu(gui_window* menu, int32_t message);
int32_t view_menu(gui_window* menu, int32_t message);
int32_t network_menu(gui_window* menu, int32_t message);
int32_t options_menu(gui_window* menu, int32_t message);
int32_t help_menu(gui_window* menu, int32_t message);
// The weather window's toggle (the strip's "Weather" button and the W key):
// the forecast and date windows close, the current weather window is shown
// or hidden (opened when it does not exist), through the handlers of the
// request table's current-weather row.
void toggle_weather_window(gui_window* root);
// The hint of strip button index, clamped to 0-15.
const char* menu_bar_hint(int index);
