// The editor tools' text files: the print form, print zones, the field
// reader, leading numbers and safe writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tools/common/text_file.h"

using namespace tooltext;
using testing_support::temp_dir;

// Seven significant digits at most, switching to E+ form beyond them; 1/3 prints as .3333333.
TEST(ToolText, NumbersInThePrintForm) {
    struct row {
        float value;
        const char* text;
    };
    const row rows[] = {{0.0f, " 0 "},   {0.5f, " .5 "},     {-0.25f, "-.25 "},   {12345678.0f, " 1.234568E+07 "},
                        {1852, " 1852 "}, {-43.5f, "-43.5 "}, {1.0f / 3, " .3333333 "}};
    for (const row& r : rows)
        EXPECT_EQ(print_number(r.value), r.text) << r.value;
    // Integers follow the same blanks: a leading blank unless negative, and a trailing blank.
    EXPECT_EQ(print_integer(0), " 0 ");
    EXPECT_EQ(print_integer(-1), "-1 ");
    EXPECT_EQ(print_integer(10241), " 10241 ");
}

TEST(ToolText, StatementsJoinBySemicolonAndZonesEvery14Columns) {
    printer p;
    // ";": items follow directly; the blanks are the numbers' own.
    p.number(1).number(-2).text("ab").end_line();
    // ",": the next zone (columns 1, 15, 29, ...), at least one blank after
    // the last item, also when it ends right at a zone's start.
    p.text("Sphere").zone().number(.5f).zone().text("12345678901234").zone().text("x").end_line();
    // Thirteen characters end at column 13, one blank follows, and "y" lands at column 15.
    p.text("1234567890123").zone().text("y").end_line();
    // A line ended with no items is an empty CRLF line.
    p.end_line();
    EXPECT_EQ(p.str(),
              " 1 -2 ab\r\n"
              "Sphere         .5           12345678901234              x\r\n"
              "1234567890123 y\r\n"
              "\r\n");
}

TEST(ToolText, FieldReaderTakesNumbersAndTexts) {
    // Text fields end at a comma or line end, and leading blanks are dropped. After a closing
    // quote, the rest of that line (" tail") is skipped, as the reads below show.
    field_reader in(" 1  2.5,-3\r\nname, with comma\r\n\"quoted, text\" tail\r\n\r\n7\nlast");
    std::string error, s;
    float a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(in.number(a, "a", error));
    ASSERT_TRUE(in.number(b, "b", error));
    ASSERT_TRUE(in.number(c, "c", error));
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 2.5f);
    EXPECT_EQ(c, -3.0f);
    ASSERT_TRUE(in.text(s, "t", error));
    EXPECT_EQ(s, "name");
    ASSERT_TRUE(in.text(s, "t", error));
    EXPECT_EQ(s, "with comma");
    ASSERT_TRUE(in.text(s, "t", error));
    EXPECT_EQ(s, "quoted, text");
    ASSERT_TRUE(in.text(s, "t", error));  // an empty line is an empty text
    EXPECT_EQ(s, "");
    ASSERT_TRUE(in.number(d, "d", error));
    EXPECT_EQ(d, 7.0f);
    ASSERT_TRUE(in.text(s, "t", error));
    EXPECT_EQ(s, "last");
    EXPECT_TRUE(in.at_end());
    // At the end, the message names the field that was expected.
    EXPECT_FALSE(in.number(d, "count", error));
    EXPECT_EQ(error, "the file ends where the count should be");

    // Refused: letters, nan and inf, values beyond a float, hex, a second point and trailing
    // letters.
    for (const char* bad : {"abc", "nan", "inf", "1e50", "0x10", "1.2.3", "12m"}) {
        field_reader r(bad);
        EXPECT_FALSE(r.number(d, "x", error)) << bad;
        EXPECT_NE(error.find("is not a number (x)"), std::string::npos) << error;
    }
}

TEST(ToolText, LeadingNumbers) {
    struct row {
        const char* text;
        double value;
    };
    const row rows[] = {
        {"12.5 m", 12.5}, {"abc", 0},     {"1 2", 12},      {"", 0},        {"-.25", -0.25}, {"1E3", 1000},
        {"2.5e-1x", 0.25}, {" 1 . 5", 1.5}, {"1e", 1},       {"3E+", 3},      {"+7", 7},       {"-", 0},
        {"1852\tland_size", 1852}, {"land_size ", 0}, {"1\n2", 12}, {"1e400", 0}, {"4D2", 400},
    };
    // The prefix is read with blanks and line breaks inside it skipped ("1 2" gives 12). The
    // exponent may be E or D ("4D2" gives 400), and an unfinished exponent is ignored ("3E+" gives
    // 3). No number, or one beyond a double, gives 0.
    for (const row& r : rows)
        EXPECT_DOUBLE_EQ(leading_number(r.text), r.value) << '"' << r.text << '"';
    // A value beyond a float's range gives 0.
    EXPECT_EQ(leading_float("1e39"), 0.0f);
    EXPECT_EQ(leading_float("3.5"), 3.5f);
}

TEST(ToolText, WritesThroughATemporaryName) {
    temp_dir dir;
    std::string error;
    ASSERT_TRUE(write_file(dir.file("a.txt"), "new", error)) << error;
    EXPECT_EQ(dir.read("a.txt"), "new");
    // A name where a folder stands: refused, nothing left behind.
    std::filesystem::create_directory(dir.file("folder"));
    // A folder at the target name fails with a message starting "cannot write".
    EXPECT_FALSE(write_file(dir.file("folder"), "x", error));
    EXPECT_EQ(error.rfind("cannot write", 0), 0u) << error;
    int entries = 0;
    // No entry containing ".tmp" may remain after the failure.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        entries += e.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(entries, 0);
    std::string text;
    EXPECT_FALSE(read_file(dir.file("missing.txt"), 100, text, error));
    EXPECT_EQ(error.rfind("cannot open", 0), 0u) << error;
    // The limit of 2 bytes is below the 3-byte file, so the read is refused as too large.
    EXPECT_FALSE(read_file(dir.file("a.txt"), 2, text, error));
    EXPECT_NE(error.find("too large"), std::string::npos);
}
