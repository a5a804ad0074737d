// The shared cockpit panel sets and their instruments:
// - "panels/power.cfg", "compass.cfg", "sails.cfg", "dive.cfg": which panel
//   to hang before the camera and where ("sub.cfg", "sail.cfg" and
//   "default.cfg", the P key's choices for a diving, a sailing and a
//   single-engine boat, show the dive, sails and power panels);
// - "panels/<panel>/panel.cfg" and "panel.x": the instruments on a panel
//   and the panel's plate;
// - "instruments/<name>/instrument.cfg", "dial.x", "needle<k>.x" and the
//   face pictures the models name.
// An instrument's kind comes from its folder name (the first keyword of the
// panel's keyword table found in it), so every folder name here holds only
// the keyword it is meant to hit.
//
// Axes: a panel and every instrument face look towards -z (the viewer), x
// to the right, y up. A needle model points up (+y) when not turned; a
// positive roll turns it anticlockwise as the viewer sees it, so a dial's
// scale runs from out_min at its first mark to out_max at its last, and the
// face pictures place their marks with the very same numbers. Lengths are in
// the item's units at item scale 1: a round face has radius 0.15, a readout
// plate is 0.24 x 0.12 (its text box is 0.2 x 0.1).
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "generators.h"
#include "model_builder.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr float face_radius = 0.15f;
constexpr float quarter_turns3 = 2.35619449f;  // 135 degrees

// ---------------------------------------------------------------- pictures

// An RGB picture with anti-aliased shapes (4 x 4 samples a pixel).
struct canvas {
    int w, h;
    std::vector<float> rgb;
    canvas(int w_, int h_, uint32_t colour) : w(w_), h(h_), rgb(static_cast<size_t>(w_) * h_ * 3) {
        for (int i = 0; i < w * h; ++i)
            put(i, colour, 1.0f);
    }
    void put(int i, uint32_t c, float a) {
        const float parts[3] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f};
        for (int k = 0; k < 3; ++k) {
            float& v = rgb[static_cast<size_t>(i) * 3 + k];
            v += (parts[k] - v) * a;
        }
    }
    // Paints where inside(x, y) holds (pixel units, y down) over the box.
    template <class F>
    void paint(double x0, double y0, double x1, double y1, uint32_t colour, F inside) {
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0))), iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        const int ix1 = std::min(w - 1, static_cast<int>(std::ceil(x1))), iy1 = std::min(h - 1, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0))
                            ++hits;
                if (hits)
                    put(y * w + x, colour, hits / 16.0f);
            }
    }
    void disc(double cx, double cy, double r, uint32_t colour) {
        paint(cx - r, cy - r, cx + r, cy + r, colour,
              [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
    }
    void ring(double cx, double cy, double r0, double r1, uint32_t colour) {
        paint(cx - r1, cy - r1, cx + r1, cy + r1, colour, [&](double x, double y) {
            const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d >= r0 * r0 && d <= r1 * r1;
        });
    }
    void rect(double x0, double y0, double x1, double y1, uint32_t colour) {
        paint(x0, y0, x1, y1, colour, [&](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; });
    }
    // A stroke of the given width with round ends.
    void line(double x0, double y0, double x1, double y1, double width, uint32_t colour) {
        const double r = width / 2, dx = x1 - x0, dy = y1 - y0, len2 = std::max(1e-9, dx * dx + dy * dy);
        paint(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, colour,
              [&](double x, double y) {
                  const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0);
                  const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
                  return ex * ex + ey * ey <= r * r;
              });
    }
    // Text in a 3 x 5 block letter, each cell `cell` pixels, centred on
    // (cx, cy).
    void text(double cx, double cy, const std::string& s, double cell, uint32_t colour);
    bool save_jpeg(const std::string& path) const;
};

// The block letters: five rows of three cells, the high bit on the left.
struct glyph {
    char c;
    uint8_t rows[5];
};
constexpr glyph glyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}},
    {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}},
    {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}},
    {'X', {5, 5, 2, 5, 5}}, {'-', {0, 0, 7, 0, 0}}, {'+', {0, 2, 7, 2, 0}}, {'.', {0, 0, 0, 0, 2}},
};

void canvas::text(double cx, double cy, const std::string& s, double cell, uint32_t colour) {
    const double advance = 4 * cell;
    double x = cx - (advance * static_cast<double>(s.size()) - cell) / 2;
    const double y = cy - 2.5 * cell;
    for (char c : s) {
        for (const glyph& g : glyphs) {
            if (g.c != c)
                continue;
            for (int r = 0; r < 5; ++r)
                for (int k = 0; k < 3; ++k)
                    if (g.rows[r] & (4 >> k))
                        rect(x + k * cell, y + r * cell, x + (k + 1) * cell, y + (r + 1) * cell, colour);
        }
        x += advance;
    }
}

void append_bytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

bool canvas::save_jpeg(const std::string& path) const {
    std::vector<uint8_t> px(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i)
        px[i] = static_cast<uint8_t>(std::lround(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f));
    std::string out;
    if (!stbi_write_jpg_to_func(append_bytes, &out, w, h, 3, px.data(), 92)) {
        std::fprintf(stderr, "qx_contentgen: cannot encode %s\n", path.c_str());
        return false;
    }
    return write_text(path, out);
}

// Colours of the faces (RGB).
constexpr uint32_t face_black = 0x1A1E24, face_white = 0xF2F2EA, mark_red = 0xE03020, lcd_back = 0x14261E,
                   plate_grey = 0x3A3F46, label_yellow = 0xF0D040;

// Face picture coordinates: item units (x right, y up) over a square of
// half side `half` onto a w x h picture (y down). A non-square picture
// keeps the scale of its width.
struct face_map {
    double half_w, half_h;
    int w, h;
    double px(double x) const { return (x / half_w + 1) * 0.5 * w; }
    double py(double y) const { return (1 - y / half_h) * 0.5 * h; }
    double len(double l) const { return l / (2 * half_w) * w; }
};

// ---------------------------------------------------------------- models

struct rgbf {
    float r, g, b;
};

uint32_t add_material(model_builder& mb, rgbf c, const char* texture = "", float power = 0) {
    return mb.material(c.r, c.g, c.b, 1.0f, texture, power);
}

// A flat polygon in the plane z (facing -z): a fan of `points`, textured by
// the face map when `tex` is set.
void flat_fan(model_builder& mb, const std::vector<vec3>& points, uint32_t mat, const face_map* tex) {
    vec3 c{0, 0, 0};
    for (const vec3& p : points)
        c += p;
    c = c / static_cast<float>(points.size());
    const vec3 behind{c.x, c.y, c.z + 1.0f};
    for (size_t i = 0; i < points.size(); ++i) {
        const vec3 a = points[i], b = points[(i + 1) % points.size()];
        const size_t before = mb.m.vertices.size();
        mb.tri(c, a, b, mat, behind);
        if (!tex)
            continue;
        for (size_t k = before; k < mb.m.vertices.size(); ++k) {
            auto& v = mb.m.vertices[k];
            v.u = static_cast<float>(tex->px(v.pos.x) / tex->w);
            v.v = static_cast<float>(tex->py(v.pos.y) / tex->h);
        }
    }
}

std::vector<vec3> circle(float r, float z, int n) {
    std::vector<vec3> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        p.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), z});
    }
    return p;
}

std::vector<vec3> rectangle(float hw, float hh, float z) {
    return {{-hw, -hh, z}, {hw, -hh, z}, {hw, hh, z}, {-hw, hh, z}};
}

// A closed prism along y from y0 to y1 with a regular n-gon section; facet i
// gets the material stripe(i).
template <class F>
void prism_y(model_builder& mb, vec3 centre, float r, float y0, float y1, int n, F stripe, uint32_t caps,
             const face_map* top_tex = nullptr) {
    std::vector<vec3> top;
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * pi * i / n, a1 = 2 * pi * (i + 1) / n;
        const vec3 p0{centre.x + static_cast<float>(r * std::sin(a0)), y0, centre.z + static_cast<float>(r * std::cos(a0))};
        const vec3 p1{centre.x + static_cast<float>(r * std::sin(a1)), y0, centre.z + static_cast<float>(r * std::cos(a1))};
        const vec3 q0{p0.x, y1, p0.z}, q1{p1.x, y1, p1.z};
        mb.quad(p0, p1, q1, q0, stripe(i), {centre.x, (y0 + y1) * 0.5f, centre.z});
        mb.tri({centre.x, y0, centre.z}, p0, p1, caps, {centre.x, y1, centre.z});
        const size_t before = mb.m.vertices.size();
        mb.tri({centre.x, y1, centre.z}, q0, q1, caps, {centre.x, y0, centre.z});
        if (top_tex)
            for (size_t k = before; k < mb.m.vertices.size(); ++k) {
                auto& v = mb.m.vertices[k];
                // Seen from above: x right, z up the picture.
                v.u = static_cast<float>(top_tex->px(v.pos.x - centre.x) / top_tex->w);
                v.v = static_cast<float>(top_tex->py(v.pos.z - centre.z) / top_tex->h);
            }
    }
}

// A round face of radius r with its picture, and a bezel ring behind it.
model_builder round_face(float r, const char* picture) {
    model_builder mb;
    const face_map tex{r, r, 128, 128};
    flat_fan(mb, circle(r, -0.002f, 32), add_material(mb, {1, 1, 1}, picture), &tex);
    mb.tube_z(0, 0, 0, 0.02f, r * 1.08f, 24, add_material(mb, {0.55f, 0.56f, 0.58f}, "", 20));
    return mb;
}

// A rectangular plate of half width hw and half height hh with its picture
// (w x h pixels), and a frame behind it.
model_builder plate_face(float hw, float hh, const char* picture, int w, int h) {
    model_builder mb;
    const face_map tex{hw, hh, w, h};
    flat_fan(mb, rectangle(hw, hh, -0.002f), add_material(mb, {1, 1, 1}, picture), &tex);
    mb.box({-hw - 0.008f, -hh - 0.008f, 0}, {hw + 0.008f, hh + 0.008f, 0.02f}, add_material(mb, {0.3f, 0.31f, 0.33f}));
    return mb;
}

// A pointer needle: tapered from a short tail to its tip along +y, with a
// hub, in the plane z = 0.
model_builder pointer(float length, float width, rgbf colour) {
    model_builder mb;
    const uint32_t m = add_material(mb, colour);
    const vec3 behind{0, 0, 1};
    const float tail = length * 0.2f;
    mb.tri({-width / 2, 0, 0}, {0, length, 0}, {width / 2, 0, 0}, m, behind);
    mb.quad({-width / 2, 0, 0}, {width / 2, 0, 0}, {width / 3, -tail, 0}, {-width / 3, -tail, 0}, m, behind);
    flat_fan(mb, circle(width * 1.1f, -0.001f, 16), add_material(mb, {0.15f, 0.15f, 0.15f}), nullptr);
    return mb;
}

// An arrow pointing along +y with its foot at the centre.
model_builder arrow(float length, float width, rgbf colour) {
    model_builder mb;
    const uint32_t m = add_material(mb, colour);
    const vec3 behind{0, 0, 1};
    const float head = length * 0.3f;
    mb.quad({-width / 4, -length * 0.35f, 0}, {width / 4, -length * 0.35f, 0}, {width / 4, length - head, 0},
            {-width / 4, length - head, 0}, m, behind);
    mb.tri({-width, length - head, 0}, {0, length, 0}, {width, length - head, 0}, m, behind);
    return mb;
}

// The same in the x-z plane facing up (+y), pointing along +z, at height y.
model_builder flat_arrow(float length, float width, float y, rgbf colour) {
    model_builder mb;
    const uint32_t m = add_material(mb, colour);
    const vec3 below{0, y - 1, 0};
    const float head = length * 0.3f;
    mb.quad({-width / 4, y, -length * 0.35f}, {width / 4, y, -length * 0.35f}, {width / 4, y, length - head},
            {-width / 4, y, length - head}, m, below);
    mb.tri({-width, y, length - head}, {0, y, length}, {width, y, length - head}, m, below);
    return mb;
}

// A lamp: a small bright square.
model_builder lamp(float side, rgbf colour) {
    model_builder mb;
    flat_fan(mb, rectangle(side / 2, side / 2, 0), add_material(mb, colour), nullptr);
    return mb;
}

// A lever sticking out of the face towards the viewer (-z), turned about x
// by pitch: a shaft and a knob.
model_builder lever(float length, float thickness, rgbf knob) {
    model_builder mb;
    const float t = thickness / 2;
    mb.box({-t, -t, -length}, {t, t, 0.005f}, add_material(mb, {0.75f, 0.76f, 0.78f}, "", 30));
    mb.box({-t * 3, -t * 2, -length - t * 4}, {t * 3, t * 2, -length}, add_material(mb, knob, "", 30));
    return mb;
}

// A marker that slides along a track: a small bar across it.
model_builder slider_mark(rgbf colour) {
    model_builder mb;
    mb.box({-0.022f, -0.007f, -0.006f}, {0.022f, 0.007f, 0}, add_material(mb, colour));
    return mb;
}

// ---------------------------------------------------------------- files

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    std::string s = b;
    // Trim trailing zeros ("1.5000" -> "1.5", "2.0000" -> "2").
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

struct needle_spec {
    float x = 0, y = 0, z = -0.004f, scale = 1;
    float in_min = 0, in_max = 1, out_min = 0, out_max = 1;
    model_builder model;
};

struct readout_spec {
    float x = 0, y = 0, size = 1.5f;
    uint32_t rgb = 0xFFB020;
    int bold = 1;
};

struct instrument {
    std::string name;
    model_builder face;
    std::vector<needle_spec> needles;
    bool readout = false;
    readout_spec text;
    std::vector<std::pair<std::string, canvas>> pictures;
};

bool write_instrument(const std::string& root, const instrument& in) {
    const std::string folder = root + "/instruments/" + in.name + "/";
    std::string cfg;
    if (in.readout) {
        const readout_spec& t = in.text;
        cfg += num(t.x) + "\treadout_x\n" + num(t.y) + "\treadout_y\n0\treserved\n" + num(t.size) + "\ttext_size\n";
        cfg += std::to_string((t.rgb >> 16) & 0xFF) + "\tred\n" + std::to_string((t.rgb >> 8) & 0xFF) + "\tgreen\n" +
               std::to_string(t.rgb & 0xFF) + "\tblue\n255\talpha\n" + std::to_string(t.bold) + "\tbold\n";
    } else {
        cfg += std::to_string(in.needles.size()) + "\tneedles\n";
        for (const needle_spec& n : in.needles)
            cfg += num(n.x) + " x " + num(n.y) + " y " + num(n.z) + " z " + num(n.scale) + " scale " + num(n.in_min) +
                   " in_min " + num(n.in_max) + " in_max " + num(n.out_min) + " out_min " + num(n.out_max) +
                   " out_max\n";
    }
    if (!write_text(folder + "instrument.cfg", cfg) || !in.face.save_text(folder + "dial.x"))
        return false;
    for (size_t k = 0; k < in.needles.size(); ++k)
        if (!in.needles[k].model.save_text(folder + "needle" + std::to_string(k) + ".x"))
            return false;
    for (const auto& [file, pic] : in.pictures)
        if (!pic.save_jpeg(folder + file))
            return false;
    return true;
}

struct placed {
    std::string name;
    float x, y, z = -0.01f, alfa = 0, beta = 0, gama = 0, scale = 1;
};

// The plate's extent: half width and half height.
struct panel_spec {
    std::string name;
    float hw, hh;
    std::vector<placed> items;
};

// The window extents of the mounted screens in their own units (x1, y1,
// x2, y2): the GPS and echo sounder, and the radar.
constexpr float gps_window[4] = {-0.73f, -0.69f, 0.73f, 0.77f};
constexpr float radar_window[4] = {-0.82f, -0.84f, 0.73f, 0.77f};

bool write_panel(const std::string& root, const panel_spec& p) {
    const std::string folder = root + "/panels/" + p.name + "/";
    std::string cfg = std::to_string(p.items.size()) + "\titems\n";
    for (const placed& it : p.items)
        cfg += it.name + "\t[name]\n" + num(it.x) + "\t[xpos]\n" + num(it.y) + "\t[ypos]\n" + num(it.z) + "\t[zpos]\n" +
               num(it.alfa) + "\t[alfa]\n" + num(it.beta) + "\t[beta]\n" + num(it.gama) + "\t[gama]\n" +
               num(it.scale) + "\t[scale]\n";
    model_builder mb;
    mb.box({-p.hw, -p.hh, 0}, {p.hw, p.hh, 0.04f}, add_material(mb, {0.2f, 0.22f, 0.25f}));
    // A lighter rim round the edge.
    const uint32_t rim = add_material(mb, {0.42f, 0.44f, 0.47f}, "", 20);
    const float r = 0.02f;
    mb.box({-p.hw, p.hh - r, -0.006f}, {p.hw, p.hh, 0}, rim);
    mb.box({-p.hw, -p.hh, -0.006f}, {p.hw, -p.hh + r, 0}, rim);
    mb.box({-p.hw, -p.hh + r, -0.006f}, {-p.hw + r, p.hh - r, 0}, rim);
    mb.box({p.hw - r, -p.hh + r, -0.006f}, {p.hw, p.hh - r, 0}, rim);
    // A dark recess behind each mounted screen.
    const uint32_t recess = add_material(mb, {0.03f, 0.03f, 0.035f});
    for (const placed& it : p.items) {
        const bool radar = it.name.find("dgradar") != std::string::npos;
        if (!radar && it.name.find("dggps") == std::string::npos && it.name.find("dgecho") == std::string::npos)
            continue;
        const float* w = radar ? radar_window : gps_window;
        const float sx = it.scale, sy = 0.75f * it.scale;
        mb.box({it.x + w[0] * sx, it.y + w[1] * sy, -0.003f}, {it.x + w[2] * sx, it.y + w[3] * sy, 0}, recess);
    }
    return write_text(folder + "panel.cfg", cfg) && mb.save_text(folder + "panel.x");
}

// ---------------------------------------------------------------- faces

// A round dial's face: ticks from `from` to `to` every `minor`, longer and
// labelled every `major` (label = value x label_scale), the title inside.
struct scale_spec {
    double in_min, in_max, out_min, out_max;
    double from, to, minor, major, label_scale;
    const char* title;
};

double angle_of(const scale_spec& s, double v) {
    return (s.out_max - s.out_min) * (v - s.in_min) / (s.in_max - s.in_min) + s.out_min;
}

canvas dial_picture(const scale_spec& s, const char* lamp_label = nullptr) {
    canvas c(128, 128, face_black);
    const face_map f{face_radius, face_radius, 128, 128};
    const double cx = f.px(0), cy = f.py(0);
    c.ring(cx, cy, f.len(0.138), f.len(0.144), face_white);
    const int steps = static_cast<int>(std::lround((s.to - s.from) / s.minor));
    for (int i = 0; i <= steps; ++i) {
        const double v = s.from + i * s.minor;
        const double majors = (v - s.from) / s.major;
        const bool major = std::fabs(majors - std::round(majors)) < 1e-6;
        const double a = angle_of(s, v);
        // A mark at roll a: the needle's up direction turned anticlockwise.
        const double dx = -std::sin(a), dy = std::cos(a);
        const double r0 = major ? 0.112 : 0.124, r1 = 0.138;
        c.line(f.px(dx * r0), f.py(dy * r0), f.px(dx * r1), f.py(dy * r1), major ? 2.2 : 1.2, face_white);
        if (major) {
            const double lv = v * s.label_scale;
            const std::string label = std::to_string(static_cast<int>(std::lround(lv)));
            c.text(f.px(dx * 0.088), f.py(dy * 0.088), label, 2.0, face_white);
        }
    }
    c.text(cx, f.py(0.03), s.title, 1.5, label_yellow);
    if (lamp_label)
        c.text(cx, f.py(-0.108), lamp_label, 1.6, mark_red);
    return c;
}

// A compass card: ticks every 10 degrees, N E S W and the tens between.
canvas card_picture(uint32_t back, uint32_t ink) {
    canvas c(128, 128, back);
    const face_map f{0.13, 0.13, 128, 128};
    const double cx = f.px(0), cy = f.py(0);
    c.ring(cx, cy, f.len(0.124), f.len(0.13), ink);
    for (int d = 0; d < 360; d += 10) {
        const double a = d * pi / 180.0;
        // Clockwise from the top.
        const double dx = std::sin(a), dy = std::cos(a);
        const double r0 = d % 30 == 0 ? 0.1 : 0.11;
        c.line(f.px(dx * r0), f.py(dy * r0), f.px(dx * 0.124), f.py(dy * 0.124), d % 30 == 0 ? 2.0 : 1.2, ink);
        if (d % 30 == 0) {
            static const char* const names[12] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
            const bool cardinal = d % 90 == 0;
            c.text(f.px(dx * 0.078), f.py(dy * 0.078), names[d / 30], cardinal ? 2.4 : 1.6,
                   d == 0 ? mark_red : ink);
        }
    }
    return c;
}

// A rectangular readout plate: a dark display window with a rim.
canvas readout_picture(int w, int h) {
    canvas c(w, h, plate_grey);
    c.rect(4, 4, w - 4, h - 4, 0x0A0C0E);
    c.rect(6, 6, w - 6, h - 6, lcd_back);
    return c;
}

// A switch or lever plate (64 x 128 over 0.12 x 0.24): a slot, the title at
// the top and labels at the lever's end positions.
canvas lever_picture(const char* title, const char* top, const char* middle, const char* bottom, double travel) {
    canvas c(64, 128, plate_grey);
    const face_map f{0.06, 0.12, 64, 128};
    c.rect(f.px(-0.012), f.py(travel + 0.01), f.px(0.012), f.py(-travel - 0.01), 0x0A0C0E);
    c.text(f.px(0), f.py(0.1), title, 1.6, label_yellow);
    for (double y : {-travel, 0.0, travel})
        if (y != 0 || middle)
            c.line(f.px(0.018), f.py(y), f.px(0.045), f.py(y), 1.4, face_white);
    if (top)
        c.text(f.px(-0.035), f.py(travel), top, 1.6, face_white);
    if (middle)
        c.text(f.px(-0.035), f.py(0), middle, 1.6, face_white);
    if (bottom)
        c.text(f.px(-0.035), f.py(-travel), bottom, 1.6, face_white);
    return c;
}

// ---------------------------------------------------------------- instruments

needle_spec needle(model_builder model, float in_min, float in_max, float out_min, float out_max) {
    needle_spec n;
    n.model = std::move(model);
    n.in_min = in_min;
    n.in_max = in_max;
    n.out_min = out_min;
    n.out_max = out_max;
    return n;
}

// A round dial of one scale with its pointer.
instrument dial(const std::string& name, const scale_spec& s, rgbf pointer_colour, const char* lamp_label = nullptr) {
    instrument in;
    in.name = name;
    in.face = round_face(face_radius, "face.jpg");
    in.pictures.emplace_back("face.jpg", dial_picture(s, lamp_label));
    in.needles.push_back(needle(pointer(0.125f, 0.012f, pointer_colour), static_cast<float>(s.in_min),
                                static_cast<float>(s.in_max), static_cast<float>(s.out_min),
                                static_cast<float>(s.out_max)));
    return in;
}

instrument readout(const std::string& name, float hw, float hh, readout_spec t) {
    instrument in;
    in.name = name;
    in.readout = true;
    in.text = t;
    in.face = plate_face(hw, hh, "face.jpg", 128, 64);
    in.pictures.emplace_back("face.jpg", readout_picture(128, 64));
    return in;
}

// A flat compass dial: the turning card (needle 0), the waypoint pointer
// (1) and the wind arrow (2), all turned by heading differences in radians.
instrument flat_compass(const std::string& name) {
    instrument in;
    in.name = name;
    canvas face(128, 128, face_black);
    const face_map f{face_radius, face_radius, 128, 128};
    face.ring(f.px(0), f.py(0), f.len(0.132), f.len(0.15), plate_grey);
    // The lubber mark at the top.
    face.line(f.px(0), f.py(0.133), f.px(0), f.py(0.149), 3.0, mark_red);
    in.face = round_face(face_radius, "face.jpg");
    in.pictures.emplace_back("face.jpg", face);
    in.pictures.emplace_back("card.jpg", card_picture(face_white, 0x101010));
    model_builder card;
    const face_map ct{0.13, 0.13, 128, 128};
    flat_fan(card, circle(0.13f, 0, 40), add_material(card, {1, 1, 1}, "card.jpg"), &ct);
    const float turn = static_cast<float>(2 * pi);
    in.needles.push_back(needle(std::move(card), 0, turn, 0, turn));
    in.needles.back().z = -0.003f;
    in.needles.push_back(needle(arrow(0.11f, 0.016f, {0.1f, 0.85f, 0.2f}), 0, turn, 0, turn));
    in.needles.back().z = -0.006f;
    in.needles.push_back(needle(arrow(0.09f, 0.014f, {0.2f, 0.5f, 1.0f}), 0, turn, 0, turn));
    in.needles.back().z = -0.008f;
    return in;
}

// A lever on a plate, turned about x (pitch) by out radians.
instrument lever_control(const std::string& name, const char* title, float in_min, float in_max, float out,
                         rgbf knob) {
    instrument in;
    in.name = name;
    const double travel = 0.12 * std::sin(out);
    in.face = plate_face(0.06f, 0.12f, "face.jpg", 64, 128);
    in.pictures.emplace_back("face.jpg", lever_picture(title, "F", "0", "R", travel));
    in.needles.push_back(needle(lever(0.12f, 0.012f, knob), in_min, in_max, -out, out));
    in.needles.back().z = -0.005f;
    return in;
}

// A two-way switch (0 off, 1 on) with its lamp: needle 0 the toggle, needle
// 1 the lamp, lit while the control is on.
instrument switch_control(const std::string& name, const char* title, rgbf lamp_colour) {
    instrument in;
    in.name = name;
    in.face = plate_face(0.06f, 0.12f, "face.jpg", 64, 128);
    in.pictures.emplace_back("face.jpg", lever_picture(title, "ON", nullptr, "OFF", 0.06 * std::sin(0.5)));
    in.needles.push_back(needle(lever(0.06f, 0.01f, {0.85f, 0.85f, 0.85f}), 0, 1, -0.5f, 0.5f));
    in.needles.back().y = 0.01f;
    in.needles.back().z = -0.005f;
    needle_spec l = needle(lamp(0.028f, lamp_colour), 0, 1, 0, 1);
    l.y = -0.085f;
    l.z = -0.004f;
    in.needles.push_back(std::move(l));
    return in;
}

// The sail trim indicators (main "sailb", jib "sails"): a boat seen from
// above, bow up; needle 0 the boom or club (turned by pi - sheet angle),
// needle 1 the apparent wind, needle 2 the drive on the right track and
// needle 3 the set sail area on the left track.
instrument sail_trim(const std::string& name, const char* title, float pivot_y) {
    instrument in;
    in.name = name;
    canvas c(128, 128, 0x1C3550);
    const face_map f{face_radius, face_radius, 128, 128};
    // The hull outline: a pointed bow, a flat stern.
    const double hull[][2] = {{0, 0.125}, {0.045, 0.06}, {0.05, -0.02}, {0.04, -0.11}, {-0.04, -0.11},
                              {-0.05, -0.02}, {-0.045, 0.06}};
    for (int i = 0; i < 7; ++i) {
        const auto& a = hull[i];
        const auto& b = hull[(i + 1) % 7];
        c.line(f.px(a[0]), f.py(a[1]), f.px(b[0]), f.py(b[1]), 2.0, face_white);
    }
    c.disc(f.px(0), f.py(pivot_y), 3.0, face_white);
    // The two tracks with their end marks.
    for (double x : {-0.115, 0.115}) {
        c.rect(f.px(x - 0.005), f.py(0.1), f.px(x + 0.005), f.py(-0.1), 0x0A0C0E);
        for (double y : {-0.1, 0.1})
            c.line(f.px(x - 0.02), f.py(y), f.px(x + 0.02), f.py(y), 1.4, face_white);
    }
    c.text(f.px(0), f.py(-0.132), title, 1.6, label_yellow);
    in.face = plate_face(face_radius, face_radius, "face.jpg", 128, 128);
    in.pictures.emplace_back("face.jpg", c);
    const float one = 1.0f;
    needle_spec boom = needle(pointer(0.09f, 0.01f, {0.95f, 0.75f, 0.2f}), 0, one, 0, one);
    boom.y = pivot_y;
    in.needles.push_back(std::move(boom));
    needle_spec wind = needle(arrow(0.1f, 0.014f, {0.3f, 0.6f, 1.0f}), 0, one, 0, one);
    wind.z = -0.007f;
    in.needles.push_back(std::move(wind));
    needle_spec drive = needle(slider_mark({0.2f, 0.9f, 0.3f}), 0, 1, -0.1f, 0.1f);
    drive.x = 0.115f;
    in.needles.push_back(std::move(drive));
    needle_spec area = needle(slider_mark({0.95f, 0.95f, 0.95f}), 0, 1, -0.1f, 0.1f);
    area.x = -0.115f;
    in.needles.push_back(std::move(area));
    return in;
}

// A drum standing on the face, turned about y (yaw): the winch.
instrument winch(const std::string& name) {
    instrument in;
    in.name = name;
    canvas c(64, 128, plate_grey);
    const face_map f{0.06, 0.12, 64, 128};
    c.text(f.px(0), f.py(0.1), "WINCH", 1.4, label_yellow);
    c.ring(f.px(0), f.py(0), f.len(0.05), f.len(0.056), face_white);
    in.face = plate_face(0.06f, 0.12f, "face.jpg", 64, 128);
    in.pictures.emplace_back("face.jpg", c);
    model_builder drum;
    const uint32_t light = add_material(drum, {0.8f, 0.8f, 0.82f}, "", 40);
    const uint32_t dark = add_material(drum, {0.15f, 0.15f, 0.18f}, "", 40);
    prism_y(drum, {0, 0, -0.05f}, 0.045f, -0.06f, 0.06f, 16, [&](int i) { return i % 4 == 0 ? dark : light; }, light);
    // The sheet's angle (about -1.6 to 1.6 rad) winds it two turns end to end.
    const float turn = static_cast<float>(2 * pi);
    in.needles.push_back(needle(std::move(drum), -1.6f, 1.6f, -turn, turn));
    in.needles.back().z = 0;
    return in;
}

// A reef lock: a handle turned sideways (yaw) as the sail is set.
instrument reef_lock(const std::string& name) {
    instrument in;
    in.name = name;
    canvas c(64, 128, plate_grey);
    const face_map f{0.06, 0.12, 64, 128};
    c.text(f.px(0), f.py(0.1), "REEF", 1.6, label_yellow);
    c.disc(f.px(0), f.py(0), f.len(0.03), 0x0A0C0E);
    in.face = plate_face(0.06f, 0.12f, "face.jpg", 64, 128);
    in.pictures.emplace_back("face.jpg", c);
    in.needles.push_back(needle(lever(0.08f, 0.014f, {0.8f, 0.2f, 0.15f}), 0, 1, -1.2f, 1.2f));
    in.needles.back().z = -0.003f;
    return in;
}

// The binnacle compass: a level card on a base (the item is tilted towards
// the viewer), turned about y by minus the heading differences.
instrument binnacle(const std::string& name) {
    instrument in;
    in.name = name;
    canvas base(128, 128, 0x202428);
    const face_map f{face_radius, face_radius, 128, 128};
    for (int d = 0; d < 360; d += 30) {
        const double a = d * pi / 180.0;
        base.line(f.px(std::sin(a) * 0.136), f.py(std::cos(a) * 0.136), f.px(std::sin(a) * 0.148),
                  f.py(std::cos(a) * 0.148), 2.0, face_white);
    }
    model_builder mb;
    const uint32_t top = add_material(mb, {1, 1, 1}, "face.jpg");
    const uint32_t side = add_material(mb, {0.5f, 0.42f, 0.3f}, "", 20);
    prism_y(mb, {0, 0, 0}, face_radius, -0.05f, 0, 40, [&](int) { return side; }, top, &f);
    // The lubber post on the far side, straight ahead, where the card shows
    // the heading.
    mb.box({-0.004f, 0, 0.142f}, {0.004f, 0.03f, 0.15f}, add_material(mb, {0.9f, 0.15f, 0.1f}));
    in.face = std::move(mb);
    in.pictures.emplace_back("face.jpg", base);
    in.pictures.emplace_back("card.jpg", card_picture(face_white, 0x101010));
    model_builder card;
    const uint32_t cm = add_material(card, {1, 1, 1}, "card.jpg");
    const face_map ct{0.13, 0.13, 128, 128};
    prism_y(card, {0, 0, 0}, 0.13f, 0.002f, 0.006f, 40, [&](int) { return cm; }, cm, &ct);
    const float turn = static_cast<float>(2 * pi);
    in.needles.push_back(needle(std::move(card), 0, turn, 0, turn));
    in.needles.back().z = 0;
    in.needles.push_back(needle(flat_arrow(0.11f, 0.016f, 0.01f, {0.1f, 0.85f, 0.2f}), 0, turn, 0, turn));
    in.needles.back().z = 0;
    in.needles.push_back(needle(flat_arrow(0.09f, 0.014f, 0.014f, {0.2f, 0.5f, 1.0f}), 0, turn, 0, turn));
    in.needles.back().z = 0;
    return in;
}

// The compass ball: a level drum (needle 1) under a level frame (needle 0,
// a pivot), its rim marked every 10 degrees.
instrument compass_ball(const std::string& name) {
    instrument in;
    in.name = name;
    canvas face(128, 128, face_black);
    const face_map f{face_radius, face_radius, 128, 128};
    face.ring(f.px(0), f.py(0), f.len(0.13), f.len(0.15), plate_grey);
    face.line(f.px(0), f.py(0.13), f.px(0), f.py(-0.13), 2.0, mark_red);
    in.face = round_face(face_radius, "face.jpg");
    in.pictures.emplace_back("face.jpg", face);
    // The rim picture: compass degrees along u (from the seam at 15
    // degrees), labels every 30.
    canvas rim(256, 32, face_white);
    for (int d = 0; d < 360; d += 10) {
        // u falls as the angle grows, so the labels read left to right
        // from outside.
        const double u = (1.0 - std::fmod(d - 15 + 360.0, 360.0) / 360.0) * 256.0;
        rim.line(u, 0, u, d % 30 == 0 ? 10 : 6, 1.2, 0x101010);
        if (d % 30 == 0) {
            static const char* const names[12] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
            rim.text(u, 20, names[d / 30], 2.0, d == 0 ? mark_red : 0x101010);
        }
    }
    in.pictures.emplace_back("rim.jpg", rim);
    model_builder pivot;
    pivot.box({-0.004f, -0.05f, -0.004f}, {0.004f, -0.035f, 0.004f}, add_material(pivot, {0.3f, 0.3f, 0.3f}));
    needle_spec n0 = needle(std::move(pivot), 0, 1, 0, 1);
    n0.z = -0.1f;
    in.needles.push_back(std::move(n0));
    // The drum: 36 facets starting at 15 degrees, each carrying its part of
    // the rim picture (clockwise from +z seen from above).
    model_builder drum;
    const uint32_t dm = add_material(drum, {1, 1, 1}, "rim.jpg");
    const uint32_t caps = add_material(drum, {0.85f, 0.85f, 0.8f});
    const float r = 0.085f, y0 = -0.035f, y1 = 0.035f;
    for (int i = 0; i < 36; ++i) {
        const double a0 = (15 + 10.0 * i) * pi / 180, a1 = (25 + 10.0 * i) * pi / 180;
        const vec3 p0{static_cast<float>(r * std::sin(a0)), y0, static_cast<float>(r * std::cos(a0))};
        const vec3 p1{static_cast<float>(r * std::sin(a1)), y0, static_cast<float>(r * std::cos(a1))};
        const vec3 q0{p0.x, y1, p0.z}, q1{p1.x, y1, p1.z};
        const float u0 = 1.0f - i / 36.0f, u1 = 1.0f - (i + 1) / 36.0f;
        const float uv[8] = {u0, 1, u1, 1, u1, 0, u0, 0};
        drum.quad(p0, p1, q1, q0, dm, {0, 0, 0}, uv);
        drum.tri({0, y0, 0}, p0, p1, caps, {0, y1, 0});
        drum.tri({0, y1, 0}, q0, q1, caps, {0, y0, 0});
    }
    const float turn = static_cast<float>(2 * pi);
    needle_spec n1 = needle(std::move(drum), 0, turn, 0, turn);
    n1.z = 0;
    in.needles.push_back(std::move(n1));
    return in;
}

// The hand-held anemometer: a level pivot (needle 0) carrying the wind vane
// (needle 1, turned to the wind), whose nose carries the propeller (needle
// 2, spun by the wind about the vane's axis).
instrument hand_anemometer(const std::string& name) {
    instrument in;
    in.name = name;
    canvas face(128, 128, face_black);
    const face_map f{face_radius, face_radius, 128, 128};
    face.ring(f.px(0), f.py(0), f.len(0.13), f.len(0.145), face_white);
    face.text(f.px(0), f.py(-0.09), "WIND", 2.0, label_yellow);
    in.face = round_face(face_radius, "face.jpg");
    in.pictures.emplace_back("face.jpg", face);
    model_builder post;
    post.box({-0.005f, -0.09f, -0.005f}, {0.005f, -0.004f, 0.005f}, add_material(post, {0.6f, 0.6f, 0.62f}, "", 30));
    needle_spec n0 = needle(std::move(post), 0, 1, 0, 1);
    n0.z = -0.09f;
    in.needles.push_back(std::move(n0));
    model_builder vane;
    const uint32_t body = add_material(vane, {0.9f, 0.9f, 0.92f}, "", 30);
    vane.box({-0.004f, -0.004f, -0.09f}, {0.004f, 0.004f, 0.06f}, body);
    const uint32_t fin = add_material(vane, {0.9f, 0.3f, 0.1f});
    vane.two_sided_tri({0, 0.004f, -0.05f}, {0, 0.04f, -0.095f}, {0, 0.004f, -0.095f}, fin);
    vane.two_sided_tri({0, -0.004f, -0.05f}, {0, -0.04f, -0.095f}, {0, -0.004f, -0.095f}, fin);
    const float turn = static_cast<float>(2 * pi);
    in.needles.push_back(needle(std::move(vane), 0, turn, 0, turn));
    in.needles.back().z = 0;
    model_builder prop;
    const uint32_t blade = add_material(prop, {0.15f, 0.15f, 0.15f});
    for (int k = 0; k < 3; ++k) {
        const double a = 2 * pi * k / 3;
        const float cs = static_cast<float>(std::cos(a)), sn = static_cast<float>(std::sin(a));
        auto at = [&](float x, float y) { return vec3{x * cs - y * sn, x * sn + y * cs, 0}; };
        prop.two_sided_tri(at(-0.006f, 0.004f), at(0.006f, 0.004f), at(0, 0.045f), blade);
    }
    needle_spec n2 = needle(std::move(prop), 0, 1, 0, 1);
    n2.z = 0.065f;
    in.needles.push_back(std::move(n2));
    return in;
}

// The dive lever: pitch by the dive value, the flood lamp (needle 1, below
// -0.001) and the blow lamp (needle 2, above 0.001).
instrument dive_lever(const std::string& name) {
    instrument in = lever_control(name, "DIVE", -1, 1, 0.6f, {0.2f, 0.45f, 0.95f});
    in.pictures.clear();
    canvas c = lever_picture("DIVE", "+", "0", "-", 0.12 * std::sin(0.6));
    in.pictures.emplace_back("face.jpg", c);
    needle_spec flood = needle(lamp(0.022f, {0.2f, 0.5f, 1.0f}), 0, 1, 0, 1);
    flood.x = -0.03f;
    flood.y = -0.1f;
    in.needles.push_back(std::move(flood));
    needle_spec blow = needle(lamp(0.022f, {1.0f, 0.55f, 0.1f}), 0, 1, 0, 1);
    blow.x = 0.03f;
    blow.y = -0.1f;
    in.needles.push_back(std::move(blow));
    return in;
}

// ---------------------------------------------------------------- sets

constexpr float r135 = quarter_turns3;

std::vector<instrument> all_instruments() {
    std::vector<instrument> v;
    const rgbf orange{1.0f, 0.45f, 0.1f}, white{0.95f, 0.95f, 0.95f};
    // Power: speed in m/s, engine in percent with its reverse lamp.
    v.push_back(dial("speed", {0, 20, r135, -r135, 0, 20, 1, 5, 1, "SPEED"}, orange));
    {
        instrument rpm = dial("rpm", {0, 100, r135, -r135, 0, 100, 5, 20, 1, "RPM"}, orange, "REV");
        needle_spec rev = needle(lamp(0.026f, {1.0f, 0.15f, 0.1f}), 0, 1, 0, 1);
        rev.y = -0.085f;
        rpm.needles.push_back(std::move(rev));
        v.push_back(std::move(rpm));
    }
    v.push_back(lever_control("throt", "THR", -100, 100, 0.6f, {0.85f, 0.15f, 0.1f}));
    v.push_back(flat_compass("comp"));
    const readout_spec amber{0, 0, 1.5f, 0xFFB020, 1};
    v.push_back(readout("dgcomp", 0.12f, 0.06f, amber));
    v.push_back(readout("dgspeed", 0.12f, 0.06f, amber));
    // The heading strip: lengths are multiples of size / 2; at 1.5 it is
    // 0.3 wide and stands from y - 0.15 to y - 0.015, so y = 0.0825 centres
    // it on the plate.
    v.push_back(readout("dgstrip", 0.18f, 0.075f, {0, 0.0825f, 1.5f, 0x60FF80, 1}));
    v.push_back(readout("dgclock", 0.12f, 0.06f, {0, 0, 1.3f, 0x60FF80, 1}));
    // Compass: the binnacle, the ball, the hand anemometer and the wind.
    v.push_back(binnacle("hcomp"));
    v.push_back(compass_ball("ball"));
    v.push_back(hand_anemometer("hand"));
    v.push_back(readout("dgwind", 0.12f, 0.07f, {0, 0, 1.2f, 0xFFB020, 1}));
    // Sails.
    v.push_back(sail_trim("sailb", "MAIN", 0.02f));
    v.push_back(sail_trim("sails", "JIB", 0.075f));
    v.push_back(winch("winchb"));
    v.push_back(reef_lock("lockb"));
    v.push_back(switch_control("autop", "AUTO", {0.2f, 1.0f, 0.3f}));
    v.push_back(switch_control("anchor", "ANCH", {1.0f, 0.8f, 0.2f}));
    v.push_back(switch_control("dock", "DOCK", {0.3f, 0.7f, 1.0f}));
    v.push_back(switch_control("lights", "LIGHT", {1.0f, 1.0f, 0.85f}));
    // Dive: the air valve lever, ballast (trim + 0.5, shown in percent),
    // sink rate (m/s) and flow.
    v.push_back(dive_lever("dive"));
    v.push_back(dial("ballast", {0, 1, r135, -r135, 0, 1, 0.05, 0.25, 100, "BALLAST"}, white));
    v.push_back(dial("sink", {-5, 5, r135, -r135, -5, 5, 1, 5, 1, "SINK"}, white));
    v.push_back(dial("flow", {-1, 1, r135, -r135, -1, 1, 0.1, 1, 1, "FLOW"}, white));
    v.push_back(readout("dgdepth", 0.12f, 0.06f, amber));
    v.push_back(readout("dgballast", 0.12f, 0.06f, amber));
    return v;
}

std::vector<panel_spec> all_panels() {
    std::vector<panel_spec> p;
    // Power: dials along the top, readouts below, the GPS and the radar on
    // the right, the dock switch at the right end.
    p.push_back({"power", 1.25f, 0.35f,
                 {{"speed", -0.9f, 0.15f},
                  {"rpm", -0.56f, 0.15f},
                  {"comp", -0.22f, 0.15f},
                  {"throt", 0.07f, 0.1f},
                  {"dgcomp", -0.92f, -0.21f},
                  {"dgspeed", -0.65f, -0.21f},
                  {"dgstrip", -0.32f, -0.21f},
                  {"dgclock", 0.0f, -0.21f},
                  {"dggps", 0.42f, 0.0f, -0.01f, 0, 0, 0, 0.3f},
                  {"dgradar", 0.87f, 0.0f, -0.01f, 0, 0, 0, 0.28f},
                  {"dock", 1.16f, 0.0f}}});
    // Compass: the binnacle tilted towards the viewer (its card at -0.9 rad
    // to the panel's face), standing out far enough that the card's far half
    // stays in front of the plate.
    p.push_back({"compass", 0.75f, 0.3f,
                 {{"hcomp", -0.5f, -0.02f, -0.11f, -0.9f},
                  {"ball", -0.13f, 0.0f},
                  {"hand", 0.22f, 0.0f},
                  {"dgwind", 0.55f, 0.0f}}});
    p.push_back({"sails", 0.95f, 0.3f,
                 {{"sailb", -0.74f, 0.0f},
                  {"sails", -0.4f, 0.0f},
                  {"winchb", -0.12f, 0.0f},
                  {"lockb", 0.06f, 0.0f},
                  {"autop", 0.3f, 0.0f},
                  {"anchor", 0.5f, 0.0f},
                  {"lights", 0.7f, 0.0f}}});
    p.push_back({"dive", 1.0f, 0.35f,
                 {{"dive", -0.86f, 0.06f},
                  {"ballast", -0.58f, 0.15f},
                  {"sink", -0.24f, 0.15f},
                  {"flow", 0.1f, 0.15f},
                  {"dgdepth", -0.5f, -0.21f},
                  {"dgballast", -0.2f, -0.21f},
                  {"dgecho", 0.65f, 0.0f, -0.01f, 0, 0, 0, 0.3f}}});
    return p;
}

// The panel set file: the panel hangs 2 units ahead of the eye (the
// camera's near plane is at 1), below it, its face tilted 20 degrees up
// towards the viewer.
bool write_set(const std::string& root, const std::string& file, const std::string& panel, float y) {
    const double tilt = 20.0 * pi / 180.0;
    std::string s = panel + "\tpanel_name\n1\tpanel_scale\n0\tpanel_x\n" + num(y) + "\tpanel_y\n2\tpanel_z\n";
    s += "0\tpanel_dx\n" + num(-std::sin(tilt)) + "\tpanel_dy\n" + num(std::cos(tilt)) + "\tpanel_dz\n";
    s += "0\tpanel_ux\n" + num(std::cos(tilt)) + "\tpanel_uy\n" + num(std::sin(tilt)) + "\tpanel_uz\n";
    return write_text(root + "/panels/" + file, s);
}

}  // namespace

bool generate_cockpit_panels(const std::string& root) {
    for (const instrument& in : all_instruments())
        if (!write_instrument(root, in))
            return false;
    for (const panel_spec& p : all_panels())
        if (!write_panel(root, p))
            return false;
    // Each panel's centre sits low enough that its lower edge stays in view.
    return write_set(root, "power.cfg", "power", -0.62f) && write_set(root, "compass.cfg", "compass", -0.66f) &&
           write_set(root, "sails.cfg", "sails", -0.66f) && write_set(root, "dive.cfg", "dive", -0.62f) &&
           write_set(root, "sub.cfg", "dive", -0.62f) && write_set(root, "sail.cfg", "sails", -0.66f) &&
           write_set(root, "default.cfg", "power", -0.62f);
}
