/*
 * Checks the settings file as the program reads and writes it: a tag line, then 185 values in a
 * fixed order, one per line. Each test changes globals or writes a file in a temporary folder,
 * then calls save_settings, load_settings or settings_text and checks the globals or the text. The
 * fixture keeps the text of the settings in force before each test and loads it back afterwards,
 * so every test starts from the same values. The tests cover round trips, how bools are read,
 * foreign tags, damaged, empty and randomly mutated files, clamping, and the marker that reveals
 * an unclean end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "graphics/d3d_app.h"
#include "tests/support/temp_dir.h"

using testing_support::temp_dir;
using testing_support::lines_of;

namespace {

// The 185 defaults as the settings table gives them, written out by hand.
std::vector<std::string> default_values() {
    std::vector<std::string> v = {"640", "480", "23", "0", "128", "1", "0", "1", "0", "10", "2",
                                  "-1500", "-1250", "-1000", "-320"};
    // values 16..52
    int opts[] = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1,
                  0, 1, 1};
    for (int o : opts)
        v.push_back(std::to_string(o));
    v.push_back("40");
    v.push_back("2000");
    // Each pass adds two values, 80 in all (values 55 to 134): the first is k+1 only for k below
    // 4, the second only for k below 8, so k = 5 gives "0" then "6".
    for (int k = 0; k < 40; ++k) {
        v.push_back(k < 4 ? std::to_string(k + 1) : "0");
        v.push_back(k < 8 ? std::to_string(k + 1) : "0");
    }
    // Eight controllers of six values each (values 135 to 182): a flag word of 0, then five
    // factors of 1.
    for (int c = 0; c < 8; ++c) {
        v.push_back("0");
        for (int a = 0; a < 5; ++a)
            v.push_back("1");
    }
    // Values 183 to 185; the total comes to 15 + 37 + 2 + 80 + 48 + 3 = 185.
    v.push_back("0");
    v.push_back("1");
    v.push_back("1");
    return v;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before changing folder, so TearDown writes restore.ini into the temporary folder.
        saved = settings_text();
        d.chdir_into();
    }
    void TearDown() override {
        // Put the defaults back for the other tests.
        d.write("restore.ini", saved);
        load_settings("restore.ini");
    }
    temp_dir d;
    std::string saved;
};

}  // namespace

TEST_F(SettingsTest, DefaultsWriteTheTagAnd185ValuesInTableOrder) {
    auto lines = lines_of(settings_text());
    ASSERT_EQ(lines.size(), 186u);
    EXPECT_EQ(lines[0], "QX_75");
    auto want = default_values();
    ASSERT_EQ(want.size(), 185u);
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(lines[k + 1], want[k]) << "value " << k + 1;
}

TEST_F(SettingsTest, SaveThenLoadRestoresEveryValue) {
    display_settings.width = 1024;
    display_settings.height = 768;
    frame_sleep_ms = 0;
    options.realistic_boat_scale = 0;
    options.maximal_sea = 0;
    sea_mesh_detail = 1234.5678f;
    axis_factor[7][4] = -0.333333f;
    button_assignment[39] = 0x0710;
    controller_stored_flags[3] = 63;
    save_settings("qx.ini");
    std::string written = d.read("qx.ini");
    // No temporary file is left behind after a save.
    EXPECT_FALSE(d.exists("qx.ini.tmp"));

    display_settings.width = 1;
    options.realistic_boat_scale = 1;
    sea_mesh_detail = 1;
    axis_factor[7][4] = 1;
    button_assignment[39] = 0;
    ASSERT_TRUE(load_settings("qx.ini"));
    EXPECT_EQ(display_settings.width, 1024u);
    EXPECT_EQ(options.realistic_boat_scale, 0);
    // 1234.5678 is written with six significant digits as "1234.57", so it comes back rounded.
    EXPECT_FLOAT_EQ(sea_mesh_detail, 1234.57f);  // six significant digits
    EXPECT_FLOAT_EQ(axis_factor[7][4], -0.333333f);
    EXPECT_EQ(button_assignment[39], 0x0710);
    // Saving the loaded values gives back the same text, so nothing was lost on the way.
    EXPECT_EQ(settings_text(), written);
    // Each controller's flag word precedes its five factors.
    auto lines = lines_of(written);
    EXPECT_EQ(lines[135 + 3 * 6], "63");
    EXPECT_EQ(lines[135 + 7 * 6 + 5], "-0.333333");
}

TEST_F(SettingsTest, BoolsReadAsGreaterThanZero) {
    auto lines = lines_of(settings_text());
    // Any value above zero reads as on: 2 gives 1, and -1 gives 0.
    lines[47] = "2";   // value 47: "Run when minimized"
    lines[7] = "-1";   // value 7: "Play music when required"
    std::string text;
    for (auto& l : lines)
        text += l + "\n";
    d.write("qx.ini", text);
    ASSERT_TRUE(load_settings("qx.ini"));
    EXPECT_EQ(options.run_when_minimized, 1);
    EXPECT_EQ(options.play_music, 0);
}

TEST_F(SettingsTest, AnotherTagIsDeletedAndChangesNothing) {
    d.write("qx.ini", "QX_74\n800\n600\n");
    // The load fails, the file with the foreign tag is removed, and the width keeps its default.
    EXPECT_FALSE(load_settings("qx.ini"));
    EXPECT_FALSE(d.exists("qx.ini"));
    EXPECT_EQ(display_settings.width, 640u);
}

TEST_F(SettingsTest, DamagedFilesChangeNothing) {
    auto lines = lines_of(settings_text());
    lines[1] = "1280";
    std::string good;
    for (auto& l : lines)
        good += l + "\n";
    // Each case would set the width to 1280 if it were read; the width staying at 640 shows no
    // part of a failed load is kept. The third case cuts at the first newline after byte 300 and
    // appends junk.
    const std::string cases[] = {
        good.substr(0, good.size() / 2),               // cut short
        std::string("QX_75\n1280\nabc\n"),             // not a number
        good.substr(0, good.find("\n", 300)) + "\nzz", // garbage in the middle
        std::string("QX_75"),                          // tag only
        std::string("\x01\x02\xff garbage", 12),
    };
    for (const auto& c : cases) {
        d.write("qx.ini", c);
        EXPECT_FALSE(load_settings("qx.ini"));
        EXPECT_EQ(display_settings.width, 640u);
    }
    EXPECT_FALSE(load_settings("missing.ini"));
}

TEST_F(SettingsTest, DangerousValuesAreClamped) {
    // One value changed at a time (by its line: the tag is line 0); each
    // file still loads, the value brought into its range.
    const auto good = lines_of(settings_text());
    // Values out of range are replaced rather than rejected: a width of 0 or 99999 falls back to
    // 640, while frame_sleep_ms is pinned to its edges of 0 and 100.
    struct limit_case {
        size_t line;
        const char* value;
        std::function<bool()> holds;
    } cases[] = {
        {1, "0", [] { return display_settings.width == 640u; }},
        {1, "99999", [] { return display_settings.width == 640u; }},
        {2, "0", [] { return display_settings.height == 480u; }},
        {10, "500", [] { return frame_sleep_ms == 100; }},
        {10, "-3", [] { return frame_sleep_ms == 0; }},
        {12, "-99999", [] { return wind_volume == -10000; }},
        {15, "300", [] { return general_volume == 0; }},
        {9, "-4", [] { return speech_voice == 0; }},
        {11, "7", [] { return status_corner_mode == 2; }},
        {53, "0", [] { return land_active_area == 1; }},
        {53, "5000", [] { return land_active_area == 1024; }},
        {54, "1e30", [] { return sea_mesh_detail == 6375.0f; }},   // the slider's top: 255 x 25
        {54, "6375", [] { return sea_mesh_detail == 6375.0f; }},
        {54, "-5", [] { return sea_mesh_detail == 2000.0f; }},
        {54, "0", [] { return sea_mesh_detail == 2000.0f; }},
        {54, "3000", [] { return sea_mesh_detail == 3000.0f; }},
    };
    for (const auto& c : cases) {
        // A fresh copy of the good lines each time, so only one value differs from the defaults.
        auto lines = good;
        lines[c.line] = c.value;
        std::string text;
        for (auto& l : lines)
            text += l + "\n";
        d.write("qx.ini", text);
        EXPECT_TRUE(load_settings("qx.ini")) << c.line << " " << c.value;
        EXPECT_TRUE(c.holds()) << c.line << " " << c.value;
    }
}

TEST_F(SettingsTest, EmptyOrZeroFilledFileIsMissingAndKept) {
    // What a power loss can leave behind: not another version's file.
    for (const std::string& text : {std::string(), std::string("\n \n"), std::string(4096, '\0')}) {
        d.write("qx.ini", text);
        EXPECT_FALSE(load_settings("qx.ini"));
        EXPECT_TRUE(d.exists("qx.ini"));
        EXPECT_EQ(display_settings.width, 640u);
        EXPECT_FALSE(settings_previous_run_unclean);
    }
    // Saving replaces it as usual.
    save_settings("qx.ini");
    EXPECT_TRUE(load_settings("qx.ini"));
}

TEST_F(SettingsTest, ValuesAreKeptAndAnUncleanEndIsNoticed) {
    save_settings("qx.ini");
    ASSERT_TRUE(load_settings("qx.ini"));
    EXPECT_TRUE(d.exists("qx.ini"));  // a crash from here on costs nothing
    EXPECT_FALSE(settings_previous_run_unclean);
    // Leaves a run marker next to the file; a load that finds the marker reports the previous run
    // as unclean.
    settings_mark_running("qx.ini");
    // The run dies: the next start reads the values and knows.
    ASSERT_TRUE(load_settings("qx.ini"));
    EXPECT_TRUE(settings_previous_run_unclean);
    save_settings("qx.ini");  // a clean end clears the mark
    EXPECT_FALSE(d.exists(settings_run_marker("qx.ini")));
    ASSERT_TRUE(load_settings("qx.ini"));
    EXPECT_FALSE(settings_previous_run_unclean);
}

TEST_F(SettingsTest, MutatedFilesNeverBreakTheReader) {
    const std::string good = settings_text();
    // A fixed seed makes the 3000 rounds the same on every run; next returns bits 8 to 31 of the
    // linear congruential state.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFFF;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = good;
        int edits = 1 + static_cast<int>(next() % 8);
        for (int e = 0; e < edits; ++e) {
            size_t at = next() % (text.size() + 1);
            // Edits overwrite one byte, erase 1 to 20 bytes, insert 1 to 5 copies of a character
            // from the eight in the string, or cut the text at the position.
            switch (next() % 4) {
            case 0: if (at < text.size()) text[at] = static_cast<char>(next() & 0xFF); break;
            case 1: if (at < text.size()) text.erase(at, 1 + next() % 20); break;
            case 2: text.insert(at, std::string(1 + next() % 5, static_cast<char>("-9e+.x\n "[next() % 8]))); break;
            case 3: text.resize(at); break;
            }
        }
        d.write("qx.ini", text);
        // A mutated file may load or fail; only when it loads must the values lie within their
        // ranges.
        if (load_settings("qx.ini")) {
            ASSERT_GT(display_settings.width, 0u);
            ASSERT_GE(frame_sleep_ms, 0);
            ASSERT_LE(frame_sleep_ms, 100);
            ASSERT_GE(wind_volume, volume_min);
            ASSERT_LE(general_volume, volume_max);
            ASSERT_GE(speech_voice, 0);
        }
    }
}
