// The sea's pictures, 256 x 256 JPEG files in models/, all tileable:
// "water000.jpg" to "water009.jpg" (height maps of small ripples),
// "water.jpg" (the normal map of the surface detail), "spray.jpg" (foam),
// "refmap.jpg" (the sky from the zenith down to the horizon) and
// "waves000.jpg" to "waves031.jpg" (caustic light, 32 frames looping from the
// last back to the first). Everything comes from our own periodic value
// noise with fixed seeds, so every run writes the same bytes.
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "generators.h"

namespace {

constexpr int side = 256;
constexpr int jpeg_quality = 90;
constexpr double pi = 3.14159265358979323846;

uint32_t hash3(uint32_t x, uint32_t y, uint32_t z, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du ^ z * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double lattice(int x, int y, int z, int px, int py, int pz, uint32_t seed) {
    auto wrap = [](int v, int p) { return static_cast<uint32_t>(((v % p) + p) % p); };
    return (hash3(wrap(x, px), wrap(y, py), wrap(z, pz), seed) & 0xFFFF) / 65535.0;
}

double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Value noise in 0..1 that repeats every px, py, pz lattice cells.
double noise(double x, double y, double z, int px, int py, int pz, uint32_t seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y)),
              iz = static_cast<int>(std::floor(z));
    const double fx = fade(x - ix), fy = fade(y - iy), fz = fade(z - iz);
    double c[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int d = 0; d < 2; ++d)
                c[a][b][d] = lattice(ix + a, iy + b, iz + d, px, py, pz, seed);
    auto lerp = [](double p, double q, double t) { return p + (q - p) * t; };
    const double x00 = lerp(c[0][0][0], c[1][0][0], fx), x10 = lerp(c[0][1][0], c[1][1][0], fx);
    const double x01 = lerp(c[0][0][1], c[1][0][1], fx), x11 = lerp(c[0][1][1], c[1][1][1], fx);
    return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

// Octaves of the noise over the tile (u, v in 0..1), period `cells` at the
// first octave; time t in 0..1 loops with `time_cells` lattice steps.
double fbm(double u, double v, double t, int cells, int octaves, int time_cells, uint32_t seed) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        const int p = cells << o;
        sum += amp * noise(u * p, v * p, t * time_cells, p, p, time_cells, seed + o);
        norm += amp;
        amp *= 0.5;
    }
    return sum / norm;
}

uint8_t byte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); }

void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// rgb(x, y, out) with y = 0 the top row, channels 0..1.
template <class F>
bool write_jpeg(const std::string& path, F rgb) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double c[3];
            rgb(x, y, c);
            uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 3];
            p[0] = byte(c[0]);
            p[1] = byte(c[1]);
            p[2] = byte(c[2]);
        }
    std::string out;
    if (!stbi_write_jpg_to_func(append, &out, side, side, 3, pixels.data(), jpeg_quality)) {
        std::fprintf(stderr, "qx_contentgen: cannot encode %s\n", path.c_str());
        return false;
    }
    return write_text(path, out);
}

double uv(int i) { return (i + 0.5) / side; }

// The height of the surface detail at (u, v), 0..1.
double ripple(double u, double v, double t, uint32_t seed) { return fbm(u, v, t, 8, 4, 10, seed); }

}  // namespace

bool generate_sea_textures(const std::string& root) {
    const std::string models = root + "/models/";
    char name[64];
    // Ten height maps: one ripple field moving through a loop of ten steps.
    for (int n = 0; n < 10; ++n) {
        std::snprintf(name, sizeof name, "water%03d.jpg", n);
        const double t = n / 10.0;
        if (!write_jpeg(models + name, [&](int x, int y, double* c) {
                c[0] = c[1] = c[2] = ripple(uv(x), uv(y), t, 11);
            }))
            return false;
    }
    // The normal map of the same ripples: blue carries the slope along x,
    // red the slope along y (both around 128), green the upward part.
    {
        std::vector<double> h(static_cast<size_t>(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                h[static_cast<size_t>(y) * side + x] = ripple(uv(x), uv(y), 0.0, 23);
        auto at = [&](int x, int y) { return h[static_cast<size_t>((y + side) % side) * side + (x + side) % side]; };
        if (!write_jpeg(models + "water.jpg", [&](int x, int y, double* c) {
                const double dx = (at(x + 1, y) - at(x - 1, y)) * 12.0, dy = (at(x, y + 1) - at(x, y - 1)) * 12.0;
                const double len = std::sqrt(dx * dx + dy * dy + 1.0);
                c[0] = 0.5 - 0.5 * dy / len;
                c[1] = 0.5 + 0.5 / len;
                c[2] = 0.5 - 0.5 * dx / len;
            }))
            return false;
    }
    // Foam: white streaks where the noise is high, clear elsewhere.
    if (!write_jpeg(models + "spray.jpg", [&](int x, int y, double* c) {
            const double f = fbm(uv(x), uv(y), 0.0, 4, 5, 1, 37);
            const double foam = std::fmin(1.0, std::fmax(0.0, (f - 0.45) * 3.0));
            c[0] = c[1] = c[2] = foam;
        }))
        return false;
    // The sky reflected in the water: deep blue at the top (zenith) to a pale
    // haze at the bottom (horizon); a little noise for clouds.
    if (!write_jpeg(models + "refmap.jpg", [&](int x, int y, double* c) {
            const double s = uv(y);
            const double cloud = 0.08 * fbm(uv(x), s, 0.0, 4, 3, 1, 41);
            c[0] = 0.25 + 0.55 * s + cloud;
            c[1] = 0.45 + 0.40 * s + cloud;
            c[2] = 0.80 + 0.15 * s + cloud;
        }))
        return false;
    // Caustics: the contour lines of two moving noise fields; time loops over
    // 32 frames.
    for (int n = 0; n < 32; ++n) {
        std::snprintf(name, sizeof name, "waves%03d.jpg", n);
        const double t = n / 32.0;
        if (!write_jpeg(models + name, [&](int x, int y, double* c) {
                const double a = fbm(uv(x), uv(y), t, 4, 2, 8, 53);
                const double b = fbm(uv(x), uv(y), t, 4, 2, 8, 71);
                // The contour lines of both fields form a web of light.
                auto contour = [](double f) { return std::pow(1.0 - std::fabs(std::sin(pi * 7.0 * f)), 10.0); };
                const double v = std::fmin(1.0, contour(a) + contour(b));
                c[0] = c[1] = c[2] = v;
            }))
            return false;
    }
    return true;
}
