// Real animals in the scene's list: the scene's update moves them through
// the land's registered frames, removes the ones whose remove request is
// set one update later, and the reload of all models keeps their places.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/animal.h"
#include "graphics/camera.h"
#include "tests/world/scene_fixture.h"

namespace {

using scene_test::SceneWorld;

class SceneAnimals : public SceneWorld {
protected:
    void SetUp() override {
        SceneWorld::SetUp();
        make_animal = new_animal;
        std::filesystem::create_directories("animals/Day");
        dir_.write("animals/Day/animal.cfg",
                   "12 [min_vel]\n12 [max_vel]\n20 [min_alt]\n20 [max_alt]\n300 [rmax]\n0 [night]\n");
        write_box("animals/Day/animal1.x", {-1, 0, -1}, {1, 0.5f, 1});
        write_box("animals/Day/animal2.x", {-1, -0.5f, -1}, {1, 0, 1});
    }
    void TearDown() override {
        precipitation_active = 0;
        SceneWorld::TearDown();
    }
};

TEST_F(SceneAnimals, UpdateMovesThemAndRemovesARestingOneThatLeaves) {
    start({});
    scene.add_animal("Day");
    scene.add_animal("Day");
    ASSERT_EQ(scene.animal_count, 2);
    animal* a = scene.animals[0];
    const vec3 from = a->body->world_position();
    for (int f = 0; f < 10; ++f)
        scene.update();
    // Flown forward by the land's animation of its frame, at its altitude.
    const vec3 to = a->body->world_position();
    EXPECT_GT(std::fabs(to.x - from.x) + std::fabs(to.z - from.z), 1.0f);
    EXPECT_FLOAT_EQ(to.y, *get_sea_level_ptr() + 20.0f);
    // A day animal in the rain that leaves the square asks to go, and the
    // next update removes it; the other one stays.
    precipitation_active = 1;
    const vec3 eye = main_camera.world_position();
    a->body->set_position(eye.x + 301.0f, 20.0f, eye.z);
    scene.update();
    ASSERT_EQ(scene.animal_count, 2);
    EXPECT_EQ(a->dead, 1);
    scene.update();
    EXPECT_EQ(scene.animal_count, 1);
    EXPECT_NE(scene.animals[0], a);
}

TEST_F(SceneAnimals, ReloadOfAllModelsKeepsThePlace) {
    start({});
    scene.add_animal("Day");
    ASSERT_EQ(scene.animal_count, 1);
    scene.animals[0]->body->set_position(12.0f, 34.0f, 56.0f);
    reload_all_models();
    ASSERT_NE(scene.animals[0]->body, nullptr);
    const vec3 p = scene.animals[0]->body->world_position();
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.y, 34.0f);
    EXPECT_EQ(p.z, 56.0f);
    EXPECT_EQ(scene.animals[0]->two_pose, 1);
}

}  // namespace
