#include "gui/gui.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/clock.h"
#include "core/log.h"
#include "core/resources.h"
#include "graphics/texture_cache.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "platform/gfx.h"

namespace {
// The fonts' glyphs rendered on a helper thread (prepare_fonts) for the
// fonts as they were when it started: each slot keeps the face, height and
// flags it was rendered for, and the glyphs are used only by a font that
// still has them.
struct glyphs_ahead {
    std::thread worker;
    // The splash picture decoded and sized for its texture (empty when it
    // could not be: gui::init then loads it itself, logging why).
    gfx::image splash;
    struct slot {
        bool wanted = false;
        char face[80] = {};
        int32_t height = 0;
        uint32_t flags = 0;
        font_glyphs glyphs;
    } slots[gui_font_count + gui_step_font_count];

    void wait() {
        if (worker.joinable())
            worker.join();
    }
    void clear() {
        wait();
        for (slot& s : slots)
            s = slot{};
        splash = gfx::image{};
    }
};
// Defined before the root, whose destructor waits for the helper.
glyphs_ahead fonts_ahead;
}  // namespace

font* gui_fonts[gui_font_count] = {};
font* gui_step_fonts[gui_step_font_count] = {};
gui gui_root;
gui_input_state gui_input;
dialog_request_flags dialog_requests;
float gui_scale_x = 1.0f, gui_scale_y = 1.0f;
mat4 gui_view_matrix;
root_screen_entries root_screens;
settings_window_entries settings_windows;
void (*gui_sailing_underlay)() = nullptr;

// The dialogs each request closes and opens. The program enters the
// handlers of its joystick, weather, settings and boat windows in their
// rows at start-up (install_program_windows, register_weather_dialogs,
// register_settings_dialogs, register_boat_dialogs).
dialog_request_row dialog_request_table[dialog_request_row_count] = {
    // current_weather_dialog; closes forecast_dialog, date_time_dialog
    {&dialog_request_flags::current_weather, {nullptr, nullptr}, nullptr},
    // date_time_dialog; closes current_weather_dialog, forecast_dialog
    {&dialog_request_flags::date_and_time, {nullptr, nullptr}, nullptr},
    // forecast_dialog; closes current_weather_dialog, date_time_dialog
    {&dialog_request_flags::forecast, {nullptr, nullptr}, nullptr},
    // joystick_axes_dialog, joystick_buttons_dialog: open beside each other
    {&dialog_request_flags::joystick_axes, {nullptr, nullptr}, nullptr},
    {&dialog_request_flags::joystick_buttons, {nullptr, nullptr}, nullptr},
    // water_settings_dialog; closes land_settings_dialog, boat_settings_dialog
    {&dialog_request_flags::water_settings, {nullptr, nullptr}, nullptr},
    // land_settings_dialog; closes water_settings_dialog, boat_settings_dialog
    {&dialog_request_flags::land_settings, {nullptr, nullptr}, nullptr},
    // boat_settings_dialog (entered by the program); closes
    // water_settings_dialog, land_settings_dialog
    {&dialog_request_flags::boat_settings, {nullptr, nullptr}, nullptr},
    // select_boat_dialog; closes boats_in_scene_dialog, boat_views_dialog
    {&dialog_request_flags::select_boat, {nullptr, nullptr}, nullptr},
    // boats_in_scene_dialog; closes select_boat_dialog, boat_views_dialog
    {&dialog_request_flags::boats_in_scene, {nullptr, nullptr}, nullptr},
    // boat_views_dialog; closes select_boat_dialog, boats_in_scene_dialog
    {&dialog_request_flags::boat_views, {nullptr, nullptr}, nullptr},
    // select_animals_dialog
    {&dialog_request_flags::select_animals, {nullptr, nullptr}, nullptr},
};

dialog_request_row* find_request_row(uint8_t dialog_request_flags::*flag) {
    for (dialog_request_row& row : dialog_request_table)
        if (row.flag == flag)
            return &row;
    return nullptr;
}

namespace {
constexpr int all_font_count = gui_font_count + gui_step_font_count;

// The six numbered fonts, then the step fonts.
font*& font_slot(int i) { return i < gui_font_count ? gui_fonts[i] : gui_step_fonts[i - gui_font_count]; }
}  // namespace

void create_gui_fonts() {
    struct spec_of_font {
        int32_t height;
        uint32_t flags;
    };
    static const spec_of_font table[all_font_count] = {
        {10, 0}, {10, font_bold}, {10, font_fixed_pitch}, {18, font_bold}, {12, font_bold}, {8, 0},
        {9, 0}, {9, font_bold}, {8, font_bold}, {9, font_fixed_pitch}, {8, font_fixed_pitch}};
    for (int i = 0; i < all_font_count; ++i)
        if (!font_slot(i))
            font_slot(i) = new font("NULL", table[i].height, table[i].flags);
}

gui::gui() {
    create_gui_fonts();
    style = style_menu_bar;
}

gui::~gui() {
    release_fonts();
    clear();
}

void gui::prepare_fonts() {
    fonts_ahead.clear();
    for (int i = 0; i < all_font_count; ++i) {
        const font* f = font_slot(i);
        if (!f)
            continue;
        glyphs_ahead::slot& s = fonts_ahead.slots[i];
        s.wanted = true;
        std::memcpy(s.face, f->face, sizeof s.face);
        s.face[sizeof s.face - 1] = 0;
        s.height = f->height;
        s.flags = f->flags;
    }
    // The helper reads and writes only the slots and the splash picture
    // until it is joined; it logs nothing.
    fonts_ahead.worker = std::thread([] {
        for (glyphs_ahead::slot& s : fonts_ahead.slots)
            if (s.wanted)
                s.glyphs = render_font_glyphs(s.face, s.height, s.flags, 0);
        const uint8_t* data = nullptr;
        size_t size = 0;
        gfx::image splash;
        if (find_resource("BINARY", resource_splash, &data, &size) &&
            gfx::decode_image(std::string(reinterpret_cast<const char*>(data), size), splash, nullptr)) {
            gfx::round_to_texture_size(splash);
            fonts_ahead.splash = std::move(splash);
        }
    });
}

void gui::init() {
    fonts_ahead.wait();
    for (int i = 0; i < all_font_count; ++i) {
        font* f = font_slot(i);
        if (!f)
            continue;
        glyphs_ahead::slot& s = fonts_ahead.slots[i];
        const bool same = s.wanted && std::strcmp(s.face, f->face) == 0 && s.height == f->height &&
                          s.flags == f->flags;
        f->init_device_objects(same ? &s.glyphs : nullptr);
    }
    gfx::image splash = std::move(fonts_ahead.splash);
    fonts_ahead.clear();
    // The start screen's background shares this texture through the cache.
    const bool decoded =
        splash.width > 0 && texture_from_resource_picture(resource_splash, splash, &gui_splash_texture);
    if (!decoded && !load_texture_resource(resource_splash, "splash.jpg", &gui_splash_texture))
        log_printf("The splash picture could not be loaded");
    on_resize();
}

void gui::release_fonts() {
    fonts_ahead.clear();
    for (int i = 0; i < all_font_count; ++i) {
        font*& f = font_slot(i);
        if (f) {
            f->destroy();
            delete f;
            f = nullptr;
        }
    }
    release_texture(&gui_splash_texture);
}

void gui::release_font_objects() {
    for (int i = 0; i < all_font_count; ++i)
        if (font* f = font_slot(i))
            f->invalidate_device_objects();
}

void gui::update() {
    if (!visible)
        return;
    tick();
    process_dialog_requests(this);
    if (root_screens.take_news)
        root_screens.take_news(this);
}

void gui::on_resize() {
    if (!d3d_device)
        return;
    const gfx::viewport& vp = d3d_device->get_viewport();
    if (vp.width > 0 && vp.height > 0) {
        gui_scale_x = static_cast<float>(vp.width) / 640.0f;
        gui_scale_y = static_cast<float>(vp.height) / 480.0f;
        gui_view_matrix = mat4_scaling(1.0f / gui_scale_x, 1.0f / gui_scale_y, 1.0f);
        // One screen pixel in GUI units at any view size: the text code
        // starts text on whole pixels with it.
        gui_pixel_size_x = 2.0f / 640.0f;
        gui_pixel_size_y = 2.0f / 480.0f;
        // The pointer's pixel in GUI units (the screen spans 2 ex by 2 ey).
        gui_pixel_width = 2.0f * gui_scale_x / static_cast<float>(vp.width);
        gui_pixel_height = 2.0f * gui_scale_y / static_cast<float>(vp.height);
    }
    for (int i = 0; i < all_font_count; ++i)
        if (font* f = font_slot(i))
            f->restore_device_objects();
    // The root's screen follows the new size.
    if (!handler)
        return;
    if (style == style_menu_bar) {
        if (root_screens.menu_bar)
            set_handler(root_screens.menu_bar);
    } else if (root_screens.start_screen) {
        style = style_one_screen;
        set_handler(root_screens.start_screen);
    }
    transform_set = 1;
}

bool gui::on_message(plat::window*, uint32_t msg, uintptr_t wp, intptr_t lp) {
    if (!visible)
        return false;
    switch (msg) {
    case plat::wm::keydown: {
        const uint32_t key = static_cast<uint32_t>(wp);
        return on_key(key) || keeps_key(key);
    }
    case plat::wm::character: return on_char(static_cast<uint32_t>(wp));
    case plat::wm::mousewheel: return on_wheel(wp);
    case plat::wm::mousemove:
    case plat::wm::lbuttondown:
    case plat::wm::lbuttonup:
    case plat::wm::lbuttondblclk:
    case plat::wm::rbuttondown:
    case plat::wm::rbuttonup:
    case plat::wm::mbuttondown:
    case plat::wm::mbuttonup: return on_pointer_message(msg, wp, lp);
    default: return false;
    }
}

// ---- input state -----------------------------------------------------------------

void sync_keyboard_capture() {
    gui_keyboard_capture = (gui_input.text_entry || gui_input.key_focus || gui_input.entry_refused) ? 1 : 0;
}

void clear_gui_input() {
    gui_input.text_entry = 0;
    gui_input.entry_refused = 0;
    gui_input.key_focus = 0;
    gui_input.keyed_selection = 0;
    sync_keyboard_capture();
}

// ---- dialog protocol ---------------------------------------------------------------

int32_t gui_window::set_handler(dialog_handler h) {
    clear_gui_input();
    handler = h;
    return gui_send(this, msg_build);
}

int32_t gui_window::open_dialog(dialog_handler h) {
    if (style != style_menu_bar && style != style_one_screen) {
        clear_gui_input();
        return style;
    }
    gui_pass pass;
    if (style == style_menu_bar) {
        for (int32_t i = 0; i < child_count; ++i) {
            gui_window* w = children[i];
            if (w->handler != h)
                continue;
            w->visible = 1;
            w->fade_counter = 0;
            if (w->style == style_dialog)
                move_child_to_top(i);
            clear_gui_input();
            const int32_t result = gui_send(w, msg_shown_again);
            if (w->style == style_dialog)
                w->keep_on_screen();
            return result;
        }
    } else {
        // The one screen holds one plain dialog: those on top are closed.
        while (child_count > 0 && children[child_count - 1]->style == style_dialog) {
            gui_window* top = children[child_count - 1];
            gui_send(top, msg_closed);
            // The handler may have removed it already.
            const int32_t at = child_number(top);
            if (at == 0)
                continue;
            remove_child_at(at - 1, false);
        }
    }
    gui_window* w = add_window();
    if (!w) {
        clear_gui_input();
        return 0;
    }
    const int32_t result = w->set_handler(h);
    if (w->style == style_dialog)
        w->keep_on_screen();
    if (style == style_one_screen) {
        w->alpha = 0;
        w->fading_in = 1;
    }
    clear_gui_input();
    return result;
}

int32_t gui_window::open_own_dialog(dialog_handler h) {
    const int32_t own_style = style;
    style = style_menu_bar;
    const int32_t result = open_dialog(h);
    style = own_style;
    return result;
}

void gui_window::close_dialog(dialog_handler h) {
    bool removed = false;
    for (int32_t i = 0; i < child_count;) {
        gui_window* w = children[i];
        if (w->handler == h) {
            remove_child_at(i, w->style == style_dialog);
            removed = true;
        } else {
            ++i;
        }
    }
    if (removed)
        clear_gui_input();
}

int32_t gui_window::toggle_dialog(dialog_handler h) {
    for (int32_t i = 0; i < child_count; ++i) {
        gui_window* w = children[i];
        if (w->handler != h)
            continue;
        gui_pass pass;
        w->fade_counter = 0;
        if (!w->visible && w->style == style_dialog)
            move_child_to_top(i);
        w->visible = w->visible ? 0 : 1;
        const int32_t shown = w->visible;
        gui_send(w, msg_shown_again);
        if (shown && w->style == style_dialog)
            w->keep_on_screen();
        return shown;
    }
    open_dialog(h);
    return 1;
}

bool gui_window::is_open(dialog_handler h) const {
    for (int32_t i = 0; i < child_count; ++i)
        if (children[i]->handler == h)
            return children[i]->visible != 0;
    return false;
}

void gui_window::close_top() {
    if (child_count > 0)
        remove_child_at(child_count - 1, false);
    clear_gui_input();
}

void gui_window::notify_selection() {
    gui_window* p = parent;
    if (!p)
        return;
    gui_pass pass;
    p->clicked_child_number = p->child_number(this);
    gui_send(p, msg_child_pressed);
    gui_send(p, msg_child_clicked);
}

void process_dialog_requests(gui_window* root) {
    if (!root)
        return;
    dialog_request_flags& rq = dialog_requests;
    if (!rq.pending) {
        if (gui_input.keyed_selection && tick_ms - gui_input.keyed_time_ms > keyed_selection_delay_ms) {
            gui_input.keyed_selection = 0;
            if (gui_input.focus_window)
                gui_input.focus_window->notify_selection();
        } else if (gui_input.key_focus) {
            const gui_window* f = gui_input.focus_window;
            if (!f || !f->parent || !f->parent->visible) {
                gui_input.key_focus = 0;
                sync_keyboard_capture();
            }
        }
        return;
    }
    // The click sound accompanies every request.
    play_click();
    gui_pass pass;
    if (rq.fullscreen_toggle) {
        rq.fullscreen_toggle = 0;
        // The display takes the window, depth and mode settings.
        apply_window_mode();
    } else if (rq.menu_bar_screen) {
        rq.menu_bar_screen = 0;
        root->set_offset(0, 0);
        root->set_scale(1, 1);
        if (root_screens.menu_bar)
            root->set_handler(root_screens.menu_bar);
    } else if (rq.start_screen) {
        rq.start_screen = 0;
        if (root_screens.start_screen)
            root->set_handler(root_screens.start_screen);
    } else {
        for (const dialog_request_row& row : dialog_request_table) {
            if (!(rq.*row.flag))
                continue;
            rq.*row.flag = 0;
            for (dialog_handler c : row.close)
                if (c)
                    root->close_dialog(c);
            if (row.open)
                root->open_dialog(row.open);
            break;
        }
    }
    rq.pending = 0;
}

