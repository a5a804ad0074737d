// The scenery "Isle": one island in open water, 1024 x 1024 cells of 100 m.
// A sandy plain rises from the beach; hills stand a few hundred metres
// inland all round, highest on the northern side, and two of them flank the
// harbour on the southern shore, so that the island shows its relief from
// the start point off that shore. The harbour itself lies in a low cove.
// The sea bed shelves away from the coast.
#include <algorithm>
#include <cmath>

#include "generators.h"

namespace {

constexpr double cell_metres = 100.0;
constexpr double metres_per_unit = 1.0;  // k_alt
constexpr double centre_row = 512.0;
constexpr double centre_column = 512.0;

// Coast radius in cells in the direction theta (0 east, counter-clockwise,
// rows growing north).
double coast_radius(double theta) { return 55.0 + 10.0 * std::sin(3.0 * theta + 0.5) + 6.0 * std::cos(5.0 * theta); }

// The hills: a peak's grid row and column, its height above the plain in
// metres and its radius in cells.
struct hill {
    double row, column, height, radius;
};
constexpr hill hills[] = {
    {548, 506, 180, 14},                                               // the island's summit, north
    {458, 511, 140, 4.0}, {456.5, 500, 120, 3.5}, {455.5, 524, 110, 3.5},  // behind and beside the harbour
    {470, 480, 110, 6},   {474, 546, 100, 7},     {515, 562, 90, 8},   // round the coast
    {522, 460, 100, 8},   {556, 540, 80, 7},      {490, 512, 60, 8},
};

// The harbour cove on the southern shore: the middle (grid row and column)
// and half extents in cells of the low ground round the quay.
constexpr double cove_row = 451, cove_column = 512.5, cove_rows = 5, cove_columns = 8;

}  // namespace

double isle_height(double r, double c) {
    const double dr = r - centre_row, dc = c - centre_column;
    const double d = std::sqrt(dr * dr + dc * dc);
    const double coast = coast_radius(std::atan2(dr, dc));
    if (d >= coast)
        return -std::min(3.0 + (d - coast) * 1.5, 120.0);
    const double inland = coast - d;  // cells from the beach
    const double plain = 30.0 * (1.0 - std::exp(-inland / 4.0));
    double rise = 0.0;
    for (const hill& h : hills) {
        const double hr = r - h.row, hc = c - h.column;
        rise += h.height * std::exp(-(hr * hr + hc * hc) / (2.0 * h.radius * h.radius));
    }
    // The hills stand back from the beach.
    rise *= 1.0 - std::exp(-(inland / 3.0) * (inland / 3.0));
    const double cr = (r - cove_row) / cove_rows, cc = (c - cove_column) / cove_columns;
    const double cove = std::min(1.0, cr * cr + cc * cc);
    return std::min(2.0 + (plain + rise) * cove, 255.0);
}

bool generate_scenery_isle(const std::string& root) {
    byte_map land, depth;
    for (int r = 0; r < byte_map::size; ++r) {
        for (int c = 0; c < byte_map::size; ++c) {
            const double h = isle_height(r, c);
            if (h > 0)
                land.at(r, c) = static_cast<uint8_t>(std::clamp(std::lround(h / metres_per_unit), 1L, 255L));
            else
                depth.at(r, c) = static_cast<uint8_t>(std::clamp(std::lround(-h / metres_per_unit), 0L, 255L));
        }
    }
    // The quay: the first two rows of land along six cells of the cove's
    // shore (custom texture 1, txt001.bmp).
    byte_map paving;
    for (int c = 510; c < 516; ++c) {
        int r = 0;
        while (r < 512 && land.at(r, c) == 0)
            ++r;
        paving.at(r, c) = 1;
        paving.at(r + 1, c) = 1;
    }
    const std::string folder = root + "/scenery/Isle/";
    const std::string config =
        "0\twaves_num\n"
        "5\tlands_num\n"
        "100\tland_size\n"
        "1\tk_alt\n"
        "5\teast_coord\n"
        "-43.5\tsouth_coord\n"
        "@\n"
        "Isle: a small island in open water, its harbour in a cove between\n"
        "hills on the southern shore, its summit on the northern side, and a\n"
        "sea bed that shelves away from its coast.\n";
    static_assert(cell_metres == 100.0 && metres_per_unit == 1.0, "scenery.cfg above states these values");
    return write_text(folder + "scenery.cfg", config) && write_bmp8(folder + "map.bmp", land) &&
           write_bmp8(folder + "depth.bmp", depth) && write_bmp8(folder + "txt.bmp", paving) &&
           generate_isle_textures(folder);
}
