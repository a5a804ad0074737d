// The weather's pictures and the star map:
//   models/clouds0.dds .. clouds8.dds  the high cloud layer, clear to overcast
//   models/clouds.dds, cloud.dds       a far (upright) and a near (flat) cloud
//   models/drop.dds, hail.dds, snow.dds  the precipitation streaks
//   models/thund00.dds .. thund03.dds  lightning bolts
//   models/moon.bmp                    the moon's face
//   models/star_map.txt                2048 synthetic stars, brightest first
// The translucent pictures are A8R8G8B8 DDS files: white (or the bolt's
// blue-white) with the density in alpha. Everything is drawn from fixed
// seeds, so every build writes the same files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "generators.h"
#include "platform/crand.h"
#include "platform/gfx.h"

namespace {

constexpr double pi = 3.14159265358979323846;

double clamp01(double v) { return std::fmin(1.0, std::fmax(0.0, v)); }
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Lattice value noise that repeats every `period` cells.
struct value_noise {
    uint32_t seed;
    double at(int x, int y, int period) const {
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
        uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(y) * 0x85EBCA77u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        return (h & 0xFFFFFF) / 16777215.0;
    }
    double sample(double x, double y, int period) const {
        const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
        const double fx = smooth(x - xi), fy = smooth(y - yi);
        const double a = at(xi, yi, period), b = at(xi + 1, yi, period);
        const double c = at(xi, yi + 1, period), d = at(xi + 1, yi + 1, period);
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    }
    // Fractal sum of octaves, 0..1, tiling over the unit square (u, v in 0..1).
    double fbm(double u, double v, int base_period, int octaves) const {
        double sum = 0, amp = 0.5, norm = 0;
        int period = base_period;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * sample(u * period, v * period, period);
            norm += amp;
            amp *= 0.5;
            period *= 2;
        }
        return sum / norm;
    }
};

// side x side ARGB picture from f(u, v) -> (r, g, b, a), each 0..1 (v = 0 top).
template <class F>
std::vector<uint32_t> picture(int side, F f) {
    std::vector<uint32_t> argb(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double c[4];
            f((x + 0.5) / side, (y + 0.5) / side, c);
            auto byte = [](double v) { return static_cast<uint32_t>(std::lround(clamp01(v) * 255.0)); };
            argb[static_cast<size_t>(y) * side + x] =
                (byte(c[3]) << 24) | (byte(c[0]) << 16) | (byte(c[1]) << 8) | byte(c[2]);
        }
    return argb;
}

bool write_dds_picture(const std::string& path, int side, const std::vector<uint32_t>& argb) {
    gfx::dds_image img;
    img.format = gfx::fmt_a8r8g8b8;
    img.width = img.height = side;
    img.levels.emplace_back(static_cast<size_t>(side) * side * 4);
    if (!gfx::convert_from_argb(argb.data(), side, side, gfx::fmt_a8r8g8b8, img.levels[0].data(), side * 4))
        return false;
    return write_text(path, gfx::write_dds(img));
}

bool write_bmp24(const std::string& path, int side, const std::vector<uint32_t>& argb) {
    const uint32_t row = static_cast<uint32_t>((side * 3 + 3) & ~3);
    const uint32_t bytes = row * static_cast<uint32_t>(side);
    std::string s(54 + bytes, '\0');
    auto put = [&s](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    s[0] = 'B';
    s[1] = 'M';
    put(2, 54 + bytes, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(side), 4);
    put(22, static_cast<uint32_t>(side), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, bytes, 4);
    for (int y = 0; y < side; ++y) {
        const size_t at = 54 + static_cast<size_t>(side - 1 - y) * row;
        for (int x = 0; x < side; ++x)
            put(at + 3 * x, argb[static_cast<size_t>(y) * side + x] & 0xFFFFFF, 3);
    }
    return write_text(path, s);
}

// Cover k of 8: the fBm field thresholded so that about k/8 of the sky is
// cloud; 0 is clear everywhere.
std::vector<uint32_t> cloud_layer(int k, int side) {
    const value_noise n{0xC10D0000u + 17u};
    const double cover = k / 8.0;
    return picture(side, [&](double u, double v, double* c) {
        const double f = n.fbm(u, v, 4, 5);
        const double a = k == 0 ? 0.0 : clamp01((f - (1.0 - cover) * 0.75 - 0.12) * 3.0) * (0.55 + 0.4 * cover);
        const double grey = 1.0 - 0.35 * cover * f;
        c[0] = c[1] = c[2] = grey;
        c[3] = a;
    });
}

// A cumulus seen from the side: a flat base at the bottom, billows above.
std::vector<uint32_t> upright_cloud(int side) {
    const value_noise n{0xC10D5u};
    return picture(side, [&](double u, double v, double* c) {
        const double x = (u - 0.5) * 2.0, y = 1.0 - v;  // y 0 base .. 1 top
        const double top = 0.55 + 0.25 * std::cos(x * pi * 0.5) + 0.15 * (n.fbm(u, 0.5, 4, 3) - 0.5);
        const double inside = clamp01((top - y) * 6.0) * clamp01((1.0 - std::fabs(x)) * 4.0) * clamp01(y * 12.0);
        const double f = n.fbm(u, v, 4, 5);
        c[0] = c[1] = c[2] = 0.75 + 0.25 * y;
        c[3] = inside * (0.55 + 0.45 * f);
    });
}

// A cloud seen from below: a soft round patch.
std::vector<uint32_t> flat_cloud(int side) {
    const value_noise n{0xF1A7u};
    return picture(side, [&](double u, double v, double* c) {
        const double r = std::hypot(u - 0.5, v - 0.5) * 2.0;
        const double f = n.fbm(u, v, 4, 5);
        c[0] = c[1] = c[2] = 0.85 + 0.15 * f;
        c[3] = clamp01((1.0 - r) * 2.5) * (0.35 + 0.65 * f);
    });
}

std::vector<uint32_t> drop(int side) {
    return picture(side, [](double u, double v, double* c) {
        c[0] = c[1] = c[2] = 1.0;
        c[3] = clamp01(1.0 - std::fabs(u - 0.5) * 2.0) * (0.3 + 0.5 * (1.0 - v));
    });
}

std::vector<uint32_t> dot(int side, double hardness, double strength) {
    return picture(side, [=](double u, double v, double* c) {
        const double r = std::hypot(u - 0.5, v - 0.5) * 2.0;
        c[0] = c[1] = c[2] = 1.0;
        c[3] = clamp01((1.0 - r) * hardness) * strength;
    });
}

// A jagged bolt from the top to the bottom with a branch, glowing.
std::vector<uint32_t> bolt(int which, int side) {
    crt::generator g;
    g.seed(1000u + static_cast<uint32_t>(which));
    auto r = [&g] { return g.next() / 32767.0; };
    std::vector<double> path(static_cast<size_t>(side)), branch(static_cast<size_t>(side), -10.0);
    double x = 0.4 + 0.2 * r();
    for (int y = 0; y < side; ++y) {
        if (y % 6 == 0)
            x = std::clamp(x + (r() - 0.5) * 0.12, 0.15, 0.85);
        path[static_cast<size_t>(y)] = x;
    }
    const int from = side / 4 + static_cast<int>(r() * side / 4);
    double bx = path[static_cast<size_t>(from)];
    const double dir = r() < 0.5 ? -1.0 : 1.0;
    for (int y = from; y < from + side / 3 && y < side; ++y) {
        if (y % 5 == 0)
            bx += dir * (0.01 + 0.03 * r());
        branch[static_cast<size_t>(y)] = bx;
    }
    return picture(side, [&](double u, double v, double* c) {
        const size_t y = std::min(static_cast<size_t>(v * side), static_cast<size_t>(side - 1));
        const double d = std::min(std::fabs(u - path[y]), std::fabs(u - branch[y]) * 1.6);
        const double core = clamp01(1.0 - d * side / 2.0);
        const double glow = std::exp(-d * 14.0) * 0.5;
        c[0] = 0.8 + 0.2 * core;
        c[1] = 0.85 + 0.15 * core;
        c[2] = 1.0;
        c[3] = clamp01(core + glow) * clamp01(std::min(v, 1.0 - v) * 10.0 + 0.3);
    });
}

// The moon's face: a grey disc with darker seas, black around it.
std::vector<uint32_t> moon_face(int side) {
    const value_noise n{0x300Du};
    return picture(side, [&](double u, double v, double* c) {
        const double r = std::hypot(u - 0.5, v - 0.5) * 2.0;
        const double seas = clamp01((n.fbm(u, v, 3, 4) - 0.45) * 4.0);
        const double grey = (0.85 - 0.35 * seas + 0.1 * (n.fbm(u, v, 16, 2) - 0.5)) * clamp01((0.96 - r) * 40.0);
        c[0] = c[1] = c[2] = grey;
        c[3] = 1.0;
    });
}

// 2048 stars, brightest first: the size value falls off with the rank as
// the count of stars grows with magnitude, from 12 (a square of 77 m at
// 32 km, about two pixels of a 768-line view) to 3; about two in five lie
// in a band tilted 60 degrees from the sphere's equator.
std::string star_map() {
    crt::generator g;
    g.seed(2048u);
    auto r = [&g] { return g.next() / 32767.0; };
    const int count = 2048;
    std::string out = std::to_string(count) + "\n";
    const double tilt = 60.0 * pi / 180.0;
    for (int i = 0; i < count; ++i) {
        const double m = std::clamp(12.0 * std::pow(i + 1.0, -0.2), 3.0, 12.0);
        double x, y, z;
        if (r() < 0.4) {
            // On the band's circle, scattered a few degrees off it.
            const double t = r() * 2.0 * pi;
            const double off = (r() + r() + r() - 1.5) * 0.12;
            const double bx = std::cos(t), by = std::sin(t) * std::cos(tilt), bz = std::sin(t) * std::sin(tilt);
            const double nx = 0.0, ny = -std::sin(tilt), nz = std::cos(tilt);
            x = bx + nx * off;
            y = by + ny * off;
            z = bz + nz * off;
            const double len = std::sqrt(x * x + y * y + z * z);
            x /= len;
            y /= len;
            z /= len;
        } else {
            const double t = r() * 2.0 * pi, s = 2.0 * r() - 1.0, c = std::sqrt(1.0 - s * s);
            x = c * std::cos(t);
            y = s;
            z = c * std::sin(t);
        }
        // The star field's forward axis is (-sin A cos B, sin B, cos A cos B).
        const double b = std::asin(std::clamp(y, -1.0, 1.0)) * 180.0 / pi;
        const double a = std::atan2(-x, z) * 180.0 / pi;
        char line[64];
        std::snprintf(line, sizeof line, "%.3f %.2f %.2f\n", m, a, b);
        out += line;
    }
    return out;
}

}  // namespace

bool generate_weather_content(const std::string& root) {
    const std::string models = root + "/models/";
    bool ok = true;
    for (int k = 0; k <= 8; ++k)
        ok = ok && write_dds_picture(models + "clouds" + std::to_string(k) + ".dds", 128, cloud_layer(k, 128));
    ok = ok && write_dds_picture(models + "clouds.dds", 128, upright_cloud(128));
    ok = ok && write_dds_picture(models + "cloud.dds", 128, flat_cloud(128));
    ok = ok && write_dds_picture(models + "drop.dds", 16, drop(16));
    ok = ok && write_dds_picture(models + "hail.dds", 16, dot(16, 3.0, 1.0));
    ok = ok && write_dds_picture(models + "snow.dds", 16, dot(16, 1.5, 0.9));
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "thund%02d.dds", i);
        ok = ok && write_dds_picture(models + name, 128, bolt(i, 128));
    }
    ok = ok && write_bmp24(models + "moon.bmp", 128, moon_face(128));
    ok = ok && write_text(models + "star_map.txt", star_map());
    return ok;
}
