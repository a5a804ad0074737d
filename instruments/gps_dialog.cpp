// The GPS unit's window: the body with its display and twelve keys, the
// key logic and the list pages (Goto, Mark, Menu).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/resources.h"
#include "graphics/camera.h"
#include "graphics/font.h"
#include "graphics/texture_cache.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "instruments/gps.h"
#include "instruments/gps_draw.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scenery/land.h"

// The page shown, the page that ENTER and QUIT go back to, the list cursor, and the scenery name
// whose chart picture is loaded; all are shared by the key logic and the page drawing.
gps_page_state gps_pages;
// Null when there is no scenery or no picture file. It is set by check_chart_picture and released
// there or in release_gps_chart_picture.
gfx::texture* gps_chart_picture = nullptr;

namespace {

// A key's caption and its rectangle in window units. The caption is also what gps_press_button
// matches on.
struct key {
    const char* text;
    float x1, y1, x2, y2;
};
// gps_press_button compares these captions as exact strings, so a caption changed here must change
// there too.
const key keys[12] = {
    {"^", 0.45f, 0.50f, 0.58f, 0.63f},     {"v", 0.45f, 0.23f, 0.58f, 0.36f},
    {"<", 0.32f, 0.36f, 0.45f, 0.49f},     {">", 0.58f, 0.36f, 0.71f, 0.49f},
    {"Z OUT", 0.32f, 0.05f, 0.50f, 0.18f}, {"Z IN", 0.53f, 0.05f, 0.71f, 0.18f},
    {"NAV", 0.32f, -0.20f, 0.50f, -0.07f}, {"GOTO", 0.53f, -0.20f, 0.71f, -0.07f},
    {"MENU", 0.32f, -0.38f, 0.50f, -0.25f}, {"QUIT", 0.53f, -0.38f, 0.71f, -0.25f},
    {"ENTER", 0.32f, -0.56f, 0.50f, -0.43f}, {"MARK", 0.53f, -0.56f, 0.71f, -0.43f},
};

// The order matches enter_menu's cases 0..6, which gps_draw_menu_page's cursor row selects.
const char* const menu_entries[7] = {"CLEAR GOTO", "BACKTRACK", "DELETE WPT", "ELAPSE RESET",
                                     "TRIP RESET", "CLEAR TRACK", "CLEAR ALL"};

void build(gui_window* w) {
    w->clear();
    w->visible = 1;
    // An empty name forces check_chart_picture to reload the picture on the next draw.
    gps_pages.chart_scenery[0] = '\0';
    w->create(-0.73f, -0.69f, 0.73f, 0.77f, style_dialog, true);
    if (gui_rect* bg = w->find_rect_by_kind(kind_background))
        bg->face = {63, 63, 63, 191};
    if (gui_rect* cap = w->find_rect_by_kind(kind_caption))
        cap->face = {127, 127, 127, 255};
    w->set_caption("GPS MAP 70");
    if (gui_rect* display = w->add_rect()) {
        // The white display reaches 0.65, above the page top, so the title strip that
        // gps_title_strip draws at gps_page_y2 sits on it.
        display->set(gps_page_x1, gps_page_y1, gps_page_x2, 0.65f, kind_plain);
        display->face = {255, 255, 255, 255};
    }
    for (const key& k : keys) {
        gui_rect* r = w->add_rect();
        // If a rectangle cannot be added, the remaining keys are left out.
        if (!r)
            break;
        r->set(k.x1, k.y1, k.x2, k.y2, kind_picture_button);
        r->set_text(k.text);
        load_texture_resource(resource_gps_button, "but_ton.bmp", &r->skin);
    }
    // Lets msg_draw reach gps_dialog, which then draws the current page.
    w->custom_draw = 1;
}

// Keeps the chart picture of the current scenery loaded.
void check_chart_picture() {
    // The same scenery name means the loaded picture stands. Any change releases the old picture
    // first, so a failed load leaves none.
    if (std::strncmp(current_scenery, gps_pages.chart_scenery, sizeof gps_pages.chart_scenery) == 0)
        return;
    plat::copy_bounded(gps_pages.chart_scenery, current_scenery);
    release_texture(&gps_chart_picture);
    if (gps_pages.chart_scenery[0] == '\0')
        return;
    char path[96];
    // snprintf cuts a long name to fit the 96-byte path.
    std::snprintf(path, sizeof path, "scenery\\%s\\simple.bmp", gps_pages.chart_scenery);
    // Loaded by its path alone: the search folder of the model textures
    // stays as it is. A missing picture leaves none.
    if (plat::file_exists(path))
        load_texture_file(path, &gps_chart_picture, 0, false);
}

// Writes the own boat's index as well as gps_state, because follow_target prefers the own boat's
// index and would otherwise undo the change.
void set_target(int32_t k) {
    if (gps_link)
        if (int32_t* own = gps_link->own_next_waypoint())
            *own = k;
    gps_state.next_waypoint = k;
}

void enter_goto() {
    gps_world* w = gps_link;
    if (!w)
        return;
    const int32_t count = std::max(w->route_count(), 0);
    // The draw clamps the cursor too; a press before any drawing must not
    // pick a waypoint past the route.
    gps_pages.cursor = std::clamp(gps_pages.cursor, 0, count);
    // Cursor 0 is the MOB row, and 1..count are the waypoints.
    if (gps_pages.cursor > 0) {
        set_target(gps_pages.cursor);
        return;
    }
    // Man overboard: a waypoint one boat length astern of the course.
    const float cell = w->cell_size();
    if (!(cell > 0.0f))
        return;
    const float l = w->own_boat_length();
    // One boat length back along the course. Example: course 0 (north) and a length of 100 m put
    // the point 100 m south. Dividing by cell gives grid columns and rows.
    const float column = (gps_state.x - l * std::sin(gps_state.course)) / cell;
    const float row = (gps_state.z - l * std::cos(gps_state.course)) / cell;
    // The new waypoint becomes the target only if the route had room for it.
    if (w->append_waypoint(column, row))
        set_target(w->route_count());
}

void enter_mark() {
    gps_world* w = gps_link;
    if (!w)
        return;
    const float cell = w->cell_size();
    // Marks the current position as a new last waypoint without changing the target.
    if (cell > 0.0f)
        w->append_waypoint(gps_state.x / cell, gps_state.z / cell);
}

void clear_track() {
    // Zero fixed points: the next record_track writes its live point at entry 0.
    gps_state.track_count = 0;
    if (gps_link)
        gps_link->restart_boat_tracks();
}

void enter_menu() {
    gps_world* w = gps_link;
    // The clamp makes a cursor past the list act on the last row instead of nothing.
    gps_pages.cursor = std::clamp(gps_pages.cursor, 0, 6);
    switch (gps_pages.cursor) {
    case 0: set_target(0); break;
    case 1:
        if (w)
            w->reverse_route();
        break;
    case 2:
        if (w) {
            w->remove_last_waypoint();
            // The target is capped so it never names a removed waypoint.
            gps_state.next_waypoint = std::min(gps_state.next_waypoint, std::max(w->route_count(), 0));
        }
        break;
    case 3: gps_state.elapsed = 0; break;
    case 4: gps_state.trip = 0; break;
    case 5: clear_track(); break;
    case 6:
        gps_state.trip = 0;
        gps_state.elapsed = 0;
        clear_track();
        if (w)
            for (int32_t n = w->route_count(); n > 0; --n)
                w->remove_last_waypoint();
        gps_state.next_waypoint = 0;
        break;
    default: break;
    }
}

void set_zoom(int32_t index) {
    // The index is clamped to the table's 0..13. Z IN lowers it, so each division spans fewer
    // nautical miles.
    gps_state.chart_zoom_index = std::clamp(index, 0, gps_zoom_count - 1);
    gps_state.chart_zoom = gps_zoom_table[gps_state.chart_zoom_index];
}

}  // namespace

void gps_press_button(const char* text) {
    if (!text)
        return;
    gps_page_state& p = gps_pages;
    const bool map = p.page == gps_page_map;
    const bool list = p.page >= gps_page_goto && p.page <= gps_page_menu;
    // One pan press moves half a scale division in metres. Example: zoom 1 nm gives 926 m.
    const float step = gps_state.chart_zoom * 0.5f * 1852.0f;
    auto is = [text](const char* s) { return std::strcmp(text, s) == 0; };
    if (is("NAV")) {
        // Cycles only the four readout pages. From a list page, 4 → 1, 5 → 2 and 6 → 3. The pan
        // resets.
        p.page = (p.page + 1) % 4;
        p.return_page = p.page;
        gps_state.pan_x = gps_state.pan_z = 0;
    } else if (is("GOTO") || is("MARK") || is("MENU")) {
        // Remembers the page to go back to. Opening a list from another list page returns to that
        // list page.
        p.return_page = p.page;
        p.page = is("GOTO") ? gps_page_goto : is("MARK") ? gps_page_mark : gps_page_menu;
        p.cursor = 0;
    } else if (is("ENTER")) {
        // ENTER on a readout page does nothing but go back to return_page, which NAV keeps equal
        // to the page.
        if (p.page == gps_page_goto)
            enter_goto();
        else if (p.page == gps_page_mark)
            enter_mark();
        else if (p.page == gps_page_menu)
            enter_menu();
        p.page = p.return_page;
        p.cursor = 0;
    } else if (is("QUIT")) {
        p.page = p.return_page;
        p.cursor = 0;
        gps_state.pan_x = gps_state.pan_z = 0;
    } else if (is("^")) {
        if (map)
            gps_state.pan_z += step;
        else if (list)
            p.cursor = std::max(p.cursor - 1, 0);
    } else if (is("v")) {
        if (map)
            gps_state.pan_z -= step;
        else if (list)
            p.cursor = std::min(p.cursor + 1, 1000);
    } else if (is("<")) {
        if (map)
            gps_state.pan_x -= step;
    } else if (is(">")) {
        if (map)
            gps_state.pan_x += step;
    } else if (is("Z IN")) {
        if (map)
            set_zoom(gps_state.chart_zoom_index - 1);
    } else if (is("Z OUT")) {
        if (map)
            set_zoom(gps_state.chart_zoom_index + 1);
    }
}

int32_t gps_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build(w); break;
    case msg_click:
        // Only picture buttons that carry text act. Every other rectangle ignores a click.
        if (gui_rect* r = w->clicked_rect())
            if (r->kind == kind_picture_button && r->text)
                gps_press_button(r->text);
        break;
    case msg_draw:
        // Runs before every page draw, so a scenery change is noticed even off the Map page.
        check_chart_picture();
        switch (gps_pages.page) {
        case gps_page_position: gps_draw_position_page(); break;
        case gps_page_compass: gps_draw_compass_page(); break;
        case gps_page_map: gps_draw_map_page(); break;
        case gps_page_time: gps_draw_time_page(); break;
        case gps_page_goto: gps_draw_goto_page(); break;
        case gps_page_mark: gps_draw_mark_page(); break;
        case gps_page_menu: gps_draw_menu_page(); break;
        default: break;
        }
        break;
    default: break;
    }
    // The handler returns 0 for every message.
    return 0;
}

void toggle_gps_window() { gui_root.toggle_dialog(gps_dialog); }

void release_gps_chart_picture() {
    release_texture(&gps_chart_picture);
    // With the name cleared, the next draw loads the picture again.
    gps_pages.chart_scenery[0] = '\0';
}

// ---- list pages --------------------------------------------------------------

float gps_goto_first_row(int32_t cursor) {
    // Rows up to 10 fit; beyond, the list moves up a row per row.
    return gps_page_y2 - 0.15f + static_cast<float>(std::max(cursor - 10, 0)) * 0.1f;
}

namespace {
void list_row(float base, const char* text, bool highlighted) {
    // The highlighted row gets a grey band and white text. Other rows are black text on the
    // display.
    if (highlighted)
        fill_rect_solid(gps_page_x1, base, gps_page_x2, base + 0.08f, gps_grey);
    gps_text(gps_page_x1 + 0.35f, base + 0.01f, gps_page_x2, base + 0.08f, text,
             highlighted ? gps_white : gps_black, 1, text_centred_vertically);
}
}  // namespace

void gps_draw_goto_page() {
    // At most 63 waypoints plus the MOB row are listed, and the cursor may sit on any of those
    // count + 1 rows.
    const int32_t count = gps_link ? std::clamp(gps_link->route_count(), 0, 63) : 0;
    gps_pages.cursor = std::clamp(gps_pages.cursor, 0, count);
    // Example: top 0.57, cursor 12 gives a first row at 0.62 and a cursor row at 0.62 - 1.2 =
    // -0.58. Any cursor from 10 up lands on that same row.
    const float first = gps_goto_first_row(gps_pages.cursor);
    gps_title_strip("Goto");
    set_clip_rect(gps_page_x1, gps_page_y1, gps_page_x2, gps_page_y2);
    for (int32_t j = 0; j <= count; ++j) {
        const float base = first - 0.1f * static_cast<float>(j);
        // Rows whose base lies outside the page are skipped, and the clip trims those that cross
        // the edge.
        if (base < gps_page_y1 || base > gps_page_y2)
            continue;
        char text[16];
        if (j == 0)
            std::snprintf(text, sizeof text, "MOB");
        else
            std::snprintf(text, sizeof text, "WPT %c", gps_waypoint_letter(j));
        list_row(base, text, j == gps_pages.cursor);
    }
    clear_clip_rect();
}

void gps_draw_mark_page() {
    gps_title_strip("Mark");
    char rows[6][64];
    const int32_t count = gps_link ? std::clamp(gps_link->route_count(), 0, 63) : 0;
    // The letter that the next marked waypoint will get.
    std::snprintf(rows[0], sizeof rows[0], "WPT %c", gps_waypoint_letter(count + 1));
    gps_latitude_text(rows[1], sizeof rows[1]);
    gps_longitude_text(rows[2], sizeof rows[2]);
    // The main camera's height times 3.28084, shown in feet.
    std::snprintf(rows[3], sizeof rows[3], "ELEV %d ft", gps_truncate(main_camera.world.m[3][1] * 3.28084f));
    gps_date_text(rows[4], sizeof rows[4]);
    gps_time_text(rows[5], sizeof rows[5]);
    for (int i = 0; i < 6; ++i)
        list_row(gps_page_y2 - 0.15f - 0.1f * static_cast<float>(i), rows[i], false);
}

void gps_draw_menu_page() {
    // The cursor is clamped to the seven entries before drawing, so the highlight always falls on
    // a row.
    gps_pages.cursor = std::clamp(gps_pages.cursor, 0, 6);
    gps_title_strip("Menu");
    for (int i = 0; i < 7; ++i)
        list_row(gps_page_y2 - 0.15f - 0.1f * static_cast<float>(i), menu_entries[i], i == gps_pages.cursor);
}
