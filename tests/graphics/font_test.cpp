#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/font.h"

namespace {

// The six fonts of the on-screen windows.
struct gui_font_spec {
    int32_t height;
    uint32_t flags;
};
constexpr gui_font_spec gui_fonts[6] = {{10, 0}, {10, font_bold}, {10, font_fixed_pitch},
                                        {18, font_bold}, {12, font_bold}, {8, 0}};

std::unique_ptr<font> built_font(int32_t height, uint32_t flags, int32_t max_side = 0) {
    auto f = std::make_unique<font>("NULL", height, flags);
    std::vector<uint16_t> texels;
    EXPECT_TRUE(f->build_glyphs(max_side, texels));
    EXPECT_EQ(texels.size(), size_t(f->texture_width) * f->texture_height);
    return f;
}

float glyph_pixels_wide(const font& f, unsigned char c) {
    const glyph_rect& r = f.glyphs[c - 32];
    return (r.right_u - r.left_u) * static_cast<float>(f.texture_width);
}

int line_pixels(const font& f) {
    return static_cast<int>(std::lround((f.glyphs[0].bottom_v - f.glyphs[0].top_v) * f.texture_height));
}

// Alpha of a glyph's cell summed over the texels.
long glyph_ink(const font& f, const std::vector<uint16_t>& texels, unsigned char c) {
    const glyph_rect& r = f.glyphs[c - 32];
    long sum = 0;
    int x0 = std::lround(r.left_u * f.texture_width), x1 = std::lround(r.right_u * f.texture_width);
    int y0 = std::lround(r.top_v * f.texture_height), y1 = std::lround(r.bottom_v * f.texture_height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += texels[size_t(y) * f.texture_width + size_t(x)] >> 12;
    return sum;
}

// A batch over a plain vertex array that keeps everything drawn by the
// full-buffer path.
struct test_batch {
    std::vector<font_vertex> buffer = std::vector<font_vertex>(font_buffer_vertices);
    std::vector<font_vertex> drawn;
    std::vector<uint32_t> flushes;  // triangles of each full-buffer draw
    bool flush_ok = true;
    glyph_batch batch;

    test_batch() {
        batch.vertices = buffer.data();
        batch.flush = [](void* ctx, glyph_batch& b) {
            auto* self = static_cast<test_batch*>(ctx);
            if (!self->flush_ok)
                return false;
            self->flushes.push_back(b.triangles);
            self->drawn.insert(self->drawn.end(), self->buffer.begin(), self->buffer.begin() + b.triangles * 3);
            b.triangles = 0;
            return true;
        };
        batch.context = this;
    }
    // Everything placed: drawn by flushes plus what is still in the buffer.
    std::vector<font_vertex> all() const {
        std::vector<font_vertex> v = drawn;
        v.insert(v.end(), buffer.begin(), buffer.begin() + batch.triangles * 3);
        return v;
    }
};

struct bounds {
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
};
bounds bounds_of(const std::vector<font_vertex>& v) {
    bounds b;
    for (const auto& p : v) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.bottom = std::min(b.bottom, p.y);
        b.top = std::max(b.top, p.y);
    }
    return b;
}

constexpr text_view view800{800, 600};
constexpr float pixel_x = 2.0f / 800, pixel_y = 2.0f / 600;

class FontLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() { f_ = built_font(10, 0).release(); }
    static void TearDownTestSuite() {
        delete f_;
        f_ = nullptr;
    }
    void SetUp() override {
        gui_pixel_size_x = pixel_x;
        gui_pixel_size_y = pixel_y;
    }
    std::vector<font_vertex> place(const char* text, float x, float y, float bx, float by, uint32_t flags = 0,
                                   float dx = 0, float dy = 0, float s = 1,
                                   text_placement mode = text_placement::boxed) {
        test_batch t;
        f_->place_text(t.batch, mode, x, y, bx, by, text, flags, dx, dy, s, s, 0xFF204080u, view800);
        return t.all();
    }
    float w(unsigned char c) const { return glyph_pixels_wide(*f_, c) * 2 / 800; }
    float line() const { return static_cast<float>(line_pixels(*f_)) * 2 / 600; }
    static float snap(float v, float p) { return v - std::fmod(v, p) + p / 2; }
    static font* f_;
};
font* FontLayout::f_ = nullptr;

}  // namespace

TEST(Font, ConstructionCopiesTheFaceAndNoDeviceObjects) {
    font f("NULL", 12, font_bold);
    EXPECT_STREQ(f.face, "NULL");
    EXPECT_EQ(f.height, 12);
    EXPECT_EQ(f.flags, font_bold);
    EXPECT_EQ(f.glyph_texture, nullptr);
    EXPECT_EQ(f.vertex_buffer, nullptr);
    EXPECT_EQ(f.write_ptr, nullptr);
    std::string long_face(200, 'x');
    font g(long_face.c_str(), 10, 0);
    EXPECT_EQ(std::string(g.face), std::string(79, 'x'));
}

TEST(Font, TextureSideAndSizeFactor) {
    struct {
        int32_t height, max;
        uint32_t side;
        float factor;
    } cases[] = {{8, 0, 256, 1},     {20, 0, 256, 1},     {21, 0, 512, 1},     {40, 0, 512, 1},
                 {41, 0, 1024, 1},   {41, 4096, 1024, 1}, {41, 512, 512, 0.5f}, {41, 256, 256, 0.25f},
                 {21, 256, 256, 0.5f}, {20, 512, 256, 1}, {20, 128, 128, 0.5f}};
    for (auto& c : cases) {
        font_texture_choice t = choose_font_texture(c.height, c.max);
        EXPECT_EQ(t.side, c.side) << c.height << " max " << c.max;
        EXPECT_FLOAT_EQ(t.size_factor, c.factor) << c.height << " max " << c.max;
    }
    struct {
        int32_t height;
        float factor;
        int32_t pixels;
    } px[] = {{10, 1, 13}, {8, 1, 11}, {12, 1, 16}, {18, 1, 24}, {41, 1, 55}, {41, 0.5f, 27}, {0, 1, 1}, {-10, 1, 13}};
    for (auto& p : px)
        EXPECT_EQ(font_pixel_height(p.height, p.factor), p.pixels) << p.height << " x " << p.factor;
}

TEST(Font, GlyphTexelIsFourBitsOfAlphaOverWhite) {
    EXPECT_EQ(glyph_texel(0), 0);
    EXPECT_EQ(glyph_texel(15), 0);
    EXPECT_EQ(glyph_texel(16), 0x1FFF);
    EXPECT_EQ(glyph_texel(128), 0x8FFF);
    EXPECT_EQ(glyph_texel(255), 0xFFFF);
}

TEST(Font, TheSixGuiFontsFitTheirTextures) {
    int previous_line = 0;
    const int by_height[4] = {5, 0, 4, 3};  // 8, 10, 12, 18 points
    std::unique_ptr<font> fonts[6];
    std::vector<uint16_t> texels[6];
    for (int i = 0; i < 6; ++i) {
        fonts[i] = std::make_unique<font>("NULL", gui_fonts[i].height, gui_fonts[i].flags);
        ASSERT_TRUE(fonts[i]->build_glyphs(0, texels[i]));
        const font& f = *fonts[i];
        EXPECT_GE(f.texture_width, 256u) << i;
        EXPECT_EQ(f.texture_width, f.texture_height);
        EXPECT_FLOAT_EQ(f.size_factor, 1.0f);
        for (int g = 0; g < font_glyph_count; ++g) {
            const glyph_rect& r = f.glyphs[g];
            ASSERT_GE(r.left_u, 0.0f);
            ASSERT_LE(r.right_u, 1.0f) << i << " glyph " << g;
            ASSERT_LE(r.bottom_v, 1.0f) << i << " glyph " << g;
            ASSERT_LE(r.left_u, r.right_u);
        }
        EXPECT_GT(glyph_ink(f, texels[i], '~'), 0) << "degree sign of font " << i;
        EXPECT_GT(glyph_ink(f, texels[i], 'A'), 0) << i;
    }
    for (int i : by_height) {
        EXPECT_GT(line_pixels(*fonts[i]), previous_line) << i;
        previous_line = line_pixels(*fonts[i]);
    }
    // 18-point bold does not fit 256 texels square: its texture grows and its
    // glyphs keep their size.
    EXPECT_EQ(fonts[3]->texture_width, 512u);
    EXPECT_GT(line_pixels(*fonts[3]), 2 * line_pixels(*fonts[5]));

    text_extent regular, bold;
    fonts[0]->get_text_extent("Hello world", &regular);
    fonts[1]->get_text_extent("Hello world", &bold);
    EXPECT_GT(bold.cx, regular.cx);
    EXPECT_EQ(glyph_pixels_wide(*fonts[2], 'i'), glyph_pixels_wide(*fonts[2], 'W'));
    EXPECT_LT(glyph_pixels_wide(*fonts[0], 'i'), glyph_pixels_wide(*fonts[0], 'W'));
}

TEST(Font, SmallerDeviceMaximumHalvesTheGlyphs) {
    auto full = built_font(41, 0, 0);
    auto half = built_font(41, 0, 512);
    EXPECT_EQ(full->texture_width, 1024u);
    EXPECT_EQ(half->texture_width, 512u);
    EXPECT_FLOAT_EQ(half->size_factor, 0.5f);
    EXPECT_NEAR(2 * line_pixels(*half), line_pixels(*full), 3);
    EXPECT_NEAR(2 * glyph_pixels_wide(*half, 'W'), glyph_pixels_wide(*full, 'W'), 3);

    // Past the maximum the glyphs shrink until they fit.
    auto tiny = built_font(18, font_bold, 256);
    EXPECT_EQ(tiny->texture_width, 256u);
    for (const glyph_rect& r : tiny->glyphs)
        ASSERT_LE(r.bottom_v, 1.0f);
    EXPECT_GT(glyph_pixels_wide(*tiny, 'A'), 0);
}

TEST(Font, TextExtent) {
    auto f = built_font(10, 0);
    const int lh = line_pixels(*f);
    auto extent = [&](const char* t) {
        text_extent e{-1, -1};
        EXPECT_EQ(f->get_text_extent(t, &e), plat::ok);
        return e;
    };
    auto width = [&](const char* t) {
        float sum = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(t); *p; ++p)
            sum += glyph_pixels_wide(*f, *p);
        return static_cast<int>(sum);
    };
    struct {
        const char* text;
        int cx, cy;
    } cases[] = {
        {"", 0, lh},
        {"A", width("A"), lh},
        {"Hello, World", width("Hello, World"), lh},
        {"ab\nabcd", width("abcd"), 2 * lh},
        {"abcd\nab", width("abcd"), 2 * lh},
        {"\n", 0, 2 * lh},
        {"x\n\n", width("x"), 3 * lh},
        {"A\tB\r", width("AB"), lh},
        {"\xC8", width("\xC8"), lh},
    };
    for (auto& c : cases) {
        text_extent e = extent(c.text);
        EXPECT_EQ(e.cx, c.cx) << c.text;
        EXPECT_EQ(e.cy, c.cy) << c.text;
    }
    EXPECT_GT(extent("\xC8").cx, 0);
    EXPECT_EQ(extent("~").cx, extent("\xB0").cx);
    EXPECT_EQ(extent("|").cx, extent("\xA9").cx);
    text_extent e;
    EXPECT_EQ(f->get_text_extent(nullptr, &e), plat::e_fail);
    EXPECT_EQ(f->get_text_extent("A", nullptr), plat::e_fail);
}

TEST_F(FontLayout, OneGlyphsSixVertices) {
    auto v = place("A", 0.1f, 0.2f, 0.9f, 0.9f);
    ASSERT_EQ(v.size(), 6u);
    const float x = snap(0.1f, pixel_x), y = snap(0.2f, pixel_y);
    const glyph_rect& r = f_->glyphs['A' - 32];
    const float gw = w('A'), gh = line();
    struct {
        float x, y, u, v;
    } expect[6] = {{x, y, r.left_u, r.bottom_v},           {x, y + gh, r.left_u, r.top_v},
                   {x + gw, y, r.right_u, r.bottom_v},      {x + gw, y + gh, r.right_u, r.top_v},
                   {x + gw, y, r.right_u, r.bottom_v},      {x, y + gh, r.left_u, r.top_v}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expect[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, expect[i].y) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].colour, 0xFF204080u);
        EXPECT_EQ(v[i].u, expect[i].u);
        EXPECT_EQ(v[i].v, expect[i].v);
    }
    // The start lands on a pixel's centre.
    const float rest = std::fmod(v[0].x - pixel_x / 2, pixel_x);
    EXPECT_TRUE(rest < 1e-5f || pixel_x - rest < 1e-5f) << rest;
    EXPECT_FLOAT_EQ(x, 0.1f - std::fmod(0.1f, pixel_x) + pixel_x / 2);
}

TEST_F(FontLayout, ScaleAndOffset) {
    auto one = place("W", 0, 0, 0.9f, 0.9f);
    auto two = place("W", 0, 0, 0.9f, 0.9f, 0, 0, 0, 2);
    ASSERT_EQ(one.size(), 6u);
    ASSERT_EQ(two.size(), 6u);
    EXPECT_FLOAT_EQ(two[2].x - two[0].x, 2 * (one[2].x - one[0].x));
    EXPECT_FLOAT_EQ(two[1].y - two[0].y, 2 * (one[1].y - one[0].y));

    auto moved = place("W", 0, 0, 0.9f, 0.9f, 0, 0.1f, 0.05f);
    ASSERT_EQ(moved.size(), 6u);
    EXPECT_FLOAT_EQ(moved[0].x, one[0].x + 0.1f);
    EXPECT_FLOAT_EQ(moved[0].y, one[0].y + 0.05f);
}

TEST_F(FontLayout, CentringInTheBox) {
    const char* text = "Hello, World";
    text_extent e;
    f_->get_text_extent(text, &e);
    // Both ways; the offset is ignored.
    auto v = place(text, -0.5f, -0.4f, 0.5f, 0.4f, text_centred, 0.3f, 0.3f);
    bounds b = bounds_of(v);
    EXPECT_NEAR(b.left + b.right, (snap(-0.5f, pixel_x) + 0.5f), 1e-5f);
    EXPECT_NEAR(b.bottom + b.top, (snap(-0.4f, pixel_y) + 0.4f), 1e-5f);
    // The placed width is the measured extent.
    EXPECT_NEAR(b.right - b.left, e.cx * 2.0f / 800, 1e-5f);
    EXPECT_NEAR(b.top - b.bottom, e.cy * 2.0f / 600, 1e-5f);

    // Vertically only: x stays at the start, the offset is not applied.
    auto vert = place(text, -0.5f, -0.4f, 0.5f, 0.4f, text_centred_vertically, 0.3f, 0.3f);
    bounds bv = bounds_of(vert);
    EXPECT_FLOAT_EQ(bv.left, snap(-0.5f, pixel_x));
    EXPECT_NEAR(bv.bottom + bv.top, snap(-0.4f, pixel_y) + 0.4f, 1e-5f);

    // Several lines: the block of lines is centred.
    auto lines = place("Hi\nthere\nall", -0.5f, -0.4f, 0.5f, 0.4f, text_centred);
    bounds bl = bounds_of(lines);
    EXPECT_NEAR(bl.bottom + bl.top, snap(-0.4f, pixel_y) + 0.4f, 1e-5f);
    EXPECT_NEAR(bl.top - bl.bottom, 3 * line(), 1e-5f);
}

TEST_F(FontLayout, LineBreaksWrapAndControlBytes) {
    // Start at the box's top-left corner, moved down one line so that the
    // first line's glyphs stand inside the box.
    const float x = snap(-0.8f, pixel_x), y = snap(0.5f, pixel_y) - line();
    auto at = [&](const char* text, float right, uint32_t flags = 0) {
        return place(text, -0.8f, 0.5f, right, -0.8f, flags, 0, -line());
    };
    auto v = at("AB\nC", 0.8f);
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].y, y);
    EXPECT_FLOAT_EQ(v[6].x, x + w('A'));
    EXPECT_FLOAT_EQ(v[12].x, x);
    EXPECT_FLOAT_EQ(v[12].y, y - line());

    // Other control bytes draw nothing and take no room.
    auto t = at("A\tB\rC", 0.8f);
    auto plain = at("ABC", 0.8f);
    ASSERT_EQ(t.size(), 18u);
    ASSERT_EQ(t.size(), plain.size());
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(t[i].x, plain[i].x);

    // Wrap: a glyph that would pass the box's right edge starts a new line.
    const float right = x + 2.4f * w('M');
    auto wrapped = at("MMMM", right, text_wrap);
    ASSERT_EQ(wrapped.size(), 24u);
    EXPECT_FLOAT_EQ(wrapped[6].x, x + w('M'));
    EXPECT_FLOAT_EQ(wrapped[12].x, x);
    EXPECT_FLOAT_EQ(wrapped[12].y, y - line());
    EXPECT_FLOAT_EQ(wrapped[18].x, x + w('M'));
    // Without wrap the glyphs past the edge fall outside the box and go.
    auto clipped = at("MMMM", right);
    EXPECT_EQ(clipped.size(), 12u);
}

TEST_F(FontLayout, WrapBreaksBetweenWordsAndMeasuresAsItPlaces) {
    // Start at the box's top-left corner, moved down one line.
    const float x = snap(-0.8f, pixel_x), y = snap(0.5f, pixel_y) - line();
    auto at = [&](const char* text, float right, uint32_t flags) {
        return place(text, -0.8f, 0.5f, right, -0.8f, flags, 0, -line());
    };
    auto lines_of = [&](const std::vector<font_vertex>& v) {
        std::vector<float> ys;
        for (size_t i = 0; i < v.size(); i += 6)
            if (ys.empty() || v[i].y != ys.back())
                ys.push_back(v[i].y);
        return ys;
    };
    // Room for "ab cd" but not "ab cd ef": the line ends at the blank
    // before "ef", which is not drawn, and "ef" starts the next line.
    const float room = w('a') + w('b') + w(' ') + w('c') + w('d') + w(' ') + 0.5f * w('e');
    auto v = at("ab cd ef", x + room, text_wrap);
    ASSERT_EQ(v.size(), 7u * 6);  // the blank at the break is left out
    const std::vector<float> ys = lines_of(v);
    ASSERT_EQ(ys.size(), 2u);
    EXPECT_FLOAT_EQ(ys[0], y);
    EXPECT_FLOAT_EQ(ys[1], y - line());
    EXPECT_FLOAT_EQ(v[5 * 6].x, x);  // "e" at the line's start
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_LE(v[i].x, x + room + 1e-6f) << i;

    // The wrapped extent counts the lines the placement makes and the
    // widest of them, in texels.
    const float limit_texels = room * 800 / 2;
    text_extent e;
    ASSERT_EQ(f_->get_text_extent("ab cd ef", &e, limit_texels), plat::ok);
    EXPECT_EQ(e.cy, 2 * line_pixels(*f_));
    EXPECT_EQ(e.cx, static_cast<int>(glyph_pixels_wide(*f_, 'a') + glyph_pixels_wide(*f_, 'b') +
                                     glyph_pixels_wide(*f_, ' ') + glyph_pixels_wide(*f_, 'c') +
                                     glyph_pixels_wide(*f_, 'd')));
    // No limit: only line feeds break.
    ASSERT_EQ(f_->get_text_extent("ab cd ef", &e, 0), plat::ok);
    EXPECT_EQ(e.cy, line_pixels(*f_));

    // Centred and wrapped: each line in the middle of the box, the block
    // of lines in the middle of its height.
    const float box = w('a') * 7;
    auto c = place("ab cd ef gh ij", -box / 2, -0.3f, box / 2, 0.3f, text_centred | text_wrap);
    const std::vector<float> cys = lines_of(c);
    ASSERT_GE(cys.size(), 2u);
    size_t first = 0;
    for (float line_y : cys) {
        float left = 1e9f, right = -1e9f;
        size_t i = first;
        for (; i < c.size() && c[i].y == line_y; i += 6) {
            left = std::min(left, c[i].x);
            right = std::max(right, c[i + 2].x);
        }
        EXPECT_NEAR(left + right, snap(-box / 2, pixel_x) + box / 2, 1e-5f) << line_y;
        EXPECT_GE(left, snap(-box / 2, pixel_x) - 1e-6f);
        EXPECT_LE(right, box / 2 + 1e-6f);
        first = i;
    }
    EXPECT_NEAR(cys.front() + line() + cys.back(), snap(-0.3f, pixel_y) + 0.3f, 1e-5f);
}

TEST_F(FontLayout, ClipBoxSkipsButStillAdvances) {
    // The start is pushed left of the box by the offset: the first glyph's
    // centre lies outside and is skipped, the next is drawn where it would
    // have been.
    const float x = snap(0.0f, pixel_x), y = snap(0.0f, pixel_y);
    auto v = place("WA", 0, 0, 0.5f, 0.5f, 0, -w('W') * 0.75f, 0);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, x - w('W') * 0.75f + w('W'));
    EXPECT_EQ(v[0].u, f_->glyphs['A' - 32].left_u);

    // The box reaches from the start to its corner whichever way round.
    auto down = place("A\nB\nC", 0, 0, 0.5f, -line() * 1.4f);
    EXPECT_EQ(down.size(), 6u) << "lines below the box's bottom are skipped";
    // (the first line's glyphs stand above the start, outside a box that
    // reaches downwards; only the second line's centres fall inside)
    EXPECT_FLOAT_EQ(down[0].y, y - line());

    // Scaled placement has no box.
    auto scaled = place("ABC", 0, 0, 0, 0, text_centred | text_wrap, 0, 0, 1, text_placement::scaled);
    EXPECT_EQ(scaled.size(), 18u);
    EXPECT_FLOAT_EQ(scaled[0].x, x);
}

TEST_F(FontLayout, BatchCapacity) {
    std::string text(2500, 'i');
    {
        test_batch t;
        f_->place_text(t.batch, text_placement::boxed, -1, 0, 1000, 1, text.c_str(), 0, 0, 0, 1, 1, 0xFFFFFFFF,
                       view800);
        ASSERT_EQ(t.flushes.size(), 1u);
        EXPECT_EQ(t.flushes[0], 4000u);
        EXPECT_EQ(t.batch.triangles, 1000u);
        auto all = t.all();
        ASSERT_EQ(all.size(), 2500u * 6);
        const float gw = w('i');
        for (size_t g = 1; g < 2500; ++g)
            ASSERT_NEAR(all[g * 6].x - all[(g - 1) * 6].x, gw, 1e-3f) << g;
    }
    {
        // Scaled placement fills the buffer and stops emitting.
        test_batch t;
        f_->place_text(t.batch, text_placement::scaled, -1, 0, 0, 0, text.c_str(), 0, 0, 0, 1, 1, 0xFFFFFFFF,
                       view800);
        EXPECT_TRUE(t.flushes.empty());
        EXPECT_EQ(t.batch.triangles, 3998u);
    }
    {
        // A buffer that cannot be drawn stops the placing at the full mark.
        test_batch t;
        t.flush_ok = false;
        f_->place_text(t.batch, text_placement::boxed, -1, 0, 1000, 1, text.c_str(), 0, 0, 0, 1, 1, 0xFFFFFFFF,
                       view800);
        EXPECT_EQ(t.batch.triangles, 4000u);
        // A batch already full when a text arrives takes nothing more.
        f_->place_text(t.batch, text_placement::boxed, -1, 0, 1000, 1, "i", 0, 0, 0, 1, 1, 0xFFFFFFFF, view800);
        EXPECT_EQ(t.batch.triangles, 4000u);
    }
}

TEST_F(FontLayout, NothingWithoutTextViewOrBuffer) {
    EXPECT_TRUE(place(nullptr, 0, 0, 1, 1).empty());
    test_batch t;
    f_->place_text(t.batch, text_placement::boxed, 0, 0, 1, 1, "A", 0, 0, 0, 1, 1, 0, text_view{0, 600});
    EXPECT_EQ(t.batch.triangles, 0u);
    glyph_batch none;
    f_->place_text(none, text_placement::boxed, 0, 0, 1, 1, "A", 0, 0, 0, 1, 1, 0, view800);
    EXPECT_EQ(none.triangles, 0u);
}

namespace {

// Glyphs rendered apart (on the start-up helper) are the ones the font
// renders itself: the same texture size, size factor, rectangles and
// texels, for every window font and for a limit that shrinks them; and
// they serve a device only when its limit cannot change them.
TEST(Font, GlyphsRenderedApartMatchTheFontsOwn) {
    struct row {
        int32_t height;
        uint32_t flags;
        int32_t max_side;
    };
    std::vector<row> rows;
    for (const gui_font_spec& g : gui_fonts)
        rows.push_back({g.height, g.flags, 0});
    rows.push_back({18, font_bold, 256});  // shrunk to the device's limit
    rows.push_back({60, 0, 128});          // glyphs made smaller past the limit
    for (const row& r : rows) {
        font own("NULL", r.height, r.flags);
        std::vector<uint16_t> own_texels;
        ASSERT_TRUE(own.build_glyphs(r.max_side, own_texels));

        font_glyphs apart = render_font_glyphs("NULL", r.height, r.flags, r.max_side);
        ASSERT_TRUE(apart.made);
        font taken("NULL", r.height, r.flags);
        std::vector<uint16_t> taken_texels;
        ASSERT_TRUE(taken.take_glyphs(std::move(apart), taken_texels));
        EXPECT_EQ(taken.texture_width, own.texture_width) << r.height;
        EXPECT_EQ(taken.texture_height, own.texture_height) << r.height;
        EXPECT_FLOAT_EQ(taken.size_factor, own.size_factor) << r.height;
        EXPECT_EQ(taken_texels, own_texels) << r.height;
        for (int g = 0; g < font_glyph_count; ++g) {
            EXPECT_FLOAT_EQ(taken.glyphs[g].left_u, own.glyphs[g].left_u) << r.height << " glyph " << g;
            EXPECT_FLOAT_EQ(taken.glyphs[g].bottom_v, own.glyphs[g].bottom_v) << r.height << " glyph " << g;
        }
    }
    EXPECT_TRUE(font_glyphs_serve_device(0));
    EXPECT_TRUE(font_glyphs_serve_device(4096));
    EXPECT_TRUE(font_glyphs_serve_device(16384));
    EXPECT_FALSE(font_glyphs_serve_device(2048)) << "a limit below the largest glyph texture can change them";
    EXPECT_FALSE(font_glyphs_serve_device(256));
}

}  // namespace
