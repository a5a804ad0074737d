// The scenery editor's starter project for "Isle": scenery/Isle/points.txt
// in the editor's points file layout. A road runs from the harbour on the
// southern shore up the hill, an area covers the hilltop, and three objects
// stand by the harbour: a sphere, a light and one without a record.
//
// Positions are picture pixels of Isle's 1024 x 1024 map (column, row from
// the top), written in the editor's map units (2540 / 96 to a pixel) as
// whole numbers; every value is whole, so each prints as " n ".
#include <cmath>
#include <string>
#include <vector>

#include "generators.h"

namespace {

struct point {
    double column, row_from_top;
    int joined, kind, link;
};

std::string number(double v) {
    long long n = std::llround(v);
    return (n < 0 ? "" : " ") + std::to_string(n) + " ";
}

}  // namespace

bool generate_landforge_isle(const std::string& root) {
    const double units_per_pixel = 2540.0 / 96.0;
    std::vector<point> points = {
        // The road (linked to "Road_a"), harbour first.
        {512, 571, 0, 1, 1}, {511, 555, 1, 1, 0}, {508, 535, 1, 1, 0},
        {504, 515, 1, 1, 0}, {505, 495, 1, 1, 0}, {506, 479, 1, 1, 0},
        // The area on the hill (linked to "FixedArray_a"), closed on its
        // first point.
        {494, 466, 0, 2, 2}, {506, 461, 1, 2, 0}, {518, 467, 1, 2, 0}, {519, 482, 1, 2, 0},
        {507, 489, 1, 2, 0}, {494, 483, 1, 2, 0}, {494, 466, 1, 2, 0},
        // Objects by the harbour.
        {517, 567, 0, 3, 3}, {506, 575, 0, 3, 4}, {521, 576, 0, 3, 0},
    };
    struct object {
        const char* name;
        int params[5];
    };
    const object objects[] = {
        {"Road_a", {1000, 20, 0, 0, 2}},
        {"FixedArray_a", {0, 64, 10, 15, 500}},
        {"Sphere", {5, 1, 255, 255, 255}},
        {"Light", {5, 1000, 255, 255, 255}},
    };
    std::string out = number(static_cast<double>(points.size())) + "\r\n";
    for (const point& p : points)
        out += number((p.column + 0.5) * units_per_pixel) + number((p.row_from_top + 0.5) * units_per_pixel) +
               number(p.joined) + number(p.kind) + number(p.link) + "\r\n";
    out += number(static_cast<double>(std::size(objects))) + "\r\n";
    for (const object& o : objects) {
        out += std::string(o.name) + "\r\n";
        for (int v : o.params)
            out += number(v) + "\r\n";
    }
    return write_text(root + "/scenery/Isle/points.txt", out);
}
