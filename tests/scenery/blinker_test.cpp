// Beacon files and the blinker: the editor's files read back, surplus counts
// skipped in step, sector colours by bearing, blink timing and the mount.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/clock.h"
#include "core/log.h"
#include "graphics/mesh.h"
#include "platform/text.h"
#include "scenery/blinker.h"
#include "scenery/land.h"
#include "tests/scenery/fixtures.h"
#include "tests/support/temp_dir.h"
#include "world/floater.h"

using testing_support::temp_dir;

namespace {

constexpr float two_pi = 6.2831855f;

std::string read_fixture(const char* name) {
    std::ifstream f(std::string(QX_SOURCE_DIR) + "/tests/lightplot/fixtures/beacons/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(BeaconDef, ReadsTheEditorsFiles) {
    beacon_def d;
    std::string error;
    // The editor's own layout: CR LF, blanks around numbers, the empty line,
    // the mount in the kept lines.
    ASSERT_TRUE(parse_beacon_def(read_fixture("blink1.def"), d, error)) << error;
    ASSERT_EQ(d.step_count, 3);
    EXPECT_FLOAT_EQ(d.end_times[0], 1.0f);
    EXPECT_FLOAT_EQ(d.end_times[1], 1.5f);
    EXPECT_FLOAT_EQ(d.end_times[2], 4.0f);
    EXPECT_EQ(d.on_flags[0], 1);
    EXPECT_EQ(d.on_flags[1], 0);
    ASSERT_EQ(d.sector_count, 2);
    EXPECT_FLOAT_EQ(d.sectors[1][0], 3.141593f);
    EXPECT_FLOAT_EQ(d.sectors[1][2], 255.0f);
    ASSERT_TRUE(d.has_mount);
    EXPECT_STREQ(d.mount_name, "tower");
    EXPECT_FLOAT_EQ(d.mount[7], 5.5f);
    // Hand-written spacing: commas and tabs, no empty line.
    ASSERT_TRUE(parse_beacon_def(read_fixture("Blink_Harbour.DEF"), d, error)) << error;
    EXPECT_EQ(d.step_count, 2);
    EXPECT_FLOAT_EQ(d.end_times[0], 0.5f);
    EXPECT_FLOAT_EQ(d.end_times[1], 2.25f);
    EXPECT_EQ(d.sector_count, 1);
    EXPECT_FLOAT_EQ(d.sectors[0][3], 255.0f);
    EXPECT_FALSE(d.has_mount);
    // The print form's numbers.
    ASSERT_TRUE(parse_beacon_def(" 2 \r\n .5  1 \r\n 1E+01  0 \r\n\r\n 1 \r\n-.5  1  2  3 \r\n 0 \r\n", d, error)) << error;
    EXPECT_FLOAT_EQ(d.end_times[0], 0.5f);
    EXPECT_FLOAT_EQ(d.end_times[1], 10.0f);
    EXPECT_FLOAT_EQ(d.sectors[0][0], -0.5f);
    // A malformed pattern is refused.
    EXPECT_FALSE(parse_beacon_def(read_fixture("blink_bad.def"), d, error));
    EXPECT_FALSE(parse_beacon_def("", d, error));
    EXPECT_FALSE(parse_beacon_def("3\r\n1 1\r\n", d, error));
}

TEST(BeaconDef, SurplusStepsAndSectorsAreSkippedInStep) {
    std::string text = "40\r\n";
    for (int i = 1; i <= 40; ++i)
        text += std::to_string(i) + " " + std::to_string(i % 2) + "\r\n";
    text += "\r\n35\r\n";
    for (int i = 0; i < 35; ++i)
        text += std::to_string(i * 0.1) + " " + std::to_string(i) + " 7 8\r\n";
    text += "1\r\nFloatBuoy 1 2 3 4 5 6 7 8 9 10 11 12\r\n";
    beacon_def d;
    std::string error;
    ASSERT_TRUE(parse_beacon_def(text, d, error)) << error;
    EXPECT_EQ(d.step_count, 31);
    EXPECT_FLOAT_EQ(d.end_times[30], 31.0f);
    EXPECT_EQ(d.sector_count, 30);
    EXPECT_FLOAT_EQ(d.sectors[0][1], 0.0f);
    EXPECT_FLOAT_EQ(d.sectors[29][1], 29.0f);
    EXPECT_FLOAT_EQ(d.sectors[29][2], 7.0f);
    ASSERT_TRUE(d.has_mount);
    EXPECT_STREQ(d.mount_name, "FloatBuoy");
    EXPECT_FLOAT_EQ(d.mount[11], 12.0f);
    // A count of 0 or below keeps the default pattern; a path as mount name
    // is no mount.
    ASSERT_TRUE(parse_beacon_def("-3\r\n\r\n0\r\n1\r\n../x 0 0 0 0 0 0 0 0 0 0 0 0\r\n", d, error)) << error;
    EXPECT_EQ(d.step_count, 0);
    EXPECT_EQ(d.sector_count, 0);
    EXPECT_FALSE(d.has_mount);
}

beacon_def two_rows(float b1, float b2) {
    beacon_def d;
    d.sector_count = 2;
    d.sectors[0][0] = b1;
    d.sectors[0][1] = 255;  // red
    d.sectors[1][0] = b2;
    d.sectors[1][2] = 255;  // green
    return d;
}

TEST(Blinker, SectorColoursByBearing) {
    blinker b;
    b.apply_def(two_rows(1.0f, 3.0f), nullptr, 1, 1, 1);
    ASSERT_EQ(b.row_count, 4);
    struct expect {
        float bearing;
        bool green;
    };
    for (expect e : {expect{0.0f, true}, {0.5f, true}, {1.5f, false}, {2.9f, false}, {3.5f, true}, {6.2f, true}}) {
        int32_t row = b.row_for_bearing(e.bearing);
        ASSERT_GE(row, 0) << e.bearing;
        EXPECT_EQ(b.green[row] == 255.0f, e.green) << e.bearing;
        EXPECT_EQ(b.red[row] == 255.0f, !e.green) << e.bearing;
    }
    // A negative bearing and one past a turn are wrapped once.
    blinker w;
    w.apply_def(two_rows(-1.0f, 7.0f), nullptr, 1, 1, 1);
    EXPECT_NEAR(w.bearings[1], two_pi - 1.0f, 1e-5);
    EXPECT_NEAR(w.bearings[2], 7.0f - two_pi, 1e-5);

    // One row at 0: every bearing shows it.
    beacon_def one;
    one.sector_count = 1;
    one.sectors[0][3] = 200;
    blinker o;
    o.apply_def(one, nullptr, 1, 1, 1);
    for (float a = 0.0f; a <= two_pi; a += 0.1f) {
        int32_t row = o.row_for_bearing(a);
        ASSERT_GE(row, 0) << a;
        EXPECT_EQ(o.blue[row], 200.0f);
    }

    // Thirty rows: the last row has no successor and is never read past.
    beacon_def full;
    full.sector_count = 30;
    for (int i = 0; i < 30; ++i) {
        full.sectors[i][0] = i * 0.2f;
        full.sectors[i][1] = static_cast<float>(i);
    }
    blinker f;
    mesh* light = nullptr;
    ASSERT_EQ(create_mesh_detached(&light), plat::ok);
    f.apply_def(full, light, 1, 1, 1);
    EXPECT_EQ(f.row_count, 32);
    for (float a = 0.0f; a <= two_pi; a += 0.05f) {
        int32_t row = f.row_for_bearing(a);
        ASSERT_GE(row, 0);
        ASSERT_LE(row, 30);
    }
    // The render asks from the light to the viewer.
    eye_position = vec3{0, 0, 0};
    light->set_position(0, 0, -100);  // viewer due north of the light
    f.render();
    EXPECT_NEAR(f.current_bearing, 0.0f, 1e-5);
    EXPECT_TRUE(light->use_colour);
    EXPECT_FLOAT_EQ(light->colour_material.diffuse.r, 29.0f / 255.0f);  // row 0: the last sector's colour
    light->set_position(100, 0, 0);  // viewer due west
    f.render();
    EXPECT_NEAR(f.current_bearing, 1.5f * 3.1415927f, 1e-4);
    EXPECT_FLOAT_EQ(light->colour_material.diffuse.r, 23.0f / 255.0f);  // 4.6 .. 4.8
    delete light;
}

// The on flag of the current step at each sample time over 10 s at 100 frames
// a second.
std::string pattern(blinker& b) {
    std::string s;
    const float saved = smoothed_step;
    smoothed_step = 0.01f;
    for (int frame = 0; frame < 1000; ++frame) {
        if (frame % 25 == 12)
            s += b.on_flags[b.current_step] > 0 ? '#' : '.';
        b.animate();
        EXPECT_GE(b.timer, 0.0f);
        EXPECT_LE(b.timer, b.end_times[b.step_count - 1] + 0.02f);
    }
    smoothed_step = saved;
    return s;
}

TEST(Blinker, BlinkTiming) {
    temp_dir d;
    d.chdir_into();
    plat::copy_bounded(current_scenery, "T");
    // No file: on for the first second of every four.
    blinker plain;
    plain.load_def("Blink_none", nullptr, 1, 1, 1);
    plain.timer = 0.0f;
    EXPECT_EQ(pattern(plain), "####............####............####....");
    // A three-step pattern: cumulative end times 0.5 (on), 1.0 (off), 1.5 (on)
    // and a dark rest to 3.0.
    d.write("scenery/T/Blink_3.def", " 4 \r\n .5  1 \r\n 1  0 \r\n 1.5  1 \r\n 3  0 \r\n\r\n 0 \r\n 0 \r\n");
    blinker three;
    three.load_def("Blink_3", nullptr, 1, 1, 1);
    ASSERT_EQ(three.step_count, 4);
    three.timer = 0.0f;
    EXPECT_EQ(pattern(three), "##..##......##..##......##..##......##..");
    // A step count of 0 keeps the default pattern.
    d.write("scenery/T/Blink_0.def", "0\r\n\r\n0\r\n0\r\n");
    blinker zero;
    zero.load_def("Blink_0", nullptr, 1, 1, 1);
    EXPECT_EQ(zero.step_count, 2);
    EXPECT_FLOAT_EQ(zero.end_times[1], 4.0f);
    // The start phase is random within 0..3 s.
    EXPECT_GE(zero.timer, 0.0f);
    EXPECT_LE(zero.timer, 3.0f);
    current_scenery[0] = '\0';
}

TEST(Blinker, MountsAreScaledAndTheLightDrawnLast) {
    beacon_def d;
    d.has_mount = true;
    plat::copy_bounded(d.mount_name, "tower");
    const float m[12] = {1, 2, 3, 0, 0, 0, 4, 5, 6, 0, 0, 0};
    std::copy(m, m + 12, d.mount);
    blinker* b = nullptr;
    ASSERT_EQ(blinker::create(nullptr, &b), plat::ok);
    mesh* light = nullptr;
    ASSERT_EQ(create_mesh(b, &light), plat::ok);
    b->apply_def(d, light, 2, 3, 4);
    ASSERT_EQ(b->child_count, 2);
    EXPECT_EQ(b->children[1], light);
    const vec3 tower = b->children[0]->local_position();
    EXPECT_FLOAT_EQ(tower.x, 2);
    EXPECT_FLOAT_EQ(tower.y, 6);
    EXPECT_FLOAT_EQ(tower.z, 12);
    EXPECT_FLOAT_EQ(light->local_position().y, 15);
    delete b;

    // A floating mount: the buoy and the light ride on a floater whose
    // clearance is turn 1's second number.
    plat::copy_bounded(d.mount_name, "FloatBuoy");
    d.mount[4] = 0.5f;
    ASSERT_EQ(blinker::create(nullptr, &b), plat::ok);
    ASSERT_EQ(create_mesh(b, &light), plat::ok);
    b->apply_def(d, light, 1, 2, 1);
    ASSERT_EQ(b->child_count, 1);
    auto* f = dynamic_cast<floater*>(b->children[0]);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->child_count, 2);
    EXPECT_EQ(f->children[1], light);
    EXPECT_FLOAT_EQ(f->clearance, 1.0f);
    EXPECT_FLOAT_EQ(light->local_position().y, 10);
    delete b;
}

}  // namespace
