#include <gtest/gtest.h>

#include <vector>

#include "graphics/release_frame.h"

namespace {

std::vector<int> destroyed;

struct counted : frame {
    int id;
    explicit counted(bool own) : id(static_cast<int>(destroyed.size())) {
        destroyed.push_back(0);
        owned = own;
    }
    ~counted() override { ++destroyed[id]; }
};

}  // namespace

TEST(ReleaseFrame, NullPointerIsHarmless) {
    frame* none = nullptr;
    EXPECT_EQ(release_frame(&none), 0);
    EXPECT_EQ(release_frame(static_cast<frame**>(nullptr)), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(ReleaseFrame, DetachesReleasesAndDeletesOnce) {
    destroyed.clear();
    frame parent;
    frame sibling;
    auto* held = new counted(true);  // owned by the parent, held by its owner
    auto* owned_child = new counted(true);
    auto* loose_child = new counted(false);
    parent.add_child(held);
    parent.add_child(&sibling);
    held->add_child(owned_child);
    held->add_child(loose_child);

    counted* ptr = held;
    EXPECT_EQ(release_frame(&ptr), 0);
    EXPECT_EQ(ptr, nullptr);
    EXPECT_EQ(parent.child_count, 1);
    EXPECT_EQ(parent.children[0], &sibling);
    EXPECT_EQ(destroyed, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(loose_child->parent, nullptr);

    // A second call on the same pointer does nothing.
    EXPECT_EQ(release_frame(&ptr), 0);
    EXPECT_EQ(destroyed, (std::vector<int>{1, 1, 0}));

    // A frame without a parent is released and deleted as well.
    frame* lone = loose_child;
    release_frame(&lone);
    EXPECT_EQ(lone, nullptr);
    EXPECT_EQ(destroyed, (std::vector<int>{1, 1, 1}));
    parent.release();
}
