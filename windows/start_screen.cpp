// The start screen (the root before a cruise runs), the quit question and
// the about window.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <cstdio>
#include <cstring>

#include "state/cruise_state.h"
#include "state/program_state.h"
#include "state/world_link.h"
#include "core/log.h"
#include "core/options.h"
#include "core/resources.h"
#include "devices/sound.h"
#include "graphics/texture_cache.h"
#include "devices/speech.h"
#include "windows/cruise_dialogs.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "windows/input_dialogs.h"
#include "windows/manual_window.h"
#include "windows/news.h"
#include "windows/program_windows.h"
#include "windows/settings_windows.h"
#include "instruments/area_map.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "windows/start_screen.h"

namespace {

// The start screen's handler state: six picture buttons, four text
// buttons, the news view's text, the news button and the news view.
constexpr int slot_picture = 0;
constexpr int slot_text_button = 6;
constexpr int slot_news_view = 10;
constexpr int slot_news_button = 11;
constexpr int slot_news_window = 12;

struct picture_button {
    float x1, y1, x2, y2;  // in w, h units
    int32_t resource;
    const char* file;
};
constexpr picture_button picture_buttons[6] = {
    {-0.943f, 0.509f, -0.251f, 0.595f, 244, "button1.dds"},
    {-0.949f, 0.28f, -0.248f, 0.361f, 245, "button2.dds"},
    {-0.941f, 0.035f, -0.517f, 0.116f, 246, "button3.dds"},
    {-0.947f, -0.18f, -0.697f, -0.1f, 247, "button4.dds"},
    {-0.953f, -0.559f, -0.511f, -0.475f, 248, "button5.dds"},
    {-0.967f, -0.873f, -0.764f, -0.792f, 249, "button6.dds"},
};
// The maker's web site (the news page lies under it as "qx_news.htm").
constexpr const char* website_address = "https://www.brinemark.org/qx";

// The three groups of texts the four text buttons show.
const char* const boat_group[4] = {"Boat", "Location", "Weather", "Graphics"};
const char* const setup_group[4] = {"Video", "Sound", "Joystick", "Graphics"};
const char* const help_group[4] = {"Keys", "About", "Manual", "Website"};

// Where the four text buttons lie across for the box width w: 0.2 w wide
// at 0.23 w apart, ending at 0.93 w. On a small screen, where 0.2 w is
// narrower than the widest of their texts at its size, they take that
// width and grow to the left, up to the right end of the start button
// (-0.511 w, whose foot reaches into their row) less a gap; the gaps
// narrow first, then the buttons (their texts then step down a size).
struct text_button_row {
    float x1[4], x2[4];
};
text_button_row text_button_places(float w) {
    float widest = 0;
    for (const char* const* group : {boat_group, setup_group, help_group})
        for (int i = 0; i < 4; ++i)
            widest = std::max(widest, text_width_units(gui_fonts[1], group[i], gui_scale_x));
    const float right = 0.93f * w, left = -0.49f * w;
    // The tab's slanted ends take 0.3 of its height on each side.
    float wide = std::max(0.2f * w, widest + 0.04f);
    float gap = 0.03f * w;
    if (4 * wide + 3 * gap > right - left) {
        gap = std::max(0.01f * w, (right - left - 4 * wide) / 3);
        wide = std::min(wide, (right - left - 3 * gap) / 4);
    }
    text_button_row row;
    for (int i = 0; i < 4; ++i) {
        row.x2[i] = right - static_cast<float>(3 - i) * (wide + gap);
        row.x1[i] = row.x2[i] - wide;
    }
    return row;
}

gui_rect* slot_rect(gui_window* w, int slot) {
    return w->state[slot].rect;
}

// The start screen build that the news fetch was asked for.
uint32_t news_generation = 0;

// Shows the four text buttons with these texts, or hides them (null).
void set_text_buttons(gui_window* w, const char* const* texts) {
    for (int i = 0; i < 4; ++i) {
        gui_rect* r = slot_rect(w, slot_text_button + i);
        if (!r)
            continue;
        if (texts)
            r->set_text(texts[i]);
        r->set_flag(flag_shown, texts != nullptr);
    }
}

void stop_speech_and_music() {
    if (speech_available)
        speech_stop();
    if (options.play_music)
        music_stop();
}

// Button 5: the cruise starts with the next sailing frame.
void start_cruise() {
    dialog_requests.menu_bar_screen = 1;
    dialog_requests.pending = 1;
    start_screen_up = false;
    stop_speech_and_music();
    request_cruise_load(cruise_name);
    simulation_start_ms = plat::tick_count();
}

void click_picture_button(gui_window* w, int i) {
    switch (i) {
    case 0:
        set_text_buttons(w, nullptr);
        plat::copy_bounded(cruise_name, "# Last Cruise.def");
        read_cruise_header(cruise_name);
        w->open_dialog(select_cruise_dialog);
        break;
    case 1:
        set_text_buttons(w, boat_group);
        cruise_name[0] = '\0';
        // The cruise texts after the name are emptied with the cruise
        // dialogs.
        // The select boat window, through the request flags (its handler
        // lives with the program's boat windows).
        dialog_requests.select_boat = 1;
        dialog_requests.pending = 1;
        break;
    case 2:
        set_text_buttons(w, setup_group);
        open_settings_window(w, settings_windows.video);
        break;
    case 3:
        set_text_buttons(w, help_group);
        w->open_dialog(keys_dialog);
        break;
    case 4: start_cruise(); break;
    case 5:
        set_text_buttons(w, nullptr);
        w->open_dialog(quit_dialog);
        break;
    default: break;
    }
}

void click_text_button(gui_window* w, const gui_rect* r) {
    if (!r->text)
        return;
    const char* t = r->text;
    if (std::strcmp(t, "About") == 0)
        w->open_dialog(about_dialog);
    else if (std::strcmp(t, "Boat") == 0) {
        dialog_requests.select_boat = 1;
        dialog_requests.pending = 1;
    } else if (std::strcmp(t, "Joystick") == 0) {
        w->open_dialog(joystick_axes_dialog);
    } else if (std::strcmp(t, "Location") == 0) {
        w->open_dialog(scenery_areas_dialog);
    } else if (std::strcmp(t, "Keys") == 0) {
        w->open_dialog(keys_dialog);
    }
    else if (std::strcmp(t, "Weather") == 0) {
        dialog_requests.current_weather = 1;
        dialog_requests.pending = 1;
    }
    else if (std::strcmp(t, "Manual") == 0) {
        // In the program's own text view: it needs no desktop viewer.
        open_manual(w);
    } else if (std::strcmp(t, "Website") == 0) {
        if (!open_with_system(website_address)) {
            char line[message_line_size];
            std::snprintf(line, sizeof line, "The web site %s could not be opened: no web browser opener (xdg-open)",
                          website_address);
            add_message_line(line);
            show_message_dialog("Website", line, true);
        }
    }
    else if (std::strcmp(t, "Video") == 0)
        open_settings_window(w, settings_windows.video);
    else if (std::strcmp(t, "Sound") == 0)
        open_settings_window(w, settings_windows.sound);
    else if (std::strcmp(t, "Graphics") == 0)
        open_settings_window(w, settings_windows.water);
}

}  // namespace

void set_show_the_news(bool on) {
    const bool changed = (options.show_the_news != 0) != on;
    options.show_the_news = on ? 1 : 0;
    gui_window* root = &gui_root;
    if (root->handler == start_screen_dialog) {
        if (gui_rect* b = slot_rect(root, slot_news_button))
            b->set_flag(flag_on, on);
        // The view shows again with a fresh page when the setting comes on.
        if (changed) {
            if (gui_window* view = root->state[slot_news_window].window)
                view->visible = 0;
            if (on)
                request_news(news_generation);
        }
    }
    // The video window's box holds its choice until "Accept": it starts
    // again from the setting.
    for (int32_t i = 1; settings_windows.video && i <= root->child_count; ++i) {
        gui_window* w = root->window_at(i);
        if (!w || w->handler != settings_windows.video)
            continue;
        for (int32_t k = 1; k <= w->rect_count; ++k) {
            gui_rect* box = w->rect_at(k);
            if (box->kind == kind_latching_button && box->text && std::strcmp(box->text, "Show The News") == 0)
                box->set_flag(flag_on, on);
        }
    }
}

void start_screen_take_news(gui_window* window) {
    if (!window || window->handler != start_screen_dialog)
        return;
    gui_rect* news = slot_rect(window, slot_news_view);
    gui_window* view = window->state[slot_news_window].window;
    if (news && news->text && view && take_news(news_generation, news->text, news->text_capacity)) {
        // The scroll bar reaches the page's last line.
        view->update_layout();
        view->visible = 1;
    }
}

int32_t start_screen_dialog(gui_window* window, int32_t message) {
    switch (message) {
    case msg_build: {
        install_program_windows();
        // The box: w = min(ey, 1.25 ex), h = max(1, 0.8 ey); where it
        // reaches past the screen (a screen wider than 5:4, or lower than
        // 480 pixels) both shrink by the same factor, so that every
        // control keeps its place in the picture and lies on the screen.
        float w = std::min(gui_scale_y, 1.25f * gui_scale_x);
        float h = std::max(1.0f, 0.8f * gui_scale_y);
        const float inside = std::min({1.0f, gui_scale_x / w, gui_scale_y / h});
        w *= inside;
        h *= inside;
        window->clear();
        window->visible = 1;
        start_screen_up = true;
        window->create(-w, -h, w, h, style_one_screen, true);
        for (gui_state_slot& s : window->state)
            s.pointer = nullptr;
        // The splash picture fills the background.
        if (gui_rect* bg = window->find_rect_by_kind(kind_background)) {
            bg->face = {255, 255, 255, 255};
            bg->set_flag(flag_framed, false);
            bg->set_flag(flag_bevelled, false);
            bg->set_flag(flag_point_sampled, true);
            // The root's picture of the same resource, shared.
            load_texture_resource(resource_splash, "splash.jpg", &bg->skin);
        }
        for (int i = 0; i < 6; ++i) {
            gui_rect* r = window->add_rect();
            if (!r)
                return 0;
            const picture_button& b = picture_buttons[i];
            r->set(b.x1 * w, b.y1 * h, b.x2 * w, b.y2 * h, kind_picture_button);
            r->set_flag(flag_point_sampled, true);
            load_texture_resource(b.resource, b.file, &r->skin);
            window->state[slot_picture + i].rect = r;
        }
        const text_button_row row = text_button_places(w);
        for (int i = 0; i < 4; ++i) {
            gui_rect* r = window->add_rect();
            if (!r)
                return 0;
            r->set(row.x1[i], -0.65f * h, row.x2[i], -0.55f * h, kind_text_button);
            r->set_text(boat_group[i]);
            r->set_flag(flag_shown, false);
            window->state[slot_text_button + i].rect = r;
        }
        plat::copy_bounded(cruise_name, "# Last Cruise.def");
        read_cruise_header(cruise_name);
        // The news view: a text view with its scroll bar, so that a page
        // longer than the box is read to its end; shown once a page was
        // fetched.
        if (gui_window* view = window->add_window()) {
            view->create(0.0f, -0.2f * h, 0.9f * w, 0.8f * h, style_text_view, true);
            view->visible = 0;
            // Its lines wrap at its width: the page takes the room of the
            // horizontal scroll bar, which it does not need.
            const gui_rect* bottom_track = view->find_rect_by_kind(kind_track);
            for (int32_t i = 1; i <= view->rect_count; ++i) {
                gui_rect* r = view->rect_at(i);
                if (r == bottom_track || r->kind == kind_left_arrow || r->kind == kind_right_arrow ||
                    r->kind == kind_horizontal_thumb || r->kind == kind_plain)
                    r->set_flag(flag_shown, false);
                else if (r->kind == kind_text_area || r->kind == kind_track)
                    r->y1 = -0.2f * h;
            }
            if (gui_rect* news = view->find_rect_by_kind(kind_text_area)) {
                for (int f : {flag_clickable, flag_filled, flag_framed, flag_bold})
                    news->set_flag(f, true);
                news->face = {0, 128, 255, 64};
                news->text_colour = {255, 255, 255, 255};
                news->text2_colour = {255, 255, 255, 255};
                window->state[slot_news_view].rect = news;
            }
            window->state[slot_news_window].window = view;
        }
        if (gui_rect* b = window->add_rect()) {
            b->set(0.9f * w - 0.7f, -0.12f - 0.2f * h, 0.9f * w - 0.1f, -0.02f - 0.2f * h, kind_latching_button);
            b->set_text("Check The News");
            b->text_colour = {0, 0, 0, 255};
            b->text2_colour = {255, 255, 255, 255};
            b->set_flag(flag_bold, true);
            b->set_flag(flag_on, options.show_the_news != 0);
            window->state[slot_news_button].rect = b;
        }
        // Each build asks anew; a page that arrives for an earlier screen
        // is dropped.
        ++news_generation;
        if (options.show_the_news)
            request_news(news_generation);
        if (options.play_music)
            music_play("start.mid");
        return 1;
    }
    case msg_click: {
        play_click();
        const gui_rect* r = window->clicked_rect();
        if (!r || r == slot_rect(window, slot_news_view))
            return 1;
        for (int i = 0; i < 6; ++i) {
            if (r == slot_rect(window, slot_picture + i)) {
                click_picture_button(window, i);
                return 1;
            }
        }
        for (int i = 0; i < 4; ++i) {
            if (r == slot_rect(window, slot_text_button + i)) {
                click_text_button(window, r);
                return 1;
            }
        }
        if (r == slot_rect(window, slot_news_button))
            set_show_the_news(r->flag(flag_on));
        return 1;
    }
    default: return 0;
    }
}

namespace {
bool quitting = false;

void quit_program() {
    stop_speech_and_music();
    quitting = true;
    plat::post_quit_message(0);
}
}  // namespace

bool program_quitting() {
    return quitting;
}

int32_t quit_dialog(gui_window* window, int32_t message) {
    switch (message) {
    case msg_build: {
        // The message box's layout under the product name, its background
        // as a dialog's; the buttons and Enter are the quit's own.
        yes_no_box box;
        box.caption = window_title;
        box.text = "Do you really want to quit";
        build_yes_no_box(window, box);
        return 1;
    }
    case msg_click:
        if (window->clicked_text_is("No")) {
            window->visible = 0;
        } else if (window->clicked_text_is("Yes")) {
            if (!start_screen_up) {
                save_last_cruise_and_reset();
                dialog_requests.start_screen = 1;
                dialog_requests.pending = 1;
            } else {
                quit_program();
            }
        }
        return 1;
    case msg_enter: quit_program(); return 1;
    default: return 0;
    }
}

int32_t about_dialog(gui_window* window, int32_t message) {
    if (message != msg_build)
        return 0;
    window->clear();
    window->visible = 1;
    // On a screen lower than the window it is as high as the screen (its
    // frame inside it) and its text scrolls, as the keys card does.
    const float top = std::min(1.2f, gui_scale_y - 0.02f);
    const float bottom = std::max(-1.12f, std::min(top - 1.0f, -gui_scale_y + 0.02f));
    window->create(-1.72f, bottom, -0.04f, top, style_dialog, true);
    char caption[64];
    std::snprintf(caption, sizeof caption, "About %s", window_title);
    window->set_caption(caption);
    gui_window* view = window->add_window();
    if (!view)
        return 0;
    view->create(-1.68f, bottom + 0.08f, -0.08f, top - 0.16f, style_text_view, true);
    static char text[4096];
    if (!load_text_resource(resource_about_text, text, sizeof text))
        text[0] = '\0';
    view->set_view_text(text);
    return 1;
}

bool open_with_system(const char* target) {
    if (!target || !*target)
        return false;
    // The opener gets the target as its one argument: no shell reads it.
    char opener[] = "xdg-open";
    std::string arg = target;
    char* argv[] = {opener, arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) {
        log_printf("Cannot open %s: xdg-open is not available", target);
        return false;
    }
    // Reaped off the UI thread; the opener returns once the viewer runs.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
