// The heading tape: its lines and labels as built for a heading, and the
// tape drawn on the program's device (offscreen, llvmpipe).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/heading_tape.h"
#include "tests/gui/gui_frame.h"

using namespace gui_test;

namespace {

constexpr float rad = 1.0f / 57.29578f;
constexpr float cx = 0.3f, cy = -0.2f, size = 0.8f, s = size / 2.0f;
constexpr uint32_t colour = 0xFF10E020u;

struct tape {
    heading_tape_shape shape;
    explicit tape(float heading) { build_heading_tape(&shape, cx, cy, colour, size, heading); }
    // The centre x of the label with this text, NaN when there is none.
    float label_x(const char* text) const {
        for (int i = 0; i < shape.label_count; ++i)
            if (std::string(shape.labels[i].text) == text)
                return (shape.labels[i].x1 + shape.labels[i].x2) / 2.0f;
        return std::numeric_limits<float>::quiet_NaN();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (int i = 0; i < shape.label_count; ++i)
            t.push_back(shape.labels[i].text);
        return t;
    }
    // The x of every line whose top lies at y0 + top x s.
    std::vector<float> ticks(float top) const {
        std::vector<float> x;
        const float y0 = cy - 0.2f * s;
        for (int i = 0; i + 1 < shape.vertex_count; i += 2)
            if (std::fabs(shape.vertices[i + 1].y - (y0 + top * s)) < 1e-5f)
                x.push_back(shape.vertices[i].x);
        return x;
    }
    bool has_tick_at(float top, float x) const {
        for (float t : ticks(top))
            if (std::fabs(t - x) < 1e-4f)
                return true;
        return false;
    }
};

}  // namespace

TEST(HeadingTape, TheMarkStandsOnTheHeading) {
    struct label_case {
        float heading;
        const char* text;
        float offset;  // from the centre, in s
    };
    const label_case cases[] = {
        {0.0f, "000", 0.0f},         {0.0f, "350", -0.16f},        {0.0f, "010", 0.16f},
        {355.0f * rad, "350", -0.08f}, {355.0f * rad, "000", 0.08f}, {-90.0f * rad, "270", 0.0f},
        {-1.5708f, "270", 0.0f},     {6.196f, "000", 0.08f},       {45.0f * rad, "040", -0.08f},
        {45.0f * rad, "050", 0.08f}, {(720.0f + 100.0f) * rad, "100", 0.0f},
        {(-720.0f + 100.0f) * rad, "100", 0.0f},
    };
    for (const label_case& c : cases) {
        const tape t(c.heading);
        EXPECT_NEAR(t.label_x(c.text), cx + c.offset * s, 2e-3f * s) << c.heading << " " << c.text;
        // A long tick stands over each label.
        EXPECT_TRUE(t.has_tick_at(0.15f, t.label_x(c.text))) << c.heading << " " << c.text;
    }
}

TEST(HeadingTape, LinesAndLabelsOfHeadingZero) {
    const tape t(0.0f);
    EXPECT_EQ(t.texts(), (std::vector<std::string>{"350", "000", "010"}));
    const float y0 = cy - 0.2f * s;
    for (int i = 0; i < t.shape.label_count; ++i) {
        const heading_tape_label& l = t.shape.labels[i];
        EXPECT_NEAR(l.x2 - l.x1, 0.1f * s, 1e-5f);
        EXPECT_NEAR(l.y1, y0, 1e-6f);
        EXPECT_NEAR(l.y2, y0 + 0.1f * s, 1e-6f);
    }
    // Long ticks at the three labels; short ticks every 5 degrees from 7.5
    // degrees left of the centre; the centre mark.
    EXPECT_EQ(t.ticks(0.15f).size(), 3u);
    const std::vector<float> shorts = t.ticks(0.13f);
    ASSERT_EQ(shorts.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(shorts[i], cx + (-10.0f + 5.0f * i) * 0.016f * s, 1e-5f);
    ASSERT_EQ(t.shape.vertex_count, 2 * (3 + 5 + 1));
    const gui_vertex* mark = t.shape.vertices + t.shape.vertex_count - 2;
    EXPECT_FLOAT_EQ(mark[0].x, cx);
    EXPECT_FLOAT_EQ(mark[1].x, cx);
    EXPECT_NEAR(mark[0].y, y0, 1e-6f);
    EXPECT_NEAR(mark[1].y, y0 + 0.18f * s, 1e-6f);
    for (int i = 0; i < t.shape.vertex_count; ++i) {
        EXPECT_EQ(t.shape.vertices[i].colour, colour);
        EXPECT_EQ(t.shape.vertices[i].z, 0.0f);
    }
    // Ticks start on the labels' tops.
    for (int i = 0; i + 1 < t.shape.vertex_count - 2; i += 2)
        EXPECT_NEAR(t.shape.vertices[i].y, y0 + 0.1f * s, 1e-6f);
}

TEST(HeadingTape, TicksOnTheEdgesAreDrawnAndNoneOutside) {
    // 12.5 degrees: 000 on the left edge, a short tick on the right edge.
    const tape t(12.5f * rad);
    EXPECT_EQ(t.texts(), (std::vector<std::string>{"000", "010", "020"}));
    EXPECT_NEAR(t.label_x("000"), cx - 0.2f * s, 1e-4f);
    EXPECT_TRUE(t.has_tick_at(0.15f, cx - 0.2f * s));
    EXPECT_TRUE(t.has_tick_at(0.13f, cx + 0.2f * s));
    // 347.5 degrees: 000 on the right edge.
    const tape r(347.5f * rad);
    EXPECT_EQ(r.texts(), (std::vector<std::string>{"340", "350", "000"}));
    EXPECT_NEAR(r.label_x("000"), cx + 0.2f * s, 1e-4f);
    for (float h = -400.0f; h <= 400.0f; h += 0.37f) {
        const tape a(h * rad);
        for (int i = 0; i < a.shape.vertex_count; ++i) {
            EXPECT_GE(a.shape.vertices[i].x, cx - 0.2f * s - 1e-4f) << h;
            EXPECT_LE(a.shape.vertices[i].x, cx + 0.2f * s + 1e-4f) << h;
        }
        EXPECT_GE(a.shape.label_count, 2) << h;
        EXPECT_LE(a.shape.label_count, 3) << h;
        for (int i = 0; i < a.shape.label_count; ++i)
            EXPECT_EQ(a.shape.labels[i].value % 10, 0) << h;
    }
}

TEST(HeadingTape, BadHeadingsReturnAtOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float h : {nan, inf, -inf}) {
        const tape t(h);
        EXPECT_EQ(t.shape.label_count, 0);
        ASSERT_EQ(t.shape.vertex_count, 2);  // the centre mark alone
        EXPECT_FLOAT_EQ(t.shape.vertices[0].x, cx);
    }
    // Huge headings are brought into range in one step and draw a tape.
    for (float h : {1e30f, -1e30f, 3e38f, 1e7f}) {
        const tape t(h);
        EXPECT_GE(t.shape.label_count, 2) << h;
        for (int i = 0; i < t.shape.label_count; ++i) {
            EXPECT_GE(t.shape.labels[i].value, 0);
            EXPECT_LE(t.shape.labels[i].value, 350);
        }
    }
    // The same place on the tape a whole number of turns apart.
    const tape a(0.3f), b(0.3f + 6.2831853f * 5.0f);
    EXPECT_EQ(a.texts(), b.texts());
    EXPECT_NEAR(a.shape.vertices[0].x, b.shape.vertices[0].x, 1e-4f);
}

TEST(HeadingTape, DrawnOnTheDevice) {
    ASSERT_TRUE(open_gui_device(640, 480));
    begin_2d(0xFF000000);
    // A large tape in the GUI's 2D space: s = 1, heading 0.
    draw_heading_tape(0.0f, 0.0f, 0xFFFFFFFFu, 2.0f, 1, 0.0f);
    const frame_pixels f = read_frame();
    auto lit = [&](float x1, float y1, float x2, float y2) {
        int c = 0;
        for (int y = f.gui_y(y2); y <= f.gui_y(y1); ++y)
            for (int x = f.gui_x(x1); x <= f.gui_x(x2); ++x)
                c += near_rgb(f.at(x, y), 255, 255, 255, 60) ? 1 : 0;
        return c;
    };
    const float y0 = -0.2f;
    // The centre mark above the labels' tops (nothing else there), the long
    // ticks at +-0.16, no line between the short and long ticks' tops.
    EXPECT_GT(lit(-0.01f, y0 + 0.152f, 0.01f, y0 + 0.178f), 3);
    EXPECT_GT(lit(0.15f, y0 + 0.133f, 0.17f, y0 + 0.148f), 1);
    EXPECT_GT(lit(-0.17f, y0 + 0.133f, -0.15f, y0 + 0.148f), 1);
    EXPECT_EQ(lit(0.07f, y0 + 0.137f, 0.09f, y0 + 0.148f), 0);
    // A short tick at 5 degrees, 0.08 to the right.
    EXPECT_GT(lit(0.07f, y0 + 0.105f, 0.09f, y0 + 0.125f), 1);
    // Label ink in the boxes below (000 at the mark, 350 and 010 beside).
    EXPECT_GT(lit(-0.05f, y0, 0.05f, y0 + 0.1f), 10);
    EXPECT_GT(lit(0.11f, y0, 0.21f, y0 + 0.1f), 10);
    EXPECT_GT(lit(-0.21f, y0, -0.11f, y0 + 0.1f), 10);
    // Nothing beyond the tape's ends.
    EXPECT_EQ(lit(0.24f, y0, 0.5f, y0 + 0.2f), 0);
    EXPECT_EQ(lit(-0.5f, y0, -0.24f, y0 + 0.2f), 0);
    close_gui_device();
}
