#pragma once
// What the windows' 2D drawing put on the screen while a test watched
// (graphics/draw_watch.h): every text with its glyph cells and every filled
// or pictured shape, in back-buffer pixels and in drawing order. The checks
// a user's eye makes of it: every glyph at least as high as the legible
// size of its face, every lettering of a picture at least one pixel a dot,
// no text drawn over another or covered by a shape drawn after it, and
// every one-line text drawn whole and on the screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/resources.h"
#include "graphics/d3d_app.h"
#include "graphics/draw_watch.h"
#include "graphics/font.h"
#include "graphics/texture_cache.h"
#include "gui/gui.h"
#include "gui/draw2d.h"
#include "gui/text_fit.h"
#include "platform/gfx.h"
#include "platform/math3d.h"

namespace drawn {

// A box in back-buffer pixels, y down.
struct box {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float width() const { return x2 - x1; }
    float height() const { return y2 - y1; }
};

// How far two boxes overlap across and up (0 when apart).
inline float overlap_x(const box& a, const box& b) { return std::max(0.0f, std::min(a.x2, b.x2) - std::max(a.x1, b.x1)); }
inline float overlap_y(const box& a, const box& b) { return std::max(0.0f, std::min(a.y2, b.y2) - std::max(a.y1, b.y1)); }

struct text {
    const font* f = nullptr;
    const char* source = nullptr;  // the caller's buffer (text views are known by it)
    std::string chars;
    uint32_t flags = 0;
    std::vector<box> glyphs;   // as seen, those the clip lets through whole
    bool clipped = false;      // drawn into a clipped part of the screen
    bool cut_by_clip = false;  // glyphs the clip cut or hid
    int placed = 0, drawn = -1;  // order of placing and of drawing
};

struct triangle {
    float x[3], y[3];
};

struct shape {
    box at;                          // the bounds the clip lets through
    std::vector<triangle> triangles;  // in pixels, unclipped
    int drawn = 0;
    const gfx::texture* picture = nullptr;
    uint32_t alpha = 255;
};

// Whether a triangle reaches into a box (separating axes: the box's two and
// the triangle's three edge normals).
inline bool triangle_meets_box(const triangle& t, const box& b) {
    if (std::max({t.x[0], t.x[1], t.x[2]}) <= b.x1 || std::min({t.x[0], t.x[1], t.x[2]}) >= b.x2 ||
        std::max({t.y[0], t.y[1], t.y[2]}) <= b.y1 || std::min({t.y[0], t.y[1], t.y[2]}) >= b.y2)
        return false;
    const float cx[4] = {b.x1, b.x2, b.x2, b.x1}, cy[4] = {b.y1, b.y1, b.y2, b.y2};
    for (int e = 0; e < 3; ++e) {
        const int f = (e + 1) % 3, g = (e + 2) % 3;
        const float nx = t.y[f] - t.y[e], ny = t.x[e] - t.x[f];
        const float side = nx * (t.x[g] - t.x[e]) + ny * (t.y[g] - t.y[e]);
        if (side == 0)
            continue;
        bool all_out = true;
        for (int k = 0; k < 4 && all_out; ++k)
            all_out = (nx * (cx[k] - t.x[e]) + ny * (cy[k] - t.y[e])) * side <= 0;
        if (all_out)
            return false;
    }
    return true;
}

// Whether a shape covers part of a box (the box shrunk by the tolerance).
inline bool shape_meets(const shape& s, const box& g, float tolerance) {
    const box b{std::max(g.x1 + tolerance, s.at.x1), std::max(g.y1 + tolerance, s.at.y1),
                std::min(g.x2 - tolerance, s.at.x2), std::min(g.y2 - tolerance, s.at.y2)};
    if (!(b.x2 > b.x1) || !(b.y2 > b.y1))
        return false;
    for (const triangle& t : s.triangles)
        if (triangle_meets_box(t, b))
            return true;
    return false;
}

// Where the current 2D drawing lands: the world rectangle the clip planes
// keep (the windows' clip planes stand on the edges of a rectangle of the
// world's x-y plane), and the world to pixels.
struct placement {
    mat4 world, to_clip;
    gfx::viewport vp;
    float keep_x1 = -1e9f, keep_y1 = -1e9f, keep_x2 = 1e9f, keep_y2 = 1e9f;
    bool clipped = false;  // by planes or by a narrowed view

    placement() {
        mat4 view, projection;
        d3d_device->get_transform(gfx::ts_world, world);
        d3d_device->get_transform(gfx::ts_view, view);
        d3d_device->get_transform(gfx::ts_projection, projection);
        to_clip = view * projection;
        vp = d3d_device->get_viewport();
        const uint32_t planes = d3d_device->get_render_state(gfx::rs_clipplaneenable);
        for (uint32_t i = 0; i < 4; ++i) {
            float p[4] = {};
            if (!(planes & (1u << i)) || !d3d_device->get_clip_plane(i, p))
                continue;
            clipped = true;
            // a x + b y + d >= 0 inside, an upright edge.
            if (std::fabs(p[0]) > 0.99f) {
                const float at = -p[3] / p[0];
                if (p[0] > 0)
                    keep_x1 = std::max(keep_x1, at);
                else
                    keep_x2 = std::min(keep_x2, at);
            } else if (std::fabs(p[1]) > 0.99f) {
                const float at = -p[3] / p[1];
                if (p[1] > 0)
                    keep_y1 = std::max(keep_y1, at);
                else
                    keep_y2 = std::min(keep_y2, at);
            }
        }
        const gfx::viewport& full = d3d_device->get_viewport();
        clipped = clipped || full.width != static_cast<uint32_t>(d3d_device->back_buffer_width()) ||
                  full.height != static_cast<uint32_t>(d3d_device->back_buffer_height());
    }
    box view() const {
        return box{static_cast<float>(vp.x), static_cast<float>(vp.y), static_cast<float>(vp.x + vp.width),
                   static_cast<float>(vp.y + vp.height)};
    }
    // The pixels of the points' bounds, of what the planes and the view let
    // through of them (clip false: the whole of it); false when nothing.
    bool bounds(const float* xs, const float* ys, int n, box& out, bool clip = true) const {
        float wx1 = 1e9f, wy1 = 1e9f, wx2 = -1e9f, wy2 = -1e9f;
        for (int i = 0; i < n; ++i) {
            const vec4 p = vec3_transform(vec3{xs[i], ys[i], 0}, world);
            wx1 = std::min(wx1, p.x), wx2 = std::max(wx2, p.x);
            wy1 = std::min(wy1, p.y), wy2 = std::max(wy2, p.y);
        }
        if (clip) {
            wx1 = std::max(wx1, keep_x1), wx2 = std::min(wx2, keep_x2);
            wy1 = std::max(wy1, keep_y1), wy2 = std::min(wy2, keep_y2);
        }
        if (!(wx2 > wx1) || !(wy2 > wy1))
            return false;
        box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (float x : {wx1, wx2})
            for (float y : {wy1, wy2}) {
                const vec4 c = vec3_transform(vec3{x, y, 0}, to_clip);
                const float w = c.w != 0 ? c.w : 1.0f;
                const float px = static_cast<float>(vp.x) + (c.x / w + 1.0f) * 0.5f * static_cast<float>(vp.width);
                const float py = static_cast<float>(vp.y) + (1.0f - c.y / w) * 0.5f * static_cast<float>(vp.height);
                b.x1 = std::min(b.x1, px), b.x2 = std::max(b.x2, px);
                b.y1 = std::min(b.y1, py), b.y2 = std::max(b.y2, py);
            }
        if (!clip) {
            out = b;
            return true;
        }
        const box v = view();
        out = box{std::max(b.x1, v.x1), std::max(b.y1, v.y1), std::min(b.x2, v.x2), std::min(b.y2, v.y2)};
        return out.x2 > out.x1 && out.y2 > out.y1;
    }
};

// The recorder: installed while it lives.
struct frame : draw_watch {
    std::vector<text> texts;
    std::vector<shape> shapes;
    int order = 0;
    draw_watch* before = nullptr;

    frame() : before(gui_draw_watch) { gui_draw_watch = this; }
    ~frame() override { gui_draw_watch = before; }
    frame(const frame&) = delete;
    frame& operator=(const frame&) = delete;

    void text_placed(const font& f, const char* s, uint32_t flags, const font_vertex* v, uint32_t triangles) override {
        const placement at;
        text t;
        t.f = &f;
        t.source = s;
        t.chars = s ? s : "";
        t.flags = flags;
        t.clipped = at.clipped;
        t.placed = order++;
        for (uint32_t i = 0; i + 1 < triangles; i += 2) {
            const font_vertex* q = v + static_cast<size_t>(i) * 3;
            // The blank's cell is no glyph.
            if (q[0].u == f.glyphs[0].left_u && q[0].v == f.glyphs[0].bottom_v)
                continue;
            const float xs[2] = {q[0].x, q[3].x}, ys[2] = {q[0].y, q[3].y};
            box whole{}, seen{};
            at.bounds(xs, ys, 2, whole, false);
            // A glyph the clip or the screen's edge cuts is not seen whole.
            if (!at.bounds(xs, ys, 2, seen) || seen.width() < whole.width() - 0.5f ||
                seen.height() < whole.height() - 0.5f) {
                t.cut_by_clip = true;
                continue;
            }
            t.glyphs.push_back(seen);
        }
        texts.push_back(std::move(t));
    }
    void text_drawn(const font& f) override {
        const int now = order++;
        for (text& t : texts)
            if (t.f == &f && t.drawn < 0)
                t.drawn = now;
    }
    void shape_drawn(uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride,
                     const gfx::texture* picture) override {
        // Lines outline; only filled triangles cover.
        if (type != gfx::pt_trianglelist && type != gfx::pt_trianglestrip)
            return;
        const uint32_t n = type == gfx::pt_trianglelist ? primitives * 3 : primitives + 2;
        std::vector<float> xs, ys;
        uint32_t alpha = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const float* p = reinterpret_cast<const float*>(static_cast<const uint8_t*>(vertices) + size_t(i) * stride);
            xs.push_back(p[0]);
            ys.push_back(p[1]);
            uint32_t colour = 0;
            std::memcpy(&colour, p + 3, sizeof colour);
            alpha = std::max(alpha, colour >> 24);
        }
        shape s;
        // What the clip lets through of it, and its triangles.
        const placement at;
        if (!at.bounds(xs.data(), ys.data(), static_cast<int>(n), s.at))
            return;
        auto pixel = [&](uint32_t i, float& px, float& py) {
            box b{};
            at.bounds(&xs[i], &ys[i], 1, b, false);
            px = b.x1;
            py = b.y1;
        };
        const uint32_t count = type == gfx::pt_trianglelist ? primitives : primitives;
        for (uint32_t k = 0; k < count; ++k) {
            triangle t{};
            for (uint32_t j = 0; j < 3; ++j)
                pixel(type == gfx::pt_trianglelist ? 3 * k + j : k + j, t.x[j], t.y[j]);
            s.triangles.push_back(t);
        }
        s.drawn = order++;
        s.picture = picture;
        s.alpha = alpha;
        shapes.push_back(s);
    }
};

// The glyph cells' height on the legible size of a face, in pixels (a
// texel a pixel).
inline float legible_pixels(const font* f) { return legible_text_height(f); }

// The letters of the built-in pictures, by their textures: the shares of
// the picture's height and width that seven dots of their capitals take.
struct lettering {
    float high = 0, across = 0;
};
using lettering_table = std::map<const gfx::texture*, lettering>;

// The table of the pictures in the texture cache now (each is looked up
// through the loader, which hands out the shared texture).
inline lettering_table built_in_lettering() {
    lettering_table t;
    for (size_t i = 0; i < built_in_picture_count; ++i) {
        const built_in_picture& p = built_in_pictures[i];
        if (!(p.lettering > 0))
            continue;
        gfx::texture* tex = nullptr;
        if (load_texture_resource(p.number, "picture", &tex) && tex) {
            t[tex] = lettering{p.lettering, p.lettering_across};
            release_texture(&tex);
        }
    }
    return t;
}

// Why the recording is not read as a user would, one line each; empty when
// it is. where names the frame; whole_exempt: texts shown in a scrolling
// view (their lines beyond the view are scrolled to, not lost).
struct findings {
    std::string lines;
    void add(const std::string& where, const std::string& what) { lines += where + ": " + what + "\n"; }
};

inline std::string quoted(const std::string& s) {
    std::string t = s.substr(0, 48);
    for (char& c : t)
        if (c == '\n' || c == '\r')
            c = ' ';
    return "\"" + t + (s.size() > 48 ? "...\"" : "\"");
}

// Glyphs smaller than the legible size of their face; picture lettering
// under one pixel a dot.
inline void check_legible(const frame& r, const lettering_table& letters, const std::string& where, findings& out) {
    for (const text& t : r.texts) {
        const float floor = legible_pixels(t.f);
        for (const box& g : t.glyphs)
            if (g.height() < floor - 0.01f) {
                char why[96];
                std::snprintf(why, sizeof why, "glyphs %.1f pixels high, below the legible %.1f", g.height(), floor);
                out.add(where, quoted(t.chars) + ": " + why);
                break;
            }
    }
    for (const shape& s : r.shapes) {
        const auto it = s.picture ? letters.find(s.picture) : letters.end();
        if (it == letters.end())
            continue;
        const float up = s.at.height() * it->second.high, across = s.at.width() * it->second.across;
        const float least = static_cast<float>(picture_lettering_legible_pixels) - 0.05f;
        if (up < least || across < least) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "a picture's lettering %.1f pixels high and %.1f across for seven dots (%.0f x %.0f at "
                          "%.0f, %.0f), below %d",
                          up, across, s.at.width(), s.at.height(), s.at.x1, s.at.y1, picture_lettering_legible_pixels);
            out.add(where, why);
        }
    }
}

// Texts drawn over one another, and texts a shape drawn after them covers
// (one half opaque or more). tolerance: pixels of overlap both ways that
// the cells' empty margins may take. Texts both drawn inside a clipped part
// of the screen (a map's labels and soundings) are not held against each
// other.
inline void check_uncovered(const frame& r, const std::string& where, findings& out, float tolerance = 1.5f) {
    std::set<std::pair<int, int>> told;
    for (size_t a = 0; a < r.texts.size(); ++a) {
        const text& ta = r.texts[a];
        for (size_t b = a + 1; b < r.texts.size(); ++b) {
            const text& tb = r.texts[b];
            // A map's own labels (both drawn inside its clip) may lie over
            // its soundings, as on a chart.
            if (ta.clipped && tb.clipped)
                continue;
            bool hit = false;
            for (const box& ga : ta.glyphs) {
                for (const box& gb : tb.glyphs)
                    if (overlap_x(ga, gb) > tolerance && overlap_y(ga, gb) > tolerance) {
                        hit = true;
                        break;
                    }
                if (hit)
                    break;
            }
            if (hit && told.insert({static_cast<int>(a), static_cast<int>(b)}).second)
                out.add(where, "text " + quoted(tb.chars) + " over " + quoted(ta.chars));
        }
        if (ta.drawn < 0)
            continue;
        for (const shape& s : r.shapes) {
            // A shape half opaque or more hides what lies under it.
            if (s.drawn < ta.drawn || s.alpha < 128)
                continue;
            bool hit = false;
            for (const box& g : ta.glyphs)
                if (shape_meets(s, g, tolerance)) {
                    hit = true;
                    break;
                }
            if (hit) {
                char why[96];
                std::snprintf(why, sizeof why, " under a shape drawn after it (%.0f, %.0f to %.0f, %.0f)", s.at.x1,
                              s.at.y1, s.at.x2, s.at.y2);
                out.add(where, "text " + quoted(ta.chars) + why);
                break;
            }
        }
    }
}

inline size_t glyph_count(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += c > 32;
    return n;
}

// Texts not drawn whole: glyphs left out, or reaching past the screen.
// Texts of scrolling views (scrolls(source)) may leave lines to the scroll,
// and texts drawn into a clipped part of the screen (a map's labels at its
// edge) may be cut there.
inline void check_whole(const frame& r, const std::function<bool(const char*)>& scrolls, const std::string& where,
                        findings& out) {
    const gfx::viewport& vp = d3d_device->get_viewport();
    const box screen{static_cast<float>(vp.x), static_cast<float>(vp.y), static_cast<float>(vp.x + vp.width),
                     static_cast<float>(vp.y + vp.height)};
    for (const text& t : r.texts) {
        if (scrolls && scrolls(t.source))
            continue;
        if (t.clipped)
            continue;
        const size_t want = glyph_count(t.chars);
        if (t.glyphs.size() < want) {
            out.add(where, quoted(t.chars) + ": " + std::to_string(want - t.glyphs.size()) + " of " +
                               std::to_string(want) + " glyphs cut");
            continue;
        }
        for (const box& g : t.glyphs)
            if (g.x1 < screen.x1 - 0.5f || g.x2 > screen.x2 + 0.5f || g.y1 < screen.y1 - 0.5f ||
                g.y2 > screen.y2 + 0.5f) {
                out.add(where, quoted(t.chars) + ": runs off the screen");
                break;
            }
    }
}

}  // namespace drawn
