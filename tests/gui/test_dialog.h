#pragma once
// A dialog holding every control kind 0-37 and a child window of every
// style 0-10, with hovered, active, checked and text-entry rects: the
// golden frame of the window drawing and the GUI pass's benchmark.
#include <cstdio>

#include "gui/gui.h"

namespace gui_test {

// Rect numbers (1-based, in the dialog) of the rects in special states.
struct test_dialog_marks {
    int32_t first_kind_rect = 0;  // kind k is rect first_kind_rect + k
};
inline test_dialog_marks& test_dialog_layout() {
    static test_dialog_marks m;
    return m;
}

// Kind grid cell of kind k: four columns on the left half.
inline void kind_cell(int32_t k, float& x1, float& y1, float& x2, float& y2) {
    const int col = k % 4, row = k / 4;
    x1 = -0.96f + static_cast<float>(col) * 0.225f;
    x2 = x1 + 0.21f;
    y2 = 0.80f - static_cast<float>(row) * 0.17f;
    y1 = y2 - 0.12f;
}

inline int32_t test_dialog(gui_window* w, int32_t message) {
    if (message != msg_build)
        return 0;
    w->create(-0.98f, -0.98f, 0.98f, 0.92f, style_dialog, true);
    w->set_caption("Toolkit");
    test_dialog_layout().first_kind_rect = w->rect_count + 1;
    for (int32_t k = 0; k < gui_kind_count; ++k) {
        float x1, y1, x2, y2;
        kind_cell(k, x1, y1, x2, y2);
        gui_rect* r = w->add_rect();
        r->set(x1, y1, x2, y2, k);
        char label[16];
        std::snprintf(label, sizeof label, "K%d", k);
        r->set_text(label);
    }
    auto kind_rect = [&](int32_t k) { return w->rect_at(test_dialog_layout().first_kind_rect + k); };
    // States: the latching button and the menu item checked, the push
    // button pressed (active), the text button hovered, the long text in
    // entry, a second latching button unchecked beside them.
    kind_rect(kind_latching_button)->set_flag(flag_on, true);
    kind_rect(kind_menu_item)->set_flag(flag_on, true);
    kind_rect(kind_horizontal_thumb)->position_x = 0.05f;
    kind_rect(kind_vertical_thumb)->position_y = -0.03f;
    kind_rect(kind_long_text)->second_factor = 0.3f;
    kind_rect(kind_second_caption_button)->set_flag(flag_on, true);
    kind_rect(kind_label)->set_flag(flag_arrow_x2, true);
    kind_rect(kind_plain)->set_flag(flag_arrow_x1, true);
    w->clicked_rect_number = test_dialog_layout().first_kind_rect + kind_push_button;
    w->hovered_rect_number = test_dialog_layout().first_kind_rect + kind_text_button;
    w->selected_number = test_dialog_layout().first_kind_rect + kind_long_text;

    struct child {
        int32_t style;
        float x1, y1, x2, y2;
    };
    static const child kids[] = {
        {style_dialog, 0.02f, 0.45f, 0.46f, 0.78f},
        {style_text_view, 0.52f, 0.45f, 0.95f, 0.8f},
        {style_list, 0.02f, 0.0f, 0.3f, 0.38f},
        {style_drop_down, 0.34f, 0.30f, 0.62f, 0.38f},
        {style_horizontal_slider, 0.66f, 0.30f, 0.95f, 0.38f},
        {style_vertical_slider, 0.34f, -0.05f, 0.40f, 0.26f},
        {style_horizontal_slider_coloured, 0.66f, 0.20f, 0.95f, 0.28f},
        {style_vertical_slider_coloured, 0.44f, -0.05f, 0.50f, 0.26f},
        {style_menu_bar, 0.55f, 0.04f, 0.95f, 0.16f},
        {style_pull_down, 0.55f, -0.45f, 0.75f, 0.0f},
        {style_one_screen, 0.80f, -0.45f, 0.95f, 0.0f},
    };
    for (const child& c : kids) {
        gui_window* k = w->add_window();
        k->create(c.x1, c.y1, c.x2, c.y2, c.style, true);
        if (c.style == style_dialog)
            k->set_caption("Inner");
        if (c.style == style_text_view)
            k->find_rect_by_kind(kind_text_area)->set_text("Text view\nsecond line");
        if (c.style == style_list) {
            gui_rect* item = k->add_rect();
            item->set(c.x1, c.y2 - 0.08f, c.x2 - 0.06f, c.y2, kind_list_item);
            item->set_text("Item one");
            k->selected_number = k->rect_count;
        }
        if (c.style == style_pull_down) {
            gui_rect* item = k->add_rect();
            item->set(c.x1, c.y2 - 0.16f, c.x2, c.y2 - 0.08f, kind_menu_item);
            item->set_text("Menu item");
            item->set_flag(flag_on, true);
        }
    }
    // A marker over the list child.
    gui_rect* m = w->add_rect();
    m->set(0.05f, 0.05f, 0.25f, 0.25f, kind_marker);
    return 1;
}

// The root as a desktop holding the test dialog alone.
inline void open_test_dialog() {
    gui_root.clear();
    gui_root.handler = nullptr;
    gui_root.style = style_menu_bar;
    gui_root.visible = 1;
    gui_root.framed = 1;
    gui_root.alpha = 255;
    gui_root.transform_set = 1;
    gui_root.open_dialog(test_dialog);
}

}  // namespace gui_test
