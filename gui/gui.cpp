#include "gui/gui.h"

#include "app/app.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "platform/gfx.h"

font* gui_fonts[gui_font_count] = {};
gui gui_root;
uint8_t gui_keyboard_capture = 0;
uint8_t gui_zoom_block = 0;

gui::gui() {
    struct spec_of_font {
        int32_t height;
        uint32_t flags;
    };
    static const spec_of_font table[gui_font_count] = {
        {10, 0}, {10, font_bold}, {10, font_fixed_pitch}, {18, font_bold}, {12, font_bold}, {8, 0}};
    for (int i = 0; i < gui_font_count; ++i)
        if (!gui_fonts[i])
            gui_fonts[i] = new font("NULL", table[i].height, table[i].flags);
}

int32_t gui_window::set_handler(dialog_handler h) {
    handler = h;
    return h ? h(this, 0) : 0;
}

void gui::init() {
    for (font* f : gui_fonts)
        if (f)
            f->init_device_objects();
    // The splash texture ("splash.jpg") is loaded here with the windows'
    // resources.
    on_resize();
}

void gui::release_fonts() {
    for (font*& f : gui_fonts) {
        if (f) {
            f->destroy();
            delete f;
            f = nullptr;
        }
    }
}

void gui::release_font_objects() {
    for (font* f : gui_fonts)
        if (f)
            f->invalidate_device_objects();
}

void gui::update() {
    // Per-frame tick (message 5) of the open windows that ask for it.
}

void gui::on_resize() {
    if (!d3d_device)
        return;
    const gfx::viewport& vp = d3d_device->get_viewport();
    if (vp.width > 0 && vp.height > 0) {
        gui_pixel_size_x = 2.0f / static_cast<float>(vp.width);
        gui_pixel_size_y = 2.0f / static_cast<float>(vp.height);
    }
    for (font* f : gui_fonts)
        if (f)
            f->restore_device_objects();
}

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
