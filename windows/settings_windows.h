#pragma once
#include <cstdint>

#include "gui/window.h"

// The program's settings windows whose handlers live with the program
// (sound, video, water, land): the program enters them at start-up. The
// water and land pages are also the handlers of their request rows.
// Null until entered; their openers then do nothing.
struct settings_window_entries {
    dialog_handler sound = nullptr;
    dialog_handler video = nullptr;
    dialog_handler water = nullptr;
    dialog_handler land = nullptr;
};
extern settings_window_entries settings_windows;

// Opens a settings window on the root (nothing while it is not entered).
void open_settings_window(gui_window* root, dialog_handler h);