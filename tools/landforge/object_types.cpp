/*
 * Keeps the fixed table of object types and finds a row for a name by searching for each key in
 * table order. The last row has no key: it takes any name containing none of the keys, and also
 * stands in for a row index outside the table.
 */
#include "tools/landforge/object_types.h"

namespace landforge {

namespace {

// Captions shared by several rows.
constexpr std::array<const char*, 6> caption_colour{"Name", "Elev", "Size", "Red", "Green", "Blue"};
constexpr std::array<const char*, 6> caption_array{"Name", "Elev", "Count", "Width", "Height", "Side"};
constexpr std::array<const char*, 6> caption_road{"Name", "Length", "Width", "Angle", "Curve", "Elev"};
constexpr std::array<const char*, 6> caption_model{"Name", "Elev", "Angle", "size X", "Size Y", "Size Z"};

// In search order: a key that contains another stands before it.
const object_type types[object_type_count] = {
    {"Sphere", caption_colour, "Sphere", {5, 1, 255, 255, 255}},
    {"Blink", {"Name", "Elev", "Time", "size X", "Size Y", "Size Z"}, "Blink", {0, 1, 1, 1, 1}},
    {"Beam", caption_colour, "Beam", {5, 1, 255, 255, 255}},
    {"LightArray", {"Name", "Elev", "Count", "", "", "Side"}, "LightArray", {5, 64, 0, 0, 500}},
    {"Light", {"Name", "Elev", "Range", "Red", "Green", "Blue"}, "Light", {5, 1000, 255, 255, 255}},
    {"FixedArray", caption_array, "FixedArray_a", {0, 64, 10, 15, 500}},
    {"Array", caption_array, "Array_a", {0, 64, 10, 15, 500}},
    {"Thermal", {"Name", "", "", "R min", "R max", "V core"}, "Thermal", {0, 0, 150, 300, 10}},
    {"Smoke", {"Name", "", "Time", "Red", "Green", "Blue"}, "Smoke", {0, 1, 255, 255, 255}},
    {"DarkRoad", caption_road, "DarkRoad_a", {1000, 20, 0, 0, 2}},
    {"Road", caption_road, "Road_a", {1000, 20, 0, 0, 2}},
    {"DarkPatch", caption_road, "DarkPatch_a", {1000, 20, 0, 0, 2}},
    {"Patch", caption_road, "Patch_a", {1000, 20, 0, 0, 2}},
    {"Windsock", caption_model, "Windsock_a", {0, 0, 1, 1, 1}},
    {"Windflex", caption_model, "Windflex_a", {0, 0, 1, 1, 1}},
    {"Windvane", caption_model, "Windvane_a", {0, 0, 1, 1, 1}},
    {"Surface", caption_model, "Surface_a", {0, 0, 1, 1, 1}},
    {"Night", caption_model, "Night_a", {0, 0, 1, 1, 1}},
    {nullptr, caption_model, "buildrw1", {0, 0, 1, 1, 1}},
};

}  // namespace

// Example: "RedLightArray" meets "LightArray" at row 3 before "Light" at row 4 or "Array" at row
// 6, and "DarkRoad_b" meets "DarkRoad" before "Road".
int find_object_type(std::string_view name) {
    // The loop stops short of the last row, whose key is null; that row is the answer when no key
    // occurs, as for "hangar".
    for (int i = 0; i < object_type_count - 1; ++i)
        if (name.find(types[i].key) != std::string_view::npos)
            return i;
    return object_type_count - 1;
}

const object_type& object_type_row(int row) {
    // An index out of range gives the model row instead of reading outside the table.
    if (row < 0 || row >= object_type_count)
        row = object_type_count - 1;
    return types[row];
}

}  // namespace landforge
