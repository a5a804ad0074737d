/*
 * Checks the text helpers: numbers parse only when the whole token is a finite, in-range value,
 * formatting and parsing keep a decimal point under any numeric locale, a bounded copy cuts to fit
 * its buffer, and a token reader splits on whitespace with a length bound.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/text.h"

TEST(Text, WholeTokenParses) {
    int64_t i;
    float f;
    EXPECT_TRUE(plat::parse_i64("-42", i));
    EXPECT_EQ(i, -42);
    EXPECT_TRUE(plat::parse_i64("+7", i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(plat::parse_i64("12abc", i));
    EXPECT_FALSE(plat::parse_i64("", i));
    EXPECT_FALSE(plat::parse_i64("99999999999999999999999", i));
    EXPECT_TRUE(plat::parse_f32("2000.5", f));
    EXPECT_FLOAT_EQ(f, 2000.5f);
    EXPECT_TRUE(plat::parse_f32("-1e-3", f));
    EXPECT_FALSE(plat::parse_f32("1e50", f));
    EXPECT_FALSE(plat::parse_f32("nan", f));
    EXPECT_FALSE(plat::parse_f32("1,5", f));
}

TEST(Text, NumbersIgnoreTheUserLocale) {
    // A locale with a decimal comma must not change the file form.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the next setlocale call may overwrite the string it returned; a
    // failed setlocale changes nothing, so the skip needs no restore.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(plat::format_g(2.5), "2.5");
    float f = 0;
    EXPECT_TRUE(plat::parse_f32("2.5", f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Text, FormatGLikePrintf) {
    EXPECT_EQ(plat::format_g(2000.0), "2000");
    EXPECT_EQ(plat::format_g(1.0), "1");
    EXPECT_EQ(plat::format_g(0.1f), "0.1");
    EXPECT_EQ(plat::format_g(123456789.0), "1.23457e+08");
    EXPECT_EQ(plat::format_g(-0.000123456789), "-0.000123457");
}

TEST(Text, CopyBoundedNeverOverruns) {
    char buf[5];
    // buf holds 5 chars: 4 letters and the terminator, and the count is the letters copied.
    EXPECT_EQ(plat::copy_bounded(buf, "abcdefgh"), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(plat::copy_bounded(buf, ""), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(plat::copy_bounded(nullptr, 0, "x"), 0u);
}

TEST(Text, TokenReaderBoundsTokens) {
    std::string longtok(300, 'x');
    std::string text = "  one\ttwo\r\n" + longtok + " three";
    // With a bound of 119 the 300-character run gives its first 119 characters, and the next call
    // still yields three, so the rest of that run is dropped.
    plat::token_reader rd(text, 119);
    std::string t;
    ASSERT_TRUE(rd.next(t));
    EXPECT_EQ(t, "one");
    ASSERT_TRUE(rd.next(t));
    EXPECT_EQ(t, "two");
    ASSERT_TRUE(rd.next(t));
    EXPECT_EQ(t.size(), 119u);
    ASSERT_TRUE(rd.next(t));
    EXPECT_EQ(t, "three");
    EXPECT_FALSE(rd.next(t));
}
