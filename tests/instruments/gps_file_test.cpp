// gps.pth: the written text, the round trip and hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "tests/instruments/gps_fixture.h"
#include "tests/support/temp_dir.h"

using gps_test::gps_fixture;

namespace {

// Fixture that runs each test inside a fresh temporary folder with an empty log, so the bare name
// "gps.pth" and its ".tmp" sibling land there and log checks see only this test's messages.
class gps_file : public gps_fixture {
protected:
    testing_support::temp_dir dir;
    void SetUp() override {
        gps_fixture::SetUp();
        // The working directory moves after the base SetUp, so the save and load calls below,
        // which use a relative name, only touch the temporary folder.
        dir.chdir_into();
        log_clear();
    }
    // Substring search over the whole log, so a check matches a phrase anywhere rather than the
    // exact message.
    bool logged(const char* part) const { return std::strstr(log_text, part) != nullptr; }
};

}  // namespace

TEST_F(gps_file, ACountOfZeroSavesOneLine) {
    gps_state.track_count = 0;
    ASSERT_TRUE(save_gps_data("gps.pth"));
    EXPECT_EQ(dir.read("gps.pth"), "0\n");
    // Saving must finish without leaving the temporary "gps.pth.tmp" file behind.
    EXPECT_FALSE(dir.exists("gps.pth.tmp"));
}

TEST_F(gps_file, PointsAreWrittenWithSixDigitsAndThreeBlanks) {
    gps_state.track_count = 2;
    gps_state.track[0] = {948224.5f, 1000.25f, -0.5f, gps_track_colour};
    gps_state.track[1] = {1e-7f, 1.5e12f, 3.0f, gps_track_colour};
    // Index 2 is one past track_count; filling it shows that save writes exactly track_count
    // points and nothing beyond.
    gps_state.track[2] = {9, 9, 9, gps_track_colour};  // the live point is not written
    ASSERT_TRUE(save_gps_data("gps.pth"));
    // Six significant digits turn 948224.5 into 948224, keep 1000.25, and put 1e-7 and 1.5e12 in
    // exponent form; three spaces separate the fields and each line ends in a newline.
    EXPECT_EQ(dir.read("gps.pth"), "2\n948224   1000.25   -0.5\n1e-07   1.5e+12   3\n");
}

TEST_F(gps_file, ASailedTrackSurvivesTheRoundTripAndContinuesWithoutARestart) {
    update_gps();
    // 400 steps of 2 m give 800 m, which must leave more than 20 recorded points.
    sail(400, 0.0f, 2.0f);  // 800 m north
    const int32_t n = gps_state.track_count;
    ASSERT_GT(n, 20);
    gps_track_point saved[gps_track_capacity];
    std::memcpy(saved, gps_state.track, sizeof saved);
    ASSERT_TRUE(save_gps_data("gps.pth"));

    // A new run: the boat stands where the cruise put it.
    const mat4 where = world.body.world;
    // Clearing the record but restoring the boat's matrix mimics a restart with the boat where it
    // was, with the world still linked while loading.
    gps_state = gps_state_record{};
    world.body.world = where;
    load_gps_data("gps.pth");
    ASSERT_EQ(gps_state.track_count, n);
    for (int i = 0; i < n; ++i) {
        // own_position adds 512 cells × 1852 = 948224 to x and z, so six written digits leave a
        // rounding error of up to 0.5.
        EXPECT_NEAR(gps_state.track[i].x, saved[i].x, 0.5f) << i;  // six digits of ~948 km
        EXPECT_NEAR(gps_state.track[i].z, saved[i].z, 0.5f) << i;
        EXPECT_EQ(gps_state.track[i].colour, gps_track_colour);
    }
    sail(100, 0.0f, 2.0f);
    EXPECT_GT(gps_state.track_count, n);  // continued, not restarted
    // The first point after loading must lie just north of the last saved one rather than back at
    // the start of the cruise.
    EXPECT_NEAR(gps_state.track[n].z, saved[n - 1].z + 26.0f, 30.0f);
    // A clean round trip logs no GPS track message.
    EXPECT_FALSE(logged("GPS track"));
}

TEST_F(gps_file, AMissingFileLeavesTheFirstUpdateSilently) {
    load_gps_data("gps.pth");
    EXPECT_EQ(gps_state.track_count, 1);  // the current position
    // An empty first character means nothing at all was logged, not even a warning.
    EXPECT_EQ(log_text[0], '\0');
}

// Drives parse_gps_track directly, without file or world: each row gives the expected header flag,
// points read, whether the count was clamped and whether reading stopped before the count.
TEST(gps_track_text, HostileFilesKeepWhatWasReadWhole) {
    struct row {
        const char* name;
        std::string text;
        bool has_count;
        int32_t read;
        bool clamped, early;
    };
    // 1024 declared and 1024 lines present, yet the row expects 1023 read and the count marked
    // clamped.
    std::string full = "1024\n";
    for (int i = 0; i < 1024; ++i)
        full += std::to_string(i) + " 1 2\n";
    const row rows[] = {
        {"count 1024", full, true, 1023, true, false},
        {"negative", "-3\n1 2 3\n", true, 0, true, false},
        {"huge", "1000000000000\n1 2 3\n4 5 6\n", true, 2, true, true},
        {"beyond int64", "99999999999999999999999\n1 2 3\n", true, 1, true, true},
        {"text", "track\n1 2 3\n", false, 0, false, false},
        {"fraction count", "2.5\n1 2 3\n", false, 0, false, false},
        {"two and a half points", "3\n1 2 3\n4 5 6\n7 8\n", true, 2, false, true},
        {"nan", "3\n1 2 3\nnan 5 6\n7 8 9\n", true, 1, false, true},
        {"inf", "2\n1 inf 3\n", true, 0, false, true},
        {"out of float range", "1\n1e39 2 3\n", true, 0, false, true},
        {"junk in a number", "2\n1 2 3x\n4 5 6\n", true, 0, false, true},
        {"crlf", "2\r\n1.5   2.5   3.5\r\n4   5   6\r\n", true, 2, false, false},
        {"empty", "", false, 0, false, false},
        {"count only", "0\n", true, 0, false, false},
        {"plus signs", "+1\n+1 -2 +3e2\n", true, 1, false, false},
        {"nul inside", std::string("2\n1 2 3\n4\0 5 6\n", 16), true, 1, false, true},
    };
    // Static keeps the gps_track_max_loaded points off the stack; every row reuses it.
    static gps_track_point out[gps_track_max_loaded];
    for (const row& r : rows) {
        gps_track_parse_result res;
        // The returned count and res.read must agree for every row.
        const int32_t n = parse_gps_track(r.text, out, gps_track_max_loaded, &res);
        EXPECT_EQ(res.has_count, r.has_count) << r.name;
        EXPECT_EQ(n, r.read) << r.name;
        EXPECT_EQ(res.read, r.read) << r.name;
        EXPECT_EQ(res.count_clamped, r.clamped) << r.name;
        EXPECT_EQ(res.ended_early, r.early) << r.name;
    }
    // The CRLF file's numbers: x, z, height.
    parse_gps_track("2\r\n1.5   2.5   3.5\r\n4   5   6\r\n", out, gps_track_max_loaded, nullptr);
    EXPECT_FLOAT_EQ(out[0].x, 1.5f);
    EXPECT_FLOAT_EQ(out[0].z, 2.5f);
    EXPECT_FLOAT_EQ(out[0].y, 3.5f);
    // The file carries no colour; each parsed point gets gps_track_colour.
    EXPECT_EQ(out[1].colour, gps_track_colour);
}

// Loads each bad file into a cleared record and checks the resulting count and a log phrase, then
// an update must keep the count within gps_track_max_loaded.
TEST_F(gps_file, BadFilesAreLoggedAndNeverOverrunTheTrack) {
    struct row {
        const char* text;
        int32_t count;  // the track count after loading (-1: the first update's 1)
        const char* log;
    };
    // A bad or over-large count keeps only the points read before the failure, while a missing
    // header falls back to the first update's single point.
    const row rows[] = {
        {"1024\n1 2 3\n", 1, "gives 1024 points"},
        {"-3\n", 0, "gives -3 points"},
        {"1000000000000\n5 6 7\n", 1, "gives 1000000000000 points"},
        {"track\n", -1, "does not start with a point count"},
        {"3\n1 2 3\n4 5 6\n7 8\n", 2, "after 2 points"},
        {"2\nnan 1 1\n1 1 1\n", 0, "after 0 points"},
        {"", -1, "does not start with a point count"},
    };
    for (const row& r : rows) {
        log_clear();
        gps_state = gps_state_record{};
        dir.write("gps.pth", r.text);
        load_gps_data("gps.pth");
        // A negative expected count stands for the single point the first update adds.
        EXPECT_EQ(gps_state.track_count, r.count < 0 ? 1 : r.count) << r.text;
        EXPECT_NE(std::strstr(log_text, r.log), nullptr) << r.text << " logged: " << log_text;
        // The next update still has an entry for the live point.
        update_gps();
        EXPECT_LE(gps_state.track_count, gps_track_max_loaded);
    }
}

TEST_F(gps_file, AFileLargerThanAnyTrackIsRefused) {
    // 2u << 20 appends 2 MiB of spaces to a valid one-point file, so the file is refused by its
    // size alone.
    dir.write("gps.pth", "1\n1 2 3\n" + std::string(2u << 20, ' '));
    load_gps_data("gps.pth");
    EXPECT_EQ(gps_state.track_count, 1);
    EXPECT_TRUE(logged("larger than"));
}

TEST_F(gps_file, AnUnwritableFolderIsLoggedAndReported) {
    gps_state.track_count = 0;
    // Writing into a folder that does not exist must fail and be logged.
    EXPECT_FALSE(save_gps_data("no_such_folder/gps.pth"));
    EXPECT_TRUE(logged("Cannot write the GPS track"));
}
