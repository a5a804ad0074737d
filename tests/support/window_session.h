#pragma once
// A user at the program's windows in a test that runs the program's loop:
// the pointer clicks a window's rects and drags its sliders, through SDL's
// queue (gui_events.h), and the loop runs a few frames after each input.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "gui/gui.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"

namespace window_session {

// The open, shown child of the root with the handler h (the topmost).
inline gui_window* shown_window(dialog_handler h) {
    for (int32_t i = gui_root.child_count; i-- > 0;)
        if (gui_root.children[i]->handler == h && gui_root.children[i]->visible)
            return gui_root.children[i];
    return nullptr;
}

// The text of w's first label that starts with prefix ("" when none).
inline std::string label(const gui_window* w, const char* prefix) {
    for (int32_t i = 1; w && i <= w->rect_count; ++i) {
        const gui_rect* r = w->rect_at(i);
        if (r->kind == kind_label && r->text && std::strncmp(r->text, prefix, std::strlen(prefix)) == 0)
            return r->text;
    }
    return "";
}

// The n-th (from 0) horizontal slider among w's child windows.
inline gui_window* nth_slider(gui_window* w, int n) {
    for (int32_t i = 1; w && i <= w->child_count; ++i)
        if (w->window_at(i)->style == style_horizontal_slider && n-- == 0)
            return w->window_at(i);
    return nullptr;
}

struct user {
    gui_events::pusher in;
    program_test::loop& loop;
    std::string& failures;

    // Clicks the middle of a rect of w (dy window units lower or higher).
    void click_rect(const gui_window* w, const gui_rect* r, float dy = 0.0f) {
        float gx = 0, gy = 0;
        program_test::to_gui(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2 + dy, gx, gy);
        in.move(gx, gy);
        loop.run_frames(2);
        in.click(gx, gy);
        loop.run_frames(3);
    }
    // Clicks w's close button.
    void close(gui_window* w) {
        if (const gui_rect* c = w ? w->find_rect_by_kind(kind_close_button) : nullptr)
            click_rect(w, c);
        else
            failures += "no close button\n";
    }
    // Drags the slider's thumb by dx window units.
    void drag_thumb(gui_window* slider, float dx) {
        const gui_rect* t = slider ? slider->find_rect_by_kind(kind_horizontal_thumb) : nullptr;
        if (!t)
            return;
        float gx = 0, gy = 0;
        program_test::to_gui(slider, (t->x1 + t->x2) / 2 + t->position_x, (t->y1 + t->y2) / 2, gx, gy);
        in.drag(gx, gy, gx + dx, gy);
        loop.run_frames(3);
    }
    // Drags the slider until it reads the value (or one within tolerance of
    // it), a pixel at a time at the end.
    void drag_to(gui_window* slider, int32_t value, int32_t tolerance = 0) {
        const gui_rect* t = slider ? slider->find_rect_by_kind(kind_horizontal_thumb) : nullptr;
        if (!t || t->value_factor <= 0) {
            failures += "no slider\n";
            return;
        }
        drag_thumb(slider, (static_cast<float>(value) + 0.5f) / t->value_factor - t->position_x);
        const float pixel = 1.0f / 320.0f;
        const auto off = [&] { return std::abs(slider->get_slider_value() - value) > tolerance; };
        for (int i = 0; i < 20 && off(); ++i)
            drag_thumb(slider, slider->get_slider_value() < value ? pixel : -pixel);
        if (off())
            failures += "slider at " + std::to_string(slider->get_slider_value()) + ", not " +
                        std::to_string(value) + "\n";
    }
};

}  // namespace window_session
