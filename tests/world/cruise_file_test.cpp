// The cruise file's text: writing, reading back, and what the reader does
// with files it did not write.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "scene/cruise_file.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::lines_of;

// A cruise with every item set, values chosen to need all digits.
cruise_file full_cruise() {
    cruise_file c;
    c.scenery = "Isle";
    c.own_boat = "Demo";
    c.centre_column = 512;
    c.centre_row = 440;
    c.high_cloud = 3;
    c.low_cloud = 5;
    c.effects = cruise_rain | cruise_thunder;
    c.camera_on_board = 1;
    c.open_panel = 2;
    c.own_heading = 1.23456789f;
    c.own_speed = 4.1f;
    c.own_throttle = 55.5f;
    c.own_fuel = 99.9f;
    c.own_x = 123456.789f;  // six digits would move it by metres
    c.own_y = -0.3f;
    c.own_z = -98765.4321f;
    c.render_bits = cruise_reflection_pass;
    c.brightness = 1.1f;
    c.wave_bump = 0.7f;
    c.time_of_day = 13.3333f;
    c.visibility = 17000.5f;
    c.clearness = 0.61f;
    c.cloud_cover = 5;
    c.wind_direction = -2.9f;
    c.wind_speed = 7.77f;
    c.wave_height = 1.6f;
    for (int k = 0; k < 3; ++k) {
        cruise_boat b;
        b.name = k == 1 ? "Other" : "Test";
        // The added 0.000123 gives x values such as 1000.100123 that only a full-precision write
        // keeps; z is 0 for the first boat and negative for the others.
        b.x = 1000.1f * static_cast<float>(k + 1) + 0.000123f;
        b.y = 0.25f;
        b.z = -3333.3f * static_cast<float>(k);
        b.heading = 0.1f * static_cast<float>(k);
        b.speed = 2.2f;
        b.next_waypoint = k;
        c.boats.push_back(b);
    }
    c.boats_listed = 3;
    c.waypoints = {{12.0f, 512.5f}, {700.123f, 300.75f}};
    c.own_next_waypoint = 2;
    c.view_yaw = 0.5f;
    c.view_pitch = -0.1f;
    c.drag_yaw = 100.0f;
    c.drag_pitch = -40.0f;
    c.camera_x = 0.1f;
    c.camera_y = 2.0f;
    c.camera_z = -1.0f;
    c.current_x = 0.3f;
    c.current_z = -0.4f;
    c.sea_level = 0.75f;
    c.animals = {"Gull", "Tern"};
    // Four records: one for the own boat and one for each of the three boats listed, which is the
    // count format_cruise insists on.
    for (int k = 0; k < 4; ++k)
        c.states.push_back({cruise_anchored | cruise_auto_pilot, 10.0f * static_cast<float>(k), k == 2 ? 1 : 0});
    c.sea_red = 40.5f;
    c.sea_green = 90.0f;
    c.sea_blue = 110.25f;
    c.underwater_visibility = 12.5f;
    c.brightness2 = 1.1f;
    c.particles_density = 100;
    c.plants_density = 200;
    c.rocks_density = 300;
    c.plants_size = 4.5f;
    c.rocks_size = 0.6f;
    c.water_turbulence = 1.3f;
    c.date = 123.456f;
    c.wave_swelling = 0.55f;
    c.waypoint_flags = {1, 0};
    c.description = "A day out";
    return c;
}

// Formats c and marks the test failed, with the formatter's error text, when formatting is
// refused; the output is returned either way so the caller can go on.
std::string text_of(const cruise_file& c) {
    std::string out, error;
    EXPECT_TRUE(format_cruise(c, out, error)) << error;
    return out;
}

TEST(CruiseFile, WrittenThenReadGivesEveryValueExactly) {
    const cruise_file c = full_cruise();
    const std::string text = text_of(c);
    const cruise_file r = parse_cruise(text);
    EXPECT_EQ(r.stopped_at, 0);
    // The message after << is built only when the check fails, so notes[0] is read only when notes
    // holds at least one entry.
    EXPECT_TRUE(r.notes.empty()) << r.notes[0];
    EXPECT_TRUE(r.tag_found);
    EXPECT_EQ(r.version, 7);
    EXPECT_EQ(r.scenery, "Isle");
    EXPECT_EQ(r.own_boat, "Demo");
    EXPECT_EQ(r.centre_column, 512);
    EXPECT_EQ(r.centre_row, 440);
    // Floats come back bit for bit.
    EXPECT_EQ(r.own_x, c.own_x);
    EXPECT_EQ(r.own_z, c.own_z);
    EXPECT_EQ(r.own_heading, c.own_heading);
    EXPECT_EQ(r.time_of_day, c.time_of_day);
    EXPECT_EQ(r.date, c.date);
    ASSERT_EQ(r.boats.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(r.boats[k].name, c.boats[k].name);
        EXPECT_EQ(r.boats[k].x, c.boats[k].x);
        EXPECT_EQ(r.boats[k].z, c.boats[k].z);
        EXPECT_EQ(r.boats[k].next_waypoint, c.boats[k].next_waypoint);
    }
    ASSERT_EQ(r.waypoints.size(), 2u);
    EXPECT_EQ(r.waypoints[1].column, 700.123f);
    EXPECT_EQ(r.waypoints[1].row, 300.75f);
    EXPECT_EQ(r.animals, c.animals);
    ASSERT_EQ(r.states.size(), 4u);
    EXPECT_EQ(r.states[2].tow, 1);
    EXPECT_EQ(r.states[3].throttle, 30.0f);
    EXPECT_EQ(r.sea_blue, 110.25f);
    EXPECT_EQ(r.rocks_density, 300);
    ASSERT_EQ(r.waypoint_flags.size(), 2u);
    EXPECT_EQ(r.waypoint_flags[0], 1);
    EXPECT_EQ(r.description, "A day out");
    // The text itself: the tag, "@" and the description close it.
    const auto lines = lines_of(text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "@");
    EXPECT_EQ(lines.back(), "A day out");
    EXPECT_EQ(lines[4], "7");
    // The centre is written 12 less than it is held: 512 becomes "500" and 440 becomes "428", and
    // parse_cruise adds the 12 back.
    EXPECT_EQ(lines[2], "500");  // centre column - 12
    EXPECT_EQ(lines[3], "428");
}

TEST(CruiseFile, FloatsAreWrittenInTheCForm) {
    // Shortest text that reads back to the same float; a NaN has no such text and is written as
    // "0".
    EXPECT_EQ(cruise_float_text(0.0f), "0");
    EXPECT_EQ(cruise_float_text(-1.5f), "-1.5");
    EXPECT_EQ(cruise_float_text(123456.79f), "123456.79");
    EXPECT_EQ(cruise_float_text(std::numeric_limits<float>::quiet_NaN()), "0");
    for (float v : {0.1f, 1.0f / 3.0f, 1.0e-20f, 3.0e38f, -98765.4321f, 511.99997f}) {
        float back = 0.0f;
        std::istringstream in(cruise_float_text(v));
        // The classic locale keeps '.' as the decimal point whatever the process locale is,
        // matching how the file is written.
        in.imbue(std::locale::classic());
        in >> back;
        EXPECT_EQ(back, v) << cruise_float_text(v);
    }
}

TEST(CruiseFile, NoOwnBoatWritesNullAndSevenZeros) {
    cruise_file c = full_cruise();
    c.own_boat.clear();
    c.scenery.clear();
    // Without an own boat one state record fewer is written, so three records match the three
    // boats.
    c.states.pop_back();
    const auto lines = lines_of(text_of(c));
    EXPECT_EQ(lines[0], "[NULL]");
    EXPECT_EQ(lines[1], "[NULL]");
    for (int k = 10; k < 17; ++k)
        EXPECT_EQ(lines[static_cast<size_t>(k)], "0") << k;
    const cruise_file r = parse_cruise(text_of(c));
    EXPECT_EQ(r.own_boat, "");
    EXPECT_FALSE(r.own_boat_written);
    EXPECT_EQ(r.scenery, "");
    EXPECT_EQ(r.states.size(), 3u);
    EXPECT_EQ(r.own_next_waypoint, 0);
}

TEST(CruiseFile, AWaypointAtColumnTwelveIsWrittenAsZero) {
    cruise_file c = full_cruise();
    const auto lines = lines_of(text_of(c));
    // Item 29 follows the 3 boat records of 7 lines after item 28 (line 28).
    const size_t at = 27 + 1 + 3 * 7;
    EXPECT_EQ(lines[at], "2");
    // Column 12.0 less the offset of 12 gives "0", and row 512.5 less 12 gives "500.5"; reading
    // adds 12 to each.
    EXPECT_EQ(lines[at + 1], "0");
    EXPECT_EQ(lines[at + 2], "500.5");
    EXPECT_EQ(parse_cruise(text_of(c)).waypoints[0].column, 12.0f);
}

TEST(CruiseFile, NamesThatCannotBeOneWordAreNotWritten) {
    std::string out, error;
    cruise_file c = full_cruise();
    c.scenery = "Two Words";
    EXPECT_FALSE(format_cruise(c, out, error));
    EXPECT_NE(error.find("scenery"), std::string::npos);
    c = full_cruise();
    c.boats[1].name = "a\tb";
    EXPECT_FALSE(format_cruise(c, out, error));
    c = full_cruise();
    // Four boats are written (the own boat and three others) but only three state records remain,
    // so the counts disagree and formatting is refused.
    c.states.pop_back();  // one record per boat written
    EXPECT_FALSE(format_cruise(c, out, error));
}

// Each cruise names its tracks from its whole name; the earlier versions'
// base (cut at the first dot) is shared by names that differ after a dot.
TEST(CruiseFile, TrackFilesAreNamedFromTheWholeName) {
    struct row {
        const char* path;
        const char* base;
        const char* legacy;
    };
    // The base drops only the last extension; the legacy base cuts at the first dot of the file
    // name, and "dir.x/" shows that dots in the folder part are not counted; a name with no dot
    // gives "" for both.
    const row rows[] = {
        {"# Last Cruise.def", "# Last Cruise", "# Last Cruise"},
        {"trip.1.def", "trip.1", "trip"},
        {"trip.2.def", "trip.2", "trip"},
        {"a.b.c", "a.b", "a"},
        {"dir.x/trip.def", "dir.x/trip", "dir.x/trip"},
        {"NoDot", "", ""},
        {"dir.x/NoDot", "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(cruise_track_base(r.path), r.base);
        EXPECT_EQ(cruise_legacy_track_base(r.path), r.legacy);
    }
    // A track file is the base followed by ".pt" and the decimal index.
    EXPECT_EQ(cruise_track_file(cruise_track_base("# Last Cruise.def"), 0), "# Last Cruise.pt0");
    EXPECT_EQ(cruise_track_file("Trip", 12), "Trip.pt12");
}

TEST(CruiseFile, ThirtyBoatsGiveTwentyFourAndTheLaterItemsStayInPlace) {
    cruise_file c = full_cruise();
    std::string text = text_of(c);
    // Item 28 rewritten by hand with 30 records.
    std::string many = "30\n";
    for (int k = 0; k < 30; ++k)
        many += "Test\n" + std::to_string(k) + "\n0\n0\n0\n0\n" + std::to_string(k) + "\n";
    auto lines = lines_of(text);
    std::string rebuilt;
    for (size_t i = 0; i < lines.size(); ++i) {
        // At the count line the 30 records go in and i jumps over the 21 old record lines; the
        // loop's ++i then moves to index 49, the waypoint count.
        if (i == 27) {
            rebuilt += many;
            i += 3 * 7;  // the three records written
            continue;
        }
        rebuilt += lines[i] + "\n";
    }
    // Item 45 holds one record per boat written: the own boat and 30 more.
    const size_t tag = rebuilt.find(cruise_tag);
    ASSERT_NE(tag, std::string::npos);
    std::string states;
    for (int k = 0; k < 31; ++k)
        states += "8\n1\n0\n";
    // The + 1 steps over the newline that ends the tag line.
    const size_t after_tag = tag + std::string(cruise_tag).size() + 1;
    // The state records end where sea_red's "40.5" begins; the first state record written by
    // full_cruise starts at 0 and no throttle in it equals 40.5.
    const size_t states_end = rebuilt.find("40.5\n", after_tag);
    rebuilt = rebuilt.substr(0, after_tag) + states + rebuilt.substr(states_end);
    const cruise_file r = parse_cruise(rebuilt);
    EXPECT_EQ(r.stopped_at, 0);
    EXPECT_EQ(r.boats_listed, 30);
    ASSERT_EQ(r.boats.size(), 24u);
    // Only the first 24 of the 30 records are kept: index 23 holds the record written with k = 23.
    EXPECT_EQ(r.boats[23].x, 23.0f);
    EXPECT_EQ(r.waypoints.size(), 2u);
    EXPECT_EQ(r.waypoints[1].column, 700.123f);
    EXPECT_EQ(r.animals, c.animals);
    EXPECT_TRUE(r.tag_found);
    // 25 = the own boat and the 24 boats kept; the extra records are read past, so sea_red and the
    // description land on their own items.
    EXPECT_EQ(r.states.size(), 25u);
    EXPECT_EQ(r.sea_red, 40.5f);
    EXPECT_EQ(r.description, "A day out");
    EXPECT_FALSE(r.notes.empty());
}

TEST(CruiseFile, OlderVersionsReadTheirOwnLayout) {
    // Version 6: items 18-20 present (applied as the loader says).
    cruise_file c = full_cruise();
    std::string text = text_of(c);
    auto lines = lines_of(text);
    // Only the version line changes; every item stays in the file and is read in place.
    lines[4] = "6";
    std::string v6;
    for (auto& l : lines)
        v6 += l + "\n";
    cruise_file r = parse_cruise(v6);
    EXPECT_EQ(r.version, 6);
    EXPECT_EQ(r.stopped_at, 0);
    EXPECT_EQ(r.high_cloud, 3);
    EXPECT_EQ(r.brightness, 1.1f);
    EXPECT_EQ(r.sea_red, 40.5f);
    // Version 5: no items 18-20 in the file.
    lines[4] = "5";
    std::string v5;
    // Indices 17 to 19 are items 18 to 20; a version 5 file does not hold them, so later items
    // move up three lines.
    for (size_t i = 0; i < lines.size(); ++i)
        if (i < 17 || i > 19)
            v5 += lines[i] + "\n";
    r = parse_cruise(v5);
    EXPECT_EQ(r.version, 5);
    EXPECT_EQ(r.stopped_at, 0);
    EXPECT_FALSE(r.render_bits.has_value());
    EXPECT_FALSE(r.brightness.has_value());
    EXPECT_EQ(r.time_of_day, c.time_of_day);
    EXPECT_EQ(r.sea_red, 40.5f);
}

TEST(CruiseFile, AWrongTagEndsTheReadingAfterTheAnimals) {
    std::string text = text_of(full_cruise());
    text.replace(text.find(cruise_tag), std::string(cruise_tag).size(), "QX_60B01");
    const cruise_file r = parse_cruise(text);
    // stopped_at 0 with tag_found false: the text did not run out, the reader stops on purpose
    // after the animals and leaves states and sea values unset.
    EXPECT_EQ(r.stopped_at, 0);
    EXPECT_FALSE(r.tag_found);
    EXPECT_EQ(r.animals.size(), 2u);
    EXPECT_TRUE(r.states.empty());
    EXPECT_FALSE(r.sea_red.has_value());
}

// Every prefix of a good file: reading stops at the item where it ends and
// keeps what came before.
TEST(CruiseFile, TruncatedAtEveryTokenStopsThere) {
    const std::string text = text_of(full_cruise());
    int last_stop = 1;
    for (size_t cut = 0; cut < text.size(); ++cut) {
        // Cuts are made only at line starts, so each prefix ends on a whole line.
        if (cut > 0 && text[cut - 1] != '\n')
            continue;
        const cruise_file r = parse_cruise(text.substr(0, cut));
        // Prefixes reaching the "@" line or beyond are not checked for truncation.
        if (text.compare(cut, 2, "@\n") == 0 || cut >= text.find("@\n"))
            continue;
        ASSERT_GT(r.stopped_at, 0) << cut;
        // A longer prefix never stops at an earlier item than a shorter one.
        EXPECT_GE(r.stopped_at, last_stop) << cut;
        last_stop = r.stopped_at;
        ASSERT_FALSE(r.notes.empty());
        EXPECT_NE(r.notes.back().find("ends here"), std::string::npos);
        // Item 27 is wave_height; once reading stops past it, the value already read is kept.
        if (r.stopped_at > 27) {
            EXPECT_EQ(r.wave_height, 1.6f);
        }
    }
    // 60 is the highest item at which reading can stop before the "@" line.
    EXPECT_EQ(last_stop, 60);
}

// Hostile files: each is read without harm; what cannot be used is left
// out with a note.
TEST(CruiseFile, HostileFilesAreClampedOrRefused) {
    const std::string good = text_of(full_cruise());
    // Returns the good text with the one line at index line replaced by value.
    auto with_line = [&](size_t line, const std::string& value) {
        auto lines = lines_of(good);
        lines[line] = value;
        std::string t;
        for (auto& l : lines)
            t += l + "\n";
        return t;
    };
    struct row {
        const char* what;
        std::string text;
        std::function<void(const cruise_file&)> check;
    };
    const std::vector<row> rows = {
        {"boat count 2^31-1", with_line(27, "2147483647"),
         [](const cruise_file& r) {
             EXPECT_EQ(r.stopped_at, 28);
             EXPECT_LE(r.boats.size(), 24u);
         }},
        {"negative boat count", with_line(27, "-5"),
         [](const cruise_file& r) {
             // A negative count is read as no boats at all.
             EXPECT_EQ(r.boats_listed, 0);
             EXPECT_TRUE(r.boats.empty());
         }},
        {"huge waypoint count", with_line(27 + 1 + 21, "2147483647"),
         [](const cruise_file& r) {
             EXPECT_EQ(r.stopped_at, 29);
             EXPECT_LE(r.waypoints.size(), 64u);
         }},
        {"count beyond int64", with_line(27, "99999999999999999999999"),
         [](const cruise_file& r) { EXPECT_TRUE(r.boats.empty()); }},
        {"scenery ../x", with_line(0, "../x"), [](const cruise_file& r) { EXPECT_EQ(r.scenery, ""); }},
        {"own boat a\\b", with_line(1, "a\\b"),
         [](const cruise_file& r) {
             EXPECT_EQ(r.own_boat, "");
             // The unusable name is dropped, but the own boat still counts as written, so its
             // state record is still expected and all four are read.
             EXPECT_TRUE(r.own_boat_written);  // its records still count
             EXPECT_EQ(r.states.size(), 4u);
         }},
        {"boat with control character", with_line(28, std::string("Te\x01st")),
         [](const cruise_file& r) {
             ASSERT_EQ(r.boats.size(), 3u);
             EXPECT_EQ(r.boats[0].name, "");
             EXPECT_EQ(r.boats[1].name, "Other");
         }},
        {"long name", with_line(1, std::string(300, 'x')), [](const cruise_file& r) { EXPECT_EQ(r.own_boat, ""); }},
        {"NaN position", with_line(14, "nan"),
         [](const cruise_file& r) {
             EXPECT_FALSE(r.own_x.has_value());
             EXPECT_EQ(r.own_y, -0.3f);
         }},
        {"infinite brightness", with_line(18, "inf"), [](const cruise_file& r) { EXPECT_FALSE(r.brightness); }},
        {"word for a number", with_line(20, "noon"),
         [](const cruise_file& r) {
             EXPECT_FALSE(r.time_of_day);
             EXPECT_EQ(r.visibility, 17000.5f);
         }},
        // A centre outside the grid is not read (the land keeps its own).
        {"centre far outside", with_line(2, "2147483647"),
         [](const cruise_file& r) {
             // Index 2 holds the centre column; 2147483647 + 12 lies outside the grid, so the
             // column stays unset while the row is read.
             EXPECT_FALSE(r.centre_column);
             EXPECT_EQ(r.centre_row, 440);
         }},
        {"centre negative", with_line(3, "-2147483648"), [](const cruise_file& r) { EXPECT_FALSE(r.centre_row); }},
        {"centre at the integer limits", with_line(2, "9223372036854775807"),
         [](const cruise_file& r) { EXPECT_FALSE(r.centre_column); }},
        {"centre at the lowest integer", with_line(3, "-9223372036854775808"),
         [](const cruise_file& r) { EXPECT_FALSE(r.centre_row); }},
        {"centre one past the grid", with_line(2, "1012"), [](const cruise_file& r) { EXPECT_FALSE(r.centre_column); }},
        {"centre as the exit save once wrote it", with_line(2, "-160000000"),
         [](const cruise_file& r) { EXPECT_FALSE(r.centre_column); }},
        {"empty file", "", [](const cruise_file& r) { EXPECT_EQ(r.stopped_at, 1); }},
        {"binary", std::string("\0\xff\xfe\n\0", 5), [](const cruise_file& r) { EXPECT_GT(r.stopped_at, 0); }},
    };
    // The grid's last cell is a place of it.
    EXPECT_EQ(parse_cruise(with_line(2, "1011")).centre_column, 1023);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const cruise_file c = parse_cruise(r.text);
        r.check(c);
        // The note list stays bounded even on hostile input, with room for one note above
        // max_notes.
        EXPECT_LE(c.notes.size(), cruise_file::max_notes + 1);
        // An empty file stops at item 1 and is not required to leave a note; every other row
        // leaves at least one.
        if (std::string(r.what) != "empty file") {
            EXPECT_FALSE(c.notes.empty());
        }
    }
}

}  // namespace
