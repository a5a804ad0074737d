// The navigation map window: its build, the view reset and refresh, the
// pointer and the buttons (zoom, pan, picks, measure, moves and route
// edits) and the drawing of every frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/netplay_flags.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "graphics/texture_cache.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "gui/window.h"
#include "instruments/gps.h"
#include "instruments/gps_draw.h"
#include "instruments/nav_map.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "platform/text.h"
#include "scenery/catalog.h"
#include "scenery/chart.h"
#include "scenery/land.h"
#include "world/scene_textures.h"

namespace {

// Packed colours with alpha in the top byte, the same layout tint() builds; waypoint_blue and
// boat_green fill the markers, and own_arrow is half transparent.
constexpr uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, blue = 0xFF0000FFu, red = 0xFFFF0000u;
constexpr uint32_t translucent_white = 0x40FFFFFFu, waypoint_blue = 0xFF0080FFu, boat_green = 0xFF00A000u;
constexpr uint32_t own_arrow = 0x800080FFu;
constexpr float pi = 3.14159265f;
// Index of the slot in netplay_flags.send_request that raise_route_request sets.
constexpr int32_t route_kind = 13;  // the route's network message

// One button of the right-hand column: the picture comes from the file or the resource through
// load_texture_resource, y1 and y2 are its vertical extent between button_x1 and button_x2,
// latches becomes flag_latches, and the tooltip shows in a hint box while the pointer is over it.
struct map_button {
    const char* file;
    int32_t resource;
    float y1, y2;
    bool latches;
    const char* tooltip;
};
// The order must match the buttons table and the order build adds the rects: button_number
// computes a rect number as first holder + holder_count + 1 + b.
enum : int32_t {
    b_zoom_in, b_zoom_out, b_camera, b_measure, b_move_selected, b_detail_maps, b_move_to_point, b_add_waypoint,
    b_delete_waypoint, b_set_next, b_unlink, b_reload, button_count
};
// Listed top to bottom, each 0.1 high. Only measure, move selected and detail maps latch; the
// others act once per click.
const map_button buttons[button_count] = {
    {"zoomin.bmp", 214, 0.71f, 0.81f, false, "Zoom in map"},
    {"zoomout.bmp", 215, 0.59f, 0.69f, false, "Zoom out map"},
    {"center.bmp", 217, 0.47f, 0.57f, false, "Camera position"},
    {"measure.bmp", 219, 0.29f, 0.39f, true, "Measure distance"},
    {"movesel.bmp", 220, 0.17f, 0.27f, true, "Move selected item"},
    {"photomap.bmp", 221, 0.05f, 0.15f, true, "Show detail maps"},
    {"movetop.bmp", 222, -0.13f, -0.03f, false, "Move to point"},
    {"addwpt.bmp", 224, -0.31f, -0.21f, false, "Add waypoint"},
    {"delwpt.bmp", 223, -0.43f, -0.33f, false, "Delete waypoint"},
    {"selwpt.bmp", 225, -0.55f, -0.45f, false, "Set next waypoint"},
    {"link.bmp", 235, -0.67f, -0.57f, false, "Unlink waypoint"},
    {"reload.bmp", 236, -0.79f, -0.69f, false, "Reload scenery"},
};

// The window's state slots: the first holder's rect number (the map area
// and the buttons follow it).
constexpr int slot_first_holder = 0;
// Holder 0 carries the scenery's simple.bmp (view_reset), 1 the earth picture, 2 the chosen
// scenery area's picture and 3 the chosen detail map's picture.
constexpr int holder_count = 4;

constexpr float x1 = map_area_x1, y1 = map_area_y1, x2 = map_area_x2, y2 = map_area_y2;
constexpr float area_w = x2 - x1, area_h = y2 - y1;
// The boat list's left edge.
constexpr float boat_list_x = -0.85f;
// The buttons' column: their pictures (64 x 32, labels in dots of two
// texels) drawn 45 x 24 pixels.
constexpr float button_x1 = 0.54f, button_x2 = 0.68f;

// Every instance of the window reads and writes the one shared map_view through this alias, so the
// view survives a close and a rebuild.
map_view_state& v = map_view;

// Rect numbers follow one layout from the number stored at build: holders at first + 0..3, the map
// area at first + 4, button b at first + 5 + b. For example, a first holder of 4 puts the map area
// at 8 and the zoom-in button at 9.
gui_rect* holder(gui_window* w, int i) { return w->rect_at(w->state[slot_first_holder].integer + i); }
gui_rect* map_area(gui_window* w) { return w->rect_at(w->state[slot_first_holder].integer + holder_count); }
int32_t button_number(gui_window* w, int32_t b) { return w->state[slot_first_holder].integer + holder_count + 1 + b; }
gui_rect* button(gui_window* w, int32_t b) { return w->rect_at(button_number(w, b)); }
// The latched state of a button, read from flag_on; false when the rect cannot be found.
bool pressed(gui_window* w, int32_t b) {
    const gui_rect* r = button(w, b);
    return r && r->flag(flag_on);
}
// Null when the holder is missing or its load found no file.
gfx::texture* picture(gui_window* w, int i) {
    const gui_rect* r = holder(w, i);
    return r ? r->skin : nullptr;
}

// The window's alpha, clamped to 0..255, goes into the top byte over white: alpha 128 gives
// 0x80FFFFFF and alpha 300 gives 0xFFFFFFFF.
uint32_t tint(const gui_window* w) {
    const float a = std::clamp(w->alpha, 0.0f, 255.0f);
    return (static_cast<uint32_t>(a) << 24) | 0x00FFFFFFu;
}

// A picture into a holder; a missing file leaves the holder empty.
void load_holder(gui_window* w, int i, const char* path) {
    gui_rect* r = holder(w, i);
    if (!r)
        return;
    // The old picture is released before the existence check, so a missing file leaves the holder
    // empty instead of showing the previous picture.
    release_texture(&r->skin);
    if (path && plat::file_exists(path))
        load_texture_file(path, &r->skin, 0, false);
}

void load_area_picture(gui_window* w, int32_t area) {
    // area is 1-based and must lie within both the catalogue's count and its capacity.
    if (area < 1 || area > std::min(scenery_catalogue_count, catalogue_capacity))
        return;
    const char* name = scenery_catalogue[area - 1].name;
    char path[128];
    // simple.bmp is preferred and map.bmp is the fallback. %.39s keeps the name within the 39
    // characters that map_name_capacity leaves for text.
    std::snprintf(path, sizeof path, "scenery\\%.39s\\simple.bmp", name);
    if (!plat::file_exists(path))
        std::snprintf(path, sizeof path, "scenery\\%.39s\\map.bmp", name);
    load_holder(w, 2, path);
}

void load_detail_picture(gui_window* w, int32_t k) {
    if (k < 1 || k > std::min(chart.map_count, chart_max_maps))
        return;
    const char* name = chart.maps[k - 1].name;
    // The chart's map name becomes part of a path, so a name that fails plat::is_safe_name is
    // logged and empties holder 3 rather than keeping an older picture.
    if (!plat::is_safe_name(name, 39)) {
        log_printf("Map: detail map name \"%.39s\" is not a plain file name; skipped\n", name);
        load_holder(w, 3, nullptr);
        return;
    }
    char path[128];
    std::snprintf(path, sizeof path, "scenery\\%.39s\\%.39s", current_scenery, name);
    load_holder(w, 3, path);
}

void set_caption(gui_window* w) {
    char caption[96];
    // scenery_found chooses between the scenery's name and the empty-area caption.
    if (scenery_found)
        std::snprintf(caption, sizeof caption, "Map of the %.39s scenery", current_scenery);
    else
        std::snprintf(caption, sizeof caption, "Map of empty scenery area");
    w->set_caption(caption);
}

// Counts are clamped to the sizes of the local arrays: 64 waypoints and 24 boats in press,
// chart_marks and draw_route_and_boats. Both are 0 without a link.
int32_t route_count() { return map_link ? std::clamp(map_link->route_count(), 0, 64) : 0; }
int32_t boat_count() { return map_link ? std::clamp(map_link->boat_count(), 0, 24) : 0; }

// Only the camera's x and z are used; its height is dropped. Callers must have checked map_link.
void camera_grid(float* column, float* row) {
    float x = 0, y = 0, z = 0;
    map_link->camera_position(&x, &y, &z);
    map_world_to_grid(map_link->grid(), x, z, column, row);
}

void raise_route_request() {
    // Outside a session nothing is sent. Every click and the window's close call this, so route
    // edits are always offered to the other players.
    if (netplay_flags.session_active) {
        netplay_flags.send_request[route_kind] = 1;
        netplay_flags.request_destination = 0;
    }
}

void view_refresh() {
    // Nothing is prepared at zoom 1 or below; at that zoom only the world layer is drawn.
    if (!map_link || !(v.zoom > 1.0f))
        return;
    const map_grid g = map_link->grid();
    // The map area spans 1024 / zoom cells, so h is half of that and dx, dy are the view centre's
    // offset from the grid centre in cells. At zoom 64 with origin 504, 504 and centre 512, 512, h
    // is 8 and dx = dy = 0.
    const float h = 512.0f / v.zoom;
    const float dx = v.origin_column - g.centre_column + h, dy = v.origin_row - g.centre_row + h;
    const int32_t half = map_link->active_land_area() / 2;
    // The top view is rendered only when the centre lies within half the active land area on both
    // axes and the whole span is narrower than that half. With an active area of 100, half is 50,
    // and a 16-cell span at dx = dy = 0 renders at world offset 0 with half size 8 * cell_size.
    if (std::fabs(dx) < half && std::fabs(dy) < half && 1024.0f / v.zoom < half) {
        v.top_view_valid = true;
        map_link->render_top_view(g.cell_size * dx, g.cell_size * dy, g.cell_size * h);
        ++map_counts.top_views;
    } else {
        v.top_view_valid = false;
    }
    // The chart is prepared whether or not the top view was rendered, for the grid rectangle from
    // the origin across 1024 / zoom cells.
    map_link->chart_setup(x1, y1, x2, y2, v.origin_column, v.origin_row, v.origin_column + 1024.0f / v.zoom,
                          v.origin_row + 1024.0f / v.zoom, v.zoom);
    ++map_counts.chart_setups;
}

void view_reset(gui_window* w, bool from_build) {
    // Called on every draw, this returns at once until current_scenery differs from the name
    // recorded at the last reset (compared up to 40 characters), so the work runs once per scenery
    // change.
    if (!map_link || std::strncmp(current_scenery, v.shown_scenery, map_name_capacity) == 0)
        return;
    plat::copy_bounded(v.shown_scenery, current_scenery);
    set_caption(w);
    const map_grid g = map_link->grid();
    // The zoom is never left below the smallest zoom for the new cell size.
    v.zoom = std::max(v.zoom, map_smallest_zoom(g.cell_size));
    // Selections are cleared because the route and boat indices of the old scenery no longer
    // apply.
    v.selected_boat = v.selected_waypoint = 0;
    float c = 0, r = 0;
    camera_grid(&c, &r);
    map_centre_on(v, c, r);
    char path[128];
    std::snprintf(path, sizeof path, "scenery\\%.39s\\simple.bmp", current_scenery);
    load_holder(w, 0, path);
    // From build the full refresh runs. From a draw only the chart is prepared and the top view is
    // marked invalid, so the base layer falls back to the picture until the next click's refresh.
    if (from_build) {
        view_refresh();
    } else {
        if (v.zoom > 1.0f) {
            map_link->chart_setup(x1, y1, x2, y2, v.origin_column, v.origin_row, v.origin_column + 1024.0f / v.zoom,
                                  v.origin_row + 1024.0f / v.zoom, v.zoom);
            ++map_counts.chart_setups;
        }
        v.top_view_valid = false;
    }
    // current_scenery_index is 0-based, unlike the 1-based chosen_area. The picture's data part is
    // the entry's column and row range as fractions of the 1024-cell grid: a first_column of 256
    // gives 0.25.
    const int32_t k = current_scenery_index;
    if (k >= 0 && k < std::min(scenery_catalogue_count, catalogue_capacity)) {
        const scenery_entry& e = scenery_catalogue[k];
        v.picture_rect[0] = static_cast<float>(e.first_column) / 1024.0f;
        v.picture_rect[1] = static_cast<float>(e.first_row) / 1024.0f;
        v.picture_rect[2] = static_cast<float>(e.end_column) / 1024.0f;
        v.picture_rect[3] = static_cast<float>(e.end_row) / 1024.0f;
    } else {
        v.picture_rect[0] = v.picture_rect[1] = v.picture_rect[2] = v.picture_rect[3] = 0;
    }
}

// The order is fixed by the rect numbering: the first holder's number is stored, then the four
// holders, the map area and the twelve buttons are added in the order holder(), map_area() and
// button() expect.
void build(gui_window* w) {
    w->clear();
    w->visible = 1;
    v.chosen_area = v.chosen_detail_map = 0;
    // The shown name becomes 39 spaces with a terminator, so the next view_reset's comparison
    // normally fails and the view is reset for the current scenery.
    std::memset(v.shown_scenery, ' ', sizeof v.shown_scenery - 1);
    v.shown_scenery[sizeof v.shown_scenery - 1] = '\0';
    // The buttons' column is wide enough for their labels to read (two
    // pixels a dot and more): the window reaches that much further right.
    w->create(-0.89f, -0.83f, button_x2 + 0.03f, 0.91f, style_dialog, true);
    if (gui_rect* bg = w->find_rect_by_kind(kind_background))
        bg->face = {63, 63, 63, 191};
    if (gui_rect* cap = w->find_rect_by_kind(kind_caption))
        cap->face = {127, 127, 127, 255};
    set_caption(w);
    // Stores rect_count + 1 as the number of the first holder, which is the first rect added after
    // it.
    w->state[slot_first_holder].integer = w->rect_count + 1;
    for (int i = 0; i < holder_count; ++i)
        if (gui_rect* r = w->add_rect()) {
            // Holders sit far outside the window and stay hidden; they exist only to carry their
            // skins as textures.
            r->set(1.0e6f, 1.0e6f, 1.0e6f, 1.0e6f, kind_picture_frame);
            r->set_flag(flag_shown, false);
        }
    load_holder(w, 1, "models\\earth.jpg");
    // The map area. Its position_x and position_y hold the pointer's offset from the area's
    // bottom-left corner in window units, which pointer_from_area converts to cells.
    if (gui_rect* r = w->add_rect()) {
        r->set(x1, y1, x2, y2, kind_marker);
        r->text_colour = {0, 0, 0, 255};
        r->text2_colour = {0, 0, 0, 255};
        r->set_flag(flag_framed, true);
    }
    for (const map_button& b : buttons)
        if (gui_rect* r = w->add_rect()) {
            r->set(button_x1, b.y1, button_x2, b.y2, kind_push_button);
            load_texture_resource(b.resource, b.file, &r->skin);
            r->set_flag(flag_latches, b.latches);
        }
    // show_detail_maps outlives the window, so the rebuilt latch is set from it.
    if (gui_rect* r = button(w, b_detail_maps))
        r->set_flag(flag_on, v.show_detail_maps);
    v.button_down = v.top_view_valid = v.panning = false;
    v.selected_boat = v.selected_waypoint = 0;
    // Window units per cell at zoom 1: area_w is 1.39, so about 0.001357.
    v.cell_width = area_w / 1024.0f;
    v.cell_height = area_h / 1024.0f;
    if (gui_rect* r = map_area(w)) {
        r->position_x = area_w / 2;
        r->position_y = area_h / 2;
    }
    // The reset only runs once the window has a parent.
    if (w->parent)
        view_reset(w, true);
    w->custom_draw = 1;
}

void pointer_from_area(gui_window* w) {
    if (const gui_rect* r = map_area(w)) {
        // Window units divided by units per cell at this zoom. At zoom 64 the middle of the area,
        // 0.695, gives 0.695 / (64 * 0.001357) = 8 cells, which is half the 16-cell span.
        v.pointer_column = r->position_x / (v.zoom * v.cell_width);
        v.pointer_row = r->position_y / (v.zoom * v.cell_height);
    }
}

void area_point_to_middle(gui_window* w) {
    // Zoom and camera buttons put the view's centre on the cross-hair, so the pointer offset goes
    // back to the middle to match.
    if (gui_rect* r = map_area(w)) {
        r->position_x = area_w / 2;
        r->position_y = area_h / 2;
    }
}

// The screen positions of the route's waypoints and of the boats.
int32_t waypoint_screen(float* xs, float* ys, uint8_t* flags, int32_t capacity) {
    // Stops at the first waypoint the link does not return and gives the count reached so far;
    // flags may be null.
    int32_t n = std::min(route_count(), capacity);
    for (int32_t i = 0; i < n; ++i) {
        float c = 0, r = 0;
        uint8_t f = 0;
        if (!map_link->waypoint(i, &c, &r, &f))
            return i;
        map_grid_to_screen(v, x1, y1, c, r, &xs[i], &ys[i]);
        if (flags)
            flags[i] = f;
    }
    return n;
}

int32_t boat_screen(float* xs, float* ys, int32_t capacity) {
    const map_grid g = map_link->grid();
    int32_t n = std::min(boat_count(), capacity);
    // Each boat's world x and z go to the grid and then to window units.
    for (int32_t i = 0; i < n; ++i) {
        float p[3] = {};
        map_link->boat_position(i, p);
        float c = 0, r = 0;
        map_world_to_grid(g, p[0], p[2], &c, &r);
        map_grid_to_screen(v, x1, y1, c, r, &xs[i], &ys[i]);
    }
    return n;
}

void press(gui_window* w) {
    // Only a press on the map area counts. Without a link nothing happens.
    if (!map_link || w->clicked_rect() != map_area(w))
        return;
    pointer_from_area(w);
    const float column = map_cross_column(v), row = map_cross_row(v);
    // Per the link's contract chart_y gives minus the latitude, hence the negation; the clipboard
    // gets this longitude and latitude.
    const float longitude = map_link->chart_x(column), latitude = -map_link->chart_y(row);
    char text[64];
    map_clipboard_text(longitude, latitude, text, sizeof text);
    copy_to_clipboard(text);
    float px = 0, py = 0;
    // The pick point is the cross-hair's screen position, which is also the pointer's.
    map_grid_to_screen(v, x1, y1, column, row, &px, &py);
    float xs[64], ys[64];
    const int32_t nw = waypoint_screen(xs, ys, nullptr, 64);
    const int32_t hit_waypoint = map_pick_marker(xs, ys, nw, px, py);
    if (hit_waypoint)
        v.selected_waypoint = hit_waypoint;
    // The same arrays are reused for the boats once the waypoint pick is done.
    const int32_t nb = boat_screen(xs, ys, 24);
    const int32_t hit_boat = map_pick_marker(xs, ys, nb, px, py);
    if (hit_boat)
        v.selected_boat = hit_boat;
    if (v.world_visible) {
        // The current choice is passed so that map_pick_area can treat it specially. A hit on the
        // same area keeps its picture without reloading, and a miss clears the choice.
        const int32_t a = map_pick_area(scenery_catalogue, scenery_catalogue_count, longitude, latitude, v.chosen_area);
        if (a && a != v.chosen_area) {
            v.chosen_area = a;
            load_area_picture(w, a);
        } else if (!a) {
            v.chosen_area = 0;
        }
    }
    // Detail maps are picked only while they are shown and the chart has any.
    if (v.show_detail_maps && chart.map_count > 0) {
        const int32_t k = map_pick_detail_map(chart.maps, chart.map_count, longitude, latitude);
        if (k && k != v.chosen_detail_map) {
            v.chosen_detail_map = k;
            load_detail_picture(w, k);
        } else if (!k) {
            v.chosen_detail_map = 0;
        }
    }
    // A press that hits a waypoint or a boat keeps the other selection; only a press that hits
    // neither clears both.
    if (!hit_waypoint && !hit_boat)
        v.selected_boat = v.selected_waypoint = 0;
    // Snapshot of the pointer and origin at the press, which map_pan_to_pointer uses to keep the
    // grabbed point under the pointer.
    v.anchor_pointer_column = v.pointer_column;
    v.anchor_pointer_row = v.pointer_row;
    v.anchor_origin_column = v.origin_column;
    v.anchor_origin_row = v.origin_row;
    v.button_down = true;
    // Dragging pans only when the measure tool is off and nothing is selected; otherwise the drag
    // moves the pointer for measuring or moving.
    v.panning = !pressed(w, b_measure) && v.selected_boat == 0 && v.selected_waypoint == 0;
}

void drag(gui_window* w) {
    // A drag that started outside the map area is ignored.
    if (w->clicked_rect() != map_area(w))
        return;
    pointer_from_area(w);
    if (v.panning)
        map_pan_to_pointer(v);
}

void move_boat_to_cross(int32_t i) {
    // Only x and z are replaced by the cross-hair's world position; the boat's height stays. A
    // boat whose position cannot be read is left alone.
    const map_grid g = map_link->grid();
    float p[3] = {};
    if (!map_link->boat_position(i, p))
        return;
    map_grid_to_world(g, map_cross_column(v), map_cross_row(v), &p[0], &p[2]);
    map_link->set_boat_position(i, p);
}

void click(gui_window* w) {
    if (!map_link)
        return;
    // Selections are checked first so that every 1-based index handed to the link below is within
    // the current route and boat list.
    map_check_selections(v, route_count(), boat_count());
    const int32_t n = w->clicked_rect_number;
    const map_grid g = map_link->grid();
    auto is = [&](int32_t b) { return n == button_number(w, b); };
    if (is(b_reload)) {
        map_link->reload_land();
    } else if (is(b_unlink)) {
        // The 1-based selection becomes the link's 0-based index; with none selected nothing
        // toggles.
        if (v.selected_waypoint > 0)
            map_link->toggle_unlink(v.selected_waypoint - 1);
    } else if (is(b_set_next)) {
        // k may be 0, which draw_route_and_boats draws as no next waypoint. With a boat selected
        // only that boat changes, otherwise every boat does.
        const int32_t k = v.selected_waypoint;
        if (v.selected_boat > 0) {
            if (int32_t* p = map_link->next_waypoint(v.selected_boat - 1))
                *p = k;
        } else {
            for (int32_t i = 0; i < boat_count(); ++i)
                if (int32_t* p = map_link->next_waypoint(i))
                    *p = k;
        }
    } else if (is(b_add_waypoint)) {
        map_link->add_waypoint(map_cross_column(v), map_cross_row(v));
    } else if (is(b_delete_waypoint)) {
        map_link->remove_last_waypoint();
    } else if (is(b_zoom_in)) {
        // The cross-hair becomes the centre at the new zoom, and the pointer goes back to the
        // middle to match.
        v.zoom = map_zoom_in(v.zoom);
        map_recentre_on_cross(v);
        area_point_to_middle(w);
    } else if (is(b_camera)) {
        float c = 0, r = 0;
        camera_grid(&c, &r);
        map_centre_on(v, c, r);
        area_point_to_middle(w);
    } else if (is(b_zoom_out)) {
        // Zooming out is bounded by the cell size, through map_smallest_zoom.
        v.zoom = map_zoom_out(v.zoom, g.cell_size);
        map_recentre_on_cross(v);
        area_point_to_middle(w);
    } else if (is(b_move_to_point)) {
        // With scenery, the own boat (1-based, 0 = none) is moved to the cross-hair, or, without
        // an own boat, the camera is moved there at its height. Without scenery, the link is asked
        // to centre the map on the cross-hair's longitude and latitude.
        const int32_t own = map_link->own_boat_number();
        if (scenery_found && own > 0) {
            move_boat_to_cross(own - 1);
        } else if (scenery_found) {
            float x = 0, y = 0, z = 0;
            map_link->camera_position(&x, &y, &z);
            map_grid_to_world(g, map_cross_column(v), map_cross_row(v), &x, &z);
            map_link->set_camera_position(x, y, z);
        } else {
            map_link->set_map_center(map_link->chart_x(map_cross_column(v)), -map_link->chart_y(map_cross_row(v)));
        }
    } else if (is(b_measure)) {
        // Measure and move selected exclude each other: switching one on switches the other off,
        // and either click clears the selections.
        v.selected_boat = v.selected_waypoint = 0;
        if (pressed(w, b_measure))
            if (gui_rect* r = button(w, b_move_selected))
                r->set_flag(flag_on, false);
    } else if (is(b_move_selected)) {
        v.selected_boat = v.selected_waypoint = 0;
        if (pressed(w, b_move_selected))
            if (gui_rect* r = button(w, b_measure))
                r->set_flag(flag_on, false);
    } else if (w->clicked_rect() == map_area(w) && v.panning) {
        pointer_from_area(w);
        map_pan_to_pointer(v);
    } else if (is(b_detail_maps)) {
        v.show_detail_maps = pressed(w, b_detail_maps);
    } else if (pressed(w, b_move_selected)) {
        if (w->clicked_rect() == map_area(w))
            pointer_from_area(w);
        if (v.selected_waypoint > 0)
            map_link->move_waypoint(v.selected_waypoint - 1, map_cross_column(v), map_cross_row(v));
        else if (v.selected_boat > 0)
            move_boat_to_cross(v.selected_boat - 1);
    }
    // Every click ends the press and the pan, offers the route to the session and prepares the top
    // view and the chart for the view it leaves.
    v.button_down = false;
    v.panning = false;
    raise_route_request();
    view_refresh();
}

// ---- drawing ----

// Lines gathered for one draw as a list or a strip.
struct line_buffer {
    // Every line_buffer writes the same gui_scratch, so one buffer must be drawn before another is
    // filled. Vertices past gui_scratch_vertices are dropped.
    gui_vertex* p = gui_scratch;
    int32_t n = 0;
    void add(float x, float y, uint32_t c) {
        if (n < gui_scratch_vertices)
            p[n++] = gui_vertex{x, y, 0, c};
    }
    void draw(uint32_t type) {
        gfx::device* d = d3d_device;
        // A list draws n / 2 lines and a strip n - 1: four vertices give two lines as a list or
        // three as a strip. An odd last vertex in a list is ignored.
        const int32_t primitives = type == gfx::pt_linelist ? n / 2 : n - 1;
        if (d && primitives > 0) {
            d->set_fvf(gui_vertex_format);
            d->draw_primitive_up(static_cast<gfx::primitive_type>(type), static_cast<uint32_t>(primitives), p,
                                 sizeof(gui_vertex));
        }
        // Reset even when nothing was drawn, so the next batch starts empty.
        n = 0;
    }
};

// Texts gathered on one font and drawn at the end of the batch.
class text_batch {
public:
    // A font index out of range or a failed begin_batch leaves the batch inert. Texts appear when
    // end_batch runs in the destructor, so a batch's scope decides what clipping they get.
    explicit text_batch(int32_t n) : f_(n >= 0 && n < gui_font_count ? gui_fonts[n] : nullptr) {
        if (f_ && f_->begin_batch() != plat::ok)
            f_ = nullptr;
    }
    ~text_batch() {
        if (f_)
            f_->end_batch();
    }
    // Copying is forbidden so that end_batch runs exactly once per batch.
    text_batch(const text_batch&) = delete;
    text_batch& operator=(const text_batch&) = delete;
    // The text in a box of the given width from (x, y), 0.08 high.
    void at(float x, float y, const char* text, uint32_t colour, float width = 0.3f) {
        // Each text is boxed from (x, y), width units wide and 0.08 high.
        if (f_ && text)
            f_->draw_text(x, y, x + width, y + 0.08f, text, 0, 0, 0, gui_text_scale_x, gui_text_scale_y, colour);
    }

private:
    font* f_;
};
void text_centred_in(float ax, float ay, float bx, float by, const char* text, uint32_t colour) {
    // Centres the text in the box at unit scale on the default font.
    draw_text_box_font(ax, ay, bx, by, text, colour, 1.0f, 1.0f, 0, text_centred);
}

void draw_world_layer(gui_window* w, const map_geo& geo) {
    gfx::texture* earth = picture(w, 1);
    if (!earth || !v.world_visible)
        return;
    // The earth picture covers -180..180 by -90..90 in the geographic mapping, which reaches well
    // past the map area; the clip rect set in draw trims it.
    draw_texture_rect(map_geo_x(geo, -180), map_geo_y(geo, -90), map_geo_x(geo, 180), map_geo_y(geo, 90), tint(w),
                      earth);
    // Area names are gathered on font 0 and drawn when names goes out of scope at the end.
    const int32_t count = std::clamp(scenery_catalogue_count, 0, catalogue_capacity);
    text_batch names(0);
    for (int32_t i = 0; i < count; ++i) {
        const scenery_entry& e = scenery_catalogue[i];
        const float ax = map_geo_x(geo, e.west_bound), ay = map_geo_y(geo, e.lower_bound);
        const float bx = map_geo_x(geo, e.east_bound), by = map_geo_y(geo, e.upper_bound);
        const bool chosen = i + 1 == v.chosen_area;
        if (chosen) {
            // The chosen area shows its part of holder 2's picture. Texture v runs downward while
            // rows grow north, hence 1 - row / 1024: a first_row of 256 gives v = 0.75.
            if (gfx::texture* t = picture(w, 2))
                draw_texture_rect_uv(ax, ay, bx, by, e.first_column / 1024.0f, 1.0f - e.first_row / 1024.0f,
                                     e.end_column / 1024.0f, 1.0f - e.end_row / 1024.0f, tint(w), t);
            draw_rect_outline(ax, ay, bx, by, blue);
        } else {
            fill_rect_solid(ax, ay, bx, by, translucent_white);
            draw_rect_outline(ax, ay, bx, by, white);
        }
        names.at(ax + 0.01f, ay + 0.01f, e.name, chosen ? blue : white);
    }
}

void draw_base_layer(gui_window* w, const chart_clear_area* marks, int32_t mark_count) {
    // At zoom 1 or below there is no chart or picture, only the world.
    if (v.zoom <= 1.0f) {
        v.world_visible = true;
        return;
    }
    float dx1, dy1, dx2, dy2;
    map_data_part(v, x1, y1, x2, y2, &dx1, &dy1, &dx2, &dy2);
    // Recomputed every frame after draw_world_layer has already run, so the world layer follows
    // from the next frame on and the next press's area pick uses it.
    v.world_visible = map_data_part_uncovers(v, x1, y1, x2, y2);
    gfx::texture* pic = picture(w, 0);
    const float* pr = v.picture_rect;
    auto overlay = [&] {
        chart_draw_overlay(1, gui_fonts[5], gui_text_scale_x, gui_text_scale_y, marks, mark_count);
        ++map_counts.overlays;
    };
    // While panning, the top view and the chart were prepared for the old origin, so only the
    // scenery picture is drawn, with no overlay. Without a picture the world shows instead.
    if (v.panning) {
        if (pic)
            draw_texture_rect_uv(dx1, dy1, dx2, dy2, pr[0], 1.0f - pr[1], pr[2], 1.0f - pr[3], tint(w), pic);
        else
            v.world_visible = true;
    } else if (v.top_view_valid) {
        if (map_texture)
            draw_texture_rect(x1, y1, x2, y2, tint(w), map_texture);
        // The overlay is chart set 1 from chart_setup, and marks keeps its soundings and names
        // clear of the map's own markers.
        overlay();
    } else if (pic) {
        draw_texture_rect_uv(dx1, dy1, dx2, dy2, pr[0], 1.0f - pr[1], pr[2], 1.0f - pr[3], tint(w), pic);
        overlay();
    } else {
        v.world_visible = true;
        overlay();
    }
}

void draw_detail_maps(gui_window* w, const map_geo& geo) {
    // Nothing is drawn unless detail maps are shown and the chart has any.
    if (!v.show_detail_maps || chart.map_count <= 0)
        return;
    for (int32_t i = 0; i < std::min(chart.map_count, chart_max_maps); ++i) {
        const chart_map& m = chart.maps[i];
        // The map's x1..y2 are longitudes and latitudes, placed through the geographic mapping.
        const float ax = map_geo_x(geo, m.x1), ay = map_geo_y(geo, m.y1);
        const float bx = map_geo_x(geo, m.x2), by = map_geo_y(geo, m.y2);
        if (i + 1 == v.chosen_detail_map) {
            if (gfx::texture* t = picture(w, 3))
                draw_texture_rect(ax, ay, bx, by, white, t);
            draw_rect_outline(ax, ay, bx, by, blue);
        } else {
            fill_rect_solid(ax, ay, bx, by, translucent_white);
            draw_rect_outline(ax, ay, bx, by, white);
        }
    }
}

// The camera's place on the screen.
void own_screen(const map_grid& g, float* ox, float* oy) {
    // Uses the camera's position, not a boat's.
    float cx = 0, cy = 0, cz = 0;
    map_link->camera_position(&cx, &cy, &cz);
    float oc = 0, orow = 0;
    map_world_to_grid(g, cx, cz, &oc, &orow);
    map_grid_to_screen(v, x1, y1, oc, orow, ox, oy);
}

// Boat i's row of the list over the map and its colour: the own boat's
// with "(me)" in blue, in a session the others' with their players.
constexpr float boat_list_top = 0.7f, boat_list_step = 0.08f;
// Returns the row's colour. own is 1-based, so boat i is the own boat when i + 1 == own. Names are
// cut at 39 characters. Rows start at 0.7 and step down 0.08.
uint32_t boat_list_row(int32_t i, int32_t own, char* text, size_t size) {
    const char* name = map_link->boat_name(i);
    name = name ? name : "";
    if (i + 1 == own) {
        std::snprintf(text, size, "%d. %.39s (me)", i + 1, name);
        return blue;
    }
    if (netplay_flags.session_active) {
        const char* player = map_link->boat_player_name(i);
        std::snprintf(text, size, "%d. %.39s %.39s", i + 1, name, player ? player : "");
    } else {
        std::snprintf(text, size, "%d. %.39s", i + 1, name);
    }
    return black;
}

// What the map draws over its chart, whose soundings and port names keep
// clear of it: the boat list's rows, the boats' and waypoints' marks, the
// own arrow and the readouts.
constexpr int32_t max_chart_marks = 128;
// Each rectangle is normalised by min and max, so corner order does not matter, and rectangles
// past max are dropped. The positions mirror what draw_readouts and draw_route_and_boats draw, so
// a change there needs the same change here.
int32_t chart_marks(gui_window* w, const map_grid& g, chart_clear_area* out, int32_t max) {
    int32_t n = 0;
    auto add = [&](float ax, float ay, float bx, float by) {
        if (n < max)
            out[n++] = chart_clear_area{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    };
    char text[128];
    const int32_t own = map_link->own_boat_number();
    float bx[24], by[24];
    const int32_t nb = boat_screen(bx, by, 24);
    for (int32_t i = 0; i < nb; ++i) {
        boat_list_row(i, own, text, sizeof text);
        const float y = boat_list_top - boat_list_step * static_cast<float>(i);
        // The row's width is measured in font 1, the font the list is drawn in.
        add(boat_list_x, y, boat_list_x + text_width_units(gui_fonts[1], text, gui_text_scale_x), y + 0.08f);
        add(bx[i] - 0.02f, by[i] - 0.025f, bx[i] + 0.02f, by[i] + 0.025f);
    }
    float wx[64], wy[64];
    const int32_t nw = waypoint_screen(wx, wy, nullptr, 64);
    for (int32_t i = 0; i < nw; ++i)
        add(wx[i] - 0.02f, wy[i] - 0.025f, wx[i] + 0.02f, wy[i] + 0.025f);
    float ox = 0, oy = 0;
    own_screen(g, &ox, &oy);
    add(ox - 0.05f, oy - 0.05f, ox + 0.05f, oy + 0.05f);
    // The scale bar and its label, the wind and the cross-hair's readouts.
    const float f = v.zoom * v.cell_width * 1852.0f / g.cell_size;
    // A little wider and taller than the bar itself, covering its ticks and label.
    add(x1 + 0.05f, y1 + 0.1f, x1 + 0.15f + f * map_scale_bar_nm(f), y1 + 0.18f);
    add(x2 - 0.25f, y1 + 0.07f, x2 + 0.05f, y1 + 0.25f);
    const gui_rect* area = map_area(w);
    const float ay = area ? area->position_y : 0, ax = area ? area->position_x : 0;
    // The latitude readout sits at the left edge at the pointer's height, and the longitude
    // readout at the bottom edge under the pointer.
    add(x1, y1 + ay, x1 + 0.2f, y1 + ay + 0.08f);
    add(x1 + ax, y1, x1 + ax + 0.2f, y1 + 0.08f);
    // The measure's texts by the pointer, or the note of the copied
    // place.
    if (v.button_down) {
        const float px = x1 + ax, py = y1 + ay;
        if (pressed(w, b_measure))
            add(px, py - 0.08f, px + 0.2f, py + 0.08f);
        else
            add(px + 0.05f, 0.71f, px + 0.55f, 0.81f);
    }
    return n;
}

void draw_readouts(gui_window* w, const map_grid& g) {
    // Scale bar.
    const float f = v.zoom * v.cell_width * 1852.0f / g.cell_size;
    const float l = map_scale_bar_nm(f);
    line_buffer lines;
    // Four strip vertices: the left tick, the base line to f * l and the right tick.
    lines.add(x1 + 0.1f, y1 + 0.12f, black);
    lines.add(x1 + 0.1f, y1 + 0.1f, black);
    lines.add(x1 + 0.1f + f * l, y1 + 0.1f, black);
    lines.add(x1 + 0.1f + f * l, y1 + 0.12f, black);
    lines.draw(gfx::pt_linestrip);
    char text[64];
    map_scale_bar_label(l, text, sizeof text);
    text_centred_in(x1 + 0.1f, y1 + 0.1f, x1 + 0.1f + f * l, y1 + 0.18f, text, black);
    // Wind.
    const float d = map_link->wind_direction();
    draw_dart(x2 - 0.1f, y1 + 0.12f, 0.045f, pi - d, black);
    // The wind speed is multiplied by 1.945, scaling the link's m/s to knots.
    std::snprintf(text, sizeof text, "Wind %3.1f", static_cast<double>(map_link->wind_speed() * 1.945f));
    text_centred_in(x2 - 0.25f, y1 + 0.15f, x2 + 0.05f, y1 + 0.25f, text, black);
    // Own position and the pointer tools.
    float ox = 0, oy = 0;
    own_screen(g, &ox, &oy);
    const gui_rect* area = map_area(w);
    const float px = x1 + (area ? area->position_x : 0), py = y1 + (area ? area->position_y : 0);
    if (v.button_down && pressed(w, b_measure)) {
        float nm = 0;
        int32_t deg = 0;
        // The offset from the own position to the pointer in window units becomes cells at this
        // zoom. At zoom 64, an offset of 0.0869 in x is one cell, which is one nautical mile with
        // 1852 m cells.
        map_measure((px - ox) / (v.zoom * v.cell_width), (py - oy) / (v.zoom * v.cell_height), g.cell_size, &nm,
                    &deg);
        char distance[32], bearing[32];
        map_measure_texts(nm, deg, distance, sizeof distance, bearing, sizeof bearing);
        text_centred_in(px, py, px + 0.2f, py + 0.08f, distance, black);
        text_centred_in(px, py - 0.08f, px + 0.2f, py, bearing, black);
        lines.add(ox, oy, black);
        lines.add(px, py, black);
        lines.draw(gfx::pt_linelist);
        draw_tick_ring(ox, oy, 0.1f, black);
    } else if (v.button_down) {
        // Confirms the copy done in press, shown for as long as the button is held.
        draw_text_box_font(px + 0.05f, 0.71f, px + 0.55f, 0.81f, "Coords copied to clipboard", black, 1, 1, 0, 0);
    } else {
        float fx = 0, fz = 1;
        // fz starts at 1 so the arrow has a direction even if the link leaves the outputs
        // untouched.
        map_link->camera_forward(&fx, &fz);
        fill_dart(ox, oy, 0.05f, -std::atan2(fx, fz), own_arrow);
    }
    // Cross-hair readouts.
    const float cross_c = map_cross_column(v), cross_r = map_cross_row(v);
    const float ay = area ? area->position_y : 0, ax = area ? area->position_x : 0;
    // The readouts show the cross-hair's position but are placed at the pointer's offsets.
    gps_format_latitude(map_link->chart_y(cross_r), text, sizeof text);
    text_centred_in(x1, y1 + ay, x1 + 0.2f, y1 + ay + 0.08f, text, black);
    gps_format_longitude(map_link->chart_x(cross_c), text, sizeof text);
    text_centred_in(x1 + ax, y1, x1 + ax + 0.2f, y1 + 0.08f, text, black);
}

void draw_tracks(const map_grid&) {
    gfx::device* d = d3d_device;
    const int32_t nb = boat_count();
    if (!d || nb == 0)
        return;
    mat4 saved;
    // Track points are in grid units, so the world transform is temporarily set to scale by window
    // units per cell and shift the origin cell onto x1, y1; a point at origin_column lands on x1.
    // The saved transform is restored afterwards.
    d->get_transform(gfx::ts_world, saved);
    const float sx = v.zoom * v.cell_width, sy = v.zoom * v.cell_height;
    d->set_transform(gfx::ts_world, mat4_scaling(sx, sy, 1) *
                                        mat4_translation(x1 - v.origin_column * sx, y1 - v.origin_row * sy, 0) *
                                        saved);
    d->set_fvf(gui_vertex_format);
    for (int32_t i = 0; i < nb; ++i) {
        int32_t segments = 0;
        const void* points = map_link->track(i, &segments);
        // Each boat's track is one line strip with a 16-byte stride; a null track or zero segments
        // skips that boat.
        if (points && segments > 0)
            d->draw_primitive_up(gfx::pt_linestrip, static_cast<uint32_t>(segments), points, 16);
    }
    d->set_transform(gfx::ts_world, saved);
}

void draw_route_and_boats() {
    float wx[64], wy[64], bx[24], by[24];
    uint8_t flags[64] = {};
    const int32_t nw = waypoint_screen(wx, wy, flags, 64);
    const int32_t nb = boat_screen(bx, by, 24);
    line_buffer lines;
    // Waypoint lines and markers are drawn only when the route has waypoints.
    if (nw > 0) {
        for (int32_t i = 0; i < nb; ++i) {
            const int32_t* next = map_link->next_waypoint(i);
            const int32_t k = next ? *next : 0;
            // next waypoint values are 1-based; 0 or anything past the route draws no red line.
            if (k >= 1 && k <= nw) {
                lines.add(bx[i], by[i], red);
                lines.add(wx[k - 1], wy[k - 1], red);
            }
        }
        lines.draw(gfx::pt_linelist);
        int32_t legs[64];
        // Blue legs join each waypoint to its successor unless its unlink flag is set.
        const int32_t nl = map_route_legs(flags, nw, legs, 64);
        for (int32_t j = 0; j < nl; ++j) {
            lines.add(wx[legs[j]], wy[legs[j]], blue);
            lines.add(wx[legs[j] + 1], wy[legs[j] + 1], blue);
        }
        lines.draw(gfx::pt_linelist);
        text_batch letters(5);
        for (int32_t i = 0; i < nw; ++i) {
            // The selected waypoint is filled red, the others blue, each with its letter.
            fill_rect_solid(wx[i] - 0.02f, wy[i] - 0.025f, wx[i] + 0.02f, wy[i] + 0.025f,
                            i + 1 == v.selected_waypoint ? red : waypoint_blue);
            const char letter[2] = {gps_waypoint_letter(i + 1), '\0'};
            letters.at(wx[i] - 0.01f, wy[i] - 0.03f, letter, white);
        }
    }
    // Without boats there is nothing more to draw.
    if (nb == 0)
        return;
    for (int32_t i = 0; i < nb; ++i) {
        const float h = map_link->boat_heading(i);
        lines.add(bx[i], by[i], black);
        // Heading ticks use sin for x and cos for y, scaled by round_y_factor.
        lines.add(bx[i] + 0.075f * std::sin(h), by[i] + 0.075f * std::cos(h) * round_y_factor, black);
    }
    lines.draw(gfx::pt_linelist);
    const int32_t own = map_link->own_boat_number();
    char text[128];
    {
        text_batch numbers(5);
        for (int32_t i = 0; i < nb; ++i) {
            fill_rect_solid(bx[i] - 0.02f, by[i] - 0.025f, bx[i] + 0.02f, by[i] + 0.025f,
                            i + 1 == v.selected_boat ? red : boat_green);
            std::snprintf(text, sizeof text, "%d", i + 1);
            numbers.at(bx[i] - 0.01f, by[i] - 0.03f, text, white);
        }
    }
    // The boat list is drawn with no clip.
    clear_clip_rect();
    text_batch list(1);
    for (int32_t i = 0; i < nb; ++i) {
        const uint32_t colour = boat_list_row(i, own, text, sizeof text);
        // The column reaches across the map area, so that "(me)" and the
        // players' names show after the longest boat name.
        list.at(boat_list_x, boat_list_top - boat_list_step * static_cast<float>(i), text, colour,
                x2 - boat_list_x);
    }
}

void draw(gui_window* w) {
    if (!map_link)
        return;
    // Called first so that a scenery change resets the view before anything is drawn for it.
    view_reset(w, false);
    map_check_selections(v, route_count(), boat_count());
    const map_grid g = map_link->grid();
    set_clip_rect(x1, y1, x2, y2);
    // The geographic layer's origin is the longitude and latitude at the view's origin column and
    // row.
    const map_geo geo = map_geo_layer(v, g.cell_size, map_link->longitude_scale(), x1, y1, area_w, area_h,
                                      map_link->chart_x(v.origin_column), -map_link->chart_y(v.origin_row));
    // Layers are drawn bottom to top: world, base picture or chart, detail maps, readouts, tracks,
    // then the route and boats. The marks are gathered before the base layer, which needs them for
    // its overlay.
    draw_world_layer(w, geo);
    chart_clear_area marks[max_chart_marks];
    const int32_t mark_count = chart_marks(w, g, marks, max_chart_marks);
    draw_base_layer(w, marks, mark_count);
    draw_detail_maps(w, geo);
    draw_readouts(w, g);
    draw_tracks(g);
    set_clip_rect(x1, y1, x2, y2);
    draw_route_and_boats();
    clear_clip_rect();
    // 0 means no rect is hovered. Hint boxes are drawn outside the clip, to the left of the
    // hovered button.
    const int32_t hovered = w->hovered_rect_number;
    for (int32_t b = 0; b < button_count; ++b)
        if (hovered != 0 && hovered == button_number(w, b))
            if (const gui_rect* r = button(w, b))
                draw_hint_box(r->x1 - 0.4f, r->y1, r->x2 - 0.15f, r->y1 + 0.06f, buttons[b].tooltip);
}

}  // namespace

// Every message returns 0. On close the route is offered to the session once more.
int32_t map_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build(w); break;
    case msg_press: press(w); break;
    case msg_drag: drag(w); break;
    case msg_click: click(w); break;
    case msg_draw: draw(w); break;
    case msg_closed: raise_route_request(); break;
    default: break;
    }
    return 0;
}

// Opens the map window under the root if it is closed, or closes it if it is open.
void toggle_map_window() { gui_root.toggle_dialog(map_dialog); }
