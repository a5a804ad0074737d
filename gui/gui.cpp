#include "gui/gui.h"

#include "app/app.h"

gui gui_root;
uint8_t gui_keyboard_capture = 0;
uint8_t gui_zoom_block = 0;

int32_t gui_window::set_handler(dialog_handler h) {
    handler = h;
    return h ? h(this, 0) : 0;
}

void gui::init() {
    // The six fonts' device objects and the splash texture are created
    // here once fonts and textures exist; then the layout follows the view.
    on_resize();
}

void gui::release_fonts() {}

void gui::update() {
    // Per-frame tick (message 5) of the open windows that ask for it.
}

void gui::on_resize() {}

bool gui::on_message(plat::window* w, uint32_t msg, uintptr_t wp, intptr_t lp) { return false; }

void render_gui(gui* root) {
    // Draws the window tree and the status overlay once the toolkit draws.
}

int32_t start_screen_dialog(gui_window* window, int32_t message) {
    switch (message) {
    case 0:  // build
        start_screen_up = true;
        return 1;
    default: return 0;
    }
}
