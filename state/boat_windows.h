#pragma once
#include <cstdint>

struct gui_window;

// The program's boat windows ("Select Boat", "Select boats", "Views", "Boat
// and realism settings") as the scene's keys open, close and toggle them:
// their handlers, entered by the program at start-up. Null until entered;
// the keys then leave them alone.
struct boat_window_entries {
    int32_t (*select_boat)(gui_window* window, int32_t message) = nullptr;
    int32_t (*boats_in_scene)(gui_window* window, int32_t message) = nullptr;
    int32_t (*views)(gui_window* window, int32_t message) = nullptr;
    int32_t (*settings)(gui_window* window, int32_t message) = nullptr;
};
extern boat_window_entries boat_windows;
