/*
 * Checks the boat and scenery catalogues and the import of elevation grids into sceneries, using
 * files the tests write into a temporary folder they enter. The helpers build an elevation header
 * as "key : value" text, its grid as little-endian 16-bit samples, and the palette and headers
 * expected of the generated map.bmp. The tests share global catalogue, scenery and log state, so
 * each one that lists or loads starts from reset_globals. Import runs through prepare_sceneries,
 * which writes scenery.cfg and map.bmp; list_sceneries then catalogues the folder and
 * land::load_scenery reads it back, so the calls come in that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/log.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/scenery/fixtures.h"
#include "tests/support/temp_dir.h"

using namespace scenery_fixtures;
using testing_support::temp_dir;

namespace {

// Empties both catalogues, the current scenery index and the found flag, and clears the log so
// that log_contains only sees messages from the running test.
void reset_globals() {
    current_scenery[0] = '\0';
    scenery_found = 0;
    current_scenery_index = -1;
    scenery_catalogue_count = 0;
    boat_catalogue_count = 0;
    log_clear();
}

// An elevation header whose values stand as tokens 6, 12, 15, 18, 21, 24,
// 27, 33, 36 and 39 ("key : value" lines).
std::string hdr_text(const char* type, double west, double lower, double upper, int rows, int cols, double lowest,
                     double highest, int nodata) {
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "title : fixture\ndata_type : %s\nunits : degrees\nleft_x : %g\nlower_y : %g\nright_x : 0\n"
                  "upper_y : %g\nrows : %d\ncolumns : %d\ncell : 0.01\nmin_value : %g\nmax_value : %g\nno_data : %d\n",
                  type, west, lower, upper, rows, cols, lowest, highest, nodata);
    return buf;
}

std::string bin_data(const std::vector<int16_t>& v) {
    std::string s;
    for (int16_t x : v) {
        // Each sample is written low byte first through its unsigned 16-bit pattern: -32768
        // (0x8000) becomes the bytes 0x00 0x80, and 100 becomes 0x64 0x00.
        s += static_cast<char>(static_cast<uint16_t>(x) & 0xff);
        s += static_cast<char>(static_cast<uint16_t>(x) >> 8);
    }
    return s;
}

// The generated map.bmp palette, entry i as red, green, blue.
void map_palette(int i, int& r, int& g, int& b) {
    // Blue is 0 everywhere except entry 0, the water colour. Entry 80, for example, gives red (80
    // - 63) x 8 - 1 = 135 and green 318 - 80 = 238; entry 200 gives red 255 and green 384 - 200 =
    // 184.
    b = 0;
    if (i == 0) {
        r = 0, g = 191, b = 255;
    } else if (i <= 63) {
        r = 0, g = i + 191;
    } else if (i <= 95) {
        r = (i - 63) * 8 - 1, g = 318 - i;
    } else if (i <= 127) {
        r = 255, g = 318 - i;
    } else if (i <= 159) {
        r = 255, g = i + 64;
    } else {
        r = 255, g = 384 - i;
    }
}

void expect_map_headers(const std::string& s) {
    // A 14-byte file header, a 40-byte info header, 256 four-byte palette entries and 1024 x 1024
    // one-byte pixels: 14 + 40 + 1024 + 1048576 = 1049654 bytes, with the pixels starting at 1078.
    ASSERT_EQ(s.size(), 1049654u);
    EXPECT_EQ(s.substr(0, 2), "BM");
    EXPECT_EQ(get32(s, 2), 1049654u);
    EXPECT_EQ(get32(s, 6), 0u);
    EXPECT_EQ(get32(s, 10), 1078u);
    EXPECT_EQ(get32(s, 14), 40u);
    EXPECT_EQ(get32(s, 18), 1024u);
    EXPECT_EQ(get32(s, 22), 1024u);
    EXPECT_EQ(get32(s, 26), 1u | (8u << 16));  // one layer, 8 bits
    EXPECT_EQ(get32(s, 30), 0u);
    // Rows of 1024 bytes are already a multiple of four, so the image size is exactly 1024 x 1024
    // with no row padding. The four words after it are all zero.
    EXPECT_EQ(get32(s, 34), 1048576u);
    for (int k = 38; k < 54; k += 4)
        EXPECT_EQ(get32(s, k), 0u);
}

TEST(BoatCatalogue, FlagsAndSummaryValues) {
    std::string filler;
    // With 149 filler pairs, the next pair comes 150th and is still read. One more filler pushes
    // it to 151st, past where the summary stops reading.
    for (int k = 0; k < 149; ++k)
        filler += "1 pad\n";
    // In the flag cases, bit 1 is set only when has_sails is not 0 and a sail area key, matched in
    // any case, holds 20 rather than 0.5 or 1.0. Bit 2 is set unless has_engine is 0. Bits 4 and 8
    // come from non-zero has_elevator and can_fly. The flag keys themselves are matched exactly.
    struct {
        const char* what;
        std::string text;
        int flags;
        float length, mass, power;
    } cases[] = {
        {"no sails", "", 2, 0, 0, 0},
        {"has_sails but small sails", "1 has_sails\n0.5 sur_sailb\n1.0 sur_sails\n", 2, 0, 0, 0},
        {"sail area key in capitals", "1 has_sails\n20 SUR_SAILS\n", 3, 0, 0, 0},
        {"flag key in capitals is not a flag", "0 HAS_SAILS\n20 sur_sailb\n", 3, 0, 0, 0},
        {"no sails by flag", "0 has_sails\n20 sur_sailb\n", 2, 0, 0, 0},
        {"diving flier without engine", "0 has_engine\n1 has_elevator\n2 can_fly\n20 sur_sailb\n", 1 | 4 | 8, 0, 0, 0},
        {"zero elevator", "0 has_elevator\n0 can_fly\n", 2, 0, 0, 0},
        {"values", "42 boat_lenght\n1500 mass\n200 motor_hp\n", 2, 42, 1500, 200},
        {"length and its misspelling, last wins", "42 boat_lenght\n40 boat_length\n", 2, 40, 0, 0},
        {"keys compared exactly", "42 BOAT_LENGTH\n7 Mass\n", 2, 0, 0, 0},
        {"atof values", "12kg mass\nabc motor_hp\n", 2, 0, 12, 0},
        {"the 150th pair is read", filler + "33 boat_length\n", 2, 33, 0, 0},
        {"the 151st is not", filler + "1 pad\n33 boat_length\n", 2, 0, 0, 0},
        {"a value without key", "5 mass\n7", 2, 0, 5, 0},
    };
    for (auto& c : cases) {
        boat_entry e;
        summarise_boat_config(c.text, e);
        EXPECT_EQ(e.kind_flags, c.flags) << c.what;
        EXPECT_FLOAT_EQ(e.length, c.length) << c.what;
        EXPECT_FLOAT_EQ(e.mass, c.mass) << c.what;
        EXPECT_FLOAT_EQ(e.motor_power, c.power) << c.what;
    }
}

TEST(BoatCatalogue, ListsBoatFoldersWithAConfiguration) {
    reset_globals();
    temp_dir d;
    d.chdir_into();
    d.write("boats/Alpha/boat.cfg", "30 boat_length\n20 sur_sailb\n");
    d.write("boats/Gamma/BOAT.CFG", "0 has_sails\n");
    d.write("boats/Beta/readme.txt", "no configuration");
    d.write("boats/loose.cfg", "1 mass");
    d.write("boats/Bad\x01Name/boat.cfg", "1 mass");
    d.write("boats/A boat name far too long for the forty characters/boat.cfg", "1 mass");
    // Only folders under boats that hold a boat.cfg, found whatever its letter case, are listed.
    // Beta has none, loose.cfg sits in no folder, and the folder names with a control character or
    // of excessive length are refused with an "unusable name" log line.
    list_boats();
    // Alpha gets flags 3 from its sail area of 20; Gamma gets only 2 because its has_sails is 0.
    ASSERT_EQ(boat_catalogue_count, 2);
    EXPECT_STREQ(boat_catalogue[0].name, "Alpha");
    EXPECT_EQ(boat_catalogue[0].kind_flags, 3);
    EXPECT_FLOAT_EQ(boat_catalogue[0].length, 30.0f);
    EXPECT_STREQ(boat_catalogue[1].name, "Gamma");
    EXPECT_EQ(boat_catalogue[1].kind_flags, 2);
    EXPECT_TRUE(log_contains("unusable name"));
}

TEST(SceneryCatalogue, EntriesAndBounds) {
    reset_globals();
    temp_dir d;
    d.chdir_into();
    d.write("scenery/Bay/scenery.cfg", config_text(1852, 1, 10, -50));
    d.write("scenery/Pole/scenery.cfg", config_text(185.2f, 1, 0, -90));
    d.write("scenery/Empty/readme.txt", "");
    d.write("scenery/Bad/scenery.cfg", "0 a\n4 b\n");
    // Bad's two-line configuration is refused and logged, and Empty has no configuration at all,
    // so only Bay and Pole are catalogued.
    list_sceneries();
    ASSERT_EQ(scenery_catalogue_count, 2);
    EXPECT_TRUE(log_contains("scenery.cfg"));

    const scenery_entry& bay = scenery_catalogue[0];
    ASSERT_STREQ(bay.name, "Bay");
    // 1852 m over 111120 m a degree is 1/60 degree a row. The middle row lies at -50 + 512/60,
    // about -41.47 degrees, and its cosine of about 0.75 widens a column to about 0.0222 degrees,
    // putting the east bound near 10 + 22.8 = 32.8.
    const double dpr = 1852.0 / 111120.0;
    const double dpc = dpr / std::cos((dpr * 512 - 50) / 57.29578);
    EXPECT_NEAR(bay.deg_per_row, dpr, 1e-7);
    EXPECT_NEAR(bay.deg_per_column, dpc, 1e-6);
    EXPECT_EQ(bay.end_column, 1024);
    EXPECT_EQ(bay.end_row, 1024);
    EXPECT_NEAR(bay.west_bound, 10.0, 1e-6);
    EXPECT_NEAR(bay.east_bound, 10.0 + 1024 * dpc, 1e-3);
    // The bounds carry the latitude with its sign flipped: chart y -50 becomes an upper bound of
    // 50, and the lower bound is 50 - 1024/60, about 32.93.
    EXPECT_NEAR(bay.upper_bound, 50.0, 1e-6);
    EXPECT_NEAR(bay.lower_bound, 50.0 - 1024 * dpr, 1e-3);
    // Strictly inside: chart y between -50 and -50 + 1024 rows.
    EXPECT_TRUE(bay.contains(12.0f, -45.0f));
    // A point on the west edge (x 10) or on the south edge (y -50) falls outside, because the test
    // is strict on both sides.
    EXPECT_FALSE(bay.contains(10.0f, -45.0f));
    EXPECT_FALSE(bay.contains(12.0f, -50.0f));
    EXPECT_FALSE(bay.contains(12.0f, -60.0f));
    EXPECT_EQ(find_scenery_entry("Bay"), 0);
    // Names are matched with their case, so "bay" finds nothing.
    EXPECT_EQ(find_scenery_entry("bay"), -1);

    // Near the pole the cosine is bounded at 0.1, by the catalogue and the
    // land alike: both give the scenery the same columns.
    const scenery_entry& pole = scenery_catalogue[1];
    // Here a row is 185.2/111120 = 1/600 degree and the middle row sits near -89.15 degrees. Its
    // cosine, about 0.015, is raised to 0.1, so a column is ten times as wide in degrees as a row.
    EXPECT_NEAR(pole.deg_per_column, pole.deg_per_row / 0.1, 1e-6);
    ASSERT_LT(std::cos((185.2 / 111120.0 * 512 - 90) / 57.29578), 0.1);
    land l;
    l.load_scenery("Pole");
    ASSERT_EQ(scenery_found, 1);
    EXPECT_EQ(l.deg_per_column, pole.deg_per_column);
    EXPECT_FLOAT_EQ(l.cos_mid_latitude, 0.1f);
    EXPECT_EQ(column_cosine(NAN), 0.1f);
    reset_globals();
}

// A 3 x 5 grid of the plane 100 + 10 column + 30 row at the equator, heights
// 0..510 (2 m a map unit).
TEST(ElevationImport, WritesTheMapAndConfigurationAndReadsBack) {
    reset_globals();
    temp_dir d;
    d.chdir_into();
    std::vector<int16_t> v;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            v.push_back(static_cast<int16_t>(100 + 10 * i + 30 * j));
    // An equator band from -0.05 to 0.05 degrees with max_value 510. At k_alt 2, that height fits
    // within 255 map units.
    d.write("scenery/Plane/area.hdr", hdr_text("int16", 7.25, -0.05, 0.05, 3, 5, 0, 510, -9999));
    d.write("scenery/Plane/area.bin", bin_data(v));
    d.write("scenery/Plane/simple.bmp", "stale");
    auto work = std::make_unique<land>();
    // The import deletes the stale simple.bmp; the file only exists again after the scenery has
    // been listed and loaded below.
    prepare_sceneries(*work);
    EXPECT_FALSE(d.exists("scenery/Plane/simple.bmp"));

    // land_size is the 0.1-degree span at 111120 m a degree over 1024 rows: 11112 / 1024 =
    // 10.8515625 m, written rounded to 10.8516. east_coord and south_coord are the header's left_x
    // and lower_y.
    EXPECT_EQ(d.read("scenery/Plane/scenery.cfg"),
              "0\twaves_num\n4\tlands_num\n10.8516\tland_size\n2\tk_alt\n7.25\teast_coord\n-0.05\tsouth_coord\n"
              "@\nThis is a digital elevation scenery of the area\n");

    std::string map = d.read("scenery/Plane/map.bmp");
    expect_map_headers(map);
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        map_palette(i, r, g, b);
        EXPECT_EQ(static_cast<uint8_t>(map[54 + 4 * i]), b) << i;
        EXPECT_EQ(static_cast<uint8_t>(map[55 + 4 * i]), g) << i;
        EXPECT_EQ(static_cast<uint8_t>(map[56 + 4 * i]), r) << i;
        EXPECT_EQ(map[57 + 4 * i], 0) << i;
    }
    // The grid covers rows 0..1022 (row 1023 would need a fourth grid row);
    // the plane is sampled at row 2 r / 1023 and column (4 q / 1023) / (5 / 3).
    int mismatches = 0;
    for (int r = 0; r < 1023; ++r) {
        for (int q = 0; q < 1024; ++q) {
            // Worked samples: r 0, q 0 gives 100 m, which is 50 units. r 1022, q 1023 gives 100 +
            // 24 + 30 x 2044/1023, about 183.94 m, which is pixel 91.
            double h = 100.0 + 10.0 * (2.4 * q / 1023.0) + 30.0 * (2.0 * r / 1023.0);
            double units = h / 2.0;
            int got = static_cast<uint8_t>(map[1078 + r * 1024 + q]);
            // Where a height falls exactly on a unit boundary, as 100 m does, the import's
            // rounding may land one unit either side, so only those pixels may differ by 1.
            bool edge = std::fabs(units - std::round(units)) < 1e-6;
            if (got != static_cast<int>(units) && !(edge && std::abs(got - static_cast<int>(std::round(units))) <= 1))
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    for (int q = 0; q < 1024; ++q)
        ASSERT_EQ(map[1078 + 1023 * 1024 + q], 0);

    // The simulator reads the imported scenery back to the same heights.
    list_sceneries();
    ASSERT_EQ(find_scenery_entry("Plane"), 0);
    EXPECT_EQ(scenery_catalogue[0].end_column, 1024);
    land l;
    l.load_scenery("Plane");
    ASSERT_EQ(scenery_found, 1);
    EXPECT_FLOAT_EQ(l.k_alt, 2.0f);
    EXPECT_NEAR(l.land_size, 10.8515625f, 1e-4f);
    EXPECT_FLOAT_EQ(l.east_coord, 7.25f);
    EXPECT_FLOAT_EQ(l.south_coord, -0.05f);
    // Reading back quantises to whole map units: each sampled height equals the working land's
    // height floored to a multiple of the 2 m k_alt.
    for (int r = 1; r < 1023; r += 7)
        for (int q = 1; q < 1023; q += 5)
            ASSERT_FLOAT_EQ(l.height(r, q), std::floor(work->height(r, q) / 2.0f) * 2.0f) << r << " " << q;
    std::string simple = d.read("scenery/Plane/simple.bmp");
    expect_map_headers(simple);
    // Its palette: water shading from (127, 225, 255) to white at entry 64,
    // land from (218, 210, 148) to (190, 126, 0).
    struct {
        int entry, red, green, blue;
    } palette[] = {{0, 127, 225, 255}, {16, 191, 240, 255}, {64, 255, 255, 255}, {127, 255, 255, 255},
                   {128, 218, 210, 148}, {255, 190, 126, 0}};
    for (auto& p : palette) {
        EXPECT_EQ(static_cast<uint8_t>(simple[54 + 4 * p.entry]), p.blue) << p.entry;
        EXPECT_EQ(static_cast<uint8_t>(simple[55 + 4 * p.entry]), p.green) << p.entry;
        EXPECT_EQ(static_cast<uint8_t>(simple[56 + 4 * p.entry]), p.red) << p.entry;
    }
    reset_globals();
}

TEST(ElevationImport, NoDataAndOutOfRangeValuesAreSeaLevel) {
    temp_dir d;
    // With max_value 50 the scale stays at 1 m a unit. -32768 is the no-data value, 9000 lies
    // above the range and -9000 below it, so three corners read as sea level and only the 50 m
    // corner carries height.
    d.write("a.hdr", hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 50, -32768));
    d.write("a.bin", bin_data({-32768, 9000, -9000, 50}));
    land l;
    // The header and grid are read from explicit paths, with no folder entered and no scenery
    // import run.
    ASSERT_TRUE(read_elevation_header(d.file("a.bin").c_str(), d.file("a.hdr").c_str(), l));
    EXPECT_FLOAT_EQ(l.k_alt, 1.0f);
    EXPECT_FLOAT_EQ(l.height(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(l.height(0, 1022), 0.0f);
    EXPECT_FLOAT_EQ(l.height(1022, 0), 0.0f);
    EXPECT_NEAR(l.height(1022, 1022), 50.0 * 1022 / 1023, 1e-3);
}

TEST(ElevationImport, BadDataWritesNothing) {
    reset_globals();
    temp_dir d;
    d.chdir_into();
    std::vector<int16_t> four = {10, 20, 30, 40};
    // A good folder first: its heights must not end up in a later bad one.
    d.write("scenery/A_Good/g.hdr", hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 255, -9999));
    d.write("scenery/A_Good/g.bin", bin_data(four));
    // Each folder breaks one rule: a float32 type, a grid one byte short or two bytes long, an
    // oversized grid, a single row, a zero height span, a non-numeric left_x, a header cut off at
    // 150 characters, or values that would overflow or vanish in the written configuration.
    struct {
        const char* folder;
        std::string hdr;
        std::string bin;
    } cases[] = {
        {"B_Float", hdr_text("float32", 0, -0.05, 0.05, 2, 2, 0, 255, -9999), bin_data(four)},
        {"C_Short", hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 255, -9999), bin_data(four).substr(0, 7)},
        {"D_Long", hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 255, -9999), bin_data(four) + "xx"},
        {"E_Huge", hdr_text("int16", 0, -0.05, 0.05, 100000, 100000, 0, 255, -9999), bin_data(four)},
        {"F_Tiny", hdr_text("int16", 0, -0.05, 0.05, 1, 4, 0, 255, -9999), bin_data(four)},
        {"G_Flat", hdr_text("int16", 0, 0.05, 0.05, 2, 2, 0, 255, -9999), bin_data(four)},
        {"H_Text", [] {
             std::string h = hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 255, -9999);
             return h.replace(h.find("left_x : 0"), 10, "left_x : west");
         }(),
         bin_data(four)},
        {"I_Half", hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 255, -9999).substr(0, 150), bin_data(four)},
        // Values that would make a scenery.cfg its reader refuses: the
        // scenery would never appear, nor be imported again.
        {"K_NoData", [] {
             std::string h = hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 255, -9999);
             return h.replace(h.find("no_data : -9999"), 15, "no_data : 1e300");
         }(),
         bin_data(four)},
        {"L_HugeCell", hdr_text("int16", 0, -1e6, 1e6, 2, 2, 0, 255, -9999), bin_data(four)},
        {"M_HighUnit", hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 2e9, -9999), bin_data(four)},
        {"N_TinyCell", hdr_text("int16", 0, 0, 1e-300, 2, 2, 0, 255, -9999), bin_data(four)},
    };
    for (auto& c : cases) {
        d.write(std::string("scenery/") + c.folder + "/e.hdr", c.hdr);
        d.write(std::string("scenery/") + c.folder + "/e.bin", c.bin);
    }
    d.write("scenery/J_NoBin/e.hdr", hdr_text("int16", 0, -0.05, 0.05, 2, 2, 0, 255, -9999));
    auto work = std::make_unique<land>();
    prepare_sceneries(*work);
    EXPECT_TRUE(d.exists("scenery/A_Good/scenery.cfg"));
    EXPECT_TRUE(d.exists("scenery/A_Good/map.bmp"));
    for (auto& c : cases) {
        std::string folder = std::string("scenery/") + c.folder;
        EXPECT_FALSE(d.exists(folder + "/scenery.cfg")) << c.folder;
        EXPECT_FALSE(d.exists(folder + "/map.bmp")) << c.folder;
        // The log names each folder with a backslash as the separator.
        EXPECT_TRUE(log_contains((std::string("scenery\\") + c.folder + " not imported").c_str())) << c.folder;
    }
    EXPECT_FALSE(d.exists("scenery/J_NoBin/scenery.cfg"));
    // A folder that has its configuration is not imported again.
    std::string before = d.read("scenery/A_Good/map.bmp");
    // New heights in a folder that was already imported leave its map untouched, because the
    // existing scenery.cfg stops a second import.
    d.write("scenery/A_Good/g.bin", bin_data({200, 200, 200, 200}));
    prepare_sceneries(*work);
    EXPECT_EQ(d.read("scenery/A_Good/map.bmp"), before);
}

// A grid narrower than it is tall covers fewer columns, and the area east of
// its end column is outside the scenery.
TEST(ElevationImport, NarrowGridEndsBeforeTheLastColumn) {
    reset_globals();
    temp_dir d;
    d.chdir_into();
    std::vector<int16_t> v(15, 20);
    // Five rows by three columns of a constant 20. This time prepare_sceneries is called without a
    // working land.
    d.write("scenery/Narrow/n.hdr", hdr_text("int16", 3, -0.05, 0.05, 5, 3, 0, 255, -9999));
    d.write("scenery/Narrow/n.bin", bin_data(v));
    prepare_sceneries();
    list_sceneries();
    ASSERT_EQ(scenery_catalogue_count, 1);
    const scenery_entry& e = scenery_catalogue[0];
    EXPECT_EQ(e.end_column, 614);  // trunc(1024 x 3 / 5)
    float lat = -0.01f;
    // Columns are measured with the entry's own width, so a point 600 columns east of the west
    // edge is inside the 614 and one 620 columns east is past it.
    EXPECT_TRUE(e.contains(3.0f + 600 * e.deg_per_column, lat));
    EXPECT_FALSE(e.contains(3.0f + 620 * e.deg_per_column, lat));
    reset_globals();
}

}  // namespace
