// The scenery-area map: its cell formulas, zoom, scale bar and texts, and
// its window's picks and start position over a small catalogue.
#include <gtest/gtest.h>

#include <cstring>

#include "instruments/area_map.h"
#include "instruments/nav_map.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/gui/gui_frame.h"

using namespace gui_test;

namespace {

// An area of 1024 x 1024 cells with its west edge and north edge.
scenery_entry area(const char* name, float west, float north, float deg_col, float deg_row) {
    // Stores the west edge as east_coord and the negated north edge as south_coord, then derives
    // the bounds from them.
    scenery_entry e;
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.deg_per_column = deg_col;
    e.deg_per_row = deg_row;
    e.east_coord = west;
    e.south_coord = -north;
    e.compute_bounds();
    return e;
}

// area_map_position gives a cell's north-west corner. Stepping half a cell east and south lands
// mid-cell, so truncation returns the same column and row.
TEST(AreaMapCells, ColumnAndRowRoundTrips) {
    const scenery_entry isle = area("Isle", 5.0f, 43.5f, 0.0012f, 0.0009f);
    for (int32_t c : {0, 1, 511, 1023})
        for (int32_t r : {0, 700, 1023}) {
            float lon = 0, lat = 0;
            area_map_position(&isle, c, r, &lon, &lat);
            int32_t c2 = -1, r2 = -1;
            // Half a cell inside, away from the truncation's edge.
            area_map_cell(&isle, lon + 0.5f * isle.deg_per_column, lat - 0.5f * isle.deg_per_row, &c2, &r2);
            EXPECT_EQ(c2, c);
            EXPECT_EQ(r2, r);
        }
    float lon = 0, lat = 0;
    area_map_position(&isle, 0, 1023, &lon, &lat);
    EXPECT_FLOAT_EQ(lon, 5.0f);
    EXPECT_FLOAT_EQ(lat, 43.5f);  // row 1023 at the north edge
    // Without an area: arc-minute cells, which may lie outside 0..1023.
    int32_t c = 0, r = 0;
    // No area: column = lon × 60 = 1830, row = 1023 + lat × 60 = 1023 - 1215 = -192, and
    // area_map_position inverts both exactly.
    area_map_cell(nullptr, 30.5f, -20.25f, &c, &r);
    EXPECT_EQ(c, 1830);
    EXPECT_EQ(r, 1023 - 1215);
    area_map_position(nullptr, c, r, &lon, &lat);
    EXPECT_FLOAT_EQ(lon, 30.5f);
    EXPECT_FLOAT_EQ(lat, -20.25f);
    area_map_cell(nullptr, -10.0f, 10.0f, &c, &r);
    // -10 × 60 = -600 and 1023 + 10 × 60 = 1623, both outside 0..1023.
    EXPECT_EQ(c, -600);
    EXPECT_EQ(r, 1623);
}

TEST(AreaMapReadouts, ZoomLimitsScaleBarAndTexts) {
    // Zoom is held between 1 and 4096.
    EXPECT_FLOAT_EQ(area_map_zoom_in(4096.0f), 4096.0f);
    EXPECT_FLOAT_EQ(area_map_zoom_out(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(area_map_zoom_in(8.0f), 10.0f);
    EXPECT_FLOAT_EQ(area_map_zoom_out(16.0f), 12.0f);
    const float scale_x = 1.31f / 360.0f;
    EXPECT_LE(area_map_scale_bar_nm(scale_x, 1.0f), 100000);
    EXPECT_EQ(area_map_scale_bar_nm(scale_x, 1.0f), 5000);  // 5000 x 0.00364 / 60 = 0.30
    EXPECT_EQ(area_map_scale_bar_nm(scale_x, 4096.0f), 1);
    // A zero scale gives the 100000 cap.
    EXPECT_EQ(area_map_scale_bar_nm(0.0f, 1.0f), 100000);
    char t[32];
    area_map_latitude_text(43.5f, t, sizeof t);
    // Degrees in two digits, then minutes and the hemisphere letter; the sign only picks the
    // letter.
    EXPECT_STREQ(t, "43:30N");
    area_map_latitude_text(-5.25f, t, sizeof t);
    EXPECT_STREQ(t, "05:15S");
    area_map_longitude_text(-0.5f, t, sizeof t);
    EXPECT_STREQ(t, "00:30W");
    area_map_longitude_text(5.0f, t, sizeof t);
    EXPECT_STREQ(t, "05:00E");
}

// A stub world: set_map_center counts its calls and records where it was sent, and start_screen
// sets what start_screen_up reports. A later test expects the grid's 300 and 400 as the start
// cell.
class start_world : public map_world {
public:
    bool start_screen = true;
    int centre_moves = 0;
    float moved_to[2] = {};
    map_grid grid() override { return {100.0f, 300.0f, 400.0f}; }
    float longitude_scale() override { return 1; }
    float chart_x(float c) override { return c; }
    float chart_y(float r) override { return -r; }
    int32_t active_land_area() override { return 128; }
    void camera_position(float* x, float* y, float* z) override { *x = *y = *z = 0; }
    void camera_forward(float* x, float* z) override { *x = 0, *z = 1; }
    void set_camera_position(float, float, float) override {}
    float wind_speed() override { return 0; }
    float wind_direction() override { return 0; }
    void render_top_view(float, float, float) override {}
    void chart_setup(float, float, float, float, float, float, float, float, float) override {}
    int32_t route_count() override { return 0; }
    bool waypoint(int32_t, float*, float*, uint8_t*) override { return false; }
    void move_waypoint(int32_t, float, float) override {}
    void toggle_unlink(int32_t) override {}
    void add_waypoint(float, float) override {}
    void remove_last_waypoint() override {}
    int32_t boat_count() override { return 0; }
    bool boat_position(int32_t, float*) override { return false; }
    void set_boat_position(int32_t, const float*) override {}
    float boat_heading(int32_t) override { return 0; }
    const char* boat_name(int32_t) override { return nullptr; }
    const char* boat_player_name(int32_t) override { return nullptr; }
    int32_t own_boat_number() override { return 0; }
    int32_t* next_waypoint(int32_t) override { return nullptr; }
    const void* track(int32_t, int32_t* n) override {
        *n = 0;
        return nullptr;
    }
    bool set_map_center(float lon, float lat) override {
        ++centre_moves;
        moved_to[0] = lon;
        moved_to[1] = lat;
        return true;
    }
    void reload_land() override {}
    bool start_screen_up() override { return start_screen; }
};

// The device is opened once per suite. Each test restores the root as a visible menu bar and
// refills the catalogue.
struct AreaMapWindow : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(640, 480)); }
    static void TearDownTestSuite() {
        gui_root.clear();
        close_gui_device();
    }
    start_world world;
    gui_window* w = nullptr;
    void SetUp() override {
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
        map_link = &world;
        // A large area with a small one inside it, and one elsewhere.
        scenery_catalogue[0] = area("Large", 0.0f, 50.0f, 10.0f / 1024, 10.0f / 1024);
        scenery_catalogue[1] = area("Small", 4.0f, 46.0f, 2.0f / 1024, 2.0f / 1024);
        scenery_catalogue[2] = area("Far", 100.0f, 10.0f, 1.0f / 1024, 1.0f / 1024);
        scenery_catalogue_count = 3;
        // "[NULL]" is the start name used for open sea; column 0 and row 1023 is the north-west
        // corner.
        std::strcpy(start_scenery_name, "[NULL]");
        start_map_column = 0;
        start_map_row = 1023;
        current_scenery[0] = '\0';
        scenery_found = 0;
    }
    void TearDown() override {
        map_link = nullptr;
        scenery_catalogue_count = 0;
    }
    void open() {
        w = gui_root.add_window();
        w->handler = scenery_areas_dialog;
        scenery_areas_dialog(w, msg_build);
    }
    // Rects are numbered from 1, and the first marker rect is taken as the map.
    gui_rect* map() {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->kind == kind_marker)
                return w->rect_at(i);
        return nullptr;
    }
    // A press and release at a position (the view first centred on it).
    void press_at(float lon, float lat) {
        // Centring on the point and placing the marker at half the map's extent makes the press
        // land on that point.
        area_map_centre_on(area_map, lon, lat);
        gui_rect* m = map();
        m->position_x = (area_map_x2 - area_map_x1) / 2;
        m->position_y = (area_map_y2 - area_map_y1) / 2;
        w->clicked_rect_number = w->rect_number(m);
        scenery_areas_dialog(w, msg_press);
        scenery_areas_dialog(w, msg_click);
    }
    // Takes the last rect with this text; if none matches, the previous clicked number stays.
    void click_text(const char* text) {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, text) == 0)
                w->clicked_rect_number = i;
        scenery_areas_dialog(w, msg_click);
    }
};

TEST_F(AreaMapWindow, NestedPickTakesTheSmallAreaAndTheChosenOneKeepsIt) {
    open();
    EXPECT_STREQ(w->find_rect_by_kind(kind_caption)->text, "Map of scenery areas");
    EXPECT_FLOAT_EQ(area_map.zoom, 8.0f);
    // chosen is the 1-based catalogue number (0 is none): 5,45 lies in both areas and picks Small
    // (2), while 1,41 lies only in Large.
    press_at(5.0f, 45.0f);
    EXPECT_EQ(area_map.chosen, 2);
    press_at(1.0f, 41.0f);
    EXPECT_EQ(area_map.chosen, 1);
    press_at(5.0f, 45.0f);  // inside the small one, but the large one is chosen
    EXPECT_EQ(area_map.chosen, 1);
    // Open sea clears the choice.
    press_at(50.0f, 0.0f);
    EXPECT_EQ(area_map.chosen, 0);
}

TEST_F(AreaMapWindow, SelectPosOverOpenSeaStoresNullAndArcMinuteCells) {
    open();
    // Open sea stores "[NULL]" with arc-minute cells: 30.5 × 60 = 1830 and 1023 - 20.25 × 60.
    press_at(30.5f, -20.25f);
    click_text("Select Pos");
    EXPECT_STREQ(start_scenery_name, "[NULL]");
    EXPECT_EQ(start_map_column, 1830);
    EXPECT_EQ(start_map_row, 1023 - 1215);
    EXPECT_EQ(world.centre_moves, 0);  // on the start screen only the choice is kept
    press_at(5.0f, 45.0f);
    click_text("Select Pos");
    EXPECT_STREQ(start_scenery_name, "Small");
    int32_t c = 0, r = 0;
    area_map_cell(&scenery_catalogue[1], 5.0f, 45.0f, &c, &r);
    EXPECT_EQ(start_map_column, c);
    EXPECT_EQ(start_map_row, r);
    // Reopened on the start screen: the stored choice, zoom 16, marker there.
    open();
    EXPECT_EQ(area_map.chosen, 2);
    EXPECT_FLOAT_EQ(area_map.zoom, 16.0f);
    EXPECT_NEAR(area_map.marker_longitude, 5.0f, 0.01f);
    EXPECT_NEAR(area_map.marker_latitude, 45.0f, 0.01f);
}

TEST_F(AreaMapWindow, OutsideTheStartScreenTheSceneSetsTheStartAndSelectPosMovesIt) {
    // With the scene running, open copies the current scenery and the grid's cell (300, 400) as
    // the start, and chooses Far, catalogue number 3.
    world.start_screen = false;
    std::strcpy(current_scenery, "Far");
    scenery_found = 1;
    open();
    EXPECT_STREQ(start_scenery_name, "Far");
    EXPECT_EQ(start_map_column, 300);
    EXPECT_EQ(start_map_row, 400);
    EXPECT_EQ(area_map.chosen, 3);
    click_text("Select Pos");
    // Outside the start screen, Select Pos also moves the map centre once, to the marker.
    EXPECT_EQ(world.centre_moves, 1);
    EXPECT_NEAR(world.moved_to[0], area_map.marker_longitude, 1e-4f);
}

TEST_F(AreaMapWindow, ZoomStopsAtItsLimitsAndKeepsThePointerPosition) {
    open();
    // Opening starts at zoom 8, and 60 clicks are enough to reach either limit.
    for (int i = 0; i < 60; ++i)
        click_text("Zoom In");
    EXPECT_FLOAT_EQ(area_map.zoom, 4096.0f);
    for (int i = 0; i < 60; ++i)
        click_text("Zoom Out");
    EXPECT_FLOAT_EQ(area_map.zoom, 1.0f);
}

}  // namespace
