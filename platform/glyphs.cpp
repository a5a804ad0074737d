/*
 * Rasterises single-byte text with FreeType into alpha-only images. Bytes map to Unicode through
 * the Windows-1252 table, with two extra remappings used only for the glyph sheet. glyph_face_file
 * picks a font file from fixed system paths by pitch, weight and slant. render_glyph_sheet packs
 * one cell per byte code from glyph_first into a square alpha sheet with texture coordinates for
 * each cell, and render_text_line draws a whole string at a fractional size into an image just
 * wide enough for it. Each render call creates and frees its own FreeType library and face, resets
 * out first and fills it only on success.
 */
#include "platform/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace plat {

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the undefined bytes.
constexpr uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Font files by family, in the order tried. Each row: plain, bold, italic,
// bold italic.
struct family_files {
    // Indexed by style, with bit 0 for bold and bit 1 for italic, as glyph_face_file computes it.
    const char* files[4];
};

// Tried top to bottom; the first family with an existing file for the wanted style wins.
constexpr family_files sans_families[] = {
    {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf"}},
    {{"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf"}},
    {{"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf"}},
    {{"/usr/share/fonts/truetype/freefont/FreeSans.ttf", "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
      "/usr/share/fonts/truetype/freefont/FreeSansOblique.ttf",
      "/usr/share/fonts/truetype/freefont/FreeSansBoldOblique.ttf"}},
};

constexpr family_files mono_families[] = {
    {{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf"}},
    {{"/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf"}},
    {{"/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationMono-Italic.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationMono-BoldItalic.ttf"}},
    {{"/usr/share/fonts/truetype/freefont/FreeMono.ttf", "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf",
      "/usr/share/fonts/truetype/freefont/FreeMonoOblique.ttf",
      "/usr/share/fonts/truetype/freefont/FreeMonoBoldOblique.ttf"}},
};

// The error_code form turns a missing path or a permission error into false instead of an
// exception.
bool file_exists(const char* path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Copies a glyph bitmap into the sheet at pen (x, y) with the baseline
// `ascent` texels below y, clipped to the cell [x, x + cx) x [y, y + cy).
void blit_glyph(const FT_Bitmap& bm, int left, int top, int x, int y, int cx, int cy, int ascent,
                glyph_sheet& sheet) {
    // Bitmaps with a non-positive pitch (stored bottom-up) or with no buffer are skipped.
    if (bm.pitch <= 0 || bm.buffer == nullptr)
        return;
    const int side = static_cast<int>(sheet.side);
    for (unsigned row = 0; row < bm.rows; ++row) {
        // bitmap_top is how far the glyph's top row sits above the baseline, and the baseline lies
        // ascent rows below y: with y 0, ascent 12 and top 9 the first row lands at 3. Texels
        // outside the cell or the sheet are dropped.
        int ty = y + ascent - top + static_cast<int>(row);
        if (ty < y || ty >= y + cy || ty < 0 || ty >= side)
            continue;
        const unsigned char* src = bm.buffer + static_cast<size_t>(row) * static_cast<unsigned>(bm.pitch);
        for (unsigned col = 0; col < bm.width; ++col) {
            int tx = x + left + static_cast<int>(col);
            if (tx < x || tx >= x + cx || tx < 0 || tx >= side)
                continue;
            uint8_t a = 0;
            // Grey bitmaps give their byte; mono bitmaps hold one bit per pixel, highest bit
            // leftmost, read as 0 or 255; other pixel modes give 0.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                a = src[col];
            else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                a = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            uint8_t& dst = sheet.alpha[static_cast<size_t>(ty) * sheet.side + static_cast<size_t>(tx)];
            // Keeps the larger value where a texel is already inked.
            if (a > dst)
                dst = a;
        }
    }
}

}  // namespace

uint32_t cp1252_to_unicode(uint8_t c) {
    // Only 0x80 to 0x9F differ from their Unicode values; a byte with no entry, such as 0x81,
    // comes back unchanged.
    if (c >= 0x80 && c <= 0x9F) {
        uint16_t u = cp1252_high[c - 0x80];
        return u ? u : c;
    }
    return c;
}

uint32_t glyph_code_point(uint8_t c) {
    // These two bytes are drawn with a code point other than their own in the sheet only;
    // render_text_line calls cp1252_to_unicode directly and does not remap them.
    if (c == '~')
        return 0xB0;
    if (c == '|')
        return 0xA9;
    return cp1252_to_unicode(c);
}

std::string glyph_face_file(const char* face, uint32_t flags) {
    // Any face name stands for the default face of the flags: the only
    // faces known here are the ones the system ships.
    (void)face;
    // style runs 0 plain, 1 bold, 2 italic, 3 bold italic, the column index into family_files.
    const bool mono = (flags & glyph_face_fixed_pitch) != 0;
    const int style = ((flags & glyph_face_bold) ? 1 : 0) + ((flags & glyph_face_italic) ? 2 : 0);
    const family_files* fams = mono ? mono_families : sans_families;
    const size_t n = mono ? std::size(mono_families) : std::size(sans_families);
    // The exact style in any family first, then plainer styles.
    const int tries[4][4] = {{0, -1, -1, -1}, {1, 0, -1, -1}, {2, 0, -1, -1}, {3, 1, 2, 0}};
    for (int t : tries[style]) {
        if (t < 0)
            break;
        for (size_t i = 0; i < n; ++i)
            if (file_exists(fams[i].files[t]))
                return fams[i].files[t];
    }
    // A mono face missing altogether: any proportional face still draws.
    if (mono)
        return glyph_face_file(face, flags & ~glyph_face_fixed_pitch);
    return {};
}

glyph_status render_glyph_sheet(const std::string& font_file, int pixel_height, uint32_t side,
                                glyph_sheet& out) {
    out = glyph_sheet{};
    // A height below 1 or a side above 16384 texels is refused before any work.
    if (pixel_height < 1 || side < 1 || side > 16384)
        return glyph_status::too_big;

    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return glyph_status::no_face;
    FT_Face face = nullptr;
    if (font_file.empty() || FT_New_Face(lib, font_file.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return glyph_status::no_face;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_height)) != 0) {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return glyph_status::no_face;
    }

    // Every cell is one line tall: ascent above the baseline, descent below.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    const int cy = ascent + (descent > 0 ? descent : 0);

    glyph_sheet sheet;
    sheet.side = side;
    sheet.line_height = cy;
    sheet.alpha.assign(static_cast<size_t>(side) * side, 0);

    const int s = static_cast<int>(side);
    int x = 0, y = 0;
    // fits is false from the start when one line is taller than the sheet, and then no cells are
    // made.
    bool fits = cy > 0 && cy <= s;
    for (int i = 0; i < glyph_count && fits; ++i) {
        const uint8_t c = static_cast<uint8_t>(glyph_first + i);
        // A code point the face lacks gets index 0, the face's missing-glyph shape; a failed load
        // leaves a zero-width cell at the current position.
        FT_UInt index = FT_Get_Char_Index(face, glyph_code_point(c));
        int cx = 0;
        bool have = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0;
        if (have) {
            // The advance is rounded to the nearest pixel: 26.6 units plus 32, shifted right by 6.
            cx = static_cast<int>((face->glyph->advance.x + 32) >> 6);
            if (cx < 0)
                cx = 0;
        }
        // Cells run left to right with a one-texel gap after each; one that would not fit with its
        // gap starts a new row one line plus one texel lower, so with side 256 and cy 15 rows
        // start at y 0, 16, 32 and so on.
        if (x + cx + 1 > s) {
            y += cy + 1;
            x = 0;
        }
        // A glyph wider than the sheet, or a row running past its bottom, fails the whole sheet as
        // too_big.
        if (cx + 1 > s || y + cy > s) {
            fits = false;
            break;
        }
        if (have && face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
            have = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
        if (have)
            blit_glyph(face->glyph->bitmap, face->glyph->bitmap_left, face->glyph->bitmap_top, x, y, cx, cy,
                       ascent, sheet);
        // cells[i] belongs to byte glyph_first + i; its coordinates are fractions of the side, so
        // x 20, cx 8 and side 256 give left 0.078125 and right 0.109375.
        glyph_cell& cell = sheet.cells[i];
        cell.left_u = static_cast<float>(x) / static_cast<float>(s);
        cell.top_v = static_cast<float>(y) / static_cast<float>(s);
        cell.right_u = static_cast<float>(x + cx) / static_cast<float>(s);
        cell.bottom_v = static_cast<float>(y + cy) / static_cast<float>(s);
        x += cx + 1;
    }

    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (!fits)
        return glyph_status::too_big;
    out = std::move(sheet);
    return glyph_status::ok;
}

glyph_status render_text_line(const std::string& font_file, double pixel_size, const char* text, text_line& out) {
    out = text_line{};
    // Written so that NaN fails too, since every comparison with it is false.
    if (!(pixel_size >= 1.0 && pixel_size <= 1000.0))
        return glyph_status::too_big;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return glyph_status::no_face;
    FT_Face face = nullptr;
    if (font_file.empty() || FT_New_Face(lib, font_file.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return glyph_status::no_face;
    }
    // The size is 26.6 fixed point, so 13.5 pixels becomes 864; at 72 dots per inch a point is one
    // pixel.
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(pixel_size * 64.0));
    // Bitmap-only faces are refused along with faces lacking a Unicode map.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || FT_Set_Char_Size(face, 0, size, 72, 72) != 0 ||
        !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return glyph_status::no_face;
    }
    // The line's ascent and descent from the face's design, to the nearest
    // texel; the pen moves by the glyphs' design advances (slight hinting
    // keeps them), each glyph drawn on the texel nearest its place.
    const FT_Fixed scale = face->size->metrics.y_scale;
    text_line line;
    // FT_MulFix with y_scale turns design units into 26.6; adding 32 rounds to the nearest pixel
    // here, where the sheet rounds up.
    line.ascent = static_cast<int>((FT_MulFix(face->ascender, scale) + 32) >> 6);
    const int descent = static_cast<int>((FT_MulFix(-face->descender, scale) + 32) >> 6);
    line.height = line.ascent + (descent > 0 ? descent : 0);

    struct placed {
        FT_UInt index;
        long pen;  // 26.6
    };
    std::vector<placed> glyphs;
    const size_t n = text ? std::strlen(text) : 0;
    glyphs.reserve(n);
    const bool kerning = FT_HAS_KERNING(face);
    long pen = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < n; ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, cp1252_to_unicode(static_cast<uint8_t>(text[i])));
        // Kerning applies only between two glyphs the face has; index 0 on either side skips it.
        // The unfitted value is 26.6 and moves the pen before this glyph is placed.
        if (kerning && previous && index) {
            FT_Vector k{};
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &k) == 0)
                pen += k.x;
        }
        glyphs.push_back({index, pen});
        // linearHoriAdvance is 16.16; adding 512 and shifting by 10 rounds it to 26.6, so 7.0
        // pixels (458752) gives 448. A glyph that fails to load is still recorded but does not
        // move the pen.
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) == 0)
            pen += (face->glyph->linearHoriAdvance + 512) >> 10;
        previous = index;
    }
    // The final pen is rounded up to whole pixels; empty or null text gives width 0 and an empty
    // image.
    line.width = static_cast<int>((pen + 63) >> 6);
    if (line.width > 16384 || line.height > 16384) {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return glyph_status::too_big;
    }
    line.alpha.assign(static_cast<size_t>(line.width) * static_cast<size_t>(line.height), 0);
    for (const placed& g : glyphs) {
        // Each glyph is loaded again with the same flags, since the first pass kept only its index
        // and pen.
        if (FT_Load_Glyph(face, g.index, FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.pitch <= 0 || bm.buffer == nullptr)
            continue;
        // The pen is rounded to the nearest pixel before bitmap_left is added, and rows are placed
        // from the line's ascent.
        const int left = static_cast<int>((g.pen + 32) >> 6) + face->glyph->bitmap_left;
        const int top = line.ascent - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const int y = top + static_cast<int>(row);
            if (y < 0 || y >= line.height)
                continue;
            const unsigned char* src = bm.buffer + static_cast<size_t>(row) * static_cast<unsigned>(bm.pitch);
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = left + static_cast<int>(col);
                if (x < 0 || x >= line.width)
                    continue;
                uint8_t a = 0;
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                    a = src[col];
                else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    a = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                uint8_t& dst = line.alpha[static_cast<size_t>(y) * static_cast<size_t>(line.width) +
                                          static_cast<size_t>(x)];
                // Overlapping ink adds up and saturates at 255, so 200 plus 100 gives 255.
                const int sum = dst + a;
                dst = static_cast<uint8_t>(sum > 255 ? 255 : sum);
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    out = std::move(line);
    return glyph_status::ok;
}

}  // namespace plat
