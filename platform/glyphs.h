#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Glyph sheets: the characters 32 to 255 of a face (read as Windows-1252)
// rasterised with FreeType into one square alpha image, row by row, each
// glyph in a cell as wide as its advance and as tall as the face's line,
// with one empty texel between cells and between rows. The bitmap fonts
// upload the image as their glyph texture and draw from the cell
// rectangles.
namespace plat {

constexpr int glyph_first = 32;
constexpr int glyph_count = 224;  // characters 32 to 255

// Face flags.
constexpr uint32_t glyph_face_bold = 1;
constexpr uint32_t glyph_face_italic = 2;
constexpr uint32_t glyph_face_fixed_pitch = 4;

// One cell in texture coordinates (0..1 across the sheet, v down).
struct glyph_cell {
    float left_u = 0, top_v = 0, right_u = 0, bottom_v = 0;
};

struct glyph_sheet {
    uint32_t side = 0;           // the sheet is side x side texels
    int line_height = 0;         // height of every cell in texels
    std::vector<uint8_t> alpha;  // side x side coverage 0..255, top row first
    glyph_cell cells[glyph_count];
};

enum class glyph_status {
    ok,
    no_face,     // the font file could not be opened or sized
    too_big,     // the glyphs do not fit the sheet (nothing is kept)
};

// The Unicode code point of a Windows-1252 byte. The five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to themselves.
uint32_t cp1252_to_unicode(uint8_t c);

// The code point drawn for character c of the sheet: "~" draws the degree
// sign and "|" the copyright sign, every other byte its own Windows-1252
// character.
uint32_t glyph_code_point(uint8_t c);

// The font file for a face name and face flags. Only the faces shipped with
// the system are known: any name, "NULL" included, takes the default face
// for the flags (fixed pitch -> the mono family, bold and italic -> those
// styles). The families are tried in order (DejaVu, Liberation, FreeFont);
// a style a family lacks falls back to its plain style. Empty when no file
// exists.
std::string glyph_face_file(const char* face, uint32_t flags);

// Rasterises the 224 glyphs of a font file at an em height of pixel_height
// pixels into a sheet of side x side texels. Glyphs are clipped to their
// cells. On any status but ok the sheet is left empty (side 0, no cells).
glyph_status render_glyph_sheet(const std::string& font_file, int pixel_height, uint32_t side, glyph_sheet& out);

// One line of text rasterised with FreeType, as a desktop draws a label:
// coverage row by row (top row first), `height` rows of `width` texels,
// the baseline `ascent` rows below the top; the pen starts at x 0 and
// moves by each glyph's advance and the face's kerning. The text is read
// as Windows-1252. pixel_size may be fractional (a point size at the
// screen's dots per inch). On any status but ok the line is left empty.
struct text_line {
    int width = 0;
    int height = 0;  // ascent + descent: the face's line without its gap
    int ascent = 0;
    std::vector<uint8_t> alpha;
};
glyph_status render_text_line(const std::string& font_file, double pixel_size, const char* text, text_line& out);

}  // namespace plat
