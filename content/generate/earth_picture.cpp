// The world picture "models/earth.jpg" of the map windows: an
// equirectangular sea (longitude -180..180 across, latitude 90..-90 down)
// with a graticule every 30 degrees and the equator and prime meridian
// drawn stronger.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "generators.h"

namespace {

// Appends each chunk the JPEG encoder passes to the std::string given as context, so the whole
// file collects in memory before one write.
void write_bytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

bool generate_earth_picture(const std::string& root) {
    const int w = 1024, h = 512;
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // Latitude at the row's pixel centre: row 0 gives 90 - 0.5 * 180 / 512 ≈ 89.82, and row
        // 511 about -89.82.
        const double latitude = 90.0 - (y + 0.5) * 180.0 / h;
        for (int x = 0; x < w; ++x) {
            const double longitude = -180.0 + (x + 0.5) * 360.0 / w;
            // Deeper blue toward the poles.
            const double t = std::fabs(latitude) / 90.0;
            unsigned char r = static_cast<unsigned char>(30 + 40 * t);
            unsigned char g = static_cast<unsigned char>(90 + 40 * t);
            unsigned char b = static_cast<unsigned char>(170 + 30 * t);
            const double step_x = 360.0 / w, step_y = 180.0 / h;
            // std::remainder gives the signed distance to the nearest multiple of 30 degrees; the
            // prime meridian falls between centres at ±0.176, both under 0.75 * 0.352 ≈ 0.264, so
            // columns 511 and 512 are both marked.
            const bool meridian = std::fabs(std::remainder(longitude, 30.0)) < step_x * 0.75;
            const bool parallel = std::fabs(std::remainder(latitude, 30.0)) < step_y * 0.75;
            // Only line pixels within one step of zero (the equator and prime meridian) take the
            // near-white colour; other graticule lines get paler blue.
            const bool main_line = (meridian && std::fabs(longitude) < step_x) || (parallel && std::fabs(latitude) < step_y);
            if (main_line)
                r = g = b = 235;
            else if (meridian || parallel)
                r = 150, g = 185, b = 215;
            unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
    std::string jpeg;
    if (!stbi_write_jpg_to_func(write_bytes, &jpeg, w, h, 3, px.data(), 90)) {
        std::fprintf(stderr, "cannot encode the world picture\n");
        return false;
    }
    return write_text(root + "/models/earth.jpg", jpeg);
}
