// The map view: the numeric helpers, the geo-referenced picture's
// transform, and the repaint checked by its pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

#include "tools/landforge/view.h"

using namespace landforge;

TEST(ViewHelpers, AtanXyByQuadrant) {
    struct row {
        float x, y, angle;
    };
    const row rows[] = {
        {1, 1, std::atan(1.0f)},          {-1, 1, 3.1415f - std::atan(1.0f)}, {-1, -1, std::atan(1.0f) - 3.1415f},
        {1, -1, -std::atan(1.0f)},        {0, 2, 1.5708f},                    {-1, 0, 3.1415f},
        {0, -3, -1.5708f},                {5, 0, 0},                          {0, 0, 0},
        {-2, 1, 3.1415f - std::atan(0.5f)},
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(atan_xy(r.x, r.y), r.angle) << r.x << " " << r.y;
}

TEST(ViewHelpers, MinAndMaxGiveTheSecondOnTies) {
    EXPECT_EQ(landforge::min(1, 2), 1);
    EXPECT_EQ(landforge::max(1, 2), 2);
    // Ties: the second argument (told apart here by the sign of zero).
    EXPECT_TRUE(std::signbit(landforge::min(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(landforge::min(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(landforge::max(0.0f, -0.0f)));
    EXPECT_EQ(landforge::min<std::int16_t>(2, 2), 2);
}

TEST(ViewHelpers, GeorefTransform) {
    view_state v;
    // The identity calibration covers the map picture exactly.
    georef_pair g[2] = {{0, 0, 0, 0}, {1000, 500, 1000, 500}};
    ASSERT_TRUE(compute_georef_transform(g, v));
    EXPECT_EQ(v.georef_scale_x, 1.0f);
    EXPECT_EQ(v.georef_scale_y, 1.0f);
    EXPECT_EQ(v.georef_offset_x, 0.0f);
    EXPECT_EQ(v.georef_offset_y, 0.0f);
    // Axes apart: x doubled and shifted, y halved.
    georef_pair h[2] = {{100, 0, 300, 50}, {200, 400, 500, 250}};
    ASSERT_TRUE(compute_georef_transform(h, v));
    EXPECT_EQ(v.georef_scale_x, 2.0f);
    EXPECT_EQ(v.georef_offset_x, 100.0f);
    EXPECT_EQ(v.georef_scale_y, 0.5f);
    EXPECT_EQ(v.georef_offset_y, 50.0f);
    // References that share an image x or y: the transform stays.
    const view_state before = v;
    georef_pair same_x[2] = {{100, 0, 0, 0}, {100, 400, 500, 250}};
    georef_pair same_y[2] = {{100, 7, 0, 0}, {300, 7, 500, 250}};
    EXPECT_FALSE(compute_georef_transform(same_x, v));
    EXPECT_FALSE(compute_georef_transform(same_y, v));
    EXPECT_EQ(v.georef_scale_x, before.georef_scale_x);
    EXPECT_EQ(v.georef_offset_y, before.georef_offset_y);
}

namespace {

const QColor background(72, 80, 96);
const QColor picture_colour(200, 40, 160);

// A 200 x 100 pixel view (3000 x 1500 view units) over a 100 x 50 pixel
// picture, with the form's start colours.
struct scene {
    QImage target{200, 100, QImage::Format_RGB32};
    QImage picture{100, 50, QImage::Format_RGB32};
    std::unique_ptr<project_tables> t = std::make_unique<project_tables>();
    view_state v;
    selection s;
    draw_inputs in;
    QColor pen = Qt::black;

    scene() {
        target.fill(Qt::black);
        picture.fill(picture_colour);
        in.map_loaded = true;
        in.pic_width = static_cast<float>(100 * map_units_per_pixel);
        in.pic_height = static_cast<float>(50 * map_units_per_pixel);
        in.picture = &picture;
        in.background = background;
        const std::int32_t colours[6] = {rgb(255, 255, 255), rgb(255, 255, 0), rgb(0, 255, 0), rgb(0, 0, 255), 0, 0};
        for (int i = 0; i < 6; ++i)
            in.colours[i] = colours[i];
    }
    // A point at view position (X, Y) at zoom 1 and no pan.
    void add(float X, float Y, float joined, float kind, float link = 0) {
        t->points[t->point_count++] = {X, Y, joined, kind, link};
    }
    void draw() { redraw_map(target, *t, v, s, in, pen); }
    int count(const QColor& c, QRect r = QRect()) const {
        if (r.isNull())
            r = target.rect();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += target.pixelColor(x, y) == c;
        return n;
    }
};

}  // namespace

TEST(RedrawMap, MarginsWhenPannedNoneWhenCovered) {
    scene sc;
    // Nothing before a map is loaded.
    sc.in.map_loaded = false;
    sc.draw();
    EXPECT_EQ(sc.count(Qt::black), 200 * 100);
    sc.in.map_loaded = true;

    sc.v.view_x = 300;  // 20 pixels right
    sc.v.view_y = 150;  // 10 pixels down
    sc.draw();
    // The picture spans 100 x 50 pixels scaled by 26.46 / 15: 176 x 88.
    EXPECT_EQ(sc.target.pixelColor(5, 50), background);    // left strip
    EXPECT_EQ(sc.target.pixelColor(100, 5), background);  // top strip
    EXPECT_EQ(sc.target.pixelColor(198, 50), background);  // right strip
    EXPECT_EQ(sc.target.pixelColor(100, 99), background);  // bottom strip
    EXPECT_EQ(sc.target.pixelColor(100, 50), picture_colour);
    // The first repaint outlines the picture with the form's pen; the pen is
    // yellow from then on.
    EXPECT_EQ(sc.target.pixelColor(100, 10), QColor(Qt::black));
    EXPECT_EQ(sc.pen, QColor(255, 255, 0));
    sc.draw();
    EXPECT_EQ(sc.target.pixelColor(100, 10), QColor(255, 255, 0));

    // Zoomed in and panned so that the picture covers the view: no margin.
    sc.v.zoom = 2;
    sc.v.view_x = -300;
    sc.v.view_y = -300;
    sc.draw();
    EXPECT_EQ(sc.count(background), 0);
    EXPECT_EQ(sc.count(picture_colour), 200 * 100);

    // Without "Show Map Image" the view is cleared.
    sc.in.show_image = false;
    sc.draw();
    EXPECT_EQ(sc.count(background), 200 * 100);
}

TEST(RedrawMap, MarkersOnlyStrictlyInside) {
    scene sc;
    sc.in.show_image = false;
    sc.add(750, 750, 0, 1);  // (50, 50) pixels: a circle
    sc.add(0, 600, 0, 1);    // on the left edge: no marker
    sc.add(1500, 0, 0, 2);   // on the top edge: no marker
    sc.add(2250, 750, 0, 3); // an object: a square of 100 units
    sc.draw();
    const QColor road(255, 255, 0), area(0, 255, 0), object(0, 0, 255);
    EXPECT_GT(sc.count(road, QRect(46, 46, 9, 9)), 4);
    EXPECT_EQ(sc.target.pixelColor(50, 50), background);  // a ring, not a disc
    EXPECT_EQ(sc.count(road, QRect(0, 30, 6, 20)), 0);
    EXPECT_EQ(sc.count(area), 0);
    // The square's corners lie 3.3 pixels from its centre.
    EXPECT_GT(sc.count(object, QRect(146, 46, 9, 9)), 12);
    EXPECT_EQ(sc.target.pixelColor(150, 50), background);
}

TEST(RedrawMap, LinesRunsAndTheSelection) {
    scene sc;
    sc.in.show_image = false;
    // Point 0 joined: a line from the view's corner.
    sc.add(600, 600, 1, 1);
    // A road run of three points, then an area run of two.
    sc.add(300, 900, 0, 1);
    sc.add(1200, 900, 1, 1);
    sc.add(1200, 1350, 1, 1);
    sc.add(1800, 300, 0, 2);
    sc.add(2700, 300, 1, 2);
    sc.draw();
    const QColor road(255, 255, 0), area(0, 255, 0), white(255, 255, 255);
    EXPECT_EQ(sc.target.pixelColor(20, 20), road);         // from (0, 0) to point 0
    EXPECT_EQ(sc.target.pixelColor(50, 60), road);         // along the first segment
    EXPECT_EQ(sc.target.pixelColor(80, 75), road);         // the second
    EXPECT_EQ(sc.target.pixelColor(150, 20), area);        // the area's segment
    EXPECT_EQ(sc.count(white), 0);

    // The road run selected: every segment leading into it takes the
    // selection colour; the area keeps its colour.
    sc.s.selected_first = 1;
    sc.s.selected_end = 4;
    sc.s.selected_point = 2;
    sc.draw();
    EXPECT_EQ(sc.target.pixelColor(50, 60), white);
    EXPECT_EQ(sc.target.pixelColor(80, 75), white);
    EXPECT_EQ(sc.target.pixelColor(150, 20), area);
    EXPECT_EQ(sc.target.pixelColor(20, 20), road);

    // The red circle only with "edit" and a selected point.
    const QColor red(255, 0, 0);
    EXPECT_EQ(sc.count(red), 0);
    sc.in.edit_pressed = true;
    sc.draw();
    EXPECT_GT(sc.count(red, QRect(73, 53, 15, 15)), 10);
    EXPECT_EQ(sc.count(red, QRect(0, 0, 60, 100)), 0);
    sc.s = selection{};
    sc.draw();
    EXPECT_EQ(sc.count(red), 0);
}

TEST(RedrawMap, NamesOfLinkedObjects) {
    scene sc;
    sc.in.show_image = false;
    sc.t->object_count = 1;
    sc.t->object_name[0] = "Sphere";
    sc.add(300, 750, 0, 3, 1);
    sc.draw();
    // The name's box starts 100 units right of and 150 above the point.
    const QRect name_box(26, 30, 80, 30);
    const int with_name = name_box.width() * name_box.height() - sc.count(background, name_box);
    EXPECT_GT(with_name, 20);
    EXPECT_GT(sc.count(QColor(0, 0, 255), name_box), 0);
    sc.in.show_details = false;
    sc.draw();
    EXPECT_EQ(sc.count(background, name_box), name_box.width() * name_box.height());
}
