/*
 * Checks saving and loading boat track files. A saved file has a count line and then one "a   b"
 * line per point; c and the colour are not written, so a load sets c to 0 and the colour to
 * track_colour. A negative, empty or non-numeric count loads no points, a short file keeps the
 * points it read, and a longer track stops at 1,024 points. A missing file makes the load return
 * false and leaves the boat unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "boat_fixture.h"

namespace {

class TrackFiles : public boat_folder_test {};

TEST_F(TrackFiles, RoundTripResetsColours) {
    b_->track_count = 3;
    for (int i = 0; i < 3; ++i)
        b_->track[i] = {512.25f + i, 511.5f - i, 7.0f, 0x12345678};
    ASSERT_TRUE(save_track_file(*b_, "cruise.pt0"));
    EXPECT_EQ(dir_.read("cruise.pt0"), "3\n512.25   511.5\n513.25   510.5\n514.25   509.5\n");

    auto back = std::make_unique<boat>();
    // The upper-case name still finds the file written as cruise.pt0.
    ASSERT_TRUE(load_track_file(*back, "CRUISE.PT0"));
    ASSERT_EQ(back->track_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(back->track[i].a, b_->track[i].a);
        EXPECT_FLOAT_EQ(back->track[i].b, b_->track[i].b);
        EXPECT_EQ(back->track[i].c, 0.0f);
        EXPECT_EQ(back->track[i].colour, track_colour);
    }
}

TEST_F(TrackFiles, CountsAreChecked) {
    struct row {
        std::string text;
        int want;
    } rows[] = {
        {"-5\n1 2\n", 0},
        {"4\n1 2\n3 4\n5", 2},  // a short file keeps the points read
        {"", 0},
        {"x\n1 2\n", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        dir_.write("t.pt1", r.text);
        // Starting each row at 17 shows that every load sets the count itself.
        b_->track_count = 17;
        ASSERT_TRUE(load_track_file(*b_, "t.pt1"));
        EXPECT_EQ(b_->track_count, r.want);
    }
    // The later rows read no points, yet track[1] still holds "3 4" from the second row: points
    // past the count are left untouched.
    EXPECT_FLOAT_EQ(b_->track[1].b, 4.0f);

    // A long track fills the table: its first 1,024 points.
    std::string text = "5000\n";
    for (int i = 0; i < 5000; ++i)
        text += std::to_string(i) + "   1\n";
    dir_.write("long.pt2", text);
    ASSERT_TRUE(load_track_file(*b_, "long.pt2"));
    EXPECT_EQ(b_->track_count, 1024);
    EXPECT_FLOAT_EQ(b_->track[1023].a, 1023.0f);
    // Saved again, all 1,024 are written.
    ASSERT_TRUE(save_track_file(*b_, "again.pt2"));
    auto back = std::make_unique<boat>();
    ASSERT_TRUE(load_track_file(*back, "again.pt2"));
    EXPECT_EQ(back->track_count, 1024);
    EXPECT_FLOAT_EQ(back->track[1023].a, 1023.0f);

    // A missing file changes nothing.
    b_->track_count = 9;
    EXPECT_FALSE(load_track_file(*b_, "none.pt0"));
    EXPECT_EQ(b_->track_count, 9);
}

// Map positions come back to the same float: six digits would move a point
// by up to a metre on a fine grid.
TEST_F(TrackFiles, PointsComeBackExactly) {
    // Values that need more than six significant digits, so they only come back equal if the file
    // keeps every bit of the float.
    const float values[4] = {511.123456f, 1023.99994f, 0.000123456f, -3.14159274f};
    b_->track_count = 2;
    b_->track[0] = {values[0], values[1], 0.0f, track_colour};
    b_->track[1] = {values[2], values[3], 0.0f, track_colour};
    ASSERT_TRUE(save_track_file(*b_, "exact.pt0"));
    auto back = std::make_unique<boat>();
    ASSERT_TRUE(load_track_file(*back, "exact.pt0"));
    ASSERT_EQ(back->track_count, 2);
    EXPECT_EQ(back->track[0].a, values[0]);
    EXPECT_EQ(back->track[0].b, values[1]);
    EXPECT_EQ(back->track[1].a, values[2]);
    EXPECT_EQ(back->track[1].b, values[3]);
}

}  // namespace
