// Radio triggers: the reader's record layout and limits, and the check's
// windows, nesting rule and repeat times.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "netplay/netplay.h"
#include "scenery/land.h"
#include "tests/support/temp_dir.h"

namespace {

using rv = land::radio_value;

std::unique_ptr<land> parsed(const std::string& text) {
    auto l = std::make_unique<land>();
    l->parse_radio(text);
    return l;
}

// A viewer at longitude 10, latitude 50 (chart y -50), heading 90, 5 knots.
land::radio_viewer viewer(uint32_t tick = 10000) {
    land::radio_viewer v;
    v.longitude = 10.0f;
    v.chart_y = -50.0f;
    v.heading = 90.0f;
    v.speed = 5.0f;
    v.tick = tick;
    return v;
}

// A record at the viewer's position offset by metres north.
std::string record(float metres_north, const char* window, float radius, float repeat, const char* text) {
    char line[256];
    std::snprintf(line, sizeof line, "10 %.6f %s %g %g\n%s\n", 50.0 + metres_north / 111120.0, window, radius, repeat,
                  text);
    return line;
}

std::vector<int32_t> fire(land& l, const land::radio_viewer& v) {
    std::vector<int32_t> fired;
    l.run_radio(v, &fired);
    return fired;
}

TEST(Radio, ReadsTwoLineRecords) {
    auto l = parsed("1.5 -2.25 10 350 0.5 30 250 60\r\nHello harbour\r\n4 5 6 7 8 9 10 11\nsplash.wav\n\n");
    ASSERT_EQ(l->radio_count(), 2);
    const float want[] = {1.5f, -2.25f, 10, 350, 0.5f, 30, 250, 60};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(l->radio[0].values[k], want[k]) << k;
    EXPECT_STREQ(l->radio[0].text, "Hello harbour");  // CRLF reads as LF
    EXPECT_STREQ(l->radio[1].text, "splash.wav");
    EXPECT_FLOAT_EQ(l->radio[1].values[rv::rv_repeat], 11.0f);
}

TEST(Radio, ReaderEdges) {
    // A last line without a line end keeps its last character.
    auto a = parsed("1 2 3 4 5 6 7 8\nx\n1 2 3 4 5 6 7 250");
    ASSERT_EQ(a->radio_count(), 1);  // the second record has no text: dropped
    a = parsed("1 2 3 4 5 6 7 250\nlast");
    ASSERT_EQ(a->radio_count(), 1);
    EXPECT_FLOAT_EQ(a->radio[0].values[rv::rv_repeat], 250.0f);
    EXPECT_STREQ(a->radio[0].text, "last");

    // A text stops at its first control character; the rest of its line is
    // skipped and the next record reads on.
    a = parsed(std::string("1 2 3 4 5 6 7 8\nab\tcd\n9 9 9 9 9 9 9 9\nok\n"));
    ASSERT_EQ(a->radio_count(), 2);
    EXPECT_STREQ(a->radio[0].text, "ab");
    EXPECT_FLOAT_EQ(a->radio[1].values[0], 9.0f);
    a = parsed(std::string("1 2 3 4 5 6 7 8\nab\0cd\nnext?\n", 27));
    EXPECT_STREQ(a->radio[0].text, "ab");

    // Values that do not scan stay 0.
    a = parsed("1 2 x 4\ntext\n");
    EXPECT_FLOAT_EQ(a->radio[0].values[1], 2.0f);
    EXPECT_FLOAT_EQ(a->radio[0].values[2], 0.0f);
    EXPECT_FLOAT_EQ(a->radio[0].values[3], 0.0f);

    // Oversize lines: the number line keeps its first 259 characters, the
    // text its first 255; the rest of each line is skipped.
    std::string big = "1 2 3 4 5 6 7 8" + std::string(400, ' ') + "99\n" + std::string(600, 'm') + "\n";
    a = parsed(big + "1 1 1 1 1 1 1 1\nsecond\n");
    ASSERT_EQ(a->radio_count(), 2);
    EXPECT_FLOAT_EQ(a->radio[0].values[7], 8.0f);
    EXPECT_EQ(std::strlen(a->radio[0].text), 255u);
    EXPECT_STREQ(a->radio[1].text, "second");

    // Records past 1024 are ignored.
    std::string many;
    for (int k = 0; k < 2000; ++k)
        many += std::to_string(k) + " 0 0 0 0 0 0 0\nr\n";
    a = parsed(many);
    ASSERT_EQ(a->radio_count(), land::max_radio_records);
    EXPECT_FLOAT_EQ(a->radio[1023].values[0], 1023.0f);
}

TEST(Radio, LoadsTheSceneryFile) {
    testing_support::temp_dir d;
    d.write("scenery/Bay/radio.txt", "0 0 0 360 -1 100 500 30\nWelcome\n");
    d.chdir_into();
    land l;
    std::strcpy(current_scenery, "Bay");
    l.load_radio();
    EXPECT_EQ(l.radio_count(), 1);
    std::strcpy(current_scenery, "Elsewhere");
    l.load_radio();
    EXPECT_EQ(l.radio_count(), 0);
    current_scenery[0] = '\0';
}

TEST(Radio, NestedZonesFireLargeFirst) {
    const std::string large = record(0, "0 360 -1 100", 1000, 30, "Large zone");
    const std::string small = record(0, "0 360 -1 100", 200, 30, "Small zone");
    auto l = parsed(large + small);
    EXPECT_EQ(fire(*l, viewer()), (std::vector<int32_t>{0, 1}));
    EXPECT_STREQ(message_text, "Small zone");
    l = parsed(small + large);
    EXPECT_EQ(fire(*l, viewer()), (std::vector<int32_t>{0}));
}

TEST(Radio, WindowsAreStrict) {
    struct row {
        float north;
        const char* window;
        float radius;
        bool fires;
    } rows[] = {
        {0, "0 360 -1 100", 100, true},
        {150, "0 360 -1 100", 200, true},
        {250, "0 360 -1 100", 200, false},  // outside the radius
        {0, "90 180 -1 100", 100, false},   // heading on the lower bound
        {0, "0 90 -1 100", 100, false},     // on the upper bound
        {0, "350 10 -1 100", 100, false},   // no wrap: never
        {0, "0 360 5 100", 100, false},     // speed on a bound
        {0, "0 360 0 5", 100, false},
        {0, "0 360 4.9 5.1", 100, true},
        {0, "0 360 -1 100", 0, false},      // radius 0 never fires
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.window) + " r " + std::to_string(r.radius) + " n " + std::to_string(r.north));
        auto l = parsed(record(r.north, r.window, r.radius, 30, "msg"));
        EXPECT_EQ(fire(*l, viewer()).size(), r.fires ? 1u : 0u);
    }
}

TEST(Radio, RepeatTimes) {
    // Repeat 0 fires on every check while the conditions hold.
    auto l = parsed(record(0, "0 360 -1 100", 100, 0, "again"));
    for (uint32_t t = 3000; t < 15000; t += 3000)
        EXPECT_EQ(fire(*l, viewer(t)).size(), 1u) << t;

    // A repeat of 30 s holds it for 30 s.
    l = parsed(record(0, "0 360 -1 100", 100, 30, "once"));
    EXPECT_EQ(fire(*l, viewer(1000)).size(), 1u);
    EXPECT_EQ(fire(*l, viewer(31000)).size(), 0u);
    EXPECT_EQ(fire(*l, viewer(31001)).size(), 1u);

    // A sound met without sound plays nothing but waits its repeat time.
    l = parsed(record(0, "0 360 -1 100", 100, 30, "bell.wav"));
    land::radio_viewer v = viewer(1000);
    v.sound = false;
    std::strcpy(message_text, "unchanged");
    EXPECT_EQ(fire(*l, v).size(), 1u);
    EXPECT_STREQ(message_text, "unchanged");
    v.sound = true;
    v.tick = 20000;
    EXPECT_EQ(fire(*l, v).size(), 0u);
}

}  // namespace
