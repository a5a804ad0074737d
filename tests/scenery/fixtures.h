#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"

// Small scenery fixtures: BMP pictures of any size and depth, and
// scenery.cfg texts.
namespace scenery_fixtures {

inline void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v & 0xffff);
    put16(s, at + 2, v >> 16);
}
inline uint32_t get32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// An uncompressed BMP of width x height 8-bit pixels with rows padded to
// four bytes; pixel(row, column) gives the value of stored row `row`.
template <class F>
std::string make_bmp8(int width, int height, F pixel, uint16_t bits = 8) {
    const uint32_t offset = 14 + 40 + 256 * 4;
    const uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
    std::string s(offset + stride * static_cast<uint32_t>(height), '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, static_cast<uint32_t>(s.size()));
    put32(s, 10, offset);
    put32(s, 14, 40);
    put32(s, 18, static_cast<uint32_t>(width));
    put32(s, 22, static_cast<uint32_t>(height));
    put16(s, 26, 1);
    put16(s, 28, bits);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            s[offset + stride * r + c] = static_cast<char>(pixel(r, c));
    return s;
}

inline std::string config_text(float land_size, float k_alt, float east, float south, const char* description = "") {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "0\twaves_num\n4\tlands_num\n%g\tland_size\n%g\tk_alt\n%g\teast_coord\n%g\tsouth_coord\n@\n%s", land_size,
                  k_alt, east, south, description);
    return buf;
}

inline bool log_contains(const char* text) { return std::strstr(log_text, text) != nullptr; }

}  // namespace scenery_fixtures
