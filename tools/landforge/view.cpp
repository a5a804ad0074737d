/*
 * Paints the map view into an image in layers. First comes the picture, placed by zoom and view
 * offset alone or through the georeference scale and offset, with background in the margins. Then
 * each point of the table is drawn as a line from the row before, a circle stamp or an object
 * square, with object names. Last come the fill preview of a selected area and the edit circle.
 * Positions go from map units to view units through map_to_view_x and map_to_view_y, and to pixels
 * through px; beside the painter sit the georeference fit, the view-to-degrees conversion, a
 * quadrant arctangent and the packed-colour conversions.
 */
#include "tools/landforge/view.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "tools/landforge/fill.h"

namespace landforge {

namespace {

constexpr float half_turn = 3.1415f;
constexpr float quarter_turn = 1.5708f;

// Marker sizes and offsets in view units.
constexpr double marker_radius = 30;
constexpr double object_half_side = 50;
constexpr double edit_radius = 80;
constexpr double name_dx = 100;
constexpr double name_dy = -150;

// Converts view units to pixels; every drawing call below passes through this.
double px(double view_units) { return view_units / twips_per_pixel; }

// The small circle that marks a road or area point, drawn once per colour
// and line width and stamped at each point (a fraction of the cost of
// drawing each circle).
class marker_stamps {
public:
    const QImage& get(const QColor& colour, int width) {
        for (int i = 0; i < count_; ++i)
            if (colours_[i] == colour.rgb() && widths_[i] == width)
                return images_[i];
        // Once all eight slots are taken, each new stamp overwrites the last slot.
        const int slot = count_ < capacity ? count_++ : capacity - 1;
        const double r = px(marker_radius);
        // The margin of width + 1 keeps the pen inside the image, and the odd side 2 * centre_ + 1
        // puts the circle's centre on a whole pixel. centre_ holds the last stamp made; redraw_map
        // asks for every stamp with in.line_width, so all its stamps share it.
        centre_ = static_cast<int>(std::ceil(r)) + width + 1;
        QImage img(2 * centre_ + 1, 2 * centre_ + 1, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(colour);
        pen.setWidth(width);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawEllipse(QPointF(centre_, centre_), r, r);
        p.end();
        colours_[slot] = colour.rgb();
        widths_[slot] = width;
        images_[slot] = std::move(img);
        return images_[slot];
    }
    // The stamp's centre pixel within its image.
    int centre() const { return centre_; }

private:
    static constexpr int capacity = 8;
    QRgb colours_[capacity] = {};
    int widths_[capacity] = {};
    QImage images_[capacity];
    int count_ = 0;
    int centre_ = 0;
};

}  // namespace

// Gives an angle in radians from -half_turn to half_turn, case by case per quadrant. Example: x =
// -1, y = 1 gives 3.1415 - atan(1) ≈ 2.356, and the origin gives 0.
float atan_xy(float x, float y) {
    if (x > 0)
        return std::atan(y / x);
    if (x < 0) {
        if (y > 0)
            return half_turn - std::atan(-y / x);
        if (y < 0)
            return std::atan(y / x) - half_turn;
        return half_turn;
    }
    if (y > 0)
        return quarter_turn;
    if (y < 0)
        return -quarter_turn;
    return 0;
}

// Fits each axis as map = offset + scale × image through the two pairs. Example: (0, 0 → 100, 200)
// and (10, 20 → 300, 600) give scale 20 on both axes and offsets 100 and 200. On false, v is left
// untouched.
bool compute_georef_transform(const georef_pair (&g)[2], view_state& v) {
    const float dix = g[1].image_x - g[0].image_x;
    const float diy = g[1].image_y - g[0].image_y;
    if (dix == 0.0f || diy == 0.0f)
        return false;
    const float sx = (g[1].map_x - g[0].map_x) / dix;
    const float sy = (g[1].map_y - g[0].map_y) / diy;
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    v.georef_scale_x = sx;
    v.georef_scale_y = sy;
    v.georef_offset_x = g[0].map_x - sx * g[0].image_x;
    v.georef_offset_y = g[0].map_y - sy * g[0].image_y;
    return true;
}

geo_point view_to_geo(const view_state& v, const geo_frame& f, float pic_width, float pic_height, double X,
                      double Y) {
    geo_point g;
    // fx and fy are fractions of the zoomed picture size measured from the view origin: X = view_x
    // + zoom × pic_width / 2 gives fx = 0.5.
    const double fx = pic_width != 0.0f ? (X - v.view_x) / (static_cast<double>(v.zoom) * pic_width) : 0.0;
    const double fy = pic_height != 0.0f ? (Y - v.view_y) / (static_cast<double>(v.zoom) * pic_height) : 0.0;
    g.east = f.lon_west + (static_cast<double>(f.lon_east) - f.lon_west) * fx * f.lon_stretch;
    g.north = f.lat_north + (static_cast<double>(f.lat_south) - f.lat_north) * fy;
    return g;
}

// Red sits in the low byte and blue in the third, the inverse of rgb used by from_qcolor.
QColor to_qcolor(std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

std::int32_t from_qcolor(const QColor& c) { return rgb(c.red(), c.green(), c.blue()); }

// pen is both read and written, holding the colour set last; nothing is drawn without a loaded map
// and a target image.
void redraw_map(QImage& target, const project_tables& t, const view_state& v, const selection& s,
                const draw_inputs& in, QColor& pen) {
    if (!in.map_loaded || target.isNull())
        return;
    // The target's size in view units, for comparison with view positions.
    const double area_w = target.width() * twips_per_pixel;
    const double area_h = target.height() * twips_per_pixel;
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto set_pen = [&](const QColor& c) {
        pen = c;
        QPen q(c);
        q.setWidth(in.line_width);
        q.setCosmetic(true);
        p.setPen(q);
    };
    set_pen(pen);
    p.setBrush(Qt::NoBrush);

    if (in.show_image) {
        double left, top, width, height;
        if (in.georef_loaded) {
            // With a georeference, the picture's image coordinates pass through offset and scale
            // before the zoom and view offset.
            left = v.view_x + static_cast<double>(v.zoom) * v.georef_offset_x;
            top = v.view_y + static_cast<double>(v.zoom) * v.georef_offset_y;
            width = static_cast<double>(in.pic_width) * v.zoom * v.georef_scale_x;
            height = static_cast<double>(in.pic_height) * v.zoom * v.georef_scale_y;
        } else {
            left = v.view_x;
            top = v.view_y;
            width = static_cast<double>(in.pic_width) * v.zoom;
            height = static_cast<double>(in.pic_height) * v.zoom;
        }
        const double right = left + width, bottom = top + height;
        // The margins the picture leaves, in this order: left, top, right,
        // bottom.
        auto fill = [&](double x0, double y0, double x1, double y1) {
            p.fillRect(QRectF(QPointF(px(x0), px(y0)), QPointF(px(x1), px(y1))), in.background);
        };
        // Each margin runs the full length of its side, so the corners are painted twice.
        if (left > 0)
            fill(0, 0, left, area_h);
        if (top > 0)
            fill(0, 0, area_w, top);
        if (right < area_w)
            fill(right, 0, area_w, area_h);
        if (bottom < area_h)
            fill(0, bottom, area_w, area_h);
        // The picture, stretched to its rectangle; only the part in view is
        // scaled.
        if (in.picture && !in.picture->isNull() && width > 0 && height > 0) {
            const QRectF dest(px(left), px(top), px(width), px(height));
            const QRectF shown = dest.intersected(QRectF(0, 0, target.width(), target.height()));
            if (!shown.isEmpty()) {
                // Source pixels per screen pixel. Example: a 1000-pixel-wide picture stretched to
                // 2000 gives kx = 0.5, so a visible part starting 100 pixels right of dest's left
                // edge reads from source x 50.
                const double kx = in.picture->width() / dest.width();
                const double ky = in.picture->height() / dest.height();
                const QRectF source((shown.left() - dest.left()) * kx, (shown.top() - dest.top()) * ky,
                                    shown.width() * kx, shown.height() * ky);
                p.drawImage(shown, *in.picture, source);
            }
        }
        // The outline takes the caller's pen colour, set above.
        p.drawRect(QRectF(px(left), px(top), px(width), px(height)));
    } else {
        p.fillRect(target.rect(), in.background);
    }

    // Roads, areas and objects.
    const QColor road = to_qcolor(in.colours[1]);
    const QColor area = to_qcolor(in.colours[2]);
    const QColor object = to_qcolor(in.colours[3]);
    const QColor selected = to_qcolor(in.colours[0]);
    set_pen(road);
    QColor current = road;
    p.setFont(in.font);
    const double ascent = QFontMetricsF(in.font).ascent();
    marker_stamps stamps;
    double prev_x = 0, prev_y = 0;
    for (int i = 0; i < t.point_count; ++i) {
        const point_row& r = t.points[i];
        const double sx = map_to_view_x(v, r.x);
        const double sy = map_to_view_y(v, r.y);
        QColor c = current;
        // Kind 0 is drawn as a road; a kind outside 0..3 keeps the colour of the point before it.
        if (r.kind == 0 || r.kind == 1)
            c = road;
        else if (r.kind == 2)
            c = area;
        else if (r.kind == 3)
            c = object;
        // The selection is the half-open range from selected_first up to, but not including,
        // selected_end.
        if (s.selected_first <= i && i < s.selected_end)
            c = selected;
        if (c != current) {
            set_pen(c);
            current = c;
        }
        if (r.joined == 1)
            p.drawLine(QPointF(px(prev_x), px(prev_y)), QPointF(px(sx), px(sy)));
        // Names, squares and stamps appear only for points strictly inside the area; lines are
        // drawn regardless.
        if (0 < sx && sx < area_w && 0 < sy && sy < area_h) {
            if (in.show_details && r.object_link > 0) {
                int row = link_row(t, r.object_link);
                if (row >= 0 && !t.object_name[row].empty())
                    p.drawText(QPointF(px(sx + name_dx), px(sy + name_dy) + ascent),
                               QString::fromStdString(t.object_name[row]));
            }
            if (r.kind == 3)
                p.drawRect(QRectF(px(sx - object_half_side), px(sy - object_half_side), px(2 * object_half_side),
                                  px(2 * object_half_side)));
            else {
                const QImage& stamp = stamps.get(current, in.line_width);
                // Rounded to the nearest pixel and shifted by the stamp's centre, so the circle
                // centres on the point.
                p.drawImage(QPoint(static_cast<int>(std::floor(px(sx) + 0.5)) - stamps.centre(),
                                   static_cast<int>(std::floor(px(sy) + 0.5)) - stamps.centre()),
                            stamp);
            }
        }
        prev_x = sx;
        prev_y = sy;
    }

    // The fill preview of a selected area: a plus sign wherever one of its
    // objects will stand.
    if (in.fill && s.selected_first >= 0 && s.selected_first < t.point_count &&
        is_kind(t.points[s.selected_first], kind_area)) {
        // Reached only when the first selected row is an area point within the table; the marks
        // take the selection colour.
        set_pen(selected);
        constexpr double arm = 30;
        for (const map_mark& mk : fill_marks(*in.fill, in.fill_spacing, in.metres_per_unit)) {
            const double sx = map_to_view_x(v, mk.x), sy = map_to_view_y(v, mk.y);
            p.drawLine(QPointF(px(sx - arm), px(sy)), QPointF(px(sx + arm), px(sy)));
            p.drawLine(QPointF(px(sx), px(sy - arm)), QPointF(px(sx), px(sy + arm)));
        }
    }

    // The red circle of the point being edited, drawn last so it lies over everything else.
    if (in.edit_pressed && s.selected_point >= 0 && s.selected_point < t.point_count) {
        const point_row& r = t.points[s.selected_point];
        set_pen(QColor(255, 0, 0));
        p.drawEllipse(QPointF(px(map_to_view_x(v, r.x)), px(map_to_view_y(v, r.y))), px(edit_radius),
                      px(edit_radius));
    }
    // Whatever was drawn, the pen is left yellow.
    pen = QColor(255, 255, 0);
}

}  // namespace landforge
