#pragma once
// A user at the program's window: the pointer moved onto a control and
// clicked, list rows chosen (scrolling the list with its arrow), slider
// thumbs dragged, all as SDL events at GUI coordinates (gui_events.h), with
// frames of the program's loop between them (program.h). What cannot be
// found or reached is added to the failures.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "gui/gui.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"

namespace program_test {

struct pointer_user {
    loop& main_loop;
    std::string& failures;
    gui_events::pusher in{};

    // Moves onto a point of w's own units, then clicks there.
    void click_at(const gui_window* w, float x, float y) {
        if (!w) {
            failures += "no window to click\n";
            return;
        }
        float gx = 0, gy = 0;
        to_gui(w, x, y, gx, gy);
        in.move(gx, gy);
        main_loop.run_frames(2);
        in.click(gx, gy);
        main_loop.run_frames(3);
    }
    // Moves onto the middle of a rect of w (dy more in w's units), then
    // clicks there.
    void click_rect(const gui_window* w, const gui_rect* r, float dy = 0.0f) {
        if (!w || !r) {
            failures += "no window or control to click\n";
            return;
        }
        click_at(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2 + dy);
    }
    // A window larger than the screen keeps the start of its caption on it
    // and lets the rest hang past the edge: where the box x1..x2 by y1..y2
    // of w's own units lies past an edge, the window (w or the nearest of
    // its parents with a caption) is dragged by its caption until the box
    // shows, margin GUI units inside the edges.
    void bring_on_screen(const gui_window* w, float x1, float y1, float x2, float y2, float margin = 0.05f) {
        const gui_window* dialog = w;
        while (dialog && !dialog->find_rect_by_kind(kind_caption))
            dialog = dialog->parent;
        const gui_rect* cap = dialog ? dialog->find_rect_by_kind(kind_caption) : nullptr;
        if (!cap) {
            failures += "no caption to move the window by\n";
            return;
        }
        const float ex = static_cast<float>(in.w) / 640.0f - margin, ey = static_cast<float>(in.h) / 480.0f - margin;
        const auto shift = [](float lo, float hi, float edge) {
            return hi > edge ? edge - hi : lo < -edge ? -edge - lo : 0.0f;
        };
        const auto needed = [&](float& dx, float& dy) {
            float ax = 0, ay = 0, bx = 0, by = 0;
            to_gui(w, x1, y1, ax, ay);
            to_gui(w, x2, y2, bx, by);
            dx = shift(std::min(ax, bx), std::max(ax, bx), ex);
            dy = shift(std::min(ay, by), std::max(ay, by), ey);
            return std::abs(dx) > 1e-3f || std::abs(dy) > 1e-3f;
        };
        float dx = 0, dy = 0;
        if (!needed(dx, dy))
            return;
        // Grabbed where the caption shows.
        float cx = 0, cy = 0;
        to_gui(dialog, (cap->x1 + cap->x2) / 2, (cap->y1 + cap->y2) / 2, cx, cy);
        cx = std::clamp(cx, -ex, ex);
        cy = std::clamp(cy, -ey, ey);
        in.drag(cx, cy, cx + dx, cy + dy);
        if (!main_loop.run_until([&] { return !needed(dx, dy); }))
            failures += "the window did not come onto the screen\n";
    }
    // The same for the whole of w (its shown rects), a slider or a field.
    void bring_on_screen(const gui_window* w, float margin = 0.05f) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool any = false;
        for (int32_t i = 1; w && i <= w->rect_count; ++i) {
            const gui_rect* r = w->rect_at(i);
            if (!r->flag(flag_shown))
                continue;
            x1 = any ? std::min(x1, r->x1) : r->x1;
            y1 = any ? std::min(y1, r->y1) : r->y1;
            x2 = any ? std::max(x2, r->x2) : r->x2;
            y2 = any ? std::max(y2, r->y2) : r->y2;
            any = true;
        }
        if (!any) {
            failures += "nothing of the window shows\n";
            return;
        }
        bring_on_screen(w, x1, y1, x2, y2, margin);
    }
    void click_text(const gui_window* w, const char* text) {
        for (int32_t i = 1; w && i <= w->rect_count; ++i)
            if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, text) == 0) {
                click_rect(w, w->rect_at(i));
                return;
            }
        failures += std::string("no button ") + text + "\n";
    }
    // Chooses a list item with the pointer, scrolling the list down with
    // its arrow until the item shows.
    void choose(gui_window* list, const char* text) {
        for (int tries = 0; list && tries < 12; ++tries) {
            for (int32_t i = 1; i <= list->rect_count; ++i) {
                const gui_rect* r = list->rect_at(i);
                if (r->kind == kind_list_item && r->text && std::strcmp(r->text, text) == 0 &&
                    r->flag(flag_shown)) {
                    click_rect(list, r, r->position_y);
                    return;
                }
            }
            if (const gui_rect* down = list->find_rect_by_kind(kind_down_arrow))
                click_rect(list, down);
        }
        failures += std::string("no list item ") + text + "\n";
    }
    // Clicks w's close button.
    void close(const gui_window* w) {
        if (const gui_rect* c = w ? w->find_rect_by_kind(kind_close_button) : nullptr)
            click_rect(w, c);
        else
            failures += "no close button\n";
    }
    // Drags the slider's thumb by dx of the slider's own units.
    void drag_thumb(gui_window* slider, float dx) {
        const gui_rect* t = slider ? slider->find_rect_by_kind(kind_horizontal_thumb) : nullptr;
        if (!t)
            return;
        const float x = (t->x1 + t->x2) / 2 + t->position_x, y = (t->y1 + t->y2) / 2;
        float gx = 0, gy = 0, ex = 0, ey = 0;
        to_gui(slider, x, y, gx, gy);
        to_gui(slider, x + dx, y, ex, ey);
        in.drag(gx, gy, ex, ey);
        main_loop.run_frames(3);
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
        // A pixel of the screen in the slider's units (a window scaled to
        // fit a small screen has more of them to a pixel).
        const float scale = std::hypot(slider->world.m[0][0], slider->world.m[0][1]);
        const float pixel = 1.0f / 320.0f / (scale > 0 ? scale : 1.0f);
        const auto off = [&] { return std::abs(slider->get_slider_value() - value) > tolerance; };
        for (int i = 0; i < 20 && off(); ++i)
            drag_thumb(slider, slider->get_slider_value() < value ? pixel : -pixel);
        if (off())
            failures += "slider at " + std::to_string(slider->get_slider_value()) + ", not " +
                        std::to_string(value) + "\n";
    }
    // The root strip's button i (gui_root.state[i]): the pointer onto it
    // at the top of the screen, where the strip shows, then a click there.
    void strip_button(int i) {
        const gui_rect* b = i >= 0 && i < static_cast<int>(std::size(gui_root.state)) ? gui_root.state[i].rect
                                                                                      : nullptr;
        if (!b) {
            failures += "no strip button " + std::to_string(i) + "\n";
            return;
        }
        float gx = 0, gy = 0;
        to_gui(&gui_root, (b->x1 + b->x2) / 2, (b->y1 + b->y2) / 2, gx, gy);
        in.move(gx, gy);
        if (!main_loop.run_until([b] { return b->flag(flag_shown); }))
            failures += "the strip does not show under the pointer\n";
        in.click(gx, gy);
        main_loop.run_frames(3);
    }
    // Turns a knob of w by dragging it (it turns with the pointer's travel
    // right and up) until it stands within tolerance of position (0..1),
    // stroke after stroke from its middle, each as far as the screen lets
    // the pointer go. At an end the knob is turned past it. Where a pixel of
    // travel turns it more than the tolerance it stops as near as a pixel
    // brings it. Whether it got there.
    bool turn_knob(gui_window* w, const gui_rect* r, float position, float tolerance) {
        if (!w || !r || r->kind != kind_knob) {
            failures += "no knob\n";
            return false;
        }
        const auto row = [w](int k) {
            return std::hypot(w->world.m[k][0], w->world.m[k][1], w->world.m[k][2]);
        };
        // The turn of one pixel of travel right and one up.
        const float per_x = r->value_factor / (row(0) * 320.0f), per_y = r->value_factor / (row(1) * 240.0f);
        const float aim = position >= 1.0f ? 1.05f : position <= 0.0f ? -0.05f : position;
        for (int stroke = 0; stroke < 200; ++stroke) {
            if (std::fabs(position - r->position_x) <= tolerance)
                return true;
            if (!(per_x > 0) || !(per_y > 0))
                break;
            float gx = 0, gy = 0;
            to_gui(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2, gx, gy);
            int px = 0, py = 0;
            gui_events::gui_to_pixel(gx, gy, in.w, in.h, px, py);
            // Clear of the screen's edges and of the strip at its top.
            const int left = px - 4, right = in.w - 5 - px, up = py - 60, down = in.h - 5 - py;
            const float rest = aim - r->position_x;
            const int nx = std::clamp(static_cast<int>(std::lround(rest / per_x)), -std::max(left, 0),
                                      std::max(right, 0));
            const int ny = std::clamp(static_cast<int>(std::lround((rest - nx * per_x) / per_y)),
                                      -std::max(down, 0), std::max(up, 0));
            if (nx == 0 && ny == 0)
                break;
            const float x0 = (static_cast<float>(px) + 0.5f - static_cast<float>(in.w) / 2.0f) / 320.0f;
            const float y0 = (static_cast<float>(in.h) / 2.0f - static_cast<float>(py) - 0.5f) / 240.0f;
            in.drag(x0, y0, x0 + static_cast<float>(nx) / 320.0f, y0 + static_cast<float>(ny) / 240.0f);
            main_loop.run_frames(3);
        }
        const bool near = std::fabs(position - r->position_x) <= std::max(tolerance, per_x);
        if (!near)
            failures += "knob at " + std::to_string(r->position_x) + ", not " + std::to_string(position) + "\n";
        return near;
    }
    // The menu bar's menu `menu` (0 "Program", 1 "Change", ...) opened with
    // the pointer at the top of the screen, then its item `item` (its rect
    // number from 0) clicked.
    void menu_item(int menu, int item) {
        const float x = -1.0f + static_cast<float>(menu) * 0.24f + 0.12f, y = 1.0f - 0.04f;
        in.move(x, y);
        main_loop.run_frames(3);
        in.click(x, y);
        main_loop.run_until([menu] { return program_test::menu_open(menu); });
        const gui_window* pull = gui_root.child_count > menu ? gui_root.children[menu] : nullptr;
        if (!pull || pull->rect_count <= item) {
            failures += "no menu " + std::to_string(menu) + " item " + std::to_string(item) + "\n";
            return;
        }
        const gui_rect* r = pull->rects[item];
        in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
        main_loop.run_frames(3);
    }
};

// The n-th (from 0) horizontal slider of w, or null.
inline gui_window* nth_slider(gui_window* w, int n) {
    for (int32_t i = 1; w && i <= w->child_count; ++i)
        if (w->window_at(i)->style == style_horizontal_slider && n-- == 0)
            return w->window_at(i);
    return nullptr;
}

// The text of w's first label that starts with prefix, or "".
inline std::string label(const gui_window* w, const char* prefix) {
    for (int32_t i = 1; w && i <= w->rect_count; ++i) {
        const gui_rect* r = w->rect_at(i);
        if (r->kind == kind_label && r->text && std::strncmp(r->text, prefix, std::strlen(prefix)) == 0)
            return r->text;
    }
    return "";
}

}  // namespace program_test
