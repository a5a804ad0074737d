/*
 * Builds and drives four boat-related windows: a catalogue picker filtered by length and type, a
 * "boats in scene" editor (add, remove, board, tow, flags and sliders), an animal picker, and an
 * eye-viewpoint editor. Each window is one message handler that creates its children on msg_build,
 * keeps them in w->state slots, and reacts to clicks, list picks, slider drags and draws. The
 * "Index", "Boats" and "Views" tabs do not open windows themselves: they set dialog_requests
 * flags, and register_boat_dialogs ties each flag to its handler and to the siblings it closes.
 * Adding or deleting a viewpoint is only recorded here; run_frame applies it through
 * serve_boat_view_requests once gui_root.update has run.
 */
#include "app/boat_dialogs.h"

#include <cstdio>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "app/app.h"
#include "app/world_boats.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/netplay_flags.h"
#include "graphics/frame.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "scenery/catalog.h"

// Row i pairs with length_ranges[i], so both tables must keep the same order and count.
const char* const boat_length_filter_text[boat_length_filter_count] = {
    "All lengths", "Less than 20 ft", "20 to 50 ft", "50 to 100 ft", "100 to 200 ft", "200 to 500 ft",
    "More than 500 ft",
};
// The row numbers must match the cases in boat_type_passes: 0 all, 1 boat, 2 sailboat, 3
// submarine, 4 airplane.
const char* const boat_type_filter_text[boat_type_filter_count] = {
    "All types", "Boat", "Sailboat", "Submarine", "Airplane",
};

namespace {

// Bounds in feet, compared inclusively at both ends by boat_length_passes.
struct length_range {
    float low, high;
};
// Both bounds are inclusive, so a boat of exactly 20 ft passes "Less than 20 ft" and also "20 to
// 50 ft". Rows 0 and 6 use 1000000 as an upper bound that no length reaches.
constexpr length_range length_ranges[boat_length_filter_count] = {
    {0.0f, 1000000.0f}, {0.0f, 20.0f}, {20.0f, 50.0f}, {50.0f, 100.0f},
    {100.0f, 200.0f}, {200.0f, 500.0f}, {500.0f, 1000000.0f},
};

// This name is added after sorting, so it is always the last row of the select list.
const char* const null_boat = "[NULL]";
// Size of the static data-sheet buffer in show_boat; write_boat_spec is given this size as its
// limit.
constexpr size_t boat_spec_capacity = 16384;

// The select boat window's own slots.
enum select_slot {
    // Slots 0, 2, 3 and 4 hold child windows in .window, while slot 1 holds a rect in .rect. Each
    // may be null when creation failed, so every reader checks before use.
    slot_list = 0,      // the boat list (style 2)
    slot_picture = 1,   // the kind-17 picture area
    slot_length = 2,    // the length drop-down
    slot_type = 3,      // the type drop-down
    slot_view = 4,      // the data sheet (style 1)
};

// The caption follows start_boat_name, which select_clicked and a list press on the start screen
// update. Names too long for 96 bytes are cut off by snprintf.
void set_selected_caption(gui_window* w) {
    char caption[96];
    std::snprintf(caption, sizeof caption, "Selected Boat - %s", start_boat_name);
    w->set_caption(caption);
}

// A drop-down's rows live in its last child window. With no drop-down or no selection the row is
// 0, the "All" row, so a missing filter lets every boat through.
int32_t drop_down_row(const gui_window* dd) {
    const gui_window* list = dd ? dd->last_window() : nullptr;
    const int32_t i = list ? list->get_selected_index() : -1;
    return i < 0 ? 0 : i;
}

// The catalogue boats that pass both filters, sorted, "[NULL]" last, the
// selected boat name selected when listed.
void fill_boat_list(gui_window* w) {
    // The list is emptied and refilled on every filter change. The loop also stops at
    // catalogue_capacity, in case the count is larger than the array.
    gui_window* list = w->state[slot_list].window;
    if (!list)
        return;
    const int32_t length_row = drop_down_row(w->state[slot_length].window);
    const int32_t type_row = drop_down_row(w->state[slot_type].window);
    list->clear_list();
    for (int32_t i = 0; i < boat_catalogue_count && i < catalogue_capacity; ++i) {
        const boat_entry& e = boat_catalogue[i];
        if (boat_length_passes(length_row, e.length) && boat_type_passes(type_row, e.kind_flags))
            list->add_list_item(e.name);
    }
    // Sorting before "[NULL]" is added keeps it at the end. Reselecting by text keeps the current
    // choice highlighted when it still passes the filters; otherwise nothing is selected.
    list->sort_list();
    list->add_list_item(null_boat);
    list->select_item_by_text(start_boat_name);
}

// The picture and the data sheet of the list's selected boat.
void show_boat(gui_window* w) {
    // Nothing changes without a selected row: the picture and the sheet keep the last boat shown.
    gui_window* list = w->state[slot_list].window;
    const char* name = list ? list->get_selected_text() : nullptr;
    if (!name)
        return;
    if (gui_rect* picture = w->state[slot_picture].rect) {
        char path[128];
        // Backslash separators are used as stored; snprintf cuts paths longer than 127 characters.
        std::snprintf(path, sizeof path, "boats\\%s\\boat.bmp", name);
        // A boat without a picture shows an empty area.
        reload_texture(path, &picture->skin);
    }
    if (gui_window* view = w->state[slot_view].window) {
        // Static, to keep 16 KB off the stack. It is emptied first so that, if nothing is written,
        // the view does not show the previous boat's sheet.
        static char sheet[boat_spec_capacity];
        sheet[0] = 0;
        write_boat_spec(name, sheet, sizeof sheet);
        view->set_view_text(sheet);
    }
}

// Returns null when add_window fails; the caller stores that null in its slot.
gui_window* add_child(gui_window* w, float x1, float y1, float x2, float y2, int32_t style) {
    gui_window* c = w->add_window();
    if (c)
        c->create(x1, y1, x2, y2, style, true);
    return c;
}

// The rows go into the drop-down's last child (its list), and the first row is selected, so each
// filter starts at "All".
gui_window* add_drop_down(gui_window* w, float x1, float y1, float x2, float y2, const char* const* rows, int32_t n) {
    gui_window* dd = add_child(w, x1, y1, x2, y2, style_drop_down);
    if (!dd)
        return nullptr;
    if (gui_window* list = dd->last_window())
        for (int32_t i = 0; i < n; ++i)
            list->add_list_item(rows[i]);
    dd->drop_down_select(rows[0]);
    return dd;
}

// The same three tabs at the same places in all three boat windows. serve_boat_tabs recognises
// them by their text.
void add_boat_tabs(gui_window* w) {
    w->add_rect(-0.8f, -1.0f, -0.5f, -0.9f, kind_text_button, "Index");
    w->add_rect(-0.45f, -1.0f, -0.15f, -0.9f, kind_text_button, "Boats");
    w->add_rect(-0.1f, -1.0f, 0.2f, -0.9f, kind_text_button, "Views");
}

// "Index", "Boats", "Views": true when the click was one of them.
bool serve_boat_tabs(gui_window* w) {
    // A pointer to member picks which request flag to raise. pending is set as well, so the
    // request table is looked at.
    uint8_t dialog_request_flags::*flag = nullptr;
    if (w->clicked_text_is("Index"))
        flag = &dialog_request_flags::select_boat;
    else if (w->clicked_text_is("Boats"))
        flag = &dialog_request_flags::boats_in_scene;
    else if (w->clicked_text_is("Views"))
        flag = &dialog_request_flags::boat_views;
    if (!flag)
        return false;
    dialog_requests.*flag = 1;
    dialog_requests.pending = 1;
    return true;
}

// During a network session the other players hear of a boat added here
// (add, the name, index 0) or removed (index i, no name).
void send_boat_change(bool add, int32_t index, const char* name) {
    // Outside a network session nothing is sent. An added boat goes as add=1 with its name and
    // index 0; a removed boat goes as add=0 with its index and no name.
    if (!netplay_flags.session_active)
        return;
    netplay_msg_boat_change m;
    m.add = add ? 1 : 0;
    m.remove_index = index;
    if (name)
        plat::copy_bounded(m.name, name);
    netplay_request_boat_change(netplay_flags, m, 0);
}

// Children are created before fill_boat_list, which reads the filter slots. show_boat runs only
// when the start boat was found in the filtered list. The tabs are left out on the start screen.
void build_select_boat(gui_window* w) {
    w->clear();
    w->create(-0.85f, -0.9f, 0.75f, 0.88f, style_dialog, true);
    w->set_caption("Select Boat");
    w->state[slot_list].window = add_child(w, -0.8f, -0.2f, -0.4f, 0.67f, style_list);
    w->state[slot_picture].rect = w->add_rect(-0.36f, -0.2f, 0.7f, 0.75f, kind_picture_frame, nullptr);
    w->add_rect(-0.8f, 0.67f, -0.4f, 0.75f, kind_caption_text, "Select Boat");
    w->add_rect(-0.8f, -0.58f, -0.4f, -0.5f, kind_caption_text, "Boat Length");
    w->state[slot_length].window =
        add_drop_down(w, -0.8f, -0.66f, -0.4f, -0.58f, boat_length_filter_text, boat_length_filter_count);
    w->add_rect(-0.8f, -0.85f, -0.4f, -0.72f, kind_push_button, "Select Boat");
    w->add_rect(-0.8f, -0.33f, -0.4f, -0.25f, kind_caption_text, "Boat Type");
    w->state[slot_type].window =
        add_drop_down(w, -0.8f, -0.41f, -0.4f, -0.33f, boat_type_filter_text, boat_type_filter_count);
    w->state[slot_view].window = add_child(w, -0.36f, -0.85f, 0.7f, -0.25f, style_text_view);
    fill_boat_list(w);
    set_selected_caption(w);
    if (gui_window* list = w->state[slot_list].window; list && list->get_selected_index() >= 0)
        show_boat(w);
    if (!start_screen_up)
        add_boat_tabs(w);
}

// Copies the chosen name into start_boat_name even when nothing else happens. With no row
// selected, only the caption is refreshed.
void select_clicked(gui_window* w) {
    gui_window* list = w->state[slot_list].window;
    const char* name = list ? list->get_selected_text() : nullptr;
    if (name)
        plat::copy_bounded(start_boat_name, name);
    set_selected_caption(w);
    // On the start screen the window only hides; the scene is not touched.
    if (start_screen_up) {
        // The start screen only records the choice; its "Start" uses it.
        w->visible = 0;
        return;
    }
    if (!name)
        return;
    // The own boat number is 1-based, so own 3 replaces scene index 2. A network session refuses a
    // replacement and says so in the status text.
    if (has_current_boat()) {
        if (netplay_flags.session_active) {
            plat::copy_bounded(status_text,
                               "Cannot replace boat in netplay session, you need to remove and add a new boat.");
            return;
        }
        change_boat(name, get_own_boat_number() - 1);
        return;
    }
    // With no own boat, the new boat is added, the boat at the last index is boarded, and the
    // other players are told of the addition.
    add_boat(name, true);
    board_boat(get_boat_count() - 1);
    send_boat_change(true, 0, name);
}

}  // namespace

// Rows outside 0..6 never pass. For example, a length of 50 passes rows 0, 3 and 4.
bool boat_length_passes(int32_t row, float length_ft) {
    if (row < 0 || row >= boat_length_filter_count)
        return false;
    return length_ft >= length_ranges[row].low && length_ft <= length_ranges[row].high;
}

// Flags decide the type. Sails without an elevator means row 2; an elevator without can_fly means
// row 3; can_fly alone is enough for row 4. A boat with an elevator and can_fly passes only rows 0
// and 4.
bool boat_type_passes(int32_t row, int32_t f) {
    switch (row) {
    case 0: return true;
    case 1: return !(f & boat_has_sails) && !(f & boat_has_elevator);
    case 2: return (f & boat_has_sails) && !(f & boat_has_elevator);
    case 3: return (f & boat_has_elevator) && !(f & boat_can_fly);
    case 4: return (f & boat_can_fly) != 0;
    default: return false;
    }
}

// Every message returns 0. Unknown messages are ignored.
int32_t select_boat_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_select_boat(w); break;
    case msg_click:
        if (serve_boat_tabs(w))
            break;
        if (w->clicked_text_is("Select Boat"))
            select_clicked(w);
        break;
    // A press on the boat list previews the boat. Only on the start screen does it also become the
    // start boat at once; while sailing it waits for "Select Boat".
    case msg_child_pressed: {
        gui_window* list = w->state[slot_list].window;
        if (!list || w->clicked_window() != list)
            break;
        if (start_screen_up) {
            if (const char* name = list->get_selected_text())
                plat::copy_bounded(start_boat_name, name);
            set_selected_caption(w);
        }
        show_boat(w);
        break;
    }
    // Any click on either drop-down refilters, even when the same row is picked again.
    case msg_child_clicked: {
        gui_window* c = w->clicked_window();
        if (c && (c == w->state[slot_length].window || c == w->state[slot_type].window))
            fill_boat_list(w);
        break;
    }
    default: break;
    }
    return 0;
}

// ---- boats in scene ----------------------------------------------------------

boats_in_scene_memory boats_in_scene_state;

namespace {

// 2π as a float; the heading sliders map 0..255 onto 0..2π.
constexpr float two_pi = 6.2831855f;

// The window's own slots.
enum scene_slot {
    // Slots 0, 1, 6, 9, 15, 17, 19 and 21 hold windows or sliders. The push buttons, latching
    // buttons, picture and labels hold rects.
    scene_in_list = 0, scene_available = 1, scene_picture = 2, scene_add = 3, scene_remove = 4,
    scene_board = 5, scene_change = 6, scene_tow = 7, scene_release = 8, scene_weapon = 9,
    scene_submerged = 10, scene_capsized = 11, scene_anchored = 12, scene_autopilot = 13,
    scene_fuel_label = 14, scene_fuel = 15, scene_throttle_label = 16, scene_throttle = 17,
    scene_heading_label = 18, scene_heading = 19, scene_load_label = 20, scene_load = 21,
};

// Truncated toward zero; values outside the int range end at its limits.
int32_t truncated(float v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Writes one integer into the label's text through fmt. Nothing happens without a rect.
void label(gui_window* w, int slot, const char* fmt, int32_t value) {
    gui_rect* r = w->state[slot].rect;
    if (!r)
        return;
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    r->set_text(text);
}

// The float is truncated onto the slider's integer scale.
void slider(gui_window* w, int slot, float value) {
    if (gui_window* s = w->state[slot].window)
        s->set_slider_value(truncated(value));
}

// The in-scene row i when it names a boat now, else -1.
int32_t selected_boat(gui_window* w) {
    // Checks the row against the current boat count, because boats can vanish between draws. A
    // stale row gives -1.
    gui_window* list = w->state[scene_in_list].window;
    const int32_t i = list ? list->get_selected_index() : -1;
    return i >= 0 && i < get_boat_count() ? i : -1;
}

void load_picture(gui_window* w, const char* name) {
    gui_rect* r = w->state[scene_picture].rect;
    if (!r || !name)
        return;
    char path[128];
    std::snprintf(path, sizeof path, "boats\\%s\\boat.bmp", name);
    reload_texture(path, &r->skin);
}

void set_box(gui_window* w, int slot, bool on) {
    if (gui_rect* r = w->state[slot].rect)
        r->set_flag(flag_on, on);
}

// Copies boat i's state into the controls. Fuel and throttle are percentages scaled by 2.55 onto
// 0..255, so fuel 50 gives slider 127 and label "Fuel 50 %". The heading is folded into 0..2π,
// then shown as a slider value and in degrees: -π/2 becomes 3π/2, slider 191, "Heading 270". Load
// is a fraction shown ×100. Missing pointers read as 0 or off.
void refresh_boat(gui_window* w, int32_t i) {
    if (i < 0 || i >= get_boat_count())
        return;
    const float fuel = boat_fuel_ptr(i) ? *boat_fuel_ptr(i) : 0.0f;
    slider(w, scene_fuel, fuel * 2.55f);
    label(w, scene_fuel_label, "Fuel %d %%", truncated(fuel));
    const float throttle = boat_throttle_ptr(i) ? *boat_throttle_ptr(i) : 0.0f;
    slider(w, scene_throttle, throttle * 2.55f);
    label(w, scene_throttle_label, "Throttle %d %%", truncated(throttle));
    float h = get_boat_heading(i);
    if (h < 0.0f)
        h += two_pi;
    slider(w, scene_heading, h * 255.0f / two_pi);
    label(w, scene_heading_label, "Heading %d", truncated(h * 57.29578f));
    const float load = get_boat_load(i);
    slider(w, scene_load, load * 100.0f);
    label(w, scene_load_label, "Load %d %%", truncated(load * 100.0f));
    set_box(w, scene_submerged, boat_submerged_flag(i) && *boat_submerged_flag(i));
    set_box(w, scene_capsized, boat_capsized_flag(i) && *boat_capsized_flag(i));
    set_box(w, scene_anchored, get_boat_anchored(i) != 0);
    set_box(w, scene_autopilot, boat_autopilot_flag(i) && *boat_autopilot_flag(i));
}

// Rows read "i+1. name", with " (me)" on the own boat's row, and the own row is selected. Caching
// the own number and the count lets msg_draw rebuild only when either changes.
void rebuild_in_scene(gui_window* w) {
    gui_window* list = w->state[scene_in_list].window;
    if (!list)
        return;
    const int32_t own = get_own_boat_number();
    const int32_t count = get_boat_count();
    list->clear_list();
    for (int32_t i = 0; i < count; ++i) {
        const char* name = get_boat_name(i);
        char row[96];
        std::snprintf(row, sizeof row, "%d. %s%s", i + 1, name ? name : "", i + 1 == own ? " (me)" : "");
        list->add_list_item(row);
    }
    if (own >= 1 && own <= count)
        list->select_item(own - 1);
    if (const int32_t i = selected_boat(w); i >= 0) {
        load_picture(w, get_boat_name(i));
        refresh_boat(w, i);
    }
    boats_in_scene_state.own_number = own;
    boats_in_scene_state.count = count;
}

gui_window* add_slider(gui_window* w, float x1, float y1, float x2, float y2) {
    return add_child(w, x1, y1, x2, y2, style_horizontal_slider);
}

// Layout and list contents are set once here; the in-scene rows come from the first draw.
void build_boats_in_scene(gui_window* w) {
    w->clear();
    w->visible = 1;
    // The two lists are wide enough for a row such as "2. Seaplane (me)"
    // beside the check mark, and the buttons under the picture for their
    // texts, at the smallest scale the window is drawn at: the window is
    // a little wider and the picture narrower.
    constexpr float list_outer = 0.88f, list_inner = 0.32f, picture_half = 0.3f;
    w->create(-list_outer - 0.03f, -0.9f, list_outer + 0.03f, 0.88f, style_dialog, true);
    w->set_caption("Select boats");
    w->state[scene_in_list].window = add_child(w, -list_outer, 0.03f, -list_inner, 0.66f, style_list);
    w->state[scene_available].window = add_child(w, list_inner, 0.03f, list_outer, 0.66f, style_list);
    w->state[scene_picture].rect =
        w->add_rect(-picture_half, 0.03f, picture_half, 0.75f, kind_picture_frame, nullptr);
    w->state[scene_add].rect = w->add_rect(0.01f, -0.12f, picture_half, -0.01f, kind_push_button, "<< Add");
    w->state[scene_remove].rect =
        w->add_rect(-picture_half, -0.12f, -0.01f, -0.01f, kind_push_button, "Remove >>");
    w->add_rect(-list_outer, 0.65f, -list_inner, 0.75f, kind_caption_text, "Boats in scene");
    w->add_rect(list_inner, 0.65f, list_outer, 0.75f, kind_caption_text, "Available boats");
    w->state[scene_board].rect =
        w->add_rect(-list_outer, -0.12f, -list_inner, -0.01f, kind_push_button, "Select boat");
    w->state[scene_change].rect =
        w->add_rect(list_inner, -0.12f, list_outer, -0.01f, kind_push_button, "Select boat");
    w->state[scene_tow].rect = w->add_rect(-0.8f, -0.33f, -0.38f, -0.22f, kind_push_button, "Tow selected boat");
    w->state[scene_release].rect = w->add_rect(-0.8f, -0.53f, -0.38f, -0.42f, kind_push_button, "Release all tows");
    w->state[scene_weapon].rect = w->add_rect(-0.8f, -0.73f, -0.38f, -0.62f, kind_push_button, "Change weapon");
    w->state[scene_submerged].rect = w->add_rect(-0.35f, -0.32f, 0.05f, -0.22f, kind_latching_button, "Submerged");
    w->state[scene_capsized].rect = w->add_rect(-0.35f, -0.47f, 0.05f, -0.37f, kind_latching_button, "Capsized");
    w->state[scene_anchored].rect = w->add_rect(-0.35f, -0.62f, 0.05f, -0.52f, kind_latching_button, "Anchored");
    w->state[scene_autopilot].rect = w->add_rect(-0.35f, -0.77f, 0.05f, -0.67f, kind_latching_button, "Auto Pilot");
    w->state[scene_fuel_label].rect = w->add_rect(0.22f, -0.24f, 0.75f, -0.16f, kind_label, "Fuel");
    w->state[scene_fuel].window = add_slider(w, 0.2f, -0.34f, 0.75f, -0.24f);
    w->state[scene_throttle_label].rect = w->add_rect(0.2f, -0.42f, 0.75f, -0.34f, kind_label, "Throttle");
    w->state[scene_throttle].window = add_slider(w, 0.2f, -0.52f, 0.75f, -0.42f);
    w->state[scene_heading_label].rect = w->add_rect(0.2f, -0.6f, 0.75f, -0.52f, kind_label, "Heading");
    w->state[scene_heading].window = add_slider(w, 0.2f, -0.7f, 0.75f, -0.6f);
    w->state[scene_load_label].rect = w->add_rect(0.2f, -0.78f, 0.75f, -0.7f, kind_label, "Loading");
    w->state[scene_load].window = add_slider(w, 0.2f, -0.88f, 0.75f, -0.78f);
    add_boat_tabs(w);
    // The available list shows the whole catalogue, sorted. load_picture ignores a null text when
    // no row ends up selected.
    if (gui_window* avail = w->state[scene_available].window) {
        for (int32_t i = 0; i < boat_catalogue_count && i < catalogue_capacity; ++i)
            avail->add_list_item(boat_catalogue[i].name);
        avail->sort_list();
        avail->select_item_by_text(null_boat);
        load_picture(w, avail->get_selected_text());
    }
    w->custom_draw = 1;
    // An own number of -1 marks the cache as out of date, so the next draw rebuilds the in-scene
    // list whenever the own boat number differs from -1.
    boats_in_scene_state.own_number = -1;
}

void boats_in_scene_click(gui_window* w) {
    if (serve_boat_tabs(w))
        return;
    gui_rect* c = w->clicked_rect();
    if (!c)
        return;
    // Clicks are matched by rect pointer, not by text, because "Select boat" appears on two
    // buttons.
    auto is = [&](int slot) { return c == w->state[slot].rect; };
    // The rows are checked at the moment of acting: the boat list may have
    // changed since the list was drawn.
    const int32_t i = selected_boat(w);
    gui_window* avail = w->state[scene_available].window;
    const char* name = avail ? avail->get_selected_text() : nullptr;
    // The latching buttons have already switched their flag_on state when the click arrives, so
    // anchored and autopilot copy that state to the boat.
    if (is(scene_submerged)) {
        if (i >= 0)
            if (boat* b = get_boat(i))
                b->toggle_submerged();
    } else if (is(scene_capsized)) {
        if (i >= 0)
            if (boat* b = get_boat(i))
                b->capsize();
    } else if (is(scene_anchored)) {
        if (i >= 0)
            set_boat_anchored(i, c->flag(flag_on));
    } else if (is(scene_autopilot)) {
        if (i >= 0)
            if (uint8_t* f = boat_autopilot_flag(i))
                *f = c->flag(flag_on) ? 1 : 0;
    } else if (is(scene_add)) {
        if (name) {
            add_boat(name, true);
            if (!has_current_boat())
                board_boat(get_boat_count() - 1);
            // Resetting the cached own number makes the next draw relist the boats after this
            // change.
            boats_in_scene_state.own_number = -1;
            send_boat_change(true, 0, name);
        }
    } else if (is(scene_remove)) {
        if (i >= 0) {
            remove_boat(i);
            boats_in_scene_state.own_number = -1;
            // Row i is sent as the removed index; the list is refreshed on the next draw.
            send_boat_change(false, i, nullptr);
        }
    } else if (is(scene_board)) {
        if (i >= 0) {
            board_boat(i);
            boats_in_scene_state.own_number = -1;
        }
    } else if (is(scene_change)) {
        // Changing the own boat is refused in a network session without any message, unlike
        // select_clicked.
        if (name && !netplay_flags.session_active) {
            if (has_current_boat()) {
                change_boat(name, get_own_boat_number() - 1);
            } else {
                add_boat(name, true);
                board_boat(get_boat_count() - 1);
            }
            boats_in_scene_state.own_number = -1;
        }
    } else if (is(scene_tow)) {
        // Without an own boat the tower is -1: every tow line is released.
        // The own boat cannot tow itself.
        const int32_t own = get_own_boat_number() - 1;
        if (i >= 0 && i != own)
            set_tow(own, i);
    } else if (is(scene_release)) {
        // -1 for both ends releases every tow line.
        set_tow(-1, -1);
    } else if (is(scene_weapon)) {
        if (i >= 0)
            if (boat* b = get_boat(i))
                b->select_next_station(false);
    }
}

// Converts a slider value back into boat units, the reverse of refresh_boat. Fuel 255 gives 100 %,
// heading 64 gives about π/2 (90), and load 50 gives 0.5.
void boats_in_scene_drag(gui_window* w) {
    const int32_t i = selected_boat(w);
    gui_window* s = w->clicked_window();
    if (i >= 0 && s) {
        const float v = static_cast<float>(s->get_slider_value());
        if (s == w->state[scene_fuel].window) {
            if (float* f = boat_fuel_ptr(i))
                *f = v / 2.55f;
            label(w, scene_fuel_label, "Fuel %d %%", truncated(v / 2.55f));
        } else if (s == w->state[scene_throttle].window) {
            if (float* t = boat_throttle_ptr(i))
                *t = v / 2.55f;
            label(w, scene_throttle_label, "Throttle %d %%", truncated(v / 2.55f));
        } else if (s == w->state[scene_heading].window) {
            const float h = v * two_pi / 255.0f;
            set_boat_heading(i, h);
            label(w, scene_heading_label, "Heading %d", truncated(h * 57.29578f));
        } else if (s == w->state[scene_load].window) {
            const float load = v / 100.0f;
            set_boat_load(i, load);
            label(w, scene_load_label, "Loading %d %%", truncated(load * 100.0f));
        }
    }
    // Set after every drag, even one with no boat, so that msg_draw stops overwriting the slider
    // under the pointer. A click or a list pick clears it.
    boats_in_scene_state.slider_hold = true;
}

}  // namespace

// On a draw, a changed own boat or count rebuilds the list; otherwise the selected boat's values
// are refreshed, unless a slider is held.
int32_t boats_in_scene_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_boats_in_scene(w); break;
    case msg_click:
        boats_in_scene_click(w);
        boats_in_scene_state.slider_hold = false;
        break;
    case msg_draw:
        if (get_own_boat_number() != boats_in_scene_state.own_number ||
            get_boat_count() != boats_in_scene_state.count)
            rebuild_in_scene(w);
        else if (!boats_in_scene_state.slider_hold)
            refresh_boat(w, selected_boat(w));
        break;
    case msg_child_clicked: {
        gui_window* c = w->clicked_window();
        if (c && c == w->state[scene_in_list].window) {
            if (const int32_t i = selected_boat(w); i >= 0) {
                load_picture(w, get_boat_name(i));
                refresh_boat(w, i);
            }
        } else if (c && c == w->state[scene_available].window) {
            load_picture(w, c->get_selected_text());
        }
        boats_in_scene_state.slider_hold = false;
        break;
    }
    case msg_child_dragged: boats_in_scene_drag(w); break;
    default: break;
    }
    return 0;
}

// ---- select animals ---------------------------------------------------------

namespace {

// Slots 0, 1 and 3 hold windows; slot 2 holds the picture rect.
enum animal_slot { animal_scene = 0, animal_available = 1, animal_picture = 2, animal_view = 3 };

// Rows follow the scene's animal order; unnamed animals are skipped, so row numbers need not match
// animal indices.
void fill_scene_animals(gui_window* list) {
    list->clear_list();
    const int32_t n = get_animal_count();
    for (int32_t i = 0; i < n; ++i)
        if (const char* name = get_animal_name(i))
            list->add_list_item(name);
}

// The picture and the cfg text both come from the animal's own folder.
void show_animal(gui_window* w, const char* name) {
    if (!name)
        return;
    char path[128];
    if (gui_rect* r = w->state[animal_picture].rect) {
        std::snprintf(path, sizeof path, "animals\\%s\\animal.bmp", name);
        reload_texture(path, &r->skin);
    }
    if (gui_window* view = w->state[animal_view].window) {
        std::snprintf(path, sizeof path, "animals\\%s\\animal.cfg", name);
        // animal.cfg has no "@" header: the whole file is shown.
        if (!view->load_text_file(path, true))
            view->set_view_text("");
    }
}

// The static rects are added first. Filling and selecting are skipped when either list could not
// be created.
void build_select_animals(gui_window* w) {
    w->clear();
    w->create(-0.83f, -0.73f, 0.83f, 0.81f, style_dialog, true);
    w->set_caption("Select animals");
    gui_window* in_scene = add_child(w, -0.8f, -0.19f, -0.38f, 0.58f, style_list);
    gui_window* available = add_child(w, 0.38f, -0.19f, 0.8f, 0.58f, style_list);
    w->state[animal_scene].window = in_scene;
    w->state[animal_available].window = available;
    w->state[animal_picture].rect = w->add_rect(-0.36f, -0.04f, 0.35f, 0.68f, kind_picture_frame, nullptr);
    w->add_rect(0.04f, -0.19f, 0.35f, -0.08f, kind_push_button, "<< Add");
    w->add_rect(-0.36f, -0.19f, -0.05f, -0.08f, kind_push_button, "Remove >>");
    w->add_rect(-0.8f, 0.58f, -0.38f, 0.68f, kind_caption_text, "Animals in scene");
    w->add_rect(0.38f, 0.58f, 0.8f, 0.68f, kind_caption_text, "Available animals");
    w->state[animal_view].window = add_child(w, -0.8f, -0.68f, 0.8f, -0.23f, style_text_view);
    if (!in_scene || !available)
        return;
    list_available_animals(available);
    fill_scene_animals(in_scene);
    in_scene->select_item(0);
    available->select_item(0);
    show_animal(w, available->get_selected_text());
}

// Case-insensitive match on the clicked rect's text, using POSIX strcasecmp; a rect with no text
// never matches.
bool clicked_text_is_nocase(gui_window* w, const char* text) {
    gui_rect* r = w->clicked_rect();
    return r && r->text && strcasecmp(r->text, text) == 0;
}

}  // namespace

// Only directories count. Names that fail plat::is_safe_name are logged and skipped, so they never
// end up in a path.
void list_available_animals(gui_window* list) {
    if (!list)
        return;
    list->clear_list();
    // Entries are taken by name: the file layer lists no "." or "..", and
    // such names are never animals.
    for (const plat::dir_entry& e : plat::list_directory("animals\\*")) {
        if (!e.is_directory || e.name == "." || e.name == "..")
            continue;
        if (!plat::is_safe_name(e.name, 39)) {
            log_printf("Skipped folder with an unusable name in animals");
            continue;
        }
        list->add_list_item(e.name.c_str());
    }
    list->sort_list();
}

// The slots are read before the switch; on msg_build they are rebuilt inside, so the click cases
// alone use them.
int32_t select_animals_dialog(gui_window* w, int32_t message) {
    gui_window* in_scene = w->state[animal_scene].window;
    gui_window* available = w->state[animal_available].window;
    switch (message) {
    case msg_build: build_select_animals(w); break;
    case msg_click:
        if (!in_scene || !available)
            break;
        if (clicked_text_is_nocase(w, "<< Add")) {
            if (const char* name = available->get_selected_text())
                add_animal(name);
            fill_scene_animals(in_scene);
        } else if (w->clicked_text_is("Remove >>")) {
            // The removed row's index is kept so the same position stays selected. Removing row 2
            // of 4 selects the new row 2; removing the last row leaves no selection.
            const int32_t k = in_scene->get_selected_index();
            if (const char* name = in_scene->get_selected_text())
                remove_animal(name);
            fill_scene_animals(in_scene);
            if (k >= 0 && k < in_scene->count_items())
                in_scene->select_item(k);
        }
        break;
    case msg_child_clicked: {
        gui_window* c = w->clicked_window();
        if (c && (c == in_scene || c == available))
            show_animal(w, c->get_selected_text());
        break;
    }
    default: break;
    }
    return 0;
}

// ---- boat views -------------------------------------------------------------

int32_t boat_views_listed_boat = -1;
// The boat number and row last picked in the viewpoint list. It is cleared when the row no longer
// exists or a viewpoint is deleted.
boat_views_choice boat_views_chosen;
// Add and delete requests recorded by the Views window and carried out in
// serve_boat_view_requests.
boat_view_request_flags boat_view_requests;

namespace {

// Odd slots from 1 hold label rects; the even slots hold the three sliders and the list.
enum views_slot {
    views_list = 0, views_x_label = 1, views_x = 2, views_y_label = 3, views_y = 4, views_z_label = 5, views_z = 6,
};

// A slider's rects are indexed from 1 to rect_count inclusive. Clearing flag_clickable freezes the
// slider without hiding it.
void enable_slider(gui_window* s, bool on) {
    if (!s)
        return;
    for (int32_t i = 1; i <= s->rect_count; ++i)
        s->rect_at(i)->set_flag(flag_clickable, on);
}

// listed_boat -1 makes the first draw fill the viewpoint list.
void build_boat_views(gui_window* w) {
    w->clear();
    w->visible = 1;
    // Laid out like its two siblings, with their tabs at the same places.
    w->create(-0.83f, -0.9f, 0.83f, 0.88f, style_dialog, true);
    w->set_caption("Views");
    w->add_rect(-0.8f, 0.65f, -0.38f, 0.75f, kind_caption_text, "Boat Views");
    w->state[views_list].window = add_child(w, -0.8f, 0.03f, -0.38f, 0.66f, style_list);
    w->add_rect(-0.8f, -0.12f, -0.38f, -0.01f, kind_push_button, "Add position");
    w->add_rect(-0.8f, -0.27f, -0.38f, -0.16f, kind_push_button, "Delete position");
    w->add_rect(0.38f, 0.55f, 0.8f, 0.66f, kind_push_button, "Pilot View");
    w->add_rect(0.38f, 0.41f, 0.8f, 0.52f, kind_push_button, "Chase View");
    w->add_rect(0.38f, 0.27f, 0.8f, 0.38f, kind_push_button, "Remote View");
    w->add_rect(0.38f, 0.13f, 0.8f, 0.24f, kind_push_button, "Leave Boat");
    w->state[views_x_label].rect = w->add_rect(0.2f, -0.24f, 0.75f, -0.16f, kind_label, "Camera X");
    w->state[views_x].window = add_child(w, 0.2f, -0.34f, 0.75f, -0.24f, style_horizontal_slider);
    w->state[views_y_label].rect = w->add_rect(0.2f, -0.42f, 0.75f, -0.34f, kind_label, "Camera Y");
    w->state[views_y].window = add_child(w, 0.2f, -0.52f, 0.75f, -0.42f, style_horizontal_slider);
    w->state[views_z_label].rect = w->add_rect(0.2f, -0.6f, 0.75f, -0.52f, kind_label, "Camera Z");
    w->state[views_z].window = add_child(w, 0.2f, -0.7f, 0.75f, -0.6f, style_horizontal_slider);
    // The sliders rest in the middle: the eye stays where it is.
    for (int slot : {views_x, views_y, views_z})
        if (gui_window* s = w->state[slot].window)
            s->set_slider_value(127);
    add_boat_tabs(w);
    w->custom_draw = 1;
    boat_views_listed_boat = -1;
    boat_views_chosen = {};
}

// Runs on each draw. With no own boat the sliders are frozen and nothing else happens. The
// viewpoint list is refilled only when the own boat number differs from the one listed.
void draw_boat_views(gui_window* w) {
    gui_window* sliders[3] = {w->state[views_x].window, w->state[views_y].window, w->state[views_z].window};
    if (!has_current_boat()) {
        for (gui_window* s : sliders)
            enable_slider(s, false);
        return;
    }
    const int32_t own = get_own_boat_number();
    if (own != boat_views_listed_boat) {
        if (gui_window* list = w->state[views_list].window) {
            list->clear_list();
            const int32_t n = get_own_viewpoint_count();
            for (int32_t i = 0; i < n; ++i) {
                char row[32];
                std::snprintf(row, sizeof row, "Viewpoint %d", i);
                list->add_list_item(row);
            }
            // The row the user went to stays chosen, so that "Delete
            // position" deletes it.
            if (boat_views_chosen.boat == own && boat_views_chosen.row >= 0 && boat_views_chosen.row < n)
                list->select_item(boat_views_chosen.row);
            else
                boat_views_chosen = {};
        }
        boat_views_listed_boat = own;
    }
    for (gui_window* s : sliders)
        enable_slider(s, true);
    frame* eye = get_own_eye_frame();
    if (!eye)
        return;
    // A rate control: each draw adds a move to the eye's local position, so a slider held off
    // centre keeps the eye drifting.
    vec3 p = eye->local_position();
    float* axis[3] = {&p.x, &p.y, &p.z};
    for (int k = 0; k < 3; ++k)
        if (sliders[k])
            *axis[k] += eye_slider_move(sliders[k]->get_slider_value(), smoothed_step);
    eye->set_position(p.x, p.y, p.z);
    const char* formats[3] = {"Camera X = %4.2f", "Camera Y = %4.2f", "Camera Z = %4.2f"};
    const int labels[3] = {views_x_label, views_y_label, views_z_label};
    for (int k = 0; k < 3; ++k)
        if (gui_rect* r = w->state[labels[k]].rect) {
            char text[48];
            std::snprintf(text, sizeof text, formats[k], static_cast<double>(*axis[k]));
            r->set_text(text);
        }
}

}  // namespace

// Maps 0..255 to s in [-1, 1] and cubes it for fine control near the centre. Values 127 and 128
// (|s| about 0.004) give 0. 255 gives 10·step, 191 gives about 1.24·step, and 0 gives -10·step.
float eye_slider_move(int32_t value, float step) {
    const float s = (static_cast<float>(value) - 127.5f) / 127.5f;
    if (std::fabs(s) <= 0.01f)
        return 0.0f;
    return s * s * s * step * 10.0f;
}

// The view buttons pass fixed negative codes to select_view, while list rows pass their own index.
int32_t boat_views_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_boat_views(w); break;
    case msg_click:
        if (serve_boat_tabs(w))
            break;
        // Add and delete are only recorded here and carried out later by serve_boat_view_requests
        // from run_frame. A delete takes the row selected now; -1 when none is.
        if (w->clicked_text_is("Add position")) {
            boat_view_requests.add_viewpoint = 1;
        } else if (w->clicked_text_is("Delete position")) {
            gui_window* list = w->state[views_list].window;
            boat_view_requests.delete_index = list ? list->get_selected_index() : -1;
            boat_view_requests.delete_viewpoint = 1;
        } else if (w->clicked_text_is("Pilot View")) {
            select_view(-1);
        } else if (w->clicked_text_is("Chase View")) {
            select_view(-2);
        } else if (w->clicked_text_is("Remote View")) {
            select_view(-3);
        } else if (w->clicked_text_is("Leave Boat")) {
            select_view(-4);
        }
        break;
    case msg_draw: draw_boat_views(w); break;
    case msg_child_clicked: {
        gui_window* list = w->state[views_list].window;
        if (list && w->clicked_window() == list) {
            const int32_t v = list->get_selected_index();
            if (v >= 0 && v < get_own_viewpoint_count()) {
                select_view(v);
                boat_views_chosen = {get_own_boat_number(), v};
            }
            // Forces a relist on the next draw, which reselects the chosen row.
            boat_views_listed_boat = -1;
        }
        break;
    }
    default: break;
    }
    return 0;
}

// Each request runs once and is then cleared. After either one the list is marked stale so the
// next draw shows the new viewpoint count.
void serve_boat_view_requests() {
    if (boat_view_requests.add_viewpoint) {
        boat_view_requests.add_viewpoint = 0;
        add_own_viewpoint();
        boat_views_listed_boat = -1;
    }
    if (boat_view_requests.delete_viewpoint) {
        boat_view_requests.delete_viewpoint = 0;
        // Nothing without a selected row.
        if (boat_view_requests.delete_index >= 0 && boat_view_requests.delete_index < get_own_viewpoint_count())
            remove_own_viewpoint(boat_view_requests.delete_index);
        boat_view_requests.delete_index = -1;
        boat_views_chosen = {};
        boat_views_listed_boat = -1;
    }
}

// Fills the open and close handlers of matching rows in dialog_request_table; other rows are left
// as they are.
void register_boat_dialogs() {
    // Each of the boat windows closes its siblings when it opens.
    for (dialog_request_row& row : dialog_request_table) {
        if (row.flag == &dialog_request_flags::select_boat) {
            row.open = select_boat_dialog;
            row.close[0] = boats_in_scene_dialog;
            row.close[1] = boat_views_dialog;
        } else if (row.flag == &dialog_request_flags::boats_in_scene) {
            row.open = boats_in_scene_dialog;
            row.close[0] = select_boat_dialog;
            row.close[1] = boat_views_dialog;
        } else if (row.flag == &dialog_request_flags::boat_views) {
            row.open = boat_views_dialog;
            row.close[0] = select_boat_dialog;
            row.close[1] = boats_in_scene_dialog;
        } else if (row.flag == &dialog_request_flags::select_animals) {
            row.open = select_animals_dialog;
        } else if (row.flag == &dialog_request_flags::boat_settings) {
            // It closes the water and land settings windows as they are
            // entered in their rows (close[0] and close[1]).
            row.open = boat_settings_dialog;
        } else if (row.flag == &dialog_request_flags::water_settings ||
                   row.flag == &dialog_request_flags::land_settings) {
            // The water and land settings rows get the boat settings handler in close[1], so that
            // opening either closes it.
            row.close[1] = boat_settings_dialog;
        }
    }
}
