#pragma once
#include <cstdint>

#include "gui/window.h"

// The program's settings windows (settings_windows, gui/gui.h) are entered
// by the program at start-up.

// Opens a settings window on the root (nothing while it is not entered).
void open_settings_window(gui_window* root, dialog_handler h);
