// The texts of a cockpit panel's digital readouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "instruments/panel_readouts.h"

namespace {

// 37 float sources, bound slot by slot.
struct sources_fixture {
    float values[panel_slot_count] = {};
    panel_value_slots slots;
    sources_fixture() {
        for (int i = 0; i < panel_slot_count; ++i)
            slots.slot[i].f = &values[i];
    }
    // Fills the buffer with 'x' first, so a match with the expected text shows that
    // panel_readout_text wrote its own terminator. The kind is added to a failure message to name
    // the case.
    std::string text(int32_t kind, float hours = 0.0f) const {
        char out[panel_readout_text_size];
        std::memset(out, 'x', sizeof out);
        EXPECT_TRUE(panel_readout_text(kind, slots, hours, out, sizeof out)) << kind;
        return out;
    }
};

// One row per readout: the slot fed with the value, or -1 to pass it as the hours argument
// instead.
struct text_case {
    int32_t kind;
    int slot;  // -1: the clock
    float value;
    const char* shown;
};

}  // namespace

TEST(PanelReadoutText, EachKindFormatsItsSource) {
    const text_case cases[] = {
        {101, 11, -0.5f, "332 ~"},  // -28.65 is cut to -28, then 360 added
        {101, 11, 0.0f, "000 ~"},
        {101, 11, 1.5707964f, "090 ~"},
        {102, 0, 5.0f, "9.7"},  // 9.725 knots
        {102, 0, 0.0f, "0.0"},
        {103, 2, 49.7f, "50%"},
        {104, 3, 49.5f, "49%"},
        {105, 1, -30.0f, "-29%"},  // -29.6 cut toward zero
        {106, 9, 49.7f, "50%"},
        {106, 9, 49.5f, "49%"},  // the 0.4 is added before cutting
        {107, 10, -12.9f, "12"},
        {109, 19, -0.2f, "-11 ~"},
        {111, 12, 1.25f, "1.2"},
        {112, 13, -0.5f, "0.0%"},
        {112, 13, 0.5f, "100.0%"},
        {113, 14, -0.75f, "-0.8"},
        {108, -1, 13.75f, "13:45:00"},
        {108, -1, 0.0f, "00:00:00"},
        {108, -1, -6.5f, "06:30:00"},  // the absolute value
        {108, -1, 1.015625f, "01:00:56"},  // 56.25 s
    };
    // A fresh fixture per case keeps every other slot at 0, so earlier cases never leak in.
    for (const text_case& c : cases) {
        sources_fixture s;
        float hours = 0;
        if (c.slot >= 0)
            s.values[c.slot] = c.value;
        else
            hours = c.value;
        EXPECT_EQ(s.text(c.kind, hours), c.shown) << "kind " << c.kind << " value " << c.value;
    }
}

// Kind 110 gives the speed in whole knots (10 m/s becomes 19), then the wind angle minus the
// heading in degrees. Last case: 1 − (−3) = 4 rad, minus 2π gives −2.28 rad, which is −130.8°, cut
// to −130 and raised to 230.
TEST(PanelReadoutText, WindShowsKnotsAndItsDirectionOffTheHeading) {
    sources_fixture s;
    s.values[20] = 10.0f;  // m/s
    s.values[11] = 1.0f;   // heading
    s.values[17] = 1.0f;   // wind along the heading
    EXPECT_EQ(s.text(110), "19 kt\n0~");
    s.values[17] = 0.5f;  // half a radian to port of the heading: -28.6 -> 332
    EXPECT_EQ(s.text(110), "19 kt\n332~");
    s.values[11] = -3.0f;  // 4 rad apart wraps once to 4 - 2 pi
    s.values[17] = 1.0f;
    EXPECT_EQ(s.text(110), "19 kt\n230~");  // -130.8 cut, then 360 added
}

// Feeds NaN, ±infinity and ±3e38 into every slot the kinds read and as the hours. Each kind from
// 101 to 113 must still succeed and end its text within 28 characters.
TEST(PanelReadoutText, NoNumberAndHugeValuesStayBounded) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f};
    const int slots[] = {0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 17, 19, 20};
    for (float b : bad) {
        for (int32_t kind = 101; kind <= 113; ++kind) {
            sources_fixture s;
            for (int slot : slots)
                s.values[slot] = b;
            char out[panel_readout_text_size];
            ASSERT_TRUE(panel_readout_text(kind, s.slots, b, out, sizeof out)) << kind;
            // strnlen stops at the buffer's end, so n < sizeof out shows that a terminator was
            // written inside it.
            const size_t n = strnlen(out, sizeof out);
            ASSERT_LT(n, sizeof out) << kind;
            EXPECT_LE(n, 28u) << kind << " " << out;
        }
    }
    // No number in a whole-number readout shows 0, a huge one its limit.
    sources_fixture s;
    s.values[9] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(s.text(106), "0%");
    s.values[10] = 3.0e38f;
    EXPECT_EQ(s.text(107), "1000000000");
    EXPECT_EQ(s.text(108, std::numeric_limits<float>::quiet_NaN()), "00:00:00");
}

// A 4-byte buffer keeps the first three characters of "332 ~" plus the terminator. Unknown kinds
// return false but still clear the buffer. A zero size or a null buffer returns false.
TEST(PanelReadoutText, SmallBuffersAreCutAndOtherKindsPrintNothing) {
    sources_fixture s;
    s.values[11] = -0.5f;
    char small[4];
    std::memset(small, 'x', sizeof small);
    EXPECT_TRUE(panel_readout_text(101, s.slots, 0, small, sizeof small));
    EXPECT_STREQ(small, "332");
    char out[panel_readout_text_size] = "old";
    for (int32_t kind : {0, 9, 100, 114, 201, 204, -1}) {
        std::strcpy(out, "old");
        EXPECT_FALSE(panel_readout_text(kind, s.slots, 0, out, sizeof out)) << kind;
        EXPECT_STREQ(out, "") << kind;
    }
    EXPECT_FALSE(panel_readout_text(101, s.slots, 0, out, 0));
    EXPECT_FALSE(panel_readout_text(101, s.slots, 0, nullptr, 8));
}

// A default panel_value_slots has no bound pointers, so every read is 0. Kind 112 then sits at
// 50.0%, halfway between its −0.5 and 0.5 ends.
TEST(PanelReadoutText, UnboundSlotsReadZero) {
    panel_value_slots none;
    char out[panel_readout_text_size];
    ASSERT_TRUE(panel_readout_text(101, none, 0, out, sizeof out));
    EXPECT_STREQ(out, "000 ~");
    ASSERT_TRUE(panel_readout_text(112, none, 0, out, sizeof out));
    EXPECT_STREQ(out, "50.0%");
    EXPECT_EQ(panel_slot_value(none, 11), 0.0f);
    sources_fixture s;
    s.values[0] = 4.0f;
    EXPECT_EQ(panel_slot_value(s.slots, 0), 4.0f);
    // Indices below 0 or at panel_slot_count and beyond also read 0, even with bound slots.
    EXPECT_EQ(panel_slot_value(s.slots, -1), 0.0f);
    EXPECT_EQ(panel_slot_value(s.slots, panel_slot_count), 0.0f);
}
