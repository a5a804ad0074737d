/*
 * Opens settings dialogs on a root window and does nothing without a root or a handler. The water
 * dialog first closes every dialog that its request row lists.
 */
#include "gui/settings_windows.h"

#include "gui/gui.h"

settings_window_entries settings_windows;

void open_settings_window(gui_window* root, dialog_handler h) {
    if (root && h)
        root->open_dialog(h);
}

void show_water_settings(gui_window* root, bool toggle) {
    if (!root || !settings_windows.water)
        return;
    for (const dialog_request_row& row : dialog_request_table)
        if (row.flag == &dialog_request_flags::water_settings)
            for (dialog_handler c : row.close)
                if (c)
                    root->close_dialog(c);
    // Toggle flips the water dialog's open state; otherwise the dialog is opened.
    if (toggle)
        root->toggle_dialog(settings_windows.water);
    else
        root->open_dialog(settings_windows.water);
}
