// The two drawings, rendered headless into images and checked by pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>

#include "tools/lightplot/drawings.h"

using namespace lightplot;

namespace {

constexpr double pi = 3.14159265358979323846;

const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);

// Whether a pixel within `radius` of (x, y) passes the test.
bool any_near(const QImage& img, int x, int y, int radius, const std::function<bool(QColor)>& test) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < img.width() && py < img.height() && test(img.pixelColor(px, py)))
                return true;
        }
    return false;
}

bool has_near(const QImage& img, int x, int y, const QColor& c, int radius = 2) {
    return any_near(img, x, y, radius, [&](QColor p) { return p.rgb() == c.rgb(); });
}

bool is_grey(QColor c) { return c.red() == c.green() && c.green() == c.blue(); }

// The pixel of a bearing (radians clockwise from north) on a circle of the
// sector picture.
QPoint bearing_pixel(const QImage& img, double bearing, double radius = 0.75) {
    double x = radius * std::sin(bearing), y = radius * std::cos(bearing);
    return {static_cast<int>(std::lround((x + 1) / 2 * img.width())),
            static_cast<int>(std::lround((1 - y) / 2 * img.height()))};
}

QColor at_bearing(const QImage& img, double degrees) {
    QPoint p = bearing_pixel(img, degrees * pi / 180);
    return img.pixelColor(p);
}

beacon sectors_of(std::initializer_list<std::array<float, 4>> rows) {
    beacon b;
    for (const auto& r : rows) {
        ++b.sector_count;
        for (int k = 0; k < 4; ++k)
            b.sectors[b.sector_count][k] = r[k];
    }
    return b;
}

beacon segments_of(std::initializer_list<std::array<float, 2>> rows) {
    beacon b;
    for (const auto& r : rows) {
        ++b.segment_count;
        b.segments[b.segment_count][0] = r[0];
        b.segments[b.segment_count][1] = r[1];
    }
    return b;
}

// Segment picture 500 x 200: 50 px a second on a 10 s line; y 1.5 at the top,
// -0.5 at the bottom, 100 px a unit, so the box (y 0 to 1) spans rows 50..150.
constexpr int seg_w = 500, seg_h = 200, low_row = 130, above_row = 20;

}  // namespace

TEST(SectorDrawing, NoSectorsShowsOnlyTheCross) {
    QImage img(320, 320, QImage::Format_RGB32);
    beacon b;
    draw_sectors(img, b, QString());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_TRUE(is_grey(img.pixelColor(x, y))) << x << "," << y;
    EXPECT_TRUE(has_near(img, 160, 160, Qt::black, 0));
    EXPECT_TRUE(has_near(img, 160 + 90, 160, Qt::black, 1));  // the east axis
    EXPECT_TRUE(has_near(img, 160, 160 - 90, Qt::black, 1));  // the north axis
    EXPECT_EQ(img.pixelColor(300, 300).rgb(), QColor(Qt::white).rgb());
}

TEST(SectorDrawing, ALoneSectorIsItsOwnNextAndCoversEveryBearing) {
    QImage img(320, 320, QImage::Format_RGB32);
    beacon b = sectors_of({{0.5f, 255, 0, 0}});
    draw_sectors(img, b, QStringLiteral("blink1.def"));
    for (double deg = 0; deg < 360; deg += 15) {
        QPoint p = bearing_pixel(img, deg * pi / 180);
        EXPECT_TRUE(has_near(img, p.x(), p.y(), red)) << deg;
    }
}

TEST(SectorDrawing, ASectorRunsClockwiseFromItsBearingToTheNext) {
    QImage img(320, 320, QImage::Format_RGB32);
    // North red, east green, south blue: red covers 0..90, green 90..180 and
    // blue 180..360.
    beacon b = sectors_of({{0, 255, 0, 0}, {static_cast<float>(pi / 2), 0, 255, 0}, {static_cast<float>(pi), 0, 0, 255}});
    draw_sectors(img, b, QString());
    struct row {
        double degrees;
        QColor color;
    };
    for (const row& r : {row{20, red}, row{45, red}, row{70, red}, row{110, green}, row{160, green},
                         row{200, blue}, row{270, blue}, row{340, blue}})
        EXPECT_EQ(at_bearing(img, r.degrees).rgb(), r.color.rgb()) << r.degrees;
    // Inside the circle, off the cross and the labels, nothing is coloured.
    QPoint inside = bearing_pixel(img, 135 * pi / 180, 0.3);
    EXPECT_TRUE(is_grey(img.pixelColor(inside)));
}

TEST(SectorDrawing, ASectorMayRunPastNorth) {
    QImage img(320, 320, QImage::Format_RGB32);
    // 315 degrees red up to 57 degrees, then green round to 315.
    beacon b = sectors_of({{1.0f, 0, 255, 0}, {5.5f, 255, 0, 0}});
    draw_sectors(img, b, QString());
    for (double deg : {330.0, 350.0, 10.0, 40.0})
        EXPECT_EQ(at_bearing(img, deg).rgb(), red.rgb()) << deg;
    for (double deg : {80.0, 180.0, 290.0})
        EXPECT_EQ(at_bearing(img, deg).rgb(), green.rgb()) << deg;
    // Colour components are rounded and held to 0..255.
    beacon odd = sectors_of({{0, 300, -20, 0.4f}});
    draw_sectors(img, odd, QString());
    EXPECT_EQ(at_bearing(img, 100).rgb(), red.rgb());
}

TEST(SectorDrawing, BearingLabelsInWholeDegrees) {
    struct row {
        float angle;
        double label;
    };
    const row rows[] = {{0, 0}, {static_cast<float>(pi / 2), 90}, {0.5f, 29}, {static_cast<float>(359.6 / 57.295), 0},
                        {static_cast<float>(359.4 / 57.295), 359}, {static_cast<float>(pi), 180}};
    for (const row& r : rows)
        EXPECT_EQ(bearing_label(r.angle), r.label) << r.angle;
}

TEST(SegmentDrawing, TheLightIsOnFromThePreviousTimeToEachOnSegment) {
    QImage img(seg_w, seg_h, QImage::Format_RGB32);
    beacon b = segments_of({{2, 1}, {4, 0}, {7, 1}});
    draw_segments(img, b);
    auto px = [](double t) { return static_cast<int>(std::lround(t * 50)); };
    for (double t : {0.5, 1.5, 4.5, 6.5})
        EXPECT_EQ(img.pixelColor(px(t), low_row).rgb(), yellow.rgb()) << t;
    for (double t : {2.5, 3.5, 7.5, 9.5})
        EXPECT_EQ(img.pixelColor(px(t), low_row).rgb(), QColor(Qt::white).rgb()) << t;
    // Red lines at each segment's time, across the whole height.
    for (double t : {2.0, 4.0, 7.0}) {
        EXPECT_TRUE(has_near(img, px(t), low_row, red, 1)) << t;
        EXPECT_TRUE(has_near(img, px(t), above_row, red, 1)) << t;
    }
    // A thin line at every whole second.
    for (int u : {1, 5, 9})
        EXPECT_TRUE(has_near(img, px(u), above_row, Qt::black, 1)) << u;
    EXPECT_EQ(img.pixelColor(px(8.5), above_row).rgb(), QColor(Qt::white).rgb());
}

TEST(SegmentDrawing, TheLineSpansTheLastTimeButAtLeastTenSeconds) {
    QImage img(seg_w, seg_h, QImage::Format_RGB32);
    // Last time 4 s: a 10 s line.
    beacon short_one = segments_of({{4, 1}});
    draw_segments(img, short_one);
    EXPECT_EQ(img.pixelColor(175, low_row).rgb(), yellow.rgb());  // 3.5 s
    EXPECT_EQ(img.pixelColor(225, low_row).rgb(), QColor(Qt::white).rgb());  // 4.5 s
    EXPECT_TRUE(has_near(img, 450, above_row, Qt::black, 1));  // 9 s

    // Last time 20 s: 25 px a second.
    beacon long_one = segments_of({{20, 1}});
    draw_segments(img, long_one);
    EXPECT_EQ(img.pixelColor(262, low_row).rgb(), yellow.rgb());  // 10.5 s
    EXPECT_TRUE(has_near(img, 375, above_row, Qt::black, 1));  // 15 s
    EXPECT_TRUE(has_near(img, 499, above_row, red, 1));  // 20 s at the right edge

    // No segments: only the box and the marks of 0..10 s.
    beacon none;
    draw_segments(img, none);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_TRUE(is_grey(img.pixelColor(x, y))) << x << "," << y;
}

TEST(SegmentDrawing, ATimeBelowItsPredecessorIsRaisedToIt) {
    QImage img(seg_w, seg_h, QImage::Format_RGB32);
    beacon b = segments_of({{5, 0}, {3, 1}});
    draw_segments(img, b);
    EXPECT_EQ(b.segments[2][0], 5.0f);
    // The on segment now spans nothing, and no red line stands at 3 s.
    for (int x = 0; x < seg_w; ++x)
        ASSERT_NE(img.pixelColor(x, low_row).rgb(), yellow.rgb()) << x;
    EXPECT_FALSE(has_near(img, 150, low_row, red, 2));
    EXPECT_TRUE(has_near(img, 250, low_row, red, 1));
}

TEST(Drawings, WildValuesFromAFileDrawWithoutHarm) {
    // Anything a hand-made file may hold that the reader accepts.
    beacon b;
    std::string error;
    ASSERT_TRUE(parse_beacon("2\n1e30 1\n-1e30 -5\n\n3\n1e30 1e30 -1e30 7\n-3e38 0 0 0\n1e-40 255 255 255\n", b, error))
        << error;
    QImage sectors(320, 320, QImage::Format_RGB32), segments(seg_w, seg_h, QImage::Format_RGB32);
    draw_sectors(sectors, b, QStringLiteral("blink_wild.def"));
    draw_segments(segments, b);
    EXPECT_EQ(b.segments[2][0], 1e30f);
    EXPECT_TRUE(has_near(segments, 0, low_row, yellow, 3));
}
