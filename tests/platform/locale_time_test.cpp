// The locale's short date and time, pinned to the "C" locale.
#include <gtest/gtest.h>

#include "platform/locale_time.h"

TEST(locale_time, CLocaleShortDateAndTime) {
    char buf[120];
    EXPECT_EQ(plat::format_locale_date(2026, 12, 31, buf, sizeof buf, "C"), 8u);
    EXPECT_STREQ(buf, "12/31/26");
    plat::format_locale_time(0, 30, 5, buf, sizeof buf, "C");
    EXPECT_STREQ(buf, "00:30:05");
    // An unknown locale falls back to "C".
    plat::format_locale_time(23, 59, 59, buf, sizeof buf, "xx_NOWHERE.UTF-8");
    EXPECT_STREQ(buf, "23:59:59");
}

TEST(locale_time, ShortBuffersAreCutAndTerminated) {
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(plat::format_locale_time(12, 0, 0, small, sizeof small, "C"), 3u);
    EXPECT_STREQ(small, "12:");
    EXPECT_EQ(plat::format_locale_date(2026, 1, 2, nullptr, 10, "C"), 0u);
    char one[1] = {'x'};
    EXPECT_EQ(plat::format_locale_date(2026, 1, 2, one, 1, "C"), 0u);
    EXPECT_EQ(one[0], '\0');
}
