#pragma once
#include <cstddef>
#include <cstdint>

struct gui_window;
struct scenery_entry;

// The scenery-area map: the world picture with every installed scenery
// area, where the user picks the start position (the start scenery and the
// map-centre column and row). Positions are degrees, east and north
// positive.

constexpr float area_map_smallest_zoom = 1.0f, area_map_largest_zoom = 4096.0f;
constexpr float area_map_x1 = -0.93f, area_map_y1 = -0.45f, area_map_x2 = 0.38f, area_map_y2 = 0.82f;

// ---- Pure parts ----
// Column and row of a position: in an area's grid, or without one (null) in
// cells of one arc-minute (which may lie outside 0..1023).
void area_map_cell(const scenery_entry* area, float longitude, float latitude, int32_t* column, int32_t* row);
// The reverse: the position of a column and row.
void area_map_position(const scenery_entry* area, int32_t column, int32_t row, float* longitude, float* latitude);
float area_map_zoom_in(float zoom);
float area_map_zoom_out(float zoom);
// The scale bar's length in nautical miles: the first of 100000 ... 2 whose
// bar (N x scale x x zoom / 60) is shorter than 0.4, else 1.
int32_t area_map_scale_bar_nm(float scale_x, float zoom);
// "%02d:%02dN" / "%02d:%02dS" and "%02d:%02dE" / "%02d:%02dW".
void area_map_latitude_text(float latitude, char* out, size_t capacity);
void area_map_longitude_text(float longitude, char* out, size_t capacity);

struct area_map_state {
    float zoom = 8.0f;
    float origin_longitude = 0, origin_latitude = 0;  // at the map rectangle's x1, y1
    float scale_x = 0, scale_y = 0;                   // window units per degree at zoom 1
    int32_t chosen = 0;                               // 1-based catalogue index, 0 = none
    float marker_longitude = 0, marker_latitude = 0;
    bool dragging = false;
    float anchor_x = 0, anchor_y = 0;                 // pointer offset at the press
    float anchor_longitude = 0, anchor_latitude = 0;  // view origin at the press
};
extern area_map_state area_map;

// The start selection: the boat, the scenery and the map-centre column and
// row the start sails with ("[NULL]": none). The map and the start screen
// fill it, and so does the cruise reader. A scenery of "[NULL]" is the open
// sea, its column and row cells of one arc-minute (area_map_cell without an
// area), once a position was chosen: start_position_chosen is set by
// "Select Pos", by the map opened during a cruise (the running place) and
// by a cruise head that gives a centre. Until then a "[NULL]" scenery means
// that nothing was chosen, and the start takes the program's starter place.
constexpr int32_t selection_name_capacity = 40;
extern char start_boat_name[selection_name_capacity];
extern char start_scenery_name[selection_name_capacity];
extern int32_t start_map_column, start_map_row;
extern bool start_position_chosen;

// The position under a pointer offset (from the map rectangle's x1, y1).
void area_map_offset_position(const area_map_state& s, float ox, float oy, float* longitude, float* latitude);
// The view centred on a position at the current zoom.
void area_map_centre_on(area_map_state& s, float longitude, float latitude);

// The window's handler (build, press, click, drag, draw, list choice).
int32_t scenery_areas_dialog(gui_window* window, int32_t message);
