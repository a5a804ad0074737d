// The GPS unit's pages drawn on the program's device (offscreen, llvmpipe):
// the Map page's waypoints, track and backgrounds, the compass arrow.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>

#include "instruments/gps.h"
#include "instruments/gps_draw.h"
#include "platform/text.h"
#include "scenery/land.h"
#include "tests/gui/gui_frame.h"
#include "tests/instruments/gps_fixture.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"

using namespace gui_test;

namespace {

constexpr float mid_x = gps_page_mid_x, mid_y = gps_page_mid_y;

// A 24-bit BMP of one colour, 8 x 8.
std::string solid_bmp(uint8_t r, uint8_t g, uint8_t b) {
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
    for (int i = 54; i < size; i += 3) {
        s[static_cast<size_t>(i)] = static_cast<char>(b);
        s[static_cast<size_t>(i + 1)] = static_cast<char>(g);
        s[static_cast<size_t>(i + 2)] = static_cast<char>(r);
    }
    return s;
}

struct GpsRender : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(640, 480)); }
    static void TearDownTestSuite() {
        release_gps_chart_picture();
        gui_root.clear();
        close_gui_device();
    }
    gps_test::fake_world world;
    gui_window* unit = nullptr;

    void SetUp() override {
        smoothed_step = 0.1f;
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
        gui_root.framed = 1;
        gui_root.alpha = 255;
        gps_state = gps_state_record{};
        gps_pages = gps_page_state{};
        gps_link = &world;
        current_scenery[0] = '\0';
        scenery_found = 0;
        unit = gui_root.add_window();
        unit->handler = gps_dialog;
        gps_dialog(unit, msg_build);
        update_gps();
    }
    void TearDown() override { gps_link = nullptr; }
    static frame_pixels frame() {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        return read_frame();
    }
    // Pixels near a colour inside a box of window units.
    static int count(const frame_pixels& f, float x1, float y1, float x2, float y2, uint32_t colour) {
        int n = 0;
        for (int y = f.gui_y(y2); y <= f.gui_y(y1); ++y)
            for (int x = f.gui_x(x1); x <= f.gui_x(x2); ++x)
                n += near_colour(f.at(x, y), colour, 40) ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(GpsRender, TheUnitShowsItsDisplayAndKeys) {
    const frame_pixels f = frame();
    if (const char* dump = std::getenv("GPS_DUMP")) {
        QImage img(f.w, f.h, QImage::Format_ARGB32);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                img.setPixel(x, y, f.at(x, y) | 0xFF000000u);
        img.save(dump);
    }
    // The white display beside the title strip, and the caption's grey.
    EXPECT_TRUE(near_rgb(f.gui(-0.6f, -0.62f), 255, 255, 255));
    EXPECT_GT(count(f, gps_page_x1, gps_page_y2, gps_page_x2, gps_page_y2 + 0.08f, gps_blue), 500);
    // A key's skin: grey, neither the white display nor the dark body.
    const uint32_t key = f.gui(0.34f, -0.09f);
    EXPECT_FALSE(near_rgb(key, 255, 255, 255, 20));
    EXPECT_GT(channel(key, 8), 90);
}

TEST_F(GpsRender, AWaypointNorthLiesAboveTheBoatAndTheArrowPointsUp) {
    world.add_world_waypoint(0.0f, 2000.0f);  // 2 km north
    gps_state.next_waypoint = 1;
    update_gps();
    gps_pages.page = gps_page_map;
    frame_pixels f = frame();
    const float up = 2000.0f * gps_chart_ky(1.0f);
    // The blue letter box above the boat marker, the boat black in the middle.
    EXPECT_GT(count(f, mid_x - 0.02f, mid_y + up - 0.025f, mid_x + 0.02f, mid_y + up + 0.025f, gps_blue), 40);
    EXPECT_EQ(count(f, mid_x - 0.02f, mid_y - up - 0.025f, mid_x + 0.02f, mid_y - up + 0.025f, gps_blue), 0);
    EXPECT_GT(count(f, mid_x - 0.01f, mid_y - 0.01f, mid_x + 0.01f, mid_y + 0.02f, gps_black), 4);
    // The red course line runs up from the boat.
    EXPECT_GT(count(f, mid_x - 0.01f, mid_y + 0.05f, mid_x + 0.01f, mid_y + up - 0.05f, gps_red), 10);

    gps_pages.page = gps_page_compass;
    f = frame();
    const float cy = gps_page_y1 + 0.4f;
    EXPECT_GT(count(f, mid_x - 0.01f, cy + 0.15f, mid_x + 0.01f, cy + 0.22f, gps_red), 10);  // the head, up
    EXPECT_EQ(count(f, mid_x + 0.1f, cy - 0.02f, mid_x + 0.2f, cy + 0.02f, gps_red), 0);
    // The letter box on the ring, up.
    EXPECT_GT(count(f, mid_x - 0.02f, cy + 0.32f, mid_x + 0.02f, cy + 0.37f, gps_blue), 20);

    // A target to the east: the arrow turns right.
    world.columns[0] = 512.0f + 2000.0f / 1852.0f;
    world.rows[0] = 512.0f;
    update_gps();
    f = frame();
    EXPECT_GT(count(f, mid_x + 0.1f, cy - 0.02f, mid_x + 0.18f, cy + 0.02f, gps_red), 10);
    EXPECT_EQ(count(f, mid_x - 0.01f, cy + 0.15f, mid_x + 0.01f, cy + 0.22f, gps_red), 0);
}

TEST_F(GpsRender, TheTrackNeedsTwoPoints) {
    gps_pages.page = gps_page_map;
    const float x = gps_state.x, z = gps_state.z, y = gps_state.y;
    // One fixed point 1.2 km west and the live point at the boat.
    gps_state.track[0] = {x - 1200.0f, z, y, gps_track_colour};
    gps_state.track[1] = {x, z, y, gps_track_colour};
    gps_state.track_count = 1;
    const float west = 1200.0f * gps_chart_k(1.0f);
    const uint32_t green = gps_track_colour;
    frame_pixels f = frame();
    EXPECT_EQ(count(f, mid_x - west, mid_y - 0.01f, mid_x - 0.05f, mid_y + 0.01f, green), 0);
    // Two: a segment to the fixed point and one on to the live point.
    gps_state.track[1] = {x - 600.0f, z + 600.0f, y, gps_track_colour};
    gps_state.track[2] = {x, z, y, gps_track_colour};
    gps_state.track_count = 2;
    f = frame();
    const float k = gps_chart_k(1.0f), ky = gps_chart_ky(1.0f);
    // Midpoints of both segments.
    EXPECT_GT(count(f, mid_x - 900 * k - 0.01f, mid_y + 300 * ky - 0.01f, mid_x - 900 * k + 0.01f,
                    mid_y + 300 * ky + 0.01f, green), 0);
    EXPECT_GT(count(f, mid_x - 300 * k - 0.01f, mid_y + 300 * ky - 0.01f, mid_x - 300 * k + 0.01f,
                    mid_y + 300 * ky + 0.01f, green), 0);
}

TEST_F(GpsRender, ChartPictureFromZoomThreeFramedRenderBelow) {
    testing_support::temp_dir dir;
    dir.chdir_into();
    std::filesystem::create_directories(dir.file("scenery/Fix"));
    dir.write("scenery/Fix/simple.bmp", solid_bmp(255, 0, 255));
    plat::copy_bounded(current_scenery, "Fix");
    scenery_found = 1;
    gps_pages.page = gps_page_map;
    for (int i = 0; i < 5; ++i)
        gps_press_button("Z OUT");  // index 9, 20 nm
    while (gps_state.chart_zoom > 3.0f)
        gps_press_button("Z IN");
    ASSERT_FLOAT_EQ(gps_state.chart_zoom, 2.0f);
    gps_state.chart_zoom = 3.0f;  // the threshold itself
    frame_pixels f = frame();
    EXPECT_GT(count(f, mid_x - 0.3f, mid_y - 0.3f, mid_x + 0.3f, mid_y + 0.3f, 0xFFFF00FFu), 1000);
    EXPECT_EQ(gps_state.chart_refresh_request, 1);
    gps_state.chart_zoom = 2.0f;
    f = frame();
    if (const char* dump = std::getenv("GPS_DUMP2")) {
        QImage img(f.w, f.h, QImage::Format_ARGB32);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                img.setPixel(x, y, f.at(x, y) | 0xFF000000u);
        img.save(dump);
    }
    EXPECT_EQ(count(f, mid_x - 0.3f, mid_y - 0.3f, mid_x + 0.3f, mid_y + 0.3f, 0xFFFF00FFu), 0);
    // The black frame along the page's left edge.
    EXPECT_GT(count(f, gps_page_x1 + 0.004f, -0.3f, gps_page_x1 + 0.012f, 0.3f, gps_black), 50);
    // Without a scenery the display stays white there.
    scenery_found = 0;
    f = frame();
    EXPECT_EQ(count(f, gps_page_x1 + 0.004f, -0.3f, gps_page_x1 + 0.012f, 0.3f, gps_black), 0);
    current_scenery[0] = '\0';
    release_gps_chart_picture();
}

TEST_F(GpsRender, TheGotoListScrollsWithTheCursor) {
    for (int i = 0; i < 30; ++i)
        world.add_world_waypoint(100.0f * i, 1000.0f);
    gps_press_button("GOTO");
    for (int i = 0; i < 27; ++i)
        gps_press_button("v");
    frame_pixels f = frame();
    // The highlighted row (WPT [) is drawn inside the page area.
    const float base = gps_goto_first_row(27) - 2.7f;
    EXPECT_GE(base, gps_page_y1);
    EXPECT_GT(count(f, gps_page_x1 + 0.02f, base + 0.005f, gps_page_x1 + 0.3f, base + 0.075f, gps_grey), 200);
    // Nothing is drawn below the page area.
    EXPECT_EQ(count(f, gps_page_x1 + 0.02f, gps_page_y1 - 0.035f, gps_page_x1 + 0.3f, gps_page_y1 - 0.005f,
                    gps_grey), 0);
}

TEST_F(GpsRender, TheMenuBarsGpsButtonTogglesTheUnit) {
    gui_root.clear();
    gui_root.set_handler(menu_bar_dialog);
    gui_rect* gps_button = gui_root.state[1].rect;
    ASSERT_NE(gps_button, nullptr);
    auto click = [&] {
        gui_root.clicked_rect_number = gui_root.rect_number(gps_button);
        menu_bar_dialog(&gui_root, msg_click);
    };
    click();
    gui_window* opened = nullptr;
    for (int32_t i = 1; i <= gui_root.child_count; ++i)
        if (gui_window* w = gui_root.window_at(i); w && w->handler == gps_dialog)
            opened = w;
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->visible);
    click();
    EXPECT_FALSE(opened->visible);
    gui_root.clear();
    gui_root.handler = nullptr;
}
