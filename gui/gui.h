#pragma once
#include <cstdint>

#include "platform/messages.h"

struct font;

// The on-screen window root. The window toolkit (windows, controls, fonts,
// dialogs) grows here; for now the root holds its style and its handler and
// takes the program's calls.
struct gui_window;
using dialog_handler = int32_t (*)(gui_window* window, int32_t message);

struct gui_window {
    int32_t style = 8;  // 8 desktop, 10 one-screen ("game mode": only Escape works)
    dialog_handler handler = nullptr;
    uint8_t visible = 1;

    // Installs the handler and sends it message 0 (build).
    int32_t set_handler(dialog_handler h);
};

// The six fonts of the windows: 10 plain, 10 bold, 10 fixed pitch, 18 bold,
// 12 bold, 8 plain. Made with the root, deleted by release_fonts.
constexpr int gui_font_count = 6;
extern font* gui_fonts[gui_font_count];

struct gui : gui_window {
    gui();
    // Device objects of the six fonts and the splash texture, then the
    // layout for the current view size.
    void init();
    // Destroys and deletes the six fonts.
    void release_fonts();
    // Drops the fonts' device objects before a device reset.
    void release_font_objects();
    void update();
    // The size of one screen pixel in view units follows the viewport; the
    // fonts' device objects are restored for it.
    void on_resize();
    // Keyboard and character entry; true when a window took the message.
    bool on_message(plat::window* w, uint32_t msg, uintptr_t wp, intptr_t lp);
};

extern gui gui_root;

// Set while a window takes the keyboard: the camera then ignores every key
// and the mouse wheel.
extern uint8_t gui_keyboard_capture;
// Set while a window uses Z and X itself: the camera does not zoom with them.
extern uint8_t gui_zoom_block;

void render_gui(gui* root);

// The start screen: while it is open only the on-screen windows are drawn.
int32_t start_screen_dialog(gui_window* window, int32_t message);

// The start-up panel shown while the program loads, before the main window.
void open_startup_panel();
void show_startup_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void close_startup_panel();
// The panel's last message (for tests), empty when none.
const char* startup_panel_text();
