/*
 * Supports the device tests. The fixture opens a 64x48 window and a device in SetUp and sends the
 * library's log lines into a shared list. TearDown checks that OpenGL reported no error before it
 * releases the device and window. Tests draw with draw_rect or with textures from solid_texture,
 * then read back through pixels or pixel. Free helpers build 24-bit BMP bytes, vertex layouts,
 * colour channel getters and row-vector matrices.
 */
#pragma once
// A headless window with a drawing device, and helpers to draw and read
// pixels.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"

namespace gfx_test {

// A 24-bit BMP, stored bottom row first as usual.
inline std::string bmp_file(int w, int h, const std::vector<uint32_t>& argb_top_down) {
    // Each stored row is padded to a multiple of 4 bytes, e.g. w=3 gives 9+3=12, so 12, and w=2
    // gives 6+3=9, so 8.
    int row = (w * 3 + 3) & ~3;
    // The 54 bytes are the 14-byte file header plus the 40-byte info header.
    std::string s(54 + static_cast<size_t>(row) * h, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, static_cast<uint32_t>(s.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height marks the rows as stored bottom row first.
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, static_cast<uint32_t>(row * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // File row y takes source row h-1-y, so the picture's bottom row is written first.
            uint32_t c = argb_top_down[static_cast<size_t>(h - 1 - y) * w + x];
            size_t at = 54 + static_cast<size_t>(y) * row + x * 3;
            // Pixels are stored blue, green, red, and the alpha byte is dropped.
            s[at] = static_cast<char>(c & 0xFF);
            s[at + 1] = static_cast<char>((c >> 8) & 0xFF);
            s[at + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
    return s;
}


inline intptr_t quiet_proc(plat::window* w, uint32_t id, uintptr_t wp, intptr_t lp) {
    return plat::def_window_proc(w, id, wp, lp);
}

inline std::vector<std::string>& log_lines() {
    // This is shared by every test in the process; SetUp clears it and tests clear it before each
    // check.
    static std::vector<std::string> lines;
    return lines;
}
inline void record_log(const char* line) { log_lines().push_back(line); }

struct vtx_xyz_diffuse {  // 0x42
    float x, y, z;
    uint32_t color;
};
struct vtx_xyz_diffuse_tex {  // 0x142
    float x, y, z;
    uint32_t color;
    float u, v;
};
struct vtx_xyz_normal_tex {  // 0x112
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
struct vtx_rhw_diffuse_tex {  // 0x144
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

inline uint8_t red(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint8_t green(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint8_t blue(uint32_t c) { return c & 0xFF; }

// A perspective projection (left-handed, depth 0..1).
inline mat4 perspective(float fovy, float aspect, float zn, float zf) {
    // ys is the cotangent of half the vertical angle, and xs divides it by the aspect ratio.
    float ys = 1.0f / std::tan(fovy / 2), xs = ys / aspect;
    mat4 m;
    m.m[0][0] = xs;
    m.m[1][1] = ys;
    // z' = zf(z-zn)/(zf-zn) with w = z, so depth zn maps to 0 and zf maps to 1 after the divide.
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1;
    m.m[3][2] = -zn * zf / (zf - zn);
    m.m[3][3] = 0;
    return m;
}
inline mat4 translation(float x, float y, float z) {
    mat4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

class DeviceTest : public ::testing::Test {
protected:
    static constexpr int width = 64, height = 48;
    plat::window* win = nullptr;
    gfx::device* dev = nullptr;
    gfx::present_parameters pp;

    void SetUp() override {
        ASSERT_TRUE(plat::video_init());
        win = plat::create_window("device test", 0, 0, width, height, quiet_proc);
        ASSERT_NE(win, nullptr);
        // The sink is set before the device is created, so messages from creation are recorded.
        gfx::set_log_sink(record_log);
        log_lines().clear();
        pp.windowed = true;
        pp.back_buffer_width = width;
        pp.back_buffer_height = height;
        pp.enable_auto_depth_stencil = true;
        pp.auto_depth_stencil_format = gfx::fmt_d16;
        ASSERT_EQ(gfx::create_device(gfx::devtype_hal, win, gfx::create_mixed_vertexprocessing, pp, &dev), plat::ok);
        ASSERT_EQ(dev->back_buffer_width(), width);
        ASSERT_EQ(dev->back_buffer_height(), height);
    }
    void TearDown() override {
        // The layer used OpenGL without errors.
        if (dev) {
            // This is checked before release, so errors left by the test's own drawing are
            // counted.
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        if (dev)
            dev->release();
        dev = nullptr;
        if (win)
            plat::destroy_window(win);
        gfx::set_log_sink(nullptr);
    }

    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> px;
        EXPECT_TRUE(dev->read_back_buffer(px));
        return px;
    }
    uint32_t pixel(int x, int y) {
        auto px = pixels();
        // Rows run top-down in width-sized strides, and 0 stands in when the read back fails.
        return px.empty() ? 0 : px[static_cast<size_t>(y) * width + x];
    }

    // A screen-space rectangle (pre-transformed), two triangles.
    void draw_rect(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f, float u0 = 0,
                   float v0 = 0, float u1 = 1, float v1 = 1) {
        // The corners move half a pixel up and left with rhw 1. The order top-left, top-right,
        // bottom-left, bottom-right forms two triangles as a strip.
        vtx_rhw_diffuse_tex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, color, u0, v0},
                                    {x1 - 0.5f, y0 - 0.5f, z, 1, color, u1, v0},
                                    {x0 - 0.5f, y1 - 0.5f, z, 1, color, u0, v1},
                                    {x1 - 0.5f, y1 - 0.5f, z, 1, color, u1, v1}};
        dev->set_fvf(gfx::fvf_xyzrhw | gfx::fvf_diffuse | gfx::fvf_tex1);
        ASSERT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
    }

    // A solid-colour texture of a format, filled through lock.
    gfx::texture* solid_texture(uint32_t argb, int32_t fmt = gfx::fmt_a8r8g8b8, int size = 4) {
        gfx::image img;
        img.width = img.height = size;
        img.argb.assign(static_cast<size_t>(size) * size, argb);
        gfx::texture* t = nullptr;
        // This is EXPECT rather than ASSERT, so t is returned even on failure, whatever the call
        // left in it.
        EXPECT_EQ(gfx::create_texture_from_image(dev, img, 1, fmt, 0, &t), plat::ok);
        return t;
    }
};

}  // namespace gfx_test
