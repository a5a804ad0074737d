// The program's three ways of telling the user something: the message log
// over the 3D view, the message dialog and spoken messages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "state/program_state.h"
#include "core/clock.h"
#include "core/options.h"
#include "core/resources.h"
#include "devices/speech.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "platform/text.h"

char message_log[message_log_lines][message_line_size] = {};
char message_caption[message_caption_size] = "";
char message_dialog_text[message_dialog_text_size] = "";
char speech_pending_text[speech_text_size] = "";
uint8_t chat_mode = 0;
uint8_t show_message_log = 0;

void clear_message_log() {
    std::memset(message_log, 0, sizeof message_log);
}

void add_message_line(const char* text) {
    // Whole seconds of the time of day; the millisecond of slack keeps a
    // float time such as 6.2625 h at 06:15:45 rather than 06:15:44.
    const long total = static_cast<long>(std::floor(std::fabs(static_cast<double>(time_of_day)) * 3600.0 + 1e-3));
    const int hours = static_cast<int>(total / 3600);
    const int minutes = static_cast<int>(total / 60 % 60);
    const int seconds = static_cast<int>(total % 60);
    std::memmove(message_log[1], message_log[0], sizeof message_log[0] * (message_log_filled - 1));
    // Cut to the line: a long text never runs into the next one.
    std::snprintf(message_log[0], message_line_size, "%02d:%02d:%02d %s", hours % 100, minutes % 60, seconds % 60,
                  text ? text : "");
}

void show_message_dialog(const char* title, const char* text, bool ok_only) {
    std::snprintf(message_caption, sizeof message_caption, "%s - %s", window_title, title ? title : "");
    plat::copy_bounded(message_dialog_text, text ? text : "");
    gui_root.open_dialog(message_dialog);
    if (!ok_only)
        return;
    gui_window* top = nullptr;
    for (int32_t i = gui_root.child_count; i-- > 0 && !top;)
        if (gui_root.children[i]->style == style_dialog)
            top = gui_root.children[i];
    if (!top)
        return;
    gui_rect* first = top->find_rect_by_kind(kind_push_button);
    gui_rect* last = top->find_rect_by_kind_from_end(kind_push_button);
    if (first)
        first->set_text("OK");
    if (last && last != first)
        last->set_flag(flag_shown, false);
}

void build_yes_no_box(gui_window* window, const yes_no_box& box) {
    window->clear();
    window->visible = 1;
    // The text beside the question picture, not under it, from 0.08 below
    // the label's top: a text of more lines than the label holds at its
    // size makes the box that much taller (down to the screen's height),
    // so that it is read whole.
    constexpr float label_x1 = -0.49f, label_x2 = 0.28f, label_y2 = 0.18f, first_foot = 0.08f;
    float grow = 0;
    if (box.multiline) {
        const font* f = gui_fonts[0];
        const float line = line_height_units(f, gui_scale_y);
        const int lines = wrapped_line_count(f, box.text, label_x2 - (label_x1 + 0.02f), gui_scale_x);
        const float need = first_foot + static_cast<float>(std::max(0, lines - 1)) * line;
        const float room = label_y2 - -0.04f;
        // The window is 0.54 high and its frame 0.02 more round it.
        const float most = std::max(0.0f, 2.0f * gui_scale_y - 0.04f - 0.54f);
        if (line > 0 && need > room)
            grow = std::min(need - room, most);
    }
    window->create(-0.52f, -0.23f - grow, 0.52f, 0.31f, style_dialog, true);
    if (gui_rect* bg = window->find_rect_by_kind(kind_background); bg && box.opaque)
        bg->face.a = 255;
    window->set_caption(box.caption);
    if (gui_rect* r = window->add_rect()) {
        r->set(0.07f, -0.18f - grow, 0.49f, -0.08f - grow, kind_push_button);
        r->set_text("No");
    }
    if (gui_rect* r = window->add_rect()) {
        r->set(-0.49f, -0.18f - grow, -0.07f, -0.08f - grow, kind_push_button);
        r->set_text("Yes");
    }
    if (gui_rect* r = window->add_rect()) {
        r->set(label_x1, -0.04f - grow, label_x2, label_y2, kind_label);
        if (box.multiline) {
            r->set_flag(flag_text_multiline, true);
            // The whole message, longer than a label's usual text.
            r->hold_text(message_dialog_text_size);
        }
        r->set_text(box.text);
    }
    if (gui_rect* r = window->add_rect()) {
        r->set(0.3f, -0.04f, 0.49f, 0.18f, kind_picture_frame);
        r->set_flag(flag_framed, false);
        load_texture_resource(resource_question, "ques_tion.bmp", &r->skin);
    }
}

int32_t message_dialog(gui_window* window, int32_t message) {
    switch (message) {
    case msg_build:
    case msg_shown_again: {
        // Built anew for a new message: the box takes the height its text
        // needs.
        yes_no_box box;
        box.caption = message_caption;
        box.text = message_dialog_text;
        box.opaque = true;
        box.multiline = true;
        const uint8_t shown = window->visible;
        build_yes_no_box(window, box);
        if (message == msg_shown_again)
            window->visible = shown;
        return 1;
    }
    case msg_click:
        if (window->clicked_text_is("No") || window->clicked_text_is("OK")) {
            window->visible = 0;
        } else if (window->clicked_text_is("Yes")) {
            window->visible = 0;
            if (window->parent)
                gui_send(window->parent, msg_yes);
        }
        return 1;
    case msg_enter: window->visible = 0; return 1;
    default: return 0;
    }
}

void speak_message(const char* text) {
    if (speech_available && options.play_speech)
        speech_say(text ? text : "", speech_voice);
    dialog_requests.speech_pending = 0;
}
