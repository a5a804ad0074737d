#pragma once
// The map view of the scenery editor: its state (zoom and pan), the
// transforms between view, map and geographic positions, the full repaint
// of the map, the placement of a geo-referenced picture, and the small
// numeric helpers the editing and export code share.
//
// View units are twips, 15 to a logical pixel: mouse positions, the pan
// offset, marker sizes and the hit tolerance are in view units, measured
// from the top-left corner of the drawing area. At zoom 1 one map unit is
// drawn as one view unit.
#include <QColor>
#include <QFont>
#include <QImage>

#include <cstdint>

#include "tools/landforge/project.h"

namespace landforge {

struct fill_grid;

constexpr double twips_per_pixel = 15.0;

// The smaller (larger) of two values; equal values give the second.
template <class T>
T min(const T& x1, const T& x2) {
    return x1 < x2 ? x1 : x2;
}
template <class T>
T max(const T& x1, const T& x2) {
    return x1 > x2 ? x1 : x2;
}

// The angle of the vector (x, y) in radians, with the constants 3.1415 and
// 1.5708 for the half and quarter turns.
float atan_xy(float x, float y);

struct view_state {
    float zoom = 1.0f;  // view units per map unit
    float view_x = 0;   // view position of the map origin
    float view_y = 0;
    float drag_x = 0;   // last mouse position seen by the mouse-move handler
    float drag_y = 0;
    bool crosshair_mode = false;
    // Map position and scale of the geo-referenced picture.
    float georef_offset_x = 0;
    float georef_offset_y = 0;
    float georef_scale_x = 0;
    float georef_scale_y = 0;
};

// One reference pair of a geo-referenced picture: a spot on the picture
// (stretched to the map picture's size) and the map point it belongs at.
struct georef_pair {
    float image_x = 0;
    float image_y = 0;
    float map_x = 0;
    float map_y = 0;
};

// Scales and offsets the picture along each axis so that both pairs match.
// When the pairs share an image x or an image y the transform is left as it
// was and the answer is false.
bool compute_georef_transform(const georef_pair (&georef)[2], view_state& v);

// The selected point and its run (rows selected_first .. selected_end - 1);
// -1 means none.
struct selection {
    std::int16_t selected_point = -1;
    std::int16_t selected_first = -1;
    std::int16_t selected_end = -1;
};

// Transforms 1-3: map to view, view to map, view to geography.
inline double map_to_view_x(const view_state& v, double x) { return v.zoom * x + v.view_x; }
inline double map_to_view_y(const view_state& v, double y) { return v.zoom * y + v.view_y; }
inline double view_to_map_x(const view_state& v, double X) { return (X - v.view_x) / v.zoom; }
inline double view_to_map_y(const view_state& v, double Y) { return (Y - v.view_y) / v.zoom; }
geo_point view_to_geo(const view_state& v, const geo_frame& f, float pic_width, float pic_height, double X, double Y);

// What the repaint reads besides the tables and the view.
struct draw_inputs {
    bool map_loaded = false;
    bool georef_loaded = false;
    float pic_width = 0;
    float pic_height = 0;
    const QImage* picture = nullptr;  // the picture held in pic1
    bool show_image = true;           // "Show Map Image"
    bool show_details = true;         // "Show Map Detailes"
    bool edit_pressed = false;        // the "edit" tool
    int line_width = 1;               // pixels
    QColor background;
    QFont font;
    std::int32_t colours[6] = {};
    // The fill preview of a selected area: its grid, the spacing of its
    // objects in metres and the metres in a map unit.
    const fill_grid* fill = nullptr;
    float fill_spacing = 500;
    double metres_per_unit = 0;
};

// The full repaint of the view into `target` (one pixel per 15 view units).
// `pen` is the drawing colour carried from one repaint to the next: the
// picture's outline takes it, and the repaint leaves it yellow.
void redraw_map(QImage& target, const project_tables& t, const view_state& v, const selection& s,
                const draw_inputs& in, QColor& pen);

QColor to_qcolor(std::int32_t colour);
std::int32_t from_qcolor(const QColor& c);

}  // namespace landforge
