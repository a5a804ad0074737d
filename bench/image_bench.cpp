// Decoding speed of the textures the program loads: a 1024 x 1024 colour
// JPEG through the program's decoder (libjpeg-turbo), the same file through
// stb_image's JPEG decoder for comparison, and a 1024 x 1024 bitmap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "platform/gfx.h"

namespace {

// Width and height in pixels of both test pictures.
constexpr int side = 1024;

// A smooth colour field with some detail, as a terrain texture has.
unsigned char channel(int x, int y, int c) { return static_cast<unsigned char>((x * (c + 1) + y * (3 - c) + (x ^ y) % 17) & 0xFF); }

// Encodes the colour field once, on first call, as a quality-85 RGB JPEG in memory; the static
// keeps the encoding out of every timed loop.
const std::string& jpeg_picture() {
    static const std::string bytes = [] {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        // The error manager has to be attached before jpeg_create_compress.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* mem = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &mem, &size);
        c.image_width = side;
        c.image_height = side;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // jpeg_set_defaults reads in_color_space, so the colour space is set first.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 85, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::vector<unsigned char> row(side * 3);
        // One scanline is written at a time, reusing a single row buffer of 3072 bytes.
        while (c.next_scanline < c.image_height) {
            for (int x = 0; x < side; ++x)
                for (int k = 0; k < 3; ++k)
                    row[x * 3 + k] = channel(x, static_cast<int>(c.next_scanline), k);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        // The bytes are copied out before the compressor is destroyed and libjpeg's buffer is
        // freed.
        std::string out(reinterpret_cast<char*>(mem), size);
        jpeg_destroy_compress(&c);
        std::free(mem);
        return out;
    }();
    return bytes;
}

// Builds a 24-bit uncompressed BMP by hand: a 54-byte header (14 file bytes, 40 info bytes) and
// then 1024 rows of 3072 bytes, a multiple of four, so no row padding is needed; the file is
// 3145782 bytes.
const std::string& bmp_picture() {
    static const std::string bytes = [] {
        std::string s(54, '\0');
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                s[at + i] = static_cast<char>(v >> (8 * i));
        };
        s[0] = 'B';
        s[1] = 'M';
        // Total file size at offset 2, then the pixel data offset, the info header size and the
        // width and height, all little-endian.
        put32(2, 54 + side * side * 3);
        put32(10, 54);
        put32(14, 40);
        put32(18, side);
        put32(22, side);
        // Planes at offset 26 and bits per pixel at 28; the compression field stays zero.
        s[26] = 1;
        s[28] = 24;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                for (int k = 2; k >= 0; --k)
                    s += static_cast<char>(channel(x, y, k));
        return s;
    }();
    return bytes;
}

void BM_DecodeJpeg1024(benchmark::State& state) {
    const std::string& bytes = jpeg_picture();
    // One image reused across iterations, so later decodes may reuse its storage.
    gfx::image img;
    for (auto _ : state) {
        if (!gfx::decode_image(bytes, img, "bench.jpg"))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.argb.data());
    }
    // Throughput is counted in compressed input bytes, so it compares directly with the stb
    // figure.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeJpeg1024)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg1024Stb(benchmark::State& state) {
    const std::string& bytes = jpeg_picture();
    for (auto _ : state) {
        int w, h, comp;
        // Asks for four channels per pixel whatever the file holds.
        stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &comp, 4);
        if (!px)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px);
        // Freed inside the loop, so every iteration pays for its own allocation.
        stbi_image_free(px);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeJpeg1024Stb)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp1024(benchmark::State& state) {
    const std::string& bytes = bmp_picture();
    gfx::image img;
    for (auto _ : state) {
        if (!gfx::decode_image(bytes, img, "bench.bmp"))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.argb.data());
    }
}
BENCHMARK(BM_DecodeBmp1024)->Unit(benchmark::kMillisecond);

}  // namespace
