/*
 * Opens a settings dialog on the root only when both are given.
 */
#include "windows/settings_windows.h"

#include "gui/gui.h"

void open_settings_window(gui_window* root, dialog_handler h) {
    if (root && h)
        root->open_dialog(h);
}
