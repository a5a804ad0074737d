/*
 * Paints the sector and segment pictures with QPainter onto the caller's image, each through a
 * user_scale that maps the picture's own coordinates to pixels. Both fill the image first and then
 * paint every mark again, so they can be called after any change to the model.
 */
#include "tools/lightplot/drawings.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace lightplot {

namespace {

constexpr double pi = 3.14159265358979323846;
// The same value the form's angle bar converts with.
constexpr double degrees_per_radian = 57.295;

// A picture's user coordinate system: the given values at the left, top,
// right and bottom edges.
struct user_scale {
    double left, top, right, bottom;
    double w, h;

    // Linear in each axis: with the sector scale on a 320-pixel image, (0, 0) maps to (160, 160)
    // and (-0.75, 0.75) maps to (40, 40).
    QPointF at(double x, double y) const {
        return {(x - left) / (right - left) * w, (y - top) / (bottom - top) * h};
    }
};

int channel(float v) {
    // Components are rounded to whole numbers and held to 0..255.
    double r = std::nearbyint(static_cast<double>(v));
    return static_cast<int>(std::clamp(r, 0.0, 255.0));
}

void print_at(QPainter& p, const user_scale& s, double x, double y, const QString& text) {
    QPointF top_left = s.at(x, y);
    QFontMetrics m(p.font());
    p.setPen(picture_fore_color);
    // drawText places text by its baseline, so the ascent is added to put the top of the text at
    // the given point. This also leaves the painter's pen set to the foreground colour.
    p.drawText(QPointF(top_left.x(), top_left.y() + m.ascent()), text);
}

QFont picture_font() {
    QFont f;
    f.setPixelSize(11);
    return f;
}

}  // namespace

double bearing_label(float angle) {
    // Rounds halves up: 6.28 rad is 359.81 degrees, which rounds to 360 and prints as 0. Negative
    // angles are not wrapped and print as negative.
    double d = std::floor(static_cast<double>(angle) * degrees_per_radian + 0.5);
    if (d > 359)
        d -= 360;
    return d;
}

void draw_sectors(QImage& image, const beacon& model, const QString& file_name) {
    image.fill(picture_back_color);
    QPainter p(&image);
    p.setFont(picture_font());
    user_scale s{-1, 1, 1, -1, static_cast<double>(image.width()), static_cast<double>(image.height())};

    print_at(p, s, -0.9, 0.9, file_name);

    p.setPen(QPen(picture_fore_color, 2));
    p.drawLine(s.at(-0.75, 0), s.at(0.75, 0));
    p.drawLine(s.at(0, -0.75), s.at(0, 0.75));

    int count = model.sector_count;
    QRectF circle(s.at(-0.75, 0.75), s.at(0.75, -0.75));
    for (int i = 1; i <= count; ++i) {
        // This is the next sector, wrapping from the last to the first: with 3 sectors, sector 3's
        // next is 1. With no sectors the loop does not run, so there is no modulo by zero.
        int j = (i % count) + 1;
        // Turns a bearing (clockwise from north) into Qt's arc angle (counter-clockwise from
        // east). For example, bearing 0 gives 2.5 pi, which is reduced to pi/2, straight up.
        double end = 2.5 * pi - model.sectors[i][0];
        double start = 2.5 * pi - model.sectors[j][0];
        if (end > 2 * pi)
            end -= 2 * pi;
        if (start > 2 * pi)
            start -= 2 * pi;
        // Counter-clockwise from start to end; a lone sector is its own next
        // and covers every bearing.
        double span = i == j ? 2 * pi : std::fmod(end - start, 2 * pi);
        if (span < 0)
            span += 2 * pi;
        const float* row = model.sectors[i];
        QColor color(channel(row[1]), channel(row[2]), channel(row[3]));
        // Sectors that share a bearing have a zero span and draw no arc, but they still get a
        // label.
        if (span > 0) {
            QPainterPath arc;
            arc.arcMoveTo(circle, start * 180 / pi);
            arc.arcTo(circle, start * 180 / pi, span * 180 / pi);
            p.strokePath(arc, QPen(color, 4, Qt::SolidLine, Qt::FlatCap));
        }
        // The label's top-left corner sits at radius 0.65 toward the sector's own bearing, moved
        // by -0.1 in x and 0.05 in y.
        print_at(p, s, 0.65 * std::cos(end) - 0.1, 0.65 * std::sin(end) + 0.05,
                 QString::number(bearing_label(row[0]), 'f', 0));
    }
}

void draw_segments(QImage& image, beacon& model) {
    raise_segment_times(model);
    // With no segments this reads row 0, which is 0, so the scale falls back to 10 s.
    double t_end = model.segments[model.segment_count][0];
    if (t_end < 10)
        t_end = 10;

    image.fill(picture_back_color);
    QPainter p(&image);
    p.setFont(picture_font());
    user_scale s{0, 1.5, t_end, -0.5, static_cast<double>(image.width()), static_cast<double>(image.height())};

    p.setPen(QPen(picture_fore_color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(s.at(0, 1), s.at(t_end, 0)));

    for (int i = 1; i <= model.segment_count; ++i) {
        double previous = i >= 2 ? model.segments[i - 1][0] : 0.0;
        if (model.segments[i][1] > 0)
            p.fillRect(QRectF(s.at(previous, 1), s.at(model.segments[i][0], 0)).normalized(), QColor(255, 255, 0));
    }

    p.setPen(QPen(QColor(255, 0, 0), 2));
    for (int i = 1; i <= model.segment_count; ++i)
        p.drawLine(s.at(model.segments[i][0], -0.5), s.at(model.segments[i][0], 1.5));

    // A hand-made file may hold any time; beyond this the marks would be far
    // closer than a pixel anyway.
    int seconds = static_cast<int>(std::min(std::nearbyint(t_end), 10000.0));
    // Each tick's number stands at y 1, the top of the light box.
    for (int u = 0; u <= seconds; ++u) {
        p.setPen(QPen(picture_fore_color, 1));
        p.drawLine(s.at(u, -0.5), s.at(u, 1.5));
        print_at(p, s, u, 1, QString::number(u));
    }
}

}  // namespace lightplot
