// Pointer and keyboard input of the on-screen windows: hover highlighting,
// presses, drags and releases of controls, window moves and resizes,
// scrolling, key focus and text entry, and the handler messages they send.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/matrix_helpers.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "platform/window.h"

char chat_text[chat_text_size] = {};
char field_entry_text[chat_text_size] = {};
gui_window* text_entry_window = nullptr;
gui_rect* text_entry_rect = nullptr;
float gui_pixel_width = 2.0f / 640.0f, gui_pixel_height = 2.0f / 480.0f;
uint8_t gui_cursor_changed = 0;

namespace {
// Lines a list or text view scrolls for a notch of the wheel under the
// pointer.
constexpr int wheel_lines = 3;

// The pointer of the running pass: view units (-1..1, y up) mapped through
// screen_to_window, or for a window on a 3D panel a point in the panel's
// frame mapped through panel_to_window.
struct pointer {
    float x = 0, y = 0, z = 0;
    bool panel = false;
};

// The transforms are rebuilt over the GUI view when a move or resize
// changed them since the last frame (panel_to_window does not depend on it).
void map_pointer(gui_window* w, const pointer& p, float& wx, float& wy) {
    w->update_transforms(&gui_view_matrix);
    const mat4& m = p.panel ? w->panel_to_window : w->screen_to_window;
    wx = transform_x(p.x, p.y, p.z, m);
    wy = transform_y(p.x, p.y, p.z, m);
}

float row_length(const mat4& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

bool is_menu(const gui_window* w) { return w->style == style_menu_bar || w->style == style_pull_down; }

// The pointer shifted by a scrolled or dragged rect's position.
void shifted(const gui_rect* r, float& x, float& y) {
    if (r->kind == kind_horizontal_thumb)
        x -= r->position_x;
    else if (r->kind == kind_vertical_thumb || r->kind == kind_list_item)
        y -= r->position_y;
}

bool hit(const gui_rect* r, float x, float y) {
    if (!r->flag(flag_shown) || !r->flag(flag_clickable))
        return false;
    shifted(r, x, y);
    return x > r->x1 && x < r->x2 && y > r->y1 && y < r->y2;
}

// Whether a shown rect lies under the point (whatever it reacts to).
bool shown_under(const gui_rect* r, float x, float y) {
    if (!r->flag(flag_shown))
        return false;
    shifted(r, x, y);
    return x > r->x1 && x < r->x2 && y > r->y1 && y < r->y2;
}

bool hover_hit(const gui_rect* r, float x, float y, float pw, float ph) {
    if (!r->flag(flag_shown) || !r->flag(flag_hover))
        return false;
    shifted(r, x, y);
    return x >= r->x1 - pw && x <= r->x2 + pw && y >= r->y1 - ph && y <= r->y2 + ph;
}

void set_hover_cursor(int32_t kind) {
    plat::cursor_kind shape;
    if (kind == kind_knob || (kind >= kind_corner_top_left && kind <= kind_corner_bottom_right))
        shape = plat::cursor_kind::size_all;
    else if (kind == kind_edge_left || kind == kind_edge_right)
        shape = plat::cursor_kind::size_we;
    else if (kind == kind_edge_bottom || kind == kind_edge_top)
        shape = plat::cursor_kind::size_ns;
    else
        return;
    plat::set_cursor(shape);
    gui_cursor_changed = 1;
}

void show_menu(gui_window* w, bool open) {
    for (int32_t i = 0; i < w->rect_count; ++i)
        if (w->rects[i]->kind != kind_menu_bar)
            w->rects[i]->set_flag(flag_shown, open);
}

void take_key_focus(gui_window* w) {
    gui_input.key_focus = 1;
    gui_input.focus_window = w;
    sync_keyboard_capture();
}

void clear_entry_flags() {
    gui_input.text_entry = 0;
    gui_input.entry_refused = 0;
    gui_input.key_focus = 0;
    gui_input.keyed_selection = 0;
    sync_keyboard_capture();
}

void clamp_thumb_x(gui_rect* t) { t->position_x = std::clamp(t->position_x, 0.0f, std::max(0.0f, t->range)); }
void clamp_thumb_y(gui_rect* t) { t->position_y = std::clamp(t->position_y, 0.0f, std::max(0.0f, t->range)); }

// A slider track pressed: the thumb a tenth of its travel towards the
// pointer.
void slider_track_step(gui_window* w) {
    if (w->style == style_horizontal_slider) {
        if (gui_rect* t = w->find_rect_by_kind(kind_horizontal_thumb)) {
            const float centre = (t->x1 + t->x2) / 2 + t->position_x;
            t->position_x += (w->mapped_x > centre ? 0.1f : -0.1f) * t->range;
            clamp_thumb_x(t);
            t->position_2 = t->position_x;
        }
    } else if (gui_rect* t = w->find_rect_by_kind(kind_vertical_thumb)) {
        const float centre = (t->y1 + t->y2) / 2 + t->position_y;
        t->position_y += (w->mapped_y > centre ? 0.1f : -0.1f) * t->range;
        clamp_thumb_y(t);
        t->position_2 = t->position_y;
    }
}

// Arrows, tracks and markers of a pressed rect.
void press_action(gui_window* w, gui_rect* r) {
    const bool list = w->style == style_list, view = w->style == style_text_view;
    switch (r->kind) {
    case kind_up_arrow:
        if (list || view)
            w->scroll_lines(-1);
        break;
    case kind_down_arrow:
        if (list || view)
            w->scroll_lines(1);
        break;
    case kind_left_arrow:
        if (view)
            w->scroll_columns(-1);
        break;
    case kind_right_arrow:
        if (view)
            w->scroll_columns(1);
        break;
    case kind_track:
        if (w->style == style_horizontal_slider || w->style == style_vertical_slider) {
            slider_track_step(w);
        } else if (list || view) {
            const bool horizontal = (r->x2 - r->x1) > (r->y2 - r->y1);
            if (view && horizontal) {
                if (const gui_rect* t = w->find_rect_by_kind(kind_horizontal_thumb))
                    w->scroll_columns(w->mapped_x > (t->x1 + t->x2) / 2 + t->position_x ? 5 : -5);
            } else if (const gui_rect* t = w->find_rect_by_kind(kind_vertical_thumb)) {
                const float page = static_cast<float>(w->page_lines());
                w->scroll_lines(w->mapped_y > (t->y1 + t->y2) / 2 + t->position_y ? -page : page);
            }
        }
        break;
    case kind_marker:
        r->position_x = std::clamp(w->mapped_x - r->x1, 0.0f, r->x2 - r->x1);
        r->position_y = std::clamp(w->mapped_y - r->y1, 0.0f, r->y2 - r->y1);
        break;
    default: break;
    }
}

// The release of a window without handler.
void release_without_handler(gui_window* w) {
    gui_window* p = w->parent;
    gui_rect* r = w->clicked_rect();
    if (w->style == style_drop_down) {
        if (!r)
            return;
        if (gui_window* list = w->last_window()) {
            list->visible = list->visible ? 0 : 1;
            if (list->visible) {
                list->place_drop_down_list();
                take_key_focus(list);
            } else if (gui_input.focus_window == list) {
                gui_input.key_focus = 0;
                sync_keyboard_capture();
            }
        }
        return;
    }
    if (p && p->style == style_drop_down && w->style == style_list) {
        if (!r || r->kind != kind_list_item)
            return;
        if (gui_rect* field = p->find_rect_by_kind(kind_inactive_caption))
            field->set_text(r->text);
        w->visible = 0;
        if (gui_input.focus_window == w) {
            gui_input.key_focus = 0;
            sync_keyboard_capture();
        }
        if (gui_window* pp = p->parent) {
            pp->clicked_child_number = pp->child_number(p);
            gui_send(pp, msg_child_clicked);
        }
        return;
    }
    if (p && r)
        gui_send(p, msg_child_clicked);
}
}  // namespace

void play_click() { sound_play_from_start(sound_slots[sound_click]); }

bool begin_text_entry(gui_window* w, gui_rect* r) {
    if (!r || !r->text)
        return false;
    const size_t n = strnlen(r->text, r->text_capacity);
    if (n >= static_cast<size_t>(chat_text_size)) {
        // Too long to edit here: the field keeps its text and typing only
        // clicks.
        text_entry_window = nullptr;
        text_entry_rect = nullptr;
        gui_input.text_entry = 0;
        gui_input.entry_refused = 1;
        sync_keyboard_capture();
        return false;
    }
    // A prompt is not part of what the user types.
    const size_t kept = r->flag(flag_prompt) ? 0 : n;
    std::memcpy(field_entry_text, r->text, kept);
    field_entry_text[kept] = 0;
    text_entry_window = w;
    text_entry_rect = r;
    gui_input.text_entry = 1;
    gui_input.entry_refused = 0;
    sync_keyboard_capture();
    return true;
}

void start_chat_line() {
    std::memset(chat_text, 0, sizeof chat_text);
    text_entry_window = nullptr;
    text_entry_rect = nullptr;
    gui_input.text_entry = 1;
    gui_input.entry_refused = 0;
    sync_keyboard_capture();
}

// ---- the window under the pointer ------------------------------------------------

// Whether a shown window lies under the pointer: one of its shown rects or
// of its visible children's. What it draws there (a frame, a label, a
// background) hides what lies beneath, so the pointer is its.
static bool covers(gui_window* w, const pointer& p) {
    w->update_transforms(&gui_view_matrix);
    for (int32_t i = w->child_count - 1; i >= 0; --i)
        if (w->children[i]->visible && covers(w->children[i], p))
            return true;
    float x = 0, y = 0;
    map_pointer(w, p, x, y);
    for (int32_t i = w->rect_count - 1; i >= 0; --i)
        if (shown_under(w->rects[i], x, y))
            return true;
    return false;
}

// The top-most visible child of w under the pointer, in the order the
// children are drawn (null: none).
static gui_window* child_under(gui_window* w, const pointer& p) {
    w->update_transforms(&gui_view_matrix);
    for (int32_t k = w->child_count - 1; k >= 0; --k) {
        gui_window* c = w->children[w->child_in_drawing_order(k)];
        if (c->visible && covers(c, p))
            return c;
    }
    return nullptr;
}

press_found gui_window::find_under(float px, float py) {
    const pointer p{px, py, 0, false};
    if (child_under(this, p))
        return press_found::window;
    float x = 0, y = 0;
    map_pointer(this, p, x, y);
    for (int32_t i = rect_count - 1; i >= 0; --i)
        if (hit(rects[i], x, y))
            return press_found::control;
    return press_found::nothing;
}

gui_window* gui_window::scroll_view_under(float px, float py) {
    const pointer p{px, py, 0, false};
    gui_window* view = nullptr;
    for (gui_window* w = child_under(this, p); w; w = child_under(w, p))
        if (w->style == style_list || w->style == style_text_view)
            view = w;
    return view;
}

// ---- hover ------------------------------------------------------------------------

static bool hover_at(gui_window* w, const pointer& p) {
    w->hovered_rect_number = w->hovered_child_number = 0;
    w->update_transforms(&gui_view_matrix);
    // A child under the pointer with nothing hover-sensitive there (its
    // background, a label) still hides what lies beneath it: the pass ends
    // at it, nothing hovered.
    bool covered = false;
    for (int32_t k = w->child_count - 1; k >= 0; --k) {
        const int32_t i = w->child_in_drawing_order(k);
        gui_window* c = w->children[i];
        if (!c->visible)
            continue;
        if (hover_at(c, p)) {
            if (w->hovered_child_number == 0)
                w->hovered_child_number = i + 1;
            if (!is_menu(c))
                break;
        } else if (!is_menu(c) && covers(c, p)) {
            covered = true;
            break;
        }
    }
    // The pointer in the window's frame follows every move, so that what a
    // window draws at the pointer (the menu bar's hint) goes with it.
    map_pointer(w, p, w->mapped_x, w->mapped_y);
    if (w->hovered_child_number == 0 && !covered) {
        const float x = w->mapped_x, y = w->mapped_y;
        const float lx = row_length(w->world, 0), ly = row_length(w->world, 1);
        const float pw = lx > 0 ? gui_pixel_width / lx : gui_pixel_width;
        const float ph = ly > 0 ? gui_pixel_height / ly : gui_pixel_height;
        for (int32_t i = w->rect_count - 1; i >= 0; --i) {
            if (hover_hit(w->rects[i], x, y, pw, ph)) {
                w->hovered_rect_number = i + 1;
                set_hover_cursor(w->rects[i]->kind);
                break;
            }
        }
    }
    const bool any = w->hovered_rect_number != 0 || w->hovered_child_number != 0;
    if (is_menu(w))
        show_menu(w, any);
    return any;
}

bool gui_window::hover_pass(float px, float py) { return hover_at(this, pointer{px, py, 0, false}); }

// ---- press ------------------------------------------------------------------------

static press_found press_at(gui_window* w, const pointer& p) {
    gui_pass pass;
    w->update_layout();
    clear_entry_flags();
    w->clicked_rect_number = 0;
    w->update_transforms(&gui_view_matrix);
    for (int32_t k = w->child_count - 1; k >= 0; --k) {
        const int32_t i = w->child_in_drawing_order(k);
        w->clicked_child_number = i + 1;
        gui_window* c = w->children[i];
        if (!c->visible)
            continue;
        const press_found found = press_at(c, p);
        if (found == press_found::control)
            return found;
        // The press fell on this child where it has no control: it is the
        // child's (a dialog comes to the top), nothing beneath takes it.
        if (found == press_found::window || covers(c, p))
            return press_found::window;
    }
    map_pointer(w, p, w->mapped_x, w->mapped_y);
    w->grab_scale_x = w->own.m[0][0];
    w->grab_scale_y = w->own.m[1][1];
    w->last_pointer_x = p.x;
    w->last_pointer_y = p.y;
    w->clicked_child_number = 0;
    if (w->style != style_list)
        w->selected_number = 0;
    for (int32_t i = w->rect_count - 1; i >= 0; --i) {
        gui_rect* r = w->rects[i];
        if (!hit(r, w->mapped_x, w->mapped_y))
            continue;
        w->clicked_rect_number = i + 1;
        if (r->kind == kind_list_item) {
            w->selected_number = i + 1;
        } else if (r->kind == kind_long_text) {
            w->selected_number = i + 1;
            begin_text_entry(w, r);
        }
        break;
    }
    gui_rect* r = w->clicked_rect();
    if (r) {
        if (w->style == style_list || w->style == style_text_view)
            take_key_focus(w);
        press_action(w, r);
    }
    w->update_layout();
    if (w->handler) {
        gui_send(w, msg_press);
    } else if (w->parent && r) {
        if (w->style != style_list || r->kind == kind_list_item)
            gui_send(w->parent, msg_child_pressed);
        if (r->kind == kind_track)
            gui_send(w->parent, msg_child_dragged);
    }
    return r ? press_found::control : press_found::nothing;
}

press_found gui_window::press_window(float px, float py) { return press_at(this, pointer{px, py, 0, false}); }

bool gui_window::press_pass(float px, float py) { return press_window(px, py) == press_found::control; }

// ---- drag ---------------------------------------------------------------------------

static void drag_at(gui_window* w, const pointer& p) {
    gui_pass pass;
    w->update_layout();
    w->update_transforms(&gui_view_matrix);
    for (int32_t i = 0; i < w->child_count; ++i)
        if (w->children[i]->visible)
            drag_at(w->children[i], p);
    map_pointer(w, p, w->mapped_x, w->mapped_y);
    const float mx = p.x - w->last_pointer_x, my = p.y - w->last_pointer_y;
    w->last_pointer_x = p.x;
    w->last_pointer_y = p.y;
    gui_rect* r = w->clicked_rect();
    if (!r)
        return;
    // The movement in the window's own frame and in its parent's (where
    // its offset lives). Panel pointers are in panel units already.
    const float ux = p.panel ? 1.0f : gui_scale_x, uy = p.panel ? 1.0f : gui_scale_y;
    const float lx = row_length(w->world, 0), ly = row_length(w->world, 1);
    const float dx = lx > 0 ? ux * mx / lx : 0, dy = ly > 0 ? uy * my / ly : 0;
    const float plx = w->parent ? row_length(w->parent->world, 0) : 1.0f;
    const float ply = w->parent ? row_length(w->parent->world, 1) : 1.0f;
    const float pdx = plx > 0 ? ux * mx / plx : 0, pdy = ply > 0 ? uy * my / ply : 0;
    switch (r->kind) {
    case kind_caption: w->set_offset(w->own.m[3][0] + pdx, w->own.m[3][1] + pdy); break;
    case kind_horizontal_thumb:
        r->position_x += dx;
        clamp_thumb_x(r);
        break;
    case kind_vertical_thumb:
        r->position_y += dy;
        clamp_thumb_y(r);
        break;
    case kind_marker:
        r->position_x = std::clamp(w->mapped_x - r->x1, 0.0f, r->x2 - r->x1);
        r->position_y = std::clamp(w->mapped_y - r->y1, 0.0f, r->y2 - r->y1);
        break;
    case kind_knob: r->position_x = std::clamp(r->position_x + (dx + dy) * r->value_factor, 0.0f, 1.0f); break;
    default:
        if (r->kind >= kind_corner_top_left && r->kind <= kind_edge_top) {
            const int32_t k = r->kind;
            const bool left = k == kind_corner_top_left || k == kind_corner_bottom_left || k == kind_edge_left;
            const bool right = k == kind_corner_top_right || k == kind_corner_bottom_right || k == kind_edge_right;
            const bool bottom = k == kind_corner_bottom_left || k == kind_corner_bottom_right || k == kind_edge_bottom;
            const bool top = k == kind_corner_top_left || k == kind_corner_top_right || k == kind_edge_top;
            float ox = w->own.m[3][0], oy = w->own.m[3][1];
            float sx = w->own.m[0][0], sy = w->own.m[1][1];
            if ((left || right) && w->width > 0) {
                const float s = sx + (right ? 1 : -1) * w->grab_scale_x * dx / w->width;
                if (s >= smallest_window_scale) {
                    sx = s;
                    ox += pdx / 2;
                } else {
                    sx = std::min(sx, smallest_window_scale);
                }
            }
            if ((bottom || top) && w->height > 0) {
                const float s = sy + (top ? 1 : -1) * w->grab_scale_y * dy / w->height;
                if (s >= smallest_window_scale) {
                    sy = s;
                    oy += pdy / 2;
                } else {
                    sy = std::min(sy, smallest_window_scale);
                }
            }
            w->set_scale(sx, sy);
            w->set_offset(ox, oy);
        }
        break;
    }
    w->update_layout();
    if (w->handler)
        gui_send(w, msg_drag);
    else if (w->parent)
        gui_send(w->parent, msg_child_dragged);
}

void gui_window::drag_step(float px, float py) { drag_at(this, pointer{px, py, 0, false}); }

// ---- release ------------------------------------------------------------------------

void gui_window::release_pass() {
    gui_pass pass;
    update_layout();
    for (int32_t i = 0; i < child_count; ++i)
        if (children[i]->visible)
            children[i]->release_pass();
    gui_rect* r = clicked_rect();
    if (r) {
        switch (r->kind) {
        case kind_close_button:
            visible = 0;
            clear_entry_flags();
            gui_send(this, msg_closed);
            break;
        case kind_second_caption_button: {
            r->set_flag(flag_on, !r->flag(flag_on));
            // Enlarged: to 1.5 times the screen's half size, but never
            // smaller than it is drawn now (a window larger than that on a
            // small screen stays as large as the screen lets it be).
            float s = 1.0f;
            if (r->flag(flag_on) && width > 0 && height > 0)
                s = std::max(std::min(1.5f * gui_scale_x / width, 1.5f * gui_scale_y / height),
                             std::min(own.m[0][0], own.m[1][1]));
            set_scale(s, s);
            if (const gui_rect* bg = find_rect_by_kind(kind_background)) {
                const float ox = std::min(own.m[3][0], gui_scale_x - bg->x2 * s);
                const float oy = std::min(own.m[3][1], gui_scale_y - bg->y2 * s);
                set_offset(ox, oy);
            }
            keep_on_screen();
            break;
        }
        case kind_latching_button: r->set_flag(flag_on, !r->flag(flag_on)); break;
        case kind_push_button:
        case kind_picture_button:
            if (r->flag(flag_latches))
                r->set_flag(flag_on, !r->flag(flag_on));
            break;
        case kind_horizontal_thumb: r->position_2 = r->position_x; break;
        case kind_vertical_thumb: r->position_2 = r->position_y; break;
        default: break;
        }
    }
    update_layout();
    if (r || clicked_child_number != 0) {
        if (handler) {
            gui_send(this, msg_click);
            if (is_menu(this) && r && r->kind == kind_menu_item)
                show_menu(this, false);
        } else {
            release_without_handler(this);
        }
    }
    clicked_rect_number = 0;
    clicked_child_number = 0;
    if (gui_cursor_changed || plat::current_cursor() != plat::cursor_kind::arrow) {
        plat::set_cursor(plat::cursor_kind::arrow);
        gui_cursor_changed = 0;
    }
}

void gui_window::on_mouse_up_if_visible() {
    if (visible)
        release_pass();
}

// Windows on a 3D panel: the pointer is where the ray meets the window's
// surface (the plane z = 0 of the window's own axes); the window's depth
// becomes that point's distance back along the ray (origin - direction x
// depth). False when the ray runs along the surface.
static bool panel_pointer(gui_window* w, const vec3& direction, const vec3& origin, pointer* p) {
    w->update_transforms(&gui_view_matrix);
    const mat4& m = w->panel_to_window;
    const float oz = transform_z(origin.x, origin.y, origin.z, m);
    const vec3 e = origin + direction;
    const float dz = transform_z(e.x, e.y, e.z, m) - oz;
    if (!(std::fabs(dz) > 1e-12f) || !std::isfinite(oz))
        return false;
    const float t = -oz / dz;
    if (!std::isfinite(t))
        return false;
    w->depth = -t;
    const vec3 at = origin + direction * t;
    *p = pointer{at.x, at.y, at.z, true};
    return true;
}

void gui_window::on_mouse_move(const vec3& direction, const vec3& origin) {
    // The pointer moves on the window's surface: the hover, then the drag
    // of a pressed control (a drag keeps going when the ray leaves the
    // window, until the release).
    pointer p;
    if (!panel_pointer(this, direction, origin, &p))
        return;
    hover_at(this, p);
    drag_at(this, p);
}

bool gui_window::on_mouse_release(const vec3& direction, const vec3& origin) {
    // The press test of a panel window: the control under the ray becomes
    // the clicked one; it acts on the release (on_mouse_up).
    pointer p;
    if (!panel_pointer(this, direction, origin, &p))
        return false;
    return press_at(this, p) == press_found::control;
}

void gui_window::on_mouse_up() { release_pass(); }

// ---- the root's entry points ----------------------------------------------------------

void gui::on_mouse_move(int32_t x, int32_t y, uint32_t buttons) {
    if (!visible)
        return;
    float nx = 0, ny = 0;
    main_camera.screen_to_ndc(&nx, &ny, x, y);
    mouse_x = nx * gui_scale_x;
    mouse_y = ny * gui_scale_y;
    if (buttons & 1) {
        drag_step(nx, ny);
        return;
    }
    const bool any = hover_pass(nx, ny);
    if (gui_cursor_changed && !any) {
        plat::set_cursor(plat::cursor_kind::arrow);
        gui_cursor_changed = 0;
    }
}

bool gui::on_mouse_down(int32_t x, int32_t y, uint32_t buttons) {
    last_press = press_found::nothing;
    if (!visible || !(buttons & 1))
        return false;
    float nx = 0, ny = 0;
    main_camera.screen_to_ndc(&nx, &ny, x, y);
    mouse_x = nx * gui_scale_x;
    mouse_y = ny * gui_scale_y;
    gui_pass pass;
    last_press = press_window(nx, ny);
    const int32_t n = clicked_child_number;
    if (gui_window* c = window_at(n); c && c->style == style_dialog) {
        move_child_to_top(n - 1);
        clicked_child_number = child_count;
    }
    return last_press == press_found::control;
}

// The mouse messages: the windows keep the pointer from a press that fell
// on one of them (or on a control of the root) until every button is up,
// and nothing behind them sees the press, the drag or the release. A press
// elsewhere leaves the pointer to what lies behind the windows until its
// buttons are up. Hover and the left button's passes run either way, as
// the windows need them.
bool gui::on_pointer_message(uint32_t msg, uintptr_t wp, intptr_t lp) {
    const int32_t x = plat::lparam_x(lp), y = plat::lparam_y(lp);
    const uint32_t held = static_cast<uint32_t>(wp & (plat::mk::lbutton | plat::mk::rbutton | plat::mk::mbutton));
    switch (msg) {
    case plat::wm::mousemove:
        on_mouse_move(x, y, static_cast<uint32_t>(wp));
        // No button down: no press goes on (a release the window never
        // heard of ends it here).
        if (held == 0)
            pointer_held = 0;
        return pointer_held != 0;
    case plat::wm::lbuttondown:
    case plat::wm::rbuttondown:
    case plat::wm::mbuttondown: {
        const uint32_t button = msg == plat::wm::lbuttondown   ? plat::mk::lbutton
                                : msg == plat::wm::rbuttondown ? plat::mk::rbutton
                                                               : plat::mk::mbutton;
        // The first button down decides whose the pointer is; another
        // button pressed during its drag goes where it went.
        const bool first = (held & ~button) == 0;
        if (first) {
            if (button == plat::mk::lbutton) {
                on_mouse_down(x, y, static_cast<uint32_t>(wp));
            } else {
                float nx = 0, ny = 0;
                main_camera.screen_to_ndc(&nx, &ny, x, y);
                mouse_x = nx * gui_scale_x;
                mouse_y = ny * gui_scale_y;
                last_press = press_found::nothing;
                if (visible) {
                    gui_pass pass;
                    last_press = find_under(nx, ny);
                }
            }
            pointer_held = last_press != press_found::nothing ? 1 : 0;
        } else if (pointer_held && button == plat::mk::lbutton) {
            on_mouse_down(x, y, static_cast<uint32_t>(wp));
        }
        return pointer_held != 0;
    }
    case plat::wm::lbuttondblclk: return pointer_held != 0;
    case plat::wm::lbuttonup:
    case plat::wm::rbuttonup:
    case plat::wm::mbuttonup: {
        const bool took = pointer_held != 0;
        if (msg == plat::wm::lbuttonup)
            on_mouse_up_if_visible();
        if (held == 0)
            pointer_held = 0;
        return took;
    }
    default: return false;
    }
}

bool gui::on_wheel(uintptr_t wp) {
    const int16_t delta = static_cast<int16_t>((wp >> 16) & 0xFFFF);
    // A list or text view with the key focus takes the wheel as its Down
    // (turned towards the user) and Up keys, wherever the pointer is.
    if (gui_input.key_focus)
        return on_key(delta < 1 ? plat::vk::down : plat::vk::up);
    // Else the window under the pointer takes it: the list or text view
    // there scrolls, a window without one lets it go to nothing.
    if (gui_scale_x <= 0 || gui_scale_y <= 0)
        return false;
    const float nx = mouse_x / gui_scale_x, ny = mouse_y / gui_scale_y;
    gui_pass pass;
    if (find_under(nx, ny) == press_found::nothing)
        return false;
    if (gui_window* view = scroll_view_under(nx, ny)) {
        const int notches = std::max(1, std::abs(static_cast<int>(delta)) / plat::wheel_delta);
        view->scroll_lines(static_cast<float>((delta < 0 ? 1 : -1) * wheel_lines * notches));
    }
    return true;
}

// ---- keys -------------------------------------------------------------------------------

bool gui::on_key(uint32_t key) {
    if (key < 13 || key > 40)
        return false;
    gui_pass pass;
    if (key == 13) {
        if (typing_chat_line()) {
            // The chat line's own Enter (its carriage return sends the
            // line): not the top dialog's.
        } else if (gui_input.key_focus && gui_input.focus_window) {
            gui_window* f = gui_input.focus_window;
            if (f->style == style_list)
                f->clicked_rect_number = f->selected_number;
            f->release_pass();
            gui_input.key_focus = 0;
            sync_keyboard_capture();
        } else if (gui_window* top = last_window();
                   top && top->style == style_dialog && top->visible && top->handler) {
            gui_send(top, msg_enter);
        }
        play_click();
        return true;
    }
    if (key != 33 && key != 34 && (key < 37 || key > 40))
        return false;
    if (!gui_input.key_focus || !gui_input.focus_window)
        return false;
    gui_window* f = gui_input.focus_window;
    if (f->style == style_list) {
        const int32_t step = key == 33 ? -10 : key == 34 ? 10 : (key == 37 || key == 38) ? -1 : 1;
        const int32_t count = f->count_items();
        if (count > 0) {
            const int32_t at = std::max(0, f->get_selected_index());
            f->scroll_up = step < 0 ? 1 : 0;
            f->select_item(std::clamp(at + step, 0, count - 1));
            gui_input.keyed_selection = 1;
            gui_input.keyed_time_ms = tick_ms;
        }
    } else if (f->style == style_text_view) {
        switch (key) {
        case 33: f->scroll_lines(-5); break;
        case 34: f->scroll_lines(5); break;
        case 37: f->scroll_columns(-1); break;
        case 39: f->scroll_columns(1); break;
        case 38: f->scroll_lines(-1); break;
        case 40: f->scroll_lines(1); break;
        default: break;
        }
    }
    play_click();
    return true;
}

namespace {
// A key that types a character where one is typed: the blank, digits,
// letters, the numeric keypad's digits and signs, and the punctuation
// keys.
bool types_character(uint32_t key) {
    return key == static_cast<uint32_t>(plat::vk::space) ||
           (key >= static_cast<uint32_t>(plat::vk::key_0) && key <= static_cast<uint32_t>(plat::vk::key_0 + 9)) ||
           (key >= static_cast<uint32_t>(plat::vk::key_a) && key <= static_cast<uint32_t>(plat::vk::key_a + 25)) ||
           (key >= static_cast<uint32_t>(plat::vk::numpad0) && key <= static_cast<uint32_t>(plat::vk::divide)) ||
           (key >= static_cast<uint32_t>(plat::vk::oem_1) && key <= static_cast<uint32_t>(plat::vk::oem_3)) ||
           (key >= static_cast<uint32_t>(plat::vk::oem_4) && key <= static_cast<uint32_t>(plat::vk::oem_7)) ||
           key == static_cast<uint32_t>(plat::vk::oem_102);
}
}  // namespace

bool typing_chat_line() { return gui_input.text_entry && !text_entry_rect; }

bool gui::keeps_key(uint32_t key) {
    if (key == static_cast<uint32_t>(plat::vk::escape)) {
        // Escape ends a field's typing (the field keeps its text), else
        // closes the chat line while it shows, whether or not it still
        // takes the typing (the message log stays, as the chat key leaves
        // it). Otherwise it is the program's (it closes windows).
        if ((gui_input.text_entry && text_entry_rect) || gui_input.entry_refused) {
            gui_input.text_entry = 0;
            gui_input.entry_refused = 0;
        } else if (chat_mode || typing_chat_line()) {
            chat_mode = 0;
            gui_input.text_entry = 0;
        } else {
            return false;
        }
        sync_keyboard_capture();
        play_click();
        return true;
    }
    // While a window types (the chat line or a text field), every key is
    // the typing's but the function keys, which stay the program's (the
    // chat key among them).
    if (gui_input.text_entry || gui_input.entry_refused)
        return !(key >= static_cast<uint32_t>(plat::vk::f1) && key < static_cast<uint32_t>(plat::vk::f1 + 24));
    // A list with the key focus keeps the keys that type (its
    // type-ahead) while the pointer is on its window; a text view with the
    // focus only its scrolling keys (on_key).
    return types_character(key) && type_ahead_here();
}

bool gui::type_ahead_here() {
    const gui_window* f = gui_input.focus_window;
    if (!gui_input.key_focus || !f || f->style != style_list)
        return false;
    // The focused list's own top-level window, and the root of its tree.
    const gui_window* top = f;
    while (top->parent && top->parent->parent)
        top = top->parent;
    gui_window* root = top->parent;
    if (!root || gui_scale_x <= 0 || gui_scale_y <= 0)
        return false;
    gui_pass pass;
    return child_under(root, pointer{mouse_x / gui_scale_x, mouse_y / gui_scale_y, 0, false}) == top;
}

namespace {
// What a typed character does to the entry it goes into.
enum class typed { store, erase, end_entry, refuse };
typed typed_action(uint32_t ch, const gui_rect* field, char* stored) {
    if (ch == 8)
        return typed::erase;
    const bool chat_line = !field, lines = field && field->flag(flag_text_multiline);
    if (ch == '\r' || (ch == '\n' && lines)) {
        // Enter: a line break in a field of several lines; it ends the chat
        // line (which sends it, take_chat_entry); in a field of one line it
        // ends the typing and is not stored.
        if (!chat_line && !lines)
            return typed::end_entry;
        *stored = chat_line ? '\r' : '\n';
        return typed::store;
    }
    // No other control character is stored (none shows): Tab, Escape,
    // Ctrl+letter, Delete.
    if (ch < 32 || ch == 127 || ch > 255)
        return typed::refuse;
    *stored = static_cast<char>(ch);
    return typed::store;
}
}  // namespace

bool gui::on_char(uint32_t ch) {
    gui_pass pass;
    if (gui_input.text_entry) {
        // A field's entry has its own buffer: what is typed there never
        // reaches the chat line.
        gui_rect* r = text_entry_rect;
        char* text = r ? field_entry_text : chat_text;
        size_t n = strnlen(text, chat_text_size);
        char c = 0;
        switch (typed_action(ch, r, &c)) {
        case typed::erase:
            if (n > 0)
                text[--n] = 0;
            break;
        case typed::end_entry:
            // The field keeps what was typed; the keys are the program's
            // again (Enter's key already clicked).
            gui_input.text_entry = 0;
            sync_keyboard_capture();
            return true;
        case typed::store:
            if (n < static_cast<size_t>(chat_text_max)) {
                text[n++] = c;
                text[n] = 0;
                break;
            }
            [[fallthrough]];
        case typed::refuse: play_click(); return true;
        }
        // Into the field that started the entry (none: the chat line).
        gui_window* w = text_entry_window;
        if (w && r && w->rect_number(r) != 0 && r->text)
            r->set_text(field_entry_text);
        return true;
    }
    if (gui_input.entry_refused) {
        play_click();
        return true;
    }
    if (!type_ahead_here())
        return false;
    gui_window* f = gui_input.focus_window;
    auto starts = [ch](const gui_rect* r) {
        if (!r || r->kind != kind_list_item || !r->text)
            return false;
        const uint32_t first = static_cast<unsigned char>(r->text[0]);
        return first == ch || first + 32 == ch;
    };
    int32_t chosen = 0;
    if (starts(f->rect_at(f->selected_number + 1))) {
        chosen = f->selected_number + 1;
    } else {
        for (int32_t i = 1; i <= f->rect_count && !chosen; ++i)
            if (starts(f->rect_at(i)))
                chosen = i;
    }
    if (chosen) {
        int32_t index = 0;
        for (int32_t i = 1; i < chosen; ++i)
            index += f->rect_at(i)->kind == kind_list_item;
        f->select_item(index);
        gui_input.keyed_selection = 1;
        gui_input.keyed_time_ms = tick_ms;
    }
    play_click();
    return true;
}
