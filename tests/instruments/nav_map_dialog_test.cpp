// The navigation map window on the program's device (offscreen, llvmpipe)
// over a small world: presses and clicks through its handler, the route and
// boats drawn, the network request, the throttled chart and top view.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/netplay_flags.h"
#include "instruments/nav_map.h"
#include "scenery/chart.h"
#include "scenery/land.h"
#include "tests/gui/gui_frame.h"
#include "tests/support/temp_dir.h"
#include "platform/text.h"
#include "windows/menu_bar.h"

#include <filesystem>
#include <string>

using namespace gui_test;

namespace {

// Stands in for the map window's world: the route, boats and camera live in plain vectors and
// arrays that tests set directly, and counters record how often the window asked for top views,
// chart setups, route moves and centre moves. Edits with an index out of range fail the running
// test through ASSERT_TRUE in move_waypoint, toggle_unlink and set_boat_position.
class fake_map_world : public map_world {
public:
    // Metres per grid cell; with grid() putting world 0,0 at column and row 512, one row up is 100
    // m north, as AWaypointNorthDrawsAboveTheOwnArrow relies on.
    float cell = 100.0f;
    float camera[3] = {0, 2, 0};
    float forward[2] = {0, 1};
    std::vector<float> columns, rows;
    std::vector<uint8_t> flags;
    // A boat's position and its target index; next_waypoint() hands out a pointer into this record
    // so the window writes the target in place, and a push_back on boats can move the records.
    struct boat_rec {
        float p[3];
        int32_t next;
    };
    std::vector<boat_rec> boats;
    // The own boat's number as own_boat_number() reports it; MoveToPointInAnEmptyAreaMovesTheArea
    // uses 1 for the single boat, the other tests keep 0.
    int32_t own = 0;
    // Counters the tests compare before and after a step to prove work was or was not done.
    int top_views = 0, chart_setups = 0, route_changes = 0, centre_moves = 0;

    map_grid grid() override { return {cell, 512.0f, 512.0f}; }
    float longitude_scale() override { return 0.72f; }
    // 1/600 degree per cell: 5 degrees east at column 0, 44 north at row 0.
    float chart_x(float column) override { return 5.0f + column / 600.0f; }
    // Returns the negated latitude, so DetailMapNamesThatAreNotPlainFileNamesAreSkipped recovers
    // the latitude of row 512 as -chart_y(512), that is 44 + 512/600.
    float chart_y(float row) override { return -(44.0f + row / 600.0f); }
    // In cells; the top-view test treats a view 1024/zoom cells wide as inside when it fits in
    // half of this: 51.2 at zoom 20 does, 128 at zoom 8 does not.
    int32_t active_land_area() override { return 128; }
    void camera_position(float* x, float* y, float* z) override {
        *x = camera[0];
        *y = camera[1];
        *z = camera[2];
    }
    void camera_forward(float* x, float* z) override {
        *x = forward[0];
        *z = forward[1];
    }
    void set_camera_position(float x, float y, float z) override {
        camera[0] = x;
        camera[1] = y;
        camera[2] = z;
    }
    float wind_speed() override { return 5.0f; }
    float wind_direction() override { return 0.0f; }
    // Draws nothing; only the count matters.
    void render_top_view(float, float, float) override { ++top_views; }
    void chart_setup(float, float, float, float, float, float, float, float, float) override { ++chart_setups; }
    int32_t route_count() override { return static_cast<int32_t>(columns.size()); }
    // Out of range it returns false and leaves the outputs untouched.
    bool waypoint(int32_t i, float* c, float* r, uint8_t* f) override {
        if (i < 0 || i >= route_count())
            return false;
        *c = columns[i];
        *r = rows[i];
        *f = flags[i];
        return true;
    }
    void move_waypoint(int32_t i, float c, float r) override {
        ASSERT_TRUE(i >= 0 && i < route_count());
        columns[i] = c;
        rows[i] = r;
        ++route_changes;
    }
    void toggle_unlink(int32_t i) override {
        ASSERT_TRUE(i >= 0 && i < route_count());
        flags[i] = flags[i] ? 0 : 1;
    }
    // Caps the route at 63 waypoints and ignores further adds without a signal.
    void add_waypoint(float c, float r) override {
        if (columns.size() >= 63)
            return;
        columns.push_back(c);
        rows.push_back(r);
        flags.push_back(0);
    }
    // A no-op on an empty route, so extra deletes are harmless.
    void remove_last_waypoint() override {
        if (columns.empty())
            return;
        columns.pop_back();
        rows.pop_back();
        flags.pop_back();
    }
    int32_t boat_count() override { return static_cast<int32_t>(boats.size()); }
    bool boat_position(int32_t i, float out[3]) override {
        if (i < 0 || i >= boat_count())
            return false;
        std::copy(boats[i].p, boats[i].p + 3, out);
        return true;
    }
    void set_boat_position(int32_t i, const float p[3]) override {
        ASSERT_TRUE(i >= 0 && i < boat_count());
        std::copy(p, p + 3, boats[i].p);
    }
    float boat_heading(int32_t) override { return 0.0f; }
    const char* boat_name(int32_t) override { return "Sloop"; }
    const char* boat_player_name(int32_t) override { return "Player"; }
    int32_t own_boat_number() override { return own; }
    // Null for an unknown boat, so the caller has nothing to write through.
    int32_t* next_waypoint(int32_t i) override { return i >= 0 && i < boat_count() ? &boats[i].next : nullptr; }
    // Reports no track segments, so no boat trails are drawn.
    const void* track(int32_t, int32_t* segments) override {
        *segments = 0;
        return nullptr;
    }
    // Counts the move and reports success.
    bool set_map_center(float, float) override {
        ++centre_moves;
        return true;
    }
    void reload_land() override {}
    bool start_screen_up() override { return false; }
};

// Two blues: route_blue is the leg colour and waypoint_blue the marker colour, so a count can tell
// legs from markers.
constexpr uint32_t red = 0xFFFF0000u, route_blue = 0xFF0000FFu, waypoint_blue = 0xFF0080FFu;
constexpr uint32_t own_arrow_colour = 0xFF0080FFu;  // drawn at half alpha over the background

// Opens one 640 x 480 device for the whole suite; each test gets a fresh world and a freshly built
// map window.
struct NavMapWindow : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(640, 480)); }
    static void TearDownTestSuite() {
        gui_root.clear();
        close_gui_device();
    }
    fake_map_world world;
    gui_window* w = nullptr;

    // Every shared global is reset and map_link set before msg_build, because the build already
    // reads the world: it centres on the camera and runs one top-view refresh, which
    // TheTopViewOnlyInsideTheActiveLandArea counts.
    void SetUp() override {
        smoothed_step = 0.1f;
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
        gui_root.framed = 1;
        gui_root.alpha = 255;
        map_view = map_view_state{};
        map_counts = map_refresh_counts{};
        map_link = &world;
        netplay_flags = netplay_state_flags{};
        current_scenery[0] = '\0';
        scenery_found = 0;
        chart.map_count = 0;
        w = gui_root.add_window();
        w->handler = map_dialog;
        map_dialog(w, msg_build);
    }
    void TearDown() override { map_link = nullptr; }

    // The map area is the first marker rect; the twelve buttons are numbered right after it, which
    // button() depends on.
    gui_rect* area() {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->kind == kind_marker)
                return w->rect_at(i);
        return nullptr;
    }
    // The k-th (0-based) of the twelve buttons.
    int32_t button(int32_t k) { return w->rect_number(area()) + 1 + k; }
    // The screen position of a world position.
    void screen_of(float x, float z, float* sx, float* sy) {
        // World to grid through the fake's grid, then grid to screen through the current view;
        // call it after the view is settled, so AWaypointNorthDrawsAboveTheOwnArrow draws a frame
        // first.
        float c = 0, r = 0;
        map_world_to_grid(world.grid(), x, z, &c, &r);
        map_grid_to_screen(map_view, map_area_x1, map_area_y1, c, r, sx, sy);
    }
    // A press on the map area at a window point, then its release.
    void press_at(float sx, float sy) {
        // The rect's position is relative to the area's corner map_area_x1, map_area_y1, so the
        // window point is shifted before the press and release reach the handler.
        gui_rect* a = area();
        a->position_x = sx - map_area_x1;
        a->position_y = sy - map_area_y1;
        w->clicked_rect_number = w->rect_number(a);
        map_dialog(w, msg_press);
        map_dialog(w, msg_click);
    }
    // A latching button's flag_on is flipped before msg_click so the handler sees the new state.
    void click_button(int32_t k) {
        w->clicked_rect_number = button(k);
        gui_rect* r = w->rect_at(button(k));
        if (r->flag(flag_latches))
            r->set_flag(flag_on, !r->flag(flag_on));
        map_dialog(w, msg_click);
    }
    // Clears to opaque black, draws the whole root tree and reads the pixels back.
    static frame_pixels frame() {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        return read_frame();
    }
    // The rows run from gui_y(y2) to gui_y(y1), so screen rows must count down as window y rises;
    // a colour within 40 of the target counts.
    static int count(const frame_pixels& f, float x1, float y1, float x2, float y2, uint32_t colour) {
        int n = 0;
        for (int y = f.gui_y(y2); y <= f.gui_y(y1); ++y)
            for (int x = f.gui_x(x1); x <= f.gui_x(x2); ++x)
                n += near_colour(f.at(x, y), colour, 40) ? 1 : 0;
        return n;
    }
};

// Indices into the twelve buttons; 2 (camera position) and 6 (move to point) are used as bare
// numbers below.
constexpr int32_t b_zoom_in = 0, b_zoom_out = 1, b_move_selected = 4, b_add = 7, b_delete = 8, b_set_next = 9,
                  b_unlink = 10;

// At zoom 64 the view spans 1024/64 = 16 cells, so an origin 8 columns left of 512 centres it on
// the camera's column.
TEST_F(NavMapWindow, BuiltCentredOnTheCameraWithTheCaption) {
    EXPECT_STREQ(w->find_rect_by_kind(kind_caption)->text, "Map of empty scenery area");
    EXPECT_FLOAT_EQ(map_view.zoom, 64.0f);
    EXPECT_FLOAT_EQ(map_view.origin_column + 512.0f / 64.0f, 512.0f);
    EXPECT_FLOAT_EQ(map_cross_row(map_view), 512.0f);
}

TEST_F(NavMapWindow, AWaypointNorthDrawsAboveTheOwnArrow) {
    // The camera 300 m south means the arrow and the waypoint are at different screen heights.
    world.camera[2] = -300.0f;  // south of the map centre
    map_view.shown_scenery[0] = ' ';  // the next draw resets the view on the camera
    frame();
    float ax = 0, ay = 0, wx = 0, wy = 0;
    screen_of(0, -300.0f, &ax, &ay);
    world.add_waypoint(512.0f, 512.0f + 1.0f);  // 100 m north of the centre
    screen_of(0, 100.0f, &wx, &wy);
    // The waypoint must sit clearly above the arrow; the second count checks its mirror image
    // below the arrow stays empty.
    ASSERT_GT(wy, ay + 0.1f);
    const frame_pixels f = frame();
    EXPECT_GT(count(f, wx - 0.02f, wy - 0.02f, wx + 0.02f, wy + 0.02f, waypoint_blue), 20);
    EXPECT_EQ(count(f, wx - 0.02f, 2 * ay - wy - 0.02f, wx + 0.02f, 2 * ay - wy + 0.02f, waypoint_blue), 0);
}

// Each press places the cross-hair and Add puts a waypoint there; selections count from 1, so B is
// 2 while the fake's flags are indexed from 0.
TEST_F(NavMapWindow, ThreeWaypointsWithBUnlinkedShowOnlyTheLegAB) {
    const float pts[3][2] = {{-0.5f, -0.3f}, {-0.1f, -0.3f}, {-0.1f, 0.3f}};
    for (const auto& p : pts) {
        press_at(p[0], p[1]);
        click_button(b_add);
    }
    ASSERT_EQ(world.route_count(), 3);
    press_at(pts[1][0], pts[1][1]);  // selects B
    EXPECT_EQ(map_view.selected_waypoint, 2);
    click_button(b_unlink);
    EXPECT_EQ(world.flags[1], 1);
    area()->position_x = area()->position_y = 1.3f;  // the cross-hair's lines away from the legs
    const frame_pixels f = frame();
    if (const char* dump = std::getenv("MAP_DUMP")) {
        QImage img(f.w, f.h, QImage::Format_ARGB32);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                img.setPixel(x, y, f.at(x, y) | 0xFF000000u);
        img.save(dump);
    }
    // A strip across the horizontal A-B leg, then one along the vertical B-C leg.
    EXPECT_GT(count(f, -0.4f, -0.31f, -0.2f, -0.29f, route_blue), 10);  // A-B
    EXPECT_EQ(count(f, -0.11f, -0.15f, -0.09f, 0.15f, route_blue), 0);  // no B-C
}

// At zoom 8 the view spans 128 cells, 12.8 km, so both boats 3 km out and the waypoint 3000 m
// north (row 542) are on screen; the red leg is checked at each boat-to-waypoint midpoint.
TEST_F(NavMapWindow, SetNextWaypointWithOneBoatSelectedDrawsItsRedLegOnly) {
    world.boats.push_back({{-3000.0f, 0, -3000.0f}, 0});
    world.boats.push_back({{3000.0f, 0, -3000.0f}, 0});
    map_view.zoom = 8.0f;
    map_centre_on(map_view, 512.0f, 512.0f);
    world.add_waypoint(512.0f, 512.0f + 30.0f);
    float b2x = 0, b2y = 0, wx = 0, wy = 0, b1x = 0, b1y = 0;
    screen_of(3000.0f, -3000.0f, &b2x, &b2y);
    screen_of(-3000.0f, -3000.0f, &b1x, &b1y);
    screen_of(0, 3000.0f, &wx, &wy);
    press_at(b2x, b2y);
    EXPECT_EQ(map_view.selected_boat, 2);
    press_at(wx, wy);
    EXPECT_EQ(map_view.selected_waypoint, 1);
    EXPECT_EQ(map_view.selected_boat, 2);  // kept by the waypoint's hit
    click_button(b_set_next);
    EXPECT_EQ(world.boats[1].next, 1);
    EXPECT_EQ(world.boats[0].next, 0);
    const frame_pixels f = frame();
    const float mx2 = (b2x + wx) / 2, my2 = (b2y + wy) / 2, mx1 = (b1x + wx) / 2, my1 = (b1y + wy) / 2;
    EXPECT_GT(count(f, mx2 - 0.02f, my2 - 0.02f, mx2 + 0.02f, my2 + 0.02f, red), 0);
    EXPECT_EQ(count(f, mx1 - 0.02f, my1 - 0.02f, mx1 + 0.02f, my1 + 0.02f, red), 0);
    // With no boat selected every boat gets the target.
    press_at(-0.8f, 0.75f);
    EXPECT_EQ(map_view.selected_boat, 0);
    press_at(wx, wy);
    click_button(b_set_next);
    EXPECT_EQ(world.boats[0].next, 1);
}

// After the delete only one waypoint is left, so a stale selection of 2 must not reach
// toggle_unlink, and a boat selection of 3 with one boat is dropped by Set next.
TEST_F(NavMapWindow, SelectionsPastAShrunkRouteAreNotUsed) {
    press_at(0, 0);
    click_button(b_add);
    press_at(0.2f, 0.2f);
    click_button(b_add);
    press_at(0.2f, 0.2f);
    ASSERT_EQ(map_view.selected_waypoint, 2);
    click_button(b_delete);
    click_button(b_move_selected);  // the mode clears selections: pick again after
    press_at(0.2f, 0.2f);
    ASSERT_EQ(map_view.selected_waypoint, 0);
    map_view.selected_waypoint = 2;  // as left by a route received while selected
    click_button(b_unlink);          // the fake fails the test on an index past the end
    world.boats.push_back({{0, 0, 0}, 0});
    map_view.selected_boat = 3;
    click_button(b_set_next);
    EXPECT_EQ(map_view.selected_boat, 0);
    EXPECT_EQ(map_view.selected_waypoint, 0);
}

// Zoom goes 64 to 80 to 100 on zoom in, 80 to 60 on zoom out; request slot 13 is raised only with
// a session active, and each button also resets request_destination to 0.
TEST_F(NavMapWindow, ZoomButtonsStepAndEveryClickInASessionRaisesTheRoute) {
    click_button(b_zoom_in);
    EXPECT_FLOAT_EQ(map_view.zoom, 80.0f);
    EXPECT_EQ(netplay_flags.send_request[13], 0);  // no session
    netplay_flags.session_active = 1;
    click_button(b_zoom_in);
    EXPECT_FLOAT_EQ(map_view.zoom, 100.0f);
    EXPECT_EQ(netplay_flags.send_request[13], 1);
    for (int32_t k = 0; k < 12; ++k) {
        netplay_flags.send_request[13] = 0;
        netplay_flags.request_destination = 7;
        click_button(k);
        EXPECT_EQ(netplay_flags.send_request[13], 1) << k;
        EXPECT_EQ(netplay_flags.request_destination, 0) << k;
    }
    netplay_flags.send_request[13] = 0;
    press_at(0, 0);
    EXPECT_EQ(netplay_flags.send_request[13], 1);
    netplay_flags.send_request[13] = 0;
    // Closing the window raises the request too.
    map_dialog(w, msg_closed);
    EXPECT_EQ(netplay_flags.send_request[13], 1);
    map_view.zoom = 80.0f;
    click_button(b_zoom_out);
    EXPECT_FLOAT_EQ(map_view.zoom, 60.0f);
}

// A hundred plain frames add no top views or chart setups; while panning nothing is prepared and
// no overlay drawn, the release prepares the chart once and the next frame draws one overlay.
TEST_F(NavMapWindow, FramesWithoutClicksPrepareNothingAndAPanDrawsNoOverlay) {
    frame();
    const int tops = world.top_views, charts = world.chart_setups;
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_EQ(world.top_views, tops);
    EXPECT_EQ(world.chart_setups, charts);
    // A pan: press on empty map, drag, draw.
    gui_rect* a = area();
    a->position_x = 0.3f;
    a->position_y = 0.3f;
    w->clicked_rect_number = w->rect_number(a);
    map_dialog(w, msg_press);
    ASSERT_TRUE(map_view.panning);
    const float c0 = map_view.origin_column;
    a->position_x = 0.5f;
    // Dragging 0.2 right lowers origin_column, moving the view west.
    map_dialog(w, msg_drag);
    EXPECT_LT(map_view.origin_column, c0);
    const int overlays = map_counts.overlays;
    frame();
    EXPECT_EQ(map_counts.overlays, overlays);
    EXPECT_EQ(world.chart_setups, charts);
    map_dialog(w, msg_click);
    EXPECT_EQ(world.chart_setups, charts + 1);  // prepared once on release
    frame();
    EXPECT_EQ(map_counts.overlays, overlays + 1);
}

TEST_F(NavMapWindow, TheTopViewOnlyInsideTheActiveLandArea) {
    // The build's own refresh is the baseline.
    const int built = world.top_views;  // the build ran the refresh once
    EXPECT_EQ(built, 1);
    map_view.zoom = 20.0f;  // 51.2 cells across, inside the half of 128
    click_button(2);        // camera position
    EXPECT_TRUE(map_view.top_view_valid);
    EXPECT_EQ(world.top_views, built + 1);
    map_view.zoom = 8.0f;  // 128 cells across: not inside
    click_button(2);
    EXPECT_FALSE(map_view.top_view_valid);
    EXPECT_EQ(world.top_views, built + 1);
    // 7000 m east is 70 cells from the centre, past half of the 128-cell area.
    world.camera[0] = 70.0f * world.cell;  // the view's centre outside the active area
    map_view.zoom = 64.0f;
    click_button(2);
    EXPECT_FALSE(map_view.top_view_valid);
}

TEST_F(NavMapWindow, MoveToPointInAnEmptyAreaMovesTheArea) {
    world.boats.push_back({{0, 0, 0}, 0});
    world.own = 1;
    // Button 6 with the own boat at the origin: the area is recentred once and the boat stays
    // where it was.
    click_button(6);
    EXPECT_EQ(world.centre_moves, 1);
    EXPECT_FLOAT_EQ(world.boats[0].p[0], 0.0f);
}

// A 24-bit BMP of one colour, 8 x 8.
std::string solid_bmp() {
    const int w = 8, h = 8, row = w * 3, size = 54 + row * h;
    std::string s(static_cast<size_t>(size), '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[static_cast<size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    s[26] = 1;
    s[28] = 24;
    for (int i = 54; i < size; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(0x80);
    return s;
}

// Both maps cover the centre point, and the smaller one, named with a parent-directory step, is
// chosen but its picture is not read; once it no longer covers the point the plain-named map is
// chosen and its picture loaded.
TEST_F(NavMapWindow, DetailMapNamesThatAreNotPlainFileNamesAreSkipped) {
    testing_support::temp_dir dir;
    dir.chdir_into();
    std::filesystem::create_directories(dir.file("scenery/Fix"));
    dir.write("scenery/Fix/good.bmp", solid_bmp());
    dir.write("scenery/evil.bmp", solid_bmp());
    plat::copy_bounded(current_scenery, "Fix");
    // Both maps cover the cross-hair's place at the build's view.
    const float lon = world.chart_x(512.0f), lat = -world.chart_y(512.0f);
    chart.maps[0] = {"../evil.bmp", lon - 0.01f, lat - 0.01f, lon + 0.01f, lat + 0.01f};
    chart.maps[1] = {"good.bmp", lon - 0.02f, lat - 0.02f, lon + 0.02f, lat + 0.02f};
    chart.map_count = 2;
    map_view.show_detail_maps = true;
    // The rect just before the map area is the one whose skin carries the detail picture.
    gui_rect* fourth = w->rect_at(w->rect_number(area()) - 1);
    press_at(map_area_x1 + (map_area_x2 - map_area_x1) / 2, map_area_y1 + (map_area_y2 - map_area_y1) / 2);
    EXPECT_EQ(map_view.chosen_detail_map, 1);  // the smaller one is chosen...
    EXPECT_EQ(fourth->skin, nullptr);          // ...but its picture is not read
    // Pulling map 1's east edge west of the point leaves only the good map covering it.
    chart.maps[0].x2 = lon - 0.005f;           // now only the good one covers the point
    press_at(map_area_x1 + (map_area_x2 - map_area_x1) / 2, map_area_y1 + (map_area_y2 - map_area_y1) / 2);
    EXPECT_EQ(map_view.chosen_detail_map, 2);
    EXPECT_NE(fourth->skin, nullptr);
    frame();  // drawn with its picture
    // Clears the maps and scenery name so later tests start without them.
    chart.map_count = 0;
    current_scenery[0] = '\0';
}

// The menu bar's first state rect is the map button; the first click opens a map_dialog window
// visibly, and the second hides that same window rather than opening another.
TEST_F(NavMapWindow, TheMenuBarsMapButtonTogglesTheMap) {
    gui_root.clear();
    gui_root.set_handler(menu_bar_dialog);
    gui_rect* map_button = gui_root.state[0].rect;
    ASSERT_NE(map_button, nullptr);
    auto click = [&] {
        gui_root.clicked_rect_number = gui_root.rect_number(map_button);
        menu_bar_dialog(&gui_root, msg_click);
    };
    click();
    gui_window* opened = nullptr;
    for (int32_t i = 1; i <= gui_root.child_count; ++i)
        if (gui_window* c = gui_root.window_at(i); c && c->handler == map_dialog)
            opened = c;
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->visible);
    click();
    EXPECT_FALSE(opened->visible);
    // Empties the root and drops the menu handler so other tests start from a bare root.
    gui_root.clear();
    gui_root.handler = nullptr;
}

}  // namespace
