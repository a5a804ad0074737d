/*
 * Builds and manages the GUI's windows and their rects. Each window owns growable arrays of
 * pointers to its rects and child windows, and create fills them per style, while each rect takes
 * its colours, flags and text buffer from a per-kind table. While any gui_pass is alive,
 * destruction is deferred: gui_send and tick open passes, and windows or rects removed meanwhile
 * are queued and deleted when the outermost pass ends. keep_on_screen and place_drop_down_list
 * compose the parent chain's scales and offsets to map the screen into a window's frame, then
 * adjust its own transform with set_scale and set_offset. Rect and child numbers are 1-based, and
 * 0 means none.
 */
#include "gui/window.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/resources.h"
#include "graphics/texture_cache.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "platform/gfx.h"

// ---- deferred destruction ----------------------------------------------------

namespace {
// Count of live gui_pass objects. Nonzero means a handler or pass further up may still hold window
// or rect pointers.
int pass_depth = 0;
std::vector<gui_window*> deferred_windows;
std::vector<gui_rect*> deferred_rects;

// After every delete the loop re-tests both queues, and it drains all queued rects before any
// window.
void flush_deferred() {
    while (!deferred_windows.empty() || !deferred_rects.empty()) {
        if (!deferred_rects.empty()) {
            gui_rect* r = deferred_rects.back();
            deferred_rects.pop_back();
            delete r;
        } else {
            gui_window* w = deferred_windows.back();
            deferred_windows.pop_back();
            delete w;
        }
    }
}

// Destroys now, or after the running passes when a handler or pass runs:
// the caller up the stack may still hold the pointer.
void destroy_window(gui_window* w) {
    if (!w)
        return;
    if (pass_depth > 0) {
        // The parent is cleared because the window has already left its parent's children array.
        w->parent = nullptr;
        deferred_windows.push_back(w);
    } else {
        delete w;
    }
}

void destroy_rect(gui_rect* r) {
    if (!r)
        return;
    if (pass_depth > 0)
        deferred_rects.push_back(r);
    else
        delete r;
}

template <typename T>
bool grow(T**& array, int32_t& capacity, int32_t count) {
    if (array && count < capacity)
        return true;
    // The first allocation takes at least gui_array_step slots, or the larger starting capacity.
    // Later allocations add one step: a step of 8 on 8 full slots gives 16. The new slots start
    // null, and if allocation fails the old array and capacity are left as they were.
    const int32_t wanted = array ? capacity + gui_array_step : std::max(capacity, gui_array_step);
    T** bigger = new (std::nothrow) T*[wanted]();
    if (!bigger)
        return false;
    if (array) {
        std::memcpy(bigger, array, sizeof(T*) * static_cast<size_t>(count));
        delete[] array;
    }
    array = bigger;
    capacity = wanted;
    return true;
}
}  // namespace

// Each pass raises the depth, and only the outermost pass's destructor flushes the queues.
gui_pass::gui_pass() { ++pass_depth; }
gui_pass::~gui_pass() {
    if (--pass_depth == 0)
        flush_deferred();
}

size_t gui_deferred_count() { return deferred_windows.size() + deferred_rects.size(); }

int32_t gui_send(gui_window* w, int32_t message) {
    // Without a window or a handler the result is 0.
    if (!w || !w->handler)
        return 0;
    // The pass keeps anything the handler destroys, including w itself, alive until the handler
    // has returned.
    gui_pass pass;
    return w->handler(w, message);
}

// ---- gui_rect -----------------------------------------------------------------

namespace {
// What gui_rect::set applies per kind: the skin preset, the text buffer
// and the flags turned on and off (bit n = flag n).
struct kind_row {
    // Index of the preset passed to apply_skin_preset.
    uint8_t preset;
    // Size of the text buffer in bytes; 0 means the kind gets no buffer.
    uint32_t buffer;
    uint32_t on, off;
};
// Bit n of the on and off masks stands for flag n, and set tests bits 1 to 31.
constexpr uint32_t f(int n) { return 1u << n; }

// One row per kind, indexed by kind number. set uses kind_plain's row for any kind outside the
// table.
const kind_row kind_table[gui_kind_count] = {
    {0, 0, f(8) | f(5) | f(6), f(4)},                               // 0 window background
    {1, gui_text_small, f(8) | f(5) | f(6) | f(12) | f(14), f(4)},  // 1 caption
    {2, 0, f(5) | f(8), 0},                                         // 2 close button
    {2, 0, f(5) | f(8), 0},                                         // 3 second caption button
    {2, gui_text_small, f(5) | f(8), 0},                            // 4 up arrow
    {2, gui_text_small, f(5) | f(8), 0},                            // 5 down arrow
    {2, gui_text_small, f(5) | f(8), 0},                            // 6 left arrow
    {2, gui_text_small, f(5) | f(8), 0},                            // 7 right arrow
    {3, gui_text_small, 0, 0},                                      // 8 latching button
    {2, gui_text_small, f(5) | f(8), 0},                            // 9 push button
    {3, gui_text_area, f(5) | f(6), f(11)},                         // 10 text area
    {5, gui_text_small, 0, f(2)},                                   // 11 label
    {2, 0, f(5) | f(8), 0},                                         // 12 horizontal thumb
    {2, 0, f(5) | f(8), 0},                                         // 13 vertical thumb
    {4, 0, f(5) | f(6), 0},                                         // 14 track
    {3, 0, f(5) | f(6), f(2)},                                      // 15 list area
    {3, gui_text_small, f(12), 0},                                  // 16 list item
    {3, gui_text_small, f(6) | f(14), f(2) | f(11)},                // 17 picture frame
    {4, 0, f(3), 0},                                                // 18 menu bar or title area
    {1, gui_text_small, f(5) | f(6) | f(12) | f(14), f(2)},         // 19 caption text
    {4, gui_text_small, f(5) | f(3), f(11)},                        // 20 menu title or item
    {3, gui_text_small, f(5) | f(6), f(2)},                         // 21 inactive caption
    {1, 0, 0, 0},                                                   // 22 marker
    {7, gui_text_small, f(3) | f(14), 0},                           // 23 knob
    {3, gui_text_long, f(5) | f(6) | f(15), 0},                     // 24 long text
    {6, 0, f(3), f(5) | f(6)},                                      // 25 picture
    {6, gui_text_small, f(3) | f(14), 0},                           // 26 text button
    {0, 0, f(6), f(4) | f(5)},                                      // 27 check box
    {0, 0, f(3), 0}, {0, 0, f(3), 0}, {0, 0, f(3), 0}, {0, 0, f(3), 0},  // 28-31 corners
    {0, 0, f(3), 0}, {0, 0, f(3), 0}, {0, 0, f(3), 0}, {0, 0, f(3), 0},  // 32-35 edges
    {7, gui_text_small, f(3) | f(14), 0},                           // 36 picture button
    {4, 0, f(5) | f(6), f(2)},                                      // 37 plain area
};

// Caps the +50 highlight at 255.
int clamp_colour(int v) { return v > 255 ? 255 : v; }
}  // namespace

gui_rect::~gui_rect() {
    // Frees the text buffer and releases the skin texture that set loads for knobs.
    delete[] text;
    release_texture(&skin);
}

// Presets 0 to 5 take a face from the table and derive highlight, shadow and text copies from it.
// Preset 0 has alpha 235 and preset 1 alpha 255, both with white second text; presets 2 to 5 are
// opaque with black second text. Presets 6 and 7 set fixed colours and leave the other fields as
// they were, and any other value changes nothing.
void apply_skin_preset(gui_rect& r, int preset) {
    static const gui_rgb faces[6] = {{225, 245, 255}, {50, 100, 150}, {214, 211, 206},
                                     {255, 255, 255}, {225, 225, 225}, {127, 127, 127}};
    if (preset >= 0 && preset <= 5) {
        r.face.r = faces[preset].r;
        r.face.g = faces[preset].g;
        r.face.b = faces[preset].b;
        if (preset == 0)
            r.face.a = 235;
        else if (preset == 1)
            r.face.a = 255;
        r.text_colour = {0, 0, 0, 255};
        if (preset <= 1) {
            r.text2_colour.r = r.text2_colour.g = r.text2_colour.b = 255;
        } else {
            r.face.a = 255;
            r.text2_colour = {0, 0, 0, 255};
        }
        // Preset 2's face of 214, 211, 206 gives a highlight of 255, 255, 255 and a shadow of 50,
        // 100, 150, because the floors outweigh 41, 44 and 49.
        r.highlight = {clamp_colour(r.face.r + 50), clamp_colour(r.face.g + 50), clamp_colour(r.face.b + 50)};
        r.shadow = {std::max(50, 255 - r.face.r), std::max(100, 255 - r.face.g), std::max(150, 255 - r.face.b)};
        r.text_copy = {r.text_colour.r, r.text_colour.g, r.text_colour.b};
        r.text_copy_inverse = {255 - r.text_colour.r, 255 - r.text_colour.g, 255 - r.text_colour.b};
        r.text2_copy = {r.text2_colour.r, r.text2_colour.g, r.text2_colour.b};
        r.text2_copy_inverse = {255 - r.text2_colour.r, 255 - r.text2_colour.g, 255 - r.text2_colour.b};
    } else if (preset == 6) {
        r.face = {255, 255, 255, 255};
        r.text_colour = {0, 0, 0, 255};
        r.text2_colour = {255, 255, 255, 255};
        r.text2_copy = {255, 255, 255};
        r.text2_copy_inverse = {255, 255, 255};
    } else if (preset == 7) {
        r.face = {255, 255, 255, 255};
        r.text_colour = {0, 0, 0, 255};
        r.text2_colour = {0, 0, 0, 255};
        r.highlight = {165, 255, 0};
        r.shadow = {255, 255, 0};
    }
}

void gui_rect::set(float ax1, float ay1, float ax2, float ay2, int32_t k) {
    x1 = ax1;
    y1 = ay1;
    x2 = ax2;
    y2 = ay2;
    kind = k;
    const kind_row& row = kind_table[k >= 0 && k < gui_kind_count ? k : kind_plain];
    apply_skin_preset(*this, row.preset);
    // The off mask is applied after the on mask, so a flag present in both ends up off. Flag 0,
    // and flags past gui_flag_count or 31, are never touched.
    for (int n = 1; n <= gui_flag_count && n < 32; ++n) {
        if (row.on & f(n))
            set_flag(n, true);
        if (row.off & f(n))
            set_flag(n, false);
    }
    // Every call to set discards the earlier text, so set_text must come after set. A kind without
    // a buffer, or a failed allocation, leaves text null, and set_text then does nothing.
    delete[] text;
    text = nullptr;
    text_capacity = 0;
    if (row.buffer) {
        text = new (std::nothrow) char[row.buffer]();
        if (text)
            text_capacity = row.buffer;
    }
    if (k == kind_marker) {
        // The crosshair's offsets from x1, y1: the midpoint.
        position_x = (x2 - x1) / 2;
        position_y = (y2 - y1) / 2;
    }
    if (k == kind_knob) {
        // The knob's skin (without a device the knob is drawn plain).
        load_texture_resource(resource_knob, "kn_ob.bmp", &skin);
    }
}

void gui_rect::set_text(const char* s) {
    if (!text || text_capacity == 0)
        return;
    // Null is taken as empty. Longer text is cut to capacity minus one bytes, so the terminating
    // zero always fits.
    if (!s)
        s = "";
    size_t n = std::strlen(s);
    if (n >= text_capacity)
        n = text_capacity - 1;
    std::memcpy(text, s, n);
    text[n] = 0;
    // What is set is the field's text, no longer its prompt.
    flags[flag_prompt - 1] = 0;
}

// The buffer only grows: one of at least capacity bytes is kept. When it grows, the current text
// is copied and the rest is zero-filled; if allocation fails, the old buffer stays.
bool gui_rect::hold_text(uint32_t capacity) {
    if (text && text_capacity >= capacity)
        return true;
    char* bigger = new (std::nothrow) char[capacity]();
    if (!bigger)
        return false;
    if (text)
        std::memcpy(bigger, text, strnlen(text, text_capacity));
    delete[] text;
    text = bigger;
    text_capacity = capacity;
    return true;
}

// ---- gui_window -----------------------------------------------------------------

gui_window::gui_window() {
    rects = new (std::nothrow) gui_rect*[rect_capacity]();
    children = new (std::nothrow) gui_window*[child_capacity]();
    // A failed allocation drops the capacity to 0, so grow allocates afresh on first use.
    if (!rects)
        rect_capacity = 0;
    if (!children)
        child_capacity = 0;
}

gui_window::~gui_window() {
    // clear runs before the arrays are freed. A window that held the text entry or the focus also
    // resets those globals, so none of them still names the deleted window.
    clear();
    delete[] rects;
    delete[] children;
    if (text_entry_window == this) {
        text_entry_window = nullptr;
        text_entry_rect = nullptr;
        gui_input.text_entry = 0;
        sync_keyboard_capture();
    }
    if (gui_input.focus_window == this) {
        gui_input.focus_window = nullptr;
        gui_input.key_focus = 0;
        gui_input.keyed_selection = 0;
        sync_keyboard_capture();
    }
}

void gui_window::clear() {
    while (child_count > 0) {
        gui_window* c = children[--child_count];
        children[child_count] = nullptr;
        // Outside a pass the tree is taken down depth first. Inside a pass, a queued child keeps
        // its own children and rects, and its destructor clears them once the passes have ended.
        if (pass_depth == 0)
            c->clear();  // depth first
        destroy_window(c);
    }
    while (rect_count > 0) {
        gui_rect* r = rects[--rect_count];
        rects[rect_count] = nullptr;
        destroy_rect(r);
    }
}

gui_rect* gui_window::add_rect() {
    // Returns null and adds nothing if the array cannot grow or the rect cannot be allocated.
    if (!grow(rects, rect_capacity, rect_count))
        return nullptr;
    gui_rect* r = new (std::nothrow) gui_rect();
    if (r)
        rects[rect_count++] = r;
    return r;
}

gui_rect* gui_window::add_rect(float x1, float y1, float x2, float y2, int32_t kind, const char* text) {
    gui_rect* r = add_rect();
    if (!r)
        return nullptr;
    r->set(x1, y1, x2, y2, kind);
    // The text is set only after set, because set creates the buffer the text is copied into.
    if (text)
        r->set_text(text);
    return r;
}

gui_window* gui_window::add_window() {
    if (!grow(children, child_capacity, child_count))
        return nullptr;
    gui_window* w = new (std::nothrow) gui_window();
    if (w) {
        // The child is owned through the children array, and clear, remove_child_at or the
        // destructor frees it.
        w->parent = this;
        children[child_count++] = w;
    }
    return w;
}

void gui_window::remove_last_rect() {
    if (rect_count <= 0)
        return;
    gui_rect* r = rects[--rect_count];
    rects[rect_count] = nullptr;
    destroy_rect(r);
}

namespace {
// Height of the caption strip, in window units. The vertical slider's thumb and the text view's
// bottom strip use it as well.
constexpr float caption_h = 0.08f;

gui_rect* put(gui_window* w, float x1, float y1, float x2, float y2, int32_t kind) {
    gui_rect* r = w->add_rect();
    if (r)
        r->set(x1, y1, x2, y2, kind);
    return r;
}

// A thumb with its travel; hidden when the travel is below 0.02.
void thumb(gui_rect* r, float range) {
    if (!r)
        return;
    // The range is stored even when the thumb is hidden.
    r->range = range;
    if (range < 0.02f)
        r->set_flag(flag_shown, false);
}

void slider_rects(gui_window* w, float x1, float y1, float x2, float y2, bool horizontal) {
    if (horizontal) {
        // The first track has zero width at x1 and the second runs from x1 + 0.06 to x2. The thumb
        // is 0.06 wide, and its travel is the slider's width less that.
        put(w, x1, y2 - 0.048f, x1, y2 - 0.032f, kind_track);
        put(w, x1 + 0.06f, y2 - 0.048f, x2, y2 - 0.032f, kind_track);
        gui_rect* t = put(w, x1, y2 - 0.072f, x1 + 0.06f, y2 - 0.008f, kind_horizontal_thumb);
        thumb(t, (x2 - x1) - 0.06f);
        // value_factor maps the travel onto 0 to 255: a slider 0.36 wide has a travel of 0.3 and a
        // factor of 850.
        if (t && t->range > 0)
            t->value_factor = 255.0f / t->range;
    } else {
        // The vertical layout mirrors the horizontal one at the right edge, with a thumb one
        // caption high.
        put(w, x2 - 0.036f, y1, x2 - 0.024f, y1, kind_track);
        put(w, x2 - 0.036f, y1 + caption_h, x2 - 0.024f, y2, kind_track);
        gui_rect* t = put(w, x2 - 0.054f, y1, x2 - 0.006f, y1 + caption_h, kind_vertical_thumb);
        thumb(t, (y2 - y1) - caption_h);
        if (t && t->range > 0)
            t->value_factor = 255.0f / t->range;
    }
}

void colour_tracks(gui_window* w) {
    // Rects 1 and 2 are the two tracks that slider_rects adds first. They become red and green and
    // keep their alpha.
    gui_rect* first = w->rect_at(1);
    gui_rect* second = w->rect_at(2);
    if (first)
        first->face = {255, 0, 0, first->face.a};
    if (second)
        second->face = {0, 255, 0, second->face.a};
}
}  // namespace

void gui_window::create(float x1, float y1, float x2, float y2, int32_t s, bool build) {
    // The window is emptied first. The style, size and cleared numbers are set even when build is
    // false or the style is style_none or beyond, in which case the window stays empty. The order
    // in which rects are added sets their numbers, which colour_tracks depends on.
    clear();
    style = s;
    width = x2 - x1;
    height = y2 - y1;
    constexpr float c = caption_h;
    if (build && s >= 0 && s < style_none) {
        switch (s) {
        case style_dialog: {
            put(this, x1, y1, x2, y2 - c, kind_background);
            put(this, x1, y2 - c, x2, y2, kind_caption);
            put(this, x2 - 0.054f, y2 - 0.072f, x2 - 0.006f, y2 - 0.008f, kind_close_button);
            put(this, x2 - 0.114f, y2 - 0.072f, x2 - 0.066f, y2 - 0.008f, kind_second_caption_button);
            // The edges and corners overhang the frame by 0.02 on each side.
            put(this, x1 - 0.02f, y1 + 0.02f, x1 + 0.02f, y2 - c, kind_edge_left);
            put(this, x2 - 0.02f, y1 + 0.02f, x2 + 0.02f, y2 - c, kind_edge_right);
            put(this, x1 + 0.02f, y1 - 0.02f, x2, y1 + 0.02f, kind_edge_bottom);
            put(this, x1 + 0.02f, y2 - 0.02f, x2, y2 + 0.02f, kind_edge_top);
            const float h = 0.02f;
            put(this, x1 - h, y1 - h, x1 + h, y1 + h, kind_corner_bottom_left);
            put(this, x2 - h, y1 - h, x2 + h, y1 + h, kind_corner_bottom_right);
            put(this, x1 - h, y2 - h, x1 + h, y2 + h, kind_corner_top_left);
            put(this, x2 - h, y2 - h, x2 + h, y2 + h, kind_corner_top_right);
            framed = 1;
            if (has_fade_slider) {
                // A dialog with a fade slider gets a horizontal slider child across its caption.
                // Its thumb starts at alpha, but never below 63, divided by the factor: alpha 255
                // on a factor of 850 sits at 0.3, the full travel.
                if (gui_window* s4 = add_window()) {
                    s4->create(x2 - 0.36f, y2 - c, x2 - 0.06f, y2, style_horizontal_slider, true);
                    if (gui_rect* t = s4->find_rect_by_kind(kind_horizontal_thumb))
                        if (t->value_factor > 0)
                            t->position_x = std::max(alpha, 63.0f) / t->value_factor;
                }
            }
            break;
        }
        case style_text_view: {
            put(this, x1, y1 + c, x2 - 0.06f, y2, kind_text_area);
            put(this, x1, y1, x2 - 0.06f, y1 + c, kind_track);
            put(this, x2 - 0.06f, y1 + c, x2, y2, kind_track);
            put(this, x2 - 0.06f, y1, x2, y1 + c, kind_plain);
            put(this, x2 - 0.054f, y1 + 0.088f, x2 - 0.006f, y1 + 0.168f, kind_down_arrow);
            put(this, x2 - 0.054f, y2 - 0.088f, x2 - 0.006f, y2 - 0.008f, kind_up_arrow);
            gui_rect* v = put(this, x2 - 0.054f, y1 + 0.176f, x2 - 0.006f, y1 + 0.256f, kind_vertical_thumb);
            // The travel is the height less the arrows and the thumb; the thumb starts at the top
            // of its travel, with position equal to range.
            thumb(v, height - 0.352f);
            if (v)
                v->position_y = v->position_2 = v->range;
            put(this, x1 + 0.006f, y1 + 0.008f, x1 + 0.066f, y1 + 0.072f, kind_left_arrow);
            put(this, x2 - 0.126f, y1 + 0.008f, x2 - 0.066f, y1 + 0.072f, kind_right_arrow);
            gui_rect* hz = put(this, x1 + 0.072f, y1 + 0.008f, x1 + 0.132f, y1 + 0.072f, kind_horizontal_thumb);
            thumb(hz, width - 0.264f);
            break;
        }
        case style_list: {
            put(this, x1, y1, x2 - 0.06f, y2, kind_list_area);
            put(this, x2 - 0.06f, y1, x2, y2, kind_track);
            put(this, x2 - 0.054f, y1 + 0.008f, x2 - 0.006f, y1 + 0.088f, kind_down_arrow);
            put(this, x2 - 0.054f, y2 - 0.088f, x2 - 0.006f, y2 - 0.008f, kind_up_arrow);
            gui_rect* v = put(this, x2 - 0.054f, y1 + 0.096f, x2 - 0.006f, y1 + 0.176f, kind_vertical_thumb);
            // The list's thumb travel is its height less 0.272, and the thumb starts at the top.
            thumb(v, height - 0.272f);
            if (v)
                v->position_y = v->position_2 = v->range;
            break;
        }
        case style_drop_down: {
            if (gui_rect* r = put(this, x1, y1, x2 - 0.06f, y2, kind_inactive_caption))
                r->set_flag(flag_text_left, true);
            put(this, x2 - 0.054f, y2 - c, x2, y2, kind_down_arrow);
            if (gui_window* list = add_window()) {
                // The list hangs 0.36 below its field and stays hidden until opened.
                // child_in_drawing_order tests the visibility of this last child.
                list->create(x1, y1 - 0.36f, x2, y1 - 0.008f, style_list, true);
                list->visible = 0;
            }
            break;
        }
        case style_horizontal_slider: slider_rects(this, x1, y1, x2, y2, true); break;
        case style_vertical_slider: slider_rects(this, x1, y1, x2, y2, false); break;
        case style_horizontal_slider_coloured:
            slider_rects(this, x1, y1, x2, y2, true);
            colour_tracks(this);
            // Once built, the coloured styles are stored as the plain slider styles.
            style = style_horizontal_slider;
            break;
        case style_vertical_slider_coloured:
            slider_rects(this, x1, y1, x2, y2, false);
            colour_tracks(this);
            style = style_vertical_slider;
            break;
        case style_menu_bar: {
            // The menu bar is not clickable, and the strip over its caption height is neither
            // framed nor shown.
            if (gui_rect* r = put(this, x1, y1, x2, y2, kind_menu_bar))
                r->set_flag(flag_clickable, false);
            if (gui_rect* r = put(this, x1, y2 - c, x2, y2, kind_plain)) {
                r->set_flag(flag_framed, false);
                r->set_flag(flag_shown, false);
            }
            framed = 1;
            break;
        }
        case style_pull_down: {
            if (gui_rect* r = put(this, x1, y1, x2, y2, kind_plain)) {
                r->set_flag(flag_filled, false);
                r->set_flag(flag_framed, false);
                r->set_flag(flag_shown, false);
                r->set_flag(flag_bevelled, true);
            }
            put(this, x1, y1, x2, y2, kind_menu_bar);
            break;
        }
        case style_one_screen: {
            framed = 1;
            if (gui_rect* r = put(this, x1, y1, x2, y2, kind_background))
                r->set_flag(flag_framed, false);
            break;
        }
        default: break;
        }
    }
    // These are reset after building, so no earlier click, selection or hover number points into
    // the new rect list.
    clicked_rect_number = selected_number = clicked_child_number = hovered_rect_number = hovered_child_number = 0;
    fade_counter = 0;
}

void gui_window::set_caption(const char* s) {
    // Uses the first caption rect, or else the first caption-text rect; with neither, nothing is
    // set.
    gui_rect* r = find_rect_by_kind(kind_caption);
    if (!r)
        r = find_rect_by_kind(kind_caption_text);
    if (r)
        r->set_text(s);
}

// The caption becomes an inactive caption without its preset being applied again. The caption
// buttons, and every kind from kind_corner_top_left to kind_edge_top, are hidden.
void gui_window::set_inactive() {
    for (int32_t i = 0; i < rect_count; ++i) {
        gui_rect* r = rects[i];
        if (r->kind == kind_caption)
            r->kind = kind_inactive_caption;
        else if (r->kind == kind_close_button || r->kind == kind_second_caption_button ||
                 (r->kind >= kind_corner_top_left && r->kind <= kind_edge_top))
            r->set_flag(flag_shown, false);
    }
}

// The window's rects span its whole frame; the screen is 2 x 2 units at
// 640 x 480 and grows with the view (gui_scale_x, gui_scale_y), centred
// on the root's origin.
void gui_window::keep_on_screen() {
    // Every shown rect: the frame, and the page tabs and knobs that hang
    // past it.
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Collects the union of the shown rects' bounds, in the window's own frame.
    bool any = false;
    for (int32_t i = 0; i < rect_count; ++i) {
        const gui_rect* r = rects[i];
        if (!r->flag(flag_shown))
            continue;
        if (!any) {
            x1 = r->x1, y1 = r->y1, x2 = r->x2, y2 = r->y2;
            any = true;
        }
        x1 = std::min(x1, r->x1);
        y1 = std::min(y1, r->y1);
        x2 = std::max(x2, r->x2);
        y2 = std::max(y2, r->y2);
    }
    const float width = x2 - x1, height = y2 - y1;
    if (!any || !(width > 0) || !(height > 0))
        return;
    // The parent's frame on the screen: screen = a * parent + b per axis.
    float ax = 1, bx = 0, ay = 1, by = 0;
    // Parents are composed from the nearest outward: each outer scale multiplies the map built so
    // far, then its offset is added. Only the diagonal scales and the translations are used.
    for (const gui_window* p = parent; p; p = p->parent) {
        ax *= p->own.m[0][0];
        bx = bx * p->own.m[0][0] + p->own.m[3][0];
        ay *= p->own.m[1][1];
        by = by * p->own.m[1][1] + p->own.m[3][1];
    }
    if (!(ax > 0) || !(ay > 0))
        return;
    // The screen in the parent's frame.
    const float left = (-gui_scale_x - bx) / ax, right = (gui_scale_x - bx) / ax;
    const float bottom = (-gui_scale_y - by) / ay, top = (gui_scale_y - by) / ay;
    float sx = own.m[0][0], sy = own.m[1][1];
    float ox = own.m[3][0], oy = own.m[3][1];
    // A window this fit scaled down, untouched since, starts again from its
    // own size and place, so it grows back when the view grows.
    if (fitted.scale > 0 && sx == fitted.scale && sy == fitted.scale && ox == fitted.x && oy == fitted.y) {
        sx = sy = 1;
        ox = fitted.own_x;
        oy = fitted.own_y;
    }
    fitted = {};
    if (width * sx > right - left || height * sy > top - bottom) {
        // Too large: scaled down evenly to fit and centred, but never below
        // the scale its texts read at; a window that even so is larger
        // than the screen keeps its top left corner (the caption's start)
        // on it.
        const float s = std::max(std::min({sx, sy, (right - left) / width, (top - bottom) / height}),
                                 std::min({sx, sy, smallest_window_scale}));
        fitted.own_x = ox;
        fitted.own_y = oy;
        sx = sy = s;
        ox = 0.5f * (left + right) - 0.5f * (x1 + x2) * s;
        oy = 0.5f * (bottom + top) - 0.5f * (y1 + y2) * s;
        // If the window is still too wide, its left edge goes on the screen's left; if still too
        // tall, its top goes on the screen's top.
        if (width * s > right - left)
            ox = left - x1 * s;
        if (height * s > top - bottom)
            oy = top - y2 * s;
        fitted.scale = s;
        fitted.x = ox;
        fitted.y = oy;
    } else {
        // Fits: moved the least that brings every edge onto the screen.
        ox += std::max(0.0f, left - (x1 * sx + ox)) - std::max(0.0f, x2 * sx + ox - right);
        oy += std::max(0.0f, bottom - (y1 * sy + oy)) - std::max(0.0f, y2 * sy + oy - top);
    }
    // set_scale and set_offset are called only on a change, so transform_set is raised only when
    // something actually changed.
    if (sx != own.m[0][0] || sy != own.m[1][1])
        set_scale(sx, sy);
    if (ox != own.m[3][0] || oy != own.m[3][1])
        set_offset(ox, oy);
}

// The list moves only vertically, and keeps its x offset.
void gui_window::place_drop_down_list() {
    const gui_rect* area = find_rect_by_kind(kind_list_area);
    if (!area)
        return;
    // The drop-down's frame on the screen: screen y = a * y + b.
    float ay = 1, by = 0;
    for (const gui_window* p = parent; p; p = p->parent) {
        ay *= p->own.m[1][1];
        by = by * p->own.m[1][1] + p->own.m[3][1];
    }
    const float sy = own.m[1][1];
    if (!(ay > 0) || !(sy > 0))
        return;
    // The screen's foot and top in the drop-down's frame.
    const float bottom = (-gui_scale_y - by) / ay, top = (gui_scale_y - by) / ay;
    // Below its field, or lifted the least that brings its foot onto the
    // screen (over its own field), never past the screen's top.
    float oy = std::max(0.0f, bottom - area->y1 * sy);
    // The offset is never negative and is capped so the list's top stays at or below the screen's
    // top. An area whose foot maps 0.2 below the screen's bottom gets an offset of 0.2, provided
    // the cap allows it.
    oy = std::min(oy, std::max(0.0f, top - area->y2 * sy));
    if (oy != own.m[3][1])
        set_offset(own.m[3][0], oy);
}

void gui_window::set_offset(float x, float y) {
    own.m[3][0] = x;
    own.m[3][1] = y;
    transform_set = 1;
}

void gui_window::set_scale(float x, float y) {
    own.m[0][0] = x;
    own.m[1][1] = y;
    transform_set = 1;
}

// Returns the first rect of the kind; the from_end search below returns the last.
gui_rect* gui_window::find_rect_by_kind(int32_t k) const {
    for (int32_t i = 0; i < rect_count; ++i)
        if (rects[i]->kind == k)
            return rects[i];
    return nullptr;
}

gui_rect* gui_window::find_rect_by_kind_from_end(int32_t k) const {
    for (int32_t i = rect_count - 1; i >= 0; --i)
        if (rects[i]->kind == k)
            return rects[i];
    return nullptr;
}

gui_window* gui_window::find_window_by_style(int32_t s) const {
    // Children are searched from the last, so the newest child of a style wins.
    for (int32_t i = child_count - 1; i >= 0; --i)
        if (children[i]->style == s)
            return children[i];
    return nullptr;
}

bool gui_window::clicked_text_is(const char* s) const {
    const gui_rect* r = clicked_rect();
    // False when no rect was clicked, the rect has no text, or s is null.
    return r && r->text && s && std::strcmp(r->text, s) == 0;
}

gui_rect* gui_window::rect_at(int32_t number) const {
    // Numbers are 1-based; 0 or any number past the count gives null.
    return number >= 1 && number <= rect_count ? rects[number - 1] : nullptr;
}

gui_window* gui_window::window_at(int32_t number) const {
    return number >= 1 && number <= child_count ? children[number - 1] : nullptr;
}

int32_t gui_window::rect_number(const gui_rect* r) const {
    // Returns the 1-based number, or 0 when r does not belong to this window.
    for (int32_t i = 0; i < rect_count; ++i)
        if (rects[i] == r)
            return i + 1;
    return 0;
}

int32_t gui_window::child_number(const gui_window* child) const {
    for (int32_t i = 0; i < child_count; ++i)
        if (children[i] == child)
            return i + 1;
    return 0;
}

void gui_window::remove_child_at(int32_t index, bool swap_with_last) {
    if (index < 0 || index >= child_count)
        return;
    // With swap_with_last, the target is swapped to the end first, so the last child takes its
    // slot and order is lost. Otherwise the later children shift down by one and keep their order.
    if (swap_with_last && index != child_count - 1) {
        std::swap(children[index], children[child_count - 1]);
        index = child_count - 1;
    }
    gui_window* w = children[index];
    for (int32_t i = index; i + 1 < child_count; ++i)
        children[i] = children[i + 1];
    children[--child_count] = nullptr;
    destroy_window(w);
}

int32_t gui_window::child_in_drawing_order(int32_t k) const {
    const auto open_drop_down = [](const gui_window* c) {
        // A drop-down counts as open when its last child, the list, is visible.
        return c->style == style_drop_down && c->child_count > 0 && c->children[c->child_count - 1]->visible;
    };
    int32_t seen = 0;
    // Maps the k-th drawn child, counting from 0, to its index. Children without an open drop-down
    // come first in array order, then those with one. A k past the count is returned unchanged.
    for (bool open : {false, true})
        for (int32_t i = 0; i < child_count; ++i)
            if (open_drop_down(children[i]) == open && seen++ == k)
                return i;
    return k;
}

void gui_window::move_child_to_top(int32_t index) {
    // The child at the end moves into the old slot of index rather than every child shifting.
    if (index >= 0 && index < child_count - 1)
        std::swap(children[index], children[child_count - 1]);
}

void gui_window::tick() {
    gui_pass pass;
    // The pass holds back destruction until the whole tick has run. child_count is re-read on each
    // step, so children added meanwhile are ticked as well.
    for (int32_t i = 0; i < child_count; ++i)
        if (children[i]->visible)
            children[i]->tick();
    // Children tick before the window's own handler, which is sent a tick only when wants_tick is
    // set.
    if (handler && wants_tick)
        gui_send(this, msg_tick);
}
