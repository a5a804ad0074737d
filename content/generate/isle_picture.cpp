// Isle's picture for the cruise windows' scenery preview
// (scenery/Isle/scenery.bmp): the island from above, north up, its land
// coloured by height and its sea by depth.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "generators.h"
#include "model_builder.h"

namespace {

uint32_t rgb(double r, double g, double b) {
    auto c = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t mix(double t, double r1, double g1, double b1, double r2, double g2, double b2) {
    t = std::clamp(t, 0.0, 1.0);
    return rgb(r1 + (r2 - r1) * t, g1 + (g2 - g1) * t, b1 + (b2 - b1) * t);
}

}  // namespace

bool generate_isle_picture(const std::string& root) {
    // 200 x 200 cells around the island's centre, 256 pixels a side.
    constexpr int side = 256;
    constexpr double first_cell = 412.0, cells = 200.0;
    std::vector<uint32_t> px(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        // The top row of the picture is the northern edge.
        const double row = first_cell + cells * (1.0 - (y + 0.5) / side);
        for (int x = 0; x < side; ++x) {
            const double column = first_cell + cells * ((x + 0.5) / side);
            const double h = isle_height(row, column);
            uint32_t c;
            if (h <= 0.0)
                c = mix(-h / 60.0, 90, 170, 210, 15, 50, 110);  // shallow to deep water
            else if (h < 6.0)
                c = rgb(225, 205, 150);  // beach
            else
                c = mix((h - 6.0) / 150.0, 70, 140, 60, 150, 130, 110);  // grass to bare hill
            px[static_cast<size_t>(y) * side + static_cast<size_t>(x)] = c;
        }
    }
    return write_bmp24(root + "/scenery/Isle/scenery.bmp", side, side, px);
}
