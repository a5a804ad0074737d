// The radar's tables, keys and knob, its per-frame update with the render
// throttle, the screen geometry and the acquired target's data column,
// against a small world (no device).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gui/window.h"
#include "tests/instruments/gps_fixture.h"
#include "tests/instruments/radar_fixture.h"

using radar_test::fake_boat;
using radar_test::radar_fixture;

namespace {

constexpr float pi = 3.14159265f;

std::string line(int32_t boat, int32_t row) {
    char lines[radar_data_lines][radar_line_size] = {};
    if (!radar_target_texts(boat, lines))
        return "(none)";
    return lines[row];
}

// The window built by its handler (its knob carries the caption).
struct built_window {
    gui_window w;
    built_window() {
        w.handler = radar_dialog;
        radar_dialog(&w, msg_build);
    }
    gui_rect* knob() { return w.find_rect_by_kind(kind_knob); }
    std::string caption() { return knob() && knob()->text ? knob()->text : "(none)"; }
    void press(const char* text) {
        gui_rect* r = nullptr;
        for (int32_t i = 1; i <= w.rect_count; ++i)
            if (gui_rect* c = w.rect_at(i); c->kind == kind_picture_button && c->text && std::strcmp(c->text, text) == 0)
                r = c;
        ASSERT_NE(r, nullptr) << text;
        // A click as the toolkit sends it: a toggle flips first.
        if (r->flag(flag_latches))
            r->set_flag(flag_on, !r->flag(flag_on));
        w.clicked_rect_number = w.rect_number(r);
        radar_dialog(&w, msg_click);
        w.clicked_rect_number = 0;
    }
    void turn(float v) {
        gui_rect* k = knob();
        ASSERT_NE(k, nullptr);
        k->position_x = v;
        w.clicked_rect_number = w.rect_number(k);
        radar_dialog(&w, msg_drag);
        w.clicked_rect_number = 0;
    }
};

}  // namespace

TEST_F(radar_fixture, TheWindowHasItsScreenTwelveKeysAndTheKnob) {
    radar_state.ebl_on = radar_state.vrm_on = radar_state.mob_on = 1;
    radar_state.knob_mode = radar_knob_track;
    radar_state.acquired = 2;
    built_window b;
    EXPECT_EQ(radar_state.ebl_on + radar_state.vrm_on + radar_state.mob_on, 0);
    EXPECT_EQ(radar_state.knob_mode, radar_knob_zoom);
    EXPECT_EQ(radar_state.acquired, 0);
    int keys = 0, toggles = 0;
    for (int32_t i = 1; i <= b.w.rect_count; ++i)
        if (gui_rect* r = b.w.rect_at(i); r->kind == kind_picture_button) {
            ++keys;
            toggles += r->flag(flag_latches) ? 1 : 0;
        }
    EXPECT_EQ(keys, 12);
    EXPECT_EQ(toggles, 3);  // EBL, VRM, MOB
    EXPECT_EQ(b.caption(), "Zoom");
    EXPECT_TRUE(b.w.custom_draw);
    gui_rect* cap = b.w.find_rect_by_kind(kind_caption);
    ASSERT_TRUE(cap && cap->text);
    EXPECT_STREQ(cap->text, "RADAR 70");
}

TEST_F(radar_fixture, ZoomKeysStopAtTheTableEndsAndUndoAKnobZoom) {
    built_window b;
    EXPECT_FLOAT_EQ(radar_state.range, 1.0f);
    EXPECT_FLOAT_EQ(radar_state.ring_spacing, 0.2f);
    b.turn(0.5f);
    EXPECT_FLOAT_EQ(radar_state.range, 0.5f);
    EXPECT_FLOAT_EQ(radar_state.ring_spacing, 0.2f);  // rings stay
    b.turn(1.0f);
    EXPECT_FLOAT_EQ(radar_state.range, 0.2f);  // at most five times in
    b.press("Z IN");
    EXPECT_EQ(radar_state.range_index, 3);
    EXPECT_FLOAT_EQ(radar_state.range, 0.8f);
    b.turn(0.5f);
    b.press("Z OUT");
    EXPECT_FLOAT_EQ(radar_state.range, 1.0f);  // either key undoes the knob
    for (int i = 0; i < 8; ++i)
        b.press("Z IN");
    EXPECT_EQ(radar_state.range_index, 0);
    EXPECT_FLOAT_EQ(radar_state.range, 0.1f);
    EXPECT_FLOAT_EQ(radar_state.ring_spacing, 0.02f);
    for (int i = 0; i < 12; ++i)
        b.press("Z OUT");
    EXPECT_EQ(radar_state.range_index, 9);
    EXPECT_FLOAT_EQ(radar_state.range, 20.0f);
    EXPECT_FLOAT_EQ(radar_state.ring_spacing, 5.0f);
}

TEST_F(radar_fixture, FourModePressesReturnToNorthUpCentred) {
    built_window b;
    int32_t modes[4] = {};
    for (int32_t& m : modes) {
        b.press("^");
        b.press(">");
        b.press("MODE");
        EXPECT_EQ(radar_state.offset_x, 0.0f);
        EXPECT_EQ(radar_state.offset_z, 0.0f);
        m = radar_state.mode;
    }
    EXPECT_EQ(modes[0], radar_head_up);
    EXPECT_EQ(modes[1], radar_course_up);
    EXPECT_EQ(modes[2], radar_true_motion);
    EXPECT_EQ(modes[3], radar_north_up);
    b.press("v");
    b.press("CTR");
    EXPECT_EQ(radar_state.offset_x, 0.0f);
    EXPECT_EQ(radar_state.offset_z, 0.0f);
}

TEST_F(radar_fixture, PanKeysStepATenthOfTheRangeAlongTheScreen) {
    built_window b;
    b.press("^");  // North Up: north
    EXPECT_NEAR(radar_state.offset_x, 0.0f, 0.01f);
    EXPECT_NEAR(radar_state.offset_z, 185.2f, 0.01f);
    // The screen centre's world point moved that far: it shows 10 % of the
    // range above the old centre.
    float x = 0, y = 0;
    screen_point(radar_state, 0, -185.2f, &x, &y);  // the own position
    EXPECT_NEAR(y, radar_state.centre_y - 0.1f * (radar_state.y2 - radar_state.y1) / 2, 1e-4f);
    b.press("CTR");
    // Head Up on an eastward heading: up the screen is east, left is north.
    radar_state.rotation = pi / 2;
    b.press("^");
    EXPECT_NEAR(radar_state.offset_x, 185.2f, 0.01f);
    EXPECT_NEAR(radar_state.offset_z, 0.0f, 0.01f);
    b.press("CTR");
    b.press("<");
    EXPECT_NEAR(radar_state.offset_z, 185.2f, 0.01f);
    b.press("CTR");
    b.press("v");
    b.press(">");
    EXPECT_NEAR(radar_state.offset_x, -185.2f, 0.01f);
    EXPECT_NEAR(radar_state.offset_z, -185.2f, 0.01f);
}

TEST_F(radar_fixture, AcquireCyclesThroughTheBoatsAndClampsAfterRemovals) {
    built_window b;
    for (int i = 0; i < 3; ++i)
        add_boat_at(0.0f, 500.0f * (i + 1));
    int32_t seq[5] = {};
    for (int32_t& v : seq) {
        b.press("ACQ");
        v = radar_state.acquired;
    }
    EXPECT_EQ(seq[0], 1);
    EXPECT_EQ(seq[1], 2);
    EXPECT_EQ(seq[2], 3);
    EXPECT_EQ(seq[3], 0);
    EXPECT_EQ(seq[4], 1);
    EXPECT_EQ(radar_state.knob_mode, radar_knob_track);
    EXPECT_EQ(b.caption(), "Track");
    // Boat 3 acquired, then two boats leave: the next press starts over.
    b.press("ACQ");
    b.press("ACQ");
    ASSERT_EQ(radar_state.acquired, 3);
    world.boats.resize(1);
    b.press("ACQ");
    EXPECT_EQ(radar_state.acquired, 1);
    EXPECT_EQ(radar_clamp_target(3, 1), 0);
    EXPECT_EQ(radar_clamp_target(-2, 5), 0);
    EXPECT_EQ(radar_clamp_target(5, 5), 5);
    // Without boats ACQ stays at 0.
    world.boats.clear();
    b.press("ACQ");
    EXPECT_EQ(radar_state.acquired, 0);
}

TEST_F(radar_fixture, KnobCaptionFollowsEblAndVrmAndTheKnobSetsThem) {
    built_window b;
    b.press("EBL");
    EXPECT_EQ(radar_state.ebl_on, 1);
    EXPECT_EQ(b.caption(), "EBL");
    b.turn(0.25f);
    EXPECT_NEAR(radar_state.ebl_bearing, pi / 2, 1e-5f);
    b.press("VRM");
    EXPECT_EQ(radar_state.vrm_on, 1);
    EXPECT_EQ(b.caption(), "VRM");
    b.turn(0.5f);
    EXPECT_FLOAT_EQ(radar_state.vrm_radius, 0.5f);
    EXPECT_FLOAT_EQ(radar_state.range, 1.0f);  // not a zoom
    b.press("VRM");
    EXPECT_EQ(radar_state.vrm_on, 0);
    EXPECT_EQ(radar_state.ebl_on, 1);
    EXPECT_EQ(b.caption(), "Zoom");  // whatever the EBL
    b.press("EBL");
    EXPECT_EQ(radar_state.ebl_on, 0);
    EXPECT_EQ(b.caption(), "Zoom");
    // MOB keeps the position where it was pressed.
    b.press("MOB");
    EXPECT_EQ(radar_state.mob_on, 1);
    EXPECT_EQ(radar_state.mob_x, gps_state.x);
    EXPECT_EQ(radar_state.mob_z, gps_state.z);
    b.press("MOB");
    EXPECT_EQ(radar_state.mob_on, 0);
}

TEST_F(radar_fixture, DataColumnOfTheAcquiredBoat) {
    built_window b;
    fake_boat& boat = add_boat_at(135.0f * pi / 180.0f, 1852.0f);
    boat.heading = -pi / 2;  // west
    boat.speed = 5.0f;
    boat.name = "Tern";
    b.press("ACQ");
    b.turn(0.5f);  // track time
    EXPECT_FLOAT_EQ(radar_state.track_time, 900.0f);
    EXPECT_EQ(line(0, 0), "1. Tern");
    EXPECT_EQ(line(0, 1), "RNG 1.0 nm");
    EXPECT_EQ(line(0, 2), "BRG 135~");
    EXPECT_EQ(line(0, 3), "CSE 270~");
    EXPECT_EQ(line(0, 4), "SPD 9.7 kt");
    EXPECT_EQ(line(0, 5), "TRK 15 mn");
    EXPECT_EQ(line(0, 6), "CPA --- m");
    EXPECT_EQ(line(0, 7), "TCPA --- sc");
    world.boats[0].closing = true;
    world.boats[0].cpa = 12.7f;
    world.boats[0].tcpa = 300.9f;
    EXPECT_EQ(line(0, 6), "CPA 12 m");
    EXPECT_EQ(line(0, 7), "TCPA 300 sc");
    EXPECT_EQ(line(1, 0), "(none)");
    EXPECT_EQ(line(-1, 0), "(none)");
}

TEST_F(radar_fixture, TrackLengthFollowsTimeAndSpeed) {
    EXPECT_EQ(radar_track_points(300.0f, 0.0f, 100.0f, 500), 0);  // standing: no track
    EXPECT_EQ(radar_track_points(300.0f, 5.0f, 100.0f, 500), 150);
    EXPECT_EQ(radar_track_points(300.0f, 5.0f, 100.0f, 40), 40);
    EXPECT_EQ(radar_track_points(300.0f, -5.0f, 100.0f, 40), 0);
    EXPECT_EQ(radar_track_points(300.0f, NAN, 100.0f, 40), 0);
    EXPECT_EQ(radar_track_points(300.0f, 5.0f, 0.0f, 40), 0);
    EXPECT_EQ(radar_track_points(1e30f, 5.0f, 100.0f, 40), 40);
}

TEST_F(radar_fixture, ScreenPointsTurnWithTheDisplay) {
    radar_state.range = 2.0f;
    const float k = (radar_state.y2 - radar_state.y1) / 2 / (2.0f * 1852.0f);
    float x = 0, y = 0;
    screen_point(radar_state, 0, 1852.0f, &x, &y);  // 1 nm north
    EXPECT_NEAR(x, radar_state.centre_x, 1e-5f);
    EXPECT_NEAR(y, radar_state.centre_y + 1852.0f * k, 1e-5f);
    radar_state.rotation = pi / 2;  // heading east, Head Up
    screen_point(radar_state, 0, 1852.0f, &x, &y);
    EXPECT_LT(x, radar_state.centre_x - 0.2f);  // north to the left
    EXPECT_NEAR(y, radar_state.centre_y, 1e-5f);
    screen_point(radar_state, -1852.0f, 0, &x, &y);  // astern
    EXPECT_LT(y, radar_state.centre_y - 0.2f);
    EXPECT_NEAR(x, radar_state.centre_x, 1e-5f);
}

TEST_F(radar_fixture, RotationByMode) {
    gps_state.heading = 1.0f;
    gps_state.bearing = 2.0f;
    radar_state.drawn = 1;
    radar_state.mode = radar_head_up;
    radar_update();
    EXPECT_FLOAT_EQ(radar_state.rotation, 1.0f);
    radar_state.drawn = 1;
    radar_state.mode = radar_course_up;
    radar_update();
    EXPECT_FLOAT_EQ(radar_state.rotation, 0.0f);  // no target
    gps_state.next_waypoint = 2;
    radar_state.drawn = 1;
    radar_update();
    EXPECT_FLOAT_EQ(radar_state.rotation, 2.0f);
    radar_state.drawn = 1;
    radar_state.mode = radar_north_up;
    radar_update();
    EXPECT_FLOAT_EQ(radar_state.rotation, 0.0f);
}

TEST_F(radar_fixture, TrueMotionKeepsTheCentreInTheWorld) {
    built_window b;
    radar_state.drawn = 1;
    radar_update();  // the last update, here
    // Far from where the GPS stood at the radar's last update: True Motion
    // starts with the centre on the own position all the same.
    place_own(5000.0f, -3000.0f, 0.3f);
    for (int i = 0; i < 3; ++i)
        b.press("MODE");
    ASSERT_EQ(radar_state.mode, radar_true_motion);
    radar_state.drawn = 1;
    radar_update();
    EXPECT_EQ(radar_state.offset_x, 0.0f);
    EXPECT_EQ(radar_state.offset_z, 0.0f);
    const float centre_x = gps_state.x + radar_state.offset_x, centre_z = gps_state.z + radar_state.offset_z;
    for (int i = 0; i < 10; ++i) {
        place_own(5000.0f + 30.0f * (i + 1), -3000.0f + 10.0f * (i + 1), 0.3f);
        radar_state.drawn = 1;
        radar_update();
    }
    EXPECT_NEAR(gps_state.x + radar_state.offset_x, centre_x, 0.05f);
    EXPECT_NEAR(gps_state.z + radar_state.offset_z, centre_z, 0.05f);
    EXPECT_NEAR(radar_state.offset_x, -300.0f, 0.05f);
    EXPECT_NEAR(radar_state.offset_z, -100.0f, 0.05f);
    EXPECT_FLOAT_EQ(radar_state.rotation, 0.0f);
}

TEST_F(radar_fixture, RendersOnlyWhenDrawnAndThenEveryQuarterSecondOrOnAChange) {
    // Not drawn: never, however long.
    for (int i = 0; i < 10; ++i) {
        tick_ms += 1000;
        radar_update();
    }
    EXPECT_EQ(world.renders, 0);
    // Drawn: the first update renders around the own position.
    radar_state.drawn = 1;
    radar_update();
    ASSERT_EQ(world.renders, 1);
    EXPECT_EQ(radar_state.drawn, 0);
    const float w = radar_state.x2 - radar_state.x1;
    const float kx = w * 0.5f / 1852.0f;
    EXPECT_FLOAT_EQ(world.last_render[0], 0.0f);
    EXPECT_FLOAT_EQ(world.last_render[1], 0.0f);
    EXPECT_NEAR(world.last_render[2], (w + 0.5f) * 0.5f / kx, 0.01f);
    const uint32_t start = tick_ms;
    // Drawn every frame: nothing new until 250 ms have passed.
    for (uint32_t t = 16; t <= 250; t += 16) {
        tick_ms = start + t;
        radar_state.drawn = 1;
        radar_update();
    }
    EXPECT_EQ(world.renders, 1);
    tick_ms = start + 251;
    radar_update();
    EXPECT_EQ(world.renders, 2);
    // A range change renders at once.
    radar_state.drawn = 1;
    tick_ms += 10;
    radar_update();
    EXPECT_EQ(world.renders, 2);
    radar_state.range = 2.0f;
    radar_state.drawn = 1;
    radar_update();
    EXPECT_EQ(world.renders, 3);
    // So does a move of the centre by more than 0.05 screen units (but not
    // by less).
    const float k2 = w * 0.5f / (2.0f * 1852.0f);
    place_own(0.04f / k2, 0, 0);
    radar_state.drawn = 1;
    radar_update();
    EXPECT_EQ(world.renders, 3);
    place_own(0.06f / k2, 0, 0);
    radar_state.drawn = 1;
    radar_update();
    EXPECT_EQ(world.renders, 4);
    EXPECT_NEAR(world.last_render[0], 0.06f / k2, 0.01f);
    // The panned centre is rendered.
    radar_state.offset_z = 1000.0f;
    radar_state.drawn = 1;
    radar_update();
    EXPECT_EQ(world.renders, 5);
    EXPECT_NEAR(world.last_render[1], 1000.0f, 0.01f);
    // Without a world nothing happens.
    radar_link = nullptr;
    radar_state.drawn = 1;
    tick_ms += 1000;
    radar_update();
    EXPECT_EQ(world.renders, 5);
}

// The GPS reads the frame it follows (the own boat's body) only while it
// updates, and the radar draws from the position the GPS last saw. A boat
// that goes after the update (a peer's boat list or removal, the join's
// reset, a new cruise; while frozen the GPS does not update at all) leaves
// the radar nothing to read: its texts and its top view stay where the own
// boat was last seen.
TEST_F(radar_fixture, TheOwnBoatGoneAfterTheGpsUpdateLeavesItsLastPosition) {
    struct boat_gps : gps_test::fake_world {
        frame* boat_body = nullptr;
        void own_position(float* x, float* y, float* z, frame** f) override {
            gps_test::fake_world::own_position(x, y, z, f);
            *f = boat_body;
        }
    } gps;
    gps.set_position(600.0f, 0.0f, -800.0f, 0.0f);
    gps.boat_body = new frame;
    gps.boat_body->set_position(600.0f, 0.0f, -800.0f);
    gps_link = &gps;
    update_gps();
    gps_link = nullptr;
    // The boat goes with its frames.
    delete gps.boat_body;
    gps.boat_body = nullptr;
    // A target 1 nm east of where the own boat was.
    fake_boat target;
    target.x = 600.0f + 1852.0f;
    target.z = -800.0f;
    world.boats.push_back(target);
    EXPECT_EQ(line(0, 1), "RNG 1.0 nm");
    EXPECT_EQ(line(0, 2), "BRG 090~");
    // The top view renders around the same place.
    radar_state.drawn = 1;
    tick_ms += 1000;
    radar_update();
    ASSERT_EQ(world.renders, 1);
    EXPECT_FLOAT_EQ(world.last_render[0], 600.0f);
    EXPECT_FLOAT_EQ(world.last_render[1], -800.0f);
}
