// The telescope's and sextant's pure parts: the zoom knob's law and texts,
// the horizon view's tapes and readouts (recorded), GMT, the periscope's
// texts and the picture time and date formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/sights.h"
#include "platform/locale_time.h"

namespace {

// One drawn text: its box corners and its string. cx and cy give the box centre, which is where
// the tests check a label's position.
struct recorded_text {
    float x1, y1, x2, y2;
    std::string s;
    float cx() const { return (x1 + x2) / 2; }
    float cy() const { return (y1 + y2) / 2; }
};

// Records texts and counts lines and outlines instead of drawing them. The tests pass it to
// draw_horizon_parts or draw_periscope_parts and then look at what it collected.
class recording_sink final : public sight_sink {
public:
    std::vector<recorded_text> texts;
    int lines = 0, outlines = 0;
    void line(float, float, float, float) override { ++lines; }
    void text(float x1, float y1, float x2, float y2, const char* s) override { texts.push_back({x1, y1, x2, y2, s}); }
    void outline(float, float, float, float) override { ++outlines; }
    // Returns the first recorded text equal to s, or null if there is none. The pointer is into
    // texts, so it holds only while nothing more is recorded.
    const recorded_text* find(const std::string& s) const {
        for (const recorded_text& t : texts)
            if (t.s == s)
                return &t;
        return nullptr;
    }
};

// Each knob position goes to a field of view through telescope_fov and back through telescope_knob
// within 1e-5. The expected texts read fov0 / fov to one decimal: at knob 0.5 the field is 0.55,
// and 1 / 0.55 = 1.82 shows as X 1.8.
TEST(Sights, ZoomKnobLaw) {
    const float fov0 = 1.0f;
    char text[32];
    struct {
        float knob;
        const char* shown;
    } knobs[] = {{0.0f, "X 1.0"}, {0.5f, "X 1.8"}, {1.0f, "X 10.0"}};
    for (const auto& c : knobs) {
        const float fov = telescope_fov(c.knob, fov0);
        format_zoom(text, sizeof text, fov, fov0);
        EXPECT_STREQ(text, c.shown) << c.knob;
        EXPECT_NEAR(telescope_knob(fov, fov0), c.knob, 1e-5f);
    }
    EXPECT_NEAR(telescope_fov(0.5f, fov0), 0.55f, 1e-6f);
    // The zoom keys set 0.5 rad: the knob opens at 0.556 reading X 2.0.
    EXPECT_NEAR(telescope_knob(0.5f, fov0), 0.556f, 5e-4f);
    format_zoom(text, sizeof text, 0.5f, fov0);
    EXPECT_STREQ(text, "X 2.0");
    // Out of range: the knob stays on its scale.
    EXPECT_EQ(telescope_knob(2.0f, fov0), 0.0f);
    EXPECT_EQ(telescope_knob(0.01f, fov0), 1.0f);
    EXPECT_EQ(telescope_knob(NAN, fov0), 0.0f);
}

TEST(Sights, SextantKnobsFirstOpening) {
    char text[32];
    EXPECT_EQ(sextant_elevation(), 25.0f);
    EXPECT_NEAR(sextant_elevation() / sextant_max_elevation, 0.185f, 5e-4f);
    format_elevation_knob(text, sizeof text, sextant_elevation());
    EXPECT_STREQ(text, "E 25.0~");
    // The shade's top byte is 0x40 = 64, and 64 / 255 = 0.251, which the shade knob's text shows
    // as B 25%.
    EXPECT_EQ(sextant_shade(), 0x40000000u);
    format_shade_knob(text, sizeof text, static_cast<float>(sextant_shade() >> 24) / 255.0f);
    EXPECT_STREQ(text, "B 25%");
    format_shade_knob(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "B 100%");
    format_shade_knob(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "B 0%");
}

TEST(Sights, HeadingTape) {
    recording_sink sink;
    // With heading 5 and pitch 0, the labels sit 0.16 apart per 10 degrees, or 0.016 per degree.
    // So 000 stands 5 degrees left of centre: 5 × 0.016 = -0.08. North is labelled 000, never 360.
    draw_horizon_parts(sink, 5.0f, 0.0f, false, 0, 0);
    const struct {
        const char* label;
        float x;
    } marks[] = {{"350", -0.24f}, {"000", -0.08f}, {"010", 0.08f}};
    for (const auto& m : marks) {
        const recorded_text* t = sink.find(m.label);
        ASSERT_NE(t, nullptr) << m.label;
        EXPECT_NEAR(t->cx(), m.x, 1e-4f) << m.label;
        EXPECT_NEAR(t->cy(), 0.65f, 1e-4f);
    }
    ASSERT_NE(sink.find("005.0"), nullptr);
    EXPECT_EQ(sink.find("360"), nullptr);
    // The same tape for a heading many turns away, and none for NaN.
    recording_sink far;
    // The wider tolerance allows for float precision at a value near 360000, where neighbouring
    // floats are far apart.
    draw_horizon_parts(far, 5.0f + 360.0f * 1000.0f, 0.0f, false, 0, 0);
    const recorded_text* t = far.find("000");
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->cx(), -0.08f, 2e-3f);
    recording_sink nan_sink;
    draw_horizon_parts(nan_sink, NAN, NAN, false, 0, 0);
    EXPECT_TRUE(nan_sink.texts.empty());
    EXPECT_EQ(nan_sink.lines, 2);  // the cross-hair only
    recording_sink huge;
    draw_horizon_parts(huge, 1e30f, -1e30f, false, 0, 0);
    // An enormous heading and pitch must still give a bounded number of tick lines.
    EXPECT_LT(huge.lines, 40);
}

TEST(Sights, PitchTapeLookingDown) {
    recording_sink sink;
    // Looking down 30 degrees, the tape labels lower pitches further down the screen. The 40 mark
    // is 10 degrees under the readout at 0.016 per degree, so it sits at -0.16, the same scale as
    // the heading tape.
    draw_horizon_parts(sink, 0.0f, -30.0f, false, 0, 0);
    ASSERT_NE(sink.find("- 030.0"), nullptr);
    const recorded_text* forty = sink.find("40");
    const recorded_text* fifty = sink.find("50");
    ASSERT_NE(forty, nullptr);
    ASSERT_NE(fifty, nullptr);
    EXPECT_LT(forty->cy(), 0.0f);
    EXPECT_LT(fifty->cy(), forty->cy());
    EXPECT_NEAR(forty->cy(), -0.16f, 1e-4f);
    recording_sink up;
    draw_horizon_parts(up, 0.0f, 12.5f, false, 0, 0);
    EXPECT_NE(up.find("+ 012.5"), nullptr);
}

TEST(Sights, SextantReadoutsAndGmt) {
    // gmt_hours subtracts one hour per 15 of its second argument and wraps into the day. For
    // example, 0.5 - 1 gives 23.5, and 23.5 + 1 gives 0.5.
    EXPECT_NEAR(gmt_hours(12.0f, 15.0f), 11.0f, 1e-6f);
    EXPECT_NEAR(gmt_hours(0.5f, 15.0f), 23.5f, 1e-6f);
    EXPECT_NEAR(gmt_hours(23.5f, -15.0f), 0.5f, 1e-5f);
    recording_sink sink;
    // With readouts on, each value appears twice, once as degrees or hours:minutes:seconds and
    // once as a decimal.
    draw_horizon_parts(sink, 0.0f, 0.0f, true, 135.0f, gmt_hours(12.0f, 15.0f));
    EXPECT_NE(sink.find("Elevation 135:00:00 ~"), nullptr);
    EXPECT_NE(sink.find("Elevation  135.0000~"), nullptr);
    EXPECT_NE(sink.find("Time 11:00:00 GMT"), nullptr);
    EXPECT_NE(sink.find("Time 11.0000 GMT"), nullptr);
    recording_sink half;
    draw_horizon_parts(half, 0.0f, 0.0f, true, 30.5f, 0);
    EXPECT_NE(half.find("Elevation 30:30:00 ~"), nullptr);
    recording_sink plain;
    draw_horizon_parts(plain, 0.0f, 0.0f, false, 30.5f, 0);
    for (const recorded_text& t : plain.texts)
        EXPECT_EQ(t.s.find("Elevation"), std::string::npos);
}

TEST(Sights, PeriscopeTexts) {
    sight_world::periscope_values v;
    v.roll = -3.7f;
    v.pitch = 2.2f;
    v.heading = 7.9f;
    v.tilt = 10.0f;
    v.speed_knots = 4.26f;
    v.depth = 5.25f;
    v.altitude = 12.0f;
    // 0.0412 degrees is 2.472 minutes, that is 2 minutes and 28 seconds, so the expected text is
    // 43:02:28. The heading 7.9 is expected as 007, speed 4.26 as 4.3 and depth 5.25 as 05.2.
    v.latitude_chart = -43.0412;  // north
    v.longitude = 5.5;
    recording_sink sink;
    draw_periscope_parts(sink, v, "13 : 05 : 09", "26 - 12 - 12");
    for (const char* s : {"ROLL", "PITCH", "DEPTH", "HEAD", "SPEED", "TILT", "ALTIT", "-3", "2", "007", "10", "4.3",
                          "05.2", "12.0", "13 : 05 : 09", "26 - 12 - 12", "43:02:28 N", "05:30:00 E"})
        EXPECT_NE(sink.find(s), nullptr) << s;
    // A positive chart latitude reads S, and a negative longitude reads W.
    v.latitude_chart = 12.5;
    v.longitude = -0.25;
    recording_sink south;
    draw_periscope_parts(south, v, "", "");
    EXPECT_NE(south.find("12:30:00 S"), nullptr);
    EXPECT_NE(south.find("00:15:00 W"), nullptr);
}

TEST(Sights, PictureTimeAndDate) {
    char out[40];
    // Quoted parts are copied literally. HH pads the 24-hour clock, h gives the 12-hour clock
    // unpadded, tt gives AM or PM, and hour 0 shows as 12 under hh.
    plat::format_picture_time(13, 5, 9, "HH' : 'mm' : 'ss", out, sizeof out);
    EXPECT_STREQ(out, "13 : 05 : 09");
    plat::format_picture_time(13, 5, 9, "h:mm tt", out, sizeof out);
    EXPECT_STREQ(out, "1:05 PM");
    plat::format_picture_time(0, 0, 0, "hh", out, sizeof out);
    EXPECT_STREQ(out, "12");
    plat::format_picture_date(2026, 12, 3, "yy - MM - dd", out, sizeof out);
    EXPECT_STREQ(out, "26 - 12 - 03");
    plat::format_picture_date(2026, 1, 3, "yyyy/M/d", out, sizeof out);
    EXPECT_STREQ(out, "2026/1/3");
    char small[6];
    // A five-byte room keeps five characters plus the terminator, and the function returns the
    // length written.
    EXPECT_EQ(plat::format_picture_date(2026, 12, 3, "yy - MM - dd", small, sizeof small), 5u);
    EXPECT_STREQ(small, "26 - ");
    // An unclosed quote ends the picture.
    plat::format_picture_time(1, 2, 3, "HH'h", out, sizeof out);
    EXPECT_STREQ(out, "01h");
}

}  // namespace
