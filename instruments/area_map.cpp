// The scenery-area map window: the world picture with the installed
// scenery areas, a preview and description of the chosen one, and the
// choice of the start position.
#include "instruments/area_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "graphics/texture_cache.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "instruments/nav_map.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "platform/text.h"
#include "scenery/catalog.h"
#include "scenery/land.h"

// Keeps the scenery-area map window and the start position chosen in it, and converts between map
// cells, longitude/latitude and screen positions. scenery_areas_dialog is the only entry point for
// the window: build resets the shared area_map state and lays out the controls, then press, drag
// and click pan, pick and zoom. draw paints the earth, the areas, the scale bar, the pointer
// readouts and the marker. The start_* globals defined here carry the choice out of the window,
// and build also fills them from the running map when the start screen is not up.
area_map_state area_map;
// Start selection shared outside this window; "[NULL]" names no area, and column and row are cells
// in the chosen area's grid.
char start_boat_name[selection_name_capacity] = "[NULL]";
char start_scenery_name[selection_name_capacity] = "[NULL]";
int32_t start_map_column = 512, start_map_row = 512;
bool start_position_chosen = false;

namespace {
// Non-finite input gives cell 0, and the clamp keeps the cast to int32_t defined; the cast
// truncates toward zero, so -0.5 becomes 0, not -1.
int32_t trunc_cell(float v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2.0e9f, 2.0e9f));
}
// The grid's own west edge (column 0) and north edge (row 1023) of an area.
float grid_west(const scenery_entry& a) { return a.east_coord; }
float grid_north(const scenery_entry& a) { return -a.south_coord; }
}  // namespace

// Converts a position to a cell in area a's grid, with columns growing eastward from grid_west and
// rows counting down from 1023 at grid_north. For example, grid_west 10, deg_per_column 0.5 and
// longitude 11.75 give column 3, and grid_north 50, deg_per_row 0.25 and latitude 49 give row 1023
// - 4 = 1019.
void area_map_cell(const scenery_entry* a, float longitude, float latitude, int32_t* column, int32_t* row) {
    int32_t c = 0, r = 0;
    if (a && a->deg_per_column > 0 && a->deg_per_row > 0) {
        c = trunc_cell((longitude - grid_west(*a)) / a->deg_per_column);
        r = 1023 - trunc_cell((grid_north(*a) - latitude) / a->deg_per_row);
    } else {
        c = trunc_cell(longitude * 60.0f);
        r = 1023 - trunc_cell(-latitude * 60.0f);
    }
    if (column)
        *column = c;
    if (row)
        *row = r;
}

// The inverse of area_map_cell, returning the cell's west/north corner with no half-cell offset;
// the fallback again uses 60 cells per degree.
void area_map_position(const scenery_entry* a, int32_t column, int32_t row, float* longitude, float* latitude) {
    float lon = 0, lat = 0;
    if (a && a->deg_per_column > 0 && a->deg_per_row > 0) {
        lon = static_cast<float>(column) * a->deg_per_column + grid_west(*a);
        lat = grid_north(*a) - static_cast<float>(1023 - row) * a->deg_per_row;
    } else {
        lon = static_cast<float>(column) / 60.0f;
        lat = -static_cast<float>(1023 - row) / 60.0f;
    }
    if (longitude)
        *longitude = lon;
    if (latitude)
        *latitude = lat;
}

// The factors are not reciprocal, so zooming in and then out drifts: 16 becomes 20, then 15.
float area_map_zoom_in(float zoom) { return std::min(zoom * 1.25f, area_map_largest_zoom); }
float area_map_zoom_out(float zoom) { return std::max(zoom * 0.75f, area_map_smallest_zoom); }

// Returns the longest listed length, in nautical miles, whose bar would be under 0.4 screen units,
// taking one mile as 1/60 degree. For example, with scale_x*zoom at 1.2 per degree, 20 NM is
// exactly 0.4 and is rejected, so 10 is returned.
int32_t area_map_scale_bar_nm(float scale_x, float zoom) {
    static const int32_t lengths[] = {100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2};
    for (int32_t n : lengths)
        if (static_cast<float>(n) * scale_x * zoom / 60.0f < 0.4f)
            return n;
    // Reached only when even the 2 NM bar is 0.4 units or longer.
    return 1;
}

namespace {
// Splits the absolute value into whole degrees and truncated minutes, so -33.5 gives 33 and 30;
// non-finite values read 0, and the cap keeps the casts in range.
void degrees_minutes(float v, int32_t* d, int32_t* m) {
    const float a = std::isfinite(v) ? std::min(std::fabs(v), 1.0e6f) : 0.0f;
    *d = static_cast<int32_t>(a);
    *m = static_cast<int32_t>((a - static_cast<float>(*d)) * 60.0f);
}
}  // namespace

void area_map_latitude_text(float latitude, char* out, size_t capacity) {
    if (!out || capacity == 0)
        return;
    int32_t d = 0, m = 0;
    degrees_minutes(latitude, &d, &m);
    // Zero latitude takes the S suffix, because only values above zero read N.
    std::snprintf(out, capacity, latitude > 0 ? "%02d:%02dN" : "%02d:%02dS", d, m);
}

void area_map_longitude_text(float longitude, char* out, size_t capacity) {
    if (!out || capacity == 0)
        return;
    int32_t d = 0, m = 0;
    degrees_minutes(longitude, &d, &m);
    // Zero longitude reads E; only negative values read W.
    std::snprintf(out, capacity, longitude < 0 ? "%02d:%02dW" : "%02d:%02dE", d, m);
}

// Converts an offset from the map's lower-left corner into longitude/latitude through the current
// origin; a zero scale yields the origin itself.
void area_map_offset_position(const area_map_state& s, float ox, float oy, float* longitude, float* latitude) {
    const float kx = s.scale_x * s.zoom, ky = s.scale_y * s.zoom;
    *longitude = s.origin_longitude + (kx != 0 ? ox / kx : 0.0f);
    *latitude = s.origin_latitude + (ky != 0 ? oy / ky : 0.0f);
}

// Moves the origin so the given point lands at the map's middle, using the current zoom, which
// callers must set first.
void area_map_centre_on(area_map_state& s, float longitude, float latitude) {
    const float w = area_map_x2 - area_map_x1, h = area_map_y2 - area_map_y1;
    const float kx = s.scale_x * s.zoom, ky = s.scale_y * s.zoom;
    s.origin_longitude = longitude - (kx != 0 ? w / 2 / kx : 0.0f);
    s.origin_latitude = latitude - (ky != 0 ? h / 2 / ky : 0.0f);
}

// ---- the window ----

namespace {

constexpr uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, blue = 0xFF0000FFu, translucent_white = 0x40FFFFFFu;
constexpr float x1 = area_map_x1, y1 = area_map_y1, x2 = area_map_x2, y2 = area_map_y2;
constexpr float map_w = x2 - x1, map_h = y2 - y1;

// The window's state slots.
enum : int { slot_map = 0, slot_earth, slot_preview, slot_label, slot_view, slot_list, slot_zoom_in, slot_zoom_out,
             slot_select };

// Every handler works on the single global area_map, so only one such window keeps its state at a
// time.
area_map_state& s = area_map;

// Clamped so that loops over scenery_catalogue never pass its capacity, even if the count is
// negative or too large.
int32_t catalogue_count() { return std::clamp(scenery_catalogue_count, 0, catalogue_capacity); }
// s.chosen is 1-based, and anything outside 1..count means no area.
const scenery_entry* chosen_entry() {
    return s.chosen >= 1 && s.chosen <= catalogue_count() ? &scenery_catalogue[s.chosen - 1] : nullptr;
}

bool outside_start_screen() { return map_link && !map_link->start_screen_up(); }

// Returns null if the window cannot add a rect, and every caller checks for it.
gui_rect* add(gui_window* w, float ax, float ay, float bx, float by, int32_t kind, const char* text) {
    gui_rect* r = w->add_rect();
    if (r) {
        r->set(ax, ay, bx, by, kind);
        if (text)
            r->set_text(text);
    }
    return r;
}

gui_window* add_child(gui_window* w, float ax, float ay, float bx, float by, int32_t style) {
    gui_window* c = w->add_window();
    if (c)
        c->create(ax, ay, bx, by, style, true);
    return c;
}

void set_selected_caption(gui_window* w) {
    if (gui_rect* r = w->state[slot_label].rect) {
        char text[96];
        // The name is cut to 39 characters so the caption fits the buffer.
        std::snprintf(text, sizeof text, "Selected Scenery - %.39s", start_scenery_name);
        r->set_text(text);
    }
}

// Releases the old preview before trying simple.bmp and then map.bmp, so if neither file exists
// the preview keeps no texture from the previous area. A missing scenery.cfg empties the text
// view.
void load_preview_and_text(gui_window* w) {
    const scenery_entry* a = chosen_entry();
    if (!a)
        return;
    char path[128];
    if (gui_rect* p = w->state[slot_preview].rect) {
        release_texture(&p->skin);
        std::snprintf(path, sizeof path, "scenery\\%.39s\\simple.bmp", a->name);
        if (!plat::file_exists(path))
            std::snprintf(path, sizeof path, "scenery\\%.39s\\map.bmp", a->name);
        if (plat::file_exists(path))
            load_texture_file(path, &p->skin, 0, false);
    }
    if (gui_window* view = w->state[slot_view].window) {
        std::snprintf(path, sizeof path, "scenery\\%.39s\\scenery.cfg", a->name);
        if (!view->load_text_file(path, true))
            view->set_view_text("");
    }
}

// With no chosen area, the list selection is cleared to 0.
void select_in_list(gui_window* w) {
    gui_window* list = w->state[slot_list].window;
    if (!list)
        return;
    if (const scenery_entry* a = chosen_entry())
        list->select_item_by_text(a->name);
    else
        list->selected_number = 0;
}

gui_rect* map_rect(gui_window* w) { return w->state[slot_map].rect; }

// Pointer positions are offsets from the map's corner, so half the map size puts the pointer in
// its middle.
void pointer_to_middle(gui_window* w) {
    if (gui_rect* r = map_rect(w)) {
        r->position_x = map_w / 2;
        r->position_y = map_h / 2;
    }
}

void pointer_position(gui_window* w, float* longitude, float* latitude) {
    const gui_rect* r = map_rect(w);
    area_map_offset_position(s, r ? r->position_x : map_w / 2, r ? r->position_y : map_h / 2, longitude, latitude);
}

// Lays out the window, then sets up the view state in an order that matters.
void build(gui_window* w) {
    w->clear();
    w->visible = 1;
    w->create(-0.95f, -0.92f, 0.95f, 0.98f, style_dialog, true);
    w->set_caption("Map of scenery areas");
    w->state[slot_map].rect = add(w, x1, y1, x2, y2, kind_marker, nullptr);
    if (gui_rect* m = map_rect(w)) {
        m->text_colour = {0, 0, 0, 255};
        m->set_flag(flag_framed, true);
    }
    // Placed far off the map and hidden, so this rect only holds the earth texture that draw
    // paints itself.
    w->state[slot_earth].rect = add(w, 1.0e6f, 1.0e6f, 1.0e6f, 1.0e6f, kind_picture_frame, nullptr);
    if (gui_rect* e = w->state[slot_earth].rect) {
        e->set_flag(flag_shown, false);
        if (plat::file_exists("models\\earth.jpg"))
            load_texture_file("models\\earth.jpg", &e->skin, 0, false);
    }
    w->state[slot_label].rect = add(w, x1, y2 + 0.005f, x2, y2 + 0.075f, kind_caption_text, "");
    w->state[slot_preview].rect = add(w, 0.42f, 0.40f, 0.93f, 0.82f, kind_picture_frame, nullptr);
    struct b {
        const char* text;
        int32_t resource;
        const char* file;
        float y1, y2;
        int slot;
    };
    // 0.1 high: their key pictures' labels read at the right-hand end.
    const b buttons[3] = {{"Zoom In", 214, "zoomin.bmp", 0.29f, 0.39f, slot_zoom_in},
                          {"Zoom Out", 215, "zoomout.bmp", 0.17f, 0.27f, slot_zoom_out},
                          {"Select Pos", 222, "movetop.bmp", 0.05f, 0.15f, slot_select}};
    for (const b& k : buttons) {
        gui_rect* r = add(w, 0.42f, k.y1, 0.93f, k.y2, kind_push_button, k.text);
        if (r) {
            load_texture_resource(k.resource, k.file, &r->skin);
            r->set_flag(flag_square_picture, true);
        }
        w->state[k.slot].rect = r;
    }
    w->state[slot_view].window = add_child(w, x1, -0.88f, x2, -0.50f, style_text_view);
    w->state[slot_list].window = add_child(w, 0.42f, -0.88f, 0.93f, 0.03f, style_list);
    if (gui_window* list = w->state[slot_list].window) {
        for (int32_t i = 0; i < catalogue_count(); ++i)
            list->add_list_item(scenery_catalogue[i].name);
        list->sort_list();
    }
    // When the start screen is not up, the running scenery and the centre of the navigation map's
    // grid become the start.
    if (outside_start_screen()) {
        if (scenery_found && current_scenery[0] != '\0')
            plat::copy_bounded(start_scenery_name, current_scenery);
        else
            plat::copy_bounded(start_scenery_name, "[NULL]");
        const map_grid g = map_link->grid();
        start_map_column = static_cast<int32_t>(g.centre_column);
        start_map_row = static_cast<int32_t>(g.centre_row);
        start_position_chosen = true;
    }
    // This reset wipes any earlier view before chosen, zoom and scale are set again.
    s = area_map_state{};
    // A negative result from find_scenery_entry leaves chosen at zero or below, which chosen_entry
    // treats as no area.
    s.chosen = find_scenery_entry(start_scenery_name) + 1;
    if (s.chosen > 0) {
        select_in_list(w);
        load_preview_and_text(w);
    }
    area_map_position(chosen_entry(), start_map_column, start_map_row, &s.marker_longitude, &s.marker_latitude);
    set_selected_caption(w);
    s.zoom = s.chosen > 0 ? 16.0f : 8.0f;
    // At zoom 1 the whole globe spans the map: 360 degrees across and 180 up.
    s.scale_x = map_w / 360.0f;
    s.scale_y = map_h / 180.0f;
    // This runs last among the view settings, because it uses zoom and scale.
    area_map_centre_on(s, s.marker_longitude, s.marker_latitude);
    pointer_to_middle(w);
    // Lets the msg_draw message reach draw.
    w->custom_draw = 1;
}

// Starts a drag only on the map, recording the pointer and origin as anchors, then picks the area
// under the pointer. A result of 0 clears the choice but leaves the old preview texture in place.
void press(gui_window* w) {
    if (w->clicked_rect() != map_rect(w))
        return;
    const gui_rect* r = map_rect(w);
    s.dragging = true;
    s.anchor_x = r->position_x;
    s.anchor_y = r->position_y;
    s.anchor_longitude = s.origin_longitude;
    s.anchor_latitude = s.origin_latitude;
    float lon = 0, lat = 0;
    pointer_position(w, &lon, &lat);
    const int32_t a = map_pick_area(scenery_catalogue, catalogue_count(), lon, lat, s.chosen);
    if (a == 0) {
        s.chosen = 0;
        select_in_list(w);
    } else if (a != s.chosen) {
        s.chosen = a;
        select_in_list(w);
        load_preview_and_text(w);
    }
}

// Moving the pointer right moves the origin west by the same screen distance, so the map follows
// the pointer.
void drag(gui_window* w) {
    if (!s.dragging || w->clicked_rect() != map_rect(w))
        return;
    const gui_rect* r = map_rect(w);
    const float kx = s.scale_x * s.zoom, ky = s.scale_y * s.zoom;
    if (kx == 0 || ky == 0)
        return;
    s.origin_longitude = s.anchor_longitude + (s.anchor_x - r->position_x) / kx;
    s.origin_latitude = s.anchor_latitude + (s.anchor_y - r->position_y) / ky;
}

// Records the marker and start cell in the chosen area's grid, or in the minute grid when no area
// is chosen, and moves the navigation map there when outside the start screen.
void select_position(gui_window* w) {
    float lon = 0, lat = 0;
    pointer_position(w, &lon, &lat);
    s.marker_longitude = lon;
    s.marker_latitude = lat;
    const scenery_entry* a = chosen_entry();
    area_map_cell(a, lon, lat, &start_map_column, &start_map_row);
    plat::copy_bounded(start_scenery_name, a ? a->name : "[NULL]");
    start_position_chosen = true;
    set_selected_caption(w);
    if (outside_start_screen())
        map_link->set_map_center(lon, lat);
}

// Reads the pointer position under the old zoom before changing it, then centres on that point, so
// the spot under the pointer stays under it, now at the middle.
void zoom_about_pointer(gui_window* w, float zoom) {
    float lon = 0, lat = 0;
    pointer_position(w, &lon, &lat);
    s.zoom = zoom;
    area_map_centre_on(s, lon, lat);
    pointer_to_middle(w);
}

void click(gui_window* w) {
    const gui_rect* r = w->clicked_rect();
    if (r && r == map_rect(w)) {
        // A final drag applies the release position before dragging ends.
        drag(w);
        s.dragging = false;
    } else if (r && r == w->state[slot_select].rect) {
        select_position(w);
    } else if (r && r == w->state[slot_zoom_in].rect) {
        zoom_about_pointer(w, area_map_zoom_in(s.zoom));
    } else if (r && r == w->state[slot_zoom_out].rect) {
        zoom_about_pointer(w, area_map_zoom_out(s.zoom));
    }
    s.dragging = false;
}

// Reacts only to a choice in the list that names a different catalogue entry, then centres on that
// entry's bounds. The list already shows the choice, so select_in_list is not called.
void list_choice(gui_window* w) {
    gui_window* list = w->state[slot_list].window;
    if (!list || w->clicked_window() != list)
        return;
    const char* name = list->get_selected_text();
    if (!name)
        return;
    const int32_t a = find_scenery_entry(name) + 1;
    if (a <= 0 || a == s.chosen)
        return;
    s.chosen = a;
    load_preview_and_text(w);
    const scenery_entry& e = scenery_catalogue[a - 1];
    area_map_centre_on(s, (e.west_bound + e.east_bound) / 2, (e.lower_bound + e.upper_bound) / 2);
    pointer_to_middle(w);
}

// Screen x of a longitude, the inverse of area_map_offset_position; sy does the same for latitude,
// with y growing northward.
float sx(float longitude) { return x1 + (longitude - s.origin_longitude) * s.scale_x * s.zoom; }
float sy(float latitude) { return y1 + (latitude - s.origin_latitude) * s.scale_y * s.zoom; }

// Reuses the shared gui_scratch vertices, and draws nothing when there is no device.
void line(float ax, float ay, float bx, float by, uint32_t c) {
    gui_scratch[0] = gui_vertex{ax, ay, 0, c};
    gui_scratch[1] = gui_vertex{bx, by, 0, c};
    if (gfx::device* d = d3d_device) {
        d->set_fvf(gui_vertex_format);
        d->draw_primitive_up(gfx::pt_linelist, 1, gui_scratch, sizeof(gui_vertex));
    }
}

void draw(gui_window* w) {
    // Clipped to the map so panned areas and the earth don't spill onto the controls.
    set_clip_rect(x1, y1, x2, y2);
    if (gfx::texture* earth = w->state[slot_earth].rect ? w->state[slot_earth].rect->skin : nullptr)
        draw_texture_rect(sx(-180), sy(-90), sx(180), sy(90), white, earth);
    gfx::texture* preview = w->state[slot_preview].rect ? w->state[slot_preview].rect->skin : nullptr;
    for (int32_t i = 0; i < catalogue_count(); ++i) {
        const scenery_entry& e = scenery_catalogue[i];
        const float ax = sx(e.west_bound), ay = sy(e.lower_bound), bx = sx(e.east_bound), by = sy(e.upper_bound);
        const bool chosen = i + 1 == s.chosen;
        if (chosen) {
            // The preview is mapped using the area's column/row span over 1024, and v is flipped
            // because rows count up toward the north.
            if (preview)
                draw_texture_rect_uv(ax, ay, bx, by, e.first_column / 1024.0f, 1.0f - e.first_row / 1024.0f,
                                     e.end_column / 1024.0f, 1.0f - e.end_row / 1024.0f, white, preview);
            draw_rect_outline(ax, ay, bx, by, blue);
        } else {
            fill_rect_solid(ax, ay, bx, by, translucent_white);
            draw_rect_outline(ax, ay, bx, by, white);
        }
        // The text box is widened by 0.1 on each side so names of small areas can be centred over
        // them.
        draw_text_box_font(ax - 0.1f, ay - 0.1f, bx + 0.1f, by + 0.1f, e.name, chosen ? blue : white, 1, 1, 0,
                           text_centred);
    }
    // The scale bar with its end ticks.
    const int32_t n = area_map_scale_bar_nm(s.scale_x, s.zoom);
    const float len = static_cast<float>(n) * s.scale_x * s.zoom / 60.0f;
    const float bx = x1 + 0.1f, by = y1 + 0.1f;
    line(bx, by, bx + len, by, black);
    line(bx, by, bx, by - 0.02f, black);
    line(bx + len, by, bx + len, by - 0.02f, black);
    char text[32];
    std::snprintf(text, sizeof text, "%d NM", n);
    draw_text_box_font(bx, by - 0.09f, bx + 0.4f, by - 0.01f, text, black, 1, 1, 0, text_centred_vertically);
    // The pointer's latitude and longitude along the edges.
    const gui_rect* m = map_rect(w);
    // The latitude readout sits on the left edge at the pointer's height, and the longitude
    // readout sits on the bottom edge at its x.
    const float ox = m ? m->position_x : map_w / 2, oy = m ? m->position_y : map_h / 2;
    float lon = 0, lat = 0;
    area_map_offset_position(s, ox, oy, &lon, &lat);
    area_map_latitude_text(lat, text, sizeof text);
    draw_text_box_font(x1, y1 + oy, x1 + 0.3f, y1 + oy + 0.08f, text, black, 1, 1, 0, text_centred_vertically);
    area_map_longitude_text(lon, text, sizeof text);
    draw_text_box_font(x1 + ox, y1, x1 + ox + 0.3f, y1 + 0.08f, text, black, 1, 1, 0, text_centred_vertically);
    // The marker.
    const float mx = sx(s.marker_longitude), my = sy(s.marker_latitude);
    line(mx - 0.03f, my, mx + 0.03f, my, blue);
    line(mx, my - 0.04f, mx, my + 0.04f, blue);
    draw_circle_outline(mx, my, 0.02f, blue, 18, 0);
    draw_circle_outline(mx, my, 0.04f, blue, 18, 0);
    clear_clip_rect();
}

}  // namespace

// Dispatches window messages to the handlers; unknown messages are ignored, and it returns 0 in
// every case.
int32_t scenery_areas_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build(w); break;
    case msg_press: press(w); break;
    case msg_drag: drag(w); break;
    case msg_click: click(w); break;
    case msg_draw: draw(w); break;
    case msg_child_clicked: list_choice(w); break;
    default: break;
    }
    return 0;
}
