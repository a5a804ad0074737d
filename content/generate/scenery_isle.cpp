// The scenery "Isle": one island in open water, 1024 x 1024 cells of 100 m.
// Its hill rises on the northern side; the sea bed shelves away from the
// coast.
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

}  // namespace

double isle_height(double r, double c) {
    const double dr = r - centre_row, dc = c - centre_column;
    const double d = std::sqrt(dr * dr + dc * dc);
    const double coast = coast_radius(std::atan2(dr, dc));
    if (d < coast) {
        const double slope = 40.0 * (1.0 - d / coast);
        const double hr = r - 548.0, hc = c - 506.0;
        const double hill = 180.0 * std::exp(-(hr * hr + hc * hc) / (2.0 * 14.0 * 14.0));
        return 2.0 + slope + hill;
    }
    return -std::min(3.0 + (d - coast) * 1.5, 120.0);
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
    // The quay: a straight edge of two rows of twelve paved cells on the
    // south coast (custom texture 1, txt001.bmp), all on land.
    byte_map paving;
    int quay_row = 0;
    for (int c = 504; c < 516; ++c) {
        int r = 0;
        while (r < 512 && land.at(r, c) == 0)
            ++r;
        quay_row = std::max(quay_row, r);
    }
    for (int c = 504; c < 516; ++c) {
        paving.at(quay_row, c) = 1;
        paving.at(quay_row + 1, c) = 1;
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
        "Isle: a small island in open water, with a hill on its northern side\n"
        "and a sea bed that shelves away from its coast.\n";
    static_assert(cell_metres == 100.0 && metres_per_unit == 1.0, "scenery.cfg above states these values");
    return write_text(folder + "scenery.cfg", config) && write_bmp8(folder + "map.bmp", land) &&
           write_bmp8(folder + "depth.bmp", depth) && write_bmp8(folder + "txt.bmp", paving) &&
           generate_isle_textures(folder);
}
