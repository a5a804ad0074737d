// The radar window drawn on the program's device (offscreen, llvmpipe) over
// a dark one-colour picture: rings, VRM, targets, tracks, the acquired
// target's box and the off-centre mark.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "instruments/radar.h"
#include "tests/gui/gui_frame.h"
#include "tests/instruments/radar_fixture.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "world/scene_textures.h"

using namespace gui_test;

namespace {

constexpr float pi = 3.14159265f;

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

bool bright(uint32_t c) { return channel(c, 16) > 150 && channel(c, 8) > 150; }
// The track's green (0, 192, 0) over the dark picture.
bool green(uint32_t c) { return channel(c, 8) > 120 && channel(c, 16) < 80 && channel(c, 0) < 120; }

struct RadarRender : radar_test::radar_fixture {
    static void SetUpTestSuite() {
        ASSERT_TRUE(open_gui_device(640, 480));
        testing_support::temp_dir dir;
        dir.write("dark.bmp", solid_bmp(0, 0, 96));
        ASSERT_TRUE(load_texture_file(dir.file("dark.bmp"), &radar_texture, 0, false));
    }
    static void TearDownTestSuite() {
        release_texture(&radar_texture);
        gui_root.clear();
        close_gui_device();
    }
    gui_window* unit = nullptr;

    void SetUp() override {
        radar_fixture::SetUp();
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
        gui_root.framed = 1;
        gui_root.alpha = 255;
        unit = gui_root.add_window();
        unit->handler = radar_dialog;
        radar_dialog(unit, msg_build);
    }
    frame_pixels frame() {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        frame_pixels f = read_frame();
        static int frames = 0;
        if (const char* dump = std::getenv("RADAR_DUMP"); dump && ++frames == std::atoi(dump)) {
            QImage img(f.w, f.h, QImage::Format_ARGB32);
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x)
                    img.setPixel(x, y, f.at(x, y) | 0xFF000000u);
            img.save("/tmp/radar_dump.png");
        }
        return f;
    }
    // The pixel under a point of the window's units.
    uint32_t at(const frame_pixels& f, float ux, float uy) const {
        const mat4& m = unit->world;
        return f.gui(ux * m.m[0][0] + uy * m.m[1][0] + m.m[3][0], ux * m.m[0][1] + uy * m.m[1][1] + m.m[3][1]);
    }
    int count(const frame_pixels& f, float x1, float y1, float x2, float y2, bool (*test)(uint32_t)) const {
        int n = 0;
        for (float y = y1; y <= y2; y += 1.0f / 240.0f)
            for (float x = x1; x <= x2; x += 1.0f / 320.0f)
                n += test(at(f, x, y)) ? 1 : 0;
        return n;
    }
    // Bright crossings along the ray from the centre at 45 degrees up-right,
    // in fractions of the half sizes (rings are ellipses of those radii).
    int crossings(const frame_pixels& f) const {
        const radar_state_record& s = radar_state;
        const float hx = (s.x2 - s.x1) / 2, hy = (s.y2 - s.y1) / 2;
        int runs = 0;
        bool in = false;
        for (float r = 0.08f; r < 1.25f; r += 0.001f) {
            // A pixel or one of its neighbours: a one-pixel line drawn
            // diagonally is a staircase a ray can slip through.
            const float ux = s.centre_x + r * hx * 0.7071f, uy = s.centre_y + r * hy * 0.7071f;
            bool b = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    b = b || bright(at(f, ux + dx / 320.0f, uy + dy / 240.0f));
            if (b && !in)
                ++runs;
            in = b;
        }
        return runs;
    }
};

}  // namespace

TEST_F(RadarRender, FiveRingsAtTheStartRangeAndNoneWithTheVrm) {
    frame_pixels f = frame();
    EXPECT_EQ(radar_state.drawn, 1);
    EXPECT_EQ(crossings(f), 5);
    // Range 2.0 nm: rings every 0.5 nm, four of them.
    radar_state.range_index = 5;
    radar_state.range = 2.0f;
    radar_state.ring_spacing = 0.5f;
    f = frame();
    EXPECT_EQ(crossings(f), 4);
    // The VRM at half the range: its one circle and no rings.
    radar_state.vrm_on = 1;
    radar_state.vrm_radius = 1.0f;
    f = frame();
    EXPECT_EQ(crossings(f), 1);
}

TEST_F(RadarRender, TargetsCourseVectorsAndTheAcquiredBox) {
    radar_state.range_index = 5;
    radar_state.range = 2.0f;
    radar_state.ring_spacing = 0.5f;
    radar_state.vrm_on = 1;  // no rings to confuse the reads
    radar_state.vrm_radius = 5.0f;
    add_boat_at(135.0f * pi / 180.0f, 1852.0f);
    world.boats[0].heading = pi;  // south: the course vector points down
    float x = 0, y = 0;
    screen_point(radar_state, world.boats[0].x, world.boats[0].z, &x, &y);
    frame_pixels f = frame();
    // The circle of radius 0.02 round the point, its centre dark.
    EXPECT_GT(count(f, x - 0.03f, y - 0.03f, x + 0.03f, y + 0.03f, bright), 20);
    EXPECT_FALSE(bright(at(f, x + 0.005f, y + 0.01f)));
    EXPECT_GT(count(f, x - 0.007f, y - 0.09f, x + 0.007f, y - 0.03f, bright), 10);  // vector down
    EXPECT_EQ(count(f, x - 0.007f, y + 0.03f, x + 0.007f, y + 0.09f, bright), 0);
    // Nothing where the point would be north-west.
    EXPECT_EQ(count(f, 2 * radar_state.centre_x - x - 0.03f, 2 * radar_state.centre_y - y - 0.03f,
                    2 * radar_state.centre_x - x + 0.03f, 2 * radar_state.centre_y - y + 0.03f, bright),
              0);
    // Acquired: a box and the data column's label box on the right.
    const float box_x = radar_state.x2 - 0.15f, box_y = 0.33f;
    const uint32_t before = at(f, box_x, box_y);
    radar_state.acquired = 1;
    f = frame();
    EXPECT_NE(at(f, box_x, box_y), before);
    EXPECT_GT(count(f, radar_state.x2 - 0.25f, radar_state.y2 - 0.64f, radar_state.x2 - 0.03f,
                    radar_state.y2 - 0.08f, bright), 100);  // the column's text
    // The boat leaves: the draw clears the target.
    world.boats.clear();
    f = frame();
    EXPECT_EQ(radar_state.acquired, 0);
    EXPECT_EQ(count(f, x - 0.03f, y - 0.03f, x + 0.03f, y + 0.03f, bright), 0);
}

TEST_F(RadarRender, TracksShowWhileATargetIsAcquiredAndNotAtSpeedZero) {
    // A boat sailing east along the centre row, 1 km south of the centre:
    // 40 track points of 25 m (a quarter cell).
    radar_test::fake_boat& b = add_boat_at(pi, 1000.0f);
    b.heading = pi / 2;
    b.speed = 5.0f;
    const float row = 512.0f - 1000.0f / world.cell, column = 512.0f;
    for (int i = 0; i <= 40; ++i)
        b.track.push_back(track_point{column - 10.0f + 0.25f * i, row, 0, 0xFF00C000u});
    b.track_count = 40;
    auto track_pixels = [&](const frame_pixels& f) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        screen_point(radar_state, -900.0f, -1000.0f, &x1, &y1);
        screen_point(radar_state, -100.0f, -1000.0f, &x2, &y2);
        return count(f, x1, y1 - 0.01f, x2, y2 + 0.01f, green);
    };
    EXPECT_EQ(track_pixels(frame()), 0);  // nothing acquired
    radar_state.acquired = 1;
    EXPECT_GT(track_pixels(frame()), 40);
    world.boats[0].speed = 0.0f;
    EXPECT_EQ(track_pixels(frame()), 0);
    // MOB alone shows them too.
    world.boats[0].speed = 5.0f;
    radar_state.acquired = 0;
    radar_state.mob_on = 1;
    radar_state.mob_x = gps_state.x;
    radar_state.mob_z = gps_state.z;
    EXPECT_GT(track_pixels(frame()), 40);
}

TEST_F(RadarRender, OffCentreShowsTheOwnShipCrossAndItsMark) {
    const float tx1 = radar_state.x1 + 0.79f, tx2 = radar_state.x1 + 1.0f;
    const float ty1 = radar_state.y1 + 0.11f, ty2 = radar_state.y1 + 0.21f;
    radar_state.vrm_on = 1;
    radar_state.vrm_radius = 5.0f;
    frame_pixels f = frame();
    EXPECT_EQ(count(f, tx1, ty1, tx2, ty2, bright), 0);
    // The centre 0.5 nm north of the own ship: the own ship's cross below.
    radar_state.offset_z = 926.0f;
    f = frame();
    EXPECT_GT(count(f, tx1, ty1, tx2, ty2, bright), 20);  // "OFF-C"
    const float oy = radar_state.centre_y - 0.5f * (radar_state.y2 - radar_state.y1) / 2;
    EXPECT_GT(count(f, radar_state.centre_x - 0.035f, oy - 0.005f, radar_state.centre_x + 0.035f, oy + 0.005f,
                    bright),
              10);
}

namespace {
gui_window* radar_window() {
    for (int32_t i = 1; i <= gui_root.child_count; ++i)
        if (gui_window* c = gui_root.window_at(i); c && c->handler == radar_dialog)
            return c;
    return nullptr;
}
}  // namespace

TEST_F(RadarRender, TheMenuBarsRadarButtonAndTheViewMenuOpenIt) {
    gui_root.clear();
    gui_root.set_handler(menu_bar_dialog);
    gui_rect* button = gui_root.state[2].rect;  // the third strip button, "Radar"
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(menu_bar_hint(2), "Radar");
    auto click = [&] {
        gui_root.clicked_rect_number = gui_root.rect_number(button);
        menu_bar_dialog(&gui_root, msg_click);
    };
    click();
    gui_window* opened = radar_window();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->visible);
    click();
    EXPECT_FALSE(opened->visible);
    // View > Radar brings it back.
    gui_window* view = nullptr;
    for (int32_t i = 1; i <= gui_root.child_count; ++i)
        if (gui_window* c = gui_root.window_at(i); c && c->handler == view_menu)
            view = c;
    ASSERT_NE(view, nullptr);
    int32_t item = 0;
    for (int32_t i = 1; i <= view->rect_count; ++i)
        if (gui_rect* r = view->rect_at(i); r->text && std::string(r->text) == "Radar")
            item = i;
    ASSERT_NE(item, 0);
    view->clicked_rect_number = item;
    gui_send(view, msg_click);
    ASSERT_EQ(radar_window(), opened);
    EXPECT_TRUE(opened->visible);
    gui_root.clear();
    gui_root.handler = nullptr;
}
