#pragma once
// The two pictures of the beacon editor: the light's coloured sectors around
// a compass cross, and its blink pattern on a time line. Both are drawn in
// full into an image of any size.
#include <QColor>
#include <QImage>
#include <QString>

#include "tools/lightplot/beacon_file.h"

namespace lightplot {

// Background and foreground of the pictures.
inline const QColor picture_back_color = Qt::white;
inline const QColor picture_fore_color = Qt::black;

// Sectors: x runs from -1 at the left to 1 at the right, y from 1 at the top
// to -1 at the bottom. Sector i is an arc of radius 0.75 from its own bearing
// clockwise to the next sector's bearing (the last one's next is the first),
// labelled with its bearing in whole degrees. The file name stands at the
// top left.
void draw_sectors(QImage& image, const beacon& model, const QString& file_name);

// Segments: x runs from 0 to the last segment's time (at least 10 s), y from
// 1.5 at the top to -0.5 at the bottom. The light is on (a yellow box from
// y 0 to 1) from the previous segment's time to the time of each segment whose
// flag is above 0; each segment's time is a red line, each whole second a
// thin line with its number. Raises segment times that lie below their
// predecessor's (raise_segment_times), so the model may change.
void draw_segments(QImage& image, beacon& model);

// A sector's bearing label: whole degrees, rounded, 360 taken off above 359.
double bearing_label(float angle);

}  // namespace lightplot
