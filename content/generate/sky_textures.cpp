// The sky's pictures: "models/sun.bmp", a soft round glow on black (the sun
// disc, its glare and the stars draw with it), and "models/shine0.bmp" to
// "models/shine9.bmp", ten frames of light rippling through the water that
// loop from the last back to the first (the underwater shine).
#include <cmath>
#include <string>
#include <vector>

#include "generators.h"

namespace {

constexpr double pi = 3.14159265358979323846;

void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v & 0xffff);
    put16(s, at + 2, v >> 16);
}

// A 24-bit bottom-up BMP of side x side pixels; rgb(x, y) gives the pixel
// with y = 0 the top row, each channel 0..1.
template <class F>
bool write_bmp24(const std::string& path, int side, F rgb) {
    const uint32_t row = static_cast<uint32_t>((side * 3 + 3) & ~3);
    const uint32_t pixels = row * static_cast<uint32_t>(side);
    std::string s(54 + pixels, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, 54 + pixels);
    put32(s, 10, 54);
    put32(s, 14, 40);
    put32(s, 18, static_cast<uint32_t>(side));
    put32(s, 22, static_cast<uint32_t>(side));
    put16(s, 26, 1);
    put16(s, 28, 24);
    put32(s, 34, pixels);
    auto byte = [](double v) { return static_cast<char>(static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0))); };
    for (int y = 0; y < side; ++y) {
        const size_t at = 54 + static_cast<size_t>(side - 1 - y) * row;
        for (int x = 0; x < side; ++x) {
            double c[3];
            rgb(x, y, c);
            s[at + 3 * x] = byte(c[2]);
            s[at + 3 * x + 1] = byte(c[1]);
            s[at + 3 * x + 2] = byte(c[0]);
        }
    }
    return write_text(path, s);
}

// Distance from the picture's centre, 1 at the middle of an edge.
double radius(int x, int y, int side) {
    const double h = side * 0.5;
    return std::hypot((x + 0.5 - h) / h, (y + 0.5 - h) / h);
}

}  // namespace

bool generate_sky_textures(const std::string& root) {
    constexpr int sun_side = 128;
    bool ok = write_bmp24(root + "/models/sun.bmp", sun_side, [](int x, int y, double* c) {
        const double r = radius(x, y, sun_side);
        // A white core that fades through a warm halo to black at the edge.
        const double halo = std::pow(std::fmax(0.0, 1.0 - r), 3.0);
        const double core = std::exp(-(r * r) / 0.02);
        const double v = std::fmin(1.0, core + halo * 0.9);
        c[0] = v;
        c[1] = v * (0.92 + 0.08 * core);
        c[2] = v * (0.78 + 0.22 * core);
    });
    constexpr int shine_side = 128;
    constexpr int frames = 10;
    for (int f = 0; f < frames && ok; ++f) {
        const double phase = 2.0 * pi * f / frames;
        ok = write_bmp24(root + "/models/shine" + std::to_string(f) + ".bmp", shine_side,
                         [phase](int x, int y, double* c) {
                             const double h = shine_side * 0.5;
                             const double dx = (x + 0.5 - h) / h, dy = (y + 0.5 - h) / h;
                             const double r = std::hypot(dx, dy);
                             const double a = std::atan2(dy, dx);
                             // Rays around the centre whose strength wanders
                             // with whole turns of the phase, so frame 9
                             // flows into frame 0.
                             const double rays = 0.5 + 0.25 * std::sin(7.0 * a + phase) +
                                                 0.25 * std::sin(11.0 * a - 2.0 * phase + 3.0 * r);
                             const double ripple = 0.75 + 0.25 * std::sin(9.0 * r - phase);
                             const double fade = std::pow(std::fmax(0.0, 1.0 - r), 2.0);
                             const double v = rays * ripple * fade;
                             c[0] = v * 0.80;
                             c[1] = v * 0.95;
                             c[2] = v;
                         });
    }
    return ok;
}
