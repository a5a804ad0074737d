// Pictures for the drawing device: decoding image files, reading and
// writing DDS files, texel format conversions, and making textures from
// files.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/gfx.h"

// JPEG goes through libjpeg-turbo; stb_image reads only the bitmap and TGA
// formats, the other pictures the program loads.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Matches max_image_side below, so stb_image refuses the same sides that side_ok refuses.
#define STBI_MAX_DIMENSIONS 16384
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <csetjmp>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace gfx {

namespace {
// The largest texture side this code makes or reads. It caps next_pow2, the DDS size check and the
// max_side passed to decode_image.
constexpr int max_image_side = 16384;
// 128 MiB: the most bytes decode_image accepts and create_texture_from_file reads from a file.
constexpr size_t max_image_file = 128u << 20;

// Little-endian 32-bit read. The top byte is widened to uint32_t before the shift, because a
// promoted int shifted by 24 could reach the sign bit.
uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
// Little-endian 16-bit read, as used by BMP, TGA and DDS fields and by 16-bit texels.
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Appends v as four little-endian bytes. It is the counterpart of rd32 when write_dds builds a
// header.
void wr32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Widens 5/6/5 bits to opaque ARGB by copying the top bits into the low bits, so the extremes map
// to 0 and 255. For example, r=31 gives 248|7=255 and r=16 gives 128|4=132.
uint32_t expand565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// The number of mip levels down to 1x1, following the longer side. For 256x64, m runs
// 256,128,...,2, so the count is 9.
int full_levels(int w, int h) {
    int n = 1;
    for (int m = std::max(w, h); m > 1; m >>= 1)
        ++n;
    return n;
}

// The smallest power of two not below v, stopping at max_image_side. For example, 300 gives 512,
// while 20000 gives 16384.
int next_pow2(int v) {
    int p = 1;
    while (p < v && p < max_image_side)
        p <<= 1;
    return p;
}

// Bilinear resampling of an ARGB picture.
std::vector<uint32_t> resample(const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh) {
    // Each of the four 8-bit channels, alpha included, is blended separately.
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y) {
        // Maps the centre of destination row y back into source space and clamps it at the edges.
        // For sh=2, dh=4, rows 0..3 give -0.25→0, 0.25, 0.75 and 1.25→1.
        float fy = std::clamp((y + 0.5f) * sh / dh - 0.5f, 0.0f, static_cast<float>(sh - 1));
        // y1 is clamped so the last source row blends with itself.
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
        float ty = fy - y0;
        for (int x = 0; x < dw; ++x) {
            float fx = std::clamp((x + 0.5f) * sw / dw - 0.5f, 0.0f, static_cast<float>(sw - 1));
            int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
            float tx = fx - x0;
            uint32_t p[4] = {src[static_cast<size_t>(y0) * sw + x0], src[static_cast<size_t>(y0) * sw + x1],
                             src[static_cast<size_t>(y1) * sw + x0], src[static_cast<size_t>(y1) * sw + x1]};
            uint32_t r = 0;
            for (int c = 0; c < 32; c += 8) {
                float a = ((p[0] >> c) & 0xFF) * (1 - tx) + ((p[1] >> c) & 0xFF) * tx;
                float b = ((p[2] >> c) & 0xFF) * (1 - tx) + ((p[3] >> c) & 0xFF) * tx;
                // +0.5 rounds to nearest. The min at the next step keeps float error from spilling
                // into the next channel.
                uint32_t v = static_cast<uint32_t>(a * (1 - ty) + b * ty + 0.5f);
                r |= std::min(v, 255u) << c;
            }
            out[static_cast<size_t>(y) * dw + x] = r;
        }
    }
    return out;
}

// The next mip level: each texel the mean of a 2x2 box.
std::vector<uint32_t> half_size(const std::vector<uint32_t>& src, int w, int h, int& nw, int& nh) {
    // A side already at 1 stays 1. For an odd side the last row or column is left out of the
    // boxes: for w=5, nw=2 uses columns 0..3.
    nw = std::max(1, w / 2);
    nh = std::max(1, h / 2);
    std::vector<uint32_t> out(static_cast<size_t>(nw) * nh);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // The clamps matter only where a side is 1. There, both samples of that axis are the
            // same texel.
            int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            uint32_t p[4] = {src[static_cast<size_t>(y0) * w + x0], src[static_cast<size_t>(y0) * w + x1],
                             src[static_cast<size_t>(y1) * w + x0], src[static_cast<size_t>(y1) * w + x1]};
            uint32_t r = 0;
            for (int c = 0; c < 32; c += 8) {
                uint32_t s = ((p[0] >> c) & 0xFF) + ((p[1] >> c) & 0xFF) + ((p[2] >> c) & 0xFF) + ((p[3] >> c) & 0xFF);
                // A rounded mean: 255,255,0,0 gives (510+2)/4=128.
                r |= ((s + 2) / 4) << c;
            }
            out[static_cast<size_t>(y) * nw + x] = r;
        }
    return out;
}

// One plain DDS texel layout: bits per texel and the channel masks. write_dds writes these values,
// and read_dds matches them exactly.
struct mask_format {
    int32_t fmt;
    uint32_t bits, r, g, b, a;
};
// An alpha mask of 0 marks the X formats. This is what tells a1r5g5b5 from x1r5g5b5 and a8r8g8b8
// from x8r8g8b8 when the other masks agree.
const mask_format k_mask_formats[] = {
    {fmt_r5g6b5, 16, 0xF800, 0x07E0, 0x001F, 0},
    {fmt_a1r5g5b5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {fmt_x1r5g5b5, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {fmt_a4r4g4b4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {fmt_a8r8g8b8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {fmt_x8r8g8b8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {fmt_r8g8b8, 24, 0xFF0000, 0xFF00, 0xFF, 0},
};

// DDS pixel-format flags. read_dds tests them, and write_dds sets one of them for each format it
// can hold.
constexpr uint32_t ddpf_alphapixels = 0x1, ddpf_alpha = 0x2, ddpf_fourcc = 0x4, ddpf_rgb = 0x40,
                   ddpf_luminance = 0x20000, ddpf_bumpdudv = 0x80000;
}  // namespace

namespace {

// Why a picture is refused, logged with the file's name (nothing for a
// picture decoded without a name: off the program's thread).
bool refuse(const char* what, const char* why) {
    // This always returns false, so callers can return its result directly. A null name only
    // suppresses the log.
    if (!what)
        return false;
    log_line("Image %s: %s", what, why);
    log_line("Failed to load %s", what);
    return false;
}

// Takes int64_t so that 32-bit header fields compare without wrapping. Zero or negative sides are
// refused.
bool side_ok(int64_t w, int64_t h, int max_side) { return w > 0 && h > 0 && w <= max_side && h <= max_side; }

// ---- JPEG through libjpeg-turbo ----

struct jpeg_failure {
    // It must stay the first member. jpeg_fail and jpeg_warning cast the library's err pointer,
    // which points at mgr, back to the whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    // Set by jpeg_warning when the data ran out early. decode_jpeg checks it after finishing.
    bool cut_short = false;
    char message[JMSG_LENGTH_MAX] = {};
};

// Replaces libjpeg's default exit. It keeps the library's text for refuse and jumps back to
// decode_jpeg's setjmp.
[[noreturn]] void jpeg_fail(j_common_ptr c) {
    auto* f = reinterpret_cast<jpeg_failure*>(c->err);
    f->mgr.format_message(c, f->message);
    std::longjmp(f->jump, 1);
}

// Replaces emit_message, so no libjpeg message is printed. A negative level is a warning; other
// levels are trace messages.
void jpeg_warning(j_common_ptr c, int level) {
    auto* f = reinterpret_cast<jpeg_failure*>(c->err);
    // Data that ends before the picture does decodes as grey: refused.
    if (level < 0 && f->mgr.msg_code == JWRN_JPEG_EOF)
        f->cut_short = true;
}

// After a longjmp only the library's state (cinfo, fail: in memory, not
// changed in between) and the caller's image are used; no local object with
// a destructor lives between setjmp and the library's calls.
bool decode_jpeg(const std::string& bytes, image& out, const char* what, int max_side) {
    jpeg_decompress_struct cinfo;
    jpeg_failure fail;
    cinfo.err = jpeg_std_error(&fail.mgr);
    fail.mgr.error_exit = jpeg_fail;
    fail.mgr.emit_message = jpeg_warning;
    // A nonzero return means jpeg_fail jumped here. The decompressor is destroyed, and out is
    // emptied so no partial picture is kept.
    if (setjmp(fail.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out = image{};
        return refuse(what, fail.message[0] ? fail.message : "corrupt JPEG data");
    }
    jpeg_create_decompress(&cinfo);
    // The working memory of any picture the device can take stays far below this.
    cinfo.mem->max_memory_to_use = 512L << 20;
    // The decoder reads straight from the caller's string, which must stay alive until
    // jpeg_destroy_decompress.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // TRUE makes a file with no image an error, which ends up at the setjmp branch.
    jpeg_read_header(&cinfo, TRUE);
    // The sides are widened to int64_t so that w * h below cannot overflow for any declared size.
    const int64_t w = cinfo.image_width, h = cinfo.image_height;
    const char* why = nullptr;
    if (!side_ok(w, h, max_side)) {
        why = "size beyond the largest texture";
    } else if (static_cast<uint64_t>(bytes.size()) * 512 < static_cast<uint64_t>(w * h)) {
        // Each 8 x 8 block of the finest component takes at least one bit
        // of Huffman code (only an arithmetic-coded flat picture could take
        // less, and the program's content is not made so).
        why = "declares more pixels than the file holds";
    } else {
        // BGRA bytes read as one little-endian word give 0xAARRGGBB, the layout image::argb uses.
        // Each row can therefore be written straight into the vector.
        cinfo.out_color_space = JCS_EXT_BGRA;  // little-endian A8R8G8B8 words
        jpeg_start_decompress(&cinfo);
        out.argb.resize(static_cast<size_t>(w * h));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row =
                reinterpret_cast<JSAMPROW>(out.argb.data() + static_cast<size_t>(cinfo.output_scanline) * w);
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        if (fail.cut_short)
            why = "JPEG data cut short";
    }
    jpeg_destroy_decompress(&cinfo);
    if (why) {
        out = image{};
        return refuse(what, why);
    }
    // Alpha is forced opaque, whatever byte the decoder left in that place.
    for (uint32_t& c : out.argb)
        c |= 0xFF000000u;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    return true;
}

// ---- the declared size against the bytes present, before any decoding ----

// An uncompressed bitmap must hold all the rows its header declares (the
// decoder would read missing rows as black).
const char* check_bmp(const uint8_t* p, size_t n, int max_side) {
    // 54 bytes cover the 14-byte file header and a 40-byte info header. Each field read below lies
    // inside them.
    if (n < 54)
        return "bitmap header cut short";
    // The pixel data offset and the info header's size. Headers shorter than 40 bytes carry no
    // compression field, so 0 is assumed.
    uint32_t offset = rd32(p + 10), header = rd32(p + 14);
    // The height is signed, since a negative value means rows stored top down. Only its magnitude
    // is checked against max_side.
    int64_t bw = static_cast<int32_t>(rd32(p + 18)), bh = static_cast<int32_t>(rd32(p + 22));
    uint32_t bpp = rd16(p + 28), compression = header >= 40 ? rd32(p + 30) : 0;
    if (!side_ok(bw, std::llabs(bh), max_side))
        return "size beyond the largest texture";
    // Plain rows or rows with colour masks; the decoder would read any
    // other compression code as plain rows.
    if (compression != 0 && compression != 3)
        return "compressed bitmaps are not read";
    // Rows are padded to 4 bytes. For example, bw=3 at 24 bpp gives (72+31)/32*4 = 12 bytes.
    uint64_t row = (static_cast<uint64_t>(bw) * bpp + 31) / 32 * 4;
    if (static_cast<uint64_t>(offset) + row * static_cast<uint64_t>(std::llabs(bh)) > n)
        return "bitmap data cut short";
    return nullptr;
}

// A TGA file: uncompressed data must be there in full; run-length data
// takes at least one packet (a byte and a pixel) per 128 pixels.
const char* check_tga(const uint8_t* p, size_t n, int max_side) {
    if (n < 18)
        return "TGA header cut short";
    // TGA has no magic number, so any input that is neither JPEG nor BMP is judged here by its
    // header fields.
    const uint32_t id_len = p[0], type = p[2], map_len = rd16(p + 5), map_bits = p[7];
    const int64_t w = rd16(p + 12), h = rd16(p + 14);
    // Bytes per pixel, rounded up from the bit depth: 24 gives 3 and 15 gives 2.
    const uint64_t pixel_bytes = (static_cast<uint64_t>(p[16]) + 7) / 8;
    if (!side_ok(w, h, max_side))
        return "size beyond the largest texture";
    // Pixel data starts after the header, the ID field and the colour map. The map counts only
    // when the map-type byte is nonzero.
    const uint64_t start = 18 + id_len + (p[1] ? static_cast<uint64_t>(map_len) * ((map_bits + 7) / 8) : 0);
    const uint64_t pixels = static_cast<uint64_t>(w * h);
    uint64_t need = start;
    if (type == 1 || type == 2 || type == 3)
        need += pixels * std::max<uint64_t>(pixel_bytes, 1);
    else if (type == 9 || type == 10 || type == 11)
        need += (pixels + 127) / 128 * (1 + std::max<uint64_t>(pixel_bytes, 1));
    else
        return "not a picture format the program reads";
    if (need > n)
        return "declares more pixels than the file holds";
    return nullptr;
}

}  // namespace

// Takes a JPEG, BMP or TGA picture from memory and makes opaque or alpha ARGB words. JPEG goes to
// decode_jpeg. Other files are checked against their declared size first and only then decoded by
// stb_image. On any failure out is empty and refuse has logged the reason if a name was given.
bool decode_image(const std::string& bytes, image& out, const char* what, int max_side) {
    out = image{};
    // Out-of-range limits are clamped. A caller passing 0 gets 1, and one passing more than 16384
    // gets 16384.
    max_side = std::clamp(max_side, 1, max_image_side);
    if (bytes.empty() || bytes.size() > max_image_file)
        return refuse(what, "empty or too large");
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    // FF D8 FF is the start of every JPEG stream. Whatever is not JPEG or "BM" is checked as TGA.
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return decode_jpeg(bytes, out, what, max_side);
    const bool bmp = n >= 2 && p[0] == 'B' && p[1] == 'M';
    if (const char* why = bmp ? check_bmp(p, n, max_side) : check_tga(p, n, max_side))
        return refuse(what, why);
    int w = 0, h = 0, comp = 0;
    // stbi_info reads only the header, so the size is tested again here before stb_image allocates
    // any pixels. The int cast is within range because n is at most 128 MiB.
    if (!stbi_info_from_memory(p, static_cast<int>(n), &w, &h, &comp) || !side_ok(w, h, max_side))
        return refuse(what, stbi_failure_reason() ? stbi_failure_reason() : "bad size");
    // Asking for 4 components makes stb_image return RGBA bytes for every source depth. The loop
    // below repacks them into ARGB words.
    stbi_uc* px = stbi_load_from_memory(p, static_cast<int>(n), &w, &h, &comp, 4);
    if (!px)
        return refuse(what, stbi_failure_reason() ? stbi_failure_reason() : "corrupt");
    out.width = w;
    out.height = h;
    out.argb.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.argb.size(); ++i) {
        const stbi_uc* q = px + i * 4;
        out.argb[i] = (uint32_t(q[3]) << 24) | (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
    }
    stbi_image_free(px);
    return true;
}

// Writes a w x h ARGB picture into dst, advancing by pitch bytes per row. Channels are truncated,
// not rounded, to the target depth. A format with no case returns false at the first texel, before
// anything is written.
bool convert_from_argb(const uint32_t* argb, int w, int h, int32_t fmt, uint8_t* dst, int pitch) {
    for (int y = 0; y < h; ++y) {
        uint8_t* row = dst + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
            uint32_t c = argb[static_cast<size_t>(y) * w + x];
            uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            uint16_t v16;
            switch (fmt) {
            case fmt_r5g6b5:
                v16 = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                std::memcpy(row + x * 2, &v16, 2);
                break;
            case fmt_x1r5g5b5:
            case fmt_a1r5g5b5:
                // The x1r5g5b5 format always sets the top bit. a1r5g5b5 sets it only for alpha of
                // 128 or more.
                v16 = static_cast<uint16_t>(((fmt == fmt_x1r5g5b5 || a >= 128) ? 0x8000 : 0) | ((r >> 3) << 10) |
                                            ((g >> 3) << 5) | (b >> 3));
                std::memcpy(row + x * 2, &v16, 2);
                break;
            case fmt_a4r4g4b4:
                v16 = static_cast<uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
                std::memcpy(row + x * 2, &v16, 2);
                break;
            case fmt_a8r8g8b8:
                std::memcpy(row + x * 4, &c, 4);
                break;
            case fmt_x8r8g8b8: {
                uint32_t v = c | 0xFF000000u;
                std::memcpy(row + x * 4, &v, 4);
                break;
            }
            case fmt_r8g8b8:
                row[x * 3] = static_cast<uint8_t>(b);
                row[x * 3 + 1] = static_cast<uint8_t>(g);
                row[x * 3 + 2] = static_cast<uint8_t>(r);
                break;
            // Integer luma weights summing to 256, so white gives 255*256>>8 = 255.
            case fmt_l8: row[x] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8); break;
            case fmt_a8: row[x] = static_cast<uint8_t>(a); break;
            default: return false;
            }
        }
    }
    return true;
}

// The reverse of convert_from_argb, with the same row and pitch conventions. It also reads v8u8,
// placing its first byte in red and its second in green, with blue 0 and alpha opaque.
bool convert_to_argb(const uint8_t* src, int w, int h, int pitch, int32_t fmt, uint32_t* argb) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
            uint32_t& o = argb[static_cast<size_t>(y) * w + x];
            switch (fmt) {
            case fmt_r5g6b5: o = expand565(rd16(row + x * 2)); break;
            case fmt_x1r5g5b5:
            case fmt_a1r5g5b5: {
                uint16_t c = rd16(row + x * 2);
                uint32_t r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
                uint32_t a = (fmt == fmt_x1r5g5b5 || (c & 0x8000)) ? 255 : 0;
                o = (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
                break;
            }
            case fmt_a4r4g4b4: {
                uint16_t c = rd16(row + x * 2);
                // Multiplying a nibble by 17 spreads 0..15 over 0..255 exactly, so 15 gives 255.
                o = (((c >> 12) & 15) * 17u << 24) | (((c >> 8) & 15) * 17u << 16) | (((c >> 4) & 15) * 17u << 8) |
                    ((c & 15) * 17u);
                break;
            }
            case fmt_a8r8g8b8: o = rd32(row + x * 4); break;
            case fmt_x8r8g8b8: o = rd32(row + x * 4) | 0xFF000000u; break;
            case fmt_r8g8b8:
                o = 0xFF000000u | (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
                break;
            // Grey copies the byte into red, green and blue.
            case fmt_l8: o = 0xFF000000u | row[x] * 0x010101u; break;
            // Alpha-only texels come out as black with that alpha.
            case fmt_a8: o = uint32_t(row[x]) << 24; break;
            case fmt_v8u8: o = 0xFF000000u | (uint32_t(row[x * 2]) << 16) | (uint32_t(row[x * 2 + 1]) << 8); break;
            default: return false;
            }
        }
    }
    return true;
}

// Decodes DXT1/3/5 blocks into ARGB. It returns false unless src holds a whole level, as
// level_size gives it, for w x h.
bool decode_dxt(const uint8_t* src, size_t bytes, int w, int h, int32_t fmt, uint32_t* argb) {
    if (!format_is_compressed(fmt) || bytes < level_size(fmt, w, h))
        return false;
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    // A DXT1 block is 8 colour bytes. DXT3 and DXT5 put 8 alpha bytes before the colour bytes.
    const size_t block = fmt == fmt_dxt1 ? 8 : 16;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            const uint8_t* b = src + (static_cast<size_t>(by) * bw + bx) * block;
            const uint8_t* cb = fmt == fmt_dxt1 ? b : b + 8;
            uint16_t c0 = rd16(cb), c1 = rd16(cb + 2);
            uint32_t col[4];
            col[0] = expand565(c0);
            col[1] = expand565(c1);
            // Blends two colours with weights wa and wb over d, per channel. Alpha is set opaque
            // here, and DXT3/5 replace it below.
            auto mixc = [](uint32_t a, uint32_t b2, int wa, int wb, int d) {
                uint32_t r = 0xFF000000u;
                for (int s = 0; s < 24; s += 8)
                    r |= (((((a >> s) & 0xFF) * wa + ((b2 >> s) & 0xFF) * wb) / d) & 0xFF) << s;
                return r;
            };
            // Four-colour mode uses two thirds and one third. DXT1 blocks with c0 <= c1 use a
            // midpoint plus a transparent entry instead.
            if (fmt != fmt_dxt1 || c0 > c1) {
                col[2] = mixc(col[0], col[1], 2, 1, 3);
                col[3] = mixc(col[0], col[1], 1, 2, 3);
            } else {
                col[2] = mixc(col[0], col[1], 1, 1, 2);
                col[3] = 0;  // transparent black
            }
            // Sixteen 2-bit indices, with texel 0 in the lowest bits, row by row.
            uint32_t idx = rd32(cb + 4);
            uint8_t alpha[16];
            if (fmt == fmt_dxt3) {
                // DXT3 stores a 4-bit alpha per texel, low nibble first, widened by multiplying by
                // 17.
                for (int i = 0; i < 16; ++i)
                    alpha[i] = static_cast<uint8_t>(((b[i / 2] >> ((i & 1) * 4)) & 15) * 17);
            } else if (fmt == fmt_dxt5) {
                uint32_t a[8];
                a[0] = b[0];
                a[1] = b[1];
                // With a0 > a1, six values lie between the two ends. For a0=255 and a1=0, the
                // first is 6*255/7 = 218. Otherwise there are four between them, plus fixed 0 and
                // 255.
                if (a[0] > a[1]) {
                    for (int i = 1; i < 7; ++i)
                        a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
                } else {
                    for (int i = 1; i < 5; ++i)
                        a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
                    a[6] = 0;
                    a[7] = 255;
                }
                // 48 bits hold sixteen 3-bit indices into the eight-entry alpha table.
                uint64_t bits = 0;
                for (int i = 0; i < 6; ++i)
                    bits |= uint64_t(b[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i)
                    alpha[i] = static_cast<uint8_t>(a[(bits >> (3 * i)) & 7]);
            }
            for (int py = 0; py < 4; ++py)
                for (int px = 0; px < 4; ++px) {
                    int x = bx * 4 + px, y = by * 4 + py;
                    // Edge blocks hang past the picture. For w=6, the second column of blocks
                    // writes only its first two texel columns.
                    if (x >= w || y >= h)
                        continue;
                    int i = py * 4 + px;
                    uint32_t c = col[(idx >> (2 * i)) & 3];
                    if (fmt != fmt_dxt1)
                        c = (c & 0x00FFFFFFu) | (uint32_t(alpha[i]) << 24);
                    argb[static_cast<size_t>(y) * w + x] = c;
                }
        }
    return true;
}

// Reads a DDS file into one byte vector per mip level, with the format, width and height. The
// offsets read here are those of the header write_dds builds, where the pixel-format block starts
// at byte 76 and texel data at 128. On failure out is empty and a reason is logged.
bool read_dds(const std::string& bytes, dds_image& out, const char* what) {
    out = dds_image{};
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < 128 || std::memcmp(p, "DDS ", 4) != 0 || rd32(p + 4) != 124 || rd32(p + 76) != 32) {
        log_line("Cannot read DDS file %s: bad header", what);
        return false;
    }
    uint32_t flags = rd32(p + 8);
    uint32_t h = rd32(p + 12), w = rd32(p + 16);
    // The mip-count field is used only when the flag write_dds sets for more than one level is
    // present. Otherwise the file holds one level.
    uint32_t mips = (flags & 0x20000) ? rd32(p + 28) : 1;
    uint32_t pf_flags = rd32(p + 80), fourcc = rd32(p + 84), bits = rd32(p + 88);
    uint32_t rm = rd32(p + 92), gm = rd32(p + 96), bm = rd32(p + 100), am = rd32(p + 104);
    // Width and height are tested here, before any level size is computed.
    if (w == 0 || h == 0 || w > max_image_side || h > max_image_side) {
        log_line("Cannot read DDS file %s: size %ux%u", what, w, h);
        return false;
    }
    int32_t fmt = fmt_unknown;
    if (pf_flags & ddpf_fourcc) {
        // Only the block formats: plain formats are described by their
        // masks, as write_dds writes them.
        if (fourcc == fmt_dxt1 || fourcc == fmt_dxt3 || fourcc == fmt_dxt5)
            fmt = static_cast<int32_t>(fourcc);
    } else if (pf_flags & ddpf_bumpdudv) {
        if (bits == 16 && rm == 0xFF && gm == 0xFF00)
            fmt = fmt_v8u8;
    } else if (pf_flags & ddpf_luminance) {
        if (bits == 8)
            fmt = fmt_l8;
    } else if ((pf_flags & ddpf_alpha) && bits == 8) {
        fmt = fmt_a8;
    } else if (pf_flags & ddpf_rgb) {
        // The alpha mask counts only with the alpha-pixels flag. Without the flag a 32-bit mask
        // set matches x8r8g8b8.
        uint32_t a = (pf_flags & ddpf_alphapixels) ? am : 0;
        for (const auto& m : k_mask_formats)
            if (m.bits == bits && m.r == rm && m.g == gm && m.b == bm && m.a == a)
                fmt = m.fmt;
    }
    if (fmt == fmt_unknown) {
        log_line("Cannot read DDS file %s: unsupported pixel format", what);
        return false;
    }
    // A declared count of 0 becomes 1. Counts beyond the full chain are cut: 20 for 256x256 gives
    // 9.
    int n = static_cast<int>(std::clamp<uint32_t>(mips, 1, static_cast<uint32_t>(full_levels(int(w), int(h)))));
    size_t pos = 128;
    for (int l = 0; l < n; ++l) {
        int lw = std::max(1, int(w) >> l), lh = std::max(1, int(h) >> l);
        size_t need = level_size(fmt, lw, lh);
        // pos never passes bytes.size(), since it only advances by a need that fitted, so this
        // subtraction cannot wrap.
        if (bytes.size() - pos < need) {
            if (l == 0) {
                log_line("Cannot read DDS file %s: data too short", what);
                out = dds_image{};
                return false;
            }
            break;  // keep the levels that are complete
        }
        out.levels.emplace_back(p + pos, p + pos + need);
        pos += need;
    }
    out.format = fmt;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    return true;
}

// The formats write_dds can describe. They are the same set that read_dds recognises.
bool dds_can_hold(int32_t fmt) {
    if (format_is_compressed(fmt) || fmt == fmt_v8u8 || fmt == fmt_l8 || fmt == fmt_a8)
        return true;
    for (const auto& m : k_mask_formats)
        if (m.fmt == fmt)
            return true;
    return false;
}

// Builds a DDS file in memory: a 128-byte header, then each level's bytes in order. It returns an
// empty string for a format it cannot describe or a size of zero or less.
std::string write_dds(const dds_image& img) {
    if (!dds_can_hold(img.format) || img.width <= 0 || img.height <= 0)
        return {};
    std::string s = "DDS ";
    bool comp = format_is_compressed(img.format);
    uint32_t n = static_cast<uint32_t>(img.levels.size());
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000 | (n > 1 ? 0x20000u : 0u) | (comp ? 0x80000u : 0x8u);
    wr32(s, 124);
    wr32(s, flags);
    wr32(s, static_cast<uint32_t>(img.height));
    wr32(s, static_cast<uint32_t>(img.width));
    // Compressed formats store the whole top level's size in this field. The others store the byte
    // pitch of one row.
    wr32(s, static_cast<uint32_t>(comp ? level_size(img.format, img.width, img.height)
                                       : level_pitch(img.format, img.width)));
    wr32(s, 0);
    wr32(s, n);
    // Zero bytes fill the header up to the pixel-format block at byte 76, which read_dds checks.
    for (int i = 0; i < 11; ++i)
        wr32(s, 0);
    // pixel format
    wr32(s, 32);
    uint32_t pf = 0, fourcc = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
    if (comp) {
        pf = ddpf_fourcc;
        fourcc = static_cast<uint32_t>(img.format);
    } else if (img.format == fmt_v8u8) {
        pf = ddpf_bumpdudv;
        bits = 16;
        r = 0xFF;
        g = 0xFF00;
    } else if (img.format == fmt_l8) {
        pf = ddpf_luminance;
        bits = 8;
        r = 0xFF;
    } else if (img.format == fmt_a8) {
        pf = ddpf_alpha;
        bits = 8;
        a = 0xFF;
    } else {
        for (const auto& m : k_mask_formats)
            if (m.fmt == img.format) {
                pf = ddpf_rgb | (m.a ? ddpf_alphapixels : 0);
                bits = m.bits;
                r = m.r;
                g = m.g;
                b = m.b;
                a = m.a;
            }
    }
    wr32(s, pf);
    wr32(s, fourcc);
    wr32(s, bits);
    wr32(s, r);
    wr32(s, g);
    wr32(s, b);
    wr32(s, a);
    wr32(s, 0x1000 | (n > 1 ? 0x400008u : 0u));
    for (int i = 0; i < 4; ++i)
        wr32(s, 0);
    for (const auto& l : img.levels)
        s.append(reinterpret_cast<const char*>(l.data()), l.size());
    return s;
}

// Resizes a picture to power-of-two sides when it is not already so. For example, 300x200 becomes
// 512x256. A picture whose vector does not match its sides is left untouched.
void round_to_texture_size(image& img) {
    if (img.width <= 0 || img.height <= 0 || img.argb.size() != static_cast<size_t>(img.width) * img.height)
        return;
    const int w = next_pow2(img.width), h = next_pow2(img.height);
    if (w == img.width && h == img.height)
        return;
    img.argb = resample(img.argb, img.width, img.height, w, h);
    img.width = w;
    img.height = h;
}

// Makes a managed texture from an ARGB picture. The picture is resampled to power-of-two sides,
// and each texture level is filled from successive box-filtered halves. *out is cleared first, so
// it is null on every failure.
plat::result create_texture_from_image(device* dev, const image& src, uint32_t levels, int32_t fmt,
                                       uint32_t color_key, texture** out) {
    if (!out)
        return plat::err_invalid_call;
    *out = nullptr;
    if (!dev || src.width <= 0 || src.height <= 0 ||
        src.argb.size() != static_cast<size_t>(src.width) * src.height)
        return plat::err_invalid_call;
    if (fmt == fmt_unknown)
        fmt = fmt_a8r8g8b8;
    // v8u8 is refused because convert_from_argb has no case for it.
    if (format_bytes(fmt) == 0 || fmt == fmt_v8u8)
        return plat::err_invalid_call;
    const int w = next_pow2(src.width), h = next_pow2(src.height);
    std::vector<uint32_t> px = (w == src.width && h == src.height) ? src.argb
                                                                    : resample(src.argb, src.width, src.height, w, h);
    // The key must match the whole ARGB word, alpha included, and matching texels become
    // transparent black. The key is applied after resampling, so blended edge texels keep their
    // colour.
    if (color_key != 0)
        for (auto& c : px)
            if (c == color_key)
                c = 0;
    texture* t = nullptr;
    plat::result r = dev->create_texture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), levels, 0, fmt,
                                         pool_managed, &t);
    if (r != plat::ok)
        return r;
    int lw = w, lh = h;
    // The level count comes from the texture the device made, not from the levels argument.
    for (int l = 0; l < t->levels(); ++l) {
        locked_rect lr;
        if (t->lock_rect(l, lr) == plat::ok) {
            // If a lock fails, that level keeps whatever the device put there. The next level is
            // still halved from this one, so the chain stays aligned.
            convert_from_argb(px.data(), lw, lh, fmt, static_cast<uint8_t*>(lr.bits), lr.pitch);
            t->unlock_rect(l);
        }
        if (l + 1 < t->levels()) {
            int nw, nh;
            px = half_size(px, lw, lh, nw, nh);
            lw = nw;
            lh = nh;
        }
    }
    *out = t;
    return plat::ok;
}

// Loads a DDS, JPEG, BMP or TGA file into a texture. DDS files go to the device unchanged, so
// width, height, fmt and color_key apply only to other pictures.
plat::result create_texture_from_file(device* dev, const char* path, uint32_t width, uint32_t height,
                                      uint32_t levels, int32_t fmt, uint32_t color_key, texture** out) {
    if (!out)
        return plat::err_invalid_call;
    *out = nullptr;
    if (!dev || !path)
        return plat::err_invalid_call;
    std::string bytes;
    // read_file is given the same 128 MiB cap that decode_image enforces.
    if (!plat::read_file(plat::resolve_path(path), bytes, max_image_file)) {
        log_line("Cannot open image %s", path);
        return plat::err_not_found;
    }
    device_caps caps;
    dev->get_caps(caps);
    // The limit is the smaller of the device's texture sides and max_image_side. decode_image and
    // the DDS check below both use it.
    const int max_side = static_cast<int>(std::min<uint32_t>({caps.max_texture_width, caps.max_texture_height,
                                                              static_cast<uint32_t>(max_image_side)}));
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) {
        dds_image dds;
        if (!read_dds(bytes, dds, path))
            return plat::e_fail;
        if (dds.width > max_side || dds.height > max_side) {
            log_line("Failed to load %s: %d x %d is beyond the largest texture", path, dds.width, dds.height);
            return plat::e_fail;
        }
        texture* t = nullptr;
        plat::result r = dev->create_texture(static_cast<uint32_t>(dds.width), static_cast<uint32_t>(dds.height),
                                             static_cast<uint32_t>(dds.levels.size()), 0, dds.format, pool_managed,
                                             &t);
        if (r != plat::ok) {
            log_line("Cannot make a texture from %s", path);
            return r;
        }
        // Each level's bytes are copied as the file stored them. The row layout is therefore the
        // tightly packed layout of level_size.
        for (int l = 0; l < t->levels(); ++l) {
            locked_rect lr;
            if (t->lock_rect(l, lr) == plat::ok) {
                std::memcpy(lr.bits, dds.levels[l].data(), dds.levels[l].size());
                t->unlock_rect(l);
            }
        }
        *out = t;
        return plat::ok;
    }
    image img;
    if (!decode_image(bytes, img, path, max_side))
        return plat::e_fail;
    // Both sides must be nonzero to request a size. create_texture_from_image then still rounds
    // up, so a request for 100x100 gives a 128x128 texture.
    if (width && height && (img.width != int(width) || img.height != int(height))) {
        img.argb = resample(img.argb, img.width, img.height, int(width), int(height));
        img.width = int(width);
        img.height = int(height);
    }
    return create_texture_from_image(dev, img, levels, fmt, color_key, out);
}

// Writes a texture's levels to a DDS file through write_dds. Render targets are refused. Any level
// that cannot be read, or a format DDS cannot hold, makes it return false without writing.
bool save_texture_dds(const texture* t, const char* path) {
    if (!t || !path || t->is_render_target())
        return false;
    dds_image img;
    img.format = t->format();
    img.width = t->width();
    img.height = t->height();
    for (int l = 0; l < t->levels(); ++l) {
        std::vector<uint8_t> d;
        if (!t->read_level(l, d))
            return false;
        img.levels.push_back(std::move(d));
    }
    std::string bytes = write_dds(img);
    if (bytes.empty()) {
        log_line("Cannot save %s: a DDS file cannot hold format %d", path, static_cast<int>(img.format));
        return false;
    }
    // Only the encoded bytes are written. Nothing is written when write_dds returns empty.
    return plat::write_file_atomic(plat::resolve_path(path), bytes);
}

}  // namespace gfx
