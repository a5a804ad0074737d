// A nautical chart of Isle for the scenery editor: the island and its
// waters around the middle of the map, drawn at two chart pixels to a map
// pixel, with height and depth contours, as "chart.jpg", and the editor's
// calibration file "chart.txt" that places it over that part of the map;
// the same picture is the simulator's one detail map ("maps.txt").
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "generators.h"

namespace {

// The chart covers map pixels first..first + span (columns, and rows from
// the top), 2 chart pixels to a map pixel.
constexpr int first = 384;
constexpr int span = 256;
constexpr int scale = 2;
constexpr int side = span * scale;

struct rgb {
    unsigned char r, g, b;
};

rgb chart_colour(double row_from_top, double column) {
    const double r = 1023.0 - row_from_top;  // grid rows grow north
    const double h = isle_height(r, column);
    // Contours: every 50 m on land, every 20 m under water, drawn where the
    // band changes within half a map pixel.
    const double step = h > 0 ? 50.0 : 20.0;
    const double band = std::floor(h / step);
    const double e = 0.25;
    const bool contour = std::floor(isle_height(r + e, column) / step) != band ||
                         std::floor(isle_height(r, column + e) / step) != band;
    if (h > 0) {
        if (contour)
            return {150, 110, 60};
        const double t = std::min(h / 220.0, 1.0);
        return {static_cast<unsigned char>(235 - 40 * t), static_cast<unsigned char>(215 - 50 * t),
                static_cast<unsigned char>(160 - 50 * t)};
    }
    if (contour)
        return {70, 110, 170};
    const double t = std::min(-h / 120.0, 1.0);
    return {static_cast<unsigned char>(200 - 80 * t), static_cast<unsigned char>(225 - 60 * t),
            static_cast<unsigned char>(245 - 20 * t)};
}

void write_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A number in the editor's print form (" n " for whole numbers, else the
// shortest form with at most 7 significant digits).
std::string print(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    std::string s = buf;
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    return (v < 0 ? "" : " ") + s + " ";
}

}  // namespace

bool generate_isle_chart(const std::string& root) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const rgb c = chart_colour(first + (y + 0.5) / scale, first + (x + 0.5) / scale);
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * side + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    // A grid line every 32 map pixels, as a chart's graticule.
    for (int i = 0; i < side; i += 32 * scale)
        for (int j = 0; j < side; ++j)
            for (unsigned char* p : {&pixels[(static_cast<std::size_t>(i) * side + j) * 3],
                                     &pixels[(static_cast<std::size_t>(j) * side + i) * 3]}) {
                p[0] = 90;
                p[1] = 90;
                p[2] = 120;
            }
    std::string jpeg;
    if (!stbi_write_jpg_to_func(write_bytes, &jpeg, side, side, 3, pixels.data(), 90)) {
        std::fprintf(stderr, "cannot encode the chart of Isle\n");
        return false;
    }
    // The calibration: the chart's corners (stretched to the map picture's
    // size in the editor's map units) on the map units of map pixels
    // `first` and `first + span`.
    const double units_per_pixel = 2540.0 / 96.0;
    const double pic = 1024 * units_per_pixel;
    const double lo = first * units_per_pixel, hi = (first + span) * units_per_pixel;
    std::string calibration;
    for (double v : {0.0, 0.0, lo, lo, pic, pic, hi, hi})
        calibration += print(v) + "\r\n";
    // The simulator's detail map list "maps.txt": the same picture with its
    // west, south, east and north edges in degrees (north positive), from
    // the geometry scenery.cfg gives Isle (100 m cells, east 5, south
    // -43.5: the grid's north edge at 43.5 degrees north).
    const double east_coord = 5.0, south_coord = -43.5, land_size = 100.0;
    const double deg_per_row = land_size / 111120.0;
    const double mid_latitude = (deg_per_row * 512.0 + south_coord) * 3.14159265358979 / 180.0;
    const double deg_per_column = deg_per_row / std::cos(mid_latitude);
    const int north_row = 1023 - first, south_row = 1023 - (first + span);
    const double west = east_coord + first * deg_per_column, east = east_coord + (first + span) * deg_per_column;
    const double north = -(south_coord + (1023 - north_row) * deg_per_row);
    const double south = -(south_coord + (1023 - south_row) * deg_per_row);
    char maps[160];
    std::snprintf(maps, sizeof maps, "chart.jpg %.6f %.6f %.6f %.6f\n", west, south, east, north);
    const std::string folder = root + "/scenery/Isle/";
    return write_text(folder + "chart.jpg", jpeg) && write_text(folder + "chart.txt", calibration) &&
           write_text(folder + "maps.txt", maps);
}
