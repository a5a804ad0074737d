// The scene's underwater particle field: made and registered at start-up,
// aimed ahead of the camera by the scene update, released at shutdown.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/scene_fixture.h"
#include "world/weather.h"

namespace {

using scene_test::SceneWorld;

TEST_F(SceneWorld, UnderwaterParticlesStartAtTheCameraAndAimAheadOfIt) {
    start({});
    const sprinkle& p = scene.sprinkle;
    EXPECT_TRUE(p.underwater);
    EXPECT_EQ(p.count, 256);
    EXPECT_EQ(p.spread, 5.0f);
    EXPECT_EQ(p.size, 0.05f);
    bool registered = false;
    for (int i = 0; i < scene.land.registered_count; ++i)
        registered = registered || scene.land.registered_objects[i] == &scene.sprinkle;
    EXPECT_TRUE(registered);
    // With the refraction pass on the field follows the camera: its target
    // is 2 x spread ahead of the eye.
    refraction_pass_enabled = true;
    main_camera.set_position(30.0f, -4.0f, 12.0f);
    scene.update();
    const vec3 eye = main_camera.world_position();
    const vec3 ahead{main_camera.world.m[2][0], main_camera.world.m[2][1], main_camera.world.m[2][2]};
    const vec3 target = scene.sprinkle.world_position() + scene.sprinkle.offset;
    EXPECT_NEAR(target.x, eye.x + ahead.x * 10.0f, 1e-3f);
    EXPECT_NEAR(target.y, eye.y + ahead.y * 10.0f, 1e-3f);
    EXPECT_NEAR(target.z, eye.z + ahead.z * 10.0f, 1e-3f);
    // Under water the cloud drifts with the current and with the water's own
    // motion at the camera (the glare's scaled surface normal); above it,
    // with the current alone.
    ASSERT_EQ(camera_above_water, 0);
    EXPECT_FLOAT_EQ(scene.sprinkle.current_x, current_x + scene.surface_normal.x);
    EXPECT_FLOAT_EQ(scene.sprinkle.current_z, current_z + scene.surface_normal.z);
    main_camera.set_position(30.0f, 20.0f, 12.0f);
    scene.update();
    ASSERT_EQ(camera_above_water, 1);
    EXPECT_FLOAT_EQ(scene.sprinkle.current_x, current_x);
    EXPECT_FLOAT_EQ(scene.sprinkle.current_z, current_z);
    refraction_pass_enabled = false;
    main_camera.set_position(30.0f, -4.0f, 12.0f);
    scene.shutdown();
    EXPECT_EQ(scene.sprinkle.vertex_buffer, nullptr);
}

}  // namespace
