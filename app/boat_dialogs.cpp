#include "app/boat_dialogs.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/world_boats.h"
#include "boats/boat.h"
#include "core/netplay_flags.h"
#include "gui/gui.h"
#include "platform/text.h"
#include "scenery/catalog.h"
#include "world/scene.h"

const char* const boat_length_filter_text[boat_length_filter_count] = {
    "All lengths", "Less than 20 ft", "20 to 50 ft", "50 to 100 ft", "100 to 200 ft", "200 to 500 ft",
    "More than 500 ft",
};
const char* const boat_type_filter_text[boat_type_filter_count] = {
    "All types", "Boat", "Sailboat", "Submarine", "Airplane",
};

namespace {

struct length_range {
    float low, high;
};
constexpr length_range length_ranges[boat_length_filter_count] = {
    {0.0f, 1000000.0f}, {0.0f, 20.0f}, {20.0f, 50.0f}, {50.0f, 100.0f},
    {100.0f, 200.0f}, {200.0f, 500.0f}, {500.0f, 1000000.0f},
};

const char* const null_boat = "[NULL]";
constexpr size_t boat_spec_capacity = 16384;

// The select boat window's own slots.
enum select_slot {
    slot_list = 0,      // the boat list (style 2)
    slot_picture = 1,   // the kind-17 picture area
    slot_length = 2,    // the length drop-down
    slot_type = 3,      // the type drop-down
    slot_view = 4,      // the data sheet (style 1)
};

void set_selected_caption(gui_window* w) {
    char caption[96];
    std::snprintf(caption, sizeof caption, "Selected Boat - %s", start_boat_name);
    w->set_caption(caption);
}

int32_t drop_down_row(const gui_window* dd) {
    const gui_window* list = dd ? dd->last_window() : nullptr;
    const int32_t i = list ? list->get_selected_index() : -1;
    return i < 0 ? 0 : i;
}

// The catalogue boats that pass both filters, sorted, "[NULL]" last, the
// selected boat name selected when listed.
void fill_boat_list(gui_window* w) {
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
    list->sort_list();
    list->add_list_item(null_boat);
    list->select_item_by_text(start_boat_name);
}

// The picture and the data sheet of the list's selected boat.
void show_boat(gui_window* w) {
    gui_window* list = w->state[slot_list].window;
    const char* name = list ? list->get_selected_text() : nullptr;
    if (!name)
        return;
    if (gui_rect* picture = w->state[slot_picture].rect) {
        char path[128];
        std::snprintf(path, sizeof path, "boats\\%s\\boat.bmp", name);
        // A boat without a picture shows an empty area.
        reload_texture(path, &picture->skin);
    }
    if (gui_window* view = w->state[slot_view].window) {
        static char spec[boat_spec_capacity];
        spec[0] = 0;
        write_boat_spec(name, spec, sizeof spec);
        view->set_view_text(spec);
    }
}

gui_rect* add(gui_window* w, float x1, float y1, float x2, float y2, int32_t kind, const char* text) {
    gui_rect* r = w->add_rect();
    if (!r)
        return nullptr;
    r->set(x1, y1, x2, y2, kind);
    if (text)
        r->set_text(text);
    return r;
}

gui_window* add_child(gui_window* w, float x1, float y1, float x2, float y2, int32_t style) {
    gui_window* c = w->add_window();
    if (c)
        c->create(x1, y1, x2, y2, style, true);
    return c;
}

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

void add_boat_tabs(gui_window* w) {
    add(w, -0.8f, -1.0f, -0.5f, -0.9f, kind_text_button, "Index");
    add(w, -0.45f, -1.0f, -0.15f, -0.9f, kind_text_button, "Boats");
    add(w, -0.1f, -1.0f, 0.2f, -0.9f, kind_text_button, "Views");
}

// "Index", "Boats", "Views": true when the click was one of them.
bool serve_boat_tabs(gui_window* w) {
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

void build_select_boat(gui_window* w) {
    w->clear();
    w->create(-0.85f, -0.9f, 0.75f, 0.88f, style_dialog, true);
    w->set_caption("Select Boat");
    w->state[slot_list].window = add_child(w, -0.8f, -0.2f, -0.4f, 0.67f, style_list);
    w->state[slot_picture].rect = add(w, -0.36f, -0.2f, 0.7f, 0.75f, kind_picture_frame, nullptr);
    add(w, -0.8f, 0.67f, -0.4f, 0.75f, kind_caption_text, "Select Boat");
    add(w, -0.8f, -0.58f, -0.4f, -0.5f, kind_caption_text, "Boat Length");
    w->state[slot_length].window =
        add_drop_down(w, -0.8f, -0.66f, -0.4f, -0.58f, boat_length_filter_text, boat_length_filter_count);
    add(w, -0.8f, -0.85f, -0.4f, -0.72f, kind_push_button, "Select Boat");
    add(w, -0.8f, -0.33f, -0.4f, -0.25f, kind_caption_text, "Boat Type");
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

void select_clicked(gui_window* w) {
    gui_window* list = w->state[slot_list].window;
    const char* name = list ? list->get_selected_text() : nullptr;
    if (name)
        plat::copy_bounded(start_boat_name, name);
    set_selected_caption(w);
    if (start_screen_up) {
        // The start screen only records the choice; its "Start" uses it.
        w->visible = 0;
        return;
    }
    if (!name)
        return;
    if (has_current_boat()) {
        if (netplay_flags.session_active) {
            plat::copy_bounded(status_text,
                               "Cannot replace boat in netplay session, you need to remove and add a new boat.");
            return;
        }
        change_boat(name, get_own_boat_number() - 1);
        return;
    }
    add_boat(name, true);
    board_boat(get_boat_count() - 1);
    // During a network session the other players are told of the new boat
    // (kind 15, add, the name and index 0) once network play sends boat
    // changes.
}

}  // namespace

bool boat_length_passes(int32_t row, float length_ft) {
    if (row < 0 || row >= boat_length_filter_count)
        return false;
    return length_ft >= length_ranges[row].low && length_ft <= length_ranges[row].high;
}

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

int32_t select_boat_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_select_boat(w); break;
    case msg_click:
        if (serve_boat_tabs(w))
            break;
        if (w->clicked_text_is("Select Boat"))
            select_clicked(w);
        break;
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

void register_boat_dialogs() {
    for (dialog_request_row& row : dialog_request_table)
        if (row.flag == &dialog_request_flags::select_boat)
            row.open = select_boat_dialog;
}
