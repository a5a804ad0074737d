#pragma once
#include <cstdint>

// The scenery's object list: every single object that "objects.txt" (and the
// lists it pulls in) places, in grid terms. land::load_objects_list fills it
// once per scenery load and marks the cells in the land's mark_grid; the tile
// streamer places the records of each marked cell.

constexpr int32_t max_listed_objects = 10240;
constexpr int32_t listed_name_capacity = 32;  // 31 characters and the end
constexpr int32_t max_list_depth = 12;         // nested lists below the top level
constexpr int32_t max_list_line = 256;         // characters of a line that are read

// The eight values of a record: column and row (grid units, fractional), c in
// cells, s, p5, p6, p7 and a spare value.
enum listed_value : int32_t {
    lv_column = 0,
    lv_row = 1,
    lv_c = 2,
    lv_s = 3,
    lv_p5 = 4,
    lv_p6 = 5,
    lv_p7 = 6,
    lv_spare = 7,
    listed_value_count = 8
};

extern int32_t listed_object_count;
extern char listed_object_names[max_listed_objects][listed_name_capacity];
extern float listed_object_values[max_listed_objects][listed_value_count];
// The nesting depth of the list being read (0 at the top level and after a
// complete read).
extern int32_t listed_object_depth;

// Empties the table (count 0, depth 0, names and values zeroed).
void clear_listed_objects();
