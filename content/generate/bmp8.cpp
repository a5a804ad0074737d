/*
 * Support writers for the generators. write_text saves a string through a temporary file that is
 * renamed into place. write_bmp8 lays a byte_map out as an uncompressed 8-bit grey BMP and passes
 * the bytes to write_text.
 */
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "generators.h"

namespace {

// Little-endian stores, as BMP headers need; s must already be long enough to hold them.
void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v & 0xffff);
    put16(s, at + 2, v >> 16);
}

}  // namespace

bool write_text(const std::string& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    // The temporary file replaces path only when every byte was written and the close succeeded;
    // otherwise it is deleted.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool write_bmp8(const std::string& path, const byte_map& map) {
    // A 14-byte file header, a 40-byte info header and a 256-entry palette, so the pixel bytes
    // start at 1,078.
    const uint32_t offset = 14 + 40 + 256 * 4;
    const uint32_t pixels = byte_map::size * byte_map::size;
    std::string s(offset + pixels, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, offset + pixels);
    put32(s, 10, offset);
    put32(s, 14, 40);
    put32(s, 18, byte_map::size);
    put32(s, 22, byte_map::size);
    put16(s, 26, 1);
    put16(s, 28, 8);
    put32(s, 34, pixels);
    // Entry i has blue, green and red all equal to i, so each cell value is its own grey level.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            s[54 + 4 * i + k] = static_cast<char>(i);
    for (uint32_t p = 0; p < pixels; ++p)
        s[offset + p] = static_cast<char>(map.cells[p]);
    return write_text(path, s);
}
