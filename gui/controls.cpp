// Lists, sliders, pull-down menus and text views: the operations that fill
// and query them, and the layout step that keeps scroll positions, item
// visibility, slider fills and window alpha consistent after every change.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "platform/files.h"

namespace {
constexpr float item_height = 0.08f;
constexpr float scroll_margin = 0.008f;
// Lengths closer than this (a fortieth of a pixel at 1280 x 1024) count as
// equal: a row that ends on the area's edge lies inside it, and a list
// whose rows fit has nothing to scroll, whatever the rounding of the sums.
constexpr float length_slack = 1.0e-4f;
constexpr int tab_stop = 16;
constexpr size_t view_text_max = gui_text_area - 2;  // 16,382 characters

bool is_list(const gui_window* w) { return w->style == style_list; }

// The vertical thumb's position that puts an item's y (in item space) at
// the area edge `edge`: item position y = -(pos - travel) x factor.
void scroll_item_to(gui_window* w, gui_rect* thumb, float item_edge, float area_edge) {
    if (!thumb || thumb->value_factor <= 0)
        return;
    const float py = area_edge - item_edge;
    float pos = thumb->range - py / thumb->value_factor;
    pos = std::clamp(pos, 0.0f, std::max(0.0f, thumb->range));
    thumb->position_y = thumb->position_2 = pos;
}

int32_t item_number(const gui_window* w, int32_t index) {
    int32_t seen = 0;
    for (int32_t i = 0; i < w->rect_count; ++i) {
        if (w->rects[i]->kind != kind_list_item)
            continue;
        if (seen++ == index)
            return i + 1;
    }
    return 0;
}

// The size of a text on the font in texels, wrapped at wrap_limit texels
// (0: not wrapped); zero when the font is not made.
text_extent measure(const font* f, const char* text, float wrap_limit = 0) {
    text_extent e;
    if (f && text)
        f->get_text_extent(text, &e, wrap_limit);
    return e;
}

gui_rect* vertical_thumb(const gui_window* w) { return w->find_rect_by_kind(kind_vertical_thumb); }
gui_rect* horizontal_thumb(const gui_window* w) { return w->find_rect_by_kind(kind_horizontal_thumb); }
}  // namespace

gui_window* gui_window::find_window_by_style_first(int32_t s) const {
    for (int32_t i = 0; i < child_count; ++i)
        if (children[i]->style == s)
            return children[i];
    return nullptr;
}

// ---- lists ---------------------------------------------------------------------

namespace {

// The client area across of the dialog a window lies in (its background),
// false when it lies in none.
bool dialog_span(const gui_window* w, float& left, float& right) {
    for (; w; w = w->parent) {
        if (w->style != style_dialog)
            continue;
        const gui_rect* bg = w->find_rect_by_kind(kind_background);
        if (!bg)
            return false;
        left = bg->x1 + 0.02f;
        right = bg->x2 - 0.02f;
        return true;
    }
    return false;
}

// A drop-down's list widens, within its dialog, so that a row's text fits
// at its face's size beside the check mark: to the right first, then to
// the left. The field keeps its size; the list is a pop-up over the rest.
void widen_drop_down_list(gui_window* list, const gui_rect* row) {
    gui_rect* area = list->find_rect_by_kind(kind_list_area);
    if (!area || !row->text)
        return;
    const float need = text_width_units(row->text_font(), row->text, gui_scale_x) + 0.02f + check_box_room +
                       2 * gui_pixel_size_x;
    float more = need - (area->x2 - area->x1);
    float left = 0, right = 0;
    if (!(more > 0) || !dialog_span(list, left, right))
        return;
    // The scroll bar's rects lie right of the area: they move with its end.
    const float list_x2 = area->x2 + 0.06f;
    const float to_right = std::clamp(right - list_x2, 0.0f, more);
    const float to_left = std::clamp(area->x1 - left, 0.0f, more - to_right);
    for (int32_t i = 1; i <= list->rect_count; ++i) {
        gui_rect* r = list->rect_at(i);
        if (r->kind == kind_list_area || r->kind == kind_list_item) {
            r->x1 -= to_left;
            r->x2 += to_right;
        } else {
            r->x1 += to_right;
            r->x2 += to_right;
        }
    }
}

}  // namespace

void gui_window::add_list_item(const char* s) {
    if (is_list(this)) {
        const gui_rect* area = find_rect_by_kind(kind_list_area);
        const gui_rect* last = find_rect_by_kind_from_end(kind_list_item);
        if (area) {
            const float top = last ? last->y1 : area->y2;
            if (gui_rect* r = add_rect()) {
                r->set(area->x1, top - item_height, area->x2, top, kind_list_item);
                r->set_text(s);
                if (parent && parent->style == style_drop_down)
                    widen_drop_down_list(this, r);
            }
        }
    }
    update_layout();
}

int32_t gui_window::count_items() const {
    int32_t n = 0;
    for (int32_t i = 0; i < rect_count; ++i)
        n += rects[i]->kind == kind_list_item;
    return n;
}

void gui_window::clear_list() {
    if (!is_list(this))
        return;
    while (count_items() > 0)
        remove_last_rect();
    selected_number = clicked_rect_number = 0;
    update_layout();
}

void gui_window::select_item(int32_t index) {
    if (!is_list(this) || index < 0)
        return;
    const int32_t number = item_number(this, index);
    if (number == 0)
        return;
    selected_number = clicked_rect_number = number;
    update_layout();
    gui_rect* item = rect_at(number);
    const gui_rect* area = find_rect_by_kind(kind_list_area);
    if (!area)
        return;
    if (item->y1 + item->position_y < area->y1 || item->y2 + item->position_y > area->y2) {
        if (scroll_up)
            scroll_item_to(this, vertical_thumb(this), item->y2, area->y2 - scroll_margin);
        else
            scroll_item_to(this, vertical_thumb(this), item->y1, area->y1 + scroll_margin);
        update_layout();
    }
}

void gui_window::select_item_by_text(const char* s) {
    if (!is_list(this) || !s)
        return;
    for (int32_t i = 0; i < rect_count; ++i) {
        gui_rect* r = rects[i];
        if (r->kind != kind_list_item || !r->text || std::strcmp(r->text, s) != 0)
            continue;
        selected_number = clicked_rect_number = i + 1;
        if (const gui_rect* area = find_rect_by_kind(kind_list_area))
            scroll_item_to(this, vertical_thumb(this), r->y2, area->y2 - scroll_margin);
        update_layout();
        return;
    }
}

int32_t gui_window::get_selected_index() const {
    if (!is_list(this))
        return -1;
    const gui_rect* sel = rect_at(selected_number);
    if (!sel || sel->kind != kind_list_item)
        return -1;
    int32_t index = 0;
    for (int32_t i = 0; i < selected_number - 1; ++i)
        index += rects[i]->kind == kind_list_item;
    return index;
}

const char* gui_window::get_selected_text() const {
    const gui_rect* c = clicked_rect();
    if (c && c->kind == kind_list_item)
        return c->text;
    const gui_rect* s = rect_at(selected_number);
    return s ? s->text : nullptr;
}

void gui_window::sort_list() {
    if (!is_list(this))
        return;
    for (bool swapped = true; swapped;) {
        swapped = false;
        gui_rect* prev = nullptr;
        for (int32_t i = 0; i < rect_count; ++i) {
            gui_rect* r = rects[i];
            if (r->kind != kind_list_item)
                continue;
            if (prev && prev->text && r->text && std::strcmp(prev->text, r->text) > 0) {
                std::swap(prev->text, r->text);
                std::swap(prev->text_capacity, r->text_capacity);
                swapped = true;
            }
            prev = r;
        }
    }
}

// ---- sliders -------------------------------------------------------------------

// factor x position, truncated; a thousandth of a step more, so that a
// value set (and the end of the travel, 255) reads back as itself although
// the quotient of the set step lies a rounding step below it.
int32_t gui_window::get_slider_value() const {
    constexpr float rounding = 0.001f;
    if (style == style_horizontal_slider) {
        if (const gui_rect* t = horizontal_thumb(this))
            return static_cast<int32_t>(t->value_factor * t->position_x + rounding);
    } else if (style == style_vertical_slider) {
        if (const gui_rect* t = vertical_thumb(this))
            return static_cast<int32_t>(t->value_factor * t->position_y + rounding);
    }
    return 0;
}

void gui_window::set_slider_value(int32_t value) {
    gui_rect* t = style == style_horizontal_slider ? horizontal_thumb(this)
                  : style == style_vertical_slider ? vertical_thumb(this)
                                                   : nullptr;
    if (!t)
        return;
    float pos = t->value_factor != 0 ? static_cast<float>(value) / t->value_factor : 0.0f;
    pos = std::clamp(pos, 0.0f, std::max(0.0f, t->range));

    if (style == style_horizontal_slider)
        t->position_x = t->position_2 = pos;
    else
        t->position_y = t->position_2 = pos;
    update_layout();
}

// ---- menus ---------------------------------------------------------------------

void gui_window::add_menu_item(const char* s) {
    if (style != style_pull_down)
        return;
    const gui_rect* title = find_rect_by_kind(kind_menu_bar);
    if (!title)
        return;
    const float n = static_cast<float>(std::count_if(rects, rects + rect_count,
                                                     [](const gui_rect* r) { return r->kind == kind_menu_item; }) +
                                       1);
    const float tx1 = title->x1, tx2 = title->x2, ty1 = title->y1, ty2 = title->y2;
    gui_rect* item = add_rect();
    if (!item)
        return;
    item->set(tx1, ty1 - n * item_height, tx2, ty2 - n * item_height, kind_menu_item);
    item->set_flag(flag_shown, false);
    item->set_text(s);
    const float bottom = item->y1;
    // The background goes to the end, stretched down to the new item.
    for (int32_t i = 0, moved = 0; i + moved < rect_count;) {
        gui_rect* r = rects[i];
        if (r->kind != kind_plain) {
            ++i;
            continue;
        }
        for (int32_t j = i; j + 1 < rect_count; ++j)
            rects[j] = rects[j + 1];
        rects[rect_count - 1] = r;
        r->y1 = bottom;
        ++moved;
    }
}

void gui_window::add_menu(const char* s, dialog_handler h) {
    if (style != style_menu_bar)
        return;
    const int32_t n = static_cast<int32_t>(
        std::count_if(rects, rects + rect_count, [](const gui_rect* r) { return r->kind == kind_menu_item; }));
    const float x1 = static_cast<float>(n) * 0.24f - gui_scale_x;
    const float y2 = gui_scale_y, y1 = y2 - item_height;
    gui_rect* title = add_rect();
    if (!title)
        return;
    title->set(x1, y1, x1 + 0.24f, y2, kind_menu_item);
    title->set_flag(flag_shown, false);
    title->set_text(s);
    if (gui_window* menu = add_window()) {
        menu->create(x1, y1, x1 + 0.24f, y2, style_pull_down, true);
        menu->handler = h;
    }
}

// ---- text views ------------------------------------------------------------------

bool gui_window::load_text_file(const char* path, bool whole_file) {
    if (style != style_text_view || !path)
        return false;
    gui_rect* area = find_rect_by_kind(kind_text_area);
    if (!area || !area->text)
        return false;
    std::string bytes;
    if (!plat::read_file(path, bytes, 64u << 20)) {
        log_printf("Cannot read the text file %s", path);
        return false;
    }
    size_t at = 0;
    if (!whole_file) {
        const size_t mark = bytes.find('@');
        if (mark == std::string::npos) {
            at = bytes.size();  // nothing follows a mark the file lacks
        } else {
            at = mark + 1;
            // One line end of any form.
            if (at < bytes.size() && bytes[at] == '\r')
                ++at;
            if (at < bytes.size() && bytes[at] == '\n')
                ++at;
        }
    }
    const size_t limit = std::min<size_t>(view_text_max, area->text_capacity - 1);
    size_t n = 0;
    int column = 0;
    for (; at < bytes.size() && n < limit; ++at) {
        const char c = bytes[at];
        if (c == '\t') {
            const int spaces = (tab_stop - column % tab_stop) % tab_stop;
            for (int s = 0; s < spaces && n < limit; ++s)
                area->text[n++] = ' ';
            column += spaces;
            continue;
        }
        area->text[n++] = c;
        column = (c == '\r' || c == '\n') ? 0 : column + 1;
    }
    area->text[n] = 0;
    update_layout();
    return true;
}

void gui_window::set_view_text(const char* s) {
    if (style == style_text_view)
        if (gui_rect* area = find_rect_by_kind(kind_text_area))
            area->set_text(s);
    update_layout();
}

bool gui_window::drop_down_choice_is(const char* s) const {
    const gui_window* list = last_window();
    if (!list || !s)
        return false;
    const gui_rect* c = list->clicked_rect();
    return c && c->text && std::strcmp(c->text, s) == 0;
}

void gui_window::drop_down_select(const char* s) {
    gui_window* list = last_window();
    if (!list)
        return;
    list->select_item_by_text(s);
    if (gui_rect* field = rect_at(1))
        field->set_text(list->get_selected_text());
}

// ---- scrolling steps -------------------------------------------------------------

void gui_window::scroll_lines(float lines) {
    gui_rect* t = vertical_thumb(this);
    if (!t)
        return;
    const float count = static_cast<float>(std::max(1, style == style_list ? count_items() : line_count));
    // A list that scrolls moves by whole rows (its thumb's factor turns a
    // row into thumb travel), so that each press of an arrow brings the
    // next row in; one that does not, and a text view, by the travel's
    // share of a line.
    const float step = style == style_list && t->value_factor > 0 ? item_height / t->value_factor : t->range / count;
    // Lines down move the thumb down (towards 0).
    t->position_y = std::clamp(t->position_y - lines * step, 0.0f, std::max(0.0f, t->range));
    t->position_2 = t->position_y;
    update_layout();
}

int32_t gui_window::page_lines() const {
    if (style != style_list)
        return 5;
    const gui_rect* area = find_rect_by_kind(kind_list_area);
    if (!area)
        return 1;
    const float rows = (area->y2 - area->y1 - scroll_margin) / item_height + length_slack;
    return rows >= 1.0f ? static_cast<int32_t>(rows) : 1;
}

void gui_window::scroll_columns(float columns) {
    gui_rect* t = horizontal_thumb(this);
    if (!t)
        return;
    const float count = static_cast<float>(std::max(1, column_count));
    t->position_x = std::clamp(t->position_x + columns * t->range / count, 0.0f, std::max(0.0f, t->range));
    t->position_2 = t->position_x;
    update_layout();
}

// ---- layout --------------------------------------------------------------------------

void gui_window::update_layout() {
    if (has_fade_slider) {
        if (gui_window* s = find_window_by_style_first(style_horizontal_slider))
            alpha = static_cast<float>(std::clamp(s->get_slider_value(), 31, 255));
        return;
    }
    switch (style) {
    case style_horizontal_slider: {
        const gui_rect* t = horizontal_thumb(this);
        gui_rect* fill = find_rect_by_kind(kind_track);
        gui_rect* rest = find_rect_by_kind_from_end(kind_track);
        if (t && fill && rest) {
            fill->x2 = t->x1 + t->position_x;
            rest->x1 = t->x2 + t->position_x;
        }
        break;
    }
    case style_vertical_slider: {
        const gui_rect* t = vertical_thumb(this);
        gui_rect* fill = find_rect_by_kind(kind_track);
        gui_rect* rest = find_rect_by_kind_from_end(kind_track);
        if (t && fill && rest) {
            fill->y2 = t->y1 + t->position_y;
            rest->y1 = t->y2 + t->position_y;
        }
        break;
    }
    case style_text_view: {
        gui_rect* area = find_rect_by_kind(kind_text_area);
        gui_rect* h = horizontal_thumb(this);
        gui_rect* v = vertical_thumb(this);
        if (!area || !h || !v)
            break;
        area->position_x = -(h->position_x * h->value_factor);
        area->position_y = -((v->position_y - v->range) * v->value_factor);
        float vw = 640, vh = 480;
        if (d3d_device) {
            const gfx::viewport& vp = d3d_device->get_viewport();
            if (vp.width > 0 && vp.height > 0) {
                vw = static_cast<float>(vp.width);
                vh = static_cast<float>(vp.height);
            }
        }
        // Measured as drawn: on the area's font, the lines wrapped at the
        // width the drawing wraps them at.
        const font* f = area->text_font();
        const float wrap = (area->x2 - text_view_margin - (area->x1 + 0.02f)) * vw / (2 * gui_scale_x);
        const text_extent e = measure(f, area->text, std::max(1.0f, wrap));
        const text_extent glyph = measure(f, "*");
        const float tw = 2 * gui_scale_x * static_cast<float>(e.cx) / vw;
        const float th = 2 * gui_scale_y * static_cast<float>(e.cy) / vh;
        h->value_factor = h->range > 0 ? std::max(0.0f, (tw - (area->x2 - area->x1) + 0.06f) / h->range) : 0.0f;
        v->value_factor = v->range > 0 ? std::max(0.0f, (th - (area->y2 - area->y1) + 0.08f) / v->range) : 0.0f;
        column_count = e.cx / std::max(1, glyph.cx);
        line_count = e.cy / std::max(1, glyph.cy);
        break;
    }
    case style_list: {
        gui_rect* v = vertical_thumb(this);
        const gui_rect* area = find_rect_by_kind(kind_list_area);
        if (!v || !area)
            break;
        // The thumb's travel spans the rows' overflow: at its top the first
        // row lies at the area's top, at its bottom the last row lies a
        // margin above the area's bottom, never further, so that no blank
        // rows open below the last and scrolling up always brings the first
        // back. Rows that fit give nothing to scroll.
        const int32_t n = count_items();
        float overflow = static_cast<float>(n) * item_height + scroll_margin - (area->y2 - area->y1);
        if (!(overflow > length_slack))
            overflow = 0.0f;
        v->value_factor = v->range > 0 ? overflow / v->range : 0.0f;
        const float offset = (v->position_y - v->range) * v->value_factor;
        for (int32_t i = 0; i < rect_count; ++i) {
            gui_rect* r = rects[i];
            if (r->kind != kind_list_item)
                continue;
            r->position_y = -offset;
            r->set_flag(flag_shown, r->y1 + r->position_y >= area->y1 - length_slack &&
                                        r->y2 + r->position_y <= area->y2 + length_slack);
        }
        break;
    }
    default: break;
    }
}
