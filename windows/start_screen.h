#pragma once
#include <cstdint>

struct gui_window;

// The start screen: while it is open only the on-screen windows are drawn.
int32_t start_screen_dialog(gui_window* window, int32_t message);
// "Check The News" on the start screen and "Show The News" in the video
// window are one setting (options.show_the_news, kept in qx.ini): sets it
// and makes both show it. On the start screen the news view hides, and
// shows again with a fresh page when the setting comes on.
void set_show_the_news(bool on);
// Once a frame while the start screen is the root: a news page that has
// arrived for it fills and shows its news view.
void start_screen_take_news(gui_window* window);
// The quit question ("No" hides it; "Yes" leaves a cruise for the start
// screen or, on the start screen, quits; Enter quits on either screen) and
// the about window.
int32_t quit_dialog(gui_window* window, int32_t message);
int32_t about_dialog(gui_window* window, int32_t message);
// Opens a file or address with the desktop's opener (xdg-open, spawned
// with the target as its one argument); false with a log line when there
// is none.
bool open_with_system(const char* target);
// True once the user chose to quit.
bool program_quitting();
