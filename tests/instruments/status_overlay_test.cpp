// The status overlay's pure parts: where a label lands (on the projected
// point, none behind the camera or in the near cut), the label texts and
// the state boxes' row and column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/status_overlay.h"

namespace {

// A camera at the origin looking along +z, 1 rad high, the view's aspect.
mat4 camera_matrix(float aspect) {
    return mat4_look_at_lh({0, 0, 0}, {0, 0, 1}, {0, 1, 0}) * mat4_perspective_fov_lh(1.0f, aspect, 1.0f, 100000.0f);
}

TEST(StatusOverlay, LabelsLandOnTheProjectedPoint) {
    struct {
        int width, height;
    } views[] = {{640, 480}, {1280, 720}};
    for (const auto& v : views) {
        const float w = v.width / 640.0f, h = v.height / 480.0f;
        const mat4 m = camera_matrix(static_cast<float>(v.width) / v.height);
        // 500 m ahead, 40 m to the right and 10 m up: its pixel by the
        // camera's own angles.
        const vec3 p{40, 10, 500};
        float x = 0, y = 0;
        ASSERT_TRUE(overlay_project(m, p, w, h, &x, &y));
        const float t = std::tan(0.5f);
        const float px = v.width / 2.0f * (1 + 40.0f / 500.0f / (t * v.width / v.height));
        const float py = v.height / 2.0f * (1 - 10.0f / 500.0f / t);
        // GUI units to pixels: -w..w across the width, h at the top.
        const float gx = (x / w + 1) * v.width / 2.0f, gy = (1 - y / h) * v.height / 2.0f;
        EXPECT_NEAR(gx, px, 1.0f) << v.width;
        EXPECT_NEAR(gy, py, 1.0f) << v.width;
        // Astern, level with the eye and just in front of it: no label.
        EXPECT_FALSE(overlay_project(m, {0, 0, -500}, w, h, &x, &y));
        EXPECT_FALSE(overlay_project(m, {5, 0, 0}, w, h, &x, &y));
        EXPECT_FALSE(overlay_project(m, {0, 0, 2.0f}, w, h, &x, &y));
        EXPECT_TRUE(overlay_project(m, {0, 0, 3.0f}, w, h, &x, &y));
        EXPECT_FALSE(overlay_project(m, {NAN, 0, 500}, w, h, &x, &y));
    }
}

TEST(StatusOverlay, LabelTexts) {
    overlay_boat b;
    std::strcpy(b.name, "Demo");
    b.distance = 1852.0f * 1.5f;
    char out[overlay_label_size];
    format_boat_label(out, sizeof out, b, false);
    EXPECT_STREQ(out, "Demo\n1.50 nm");
    // In a session a boat of this computer has a blank owner.
    format_boat_label(out, sizeof out, b, true);
    EXPECT_STREQ(out, "Demo \n1.50 nm");
    std::strcpy(b.owner, "Anna");
    format_boat_label(out, sizeof out, b, true);
    EXPECT_STREQ(out, "Demo Anna\n1.50 nm");
    // Full name fields without terminators stop at their ends.
    std::memset(b.name, 'N', sizeof b.name);
    std::memset(b.owner, 'O', sizeof b.owner);
    format_boat_label(out, sizeof out, b, true);
    EXPECT_EQ(std::string(out), std::string(40, 'N') + " " + std::string(40, 'O') + "\n1.50 nm");
    const char* wanted[] = {"Wpt A\n0.00 nm", "Wpt B\n1.00 nm", "Wpt C\n2.00 nm"};
    for (int i = 0; i < 3; ++i) {
        format_waypoint_label(out, sizeof out, i, 1852.0f * i);
        EXPECT_STREQ(out, wanted[i]);
    }
}

std::vector<std::string> words(const overlay_states& s, bool joystick, std::vector<overlay_box>* boxes = nullptr) {
    overlay_box b[overlay_max_boxes];
    const int32_t n = layout_state_boxes(s, joystick, 1.0f, 1.0f, b, overlay_max_boxes);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
        out.emplace_back(b[i].word);
        if (boxes)
            boxes->push_back(b[i]);
    }
    return out;
}

TEST(StatusOverlay, StateBoxes) {
    using v = std::vector<std::string>;
    overlay_states s;
    // Auto pilot, sinking, joystick off: the corner, one to its left, under it.
    s.auto_pilot = 1;
    s.submerged = 1;
    std::vector<overlay_box> b;
    EXPECT_EQ(words(s, false, &b), (v{"Auto Pilot", "Sinking", "Joystick"}));
    ASSERT_EQ(b.size(), 3u);
    EXPECT_FLOAT_EQ(b[0].x1, 0.75f);
    EXPECT_FLOAT_EQ(b[0].x2, 0.98f);
    EXPECT_FLOAT_EQ(b[0].y1, 0.92f);
    EXPECT_FLOAT_EQ(b[0].y2, 0.98f);
    EXPECT_FLOAT_EQ(b[1].x1, 0.5f);
    EXPECT_FLOAT_EQ(b[1].y1, 0.92f);
    EXPECT_FLOAT_EQ(b[2].x1, 0.5f);
    EXPECT_FLOAT_EQ(b[2].y1, 0.84f);
    // A diving boat under water is not sinking.
    s.diving = 1;
    EXPECT_EQ(words(s, true), (v{"Auto Pilot"}));
    // Docked and anchored: only docked.
    overlay_states d;
    d.docked = 1;
    d.anchored = 1;
    EXPECT_EQ(words(d, true), (v{"Docked"}));
    d.docked = 0;
    EXPECT_EQ(words(d, true), (v{"Anchored"}));
    // Auto sail on a motor boat: nothing; on a sailboat: the box.
    overlay_states m;
    m.auto_sail = 1;
    EXPECT_EQ(words(m, true), v{});
    m.sailboat = 1;
    EXPECT_EQ(words(m, true), (v{"Auto Sail"}));
    // Fresh settings (joystick steering off), nothing else: "Joystick" in the corner.
    overlay_states fresh;
    fresh.auto_pilot = 0;
    b.clear();
    EXPECT_EQ(words(fresh, false, &b), (v{"Joystick"}));
    EXPECT_FLOAT_EQ(b[0].x1, 0.75f);
    EXPECT_FLOAT_EQ(b[0].y2, 0.98f);
    // Every word at once; the capacity is respected.
    overlay_states all;
    all.auto_pilot = all.auto_sail = all.sailboat = all.docked = all.anchored = all.capsized = all.submerged =
        all.guest = 1;
    EXPECT_EQ(words(all, false), (v{"Auto Pilot", "Auto Sail", "Docked", "Capsized", "Sinking", "Guest", "Joystick"}));
    overlay_box two[2];
    EXPECT_EQ(layout_state_boxes(all, false, 1, 1, two, 2), 2);
}

}  // namespace
