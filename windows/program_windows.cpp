/*
 * Fills the toolkit's root_screens hooks with the program's handlers for the menu bar, start
 * screen, news hand-over, quit, keys and weather toggle, then gives the joystick axes and buttons
 * request rows their windows.
 */
#include "windows/program_windows.h"

#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"

void install_program_windows() {
    root_screens.menu_bar = menu_bar_dialog;
    root_screens.start_screen = start_screen_dialog;
    root_screens.take_news = start_screen_take_news;
    root_screens.quit = quit_dialog;
    root_screens.keys = keys_dialog;
    root_screens.toggle_weather = toggle_weather_window;
    // The joystick windows stay open beside each other: their rows close
    // nothing.
    if (dialog_request_row* row = find_request_row(&dialog_request_flags::joystick_axes))
        row->open = joystick_axes_dialog;
    // Each row is looked up on its own, so a missing axes row does not keep the buttons row from
    // its handler.
    if (dialog_request_row* row = find_request_row(&dialog_request_flags::joystick_buttons))
        row->open = joystick_buttons_dialog;
}
