// libFuzzer target of the DDS round trip: a file the reader accepts is
// written back and read again unchanged, and every picture the writer takes
// (format, size and level bytes chosen by the input) reads back as written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gfx.h"

namespace {

bool same(const gfx::dds_image& a, const gfx::dds_image& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height && a.levels == b.levels;
}

const int32_t k_formats[] = {gfx::fmt_r8g8b8,   gfx::fmt_a8r8g8b8, gfx::fmt_x8r8g8b8, gfx::fmt_r5g6b5,
                             gfx::fmt_x1r5g5b5, gfx::fmt_a1r5g5b5, gfx::fmt_a4r4g4b4, gfx::fmt_a8,
                             gfx::fmt_l8,       gfx::fmt_v8u8,     gfx::fmt_dxt1,     gfx::fmt_dxt3,
                             gfx::fmt_dxt5,     gfx::fmt_l6v5u5,   gfx::fmt_x8l8v8u8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    gfx::dds_image in;
    if (gfx::read_dds(bytes, in, "fuzz")) {
        gfx::dds_image back;
        if (!gfx::read_dds(gfx::write_dds(in), back, "again") || !same(in, back))
            __builtin_trap();
    }
    // The writer's side: 3 bytes choose format, width and height.
    if (size < 3)
        return 0;
    gfx::dds_image out;
    out.format = k_formats[data[0] % (sizeof k_formats / sizeof k_formats[0])];
    out.width = 1 + data[1] % 64;
    out.height = 1 + data[2] % 64;
    size_t pos = 3;
    for (int l = 0; l < 7; ++l) {
        int w = out.width >> l, h = out.height >> l;
        if (l > 0 && w == 0 && h == 0)
            break;
        size_t need = gfx::level_size(out.format, w > 0 ? w : 1, h > 0 ? h : 1);
        if (size - pos < need)
            break;
        out.levels.emplace_back(data + pos, data + pos + need);
        pos += need;
    }
    if (out.levels.empty())
        return 0;
    const std::string file = gfx::write_dds(out);
    gfx::dds_image back;
    const bool read = gfx::read_dds(file, back, "written");
    // What the writer takes reads back as written; what it cannot hold it
    // does not write at all.
    if (gfx::dds_can_hold(out.format) ? !read || !same(out, back) : !file.empty() || read)
        __builtin_trap();
    return 0;
}
