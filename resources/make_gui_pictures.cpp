// qx_make_gui_pictures <output.cpp>: draws the windows' built-in pictures
// and writes them as C++ byte arrays: the splash picture "splash.jpg"
// (resource 238, a JPEG) behind the start screen and the busy display, and
// the knob skin "kn_ob.bmp" (resource 273, a 24-bit BMP).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

namespace {

struct rgb {
    uint8_t r, g, b;
};

uint8_t mix(double a, double b, double t) {
    const double v = a + (b - a) * std::fmin(1.0, std::fmax(0.0, t));
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

rgb mix(rgb a, rgb b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

// Sky over a sea with a low sun and a sail on the horizon, 512 x 384.
std::vector<uint8_t> splash(int& w, int& h) {
    w = 512;
    h = 384;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    const int horizon = h * 55 / 100;
    const double sun_x = w * 0.72, sun_y = horizon - 40.0, sun_r = 26.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rgb c;
            if (y < horizon) {
                const double t = static_cast<double>(y) / horizon;
                c = mix(rgb{40, 80, 150}, rgb{250, 200, 150}, t * t);
                const double d = std::hypot(x - sun_x, y - sun_y);
                if (d < sun_r)
                    c = {255, 240, 200};
                else if (d < sun_r * 3)
                    c = mix(c, rgb{255, 230, 180}, (sun_r * 3 - d) / (sun_r * 2) * 0.6);
            } else {
                const double t = static_cast<double>(y - horizon) / (h - horizon);
                c = mix(rgb{60, 110, 150}, rgb{10, 40, 80}, t);
                // Glitter under the sun, and slow swell lines.
                const double glitter = std::exp(-std::pow((x - sun_x) / (30.0 + 120.0 * t), 2.0));
                const double swell = 0.5 + 0.5 * std::sin(y * 0.9 + std::sin(x * 0.03) * 2.0);
                c = mix(c, rgb{255, 230, 190}, glitter * swell * (1.0 - t) * 0.8);
            }
            // A sail: a triangle standing on a small hull at the horizon.
            const double bx = w * 0.3, by = horizon;
            const double u = (x - bx) / 40.0, v = (by - 6 - y) / 70.0;
            if (v >= 0 && v <= 1 && u >= 0 && u <= 1 - v)
                c = {245, 245, 240};
            if (y >= by - 6 && y <= by + 2 && x >= bx - 16 && x <= bx + 50 - (y - (by - 6)) * 2)
                c = {30, 30, 40};
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return px;
}

// A round knob, lit from the top left, with a dark pointer line upwards,
// on white; 64 x 64.
std::vector<uint8_t> knob(int& w, int& h) {
    w = h = 64;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3, 255);
    const double c = 31.5, r = 29.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = x - c, dy = y - c, d = std::hypot(dx, dy);
            if (d > r)
                continue;
            const double light = 0.55 + 0.45 * (-(dx + dy) / (r * 1.41421356));
            rgb col = mix(rgb{70, 70, 80}, rgb{220, 220, 230}, light);
            if (d > r - 2.5)
                col = {40, 40, 48};
            if (std::fabs(dx) < 2.0 && dy < -4 && dy > -(r - 4))
                col = {20, 20, 20};
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = col.r;
            p[1] = col.g;
            p[2] = col.b;
        }
    }
    return px;
}

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* b = static_cast<const uint8_t*>(data);
    out->insert(out->end(), b, b + size);
}

void write_array(FILE* f, const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(f, "extern const uint8_t %s[];\nextern const size_t %s_size;\n", name, name);
    std::fprintf(f, "const uint8_t %s[] = {", name);
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
    std::fprintf(f, "\n};\nconst size_t %s_size = %zu;\n", name, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx_make_gui_pictures <output.cpp>\n");
        return 2;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> jpg, bmp;
    std::vector<uint8_t> s = splash(w, h);
    if (!stbi_write_jpg_to_func(append, &jpg, w, h, 3, s.data(), 85))
        return 1;
    std::vector<uint8_t> k = knob(w, h);
    if (!stbi_write_bmp_to_func(append, &bmp, w, h, 3, k.data()))
        return 1;
    const std::string tmp = std::string(argv[1]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "// Made by qx_make_gui_pictures.\n#include <cstddef>\n#include <cstdint>\n");
    write_array(f, "splash_picture", jpg);
    write_array(f, "knob_picture", bmp);
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0)
        return 1;
    return 0;
}
