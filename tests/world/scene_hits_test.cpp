// What a shell hits: the boats near it (with their crews fighting back),
// else the scenery's objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "boats/weapon.h"
#include "core/netplay_flags.h"
#include "graphics/mesh.h"
#include "tests/world/scene_fixture.h"

namespace {

using scene_test::SceneWorld;

class SceneHits : public SceneWorld {
protected:
    void SetUp() override {
        SceneWorld::SetUp();
        start({"Test", "Other", "Test"});
        ASSERT_EQ(scene.boat_count, 3);
        for (int i = 0; i < 3; ++i) {
            place_boat(i, 100.0f * static_cast<float>(i), 0.0f);
            scene.boats[i]->body_frame->world_radius = 20.0f;
        }
        shell_.reset_transform();
        status_text[0] = 0;
        last_hit = nullptr;
    }
    void TearDown() override {
        last_hit = nullptr;
        netplay_flags = netplay_state_flags{};
        SceneWorld::TearDown();
    }
    // The shell at boat i's body position plus the offset.
    void shell_at(int i, vec3 offset) {
        const vec3 p = scene.boats[i]->body_frame->world_position() + offset;
        shell_.set_position(p.x, p.y, p.z);
    }
    // The shell's position in boat i's hull axes.
    vec3 in_hull(int i) {
        return vec3_transform_coord(shell_.world_position(), scene.boats[i]->hull_mesh->inverse_world());
    }
    // Gives boat i one gun (first kind byte: flame, second: guided).
    void arm(int i, bool flame, bool guided) {
        boat& b = *scene.boats[i];
        weapon* w = new weapon;
        w->flame_weapon = flame ? 1 : 0;
        w->guided = guided ? 1 : 0;
        std::strcpy(w->name, "Gun");
        b.stations[0] = w;
        b.store_count = 1;
    }
    frame shell_;
};

TEST_F(SceneHits, TheHullBoxDecidesFromTenUnitsOn) {
    boat& b = *scene.boats[1];
    ASSERT_NE(b.hull_mesh, nullptr);
    // Just inside 10 units: a hit whatever the box says.
    shell_at(1, {0.0f, 0.0f, 9.99f});
    EXPECT_TRUE(scene.register_hit(&shell_, 0, 25));
    EXPECT_EQ(b.damage_points, 25);
    EXPECT_EQ(last_hit, b.hull_mesh);

    // Exactly 10 units (inside 2R = 40): the box decides.
    shell_at(1, {0.0f, 0.0f, 10.0f});
    const vec3 p = in_hull(1);
    b.hull_min = {p.x - 1.0f, p.y - 1.0f, p.z - 1.0f};
    b.hull_max = {p.x + 1.0f, p.y + 1.0f, p.z + 1.0f};
    EXPECT_TRUE(scene.register_hit(&shell_, 0, 25));
    EXPECT_EQ(b.damage_points, 50);
    // On the box's face is not inside.
    b.hull_max.z = p.z;
    last_hit = &shell_;
    EXPECT_FALSE(scene.register_hit(&shell_, 0, 25));
    EXPECT_EQ(b.damage_points, 50);
    EXPECT_EQ(last_hit, nullptr);
    // Inside the box but beyond 2R: no hit.
    b.hull_max.z = p.z + 1.0f;
    b.body_frame->world_radius = 4.9f;
    EXPECT_FALSE(scene.register_hit(&shell_, 0, 25));
}

TEST_F(SceneHits, TheShooterIsNeverHitAndBadShootersAreSkipped) {
    shell_at(1, {0.0f, 0.0f, 1.0f});
    EXPECT_FALSE(scene.register_hit(&shell_, 1, 25));
    EXPECT_EQ(scene.boats[1]->damage_points, 0);
    // No shooter in the list: every boat can be hit, no crew aims at anyone.
    arm(1, false, false);
    for (int32_t shooter : {-1, 3, 24, 1000}) {
        scene.boats[1]->damage_points = 0;
        EXPECT_TRUE(scene.register_hit(&shell_, shooter, 5)) << shooter;
        EXPECT_EQ(scene.boats[1]->damage_points, 5) << shooter;
        EXPECT_EQ(scene.boats[1]->fight_state, 0) << shooter;
    }
    // An empty slot below the count is passed over.
    boat* kept = scene.boats[0];
    scene.boats[0] = nullptr;
    EXPECT_TRUE(scene.register_hit(&shell_, 2, 5));
    scene.boats[0] = kept;
    EXPECT_FALSE(scene.register_hit(nullptr, 0, 5));
}

TEST_F(SceneHits, EnoughDamageSinksTheBoat) {
    boat& b = *scene.boats[2];
    b.hull_size = 30.0f;
    shell_at(2, {0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(scene.register_hit(&shell_, 0, 30));
    EXPECT_EQ(b.submerged, 0);  // 30 is not above 30
    EXPECT_EQ(status_text[0], 0);
    tick_ms = 5000;
    EXPECT_TRUE(scene.register_hit(&shell_, 0, 1));
    EXPECT_EQ(b.submerged, 1);
    EXPECT_EQ(b.horn_until_ms, 6000u);
    EXPECT_STREQ(status_text, "Test [2] is sinking !");
}

TEST_F(SceneHits, ACrewNearTheShellFightsBack) {
    struct {
        bool flame, guided;
        int32_t state;
    } kinds[] = {{true, true, 30}, {false, true, 1}, {false, false, 3}};
    for (auto& k : kinds) {
        boat& b = *scene.boats[1];
        b.release(false);
        ASSERT_TRUE(b.load("Other", false));
        place_boat(1, 100.0f, 0.0f);
        b.body_frame->world_radius = 20.0f;
        arm(1, k.flame, k.guided);
        b.fight_state = 0;
        tick_ms = 2000;
        // Within 5R (100) but beyond 2R: no hit, but the crew answers.
        shell_at(1, {0.0f, 0.0f, 90.0f});
        EXPECT_FALSE(scene.register_hit(&shell_, 0, 25));
        EXPECT_STREQ(status_text, "Other declared war");
        EXPECT_EQ(b.current_station, 1);
        EXPECT_EQ(b.current_station_target(), scene.boats[0]->eye_frame);
        EXPECT_EQ(b.fight_state, k.state);
        EXPECT_EQ(b.fight_timer_ms, 5000u);
        EXPECT_EQ(b.horn_until_ms, 3000u);
    }
    // Not again while fighting; not beyond 5R; not the own boat; not in a
    // session; not once the damage reached the threshold.
    boat& b = *scene.boats[1];
    auto answers = [&] {
        status_text[0] = 0;
        scene.register_hit(&shell_, 0, 0);
        return std::strcmp(status_text, "Other declared war") == 0;
    };
    EXPECT_FALSE(answers());
    b.fight_state = 0;
    shell_at(1, {0.0f, 0.0f, 100.0f});
    EXPECT_FALSE(answers());
    shell_at(1, {0.0f, 0.0f, 90.0f});
    b.is_own = 1;
    EXPECT_FALSE(answers());
    b.is_own = 0;
    netplay_flags.session_active = 1;
    EXPECT_FALSE(answers());
    netplay_flags.session_active = 0;
    b.fight_threshold = 10.0f;
    b.damage_points = 10;
    EXPECT_FALSE(answers());
    b.damage_points = 9;
    EXPECT_TRUE(answers());
}

// The crew's answer comes 3 s after its declaration: the gun fires at the
// shooter three times, two seconds apart. Should the shooter leave the
// scene, nothing aims at it any more.
TEST_F(SceneHits, TheAnswerComesThreeSecondsAfterTheDeclaration) {
    arm(1, false, false);
    boat& b = *scene.boats[1];
    tick_ms = 2000;
    shell_at(1, {0.0f, 0.0f, 90.0f});
    scene.register_hit(&shell_, 0, 25);
    ASSERT_EQ(b.fight_state, 3);
    int shots = 0;
    uint32_t first = 0;
    for (tick_ms = 2000; tick_ms <= 12000; tick_ms += 10) {
        b.firing = 0;
        b.update_stations();
        if (b.firing && first == 0)
            first = tick_ms;
        shots += b.firing;
    }
    EXPECT_EQ(shots, 3);
    EXPECT_EQ(first, 5000u);
    EXPECT_EQ(b.current_station_target(), scene.boats[0]->eye_frame);
    scene.remove_boat(0);
    EXPECT_EQ(b.current_station_target(), nullptr);
}

TEST_F(SceneHits, SceneryObjectsTakeDamageBelowRadius150) {
    write_box("objects/rock.x", {-1, -1, -1}, {1, 1, 1});
    mesh* rock = nullptr;
    ASSERT_EQ(create_mesh_detached(&rock), plat::ok);
    std::string path = "objects/rock.x";
    ASSERT_TRUE(rock->load(path));
    rock->owned = true;
    scene.land.reset_tiles();
    ASSERT_NE(scene.land.tiles_root, nullptr);
    scene.land.tiles_root->add_child(rock);
    rock->set_position(0.0f, 0.0f, 500.0f);
    scene.land.tiles_root->world_radius = 100000.0f;
    hit_radius = 2.0f;
    shell_.set_position(1.0f, 0.0f, 500.0f);  // on a face of the rock

    struct {
        float radius;
        int32_t damage_after;
        bool removed;
    } cases[] = {{150.0f, 0, false}, {200.0f, 0, false}, {149.0f, 100, false}, {60.0f, 100, true}, {0.0f, 0, false}};
    for (auto& c : cases) {
        rock->hit_count = 0;
        rock->remove_request = false;
        rock->world_radius = c.radius;
        last_hit = nullptr;
        const bool hit = scene.register_hit(&shell_, 0, 100);
        if (c.radius > 0.0f) {
            EXPECT_TRUE(hit) << c.radius;
            EXPECT_EQ(last_hit, rock) << c.radius;
        }
        EXPECT_EQ(rock->hit_count, c.damage_after) << c.radius;
        EXPECT_EQ(rock->remove_request, c.removed) << c.radius;
    }
}

TEST_F(SceneHits, TheWorldStateForwarderAnswersWithTheScene) {
    shell_at(1, {0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(register_weapon_hit(&shell_, 0, 3.0f, 25));
    EXPECT_EQ(scene.boats[1]->damage_points, 25);
    shell_.set_position(0.0f, 5000.0f, 0.0f);
    EXPECT_FALSE(register_weapon_hit(&shell_, 0, 3.0f, 25));
}

}  // namespace

namespace {

TEST_F(SceneHits, TheScenerySwitchTakesOnlyFolderNames) {
    plat::copy_bounded(current_scenery, "Before");
    log_clear();
    for (const char* bad : {"../x", "a\\b", "a/b", "", "tab\there"}) {
        scene.set_scenery(bad);
        EXPECT_STREQ(current_scenery, "Before") << bad;
    }
    EXPECT_TRUE(logged("A scenery name that cannot be a folder name was refused"));
    // A scenery that is not installed still becomes the current one: the
    // land falls back to its defaults.
    set_scenery("Nowhere");
    EXPECT_STREQ(current_scenery, "Nowhere");
    scene.set_scenery(nullptr);
    EXPECT_STREQ(current_scenery, "Nowhere");
}

}  // namespace
