/*
 * Tests how a boat reads its boat.cfg text and what it does with the values. The text is a series
 * of value-then-key pairs. Keys match in any case and through aliases, and a later value of a key
 * replaces an earlier one. After reading, the boat derives some values, checks ranges with logged
 * fallbacks, spots files that were cut short, refuses unsafe names and scales positions. Each test
 * writes a file through the fixture's write, reads it with read_config on b_, and then checks
 * fields and the log text. The tests also cover the AutoSave dampening block, the specification
 * text, and numbers under a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "boat_fixture.h"
#include "boats/cfg_text.h"

namespace {

// Adds a one-call loader to the boat folder fixture. The tests share its boat b_ and the fixture's
// log, so each test clears the log before it checks what a load wrote.
class BoatConfig : public boat_folder_test {
protected:
    // Writes the text as boat.cfg and reads it back through a path whose case and slashes differ
    // from the written name. Returns read_config's result, which is false when the file cannot be
    // loaded.
    bool load(const std::string& text) {
        write("boat.cfg", text);
        return b_->read_config("boats\\test\\BOAT.CFG");
    }
    // The hull's length, ride height and mass at their defaults: a file
    // without them is logged as one that may have ended early.
    static constexpr const char* hull_keys = "50 boat_length 1 boat_alt 1000 mass\n";
};

// Each row gives one file, a getter for one field and the value expected after reading. Key
// matching is shown by "30 BOAT_LENGTH", by the alias boat_lenght, and by boat_length_x, which is
// no key and keeps the default 50. The last of two values wins (10 then 20 gives 20). Numbers are
// read from their leading part ("12kg" gives 12). An unreadable or overflowing number keeps the
// default.
TEST_F(BoatConfig, KeysAliasesCaseAndLastValue) {
    struct row {
        const char* text;
        float (*get)(const boat&);
        float want;
    } rows[] = {
        {"30 BOAT_LENGTH", [](const boat& b) { return b.boat_length; }, 30},
        {"31\tboat_lenght", [](const boat& b) { return b.boat_length; }, 31},
        {"32 boat_length_x", [](const boat& b) { return b.boat_length; }, 50},
        {"10 mass\n20 MASS", [](const boat& b) { return b.mass; }, 20},
        {"2.5 cross_section-sur", [](const boat& b) { return b.cross_section_sur; }, 2.5f},
        {"2 has_engine", [](const boat& b) { return float(b.has_engine); }, 1},
        {"0 has_sails", [](const boat& b) { return float(b.has_sails); }, 0},
        {"0.7 has_prop", [](const boat& b) { return float(b.has_prop); }, 0},
        {"-1.7 has_door", [](const boat& b) { return float(b.has_door); }, -1},
        {"1 has_sailb2", [](const boat& b) { return float(b.has_main2); }, 1},
        {"1 has_main3", [](const boat& b) { return float(b.has_main3); }, 1},
        {"1 HAS_SAILS3", [](const boat& b) { return float(b.has_jib3); }, 1},
        {"1 has_jib2", [](const boat& b) { return float(b.has_jib2); }, 1},
        {"abc mass", [](const boat& b) { return b.mass; }, 1000},  // 0: the default is kept
        {"12kg mass", [](const boat& b) { return b.mass; }, 12},
        {"1e999 mass", [](const boat& b) { return b.mass; }, 1000},
        {"3 rudder2_z 4 radar3_y", [](const boat& b) { return b.rudder_pos[1].z + b.radar_pos[2].y; }, 7},
        {"5 prop4_ux", [](const boat& b) { return b.prop_up[3].x; }, 5},
        {"1 helm3_z", [](const boat& b) { return b.helm_pos[2].z; }, 1},
        {"", [](const boat& b) { return b.motor_hp + b.max_fuel_time + b.hydro_rise + b.wing_cla; }, 100 + 10000 + 7.5f + 5.5f},
        {"", [](const boat& b) { return b.fuel; }, 100},
    };
    // The flag rows show the stored form differs by key: "2 has_engine" reads back as 1, "0.7
    // has_prop" as 0 and "-1.7 has_door" as -1.
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // A fresh boat for each row, so no value from an earlier row survives, and it is named
        // Test like the fixture's boat.
        b_ = std::make_unique<boat>();
        plat::copy_bounded(b_->name, "Test");
        ASSERT_TRUE(load(r.text));
        // Numbered keys count from 1: rudder2_z lands in rudder_pos[1].z and radar3_y in
        // radar_pos[2].y, so 3 + 4 gives 7.
        EXPECT_FLOAT_EQ(r.get(*b_), r.want);
    }
}

// has_reflection at 0 or above decides on its own: 0 gives 0 and 0.5 gives 1. A negative value
// counts as not given, and the hull's length then decides. With sails and engine, 100 gives 1 and
// 170 gives 0, across the threshold of 165. With only one of the two, 60 gives 1 and 100 gives 0.
// An elevator keeps a 300-foot hull reflective.
TEST_F(BoatConfig, ReflectiveHullRule) {
    struct row {
        const char* text;
        int want;
    } rows[] = {
        {"0 has_reflection 20 boat_length", 0},
        {"-1 has_reflection 20 boat_length", 1},  // negative: not given
        {"0.5 has_reflection 300 boat_length", 1},
        {"60 boat_length 0 has_sails", 1},
        {"100 boat_length 0 has_sails", 0},
        {"100 boat_length", 1},  // sails and engine: threshold 165
        {"170 boat_length", 0},
        {"100 boat_length 0 has_engine", 0},
        {"300 boat_length 1 has_elevator", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_TRUE(load(r.text));
        EXPECT_EQ(b_->reflective, r.want);
    }
}

// Checks the rules run after the last pair is read, so they see the whole file whatever the order
// of its keys.
TEST_F(BoatConfig, PostReadRules) {
    // Spinnaker fallback, shared sail directions, wing default.
    ASSERT_TRUE(load("3 sailb_x 2 sailb_y 4 sailb_z 0.5 sailb_dx 0.25 sails_uz 2 cross_section_sur"));
    // Only x and z fall back to the mainsail: sailb_y is 2, but spin_pos.y stays 0.
    EXPECT_EQ(b_->spin_pos, vec3(3, 0, 4));
    // Mainsails 2 and 3 copy mainsail 1's direction (0.5, 0, 1), and jib 3's up vector takes the
    // 0.25 from sails_uz. The wing area is 20 times the cross section of 2.
    EXPECT_EQ(b_->main_dir[1], vec3(0.5f, 0, 1));
    EXPECT_EQ(b_->main_dir[2], vec3(0.5f, 0, 1));
    EXPECT_EQ(b_->jib_up[2], vec3(0, 1, 0.25f));
    EXPECT_FLOAT_EQ(b_->wing_sur, 40.0f);

    // Here the second mainsail is marked separate, spin_y is given, and a wing area of 3 replaces
    // the derived one.
    ASSERT_TRUE(load("3 sailb_x 1 spin_y 0.5 sailb_dx 0.7 sailb2_dx 1 sailb2_seperate 0.1 sails2_dy 3 wing_sur"));
    EXPECT_EQ(b_->spin_pos, vec3(3, 1, 0));
    EXPECT_EQ(b_->main_dir[1], vec3(0.7f, 0, 1));  // kept: the mainsails are separate
    // Mainsail 3 is not copied when the mainsails are separate, so it keeps the default (0, 0, 1).
    EXPECT_EQ(b_->main_dir[2], vec3(0, 0, 1));
    // sails2_dy 0.1 is read but not kept.
    EXPECT_EQ(b_->jib_dir[1], vec3(0, 0, 1));  // jibs share jib 1's direction
    EXPECT_FLOAT_EQ(b_->wing_sur, 3.0f);
}

// Each row gives a file, a getter, the value expected and a piece of the log expected, or nullptr.
// Values that are 0 or negative where the model divides fall back to their defaults and are
// logged. So do values above an upper bound, such as mass above 1e9 or length above 1500. The log
// writes the value as it stood in the file ("1.0000001e9", not a rounded bound). Values the model
// does not divide by, such as crew_mass 0, keel_area 0 and negative stabilities, are kept as read.
TEST_F(BoatConfig, ValuesTheForceModelDividesByKeepTheirDefaults) {
    struct row {
        const char* text;
        float (*get)(const boat&);
        float want;
        // Rows with nullptr expect an empty log.
        const char* log;  // nullptr: nothing logged
    } rows[] = {
        {"0 mass", [](const boat& b) { return b.mass; }, 1000, "mass 0 is out of range"},
        {"-5 mass", [](const boat& b) { return b.mass; }, 1000, "mass -5 is out of range"},
        {"0.5 mass", [](const boat& b) { return b.mass; }, 0.5f, nullptr},
        {"0 boat_lenght", [](const boat& b) { return b.boat_length; }, 50, "boat_length 0"},
        {"-3 boat_length", [](const boat& b) { return b.boat_length; }, 50, "boat_length -3"},
        {"-75 crew_mass", [](const boat& b) { return b.crew_mass; }, 75, "crew_mass -75"},
        {"0 crew_mass", [](const boat& b) { return b.crew_mass; }, 0, nullptr},
        {"-1 cross_section_sur", [](const boat& b) { return b.cross_section_sur; }, 1, "cross_section_sur -1"},
        {"-2 keel_area", [](const boat& b) { return b.keel_area; }, 0, "keel_area -2"},
        {"0 keel_area", [](const boat& b) { return b.keel_area; }, 0, nullptr},  // derived later
        {"-2 rudder_area", [](const boat& b) { return b.rudder_area; }, 0, "rudder_area"},
        {"-20 sur_sailb", [](const boat& b) { return b.sur_sailb; }, 0.1f, "sur_sailb"},
        {"-20 SUR_SAILS", [](const boat& b) { return b.sur_sails; }, 0.1f, "sur_sails"},
        {"-1 sur_spin", [](const boat& b) { return b.sur_spin; }, 0.1f, "sur_spin"},
        // A wing area out of range is 0, which asks for 20 times the cross
        // section: the log names what is used.
        {"-1 wing_sur", [](const boat& b) { return b.wing_sur; }, 20, "wing_sur -1 is out of range, 20 is used"},
        {"1e6 wing_sur", [](const boat& b) { return b.wing_sur; }, 20, "wing_sur 1e6 is out of range, 20 is used"},
        {"2 cross_section_sur 1e6 wing_sur", [](const boat& b) { return b.wing_sur; }, 40,
         "wing_sur 1e6 is out of range, 40 is used"},
        // The wing made from the cross section stays inside the wing's bound.
        {"3000 cross_section_sur", [](const boat& b) { return b.wing_sur; }, 60000, nullptr},
        {"5000 cross_section_sur", [](const boat& b) { return b.wing_sur; }, 1.0e5f, nullptr},
        {"1e5 cross_section_sur", [](const boat& b) { return b.wing_sur; }, 1.0e5f,
         "wing_sur as cross_section_sur x 20 is 2e+06, which is out of range, 100000 is used"},
        {"0 wing_sur 1e5 cross_section_sur", [](const boat& b) { return b.wing_sur; }, 1.0e5f,
         "wing_sur as cross_section_sur x 20 is 2e+06, which is out of range, 100000 is used"},
        {"1e5 cross_section_sur 1e6 wing_sur", [](const boat& b) { return b.wing_sur; }, 1.0e5f,
         "wing_sur 1e6 is out of range, 100000 is used"},
        {"1e5 cross_section_sur 1e5 wing_sur", [](const boat& b) { return b.wing_sur; }, 1.0e5f, nullptr},
        {"1e5 cross_section_sur 7 wing_sur", [](const boat& b) { return b.wing_sur; }, 7, nullptr},
        {"0 cross_section_sur", [](const boat& b) { return b.wing_sur; }, 0, nullptr},
        // A planing boat's derived stability is negative and is saved so;
        // AutoSave keeps whatever the program holds.
        {"-1 stability_sails", [](const boat& b) { return b.stability_sails; }, -1, nullptr},
        {"-2.5 stability_body", [](const boat& b) { return b.stability_body; }, -2.5f, nullptr},
        // The foil speeds are kept as read, whatever their order.
        {"20 hydro_rise 10 hydro_cruise", [](const boat& b) { return b.hydro_rise * 100 + b.hydro_cruise; }, 2010, nullptr},
        {"12 hydro_rise 12 hydro_cruise", [](const boat& b) { return b.hydro_rise * 100 + b.hydro_cruise; }, 1212, nullptr},
        {"5 hydro_rise 9 hydro_cruise", [](const boat& b) { return b.hydro_rise + b.hydro_cruise; }, 14, nullptr},
        // Beyond any real boat: the default, as below the range.
        {"1e30 mass", [](const boat& b) { return b.mass; }, 1000, "mass 1e30 is out of range, 1000 is used"},
        // Just past the bound: the value as written, not rounded onto the bound.
        {"1.0000001e9 mass", [](const boat& b) { return b.mass; }, 1000, "mass 1.0000001e9 is out of range, 1000 is used"},
        {"2E9 Boat_Lenght 1e9 BOAT_LENGTH", [](const boat& b) { return b.boat_length; }, 50, "boat_length 1e9 is out of range"},
        {"1e999 mass", [](const boat& b) { return b.mass; }, 1000, "mass"},
        {"nan mass", [](const boat& b) { return b.mass; }, 1000, "mass"},
        {"1.01e9 mass", [](const boat& b) { return b.mass; }, 1000, "mass 1.01e9 is"},
        {"1e7 boat_length", [](const boat& b) { return b.boat_length; }, 50, "boat_length 1e7 is"},
        {"1501 boat_length", [](const boat& b) { return b.boat_length; }, 50, "boat_length 1501"},
        {"1e30 crew_mass", [](const boat& b) { return b.crew_mass; }, 75, "crew_mass 1e30 is"},
        // The largest ships are kept as written (lengths in feet).
        {"2e8 mass", [](const boat& b) { return b.mass; }, 2.0e8f, nullptr},
        {"1e9 mass", [](const boat& b) { return b.mass; }, 1.0e9f, nullptr},
        {"1100 boat_length", [](const boat& b) { return b.boat_length; }, 1100, nullptr},
        {"1500 boat_length", [](const boat& b) { return b.boat_length; }, 1500, nullptr},
        {"7000 crew_mass", [](const boat& b) { return b.crew_mass; }, 7000, nullptr},
        {"20000 keel_area", [](const boat& b) { return b.keel_area; }, 20000, nullptr},
        {"3000 cross_section_sur", [](const boat& b) { return b.cross_section_sur; }, 3000, nullptr},
        {"1e20 sur_sailb", [](const boat& b) { return b.sur_sailb; }, 0.1f, "sur_sailb 1e20 is"},
        {"1e12 motor_hp", [](const boat& b) { return b.motor_hp; }, 100, "motor_hp 1e12 is"},
        {"-120 motor_hp", [](const boat& b) { return b.motor_hp; }, 100, "motor_hp -120"},
        {"1e9 cdf", [](const boat& b) { return b.cdf; }, 0.01f, "cdf 1e9 is"},
        {"-1 yaw_dampening", [](const boat& b) { return b.yaw_dampening; }, 1, "yaw_dampening -1"},
        {"1e6 wing_cla", [](const boat& b) { return b.wing_cla; }, 5.5f, "wing_cla 1e6 is"},
        {"-4 max_tilt", [](const boat& b) { return b.max_tilt; }, -4, nullptr},  // no division: kept as given
        {"-1 boat_alt", [](const boat& b) { return b.boat_alt; }, -1, nullptr},
    };
    // Every row runs on the fixture's one boat.
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // The log is cleared so each row's check sees only its own reading.
        log_clear();
        // Each file gives the keys every hull needs first (their defaults),
        // so that only the row's value can be logged.
        ASSERT_TRUE(load(std::string(hull_keys) + r.text));
        // In "2E9 Boat_Lenght 1e9 BOAT_LENGTH", both values are out of range, and the row expects
        // the log to name the last one, 1e9.
        EXPECT_FLOAT_EQ(r.get(*b_), r.want);
        // Only a piece of the expected line is matched, so one row can pin just the key and the
        // value.
        if (r.log)
            EXPECT_TRUE(logged(r.log)) << log_text;
        else
            EXPECT_EQ(log_text[0], '\0') << log_text;
    }
}

// A number beyond what a float holds (or an infinity, or not a number) is
// no value: the key keeps what it had, and one line names the file, the key,
// the value and what is used. A number too small for a float is 0.
TEST_F(BoatConfig, NumbersBeyondTheFloatRangeKeepTheValueTheKeyHad) {
    // get returns the field as boat_text::fmt writes it, so want compares with the same text the
    // log uses ("3e+38", "0.5").
    struct row {
        const char* text;
        std::string (*get)(const boat&);
        // For names, want is the name string itself, such as "panel_4".
        const char* want;  // the value used, as the log writes it
        const char* log;   // nullptr: nothing logged
    } rows[] = {
        {"1e9000 crew_mass", [](const boat& b) { return boat_text::fmt(b.crew_mass); }, "75",
         "boats\\test\\BOAT.CFG: crew_mass 1e9000 is out of range, 75 is used"},
        {"-1e9000 crew_mass", [](const boat& b) { return boat_text::fmt(b.crew_mass); }, "75",
         "boats\\test\\BOAT.CFG: crew_mass -1e9000 is out of range, 75 is used"},
        {"1e-9000 crew_mass", [](const boat& b) { return boat_text::fmt(b.crew_mass); }, "0", nullptr},
        {"-1e-9000 crew_mass", [](const boat& b) { return boat_text::fmt(b.crew_mass); }, "0", nullptr},
        {"nan crew_mass", [](const boat& b) { return boat_text::fmt(b.crew_mass); }, "75",
         "crew_mass nan is out of range, 75 is used"},
        {"NaN(1) crew_mass", [](const boat& b) { return boat_text::fmt(b.crew_mass); }, "75",
         "crew_mass NaN(1) is out of range, 75 is used"},
        {"inf boat_alt", [](const boat& b) { return boat_text::fmt(b.boat_alt); }, "1",
         "boat_alt inf is out of range, 1 is used"},
        {"-Infinity max_tilt", [](const boat& b) { return boat_text::fmt(b.max_tilt); }, "1",
         "max_tilt -Infinity is out of range, 1 is used"},
        // Beyond a float, within a double.
        {"1e39 hydro_alt", [](const boat& b) { return boat_text::fmt(b.hydro_alt); }, "0.5",
         "hydro_alt 1e39 is out of range, 0.5 is used"},
        {"3e38 hydro_alt", [](const boat& b) { return boat_text::fmt(b.hydro_alt); }, "3e+38", nullptr},
        // An earlier value of the key stays.
        {"2 boat_alt 1e9000 BOAT_ALT", [](const boat& b) { return boat_text::fmt(b.boat_alt); }, "2",
         "boat_alt 1e9000 is out of range, 2 is used"},
        {"1e9000 has_prop", [](const boat& b) { return std::to_string(b.has_prop); }, "0",
         "has_prop 1e9000 is out of range, 0 is used"},
        {"1e9000 can_fly", [](const boat& b) { return std::to_string(b.can_fly); }, "0",
         "can_fly 1e9000 is out of range, 0 is used"},
        {"4 panel_number 1e9000 panel_number", [](const boat& b) { return std::string(b.panel_name); }, "panel_4",
         "panel_number 1e9000 is out of range, the panel \"panel_4\" is used"},
        {"-1e99 weapon_number", [](const boat& b) { return std::string(b.weapon_name); }, "",
         "weapon_number -1e99 is out of range, the weapon station \"\" is used"},
        // A name takes its word as it stands.
        {"inf panel_name", [](const boat& b) { return std::string(b.panel_name); }, "inf", nullptr},
        // A bounded key's line names the value used once the file is read:
        // a later value of the key replaces it, an earlier one out of range
        // is no more used than this one, and a wing area of 0 asks for 20
        // times the cross section.
        {"1e9000 mass 5 mass", [](const boat& b) { return boat_text::fmt(b.mass); }, "5", nullptr},
        {"-5 mass 1e9000 mass", [](const boat& b) { return boat_text::fmt(b.mass); }, "1000",
         "mass 1e9000 is out of range, 1000 is used"},
        {"7 mass 1e9000 mass", [](const boat& b) { return boat_text::fmt(b.mass); }, "7",
         "mass 1e9000 is out of range, 7 is used"},
        {"1e9000 wing_sur", [](const boat& b) { return boat_text::fmt(b.wing_sur); }, "20",
         "wing_sur 1e9000 is out of range, 20 is used"},
        {"1e9000 wing_sur 2 cross_section_sur", [](const boat& b) { return boat_text::fmt(b.wing_sur); }, "40",
         "wing_sur 1e9000 is out of range, 40 is used"},
        // A mass too small for a float is 0, which no hull weighs.
        {"1e-9000 mass", [](const boat& b) { return boat_text::fmt(b.mass); }, "1000",
         "mass 1e-9000 is out of range, 1000 is used"},
    };
    // Shows that the fallback is the value the key held at that point, not its default. "2
    // boat_alt 1e9000 BOAT_ALT" keeps 2, and "7 mass 1e9000 mass" keeps 7. "1e9000 mass 5 mass"
    // logs nothing, because the later 5 replaces the bad value.
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        log_clear();
        // Each text ends with a line end after the hull keys, so the file ends as a whole one does
        // and no early-end line joins the row's log.
        ASSERT_TRUE(load(std::string(hull_keys) + r.text + "\n"));
        EXPECT_EQ(r.get(*b_), r.want);
        if (r.log) {
            // Counts the expected line's occurrences, restarting one character past each match.
            // The check asserts that each bad value is logged exactly once.
            int times = 0;
            for (const char* at = std::strstr(log_text, r.log); at; at = std::strstr(at + 1, r.log))
                ++times;
            EXPECT_EQ(times, 1) << log_text;
        } else {
            EXPECT_EQ(log_text[0], '\0') << log_text;
        }
    }
}

// A boat.cfg cut short: the file ends in the middle of its last pair (a
// value with no key, a key cut off), or a line end before the keys of the
// hull. Each shows in the log with the file's name and what is used in
// place of what is missing.
TEST_F(BoatConfig, AFileCutShortIsLoggedWithWhatIsUsedInstead) {
    // A complete file with every hull key. Its last pair ends in a line end.
    const std::string whole =
        "1\thas_sails\n1\thas_engine\n0\thas_hydrofoil\n30\tboat_length\n5.5\tboat_alt\n4200\tmass\n"
        "75\tcrew_mass\n3\tcross_section_sur\n";
    // The text up to the value of boat_alt, so it ends just after "30\tboat_length\n".
    const std::string to_length = whole.substr(0, whole.find("5.5"));
    // The name the log uses for the file, as load reads it.
    const std::string path = "boats\\test\\BOAT.CFG";
    struct row {
        const char* what;
        std::string text;
        // These are the values in use after reading: each missing hull key falls back to its
        // default (1 and 1000), and keys given before the cut keep their values.
        float boat_alt, mass;  // the values used
        // An unknown last key with no line end ("colour") logs nothing. A last key cut to
        // "cross_section" is logged as cut off.
        std::vector<std::string> logs;  // empty: nothing logged
    } rows[] = {
        {"whole", whole, 5.5f, 4200, {}},
        {"whole, no line end after the last pair", whole.substr(0, whole.size() - 1), 5.5f, 4200, {}},
        {"an unknown last key, no line end", whole + "7\tcolour", 5.5f, 4200, {}},
        {"cut after a value", to_length + "5.5\t", 1, 1000,
         {path + " ends early: the value 5.5 has no key and is not used",
          path + " ends before its boat_alt (the hull's ride height): 1 is used",
          path + " ends before its mass (the boat's mass): 1000 is used"}},
        {"cut in a value", to_length + "5.", 1, 1000,
         {path + " ends early: the value 5. has no key and is not used", path + " ends before its boat_alt",
          path + " ends before its mass"}},
        {"cut in a key", to_length + "5.5\tboat_a", 1, 1000,
         {path + " ends early: its last key \"boat_a\" is cut off and its value 5.5 is not used",
          path + " ends before its boat_alt (the hull's ride height): 1 is used",
          path + " ends before its mass (the boat's mass): 1000 is used"}},
        {"cut in the last key", whole.substr(0, whole.size() - 5), 5.5f, 4200,
         {path + " ends early: its last key \"cross_section\" is cut off and its value 3 is not used"}},
        {"cut at a line end", to_length, 1, 1000,
         {path + " gives no boat_alt (the hull's ride height), the file may end early: 1 is used",
          path + " gives no mass (the boat's mass), the file may end early: 1000 is used"}},
        {"cut at a line end after the ride height", whole.substr(0, whole.find("4200")), 5.5f, 1000,
         {path + " gives no mass (the boat's mass), the file may end early: 1000 is used"}},
        {"empty", "", 1, 1000,
         {path + " gives no boat_length (the hull's length), the file may end early: 50 is used",
          path + " gives no boat_alt", path + " gives no mass"}},
    };
    // Every line listed in a row must appear somewhere in the log, in any order.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        log_clear();
        ASSERT_TRUE(load(r.text));
        EXPECT_FLOAT_EQ(b_->boat_alt, r.boat_alt);
        EXPECT_FLOAT_EQ(b_->mass, r.mass);
        for (const std::string& line : r.logs) {
            EXPECT_TRUE(logged(line.c_str())) << line << "\nin:\n" << log_text;
        }
        // Rows that list no lines expect an empty log.
        if (r.logs.empty()) {
            EXPECT_EQ(log_text[0], '\0') << log_text;
        }
    }
}

// Each number key builds a name from its number, such as "panel_3", and a given name replaces it.
// A name longer than the field is cut: 60 w's keep 39.
TEST_F(BoatConfig, PanelAndWeaponNames) {
    ASSERT_TRUE(load("3 panel_number 7 weapon_number"));
    EXPECT_STREQ(b_->panel_name, "panel_3");
    EXPECT_STREQ(b_->weapon_name, "weapon_7");
    std::string long_name(60, 'w');
    ASSERT_TRUE(load("3 panel_number my_panel panel_name " + long_name + " weapon_name 1 weapon_x"));
    EXPECT_STREQ(b_->panel_name, "my_panel");
    EXPECT_EQ(std::string(b_->weapon_name), std::string(39, 'w'));
    EXPECT_FLOAT_EQ(b_->weapon_pos.x, 1.0f);
    // The names and the position are cleared before every reading.
    ASSERT_TRUE(load("1 mass"));
    // The names read by the previous load are gone after reading "1 mass".
    EXPECT_STREQ(b_->panel_name, "");
    EXPECT_STREQ(b_->weapon_name, "");
    EXPECT_EQ(b_->weapon_pos, vec3());
    // Names that would leave the boat's folder are refused.
    for (const char* bad : {"..", "../../etc", "a/b", "c:\\x", "..\\up"}) {
        SCOPED_TRACE(bad);
        log_clear();
        // The panel name is first "ok" and then a refused name. Even "ok" does not survive, so a
        // refused name leaves the field empty.
        ASSERT_TRUE(load(std::string("ok panel_name ") + bad + " panel_name " + bad + " weapon_name"));
        EXPECT_STREQ(b_->panel_name, "");
        EXPECT_STREQ(b_->weapon_name, "");
        EXPECT_TRUE(logged("is not a plain file name"));
    }
}

// Realistic scale multiplies positions by world_scale. That includes boat_alt, hydro_alt and
// panel_scale, and the indexed prop, elevator, rudder and helm positions. It leaves the weapon
// station, lengths in feet and directions as read.
TEST_F(BoatConfig, RealisticScaleMultipliesPositionsOnly) {
    set_scale(true);
    // Read after set_scale, so s is the factor the reading uses.
    const float s = world_scale;
    ASSERT_TRUE(load("10 bridge_x 2 boat_alt 1 hydro_alt 4 sailb_x 6 sailb_z 3 panel_y 2 panel_scale "
                     "5 weapon_x 40 boat_length 1 sailb_dx 7 prop3_z 8 elev2_y 9 rudder4_x 1 helm2_y"));
    EXPECT_FLOAT_EQ(b_->bridge_pos.x, 10 * s);
    EXPECT_FLOAT_EQ(b_->boat_alt, 2 * s);
    EXPECT_FLOAT_EQ(b_->hydro_alt, 1 * s);
    EXPECT_FLOAT_EQ(b_->panel_pos.y, 3 * s);
    EXPECT_FLOAT_EQ(b_->panel_scale, 2 * s);
    EXPECT_FLOAT_EQ(b_->prop_pos[2].z, 7 * s);
    EXPECT_FLOAT_EQ(b_->elev_pos[1].y, 8 * s);
    EXPECT_FLOAT_EQ(b_->rudder_pos[3].x, 9 * s);
    EXPECT_FLOAT_EQ(b_->helm_pos[1].y, 1 * s);
    // The spinnaker falls back to the scaled mainsail position.
    EXPECT_FLOAT_EQ(b_->spin_pos.x, 4 * s);
    EXPECT_FLOAT_EQ(b_->spin_pos.z, 6 * s);
    // Not scaled: the weapon station, lengths in feet, directions.
    EXPECT_FLOAT_EQ(b_->weapon_pos.x, 5);
    EXPECT_FLOAT_EQ(b_->boat_length, 40);
    EXPECT_FLOAT_EQ(b_->main_dir[0].x, 1);
    // hydro_alt default is scaled too.
    ASSERT_TRUE(load(""));
    EXPECT_FLOAT_EQ(b_->hydro_alt, 0.5f * s);
    EXPECT_FLOAT_EQ(b_->panel_scale, 1 * s);
}

// A read that fails returns false, logs the path as given, and leaves the earlier values
// (boat_length 33) in place.
TEST_F(BoatConfig, MissingFileKeepsConfiguration) {
    ASSERT_TRUE(load("33 boat_length"));
    EXPECT_FALSE(b_->read_config("boats\\Test\\none.cfg"));
    EXPECT_TRUE(logged("Failed to load boats\\Test\\none.cfg"));
    EXPECT_FLOAT_EQ(b_->boat_length, 33);
}

// Shows three inputs handled without a crash: a trailing value with no key, bytes that are no
// text, and one very long word.
TEST_F(BoatConfig, BadInputIsLoggedWithoutCrash) {
    // A value without a key pairs with nothing.
    ASSERT_TRUE(load("40 boat_length 7"));
    EXPECT_FLOAT_EQ(b_->boat_length, 40);
    EXPECT_TRUE(logged("has no key"));

    // Binary garbage is not a configuration.
    log_clear();
    // A fixed seed and a linear congruential step give the same 4096 bytes on every run. Each byte
    // is the top 8 bits of the state.
    std::string garbage;
    uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        garbage.push_back(static_cast<char>(x >> 24));
    }
    // Puts a NUL byte inside the text.
    garbage[100] = '\0';
    // A good load first, so the failed one below can be seen keeping its length of 33.
    ASSERT_TRUE(load("33 boat_length"));
    EXPECT_FALSE(load(garbage));
    EXPECT_TRUE(logged("Failed to load"));
    EXPECT_FLOAT_EQ(b_->boat_length, 33);

    // A 10 MB line: its word is cut at 119 characters.
    log_clear();
    // 10u << 20 sevens is 10,485,760 characters in one word, between "mass" and "boat_length".
    std::string line = "22 mass " + std::string(10u << 20, '7') + " boat_length\n";
    ASSERT_TRUE(load(line));
    EXPECT_FLOAT_EQ(b_->mass, 22);
    EXPECT_FLOAT_EQ(b_->boat_length, 50);  // 119 sevens overflow a float: 0, so the default
    EXPECT_TRUE(logged("longer than 119"));
}

// The test runs under both scales. The written file has extra spaces and a trailing lone value.
// After reading, it sets dampening and stability values and saves twice. The file must then hold
// one ">> AutoSave" block, so the second save replaces the first. The original pairs are rewritten
// one per line with tabs at the start of the file, and the lone 9 is left out of that prefix.
// Reading the file back gives the saved values, because later values win.
TEST_F(BoatConfig, AutoSaveKeepsOneBlock) {
    for (bool realistic : {false, true}) {
        SCOPED_TRACE(realistic);
        set_scale(realistic);
        write("boat.cfg", "30 boat_length\n2000   mass 1 has_elevator\n0.5 yaw_dampening 9");
        ASSERT_TRUE(b_->read_config("boats\\Test\\boat.cfg"));
        // The dampening and stability fields are set, as the program does at run time, to be
        // written by autosave_dampening.
        b_->yaw_dampening = 2.5f;
        b_->pitch_dampening = 0.125f;
        b_->roll_dampening = 3;
        b_->stability_sails = -0.75f;
        b_->stability_body = 1e-3f;
        ASSERT_TRUE(b_->autosave_dampening());
        b_->roll_dampening = 4;
        ASSERT_TRUE(b_->autosave_dampening());

        std::string text = read("boat.cfg");
        size_t first = text.find(">> AutoSave");
        ASSERT_NE(first, std::string::npos);
        // A second search from past the first block must find none.
        EXPECT_EQ(text.find(">> AutoSave", first + 1), std::string::npos);
        // rfind(..., 0) == 0 is a starts-with check.
        EXPECT_EQ(text.rfind("30\tboat_length\n2000\tmass\n1\thas_elevator\n0.5\tyaw_dampening\n", 0), 0u) << text;
        // Saved lines carry a space after the key.
        EXPECT_NE(text.find("2.5\tyaw_dampening \n"), std::string::npos);

        // A second boat reads the saved file, so the check covers the read path and not only the
        // text.
        auto back = std::make_unique<boat>();
        plat::copy_bounded(back->name, "Test");
        ASSERT_TRUE(back->read_config("boats\\Test\\boat.cfg"));
        EXPECT_FLOAT_EQ(back->boat_length, 30);
        EXPECT_FLOAT_EQ(back->mass, 2000);
        EXPECT_EQ(back->has_elevator, 1);
        EXPECT_FLOAT_EQ(back->yaw_dampening, 2.5f);
        EXPECT_FLOAT_EQ(back->pitch_dampening, 0.125f);
        // The second save's 4 wins over the first save's 3.
        EXPECT_FLOAT_EQ(back->roll_dampening, 4);
        EXPECT_FLOAT_EQ(back->stability_sails, -0.75f);
        EXPECT_FLOAT_EQ(back->stability_body, 1e-3f);
        // No temp.txt is left behind in the boat's folder.
        EXPECT_FALSE(exists("temp.txt"));
    }
}

// Without a boat.cfg, AutoSave returns false and creates no file.
TEST_F(BoatConfig, AutoSaveWithoutFileOrWithUnsafeNameDoesNothing) {
    EXPECT_FALSE(b_->autosave_dampening());
    EXPECT_FALSE(exists("boat.cfg"));
    // With the name "..", the file would resolve to boats/boat.cfg, one level out. The save is
    // refused, and that file keeps its text.
    plat::copy_bounded(b_->name, "..");
    dir_.write("boats/boat.cfg", "1 mass");
    EXPECT_FALSE(b_->autosave_dampening());
    EXPECT_EQ(dir_.read("boats/boat.cfg"), "1 mass");
}

// The specification lists the known keys in file order, each with one decimal and its unit, so the
// alias boat_lenght adds a second length line. The 1 hp value and crew_mass make no line, while
// 27.25 hp is written as 27.2. about.txt follows after a blank line. "abcde" is padded with 11
// spaces to column 16, a tab at the start of "\tY" leaves only "Y", and "\r" is kept.
TEST_F(BoatConfig, DataSheetText) {
    write("boat.cfg", "30 boat_length 5000 mass 75 crew_mass 1 motor_hp 27.25 motor_hp 12 boat_lenght");
    write("about.txt", "abcde\tX\n\tY\r\n0123456789abcdef\tZ end");
    char out[1024];
    write_boat_spec("Test", out, sizeof out);
    std::string want = "Test specifications:\n" + std::string(49, '-') + "\n" +
                       "boat length 30.0 ft\nboat mass 5000.0 kg\nengine power 27.2 hp\nboat length 12.0 ft\n" +
                       "\n\nabcde" + std::string(11, ' ') + "X\nY\r\n0123456789abcdef" +
                       "Z end";  // a TAB standing at column 16 is dropped
    EXPECT_EQ(std::string(out), want);

    // The capacity holds capacity - 2 characters.
    char small[30];
    write_boat_spec("Test", small, sizeof small);
    EXPECT_EQ(std::string(small), want.substr(0, 28));

    // No boat.cfg: empty text; unsafe name: empty text.
    write_boat_spec("Nothing", out, sizeof out);
    EXPECT_STREQ(out, "");
    write_boat_spec("../Test", out, sizeof out);
    EXPECT_STREQ(out, "");
}

// Without about.txt, no blank line or description follows the list. motor_hp 0.5 makes no line,
// leaving only the mass.
TEST_F(BoatConfig, SpecificationWithoutDescription) {
    write("boat.cfg", "0.5 motor_hp 12 mass");
    char out[256];
    write_boat_spec("Test", out, sizeof out);
    EXPECT_EQ(std::string(out), "Test specifications:\n" + std::string(49, '-') + "\nboat mass 12.0 kg\n");
}

}  // namespace

namespace {

// Numbers keep the "C" form in a locale with a decimal comma.
class BoatConfigLocale : public BoatConfig {
protected:
    // Saves the current locale's name, then tries each decimal-comma locale in turn. The first one
    // installed is kept, and the test is skipped if none is installed.
    void SetUp() override {
        BoatConfig::SetUp();
        // setlocale with nullptr only queries. The returned string is copied because the next
        // setlocale call may overwrite it.
        old_ = std::setlocale(LC_ALL, nullptr);
        for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, n))
                return;
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // Restores the saved locale before the base fixture's teardown, so later tests read numbers in
    // the locale they started with.
    void TearDown() override {
        std::setlocale(LC_ALL, old_.c_str());
        BoatConfig::TearDown();
    }
    // The locale name in use before SetUp changed it.
    std::string old_;
};

// Shows that reading, the AutoSave text and the specification all use a decimal point under a
// decimal-comma locale: 27.5 reads as 27.5 and not 27, and 0.375 is saved as "0.375".
TEST_F(BoatConfigLocale, NumbersInTheCForm) {
    ASSERT_TRUE(load("27.5 boat_length 1.25 yaw_dampening 1000.5 mass 7.25 motor_hp"));
    EXPECT_FLOAT_EQ(b_->boat_length, 27.5f);
    EXPECT_FLOAT_EQ(b_->yaw_dampening, 1.25f);
    b_->stability_body = 0.375f;
    ASSERT_TRUE(b_->autosave_dampening());
    EXPECT_NE(read("boat.cfg").find("0.375\tstability_body \n"), std::string::npos);
    char out[512];
    write_boat_spec("Test", out, sizeof out);
    EXPECT_NE(std::string(out).find("boat length 27.5 ft\nboat mass 1000.5 kg\nengine power 7.2 hp\n"),
              std::string::npos)
        << out;
}

}  // namespace
