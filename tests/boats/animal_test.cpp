// The animal host: animal.cfg, loading, the motion library (the real one
// and faulty ones), the built-in motion and the pose blend, and a long run
// of a full list of animals driven the way the scene drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/world_state.h"
#include "boats/animal.h"
#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "graphics/shierarchy.h"
#include "platform/crand.h"
#include "platform/xfile/xmesh.h"
#include "scene/scene.h"
#include "platform/files.h"
#include "tests/boats/load_fixture.h"
#include "tests/support/elf_cut.h"
#include "tests/graphics/camera_fixture.h"

namespace {

namespace fs = std::filesystem;
constexpr float pi = 3.14159265358979f;

int count_in_log(const char* text) {
    int n = 0;
    for (const char* p = std::strstr(log_text, text); p; p = std::strstr(p + 1, text))
        ++n;
    return n;
}

class AnimalHost : public boat_load_test::boat_load_fixture {
protected:
    void SetUp() override {
        boat_load_fixture::SetUp();
        camera_test::reset_camera();
        saved_step_ = smoothed_step;
        smoothed_step = 0.02f;
        sim_step = 0.02f;
        precipitation_active = 0;
        camera_above_water = 1;
        saved_visibility_ = underwater_visibility;
        underwater_visibility = 60.0f;
        world_land = nullptr;
        world_sea = nullptr;
        crt::srand(7);
    }
    void TearDown() override {
        camera_test::reset_camera();
        smoothed_step = saved_step_;
        sim_step = saved_step_;
        precipitation_active = 0;
        underwater_visibility = saved_visibility_;
        boat_load_fixture::TearDown();
    }
    // An animal folder with its animal.cfg, its two poses (equal vertex
    // counts, wings up and down) and optionally a library file.
    void folder(const std::string& name, const std::string& cfg, const char* library = nullptr) {
        const std::string dir = "animals/" + name + "/";
        fs::create_directories(dir);
        dir_.write(dir + "animal.cfg", cfg);
        ASSERT_TRUE(plat::xfile::save_mesh(dir + "animal1.x", boat_load_test::box_mesh({-1, 0, -1}, {1, 0.5f, 1})));
        ASSERT_TRUE(plat::xfile::save_mesh(dir + "animal2.x", boat_load_test::box_mesh({-2, -0.5f, -1}, {2, 0, 1})));
        if (library)
            fs::copy_file(library, dir + QX_ANIMAL_LIBRARY_FILE, fs::copy_options::overwrite_existing);
    }
    float saved_step_ = 0.02f;
    float saved_visibility_ = 100.0f;
};

// A bird of the built-in motion, flying by day only unless night is 1.
const char* const day_bird =
    "2 [fps]\n10 [min_vel]\n10 [max_vel]\n0.5 [homing_constant]\n20 [min_alt]\n30 [max_alt]\n"
    "300 [rmax]\n50 [rmin]\n5 [change_time]\n0 [night]\n0\n";

// The same bird flying at night and in precipitation too.
std::string night_bird() {
    std::string cfg = day_bird;
    cfg.replace(cfg.find("0 [night]"), 1, "1");
    return cfg;
}

TEST(AnimalCfg, RecordsKeysAndBadValues) {
    struct row {
        const char* text;
        float fps, rmax, rmin;
        uint8_t night;
        int records;
    } rows[] = {
        {"0\n5 [fps]\n", 1.0f, 500.0f, 100.0f, 1, 0},              // a first "0" reads nothing
        {"5 [fps]\n0\n7 [rmin]\n", 5.0f, 500.0f, 100.0f, 1, 1},    // reading stops at "0"
        {"5 [FPS]\n3 fps\n2 [fps] trailing words\n", 2.0f, 500.0f, 100.0f, 1, 3},  // keys are exact
        {"\n\n  4 [fps]\n\n9 [unknown]\n8 [rmin]", 4.0f, 500.0f, 8.0f, 1, 3},  // blank lines, unknown key, no end
        {"0 [night]\n", 1.0f, 500.0f, 100.0f, 0, 1},  // a day animal
        {"0 [night]\n3 [night]\n", 1.0f, 500.0f, 100.0f, 1, 2},
        {"nan [fps]\ninf [rmin]\n1e39 [rmax]\n-5 [rmax]\n0 [rmax]\n", 1.0f, 500.0f, 100.0f, 1, 2},
        {"6", 1.0f, 500.0f, 100.0f, 1, 0},  // a number without a key
    };
    for (const row& r : rows) {
        log_clear();
        animal a;
        EXPECT_EQ(read_animal_cfg(r.text, a, "animal.cfg"), r.records) << r.text;
        EXPECT_EQ(a.fps, r.fps) << r.text;
        EXPECT_EQ(a.rmax, r.rmax) << r.text;
        EXPECT_EQ(a.rmin, r.rmin) << r.text;
        EXPECT_EQ(a.night, r.night) << r.text;
        // Each bad value left a line.
        EXPECT_EQ(count_in_log("skipped"), std::strncmp(r.text, "nan", 3) == 0 ? 5 : 0) << log_text;
    }
}

TEST(AnimalAngles, WrapAngleTakesOneTurnAtMost) {
    const float two_pi = 2.0f * pi;
    EXPECT_FLOAT_EQ(wrap_angle(4.0f), 4.0f - two_pi);
    EXPECT_FLOAT_EQ(wrap_angle(7.0f), 7.0f - two_pi);  // one step only
    EXPECT_FLOAT_EQ(wrap_angle(-4.0f), -4.0f + two_pi);
    EXPECT_EQ(wrap_angle(3.0f), 3.0f);
    EXPECT_EQ(wrap_angle(-3.0f), -3.0f);
    // The blend's weight: one pose exactly at either end of the flap.
    EXPECT_EQ(pose_weight(pi / 2.0f), 0.0f);
    EXPECT_EQ(pose_weight(-pi / 2.0f), 1.0f);
}

TEST_F(AnimalHost, LoadDrawsTheStartAndPlacesAroundTheCamera) {
    folder("Even", "7 [min_alt]\n7 [max_alt]\n3 [min_vel]\n3 [max_vel]\n100 [rmax]\n");
    main_camera.set_position(1000.0f, 5.0f, -400.0f);
    animal a;
    ASSERT_TRUE(a.load("Even"));
    EXPECT_EQ(a.altitude, 7.0f);  // equal min and max give exactly them
    EXPECT_EQ(a.speed, 3.0f);
    EXPECT_EQ(a.underwater, 0);
    EXPECT_EQ(a.two_pose, 1);
    ASSERT_NE(a.body, nullptr);
    const vec3 p = a.body->world_position();
    EXPECT_EQ(p.y, 7.0f);
    EXPECT_LE(std::fabs(p.x - 1000.0f), 50.0f);
    EXPECT_GE(p.z - -400.0f, 0.0f);
    EXPECT_LE(p.z - -400.0f, 50.0f);
    EXPECT_STREQ(a.name, "Even");
    // Loading again without a name keeps the folder.
    EXPECT_TRUE(a.load(nullptr));
    EXPECT_STREQ(a.name, "Even");

    folder("Fish", "-20 [min_alt]\n-5 [max_alt]\n");
    animal f;
    ASSERT_TRUE(f.load("Fish"));
    EXPECT_EQ(f.underwater, 1);
    EXPECT_LT(f.body->world_position().y, 0.0f);
}

TEST_F(AnimalHost, MissingConfigurationModelOrBadNameFail) {
    fs::create_directories("animals/NoCfg");
    ASSERT_TRUE(plat::xfile::save_mesh("animals/NoCfg/animal1.x", boat_load_test::box_mesh({0, 0, 0}, {1, 1, 1})));
    ASSERT_TRUE(plat::xfile::save_mesh("animals/NoCfg/animal2.x", boat_load_test::box_mesh({0, 0, 0}, {1, 1, 1})));
    main_camera.set_position(50.0f, 0.0f, 50.0f);
    animal a;
    EXPECT_FALSE(a.load("NoCfg"));
    EXPECT_EQ(a.altitude, 75.0f);  // defaults stay
    ASSERT_NE(a.body, nullptr);
    EXPECT_EQ(a.body->world_position().x, 0.0f);  // not placed

    fs::create_directories("animals/NoModel");
    dir_.write("animals/NoModel/animal.cfg", "5 [fps]\n");
    EXPECT_FALSE(a.load("NoModel"));

    for (const char* bad : {"..", "../boats", "a/b", "a\\b", "tab\there", "", "0123456789012345678901234567890123456789"}) {
        log_clear();
        animal b;
        EXPECT_FALSE(b.load(bad)) << bad;
        EXPECT_EQ(b.body, nullptr) << bad;
        EXPECT_TRUE(logged("Animal folder name refused")) << bad;
    }
}

TEST_F(AnimalHost, SpeedZeroNeitherTurnsNorMoves) {
    folder("Still", "0 [min_vel]\n0 [max_vel]\n1 [homing_constant]\n10 [min_alt]\n10 [max_alt]\n");
    animal a;
    ASSERT_TRUE(a.load("Still"));
    a.homing_gain = 1.0f;
    const mat4 before = a.body->world;
    main_camera.set_position(100.0f, 0.0f, 0.0f);  // off to one side: homing would turn it
    for (int i = 0; i < 20; ++i) {
        a.update();
        a.body->animate();
    }
    EXPECT_NE(a.turn_rate, 0.0f);
    EXPECT_EQ(a.heading, 0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a.body->world.m[r][c], before.m[r][c]) << r << "," << c;
}

TEST_F(AnimalHost, LeavingTheSquareMirrorsOrRemoves) {
    folder("Day", day_bird);
    animal a;
    ASSERT_TRUE(a.load("Day"));
    const float r = a.rmax;
    // Exactly R from the camera along x: it stays.
    a.body->set_position(-r, 25.0f, 0.0f);
    a.update();
    EXPECT_EQ(a.body->world_position().x, -r);
    EXPECT_EQ(a.dead, 0);
    // A hair beyond: it reappears at the mirrored place.
    a.body->set_position(-(r + 1.0f), 25.0f, 10.0f);
    a.update();
    EXPECT_FLOAT_EQ(a.body->world_position().x, r - 1.0f);
    EXPECT_FLOAT_EQ(a.body->world_position().z, 10.0f);
    EXPECT_GE(a.body->world_position().y, 20.0f);  // a new altitude between min and max
    EXPECT_LE(a.body->world_position().y, 30.0f);
    EXPECT_EQ(a.dead, 0);
    // Far beyond (the camera jumped): still back inside the square.
    a.body->set_position(5.5f * r, 25.0f, -7.2f * r);
    a.update();
    EXPECT_LE(std::fabs(a.body->world_position().x), r);
    EXPECT_LE(std::fabs(a.body->world_position().z), r);
    // A day animal in the rain rests, and leaving the square removes it.
    precipitation_active = 1;
    a.body->set_position(0.0f, 25.0f, 0.0f);
    a.update();
    EXPECT_EQ(a.resting, 1);
    EXPECT_EQ(a.turn_rate, 0.0f);
    EXPECT_EQ(a.dead, 0);
    a.body->set_position(r + 1.0f, 25.0f, 0.0f);
    a.update();
    EXPECT_EQ(a.dead, 1);
    // A night animal keeps flying in the rain.
    folder("Owl", night_bird());
    animal owl;
    ASSERT_TRUE(owl.load("Owl"));
    owl.body->set_position(r + 1.0f, 25.0f, 0.0f);
    owl.update();
    EXPECT_EQ(owl.resting, 0);
    EXPECT_EQ(owl.dead, 0);
}

TEST_F(AnimalHost, UnderwaterAnimalStrandedOutOfTheWaterRests) {
    folder("Fish", "-10 [min_alt]\n-10 [max_alt]\n5 [min_vel]\n5 [max_vel]\n");
    animal f;
    ASSERT_TRUE(f.load("Fish"));
    f.update();
    EXPECT_EQ(f.airborne, 0);
    EXPECT_EQ(f.resting, 0);
    EXPECT_EQ(f.speed, 5.0f);
    // Lifted out of the water: it stops and rests at the ground height.
    f.altitude = 3.0f;
    f.update();
    EXPECT_EQ(f.speed, 0.0f);
    EXPECT_EQ(f.resting, 1);
    EXPECT_EQ(f.altitude, f.ground_height);
    // Its square is twice the underwater visibility at most; leaving it
    // while stranded removes it.
    f.altitude = 3.0f;
    f.body->set_position(2.0f * underwater_visibility + 1.0f, -10.0f, 0.0f);
    f.update();
    EXPECT_EQ(f.dead, 1);
}

TEST_F(AnimalHost, PoseBlendGivesEachPoseExactlyAtTheEnds) {
    folder("Flap", day_bird);
    animal a;
    ASSERT_TRUE(a.load("Flap"));
    ASSERT_EQ(a.two_pose, 1);
    const auto& out = a.display_mesh->model->vertices;
    const auto& p1 = a.pose1->model->vertices;
    const auto& p2 = a.pose2->model->vertices;
    ASSERT_EQ(out.size(), p1.size());
    a.blend_poses(pose_weight(pi / 2.0f));
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].pos.x, p2[i].pos.x);
        EXPECT_EQ(out[i].pos.y, p2[i].pos.y);
    }
    a.blend_poses(pose_weight(-pi / 2.0f));
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].pos.x, p1[i].pos.x);
        EXPECT_EQ(out[i].pos.y, p1[i].pos.y);
    }
    a.blend_poses(0.25f);
    EXPECT_FLOAT_EQ(out[0].pos.x, 0.25f * p1[0].pos.x + 0.75f * p2[0].pos.x);
    // A long frame wraps the flap by as many periods as it takes.
    smoothed_step = 0.1f;
    a.fps = 40.0f;
    a.update();
    EXPECT_GE(a.flap_phase, 0.0f);
    EXPECT_LT(a.flap_phase, 2.0f * pi);
}

TEST_F(AnimalHost, AnimatedModelRunsOnItsAnimationTime) {
    // The animated starter propeller stands in for an animated animal.
    fs::create_directories("animals/Prop");
    fs::copy_file(fs::path(QX_RUNTIME_DIR) / "models/AnimProp.x", "animals/Prop/animal_a.x");
    dir_.write("animals/Prop/animal.cfg", "500 [fps]\n");
    animal a;
    ASSERT_TRUE(a.load("Prop"));
    ASSERT_NE(a.animation, nullptr);
    EXPECT_EQ(a.display_mesh, nullptr);
    EXPECT_EQ(a.two_pose, 0);
    const float period = a.animation->period;
    ASSERT_GT(period, 0.0f);
    // A frame longer than the period wraps by as many periods as it takes.
    a.flap_phase = 0.5f * period;
    smoothed_step = 3.0f * period / 500.0f;
    a.update();
    EXPECT_NEAR(a.flap_phase, 0.5f * period, 1e-2f * period);
    EXPECT_EQ(a.animation->applied_time, a.flap_phase);
    smoothed_step = 0.1f * period / 500.0f;
    a.update();
    EXPECT_NEAR(a.flap_phase, 0.6f * period, 1e-2f * period);
    EXPECT_EQ(a.animation->applied_time, a.flap_phase);
}

// Night is the sky's: with the sun below the horizon a day animal rests and
// the motion library is told it is night; a night animal flies on.
TEST_F(AnimalHost, TheSkysNightRestsDayAnimalsAndReachesTheLibrary) {
    struct saved_sky {
        bool below = sun_below_horizon;
        ~saved_sky() { sun_below_horizon = below; }
    } restore;
    folder("Lark", day_bird);
    folder("Owl", night_bird());
    folder("Gull", day_bird, QX_ANIMAL_LIBRARY_PATH);
    animal lark, owl, gull;
    ASSERT_TRUE(lark.load("Lark"));
    ASSERT_TRUE(owl.load("Owl"));
    ASSERT_TRUE(gull.load("Gull"));
    ASSERT_NE(gull.motion, nullptr);
    for (const bool night : {true, false, true}) {
        sun_below_horizon = night;
        for (animal* a : {&lark, &owl, &gull}) {
            a->body->set_position(0.0f, 25.0f, 0.0f);
            a->update();
        }
        EXPECT_EQ(lark.resting, night ? 1 : 0) << night;
        EXPECT_EQ(owl.resting, 0) << night;
        EXPECT_EQ(gull.motion->host_flag_1, night ? 1 : 0) << night;
    }
}

TEST_F(AnimalHost, LibraryMovesTheAnimalThroughTheRecord) {
    folder("Gull", day_bird, QX_ANIMAL_LIBRARY_PATH);
    main_camera.set_position(30.0f, 12.0f, -20.0f);
    animal a;
    ASSERT_TRUE(a.load("Gull"));
    ASSERT_NE(a.motion, nullptr);
    ASSERT_NE(a.update_fn, nullptr);
    // Placed from the record around the viewer.
    EXPECT_FLOAT_EQ(a.body->world_position().x, a.motion->position_x + 30.0f);
    const float built_in_heading = a.heading;
    vec3 last = a.body->world_position();
    float travelled = 0.0f;
    for (int i = 0; i < 200; ++i) {
        a.update();
        const vec3 p = a.body->world_position();
        EXPECT_EQ(p.x, a.motion->position_x);
        EXPECT_EQ(p.y, a.motion->position_y);
        travelled += std::fabs(p.x - last.x) + std::fabs(p.z - last.z);
        last = p;
        EXPECT_EQ(a.dead, a.motion->out_of_range);
    }
    EXPECT_GT(travelled, 10.0f);
    EXPECT_EQ(a.heading, built_in_heading);  // the built-in motion never ran
    EXPECT_EQ(a.motion->home_x, 30.0f);
    EXPECT_EQ(a.motion->reference_height, 0.0f);
    // Far from the viewer the record says out of range: a remove request.
    main_camera.set_position(5000.0f, 0.0f, 0.0f);
    a.update();
    EXPECT_EQ(a.dead, 1);
}

TEST_F(AnimalHost, BadLibrariesAreReportedOnceAndFlyBuiltIn) {
    folder("Gull", day_bird, QX_ANIMAL_LIBRARY_PATH);
    folder("NoLib", day_bird);
    folder("Text", day_bird);
    dir_.write(std::string("animals/Text/") + QX_ANIMAL_LIBRARY_FILE, "not a library\n");
    folder("NoUpdate", day_bird, QX_ANIMAL_NO_UPDATE_PATH);
    folder("Empty", day_bird, QX_ANIMAL_EMPTY_RECORD_PATH);
    // The plug-in cut short within the last segment the loader maps.
    folder("Cut", day_bird);
    {
        std::string whole;
        ASSERT_TRUE(plat::read_file(QX_ANIMAL_LIBRARY_PATH, whole));
        const testing_support::elf_layout l = testing_support::layout_of(whole);
        ASSERT_GT(l.last_load_end, l.last_load_start);
        dir_.write(std::string("animals/Cut/") + QX_ANIMAL_LIBRARY_FILE,
                   whole.substr(0, l.last_load_start + (l.last_load_end - l.last_load_start) / 2));
    }
    log_clear();
    animal gull, nolib, text, noupdate, empty, cut;
    ASSERT_TRUE(gull.load("Gull"));
    ASSERT_TRUE(nolib.load("NoLib"));
    ASSERT_TRUE(text.load("Text"));
    ASSERT_TRUE(noupdate.load("NoUpdate"));
    ASSERT_TRUE(empty.load("Empty"));
    ASSERT_TRUE(cut.load("Cut"));
    EXPECT_EQ(count_in_log("Animal NoLib: no motion library"), 1) << log_text;
    EXPECT_EQ(count_in_log("Animal Text: cannot load"), 1) << log_text;
    EXPECT_TRUE(logged("is cut short")) << log_text;
    EXPECT_EQ(count_in_log("Animal Cut: cannot load"), 1) << log_text;
    EXPECT_EQ(count_in_log("Animal NoUpdate: "), 1) << log_text;
    EXPECT_TRUE(logged("lacks update_animal")) << log_text;
    EXPECT_EQ(count_in_log("Animal Empty: "), 1) << log_text;
    EXPECT_TRUE(logged("gave no motion record")) << log_text;
    EXPECT_EQ(count_in_log("Animal Gull"), 0) << log_text;
    for (animal* a : {&nolib, &text, &noupdate, &empty, &cut}) {
        EXPECT_EQ(a->library, nullptr) << a->name;
        EXPECT_EQ(a->motion, nullptr) << a->name;
        EXPECT_EQ(a->update_fn, nullptr) << a->name;
        const float h = a->heading;
        main_camera.set_position(80.0f, 0.0f, 80.0f);
        for (int i = 0; i < 10; ++i)
            a->update();
        EXPECT_NE(a->heading, h) << a->name;  // homing turned it
    }
    gull.update();
    EXPECT_NE(gull.motion, nullptr);
    EXPECT_EQ(gull.body->world_position().x, gull.motion->position_x);
}

TEST_F(AnimalHost, FoldersHaveTheirOwnLibraryCopies) {
    folder("GullA", day_bird, QX_ANIMAL_LIBRARY_PATH);
    folder("GullB", day_bird, QX_ANIMAL_LIBRARY_PATH);
    animal a, b;
    ASSERT_TRUE(a.load("GullA"));
    ASSERT_TRUE(b.load("GullB"));
    ASSERT_NE(a.library, b.library);
    // Each copy's generator starts alike: equal records.
    EXPECT_EQ(std::memcmp(a.motion, b.motion, sizeof(animal_motion)), 0);
    // Two of one folder share its library; releasing one leaves the other.
    animal a2;
    ASSERT_TRUE(a2.load("GullA"));
    EXPECT_EQ(a2.library, a.library);
    a.release();
    EXPECT_EQ(a.library, nullptr);
    ASSERT_NE(a2.update_fn, nullptr);
    const vec3 before = a2.body->world_position();
    for (int i = 0; i < 50; ++i)
        a2.update();
    const vec3 after = a2.body->world_position();
    EXPECT_NE(before.x + before.z, after.x + after.z);
}

// Ten simulated minutes of a full list at the real frame step, the camera
// moving along a path, the list kept the way the scene keeps it: a dead
// animal is deleted, the others updated, their frames animated.
TEST_F(AnimalHost, TenMinutesOfAFullList) {
    folder("Gull", day_bird, QX_ANIMAL_LIBRARY_PATH);
    folder("Day", day_bird);
    folder("Night", night_bird());
    folder("Fish", "-15 [min_alt]\n-3 [max_alt]\n2 [min_vel]\n4 [max_vel]\n0.4 [homing_constant]\n");
    scene.delete_animals();
    const char* kinds[] = {"Gull", "Gull", "Day", "Night", "Fish", "Gull", "Night", "Fish"};
    for (int i = 0; i < scene_max_animals; ++i)
        scene.add_animal(kinds[i % 8]);
    ASSERT_EQ(scene.animal_count, scene_max_animals);
    // The frame step of the program drawing on this machine's software
    // renderer: 30 frames a second.
    smoothed_step = sim_step = 1.0f / 30.0f;
    const int frames = 10 * 60 * 30;
    int gulls_removed = 0, day_removed = 0, gulls_added = 0;
    for (int f = 0; f < frames; ++f) {
        // A circle of 3 km at 30 m/s, with rain in the last two minutes.
        const float t = f * smoothed_step;
        main_camera.set_position(3000.0f * std::sin(t * 0.01f), 2.0f, 3000.0f * std::cos(t * 0.01f));
        precipitation_active = t > 480.0f ? 1 : 0;
        for (int i = 0; i < scene.animal_count; ++i) {
            animal* a = scene.animals[i];
            if (a->dead) {
                const bool gull = std::strcmp(a->name, "Gull") == 0;
                ASSERT_TRUE(gull || a->resting) << a->name;  // only resting built-in animals leave
                gulls_removed += gull;
                day_removed += !gull;
                delete a;
                scene.animals[i] = nullptr;
                scene.compact_animals();
            } else {
                a->update();
                if (!a->library) {
                    const float r = a->underwater ? std::min(a->rmax, 2.0f * underwater_visibility) : a->rmax;
                    vec3 tc;
                    a->body->offset_to(&main_camera, &tc);
                    ASSERT_LE(std::fabs(tc.x), r) << a->name;
                    ASSERT_LE(std::fabs(tc.z), r) << a->name;
                }
            }
        }
        for (int i = 0; i < scene.animal_count; ++i)
            scene.animals[i]->body->animate();
        // Removed gulls come back and fly by their library again.
        while (scene.animal_count < scene_max_animals && gulls_added < gulls_removed) {
            scene.add_animal("Gull");
            ASSERT_NE(scene.animals[scene.animal_count - 1]->library, nullptr);
            ++gulls_added;
        }
    }
    EXPECT_GT(gulls_removed, 0);
    EXPECT_GT(day_removed, 0);  // the day birds rested in the rain and left
    int night = 0, fish = 0, gulls = 0;
    for (int i = 0; i < scene.animal_count; ++i) {
        night += std::strcmp(scene.animals[i]->name, "Night") == 0;
        fish += std::strcmp(scene.animals[i]->name, "Fish") == 0;
        gulls += scene.animals[i]->library != nullptr;
    }
    EXPECT_EQ(night, 16);  // the active built-in animals are all still there
    EXPECT_EQ(fish, 16);
    EXPECT_GT(gulls, 0);
    scene.delete_animals();
}

}  // namespace
