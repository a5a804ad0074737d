// The land textures of "Isle", 256 x 256 24-bit pictures that tile
// seamlessly: land0 to land4 by height (sand, grass, scrub, rock, bare
// summit rock), cliffs.bmp, sand.bmp (the sea bed seen from under water)
// and txt001.bmp (the quay's paving, placed by txt.bmp).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "generators.h"

namespace {

constexpr int side = 256;
constexpr double pi = 3.14159265358979323846;

void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v & 0xffff);
    put16(s, at + 2, v >> 16);
}

// A fixed hash of a texel and a seed, 0..1.
double grain(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffff) / 65535.0;
}

// Smooth noise that repeats every `side` texels: sines of whole
// frequencies, -1..1.
double waves(int x, int y, uint32_t seed) {
    double v = 0.0, total = 0.0;
    for (int k = 0; k < 6; ++k) {
        const double fx = 1 + static_cast<int>(grain(k, 1, seed) * 6), fy = 1 + static_cast<int>(grain(k, 2, seed) * 6);
        const double phase = grain(k, 3, seed) * 2 * pi, a = 1.0 / (1 + k);
        v += a * std::sin(2 * pi * (fx * x + (k % 2 ? fy : -fy) * y) / side + phase);
        total += a;
    }
    return v / total;
}

// Writes a bottom-up 24-bit BMP; colour(x, y, rgb) with y = 0 the top row.
template <class F>
bool write_picture(const std::string& path, F colour) {
    const uint32_t row = side * 3;
    const uint32_t pixels = row * side;
    std::string s(54 + pixels, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, 54 + pixels);
    put32(s, 10, 54);
    put32(s, 14, 40);
    put32(s, 18, side);
    put32(s, 22, side);
    put16(s, 26, 1);
    put16(s, 28, 24);
    put32(s, 34, pixels);
    for (int y = 0; y < side; ++y) {
        const size_t at = 54 + static_cast<size_t>(side - 1 - y) * row;
        for (int x = 0; x < side; ++x) {
            double c[3];
            colour(x, y, c);
            for (int k = 0; k < 3; ++k) {
                const double v = std::fmin(1.0, std::fmax(0.0, c[2 - k]));
                s[at + 3 * x + k] = static_cast<char>(static_cast<int>(std::lround(v * 255.0)));
            }
        }
    }
    return write_text(path, s);
}

// A base colour with broad patches and fine grain.
auto ground(double r, double g, double b, uint32_t seed, double patch, double fine) {
    return [=](int x, int y, double* c) {
        const double v = patch * waves(x, y, seed) + fine * (grain(x, y, seed) - 0.5);
        c[0] = r * (1 + v);
        c[1] = g * (1 + v);
        c[2] = b * (1 + v);
    };
}

}  // namespace

bool generate_isle_textures(const std::string& folder) {
    bool ok = write_picture(folder + "land0.bmp", ground(0.86, 0.78, 0.56, 1, 0.06, 0.10)) &&
              write_picture(folder + "land1.bmp", ground(0.30, 0.55, 0.20, 2, 0.15, 0.20)) &&
              write_picture(folder + "land2.bmp", ground(0.47, 0.42, 0.22, 3, 0.15, 0.25)) &&
              write_picture(folder + "land3.bmp", ground(0.50, 0.50, 0.50, 4, 0.12, 0.30)) &&
              write_picture(folder + "land4.bmp", ground(0.64, 0.62, 0.60, 5, 0.10, 0.25));
    // Cliffs: dark strata across the picture.
    ok = ok && write_picture(folder + "cliffs.bmp", [](int x, int y, double* c) {
        const double strata = 0.12 * std::sin(2 * pi * 8 * y / side + 0.8 * waves(x, y, 6));
        const double v = strata + 0.2 * (grain(x, y, 6) - 0.5);
        c[0] = 0.38 * (1 + v);
        c[1] = 0.33 * (1 + v);
        c[2] = 0.30 * (1 + v);
    });
    // The sea bed: pale sand in ripples.
    ok = ok && write_picture(folder + "sand.bmp", [](int x, int y, double* c) {
        const double ripple = 0.08 * std::sin(2 * pi * (12 * x + 3 * y) / side + 1.5 * waves(x, y, 7));
        const double v = ripple + 0.08 * (grain(x, y, 7) - 0.5);
        c[0] = 0.80 * (1 + v);
        c[1] = 0.74 * (1 + v);
        c[2] = 0.52 * (1 + v);
    });
    // The quay: red pavers in a grid of light mortar.
    ok = ok && write_picture(folder + "txt001.bmp", [](int x, int y, double* c) {
        const bool mortar = x % 32 < 2 || (y + (x / 32 % 2) * 16) % 32 < 2;
        const double v = 0.12 * (grain(x, y, 8) - 0.5);
        if (mortar) {
            c[0] = c[1] = c[2] = 0.75 + v;
        } else {
            c[0] = 0.64 * (1 + v);
            c[1] = 0.30 * (1 + v);
            c[2] = 0.22 * (1 + v);
        }
    });
    return ok;
}
