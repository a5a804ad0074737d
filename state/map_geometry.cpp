/*
 * Holds the shared map and chart frame values with their defaults, and converts between map cells
 * and chart degrees. A column scales by chart_scale_x and adds the origin; a row is first turned
 * around against 1023, so row 1023 lands on chart_origin_y.
 */
#include "state/map_geometry.h"

float map_cell_size = 1852.0f;
// One minute of arc per cell, matching the default cell of one nautical
// mile, until a scenery sets its own chart frame.
float chart_origin_x = 0.0f, chart_origin_y = 0.0f;
float chart_scale_x = 1.0f / 60.0f, chart_scale_y = 1.0f / 60.0f;
float longitude_scale = 1.0f;
float center_longitude = 0.0f, center_latitude = 0.0f;
int32_t map_center_column = 512, map_center_row = 512;
const uint8_t* scenery_byte_map = nullptr;
frame* scenery_object_root = nullptr;
frame* scenery_light_root = nullptr;

float get_map_cell_size() { return map_cell_size; }
float get_map_center_x() { return static_cast<float>(map_center_column); }
float get_map_center_y() { return static_cast<float>(map_center_row); }
float get_center_longitude() { return center_longitude; }
float get_center_latitude() { return center_latitude; }
float get_longitude_scale() { return longitude_scale; }

float map_x_to_chart(float c) { return c * chart_scale_x + chart_origin_x; }
// With the default scale of 1/60 and origin 0, row 963 gives (1023 - 963) / 60 = 1 degree.
float map_y_to_chart(float r) { return (1023.0f - r) * chart_scale_y + chart_origin_y; }

void chart_to_map(float x, float y, float* c, float* r) {
    if (c) *c = (x - chart_origin_x) / chart_scale_x;
    // A null c or r skips that output. With the defaults, y = 1 gives 1 / (1/60) + 1023 = 1083
    // here.
    if (r) *r = (chart_origin_y + y) / chart_scale_y + 1023.0f;
}
