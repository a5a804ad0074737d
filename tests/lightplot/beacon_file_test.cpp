// The beacon file model: the printed number form, reading by the Input
// rules, the limits of the tables, errors that leave the model untouched,
// writing through a temporary file, and the editing steps.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/lightplot/beacon_file.h"

using namespace lightplot;
using testing_support::temp_dir;
namespace fs = std::filesystem;

namespace {

// Two models count as the same only if their three counts match, every row from 0 to max_rows of
// both tables matches (rows past the counts included), and the kept lines up to the shared count
// match; the refusal tests use this to prove nothing was written.
bool same_model(const beacon& a, const beacon& b) {
    if (a.segment_count != b.segment_count || a.sector_count != b.sector_count ||
        a.kept_line_count != b.kept_line_count)
        return false;
    // The bound is inclusive, so each table has max_rows + 1 rows, and row 0 is compared as well.
    for (int i = 0; i <= max_rows; ++i) {
        for (int k = 0; k < 2; ++k)
            if (a.segments[i][k] != b.segments[i][k])
                return false;
        for (int k = 0; k < 4; ++k)
            if (a.sectors[i][k] != b.sectors[i][k])
                return false;
    }
    // Kept lines past the count are not compared; the counts were already found equal above.
    for (int i = 0; i < a.kept_line_count; ++i)
        if (a.kept_lines[i] != b.kept_lines[i])
            return false;
    return true;
}

// A model with something in every table, rows beyond the counts included.
beacon sample_model() {
    // Rows 1 to max_rows are all filled, so any write into a row past the counts shows up in
    // same_model.
    beacon b;
    b.segment_count = 3;
    for (int i = 1; i <= max_rows; ++i) {
        // Times grow 0.75 a row, so rows 1 to 3 print as " .75 ", " 1.5 " and " 2.25 " in the
        // layout test.
        b.segments[i][0] = i * 0.75f;
        // The light flag alternates 1, 0, 1, and so on.
        b.segments[i][1] = static_cast<float>(i % 2);
    }
    b.sector_count = 2;
    for (int i = 1; i <= max_rows; ++i) {
        // Sector angles are 0.3 and 0.6 for the two counted rows; red is the row number and green
        // twice that.
        b.sectors[i][0] = i * 0.3f;
        b.sectors[i][1] = static_cast<float>(i);
        b.sectors[i][2] = static_cast<float>(2 * i);
        b.sectors[i][3] = 255;
    }
    b.kept_line_count = 2;
    // A kept line that looks like a count must stay text and be written back as it stands.
    b.kept_lines[0] = " 1 ";
    b.kept_lines[1] = "buoy_Float 0 0 0  0 1.5 0";
    return b;
}

// Repeats one line n times, to build files at and one past the table limits.
std::string lines(int n, const std::string& line) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += line;
    return s;
}

}  // namespace

TEST(BeaconNumbers, PrintedInTheRuntimeForm) {
    struct row {
        float value;
        const char* text;
    };
    // The rule the rows pin down: a blank before a non-negative value and a minus sign otherwise,
    // no zero before the point, one trailing blank, at most seven significant digits, and E
    // notation with a signed two-digit exponent for very small or large values. For example
    // 12345678 rounds to 1.234568E+07, 0.00001 gives 1E-05, and -0.0 prints as " 0 ".
    const row rows[] = {
        {0.0f, " 0 "},        {-0.0f, " 0 "},          {1.0f, " 1 "},           {255.0f, " 255 "},
        {0.5f, " .5 "},       {-0.5f, "-.5 "},         {-2.25f, "-2.25 "},      {30.25f, " 30.25 "},
        {3.1415927f, " 3.141593 "}, {1.0f / 3, " .3333333 "}, {0.1f, " .1 "},     {0.0001f, " .0001 "},
        {0.00001f, " 1E-05 "}, {1234567.0f, " 1234567 "}, {1e7f, " 1E+07 "}, {12345678.0f, " 1.234568E+07 "},
        {-1.5e-6f, "-1.5E-06 "},
    };
    for (const row& r : rows)
        EXPECT_EQ(print_number(r.value), r.text) << r.value;
    // Counts take the same blanks on both sides.
    EXPECT_EQ(print_count(12), " 12 ");
    EXPECT_EQ(print_count(0), " 0 ");
}

TEST(BeaconNumbers, CFormWhateverTheLocale) {
    // Only a locale whose decimal separator is a comma can show a dependence on the locale; the
    // test is skipped when none is installed.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* found = nullptr;
    for (const char* n : names)
        if (std::setlocale(LC_ALL, n)) {
            found = n;
            break;
        }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    beacon b;
    std::string error;
    // Reading and printing happen while the comma locale is set, and the locale is put back to "C"
    // before any ASSERT can return early and leave it set for later tests.
    bool ok = parse_beacon("1\r\n2.5 1\r\n\r\n0\r\n", b, error);
    std::string printed = print_number(2.5f);
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(b.segments[1][0], 2.5f);
    EXPECT_EQ(printed, " 2.5 ");
}

TEST(BeaconFile, WritesTheLayoutWithCrLf) {
    beacon b = sample_model();
    // The layout is: segment count, segment rows, an empty line, sector count, sector rows, then
    // the kept lines, each line ending in CR LF, with only the rows up to each count written.
    EXPECT_EQ(format_beacon(b),
              " 3 \r\n"
              " .75  1 \r\n"
              " 1.5  0 \r\n"
              " 2.25  1 \r\n"
              "\r\n"
              " 2 \r\n"
              " .3  1  2  255 \r\n"
              " .6  2  4  255 \r\n"
              " 1 \r\n"
              "buoy_Float 0 0 0  0 1.5 0\r\n");
    beacon empty;
    // An empty model is two zero counts around the empty line, and no kept lines.
    EXPECT_EQ(format_beacon(empty), " 0 \r\n\r\n 0 \r\n");
}

TEST(BeaconFile, WrittenAndReadBackGivesTheSameBeacon) {
    beacon b = sample_model();
    // Values needing all seven digits check that printing keeps enough precision to read back
    // within float tolerance.
    b.segments[2][0] = 1.0f / 3;
    b.sectors[1][0] = -0.1234567f;
    b.sectors[2][0] = 6.2831855f;
    b.kept_line_count = 5;
    // Kept lines are stored verbatim, so an empty line, tabs, trailing blanks and commas all
    // survive.
    b.kept_lines[2] = "";
    b.kept_lines[3] = "\ttabs and trailing blanks   ";
    b.kept_lines[4] = "0.5, 1, 2 ; not numbers to us";
    beacon back;
    std::string error;
    // EXPECT_FLOAT_EQ is used below because seven printed digits need not give back the exact
    // float bits.
    ASSERT_TRUE(parse_beacon(format_beacon(b), back, error)) << error;
    // Rows beyond the counts are not in the file; compare what is.
    EXPECT_EQ(back.segment_count, b.segment_count);
    EXPECT_EQ(back.sector_count, b.sector_count);
    for (int i = 1; i <= b.segment_count; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_FLOAT_EQ(back.segments[i][k], b.segments[i][k]);
    for (int i = 1; i <= b.sector_count; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(back.sectors[i][k], b.sectors[i][k]);
    ASSERT_EQ(back.kept_line_count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back.kept_lines[i], b.kept_lines[i]);
    // And a second round writes the very same bytes.
    EXPECT_EQ(format_beacon(back), format_beacon(b));
}

TEST(BeaconFile, ReadsBlanksCommasAndAnyLineEnd) {
    struct row {
        const char* text;
        const char* kept;
    };
    // Every row is the same beacon spelled differently: blank or comma separators, CR LF, LF or
    // lone CR line ends, a leading plus, exponents such as 15e-1 for 1.5, and numbers split across
    // or joined onto lines, since the numbers are read as one stream. The last line after the
    // sectors is kept exactly, blanks included.
    const row rows[] = {
        {" 2 \r\n 1  1 \r\n 2.5  0 \r\n\r\n 1 \r\n 1.5  10  20  30 \r\n 0 \r\n", " 0 "},
        {"2\n1,1\n2.5,0\n\n1\n1.5,10,20,30\n0\n", "0"},
        {"2\r1 1\r2.5 0\r\r1\r1.5 10 20 30\r0", "0"},
        {"2\t\n  1 ,1\n+2.5E0   , 0\n\n1\n15e-1 10, 20 ,30\nK\n", "K"},
        {"2\n1 1 2.5 0\n\n1\n1.5\n10\n20\n30\n0\n", "0"},
    };
    for (const row& r : rows) {
        beacon b;
        std::string error;
        ASSERT_TRUE(parse_beacon(r.text, b, error)) << r.text << ": " << error;
        EXPECT_EQ(b.segment_count, 2);
        EXPECT_EQ(b.segments[1][0], 1.0f);
        EXPECT_EQ(b.segments[1][1], 1.0f);
        EXPECT_EQ(b.segments[2][0], 2.5f);
        EXPECT_EQ(b.segments[2][1], 0.0f);
        EXPECT_EQ(b.sector_count, 1);
        EXPECT_EQ(b.sectors[1][0], 1.5f);
        EXPECT_EQ(b.sectors[1][3], 30.0f);
        ASSERT_EQ(b.kept_line_count, 1) << r.text;
        EXPECT_EQ(b.kept_lines[0], r.kept);
    }
}

TEST(BeaconFile, AFileWithoutTheEmptyLineKeepsItsSectorCount) {
    // Hand-made files may leave out the empty line; the simulator reads them
    // as a plain stream, and so does the editor.
    beacon b;
    std::string error;
    // With the empty line left out, the "2" after the segment row is taken directly as the sector
    // count; nothing follows the sectors, so there are no kept lines.
    ASSERT_TRUE(parse_beacon("1\n3 1\n2\n0 255 0 0\n1 0 255 0\n", b, error)) << error;
    EXPECT_EQ(b.segment_count, 1);
    EXPECT_EQ(b.sector_count, 2);
    EXPECT_EQ(b.sectors[2][2], 255.0f);
    EXPECT_EQ(b.kept_line_count, 0);
}

TEST(BeaconFile, KeptLinesAreEverythingAfterTheSectors) {
    beacon b;
    std::string error;
    ASSERT_TRUE(parse_beacon(" 0 \r\n\r\n 1 \r\n 0  1  2  3 \r\n\r\n 1 \r\ntower 1 2 3\r\nlast without end", b, error));
    ASSERT_EQ(b.kept_line_count, 4);
    EXPECT_EQ(b.kept_lines[0], "");
    EXPECT_EQ(b.kept_lines[1], " 1 ");
    EXPECT_EQ(b.kept_lines[2], "tower 1 2 3");
    EXPECT_EQ(b.kept_lines[3], "last without end");
    EXPECT_EQ(format_beacon(b), " 0 \r\n\r\n 1 \r\n 0  1  2  3 \r\n\r\n 1 \r\ntower 1 2 3\r\nlast without end\r\n");
}

TEST(BeaconFile, RowsBeyondTheNewCountsKeepTheirValues) {
    beacon b = sample_model();
    // Counts are raised past what the text holds; reading sets them to 1 and leaves rows 2 to 5 as
    // they were.
    b.segment_count = 5;
    b.sector_count = 4;
    std::string error;
    ASSERT_TRUE(parse_beacon("1\n9 0\n\n1\n2 7 8 9\n", b, error)) << error;
    EXPECT_EQ(b.segment_count, 1);
    EXPECT_EQ(b.segments[1][0], 9.0f);
    // Row 2 keeps the sample's 2 x 0.75 and row 5 keeps 5 x 0.75.
    EXPECT_EQ(b.segments[2][0], 1.5f);
    EXPECT_EQ(b.segments[5][0], 3.75f);
    EXPECT_EQ(b.sectors[1][1], 7.0f);
    EXPECT_EQ(b.sectors[4][1], 4.0f);
    EXPECT_EQ(b.kept_line_count, 0);
    // The next add brings a row's old colour back with a new angle.
    ASSERT_TRUE(add_sector(b));
    EXPECT_EQ(b.sectors[2][0], 2.5f);
    EXPECT_EQ(b.sectors[2][1], 2.0f);
}

TEST(BeaconFile, TablesHoldFiftyRowsAndOneHundredOneKeptLines) {
    // Exactly 50 rows in each table and 101 kept lines are accepted; one more of any of them is
    // refused in the next test.
    std::string text = "50\n" + lines(50, "1 1\n") + "\n50\n" + lines(50, "0 1 2 3\n") + lines(101, "kept\n");
    beacon b;
    std::string error;
    ASSERT_TRUE(parse_beacon(text, b, error)) << error;
    EXPECT_EQ(b.segment_count, 50);
    EXPECT_EQ(b.sector_count, 50);
    EXPECT_EQ(b.kept_line_count, 101);
}

TEST(BeaconFile, BadFilesAreRefusedAndTheModelKept) {
    struct row {
        std::string text;
        const char* says;
    };
    // Each row pairs a bad text with part of the message it must produce: bad tokens name the line
    // and the field, overflows name the count and the limit, and whole-number counts refuse signs
    // and fractions. The last row has only 101 extra lines yet is refused, so the fifth number
    // left on the sector line counts as a line after the sectors.
    const row rows[] = {
        {"", "ends where the segment count"},
        {"2\n1 1\n", "ends where the segment time"},
        {"1\n1 x\n\n0\n", "line 2: \"x\" is not a number (segment light flag)"},
        {"1\n1 1\n\n1\n0 255 0\n", "ends where the sector blue"},
        {"51\n", "holds 51 segments; at most 50 fit"},
        {"0\n\n60\n", "holds 60 sectors; at most 50 fit"},
        {"-1\n", "not a whole number"},
        {"2.5\n", "not a whole number"},
        {"1\nnan 1\n\n0\n", "is not a number"},
        {"1\ninf 1\n\n0\n", "is not a number"},
        {"1\n0x10 1\n\n0\n", "is not a number"},
        {"1\n1e50 1\n\n0\n", "is not a number"},
        {"1\n1.2.3 1\n\n0\n", "is not a number"},
        {"0\n\n0\n" + lines(102, "x\n"), "more than 101 lines after the sectors"},
        {"0\n\n1\n0 255 0 0 0\n" + lines(101, "x\n"), "more than 101 lines after the sectors"},
    };
    for (const row& r : rows) {
        // A fresh sample for each row, so same_model checks that this row's failed read wrote
        // nothing.
        beacon b = sample_model();
        std::string error;
        EXPECT_FALSE(parse_beacon(r.text, b, error)) << r.text;
        EXPECT_NE(error.find(r.says), std::string::npos) << "error: " << error << "\nwanted: " << r.says;
        EXPECT_TRUE(same_model(b, sample_model())) << r.text;
    }
}

TEST(BeaconFile, ReadErrorsLeaveTheModel) {
    temp_dir dir;
    beacon b = sample_model();
    std::string error;
    // Four failures in turn on the same model: a missing file, a folder under the file's name, a
    // file over max_file_bytes, and a parse error.
    EXPECT_FALSE(read_beacon_file(dir.file("missing.def"), b, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    fs::create_directory(dir.file("blinkdir.def"));
    EXPECT_FALSE(read_beacon_file(dir.file("blinkdir.def"), b, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    // The header bytes push the file past max_file_bytes by a few bytes.
    dir.write("huge.def", "0\n\n0\n" + std::string(max_file_bytes, 'x'));
    EXPECT_FALSE(read_beacon_file(dir.file("huge.def"), b, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    dir.write("bad.def", "1\n1 1\n\nzero\n");
    EXPECT_FALSE(read_beacon_file(dir.file("bad.def"), b, error));
    // The parse message carries the file name and the line: "zero" is the fourth line, where the
    // sector count belongs.
    EXPECT_NE(error.find("bad.def: line 4"), std::string::npos) << error;
    EXPECT_TRUE(same_model(b, sample_model()));
}

TEST(BeaconFile, WritesThroughATemporaryFile) {
    temp_dir dir;
    // The old contents are longer than the new, so a write that did not truncate would leave
    // trailing bytes behind.
    dir.write("blink.def", "old contents that are longer than the new ones ...........................");
    std::string error;
    beacon b = sample_model();
    ASSERT_TRUE(write_beacon_file(dir.file("blink.def"), b, error)) << error;
    EXPECT_EQ(dir.read("blink.def"), format_beacon(b));
    // A single entry in the folder means no temporary file was left next to the target.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // A folder that is not there: an error, and nothing left behind.
    EXPECT_FALSE(write_beacon_file(dir.file("no/such/blink.def"), b, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("no")));
}

TEST(BeaconEditing, AddAndDeleteKeepTheirLimits) {
    beacon b;
    // The first add on an empty model gives 0.5, row 0's zero plus 0.5, and each later add goes
    // 0.5 further, so row 25 holds 12.5.
    ASSERT_TRUE(add_sector(b));
    ASSERT_TRUE(add_segment(b));
    EXPECT_EQ(b.sectors[1][0], 0.5f);
    EXPECT_EQ(b.segments[1][0], 0.5f);
    // Thirty adds are tried in all; those past add_limit fail, leaving the count at add_limit.
    for (int i = 2; i <= 30; ++i) {
        add_sector(b);
        add_segment(b);
    }
    EXPECT_EQ(b.sector_count, add_limit);
    EXPECT_EQ(b.segment_count, add_limit);
    EXPECT_EQ(b.sectors[25][0], 12.5f);
    EXPECT_EQ(b.segments[25][0], 12.5f);
    EXPECT_FALSE(add_sector(b));
    EXPECT_FALSE(add_segment(b));
    // Deletes past zero fail without touching row 0.
    for (int i = 0; i < 30; ++i) {
        delete_sector(b);
        delete_segment(b);
    }
    EXPECT_EQ(b.sector_count, 0);
    EXPECT_EQ(b.segment_count, 0);
    EXPECT_FALSE(delete_sector(b));
    EXPECT_EQ(b.sectors[0][0], 0.0f);
    EXPECT_EQ(b.segments[0][0], 0.0f);

    // A file may hold more than the add limit; adding then does nothing.
    beacon full;
    // A count above add_limit, as read from a file: add refuses and leaves the count, and 40
    // sectors exceed the simulator's limit.
    full.sector_count = 40;
    EXPECT_FALSE(add_sector(full));
    EXPECT_EQ(full.sector_count, 40);
    EXPECT_TRUE(exceeds_simulator(full));
    // Counts equal to the simulator maxima are accepted; one segment over is not.
    full.sector_count = simulator_max_sectors;
    full.segment_count = simulator_max_segments;
    EXPECT_FALSE(exceeds_simulator(full));
    full.segment_count = simulator_max_segments + 1;
    EXPECT_TRUE(exceeds_simulator(full));
}

TEST(BeaconEditing, SegmentTimesNeverDecrease) {
    beacon b;
    b.segment_count = 4;
    // Entry 0 is not used; rows 1 to 4 get -1, 3, 2, 5. Each time is raised to the one before it:
    // -1 rises to row 0's zero, and 2 rises to 3.
    const float times[] = {0, -1, 3, 2, 5};
    for (int i = 1; i <= 4; ++i)
        b.segments[i][0] = times[i];
    raise_segment_times(b);
    EXPECT_EQ(b.segments[1][0], 0.0f);
    EXPECT_EQ(b.segments[2][0], 3.0f);
    EXPECT_EQ(b.segments[3][0], 3.0f);
    EXPECT_EQ(b.segments[4][0], 5.0f);
}

TEST(BeaconFile, RandomTextNeverHarmsTheModel) {
    // Pieces of beacon files shuffled at random: every text is either read
    // whole or refused with the model untouched (and nothing overruns).
    const std::string pieces[] = {"0", "1", "2", "25", "50", "51", "-1", ".5", "1e3", "3.2E-1", "x", "nan", ",",
                                  " ", "\t", "\r\n", "\n", "\r", std::string("\0", 1), "\xff", "1,", "+"};
    // A fixed-seed linear congruential generator makes every run try the same 3000 texts; the
    // shift drops the weak low bits.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Up to 59 pieces; odd rounds start with "2\n" so more texts get past the segment count
        // into the deeper rules.
        int n = static_cast<int>(next() % 60);
        for (int i = 0; i < n; ++i)
            text += i == 0 && round % 2 ? std::string("2\n") : pieces[next() % std::size(pieces)];
        beacon b = sample_model();
        std::string error;
        // An accepted text must leave every count within its table; a refused one must give a
        // message and leave the model as it was.
        if (parse_beacon(text, b, error)) {
            EXPECT_LE(b.segment_count, max_rows);
            EXPECT_LE(b.sector_count, max_rows);
            EXPECT_LE(b.kept_line_count, max_kept_lines);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(same_model(b, sample_model()));
        }
    }
}
