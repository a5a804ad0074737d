// The echo sounder: its colour ramp, range fitting and depth marks, the
// chart column written into memory with a generator of the test's own, and
// the window on the program's device (offscreen, llvmpipe): when columns are
// written, the uploaded chart, the drawn window, LOCK, ZOOM and the slider.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/clock.h"
#include "gui/gui.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/panel.h"
#include "platform/gfx.h"
#include "tests/gui/gui_frame.h"
#include "windows/menu_bar.h"

using namespace gui_test;

namespace {

constexpr int n = echo_chart_size;

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

std::vector<uint16_t> ramp() {
    std::vector<uint16_t> r(echo_ramp_size);
    echo_build_ramp(r.data());
    return r;
}

// Generators of the test: a constant, and a counter of the calls.
int generator_calls = 0;
int always_one() {
    ++generator_calls;
    return 9;  // & 7 = 1
}
int always_seven() {
    ++generator_calls;
    return 0x7FFF;  // & 7 = 7
}

uint16_t at(const std::vector<uint16_t>& px, int row, int column) {
    return px[static_cast<size_t>(row) * n + column];
}

}  // namespace

TEST(EchoSounder, RampRunsFromDarkGreyThroughYellowToDarkRed) {
    const std::vector<uint16_t> r = ramp();
    EXPECT_EQ(r[0], 0x39E7);
    EXPECT_EQ(r[1], 0xFFE0);
    EXPECT_EQ(r[32], rgb565(24, 32, 0));
    EXPECT_EQ(r[63], rgb565(16, 1, 0));
    for (int j = 2; j < echo_ramp_size; ++j) {
        EXPECT_LE(r[j] >> 11, r[j - 1] >> 11) << j;                  // red fades
        EXPECT_EQ((r[j] >> 5) & 63, ((r[j - 1] >> 5) & 63) - 1) << j;  // green falls by one
        EXPECT_EQ(r[j] & 31, 0) << j;
    }
}

TEST(EchoSounder, RangeFitAndDepthMarks) {
    struct fit_case {
        float depth;
        float range;        // metres, 1 / scale
        int32_t step;       // metres between marks
        int32_t last_mark;  // metres, 0: no mark
    };
    const fit_case cases[] = {
        {8.0f, 10.0f, 1, 9},       // no listed step, 2 x 0.1 is not below 0.2
        {80.0f, 100.0f, 10, 90},   // 20 x 0.01 is not below 0.2
        {0.5f, 1.0f, 1, 0},        // held at 1 m
        {-3.0f, 1.0f, 1, 0},       // below the bed
        {0.0f, 1.0f, 1, 0},
        {12.0f, 15.0f, 2, 14},
        {400.0f, 500.0f, 50, 450},
        {5000.0f, 6250.0f, 1000, 6000},
    };
    for (const fit_case& c : cases) {
        const float scale = echo_fit_depth_scale(c.depth);
        EXPECT_NEAR(1.0f / scale, c.range, c.range * 1e-5f) << c.depth;
        const int32_t step = echo_mark_step(scale);
        EXPECT_EQ(step, c.step) << c.depth;
        const int32_t count = echo_mark_count(scale, step);
        EXPECT_EQ((count - 1) * step, c.last_mark) << c.depth;
    }
    // Not a number: the 1 m range.
    EXPECT_EQ(echo_fit_depth_scale(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    // Ranges beyond the listed steps keep the largest, with a bounded count.
    EXPECT_EQ(echo_mark_step(1e-7f), 5000);
    EXPECT_LE(echo_mark_count(1e-7f, 5000), 100);
    EXPECT_EQ(echo_mark_count(0.0f, 5), 0);
    EXPECT_EQ(echo_mark_count(std::numeric_limits<float>::quiet_NaN(), 5), 0);
}

TEST(EchoSounder, ColumnWriterScrollsAndWritesWaterBedAndDots) {
    const std::vector<uint16_t> r = ramp();
    struct column_case {
        float depth;
        int first_bed_row;
    };
    // b = depth x scale x 127 with the fitted scale.
    const column_case cases[] = {
        {80.0f, 102},  // b = 101.6
        {8.0f, 102},
        {0.5f, 64},    // b = 63.5: rows 0-63 water
        {-2.0f, 0},    // below the bed: all of it bed
    };
    for (const column_case& c : cases) {
        std::vector<uint16_t> px(static_cast<size_t>(n) * n);
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col)
                px[static_cast<size_t>(row) * n + col] = static_cast<uint16_t>(col * 3 + row);
        const float b = c.depth * echo_fit_depth_scale(c.depth) * 127.0f;
        generator_calls = 0;
        echo_write_column(px.data(), r.data(), b, nullptr, 0, always_one);
        // Every row moved one pixel to the left.
        bool scrolled = true;
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n - 1; ++col)
                scrolled = scrolled && at(px, row, col) == static_cast<uint16_t>((col + 1) * 3 + row);
        EXPECT_TRUE(scrolled) << c.depth;
        for (int row = 0; row < c.first_bed_row; ++row)
            ASSERT_EQ(at(px, row, n - 1), echo_water_colour) << c.depth << " row " << row;
        // The bed: entry 0, then one entry further per row (the generator
        // gives 1), drawn once per bed row.
        for (int row = c.first_bed_row; row < n; ++row)
            ASSERT_EQ(at(px, row, n - 1), r[std::min(row - c.first_bed_row, 63)]) << c.depth << " row " << row;
        EXPECT_EQ(generator_calls, n - c.first_bed_row) << c.depth;
    }

    // Steps of 7 reach the last entry after nine rows and stay there.
    std::vector<uint16_t> px(static_cast<size_t>(n) * n);
    echo_write_column(px.data(), r.data(), 100.0f, nullptr, 0, always_seven);
    EXPECT_EQ(at(px, 100, n - 1), r[0]);
    EXPECT_EQ(at(px, 101, n - 1), r[7]);
    EXPECT_EQ(at(px, 108, n - 1), r[56]);
    EXPECT_EQ(at(px, 109, n - 1), r[63]);
    EXPECT_EQ(at(px, 127, n - 1), r[63]);

    // Dots: rows of 0 < p < 128 only, at the whole part of p.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float dots[] = {0.0f, 128.0f, 50.5f, 127.99f, -0.5f, nan, 3.0f};
    echo_write_column(px.data(), r.data(), 100.0f, dots, 7, always_one);
    std::vector<int> dark;
    for (int row = 0; row < n; ++row)
        if (at(px, row, n - 1) == echo_dark_grey)
            dark.push_back(row);
    EXPECT_EQ(dark, (std::vector<int>{3, 50, 100, 127}));  // 100: the bed's first row
    EXPECT_EQ(at(px, 0, n - 1), echo_water_colour);
}

// ---- the window on the device ----------------------------------------------------------

namespace {

class fake_world final : public echo_world {
public:
    float x = 0, y = 0, z = 0;
    bool has_land = true;
    float bed = -80.0f;
    std::vector<float> targets;
    int elevation_reads = 0;
    void own_position(float* ox, float* oy, float* oz) override {
        *ox = x;
        *oy = y;
        *oz = z;
    }
    bool elevation(float, float, float* h) override {
        ++elevation_reads;
        if (!has_land)
            return false;
        *h = bed;
        return true;
    }
    int32_t surface_heights(float* h, int32_t capacity) override {
        const int32_t count = std::min(static_cast<int32_t>(targets.size()), capacity);
        std::copy(targets.begin(), targets.begin() + count, h);
        return count;
    }
};

struct EchoWindow : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(640, 480)); }
    static void TearDownTestSuite() {
        release_echo_chart();
        gui_root.clear();
        close_gui_device();
    }
    fake_world world;
    gui_window* w = nullptr;

    void SetUp() override {
        release_echo_chart();
        echo_state = echo_sounder_state{};
        echo_link = &world;
        smoothed_step = 0.1f;
        tick_ms = 100000;
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
        gui_root.framed = 1;
        gui_root.alpha = 255;
        w = gui_root.add_window();
        w->handler = echo_sounder_dialog;
        echo_sounder_dialog(w, msg_build);
    }
    void TearDown() override { echo_link = nullptr; }

    static frame_pixels frame() {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF204060, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        return read_frame();
    }
    // Draws the window (which asks for a column) and lets a column be
    // written 21 ms later.
    void draw_and_update() {
        frame();
        tick_ms += 21;
        update_echo_chart();
    }
    gui_rect* button(const char* text) const {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (gui_rect* r = w->rect_at(i); r && r->text && std::string(r->text) == text)
                return r;
        return nullptr;
    }
    gui_window* slider() const { return w->find_window_by_style(style_vertical_slider); }
    // The toolkit's release of a button: a latching one flips first.
    void click(gui_rect* r) {
        ASSERT_NE(r, nullptr);
        if (r->flag(flag_latches))
            r->set_flag(flag_on, !r->flag(flag_on));
        w->clicked_rect_number = w->rect_number(r);
        gui_send(w, msg_click);
        w->clicked_rect_number = 0;
    }
    void move_slider(int32_t value) {
        gui_window* s = slider();
        ASSERT_NE(s, nullptr);
        s->set_slider_value(value);
        w->clicked_child_number = w->child_number(s);
        gui_send(w, msg_child_dragged);
        w->clicked_child_number = 0;
    }
    static uint16_t newest(int row) { return echo_state.pixels[static_cast<size_t>(row) * n + (n - 1)]; }
    // The chart's lowest row (the bed at 80 m in the 100 m range) in a
    // column.
    static uint16_t bottom(int column) { return echo_state.pixels[static_cast<size_t>(n - 1) * n + column]; }
};

int count_near(const frame_pixels& f, float x1, float y1, float x2, float y2, bool (*test)(uint32_t)) {
    int c = 0;
    for (int y = f.gui_y(y2); y <= f.gui_y(y1); ++y)
        for (int x = f.gui_x(x1); x <= f.gui_x(x2); ++x)
            c += test(f.at(x, y)) ? 1 : 0;
    return c;
}
bool white(uint32_t c) { return near_rgb(c, 255, 255, 255, 12); }
bool black_ink(uint32_t c) { return channel(c, 16) < 60 && channel(c, 8) < 60 && channel(c, 0) < 60; }
// The bed's band: red well above blue.
bool warm(uint32_t c) { return channel(c, 16) > 110 && channel(c, 0) < 60; }

}  // namespace

TEST_F(EchoWindow, BuildLaysOutTheWindowAndFitsTheRange) {
    ASSERT_NE(w->find_rect_by_kind(kind_caption), nullptr);
    EXPECT_STREQ(w->find_rect_by_kind(kind_caption)->text, "ECHO SOUND 70");
    const gui_rect* chart = w->find_rect_by_kind(kind_picture_frame);
    ASSERT_NE(chart, nullptr);
    EXPECT_FLOAT_EQ(chart->x1, -0.69f);
    EXPECT_FLOAT_EQ(chart->y2, 0.65f);
    ASSERT_NE(button("ZOOM"), nullptr);
    ASSERT_NE(button("LOCK"), nullptr);
    EXPECT_EQ(button("ZOOM")->kind, kind_picture_button);
    EXPECT_NE(button("ZOOM")->skin, nullptr);
    EXPECT_TRUE(button("LOCK")->flag(flag_latches));
    EXPECT_FALSE(button("ZOOM")->flag(flag_latches));
    ASSERT_NE(button("DEPTH"), nullptr);
    EXPECT_EQ(button("DEPTH")->kind, kind_label);
    EXPECT_TRUE(w->custom_draw);
    // 80 m of water: a 100 m range, the slider at half of it.
    EXPECT_FLOAT_EQ(echo_state.bottom_height, -80.0f);
    EXPECT_NEAR(echo_state.depth_scale, 0.01f, 1e-7f);
    ASSERT_NE(slider(), nullptr);
    EXPECT_EQ(slider()->get_slider_value(), 50);
    // No column before a draw asks for one.
    tick_ms += 1000;
    update_echo_chart();
    EXPECT_EQ(echo_state.chart, nullptr);
}

TEST_F(EchoWindow, ColumnsOnlyAfterADrawAndAtMostEvery20ms) {
    draw_and_update();
    ASSERT_NE(echo_state.chart, nullptr);
    EXPECT_EQ(echo_state.update_request, 0);
    // One column (its bed at the bottom); the rest of the chart is still
    // the open water it started as.
    EXPECT_EQ(newest(0), echo_water_colour);
    EXPECT_NE(newest(127), echo_water_colour);
    EXPECT_EQ(bottom(n - 2), echo_water_colour);
    // Asked again, but only 20 ms later: nothing; 21 ms: the next column.
    frame();
    tick_ms += 20;
    update_echo_chart();
    EXPECT_EQ(bottom(n - 2), echo_water_colour);
    EXPECT_EQ(echo_state.update_request, 1);
    tick_ms += 1;
    update_echo_chart();
    EXPECT_NE(bottom(n - 2), echo_water_colour);
    // Not drawn since: time alone writes nothing.
    tick_ms += 500;
    update_echo_chart();
    EXPECT_EQ(bottom(n - 3), echo_water_colour);
}

TEST_F(EchoWindow, TheDepthReadsFromTheFirstColumnOn) {
    // One sounding only: the chart is water but for its newest column, and
    // the depth stands in black on it.
    draw_and_update();
    ASSERT_NE(echo_state.chart, nullptr);
    const frame_pixels f = frame();
    // Water across the upper chart, the text box included ...
    EXPECT_GT(count_near(f, -0.6f, 0.0f, 0.3f, 0.3f, white), 5000);
    const int box_white = count_near(f, -0.64f, 0.4f, -0.09f, 0.65f, white);
    const int box_ink = count_near(f, -0.64f, 0.4f, -0.09f, 0.65f, black_ink);
    // ... and "80.0 m" in black on it: ink, on mostly white.
    EXPECT_GT(box_ink, 150);
    EXPECT_GT(box_white, 2 * box_ink);
    // The one column written stands at the chart's right edge only: none of
    // its bed shows at the left edge, where the texture meets its other end.
    EXPECT_GT(count_near(f, 0.442f, -0.63f, 0.449f, -0.42f, warm), 10);
    EXPECT_EQ(count_near(f, -0.686f, -0.63f, -0.683f, -0.42f, [](uint32_t c) { return !white(c); }), 0);
}

TEST_F(EchoWindow, TheChartShowsWaterBedAndEchoesAndTheDepth) {
    world.targets = {-20.0f, 5.0f};  // a fish 20 m down; one above the water line
    for (int i = 0; i < n + 2; ++i)
        draw_and_update();
    // 80 m in a 100 m range: the bed from row 102 (b = 101.6).
    EXPECT_EQ(newest(101), echo_water_colour);
    EXPECT_EQ(newest(102), echo_dark_grey);
    EXPECT_NE(newest(127), echo_water_colour);
    // The fish at row 25.4; nothing for the target above the water line.
    EXPECT_EQ(newest(25), echo_dark_grey);
    EXPECT_EQ(newest(0), echo_water_colour);
    // The texture holds the same picture.
    std::vector<uint32_t> argb;
    ASSERT_TRUE(echo_state.chart->read_argb(0, argb));
    ASSERT_EQ(argb.size(), static_cast<size_t>(n) * n);
    EXPECT_TRUE(near_rgb(argb[101 * n + 127], 255, 255, 255, 8));
    EXPECT_TRUE(near_rgb(argb[102 * n + 127], 57, 61, 57, 8));
    EXPECT_TRUE(near_rgb(argb[102 * n + 5], 57, 61, 57, 8));

    const frame_pixels f = frame();
    if (const char* dump = std::getenv("ECHO_DUMP")) {
        QImage img(f.w, f.h, QImage::Format_ARGB32);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                img.setPixel(x, y, f.at(x, y) | 0xFF000000u);
        img.save(dump);
    }
    // Water in the upper chart (right of the depth text, left of the scale),
    // the bed's warm band in the lowest fifth.
    EXPECT_GT(count_near(f, -0.05f, 0.0f, 0.3f, 0.3f, white), 3000);
    EXPECT_GT(count_near(f, -0.6f, -0.63f, 0.3f, -0.42f, warm), 3000);
    EXPECT_EQ(count_near(f, -0.6f, -0.63f, 0.3f, -0.42f, white), 0);
    // "80.0 m" in black in the top-left box, the scale's figures beside
    // the line at the right edge.
    EXPECT_GT(count_near(f, -0.64f, 0.4f, -0.09f, 0.65f, black_ink), 150);
    EXPECT_GT(count_near(f, 0.28f, 0.3f, 0.36f, 0.6f, black_ink), 20);
}

TEST_F(EchoWindow, LockFreezesTheChartAndZoomRefitsAndFreesIt) {
    draw_and_update();
    ASSERT_NE(echo_state.chart, nullptr);
    move_slider(10);  // a 20 m range
    EXPECT_NEAR(1.0f / echo_state.depth_scale, 20.0f, 1e-3f);
    click(button("LOCK"));
    EXPECT_TRUE(button("LOCK")->flag(flag_on));
    const std::vector<uint16_t> before(echo_state.pixels, echo_state.pixels + n * n);
    for (int i = 0; i < 3; ++i)
        draw_and_update();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), echo_state.pixels));
    EXPECT_EQ(echo_state.update_request, 0);

    // ZOOM fits the 80 m again (100 m, the slider at 50) and frees LOCK.
    click(button("ZOOM"));
    EXPECT_FALSE(button("LOCK")->flag(flag_on));
    EXPECT_NEAR(1.0f / echo_state.depth_scale, 100.0f, 1e-2f);
    EXPECT_EQ(slider()->get_slider_value(), 50);
    draw_and_update();
    EXPECT_FALSE(std::equal(before.begin(), before.end(), echo_state.pixels));
    EXPECT_EQ(newest(101), echo_water_colour);
    EXPECT_EQ(newest(102), echo_dark_grey);
    // LOCK pressed twice: latched, then free again.
    click(button("LOCK"));
    click(button("LOCK"));
    EXPECT_FALSE(button("LOCK")->flag(flag_on));
    frame();
    EXPECT_EQ(echo_state.update_request, 1);
}

TEST_F(EchoWindow, TheSliderSetsHalfTheRangeAtLeast2Point5AndFreesLock) {
    click(button("LOCK"));
    move_slider(1);
    EXPECT_NEAR(1.0f / echo_state.depth_scale, 5.0f, 1e-4f);
    EXPECT_FALSE(button("LOCK")->flag(flag_on));
    move_slider(0);
    EXPECT_NEAR(1.0f / echo_state.depth_scale, 5.0f, 1e-4f);
    move_slider(200);
    EXPECT_NEAR(1.0f / echo_state.depth_scale, 400.0f, 1e-2f);
    // 80 m in 400 m: the bed at row 25.4.
    draw_and_update();
    EXPECT_EQ(newest(25), echo_water_colour);
    EXPECT_EQ(newest(26), echo_dark_grey);
}

TEST_F(EchoWindow, TheFirstReadingFitsTheRangeAndNoLandKeepsTheLastBottom) {
    // Opened before any reading (no land yet): the bottom stays 0 and the
    // first column's reading fits the range.
    echo_state = echo_sounder_state{};
    world.has_land = false;
    echo_sounder_dialog(w, msg_build);
    EXPECT_EQ(echo_state.bottom_height, 0.0f);
    EXPECT_EQ(echo_state.depth_scale, 1.0f);
    world.has_land = true;
    world.bed = -8.0f;
    draw_and_update();
    EXPECT_FLOAT_EQ(echo_state.bottom_height, -8.0f);
    EXPECT_NEAR(1.0f / echo_state.depth_scale, 10.0f, 1e-4f);
    // Later readings keep the range; a lost land keeps the bottom.
    world.bed = -30.0f;
    draw_and_update();
    EXPECT_FLOAT_EQ(echo_state.bottom_height, -30.0f);
    EXPECT_NEAR(1.0f / echo_state.depth_scale, 10.0f, 1e-4f);
    world.has_land = false;
    draw_and_update();
    EXPECT_FLOAT_EQ(echo_state.bottom_height, -30.0f);
    // 30 m of water in a 10 m chart: all of the column is water.
    EXPECT_EQ(newest(127), echo_water_colour);
    // Below the bed (a boat aground in the model): all of it bed.
    world.y = -31.0f;
    draw_and_update();
    EXPECT_EQ(newest(0), echo_dark_grey);
}

TEST_F(EchoWindow, ClosingAndTheReleaseCallFreeTheTexture) {
    draw_and_update();
    ASSERT_NE(echo_state.chart, nullptr);
    // Drawn, then closed before the next update: no new chart after it.
    frame();
    gui_send(w, msg_closed);
    EXPECT_EQ(echo_state.chart, nullptr);
    tick_ms += 100;
    update_echo_chart();
    EXPECT_EQ(echo_state.chart, nullptr);
    // Opened again: a fresh chart of open water with one new column.
    draw_and_update();
    ASSERT_NE(echo_state.chart, nullptr);
    EXPECT_EQ(bottom(n - 2), echo_water_colour);
    EXPECT_NE(bottom(n - 1), echo_water_colour);
    // A mounted screen is never closed: its owner releases the chart.
    release_echo_chart();
    EXPECT_EQ(echo_state.chart, nullptr);
    release_echo_chart();
    EXPECT_EQ(echo_state.chart, nullptr);
    // A cockpit panel with a mounted sounder frees the chart with its
    // screens; one without leaves it alone.
    draw_and_update();
    ASSERT_NE(echo_state.chart, nullptr);
    {
        panel without;
        without.screens[0] = new gui_window;
        without.screens[0]->set_handler(gps_dialog);
        without.screen_count = 1;
        without.release();
        EXPECT_NE(echo_state.chart, nullptr);
        panel with;
        with.screens[0] = new gui_window;
        with.screens[0]->set_handler(echo_sounder_dialog);
        with.screen_count = 1;
        with.release();
        EXPECT_EQ(echo_state.chart, nullptr);
    }
}

TEST_F(EchoWindow, WithoutAWorldTheWindowDrawsAndTheChartStaysValid) {
    echo_link = nullptr;
    echo_sounder_dialog(w, msg_build);
    draw_and_update();
    ASSERT_NE(echo_state.chart, nullptr);
    // The own position at 0 over the bottom read before: 80 m.
    EXPECT_EQ(newest(101), echo_water_colour);
    EXPECT_EQ(newest(102), echo_dark_grey);
}

TEST_F(EchoWindow, TheMenuBarsStripButtonAndViewMenuOpenIt) {
    gui_root.clear();
    gui_root.set_handler(menu_bar_dialog);
    auto sounder = [] {
        for (int32_t i = 1; i <= gui_root.child_count; ++i)
            if (gui_window* c = gui_root.window_at(i); c && c->handler == echo_sounder_dialog)
                return c;
        return static_cast<gui_window*>(nullptr);
    };
    gui_rect* strip_button = gui_root.state[3].rect;
    ASSERT_NE(strip_button, nullptr);
    EXPECT_STREQ(menu_bar_hint(3), "Echosound");
    auto click_strip = [&] {
        gui_root.clicked_rect_number = gui_root.rect_number(strip_button);
        menu_bar_dialog(&gui_root, msg_click);
        gui_root.clicked_rect_number = 0;
    };
    click_strip();
    ASSERT_NE(sounder(), nullptr);
    EXPECT_TRUE(sounder()->visible);
    click_strip();
    EXPECT_FALSE(sounder()->visible);
    // View > Echosound shows it again.
    gui_window* view = nullptr;
    for (int32_t i = 1; i <= gui_root.child_count; ++i)
        if (gui_window* c = gui_root.window_at(i); c && c->handler == view_menu)
            view = c;
    ASSERT_NE(view, nullptr);
    int32_t item = 0;
    for (int32_t i = 1; i <= view->rect_count; ++i)
        if (view->rect_at(i)->text && std::string(view->rect_at(i)->text) == "Echosound")
            item = i;
    ASSERT_NE(item, 0);
    view->clicked_rect_number = item;
    view_menu(view, msg_click);
    view->clicked_rect_number = 0;
    EXPECT_TRUE(sounder()->visible);
    gui_root.clear();
    gui_root.handler = nullptr;
}
