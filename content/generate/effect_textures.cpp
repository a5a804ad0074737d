// The effects' pictures in models/: "wakes.jpg" and "wakeb.jpg" (the narrow
// and wide boat wakes: foam stripes running along v, brightness as alpha,
// tileable along v), "smoke.bmp" (a soft grey puff on black), "bubble.bmp"
// (a bright ring, the propeller bubbles), "hail.bmp" (a small soft dot, the
// particles that float under water) and "bsplash.dds" (the bow spray: a
// white spray blot whose alpha falls off to the edges).
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generators.h"
#include "platform/gfx.h"

namespace {

constexpr double pi = 3.14159265358979323846;

uint32_t hash2(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Value noise in 0..1 repeating every px, py cells.
double noise(double x, double y, int px, int py, uint32_t seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    auto at = [&](int a, int b) {
        return (hash2(static_cast<uint32_t>(((a % px) + px) % px), static_cast<uint32_t>(((b % py) + py) % py), seed) &
                0xFFFF) / 65535.0;
    };
    const double fx = x - ix, fy = y - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const double b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return a + (b - a) * sy;
}

uint8_t byte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); }

void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// grey(x, y) with y = 0 the top row, 0..1; a side x side greyscale-in-RGB JPEG.
template <class F>
bool write_jpeg(const std::string& path, int side, F grey) {
    std::vector<uint8_t> px(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint8_t g = byte(grey(x, y));
            uint8_t* p = &px[(static_cast<size_t>(y) * side + x) * 3];
            p[0] = p[1] = p[2] = g;
        }
    std::string out;
    if (!stbi_write_jpg_to_func(append, &out, side, side, 3, px.data(), 90)) {
        std::fprintf(stderr, "qx_contentgen: cannot encode %s\n", path.c_str());
        return false;
    }
    return write_text(path, out);
}

// A 24-bit bottom-up BMP; grey(x, y) with y = 0 the top row.
template <class F>
bool write_bmp24(const std::string& path, int side, F grey) {
    const uint32_t row = static_cast<uint32_t>((side * 3 + 3) & ~3);
    const uint32_t pixels = row * static_cast<uint32_t>(side);
    std::string s(54 + pixels, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, 54 + pixels);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(side));
    put32(22, static_cast<uint32_t>(side));
    s[26] = 1;
    s[28] = 24;
    put32(34, pixels);
    for (int y = 0; y < side; ++y) {
        const size_t at = 54 + static_cast<size_t>(side - 1 - y) * row;
        for (int x = 0; x < side; ++x) {
            const char g = static_cast<char>(byte(grey(x, y)));
            s[at + 3 * x] = s[at + 3 * x + 1] = s[at + 3 * x + 2] = g;
        }
    }
    return write_text(path, s);
}

double radius(int x, int y, int side) {
    const double h = side * 0.5;
    return std::hypot((x + 0.5 - h) / h, (y + 0.5 - h) / h);
}

// Foam across the trail (u = x) and along it (v = y, tileable): stripes
// that break up into noise, brightest at the outer edge (u = 1 for the wide
// bands) or in the middle (narrow).
double foam(int x, int y, int side, bool wide, uint32_t seed) {
    const double u = (x + 0.5) / side, v = (y + 0.5) / side;
    const double across = wide ? 0.35 + 0.65 * u : 1.0 - std::fabs(u - 0.5) * 1.4;
    const double stripes = 0.5 + 0.5 * std::sin(2 * pi * (u * 6.0 + 0.3 * noise(u * 4, v * 4, 4, 4, seed)));
    const double n = noise(u * 16, v * 16, 16, 16, seed + 1) * 0.6 + noise(u * 32, v * 32, 32, 32, seed + 2) * 0.4;
    return across * (0.35 + 0.45 * stripes + 0.4 * n) * (wide ? 1.0 : 1.1);
}

}  // namespace

bool generate_effect_textures(const std::string& root) {
    const std::string models = root + "/models/";
    constexpr int wake_side = 128, sprite_side = 64;
    bool ok = write_jpeg(models + "wakes.jpg", wake_side, [](int x, int y) { return foam(x, y, wake_side, false, 31); });
    ok = ok && write_jpeg(models + "wakeb.jpg", wake_side, [](int x, int y) { return foam(x, y, wake_side, true, 37); });
    ok = ok && write_bmp24(models + "smoke.bmp", sprite_side, [](int x, int y) {
        const double r = radius(x, y, sprite_side);
        const double n = noise(x / 8.0, y / 8.0, 8, 8, 41);
        return std::fmax(0.0, 1.0 - r) * (0.55 + 0.45 * n) * 1.3;
    });
    ok = ok && write_bmp24(models + "bubble.bmp", sprite_side, [](int x, int y) {
        const double r = radius(x, y, sprite_side);
        return std::exp(-std::pow((r - 0.75) / 0.12, 2.0)) + 0.15 * std::fmax(0.0, 1.0 - r);
    });
    ok = ok && write_bmp24(models + "hail.bmp", sprite_side / 2, [](int x, int y) {
        return std::fmax(0.0, 1.0 - radius(x, y, sprite_side / 2));
    });
    if (!ok)
        return false;
    gfx::dds_image img;
    img.format = gfx::fmt_a8r8g8b8;
    img.width = img.height = sprite_side;
    std::vector<uint8_t> level(static_cast<size_t>(sprite_side) * sprite_side * 4);
    for (int y = 0; y < sprite_side; ++y)
        for (int x = 0; x < sprite_side; ++x) {
            const double r = radius(x, y, sprite_side);
            const double n = noise(x / 6.0, y / 6.0, 11, 11, 43);
            const uint32_t a = byte(std::fmax(0.0, 1.0 - r) * (0.4 + 0.8 * n));
            const uint32_t c = a << 24 | 0xF0F4FFu;
            std::memcpy(&level[(static_cast<size_t>(y) * sprite_side + x) * 4], &c, 4);
        }
    img.levels.push_back(std::move(level));
    const std::string dds = gfx::write_dds(img);
    if (dds.empty()) {
        std::fprintf(stderr, "qx_contentgen: cannot encode bsplash.dds\n");
        return false;
    }
    return write_text(models + "bsplash.dds", dds);
}
