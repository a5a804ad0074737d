/*
 * Tests the land's list of registered frames: adding skips duplicates and nulls and stops at
 * capacity, removing keeps the list compact, move_objects shifts listed frames with the world, and
 * the global register and unregister calls reach whichever land world_land points to. A frame
 * whose parent is also listed is shifted only through that parent.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/world_state.h"
#include "graphics/frame.h"
#include "scenery/land.h"

namespace {

TEST(RegisteredObjects, CompactListWithoutDuplicatesOrNulls) {
    auto l = std::make_unique<land>();
    frame a, b, c;
    l->add_object(&a);
    l->add_object(&b);
    l->add_object(&a);  // already listed
    l->add_object(nullptr);
    l->add_object(&c);
    ASSERT_EQ(l->registered_count, 3);
    // Removing b moves c down into slot 1 and nulls slot 2, so the first registered_count slots
    // stay filled.
    l->remove_object(&b);
    ASSERT_EQ(l->registered_count, 2);
    EXPECT_EQ(l->registered_objects[0], &a);
    EXPECT_EQ(l->registered_objects[1], &c);
    EXPECT_EQ(l->registered_objects[2], nullptr);
    l->remove_object(&b);  // not listed: nothing changes
    EXPECT_EQ(l->registered_count, 2);

    // Moved and animated with the world.
    c.set_velocity(0, 0, 1);
    // Frames start at the origin, so a ends at x 10 and c at z -5 in the translation row m[3].
    l->move_objects(10, 0, -5);
    EXPECT_FLOAT_EQ(a.local.m[3][0], 10);
    EXPECT_FLOAT_EQ(c.local.m[3][2], -5);
    l->clear_objects();
    EXPECT_EQ(l->registered_count, 0);
    EXPECT_EQ(l->registered_objects[0], nullptr);
}

// A registered frame under a registered parent (a weapon base on a boat)
// moves once, with its parent: a re-centring keeps it on the boat.
TEST(RegisteredObjects, ChildrenMoveWithTheirParentOnly) {
    auto l = std::make_unique<land>();
    frame* hull = nullptr;
    frame* base = nullptr;
    ASSERT_EQ(create_frame(nullptr, &hull), plat::ok);
    ASSERT_EQ(create_frame(hull, &base), plat::ok);
    base->set_position(1, 2, 3);
    l->add_object(hull);
    l->add_object(base);
    // Only hull takes the 10000 shift; base keeps local z 3 and reaches world z 10003 through its
    // parent.
    l->move_objects(0, 0, 10000);
    hull->update_transform();
    EXPECT_FLOAT_EQ(base->local.m[3][2], 3);
    EXPECT_FLOAT_EQ(base->world_position().z, 10003);
    // Emptying the list first leaves the land holding no pointer to the frames freed below.
    l->clear_objects();
    hull->release();
    delete hull;
}

TEST(RegisteredObjects, FullListIgnoresMore) {
    auto l = std::make_unique<land>();
    // One frame more than capacity: the last is never added, so removing it changes nothing.
    auto frames = std::make_unique<frame[]>(land::max_registered_objects + 1);
    for (int i = 0; i <= land::max_registered_objects; ++i)
        l->add_object(&frames[static_cast<size_t>(i)]);
    EXPECT_EQ(l->registered_count, land::max_registered_objects);
    l->remove_object(&frames[land::max_registered_objects]);
    EXPECT_EQ(l->registered_count, land::max_registered_objects);
}

TEST(RegisteredObjects, AccessorsReachTheSceneLand) {
    auto l = std::make_unique<land>();
    frame a;
    // world_land is global, so it is restored at the end for the other tests.
    land* saved = world_land;
    world_land = nullptr;
    register_land_object(&a);  // no land: nothing happens
    world_land = l.get();
    register_land_object(&a);
    EXPECT_EQ(l->registered_count, 1);
    unregister_land_object(&a);
    EXPECT_EQ(l->registered_count, 0);
    world_land = saved;
}

}  // namespace
