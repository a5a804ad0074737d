// The project tables and files of the scenery editor: the points file,
// scenery.cfg keys, the frame, the object type list.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "tests/support/temp_dir.h"
#include "tools/landforge/project.h"

using namespace landforge;
using testing_support::temp_dir;

namespace {

// Four points and two objects: a whole number, a fraction with a negative, a value with more than
// seven significant digits and a plain row, plus one road-like object and one sphere. Each point
// is {x, y, joined, kind, object link}, and each object has five parameters. Heap allocated, like
// every table in these tests.
std::unique_ptr<project_tables> sample_tables() {
    auto t = std::make_unique<project_tables>();
    t->point_count = 4;
    t->points[0] = {100, 200, 0, 1, 1};
    t->points[1] = {0.5f, -0.25f, 1, 1, 0};
    // 12345678 has eight digits, but the print form keeps seven, so it is written as 1.234568E+07
    // and reads back as 12345680.
    t->points[2] = {12345678.0f, 3, 0, 3, 2};
    t->points[3] = {7, 8, 0, 2, 0};
    t->object_count = 2;
    t->object_name[0] = "Road_a";
    t->object_params[0] = {1000, 20, 0, 0, 2};
    t->object_name[1] = "Sphere";
    t->object_params[1] = {5, 1, 255, 255, 255};
    return t;
}

}  // namespace

TEST(PointsFile, LayoutAndRoundTrip) {
    auto t = sample_tables();
    // The layout is the point count, then one line of five numbers per point, then the object
    // count, then each object as a name line followed by five parameter lines, all with CRLF ends.
    // Each number has a leading blank unless negative, a trailing blank, and no zero before the
    // decimal point.
    const std::string text = format_points_file(*t);
    EXPECT_EQ(text,
              " 4 \r\n"
              " 100  200  0  1  1 \r\n"
              " .5 -.25  1  1  0 \r\n"
              " 1.234568E+07  3  0  3  2 \r\n"
              " 7  8  0  2  0 \r\n"
              " 2 \r\n"
              "Road_a\r\n 1000 \r\n 20 \r\n 0 \r\n 0 \r\n 2 \r\n"
              "Sphere\r\n 5 \r\n 1 \r\n 255 \r\n 255 \r\n 255 \r\n");
    // A fresh table, so every value checked below comes from parsing alone.
    auto back = std::make_unique<project_tables>();
    std::string error;
    ASSERT_TRUE(parse_points_file(text, *back, error)) << error;
    ASSERT_EQ(back->point_count, 4);
    ASSERT_EQ(back->object_count, 2);
    for (int i = 0; i < 4; ++i) {
        // Only point 2 differs, by the digit the seven-digit form drops.
        EXPECT_EQ(back->points[i].x, i == 2 ? 12345680.0f : t->points[i].x);
        EXPECT_EQ(back->points[i].y, t->points[i].y);
        EXPECT_EQ(back->points[i].kind, t->points[i].kind);
        EXPECT_EQ(back->points[i].object_link, t->points[i].object_link);
    }
    EXPECT_EQ(back->object_name[1], "Sphere");
    EXPECT_EQ(back->object_params[1][2], 255.0f);

    // An empty project is two lines of 0.
    project_tables empty;
    // No points and no objects still give both count lines.
    EXPECT_EQ(format_points_file(empty), " 0 \r\n 0 \r\n");
    // Any line layout that keeps the order reads; LF alone too.
    ASSERT_TRUE(parse_points_file("1\n1,2 0\n1\n0\n1\nn\n1\n2\n3\n4\n5", *back, error)) << error;
    EXPECT_EQ(back->points[0].y, 2.0f);
    EXPECT_EQ(back->object_name[0], "n");
}

// A comma inside a name, surrounding blanks and an empty name must be written so that the field
// reader neither splits nor trims them.
TEST(PointsFile, NamesThatNeedQuotesSurvive) {
    project_tables t;
    t.object_count = 3;
    t.object_name[0] = "Blink,red";
    t.object_name[1] = " padded ";
    t.object_name[2] = "";
    std::string text = format_points_file(t);
    auto back = std::make_unique<project_tables>();
    std::string error;
    ASSERT_TRUE(parse_points_file(text, *back, error)) << error;
    EXPECT_EQ(back->object_name[0], "Blink,red");
    EXPECT_EQ(back->object_name[1], " padded ");
    EXPECT_EQ(back->object_name[2], "");
}

// Every refused file must report a message holding the expected fragment and leave the target's
// counts at 4 and 2. A parse therefore changes the table only once the whole file has read.
TEST(PointsFile, HostileFilesAreRefusedWhole) {
    const std::string good = format_points_file(*sample_tables());
    struct row {
        std::string text;
        const char* error;
    };
    // At most table_rows (10241) points or objects fit. Counts must be plain digits, and values
    // too large for a float or not numbers at all are refused with the field's name.
    const row rows[] = {
        {"10242\r\n", "holds 10242 points; at most 10241 fit"},
        {"-1\r\n", "is not a whole number 0 or more"},
        {"2.5\r\n", "is not a whole number 0 or more"},
        // Counts are whole numbers in digits: no exponent ("E" or "D"), no
        // conversion of a value beyond any integer.
        {"9.2e18\r\n", "\"9.2e18\" is not a whole number 0 or more"},
        {"7777777777777777d7\r\n", "\"7777777777777777d7\" is not a whole number 0 or more"},
        {"1E1\r\n", "is not a whole number 0 or more"},
        {"9200000000000000000\r\n", "holds more than 999999999999 points; at most 10241 fit"},
        {"99999999999999999999999999\r\n", "holds more than 999999999999 points"},
        {"0\r\n12d\r\n", "\"12d\" is not a number (object count)"},
        {"1\r\n1 2 nan 1 0\r\n0\r\n", "is not a number (point joined flag)"},
        {"1\r\n1 2 0 x 0\r\n0\r\n", "\"x\" is not a number (point kind)"},
        {"1\r\n1e39 2 0 1 0\r\n0\r\n", "is not a number (point x)"},
        {"0\r\n10242\r\n", "holds 10242 objects"},
        {"0\r\n1\r\nname\r\n1\r\n2\r\nthree\r\n4\r\n5\r\n", "is not a number (object parameter 3)"},
        {"", "ends where the point count should be"},
    };
    for (const row& r : rows) {
        auto t = sample_tables();
        std::string error;
        EXPECT_FALSE(parse_points_file(r.text, *t, error)) << r.text;
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
        // These counts are sample_tables' own, so a failed parse wrote nothing.
        EXPECT_EQ(t->point_count, 4);
        EXPECT_EQ(t->object_count, 2);
    }
    // Cut short after every field: always refused, the counts untouched.
    std::size_t cuts = 0;
    auto t = std::make_unique<project_tables>();
    // Cuts fall just before each blank or line feed of the good file, up to its last two
    // characters, so each prefix ends at or inside a field boundary.
    for (std::size_t n = 0; n + 2 < good.size(); ++n) {
        if (good[n] != ' ' && good[n] != '\n')
            continue;
        // Zeroed before each try, so a refused prefix is seen to leave them at 0.
        t->point_count = 0;
        t->object_count = 0;
        std::string error;
        bool ok = parse_points_file(good.substr(0, n), *t, error);
        // A cut inside the last parameter's trailing blank still holds all.
        if (ok)
            continue;
        ++cuts;
        EXPECT_EQ(t->point_count, 0);
        EXPECT_EQ(t->object_count, 0);
    }
    // More than 30 refused cuts shows that the loop met real short files, not only accepted ones.
    EXPECT_GT(cuts, 30u);
    // Mutations of single bytes: never a crash, counts in range when read.
    for (std::size_t i = 0; i < good.size(); ++i)
        for (char c : {'x', '-', '9', '\r', '"', ',', '.', 'E'}) {
            // Every byte in turn is replaced by each of eight troublesome characters. Whatever is
            // accepted must keep the point count within 0 to table_rows and every link
            // non-negative.
            std::string m = good;
            m[i] = c;
            std::string error;
            if (parse_points_file(m, *t, error)) {
                EXPECT_LE(t->point_count, table_rows);
                EXPECT_GE(t->point_count, 0);
                for (int k = 0; k < t->point_count; ++k)
                    EXPECT_GE(t->points[k].object_link, 0.0f);
            }
        }
}

// Links are object row numbers counted from 1, with 0 meaning none; ten objects make 1 to 10
// valid.
TEST(PointsFile, LinksOutsideTheObjectTable) {
    // Ten object rows: link 12 is dropped, 10 stays, -3 reads as 0.
    std::string text = " 3 \r\n 0  0  0  3  12 \r\n 0  0  0  3  10 \r\n 0  0  0  3 -3 \r\n 10 \r\n";
    for (int i = 0; i < 10; ++i)
        text += "Sphere\r\n 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n";
    auto t = std::make_unique<project_tables>();
    std::string error;
    ASSERT_TRUE(parse_points_file(text, *t, error)) << error;
    // A negative link is already 0 after parsing, before drop_dangling_links runs.
    EXPECT_EQ(t->points[2].object_link, 0.0f);
    // Link 12 points past the ten objects, so it is cleared to 0; link 10 is kept.
    drop_dangling_links(*t);
    EXPECT_EQ(t->points[0].object_link, 0.0f);
    EXPECT_EQ(t->points[1].object_link, 10.0f);
    // link_row gives link minus one for a whole link from 1 to object_count, and -1 for a
    // fraction, for 0 or for a link beyond the table.
    EXPECT_EQ(link_row(*t, 10.0f), 9);
    EXPECT_EQ(link_row(*t, 0.3f), -1);
    EXPECT_EQ(link_row(*t, 0.0f), -1);
    EXPECT_EQ(link_row(*t, 11.0f), -1);
}

// The value is the line's leading number, and the key may stand anywhere after it. "land_size =
// 1852" therefore yields 0, while "1852 = land_size" yields 1852.
TEST(SceneryKeys, ReadByKeyBeforeTheEqualsSign) {
    struct row {
        const char* text;
        float land_size, east, south;
    };
    const row rows[] = {
        {"1852\tland_size\r\n", 1852, 0, 0},
        {"land_size = 1852\r\n", 0, 0, 0},
        {"1852 = land_size\n", 1852, 0, 0},
        {"0\twaves_num\n4\tlands_num\n100\tland_size\n1\tk_alt\n5\teast_coord\n-43.5\tsouth_coord\n@\ntext\n", 100, 5,
         -43.5f},
        // Later matches win; one line may match several keys; case counts.
        {"1 land_size\n2 land_size east_coord\n3 LAND_SIZE\n", 2, 2, 0},
    };
    for (const row& r : rows) {
        // Keys not found stay 0.
        scenery_keys k = read_scenery_keys(r.text);
        EXPECT_EQ(k.land_size, r.land_size) << r.text;
        EXPECT_EQ(k.east_coord, r.east) << r.text;
        EXPECT_EQ(k.south_coord, r.south) << r.text;
    }
}

TEST(Frame, TheSimulatorsFrame) {
    scenery_keys k{1852, 35, -32.5f};
    geo_frame f = derive_frame(k);
    // One row is land_size metres expressed in degrees of latitude, at 111120 metres per degree;
    // 1852 m gives 1/60 degree.
    const double row = 1852.0 / 111120.0;
    // North is the negated south_coord plus one row, and south lies 1024 rows below it.
    EXPECT_NEAR(f.lat_north, 32.5 + row, 1e-5);
    EXPECT_NEAR(f.lat_south, 32.5 + row - 1024 * row, 1e-5);
    EXPECT_NEAR(f.lon_west, 35, 1e-6);
    // The longitude span is 1024 columns of the simulator's width.
    const double cos_mid = std::cos((row * 512 - 32.5) / 57.29578);
    EXPECT_NEAR((f.lon_east - f.lon_west) * f.lon_stretch, 1024 * row / cos_mid, 1e-5);
    // Metres per map unit: the picture's height spans 1024 cells.
    EXPECT_NEAR(metres_per_map_unit(f, 1000), 1852.0 * 1024 / 1000, 1e-6);
    // Without scenery.cfg values the frame is empty but finite.
    geo_frame z = derive_frame({});
    EXPECT_EQ(z.lat_north, 0.0f);
    EXPECT_EQ(z.lon_stretch, 1.0f);
    // The map's top-left corner maps to the west longitude.
    geo_point g = map_to_geo(f, 0, 0, 10, 10);
    EXPECT_EQ(g.east, f.lon_west);
}

// Only files are listed: the stems of .def files first, then .x models with the extension matched
// in any case. The hidden .x file, the folder named folder.x and other extensions are left out. An
// empty entry follows, then ten built-in types.
TEST(ObjectTypes, TheListOfAProjectFolder) {
    temp_dir dir;
    for (const char* n : {"Blink_red.def", "Blink.def", "boat.x", "map.bmp", "blinkx.txt", ".hidden.x", "Tree.X"})
        dir.write(n, "");
    std::filesystem::create_directory(dir.file("folder.x"));
    std::vector<std::string> list = object_type_list(dir.path());
    // Listing order within each pattern is the folder's; compare as sets.
    ASSERT_EQ(list.size(), 4u + 1 + 10);
    std::vector<std::string> blinks(list.begin(), list.begin() + 2), models(list.begin() + 2, list.begin() + 4);
    std::sort(blinks.begin(), blinks.end());
    std::sort(models.begin(), models.end());
    EXPECT_EQ(blinks, (std::vector<std::string>{"Blink", "Blink_red"}));
    EXPECT_EQ(models, (std::vector<std::string>{"Tree", "boat"}));
    EXPECT_EQ(list[4], "");
    EXPECT_EQ(std::vector<std::string>(list.begin() + 5, list.end()),
              (std::vector<std::string>{"Sphere", "Light", "Blink", "Night", "Beam", "Array", "LightArray",
                                        "FixedArray", "Smoke", "Road"}));
    // The start list holds twelve entries, beginning with "Object".
    EXPECT_EQ(start_type_list().size(), 12u);
    EXPECT_EQ(start_type_list().front(), "Object");

    // The name matches in any case, and the result carries the file's actual spelling. A missing
    // file gives an empty path.
    EXPECT_EQ(find_in_folder(dir.path(), "MAP.BMP").filename(), "map.bmp");
    EXPECT_TRUE(find_in_folder(dir.path(), "scenery.cfg").empty());
}
