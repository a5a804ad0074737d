/*
 * Checks the glyph layer: byte-to-code-point mapping, default face choice, the layout of a
 * rendered glyph sheet, fixed-pitch widths, failure statuses, and single text lines. The sheet
 * stores each cell as normalised u/v bounds over a square alpha buffer of side texels. The helpers
 * below turn those bounds back into texel ranges by rounding, so every check reads the same texels
 * the renderer wrote.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/glyphs.h"

namespace {

// Rounds instead of truncating so float error in a stored bound still lands on the right texel;
// for example, 0.5 on a side of 256 gives 128.
int px(float t, uint32_t side) { return static_cast<int>(std::lround(t * static_cast<float>(side))); }

// Sum of coverage inside a cell.
long cell_ink(const plat::glyph_sheet& s, int index) {
    const plat::glyph_cell& c = s.cells[index];
    long sum = 0;
    // Rows and columns run half-open, from top to bottom and left to right, so a cell of zero
    // width adds nothing. The alpha buffer is row-major with a stride of side.
    for (int y = px(c.top_v, s.side); y < px(c.bottom_v, s.side); ++y)
        for (int x = px(c.left_u, s.side); x < px(c.right_u, s.side); ++x)
            sum += s.alpha[static_cast<size_t>(y) * s.side + static_cast<size_t>(x)];
    return sum;
}

// The cell's texels, row by row.
std::vector<uint8_t> cell_texels(const plat::glyph_sheet& s, int index) {
    const plat::glyph_cell& c = s.cells[index];
    std::vector<uint8_t> out;
    // Collects texels in row order. Two cells compare equal only when they have the same size and
    // the same ink, because vector equality also compares length.
    for (int y = px(c.top_v, s.side); y < px(c.bottom_v, s.side); ++y)
        for (int x = px(c.left_u, s.side); x < px(c.right_u, s.side); ++x)
            out.push_back(s.alpha[static_cast<size_t>(y) * s.side + static_cast<size_t>(x)]);
    return out;
}

}  // namespace

TEST(Glyphs, Windows1252CodePoints) {
    struct {
        uint8_t in;
        uint32_t out;
    } cases[] = {{'A', 'A'},     {0x20, 0x20},   {0x80, 0x20AC}, {0x85, 0x2026}, {0x8A, 0x0160},
                 {0x96, 0x2013}, {0x99, 0x2122}, {0x9F, 0x0178}, {0x81, 0x81},   {0x9D, 0x9D},
                 {0xA0, 0xA0},   {0xB0, 0xB0},   {0xE9, 0xE9},   {0xFF, 0xFF}};
    // Bytes 0x80–0x9F map elsewhere in the table, except 0x81 and 0x9D, which come back unchanged
    // like the bytes from 0xA0 up.
    for (auto& c : cases)
        EXPECT_EQ(plat::cp1252_to_unicode(c.in), c.out) << int(c.in);
    // The two replaced characters of the sheet.
    EXPECT_EQ(plat::glyph_code_point('~'), 0xB0u);
    // Only '~' and '|' are redirected; other bytes follow the cp1252 mapping, as 0x80 to the euro
    // sign shows.
    EXPECT_EQ(plat::glyph_code_point('|'), 0xA9u);
    EXPECT_EQ(plat::glyph_code_point(0xB0), 0xB0u);
    EXPECT_EQ(plat::glyph_code_point(0x80), 0x20ACu);
}

TEST(Glyphs, DefaultFacesFollowTheFlags) {
    // "NULL" and nullptr both pick the default face, so the face chosen here depends only on the
    // flags.
    std::string regular = plat::glyph_face_file("NULL", 0);
    std::string bold = plat::glyph_face_file("NULL", plat::glyph_face_bold);
    std::string mono = plat::glyph_face_file("NULL", plat::glyph_face_fixed_pitch);
    std::string mono_bold = plat::glyph_face_file(nullptr, plat::glyph_face_fixed_pitch | plat::glyph_face_bold);
    ASSERT_FALSE(regular.empty());
    ASSERT_FALSE(bold.empty());
    ASSERT_FALSE(mono.empty());
    EXPECT_NE(regular, bold);
    EXPECT_NE(regular, mono);
    EXPECT_NE(mono, mono_bold);
    // An unknown name takes the default face too.
    EXPECT_EQ(plat::glyph_face_file("No Such Face", 0), regular);
}

TEST(Glyphs, SheetLayoutRowsAndCells) {
    plat::glyph_sheet s;
    ASSERT_EQ(plat::render_glyph_sheet(plat::glyph_face_file("NULL", 0), 13, 256, s), plat::glyph_status::ok);
    ASSERT_EQ(s.side, 256u);
    ASSERT_EQ(s.alpha.size(), 256u * 256u);
    ASSERT_GT(s.line_height, 10);
    ASSERT_LT(s.line_height, 24);

    // Cells follow each other with one texel between them; a cell that would
    // reach the right edge starts the next row, one line and one texel down.
    int x = 0, y = 0;
    for (int i = 0; i < plat::glyph_count; ++i) {
        const plat::glyph_cell& c = s.cells[i];
        int l = px(c.left_u, 256), t = px(c.top_v, 256), r = px(c.right_u, 256), b = px(c.bottom_v, 256);
        int cx = r - l;
        // The wrap test counts the one-texel gap. With x at 250 and a cell 6 wide, 250 + 6 + 1 =
        // 257 > 256, so the cell starts the next row at x 0.
        if (x + cx + 1 > 256) {
            y += s.line_height + 1;
            x = 0;
        }
        ASSERT_EQ(l, x) << i;
        ASSERT_EQ(t, y) << i;
        // Every cell is exactly one line tall, whatever its glyph.
        ASSERT_EQ(b - t, s.line_height) << i;
        ASSERT_LE(b, 256);
        ASSERT_LE(r, 256);
        x += cx + 1;
    }
    // Cells are indexed by byte minus 32, so index 0 is the space and 0xC8 is cell 168.
    EXPECT_GT(px(s.cells[' ' - 32].right_u, 256) - px(s.cells[' ' - 32].left_u, 256), 0) << "space has an advance";
    EXPECT_EQ(cell_ink(s, ' ' - 32), 0);
    EXPECT_GT(cell_ink(s, 'A' - 32), 0);
    EXPECT_GT(cell_ink(s, 0xC8 - 32), 0) << "accented capital E";
    EXPECT_GT(cell_ink(s, 0x80 - 32), 0) << "euro sign";

    // No ink outside the cells: glyphs are clipped to their own cell.
    std::vector<uint8_t> inside(s.alpha.size(), 0);
    // Marks every texel covered by any cell; a nonzero texel left unmarked counts as ink drawn
    // outside its cell.
    for (const auto& c : s.cells)
        for (int yy = px(c.top_v, 256); yy < px(c.bottom_v, 256); ++yy)
            for (int xx = px(c.left_u, 256); xx < px(c.right_u, 256); ++xx)
                inside[static_cast<size_t>(yy) * 256 + static_cast<size_t>(xx)] = 1;
    for (size_t i = 0; i < s.alpha.size(); ++i)
        ASSERT_TRUE(s.alpha[i] == 0 || inside[i]) << "ink outside a cell at " << i % 256 << "," << i / 256;
}

TEST(Glyphs, TildeAndBarDrawTheDegreeAndCopyrightSigns) {
    plat::glyph_sheet s;
    ASSERT_EQ(plat::render_glyph_sheet(plat::glyph_face_file("NULL", 0), 13, 256, s), plat::glyph_status::ok);
    const int tilde = '~' - 32, bar = '|' - 32, degree = 0xB0 - 32, copyright = 0xA9 - 32;
    EXPECT_GT(cell_ink(s, tilde), 0);
    EXPECT_GT(cell_ink(s, bar), 0);
    EXPECT_EQ(cell_texels(s, tilde), cell_texels(s, degree));
    EXPECT_EQ(cell_texels(s, bar), cell_texels(s, copyright));
    EXPECT_NE(cell_texels(s, degree), cell_texels(s, copyright));

    // The degree sign is a small ring high in the cell: its ink lies in the
    // upper half.
    const plat::glyph_cell& c = s.cells[tilde];
    // mid uses integer halving: a line height of 15 gives top + 7, so rows top through top + 6
    // count as upper.
    int top = px(c.top_v, 256), mid = top + s.line_height / 2;
    long upper = 0, lower = 0;
    for (int y = top; y < px(c.bottom_v, 256); ++y)
        for (int x = px(c.left_u, 256); x < px(c.right_u, 256); ++x)
            (y < mid ? upper : lower) += s.alpha[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)];
    EXPECT_GT(upper, 0);
    EXPECT_EQ(lower, 0);
}

TEST(Glyphs, FixedPitchCellsShareOneWidth) {
    plat::glyph_sheet s;
    ASSERT_EQ(plat::render_glyph_sheet(plat::glyph_face_file("NULL", plat::glyph_face_fixed_pitch), 13, 256, s),
              plat::glyph_status::ok);
    // The space cell serves as the reference width, and every listed character must match it.
    int w = px(s.cells[0].right_u, 256) - px(s.cells[0].left_u, 256);
    EXPECT_GT(w, 0);
    for (char ch : std::string("Aiw.M0~|"))
        EXPECT_EQ(px(s.cells[ch - 32].right_u, 256) - px(s.cells[ch - 32].left_u, 256), w) << ch;
}

TEST(Glyphs, FailuresLeaveTheSheetEmpty) {
    plat::glyph_sheet s;
    // A failed render resets the sheet, so side is 0 and alpha is empty rather than left half
    // filled.
    EXPECT_EQ(plat::render_glyph_sheet("/nonexistent/face.ttf", 13, 256, s), plat::glyph_status::no_face);
    EXPECT_EQ(s.side, 0u);
    EXPECT_TRUE(s.alpha.empty());
    EXPECT_EQ(plat::render_glyph_sheet("", 13, 256, s), plat::glyph_status::no_face);

    // Glyphs that run past the bottom edge are reported, not drawn outside.
    std::string face = plat::glyph_face_file("NULL", plat::glyph_face_bold);
    // Size 40 on a 256 sheet runs past the bottom edge; the same size fits on a 1024 sheet, so the
    // status depends on the sheet side as well as the size.
    EXPECT_EQ(plat::render_glyph_sheet(face, 40, 256, s), plat::glyph_status::too_big);
    EXPECT_EQ(s.side, 0u);
    EXPECT_EQ(plat::render_glyph_sheet(face, 300, 256, s), plat::glyph_status::too_big) << "wider than the sheet";
    // A size of 0 is reported as too_big, not as a missing face.
    EXPECT_EQ(plat::render_glyph_sheet(face, 0, 256, s), plat::glyph_status::too_big);
    EXPECT_EQ(plat::render_glyph_sheet(face, 40, 1024, s), plat::glyph_status::ok);
}

// A line of text: as wide as its advances, one line tall, its ink on the
// rows of its letters (capitals above the baseline, a descender below);
// longer text is wider; a face that cannot be read leaves it empty.
TEST(Glyphs, TextLineIsAsWideAsItsAdvances) {
    const std::string face = plat::glyph_face_file("NULL", 0);
    plat::text_line hi, hii, low, none;
    ASSERT_EQ(plat::render_text_line(face, 12.0, "HI", hi), plat::glyph_status::ok);
    ASSERT_EQ(plat::render_text_line(face, 12.0, "HII", hii), plat::glyph_status::ok);
    ASSERT_EQ(plat::render_text_line(face, 12.0, "gp", low), plat::glyph_status::ok);
    // Empty text still succeeds, with zero width and no alpha.
    ASSERT_EQ(plat::render_text_line(face, 12.0, "", none), plat::glyph_status::ok);
    EXPECT_GT(hi.width, 8);
    EXPECT_LT(hi.width, 24);
    EXPECT_GT(hii.width, hi.width);
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.alpha.empty());
    for (const plat::text_line* l : {&hi, &low}) {
        EXPECT_GE(l->height, 12);
        EXPECT_LE(l->height, 16);
        EXPECT_GT(l->ascent, l->height / 2);
        EXPECT_LT(l->ascent, l->height);
        // alpha is row-major, width texels per row for height rows.
        ASSERT_EQ(l->alpha.size(), static_cast<size_t>(l->width) * static_cast<size_t>(l->height));
    }
    auto row_ink = [](const plat::text_line& l, int row) {
        long sum = 0;
        for (int x = 0; x < l.width; ++x)
            sum += l.alpha[static_cast<size_t>(row) * static_cast<size_t>(l.width) + static_cast<size_t>(x)];
        return sum;
    };
    long above = 0, below = 0;
    for (int y = 0; y < hi.height; ++y)
        (y < hi.ascent ? above : below) += row_ink(hi, y);
    EXPECT_GT(above, 0);
    EXPECT_EQ(below, 0);  // capitals sit on the baseline
    long descender = 0;
    for (int y = low.ascent; y < low.height; ++y)
        descender += row_ink(low, y);
    EXPECT_GT(descender, 0);
    // Twice the size, about twice as wide.
    plat::text_line big;
    ASSERT_EQ(plat::render_text_line(face, 24.0, "HII", big), plat::glyph_status::ok);
    // The 3-texel tolerance allows for rounding of each glyph advance at the two sizes.
    EXPECT_NEAR(big.width, 2 * hii.width, 3);

    plat::text_line bad;
    EXPECT_EQ(plat::render_text_line("/no/such/face.ttf", 12.0, "HI", bad), plat::glyph_status::no_face);
    EXPECT_EQ(bad.width, 0);
    // A readable face with size 0 gives too_big, while an unreadable face gives no_face and leaves
    // the width at 0.
    EXPECT_EQ(plat::render_text_line(face, 0.0, "HI", bad), plat::glyph_status::too_big);
}
