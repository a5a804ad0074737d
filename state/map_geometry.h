#pragma once
#include <cstdint>

// The map and chart geometry the land, the boats, the instruments and the
// cruise files share: the cell size, the chart frame of the scenery, the map
// centre, and the scenery's object map and object trees as the land sets
// them. The land (scenery/) and the cruise loading write the values.
//
// Geometry: x grows east, y up, z north; grid rows grow northward (row 1023
// is the north edge). World x, z are metres from the map centre.

class frame;

extern float map_cell_size;        // metres per cell (1852 by default)
extern float chart_origin_x, chart_origin_y;
extern float chart_scale_x, chart_scale_y;  // degrees per cell
extern float longitude_scale;      // cosine of the mid latitude
extern float center_longitude, center_latitude;
extern int32_t map_center_column, map_center_row;  // 512, 512 by default
// The scenery's 1024 x 1024 byte map (the object group of each cell), row by
// row: entry row x 1024 + column; null when none.
extern const uint8_t* scenery_byte_map;
constexpr int map_side = 1024;
// Root of the scenery object tree; null when the scenery has no objects.
extern frame* scenery_object_root;
// Root of the second object tree (light beams, light arrays and the like),
// drawn after the sea; null when there is none.
extern frame* scenery_light_root;

float get_map_cell_size();
float get_map_center_x();
float get_map_center_y();
float get_center_longitude();
float get_center_latitude();
float get_longitude_scale();
float map_x_to_chart(float c);
float map_y_to_chart(float r);
// Not the inverse of map_y_to_chart in y: each keeps its own formula.
void chart_to_map(float x, float y, float* c, float* r);
