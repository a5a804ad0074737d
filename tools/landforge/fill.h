#pragma once
// The area fill grid: an area's outline rasterised onto 257 x 257 cells
// spanning its bounding box and filled column by column between the
// outline's extreme cells. It previews where an area's objects will stand
// and places them on export.
#include <array>
#include <cstdint>
#include <vector>

#include "tools/landforge/project.h"

namespace landforge {

constexpr int fill_cells = 257;  // indices 0..256 on each axis

struct fill_grid {
    // cell[u][v]: 0 empty, -1 set; u the x cell, v the y cell.
    std::array<std::array<std::int16_t, fill_cells>, fill_cells> cell{};
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    float scale_x = 0, scale_y = 0;  // cells per map unit

    bool set(float u, float v) const;  // the cell nearest (u, v), halves to even
};

// Rasterises rows first .. end - 1 of the point table (clamped to the rows
// in use). The outline is not closed: an area is closed only when its last
// point lies on its first.
void rasterize_area(const project_tables& t, int first, int end, fill_grid& g);

// The object spacing in metres of the area starting at row `first`: 500
// without a record, 100 for a record whose name does not hold "Array", else
// its fifth parameter.
float area_spacing(const project_tables& t, int first);

// Map positions of the preview's plus marks over the set cells, at
// `spacing` metres with `metres_per_unit` metres in a map unit (no marks
// when that is 0): every other column of marks is shifted by half a step.
struct map_mark {
    float x = 0, y = 0;
};
std::vector<map_mark> fill_marks(const fill_grid& g, float spacing, double metres_per_unit);

// The nearest whole number, halves to the even one.
int round_half_even(float v);

}  // namespace landforge
