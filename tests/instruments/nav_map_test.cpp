// The navigation map's pure parts: mappings, zoom steps, readouts, picks
// and the route's legs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "instruments/nav_map.h"
#include "scenery/catalog.h"
#include "scenery/chart.h"

namespace {

// Checks the navigation map's pure helpers against fixed numbers: the grid, world, screen and
// geographic mappings, zoom steps and limits, recentring and panning, the scale bar, clipboard and
// measure texts, the marker, area and detail-map picks, route legs, data-part coverage and
// selection clearing. Most tests start from view_at, which sizes a grid cell so that 1024 cells
// span the map area, and then set only the pointer or anchor fields they need. Picks and
// selections count from 1, and 0 means nothing. The area helper fills only a scenery entry's name
// and four bounds.
constexpr float area_w = map_area_x2 - map_area_x1, area_h = map_area_y2 - map_area_y1;

map_view_state view_at(float zoom, float oc, float orow) {
    map_view_state v;
    v.zoom = zoom;
    v.origin_column = oc;
    v.origin_row = orow;
    // With these sizes the area shows 1024 / zoom cells across. At zoom 64 that is 16 cells, so
    // the pan moves below stay under 16, and at zoom 80 the centre sits 512 / 80 = 6.4 cells in.
    v.cell_width = area_w / 1024.0f;
    v.cell_height = area_h / 1024.0f;
    return v;
}

TEST(NavMapMapping, RoundTripsBetweenGridWorldAndScreen) {
    // A cell of 100 with the grid's centre at column 480, row 530. The cases include points off
    // the 1024 grid (-20 and 1100), so the mappings must extrapolate there and not clamp.
    const map_grid g{100.0f, 480.0f, 530.0f};
    const map_view_state v = view_at(80.0f, 470.5f, 501.25f);
    const float cases[][2] = {{0, 0}, {512, 512}, {1023, 3}, {470.5f, 501.25f}, {-20, 1100}};
    for (const auto& c : cases) {
        float x = 0, z = 0, col = 0, row = 0;
        map_grid_to_world(g, c[0], c[1], &x, &z);
        map_world_to_grid(g, x, z, &col, &row);
        EXPECT_NEAR(col, c[0], 1e-3f);
        EXPECT_NEAR(row, c[1], 1e-3f);
        float sx = 0, sy = 0;
        // The screen round trip allows 2e-3, looser than the world one, because it also passes
        // through the zoom and the cell size.
        map_grid_to_screen(v, map_area_x1, map_area_y1, c[0], c[1], &sx, &sy);
        map_screen_to_grid(v, map_area_x1, map_area_y1, sx, sy, &col, &row);
        EXPECT_NEAR(col, c[0], 2e-3f);
        EXPECT_NEAR(row, c[1], 2e-3f);
    }
    // The centre lies at world 0, and a row further north lies higher on screen.
    float x = 1, z = 1;
    map_grid_to_world(g, 480.0f, 530.0f, &x, &z);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(z, 0.0f);
    float y_south = 0, y_north = 0;
    // The x output is passed as nullptr because only y is compared. Row 501 lies north of row 500,
    // so a larger screen y means higher on the map.
    map_grid_to_screen(v, map_area_x1, map_area_y1, 500, 500, nullptr, &y_south);
    map_grid_to_screen(v, map_area_x1, map_area_y1, 500, 501, nullptr, &y_north);
    EXPECT_GT(y_north, y_south);
}

TEST(NavMapMapping, GeographicLayerScales) {
    // k = zoom x 111,120 / (cell x 1024); ky = H k, kx = longitude scale x W k.
    const map_view_state v = view_at(64.0f, 0, 0);
    // Zoom 64 with a cell of 100 and a longitude scale of 0.7 gives k = 7,111,680 / 102,400 ≈
    // 69.45. The reference point 5 E, 43 N lands exactly on (map_area_x1, map_area_y1).
    const map_geo g = map_geo_layer(v, 100.0f, 0.7f, map_area_x1, map_area_y1, area_w, area_h, 5.0f, 43.0f);
    const float k = 64.0f * 111120.0f / (100.0f * 1024.0f);
    EXPECT_NEAR(g.ky, area_h * k, 1e-3f);
    EXPECT_NEAR(g.kx, 0.7f * area_w * k, 1e-3f);
    EXPECT_FLOAT_EQ(map_geo_x(g, 5.0f), map_area_x1);
    EXPECT_FLOAT_EQ(map_geo_y(g, 43.0f), map_area_y1);
    EXPECT_GT(map_geo_y(g, 43.1f), map_area_y1);  // north is up
}

TEST(NavMapZoom, StepsAndLimits) {
    // Zooming in multiplies by 1.25 here (64 to 80 to 100). Zooming out from 80 gives 60, not 64,
    // so the two steps do not undo each other. 4000 stops at the 4096 limit.
    EXPECT_FLOAT_EQ(map_zoom_in(64.0f), 80.0f);
    EXPECT_FLOAT_EQ(map_zoom_in(80.0f), 100.0f);
    EXPECT_FLOAT_EQ(map_zoom_out(80.0f, 1852.0f), 60.0f);
    EXPECT_FLOAT_EQ(map_zoom_in(4096.0f), 4096.0f);
    EXPECT_FLOAT_EQ(map_zoom_in(4000.0f), 4096.0f);
    const float smallest = map_smallest_zoom(1852.0f);
    // The smallest zoom depends on the cell size: 1852 × 1024 / 20,001,600 ≈ 0.0948.
    EXPECT_NEAR(smallest, 1852.0f * 1024.0f / 20001600.0f, 1e-6f);
    EXPECT_NEAR(smallest, 0.0948f, 1e-4f);
    // A hundred steps each way reach both limits, and the zoom ends on each limit exactly rather
    // than overshooting it.
    float z = 64.0f;
    for (int i = 0; i < 100; ++i)
        z = map_zoom_out(z, 1852.0f);
    EXPECT_FLOAT_EQ(z, smallest);
    for (int i = 0; i < 100; ++i)
        z = map_zoom_in(z);
    EXPECT_FLOAT_EQ(z, 4096.0f);
}

TEST(NavMapZoom, RecentringPutsTheCrossHairInTheMiddle) {
    map_view_state v = view_at(64.0f, 100.0f, 200.0f);
    v.pointer_column = 3.0f;
    v.pointer_row = 5.0f;
    const float c = map_cross_column(v), r = map_cross_row(v);
    v.zoom = map_zoom_in(v.zoom);
    // Recentring after a zoom keeps the grid point under the cross hair. It moves the pointer to
    // the view's centre (512 / 80 = 6.4 at zoom 80) and shifts the origin so that origin + 6.4
    // equals the old cross column.
    map_recentre_on_cross(v);
    EXPECT_FLOAT_EQ(map_cross_column(v), c);
    EXPECT_FLOAT_EQ(map_cross_row(v), r);
    EXPECT_FLOAT_EQ(v.pointer_column, 512.0f / 80.0f);
    EXPECT_FLOAT_EQ(v.origin_column + 512.0f / 80.0f, c);  // the view's centre
}

TEST(NavMapZoom, PanKeepsTheGrabbedPointUnderThePointer) {
    map_view_state v = view_at(64.0f, 300.0f, 400.0f);
    v.pointer_column = 4.0f;
    v.pointer_row = 6.0f;
    const float grabbed_c = map_cross_column(v), grabbed_r = map_cross_row(v);
    // A pan first records the pointer and origin as the anchor. map_pan_to_pointer then derives
    // the origin from that anchor and the current pointer, so the grabbed point stays under the
    // pointer for every move, including a move back to (0, 0).
    v.anchor_pointer_column = v.pointer_column;
    v.anchor_pointer_row = v.pointer_row;
    v.anchor_origin_column = v.origin_column;
    v.anchor_origin_row = v.origin_row;
    const float moves[][2] = {{7.5f, 1.0f}, {0.0f, 0.0f}, {15.9f, 15.9f}};
    for (const auto& m : moves) {
        v.pointer_column = m[0];
        v.pointer_row = m[1];
        map_pan_to_pointer(v);
        EXPECT_FLOAT_EQ(map_cross_column(v), grabbed_c);
        EXPECT_FLOAT_EQ(map_cross_row(v), grabbed_r);
    }
}

TEST(NavMapReadouts, ScaleBarAtTheZoomLimits) {
    const float cell = 1852.0f;
    // The argument is zoom × pixels per cell × 1852 / cell size. With a cell of 1852 that is zoom
    // × area_w / 1024, giving a 2000 NM bar at the smallest zoom and a 0.1 NM bar at 4096.
    auto bar = [&](float zoom) { return map_scale_bar_nm(zoom * (area_w / 1024.0f) * 1852.0f / cell); };
    EXPECT_FLOAT_EQ(bar(map_smallest_zoom(cell)), 2000.0f);
    EXPECT_FLOAT_EQ(bar(4096.0f), 0.1f);
    EXPECT_FLOAT_EQ(map_scale_bar_nm(0.0003f), 1000.0f);  // 2000 x 0.0003 = 0.6: too long
    char text[32];
    // Fractions print with one decimal and whole lengths print with none.
    map_scale_bar_label(0.1f, text, sizeof text);
    EXPECT_STREQ(text, "0.1 NM");
    map_scale_bar_label(0.5f, text, sizeof text);
    EXPECT_STREQ(text, "0.5 NM");
    map_scale_bar_label(2000.0f, text, sizeof text);
    EXPECT_STREQ(text, "2000 NM");
}

TEST(NavMapReadouts, ClipboardText) {
    char text[64];
    map_clipboard_text(5.5f, 53.25f, text, sizeof text);
    EXPECT_STREQ(text, "5.500000   53.250000");
    map_clipboard_text(-5.5f, -53.25f, text, sizeof text);
    EXPECT_STREQ(text, "-5.500000   -53.250000");
    map_clipboard_text(0.0f, 0.0f, text, sizeof text);
    EXPECT_STREQ(text, "0.000000   0.000000");
    // The text is cut to fit the buffer: six bytes hold five characters and the terminator.
    char tiny[6];
    map_clipboard_text(5.5f, 53.25f, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "5.500");
}

TEST(NavMapReadouts, MeasureDistanceAndBearing) {
    struct row {
        float dc, dr;
        const char* distance;
        const char* bearing;
    };
    // dc points east and dr points north. With a cell of 1852, one cell is 1 NM. Bearings run
    // clockwise from north, so a tiny westward offset reads 359 and no offset at all reads 0.
    const row rows[] = {
        {0, 1, "1.0 NM", "0 deg"},   {1, 0, "1.0 NM", "90 deg"},   {0, -2, "2.0 NM", "180 deg"},
        {-1, 0, "1.0 NM", "270 deg"}, {0, 0, "0.0 NM", "0 deg"},   {-0.01f, 1, "1.0 NM", "359 deg"},
    };
    for (const row& r : rows) {
        float nm = 0;
        // Starting at -1 shows that map_measure writes the bearing even for a zero offset.
        int32_t deg = -1;
        map_measure(r.dc, r.dr, 1852.0f, &nm, &deg);
        char d[32], b[32];
        map_measure_texts(nm, deg, d, sizeof d, b, sizeof b);
        EXPECT_STREQ(d, r.distance) << r.dc << "," << r.dr;
        EXPECT_STREQ(b, r.bearing) << r.dc << "," << r.dr;
    }
}

TEST(NavMapPicks, MarkersAreTakenLastFirstWithinTheTolerance) {
    const float xs[] = {0.10f, 0.105f, 0.5f};
    const float ys[] = {0.20f, 0.21f, 0.5f};
    EXPECT_EQ(map_pick_marker(xs, ys, 3, 0.1f, 0.2f), 2);     // both near: the later one
    // A count of 1 searches only the first marker.
    EXPECT_EQ(map_pick_marker(xs, ys, 1, 0.1f, 0.2f), 1);
    // Offsets of 0.0149 in x and 0.0199 in y still hit marker 3, while 0.016 in x or 0.021 in y
    // miss. The tolerance is therefore wider in y than in x.
    EXPECT_EQ(map_pick_marker(xs, ys, 3, 0.5f + 0.0149f, 0.5f - 0.0199f), 3);
    EXPECT_EQ(map_pick_marker(xs, ys, 3, 0.5f + 0.016f, 0.5f), 0);
    EXPECT_EQ(map_pick_marker(xs, ys, 3, 0.5f, 0.5f + 0.021f), 0);
    // With no markers the pick is always 0.
    EXPECT_EQ(map_pick_marker(xs, ys, 0, 0.1f, 0.2f), 0);
}

scenery_entry area(const char* name, float west, float south, float east, float north) {
    scenery_entry e;
    // Names longer than the field allows are cut to one byte short of it.
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.west_bound = west;
    e.east_bound = east;
    // The lower bound holds the south edge and the upper bound the north edge.
    e.lower_bound = south;
    e.upper_bound = north;
    return e;
}

TEST(NavMapPicks, NestedAreasAndTheChosenOne) {
    const scenery_entry areas[] = {
        area("Large", 0, 40, 10, 50), area("Small", 4, 44, 6, 46), area("Other", 20, 40, 30, 50),
        area("Whole", -180, -90, 180, 90),
    };
    EXPECT_EQ(map_pick_area(areas, 4, 5, 45, 0), 2);   // the small one inside the large
    EXPECT_EQ(map_pick_area(areas, 4, 5, 45, 1), 1);   // the chosen one keeps the choice
    EXPECT_EQ(map_pick_area(areas, 4, 1, 41, 0), 1);
    EXPECT_EQ(map_pick_area(areas, 4, 4, 45, 0), 1);   // on the small one's edge: not inside it
    EXPECT_EQ(map_pick_area(areas, 4, 15, 45, 0), 0);  // the whole world's extent of 360 never counts
    EXPECT_EQ(map_pick_area(areas, 4, 15, 45, 4), 4);  // unless it is the chosen one
    const scenery_entry twins[] = {area("A", 0, 0, 2, 2), area("B", 0, 0, 2, 2)};
    EXPECT_EQ(map_pick_area(twins, 2, 1, 1, 0), 1);   // the first wins a tie
    chart_map maps[2];
    maps[0] = {"big.jpg", 0, 0, 10, 10};
    maps[1] = {"small.jpg", 2, 2, 3, 3};
    // A point inside both maps picks the smaller one. (5, 5) lies only in the big map, and (11, 5)
    // lies outside both.
    EXPECT_EQ(map_pick_detail_map(maps, 2, 2.5f, 2.5f), 2);
    EXPECT_EQ(map_pick_detail_map(maps, 2, 5, 5), 1);
    EXPECT_EQ(map_pick_detail_map(maps, 2, 11, 5), 0);
}

TEST(NavMapRoute, AnUnlinkedWaypointEndsTheStrip) {
    int32_t legs[64];
    const uint8_t linked[3] = {0, 0, 0};
    // Leg i joins waypoint i to waypoint i + 1. A nonzero flag on a waypoint drops the leg that
    // leaves it, so three linked waypoints give legs 0 and 1.
    ASSERT_EQ(map_route_legs(linked, 3, legs, 64), 2);
    EXPECT_EQ(legs[0], 0);
    EXPECT_EQ(legs[1], 1);
    const uint8_t b_unlinked[3] = {0, 1, 0};  // A-B drawn, B-C not
    ASSERT_EQ(map_route_legs(b_unlinked, 3, legs, 64), 1);
    EXPECT_EQ(legs[0], 0);
    // The flag on the last waypoint has no leg left to drop.
    const uint8_t a_unlinked[4] = {1, 0, 0, 1};
    ASSERT_EQ(map_route_legs(a_unlinked, 4, legs, 64), 2);
    EXPECT_EQ(legs[0], 1);
    EXPECT_EQ(legs[1], 2);
    // A single waypoint has no legs.
    EXPECT_EQ(map_route_legs(linked, 1, legs, 64), 0);
    EXPECT_EQ(map_route_legs(linked, 3, legs, 1), 1);  // never past the capacity
}

TEST(NavMapView, WorldVisibleFollowsTheDataPart) {
    map_view_state v = view_at(1.0f, 0, 0);
    v.picture_rect[0] = 0;
    v.picture_rect[1] = 0;
    // A picture rectangle from 0 to 1 on both axes covers the whole data part.
    v.picture_rect[2] = 1;
    v.picture_rect[3] = 1;
    // At zoom 1 the picture spans the area; the half cell of offset leaves a
    // strip uncovered.
    EXPECT_TRUE(map_data_part_uncovers(v, map_area_x1, map_area_y1, map_area_x2, map_area_y2));
    // Zoomed into the middle: the data part covers the whole area.
    v = view_at(64.0f, 500.0f, 500.0f);
    v.picture_rect[2] = v.picture_rect[3] = 1;
    EXPECT_FALSE(map_data_part_uncovers(v, map_area_x1, map_area_y1, map_area_x2, map_area_y2));
    // Near the data part's west edge: uncovered.
    v.picture_rect[0] = 0.49f;
    EXPECT_TRUE(map_data_part_uncovers(v, map_area_x1, map_area_y1, map_area_x2, map_area_y2));
}

TEST(NavMapView, SelectionsPastTheEndAreCleared) {
    map_view_state v;
    v.selected_waypoint = 3;
    v.selected_boat = 2;
    // Selections equal to the counts are kept. Those past the counts are reset to 0, the "nothing
    // selected" value.
    map_check_selections(v, 3, 2);
    EXPECT_EQ(v.selected_waypoint, 3);
    EXPECT_EQ(v.selected_boat, 2);
    map_check_selections(v, 2, 1);  // the route shrank, a boat left
    EXPECT_EQ(v.selected_waypoint, 0);
    EXPECT_EQ(v.selected_boat, 0);
}

}  // namespace
