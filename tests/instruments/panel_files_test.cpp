// The cockpit panel's files: the keyword table, panel.cfg and
// instrument.cfg as text, and the whole read with its scalings, unsafe
// names and missing files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "instruments/panel.h"
#include "tests/support/temp_dir.h"

namespace {

bool logged(const char* text) { return std::strstr(log_text, text) != nullptr; }

TEST(PanelKeywords, FirstKeywordOfTheOrderedTableWins) {
    const struct {
        const char* name;
        int32_t kind;
    } rows[] = {
        {"dgspeed2", 102}, {"myballast", 40}, {"sailboard", 11}, {"dgrpm1", 103},  {"dgrpm", 105},
        {"hcomp", 26},     {"comp", 5},       {"rpm1", 27},      {"rpm", 2},       {"ball", 10},
        {"throt1", 29},    {"throt", 9},      {"dggps", 202},    {"dgmap1", 201},  {"dgstrip", 114},
        {"bridge", 35},    {"lights", 35},    {"lockp", 36},     {"hand", 34},     {"nothing", 0},
        {"", 0},           {"SPEED", 0},  // the search is case-sensitive
    };
    for (const auto& r : rows)
        EXPECT_EQ(panel_kind_from_name(r.name), r.kind) << r.name;
    EXPECT_EQ(panel_kind_from_name(nullptr), 0);
}

TEST(PanelConfigText, CountsNamesKeysAndValues) {
    static panel_item items[panel_max_items];
    // Three announced, five named: the fourth [name] ends the reading.
    panel_file_report r;
    EXPECT_EQ(panel_parse_config("3 items\n1 [ypos] a [name] 0.5 [XPOS] 2 [Scale] b [name] c [name] 7 [ypos] "
                                 "d [name] 9 [zpos] e [name]\n",
                                 items, panel_max_items, &r),
              3);
    EXPECT_EQ(r.announced, 3);
    EXPECT_EQ(r.read, 3);
    EXPECT_STREQ(items[0].name, "a");
    EXPECT_FLOAT_EQ(items[0].x, 0.5f);
    EXPECT_EQ(items[0].y, 0.0f);  // the key before the first [name] changed nothing
    EXPECT_FLOAT_EQ(items[0].scale, 2.0f);
    EXPECT_STREQ(items[2].name, "c");
    EXPECT_FLOAT_EQ(items[2].y, 7.0f);
    EXPECT_STREQ(items[3].name, "");
    EXPECT_FLOAT_EQ(items[3].z, 0.0f);

    // A value that is no number reads 0, and so do nan and inf; a number
    // with trailing text reads its number; unknown keys are skipped.
    EXPECT_EQ(panel_parse_config("2 x a [name] abc [xpos] nan [ypos] inf [zpos] 1.5rad [beta] 4 [wobble] "
                                 "-0.25 [alfa] 1e2 [gama]",
                                 items, panel_max_items),
              2);
    EXPECT_EQ(items[0].x, 0.0f);
    EXPECT_EQ(items[0].y, 0.0f);
    EXPECT_EQ(items[0].z, 0.0f);
    EXPECT_FLOAT_EQ(items[0].beta, 1.5f);
    EXPECT_FLOAT_EQ(items[0].alfa, -0.25f);
    EXPECT_FLOAT_EQ(items[0].gama, 100.0f);
    // Items no [name] reached keep an empty name; the item table is fresh.
    EXPECT_STREQ(items[1].name, "");
    EXPECT_EQ(items[1].bold, 1);

    // Counts: negative gives none, a huge one is held at 64.
    const struct {
        const char* text;
        int32_t count;
    } counts[] = {{"-5 x a [name]", 0}, {"1000000000 x", 64}, {"1e30 x", 64}, {"abc x", 0}, {"", 0}};
    for (const auto& c : counts)
        EXPECT_EQ(panel_parse_config(c.text, items, panel_max_items), c.count) << c.text;

    // A long name is cut at 63 characters; a 5000-character word at 119.
    const std::string long_name(5000, 'w');
    EXPECT_EQ(panel_parse_config("1 x " + long_name + " [name]", items, panel_max_items), 1);
    EXPECT_EQ(std::strlen(items[0].name), 63u);
}

TEST(InstrumentConfigText, NeedlesAndReadouts) {
    panel_item dial;
    dial.kind = 1;
    EXPECT_TRUE(dial.parse_instrument("2 needles\n0.1 x 0.2 y 0.3 z 1 s 0 a 100 b 0 c 4.7 d\n"
                                      "1 x 2 y 3 z 4 s 5 a 6 b 7 c 8 d\n"));
    EXPECT_EQ(dial.needle_count, 2);
    EXPECT_FLOAT_EQ(dial.needles[0].z, 0.3f);
    EXPECT_FLOAT_EQ(dial.needles[0].in_max, 100.0f);
    EXPECT_FLOAT_EQ(dial.needles[0].out_max, 4.7f);
    EXPECT_FLOAT_EQ(dial.needles[1].out_max, 8.0f);

    // A number that cannot be read ends the file; what was not read stays 0.
    const struct {
        const char* text;
        int32_t needles;
        float last;  // needle 0's out_max
    } bad[] = {
        {"1 n 1 x 2 y 3 z 4 s 5 a six b 7 c 8 d", 1, 0.0f},
        {"1 n 1 x 2 y 3 z 4 s 5 a nan b 7 c 8 d", 1, 0.0f},
        {"1 n 1 x 2 y 3 z 4 s 5 a inf b 7 c 8 d", 1, 0.0f},
        {"3 n 1 x 2 y 3 z 4 s 5 a 6 b 7 c 8 d", 3, 8.0f},  // truncated: needles 1 and 2 stay zero
        {"-5 n 1 x", 0, 0.0f},
        {"1000000000 n", 8, 0.0f},
        {"two n", 0, 0.0f},
        {"", 0, 0.0f},
    };
    for (const auto& b : bad) {
        panel_item it;
        it.kind = 2;
        it.parse_instrument(b.text);
        EXPECT_EQ(it.needle_count, b.needles) << b.text;
        EXPECT_EQ(it.needles[0].out_max, b.last) << b.text;
        EXPECT_EQ(it.needles[1].x, 0.0f) << b.text;
    }
    panel_item nan_item;
    nan_item.kind = 2;
    EXPECT_FALSE(nan_item.parse_instrument("1 n 1 x 2 y 3 z 4 s 5 a nan b 7 c 8 d"));

    // A readout: four numbers, then red, green, blue, alpha (low 8 bits) and bold.
    panel_item digital;
    digital.kind = panel_kind_from_name("dgspeed");
    EXPECT_TRUE(digital.parse_instrument("0.1 x 0.2 y 0.3 r 0.05 size 255 r 16 g 513 b 128 a 1 bold"));
    EXPECT_FLOAT_EQ(digital.readout_y, 0.2f);
    EXPECT_FLOAT_EQ(digital.text_size, 0.05f);
    EXPECT_EQ(digital.colour, 0x80FF1001u);
    EXPECT_EQ(digital.bold, 1);
    EXPECT_TRUE(digital.parse_instrument("0 x 0 y 0 r 0 size 0 r 0 g 0 b 255 a 0 bold"));
    EXPECT_EQ(digital.bold, 0);
    EXPECT_EQ(digital.colour, 0xFF000000u);

    // A binary file reads nothing and ends at once.
    panel_item binary;
    binary.kind = 1;
    const char junk[] = {'\x01', '\xff', '\0', '\x7f', 'Z', ' ', '\x80'};
    EXPECT_FALSE(binary.parse_instrument(std::string_view(junk, sizeof junk)));
    EXPECT_EQ(binary.needle_count, 0);
}

// A content folder with panels and instruments written by the test.
struct PanelFiles : testing::Test {
    testing_support::temp_dir dir;
    void SetUp() override {
        dir.chdir_into();
        log_clear();
    }
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        dir.write(name, text);
    }
};

TEST_F(PanelFiles, PanelAndItemScalesMultiplyThePlacements) {
    write("panels/p/panel.cfg", "1 items speed1 [name] 1 [xpos] -0.5 [ypos] 0.5 [scale]\n");
    write("instruments/speed1/instrument.cfg", "1 n 0.3 x 0.1 y 0 z 0.5 s 0 a 10 b 0 c 3 d\n");
    panel p;
    std::strcpy(p.name, "p");
    p.scale = 2.0f;
    ASSERT_TRUE(p.read_config());
    ASSERT_EQ(p.item_count, 1);
    const panel_item& it = p.items[0];
    EXPECT_EQ(it.kind, 1);
    EXPECT_FLOAT_EQ(it.x, 2.0f);
    EXPECT_FLOAT_EQ(it.y, -1.0f);
    EXPECT_FLOAT_EQ(it.scale, 1.0f);
    // Needle placements are multiplied by the item's scale after the panel's.
    EXPECT_FLOAT_EQ(it.needles[0].x, 0.3f);
    EXPECT_FLOAT_EQ(it.needles[0].scale, 0.5f);
    EXPECT_FLOAT_EQ(it.needles[0].out_max, 3.0f);
}

TEST_F(PanelFiles, ReadoutValuesScaleWithTheItem) {
    write("panels/p/panel.cfg", "1 items dgdepth [name] 2 [scale]\n");
    write("instruments/dgdepth/instrument.cfg", "0.1 x 0.2 y 0.3 r 0.04 size 0 r 255 g 0 b 255 a 0 bold\n");
    panel p;
    std::strcpy(p.name, "p");
    ASSERT_TRUE(p.read_config());
    EXPECT_FLOAT_EQ(p.items[0].readout_x, 0.2f);
    EXPECT_FLOAT_EQ(p.items[0].reserved, 0.6f);
    EXPECT_FLOAT_EQ(p.items[0].text_size, 0.08f);
    EXPECT_EQ(p.items[0].colour, 0xFF00FF00u);
}

TEST_F(PanelFiles, MissingAndHostileFilesAreLoggedAndSkipped) {
    panel p;
    std::strcpy(p.name, "none");
    EXPECT_FALSE(p.read_config());
    EXPECT_TRUE(logged("Failed to load panels\\none\\panel.cfg"));

    // Folder names that would leave the content folders are skipped with a
    // line; a missing instrument.cfg is logged; the rest loads.
    write("panels/p/panel.cfg",
          "4 items ..\\..\\etc [name] a/b [name] dgecho [name] speed9 [name]\n");
    std::strcpy(p.name, "p");
    log_clear();
    ASSERT_TRUE(p.read_config());
    EXPECT_EQ(p.item_count, 4);
    EXPECT_TRUE(logged("not a folder name")) << log_text;
    EXPECT_TRUE(logged("\"a/b\"")) << log_text;
    EXPECT_TRUE(logged("Failed to load instruments\\speed9\\instrument.cfg")) << log_text;
    // A mounted screen reads no instrument.cfg.
    EXPECT_EQ(p.items[2].kind, 204);
    EXPECT_FALSE(logged("dgecho")) << log_text;

    // The panel's own name is checked too.
    std::strcpy(p.name, "..");
    log_clear();
    EXPECT_FALSE(p.read_config());
    EXPECT_TRUE(logged("not a folder name"));

    // A truncated or binary instrument file: a line, no crash.
    write("panels/q/panel.cfg", "2 items speed1 [name] 1 [scale] speed2 [name]\n");
    write("instruments/speed1/instrument.cfg", "2 n 1 x 2");
    write("instruments/speed2/instrument.cfg", std::string("\x00\xff\x10garbage\x01", 11));
    std::strcpy(p.name, "q");
    log_clear();
    ASSERT_TRUE(p.read_config());
    EXPECT_TRUE(logged("instruments\\speed1\\instrument.cfg: a number could not be read")) << log_text;
    EXPECT_TRUE(logged("instruments\\speed2\\instrument.cfg: a number could not be read")) << log_text;
    EXPECT_EQ(p.items[0].needle_count, 2);
    EXPECT_FLOAT_EQ(p.items[0].needles[0].x, 1.0f);

    // Hostile counts and a binary or truncated panel.cfg: a line each.
    const struct {
        const char* panel_text;
        const char* instrument_text;
        const char* line;
    } rows[] = {
        {"-5 items\n", "", "-5 instruments announced, 0 named"},
        {"1000000000 items speed1 [name]\n", "1 n 0 x 0 y 0 z 1 s 0 a 1 b 0 c 1 d", "1000000000 instruments announced, 1 named"},
        {"3 items speed1 [name]\n", "1 n 0 x 0 y 0 z 1 s 0 a 1 b 0 c 1 d", "3 instruments announced, 1 named"},
        {"\x01\x7f\xfe\xff junk", "", "the instrument count is no number"},
        {"1 items speed1 [name]\n", "-5 n", "-5 needles announced, 0 kept"},
        {"1 items speed1 [name]\n", "1000000000 n", "1000000000 needles announced, 8 kept"},
    };
    for (const auto& r : rows) {
        write("panels/h/panel.cfg", r.panel_text);
        write("instruments/speed1/instrument.cfg", r.instrument_text);
        std::strcpy(p.name, "h");
        log_clear();
        EXPECT_TRUE(p.read_config());
        EXPECT_TRUE(logged(r.line)) << r.line << "\n" << log_text;
        EXPECT_LE(p.item_count, panel_max_items);
    }
}

}  // namespace
