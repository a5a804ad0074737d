/*
 * Tests the scene-graph frame: its defaults, the child array (256 slots at first, grown by 256,
 * compacted on removal, reordered, refusing cycles), ownership on release and delete, world
 * matrices under the no_scale, axis_aligned and upright flags, the range test shared by render and
 * cull, animation with removal requests and the displacement limit, bounding boxes, radii and hit
 * tests. Frames read the globals eye_position, global_view_range and sim_step, so the fixture
 * resets them and the counted_frame tallies before each test. The ownership tests read those
 * tallies to prove each frame is destroyed exactly once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/clock.h"
#include "graphics/frame.h"
#include "tests/graphics/frame_counting.h"

namespace {

// Float pi keeps the rotation angles in single precision; the rotation checks only need agreement
// to 1e-4.
constexpr float pi = std::numbers::pi_v<float>;

// Each axis gets its own EXPECT_NEAR, so a failure names the component that is off rather than
// failing the whole vector.
void expect_vec(const vec3& a, const vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Takes the first three entries of row r. In these tests the matrices compose as scale, then
// rotation, then translation, so rows 0 to 2 of a world matrix are the frame's x, y and z axes and
// row 3 holds its position.
vec3 row(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// Copies only the first child_count slots, so comparisons see the live children in order and
// ignore the null tail of the array.
std::vector<frame*> child_list(const frame& f) {
    return std::vector<frame*>(f.children, f.children + f.child_count);
}

class FrameTest : public ::testing::Test {
protected:
    // The frame code reads these globals, so they are reset here to keep each test independent of
    // the ones run before it. A sim_step of 1 means one animate call advances one second unless a
    // test sets its own step.
    void SetUp() override {
        counted_frame::reset();
        eye_position = {0, 0, 0};
        global_view_range = 25000.0f;
        sim_step = 1.0f;
    }
    // Zeroing the step after each test means any later animate call moves nothing unless a test
    // sets a step first.
    void TearDown() override { sim_step = 0.0f; }
};

}  // namespace

TEST_F(FrameTest, ConstructionDefaults) {
    frame f;
    EXPECT_EQ(f.parent, nullptr);
    EXPECT_EQ(f.child_capacity, 256);
    EXPECT_EQ(f.child_count, 0);
    ASSERT_NE(f.children, nullptr);
    // All 256 preallocated slots must start null; later tests rely on the slots past child_count
    // staying null.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(f.children[i], nullptr);
    EXPECT_TRUE(mat4_is_identity(f.local));
    EXPECT_TRUE(mat4_is_identity(f.world));
    EXPECT_TRUE(mat4_is_identity(f.world_inverse));
    EXPECT_EQ(f.name[0], 0);
    EXPECT_EQ(f.view_range, 1000000.0f);
    EXPECT_TRUE(f.has_box && f.enabled && f.inverse_stale && f.in_range);
    EXPECT_FALSE(f.upright || f.owned || f.no_scale || f.axis_aligned || f.remove_request || f.never_cull ||
                 f.scaled || f.moving || f.spinning);
    // Constructing a frame leaves the global range at the value the fixture set.
    EXPECT_EQ(global_view_range, 25000.0f);
}

TEST_F(FrameTest, CreateFrameAttachesAndMarksOwned) {
    frame root;
    frame* a = nullptr;
    // create_frame reports plat::ok, marks the new frame owned and, given a parent, appends it as
    // that parent's first child.
    ASSERT_EQ(create_frame(&root, &a), plat::ok);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->owned);
    EXPECT_EQ(a->parent, &root);
    EXPECT_EQ(root.child_count, 1);
    EXPECT_EQ(root.children[0], a);

    frame* lone = nullptr;
    // With no parent the new frame stands alone and is still owned, so the caller deletes it, as
    // the next lines do.
    ASSERT_EQ(create_frame(nullptr, &lone), plat::ok);
    EXPECT_TRUE(lone->owned);
    EXPECT_EQ(lone->parent, nullptr);
    delete lone;
    // root's destructor destroys the owned child.
}

TEST_F(FrameTest, ChildArrayGrowsBy256AndKeepsOrder) {
    frame root;
    std::vector<std::unique_ptr<frame>> kids;
    for (int i = 0; i < 513; ++i) {
        kids.push_back(std::make_unique<frame>());
        root.add_child(kids.back().get());
        // After the 256th child the first block is full but not yet grown.
        if (i == 255) {
            EXPECT_EQ(root.child_capacity, 256);
        }
        // The 257th child grows the array by one block of 256, from 256 to 512 slots.
        if (i == 256) {
            EXPECT_EQ(root.child_capacity, 512);
        }
    }
    // 513 children need a third block: 768 slots, so growth is linear by 256 and not a doubling,
    // which would give 1024.
    EXPECT_EQ(root.child_capacity, 768);
    ASSERT_EQ(root.child_count, 513);
    for (int i = 0; i < 513; ++i)
        ASSERT_EQ(root.children[i], kids[i].get()) << i;
    // The slots past the last child stay null after growing.
    for (int i = 513; i < 768; ++i)
        ASSERT_EQ(root.children[i], nullptr);
    root.release();  // the children are not owned: they survive detached
    for (auto& k : kids)
        EXPECT_EQ(k->parent, nullptr);
    // Releasing empties the list but keeps the grown capacity.
    EXPECT_EQ(root.child_capacity, 768);
}

TEST_F(FrameTest, AddingAChildOfAnotherFrameMovesIt) {
    frame a, b, c1, c2, c3;
    a.add_child(&c1);
    a.add_child(&c2);
    a.add_child(&c3);
    a.set_position(100, 0, 0);
    b.set_position(0, 0, 50);
    c2.set_position(1, 2, 3);

    // Adding c2 to b takes it out of a first; a's list closes the gap, so c3 moves from slot 2 to
    // slot 1 and slot 2 becomes null again.
    b.add_child(&c2);
    EXPECT_EQ(child_list(a), (std::vector<frame*>{&c1, &c3}));
    EXPECT_EQ(a.children[2], nullptr);
    EXPECT_EQ(b.child_count, 1);
    EXPECT_EQ(c2.parent, &b);
    // The world position follows the new parent at once: c2's local (1,2,3) plus b's (0,0,50)
    // gives (1,2,53), and a's offset of (100,0,0) no longer applies.
    expect_vec(c2.world_position(), {1, 2, 53});

    // Adding a frame again to its own parent moves it to the end.
    a.add_child(&c1);
    EXPECT_EQ(child_list(a), (std::vector<frame*>{&c3, &c1}));
    a.release();
    b.release();
}

TEST_F(FrameTest, AFrameCannotBecomeItsOwnAncestor) {
    frame a, b, c;
    a.add_child(&b);
    b.add_child(&c);
    // a is c's ancestor through b, so making it c's child would close a loop; the call leaves the
    // tree unchanged, as does adding a to itself.
    c.add_child(&a);  // a cycle: refused
    a.add_child(&a);
    EXPECT_EQ(a.parent, nullptr);
    EXPECT_EQ(c.child_count, 0);
    EXPECT_EQ(a.child_count, 1);
    // root climbs the parent links from c through b to a, which has no parent.
    EXPECT_EQ(c.root(), &a);
    EXPECT_EQ(a.root(), &a);
    b.release();
    a.release();
}

TEST_F(FrameTest, RemoveChildDetachesAndCompacts) {
    frame p, c1, c2, c3, stranger;
    p.set_position(10, 0, 0);
    for (frame* c : {&c1, &c2, &c3})
        p.add_child(c);
    c2.set_position(0, 1, 0);
    expect_vec(c2.world_position(), {10, 1, 0});

    // Removal keeps order and closes the gap: c3 moves down to slot 1, slot 2 is cleared and c2's
    // parent link is dropped.
    p.remove_child(&c2);
    EXPECT_EQ(child_list(p), (std::vector<frame*>{&c1, &c3}));
    EXPECT_EQ(p.children[2], nullptr);
    EXPECT_EQ(c2.parent, nullptr);
    // Without a parent the world matrix is just the local one, so p's x offset of 10 is gone.
    expect_vec(c2.world_position(), {0, 1, 0});  // world = local

    // A frame that is not a child, or null, leaves the list untouched.
    p.remove_child(&stranger);
    p.remove_child(nullptr);
    EXPECT_EQ(p.child_count, 2);
    // detach removes a frame from its own parent's list, the same as the parent calling
    // remove_child.
    c1.detach();
    EXPECT_EQ(child_list(p), (std::vector<frame*>{&c3}));
    c1.detach();  // no parent: nothing
    p.release();
}

TEST_F(FrameTest, MoveChildToEndAndFront) {
    frame p, a, b, c, d;
    for (frame* f : {&a, &b, &c})
        p.add_child(f);
    p.move_child_to_end(&a);
    EXPECT_EQ(child_list(p), (std::vector<frame*>{&b, &c, &a}));
    p.move_child_to_front(&c);
    EXPECT_EQ(child_list(p), (std::vector<frame*>{&c, &b, &a}));
    p.move_child_to_end(nullptr);
    p.move_child_to_front(nullptr);
    EXPECT_EQ(p.child_count, 3);

    // A frame that is not a child is added: to the end, or then to the front.
    p.move_child_to_end(&d);
    EXPECT_EQ(child_list(p), (std::vector<frame*>{&c, &b, &a, &d}));
    EXPECT_EQ(d.parent, &p);
    p.remove_child(&d);
    p.move_child_to_front(&d);
    EXPECT_EQ(child_list(p), (std::vector<frame*>{&d, &c, &b, &a}));
    p.release();
}

TEST_F(FrameTest, MovingANonChildIntoAFullListGrowsItAndTakesItFromItsParent) {
    for (bool front : {false, true}) {
        SCOPED_TRACE(front ? "front" : "end");
        // The loop runs twice in one test, so the tallies are cleared between passes.
        counted_frame::reset();
        {
            frame p, other;
            for (int i = 0; i < 256; ++i)
                p.add_child(new counted_frame);
            auto* x = new counted_frame;
            other.add_child(x);
            if (front)
                p.move_child_to_front(x);
            else
                p.move_child_to_end(x);
            EXPECT_EQ(p.child_count, 257);
            EXPECT_EQ(p.child_capacity, 512);
            // x lands in slot 0 when moved to the front, so the 256 others shift up by one; at the
            // end it takes slot 256.
            EXPECT_EQ(p.children[front ? 0 : 256], x);
            // Moving takes x out of the other parent's list, which is now empty.
            EXPECT_EQ(other.child_count, 0);
            EXPECT_EQ(x->parent, &p);
        }
        // Every frame, including x, is destroyed exactly once when p goes out of scope: p owns all
        // 257, and other no longer holds x.
        for (int n : counted_frame::destroyed)
            EXPECT_EQ(n, 1);
        EXPECT_EQ(counted_frame::destroyed.size(), 257u);
    }
}

TEST_F(FrameTest, ReleaseDestroysOwnedChildrenOnceAndDetachesTheOthers) {
    auto* root = new frame;
    auto* owned_a = new counted_frame(true);
    auto* unowned_b = new counted_frame(false);
    auto* grandchild = new counted_frame(true);
    auto* unowned_grandchild = new counted_frame(false);
    root->add_child(owned_a);
    root->add_child(unowned_b);
    owned_a->add_child(grandchild);
    unowned_b->add_child(unowned_grandchild);

    // Release destroys owned children together with their owned subtrees and detaches the unowned
    // ones, recursing into them too.
    root->release();
    EXPECT_EQ(root->child_count, 0);
    EXPECT_EQ(root->child_capacity, 256);
    // Entries follow creation order: owned_a and its grandchild are destroyed; unowned_b and its
    // child survive.
    EXPECT_EQ(counted_frame::destroyed, (std::vector<int>{1, 0, 1, 0}));
    // Unowned frames survive without a parent pointer.
    EXPECT_EQ(unowned_b->parent, nullptr);
    EXPECT_EQ(unowned_grandchild->parent, nullptr);
    // unowned_b was released along with root, so its own list is empty as well.
    EXPECT_EQ(unowned_b->child_count, 0);

    // Destroying a parent clears its unowned children's parent pointer.
    unowned_b->add_child(unowned_grandchild);
    // Deleting a frame with an unowned child clears that child's parent link instead of destroying
    // it.
    delete unowned_b;
    EXPECT_EQ(unowned_grandchild->parent, nullptr);
    unowned_grandchild->set_position(1, 2, 3);  // would read a freed parent
    // With no parent left, the world position equals the local (1,2,3).
    expect_vec(unowned_grandchild->world_position(), {1, 2, 3});
    delete unowned_grandchild;
    delete root;
    // Each of the four frames has now been destroyed once and only once.
    EXPECT_EQ(counted_frame::destroyed, (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(FrameTest, DeletingAnAttachedFrameLeavesItsParentsList) {
    frame p;
    auto* a = new frame;
    frame b;
    p.add_child(a);
    p.add_child(&b);
    // A frame's destructor takes it out of its parent's list, so p is left holding only b.
    delete a;
    EXPECT_EQ(child_list(p), (std::vector<frame*>{&b}));
    p.release();
}

TEST_F(FrameTest, TreeOfOwnedFramesIsDestroyedExactlyOnce) {
    // One root holding 20 owned children with 5 owned grandchildren each, 121 frames in all. In
    // the all array child k sits at 1+6k and its grandchildren follow it, so all[1] and all[7] are
    // children, while all[14] and all[20] are grandchildren.
    auto* root = new counted_frame(false);
    std::vector<counted_frame*> all{root};
    for (int i = 0; i < 20; ++i) {
        auto* c = new counted_frame;
        root->add_child(c);
        all.push_back(c);
        for (int j = 0; j < 5; ++j) {
            auto* g = new counted_frame;
            c->add_child(g);
            all.push_back(g);
        }
    }
    // Some leave through removal requests, some are moved about.
    all[1]->remove_request = true;
    all[7]->children[0]->remove_request = true;
    // Grandchild all[20] is first pulled up to the front of root's list, then moved down under
    // grandchild all[14], so it changes parents twice.
    root->move_child_to_front(all[20]);
    all[14]->add_child(all[20]);
    root->animate();
    delete root;
    // Frames removed during animate and those destroyed by delete root must each appear exactly
    // once in the tally.
    for (size_t i = 0; i < counted_frame::destroyed.size(); ++i)
        EXPECT_EQ(counted_frame::destroyed[i], 1) << i;
}

TEST_F(FrameTest, UpdateTransformComposesWithTheParent) {
    frame p, c;
    p.add_child(&c);
    // p turns a quarter turn about y and then moves to (10,0,0).
    p.local = mat4_rotation_y(pi / 2) * mat4_translation(10, 0, 0);
    c.local = mat4_translation(0, 0, 5);
    // Clearing the flag lets the test see update_transform set it again on both frames once their
    // world matrices change.
    p.inverse_stale = false;
    p.update_transform();
    // The child's +5 north turns east with the parent, then moves by 10.
    expect_vec(c.world_position(), {15, 0, 0});
    expect_vec(row(c.world, 2), {1, 0, 0});
    EXPECT_TRUE(p.inverse_stale);
    EXPECT_TRUE(c.inverse_stale);

    // A disabled frame is not updated, nor are its children.
    c.enabled = false;
    c.local = mat4_translation(0, 0, 7);
    p.update_transform();
    // The new local translation of 7 is not applied, because update_transform skips disabled
    // frames and everything below them.
    expect_vec(c.world_position(), {15, 0, 0});
    p.release();
}

TEST_F(FrameTest, NoScaleIgnoresTheParentsScale) {
    frame p, c;
    p.add_child(&c);
    c.no_scale = true;
    // The parent scales by (2,3,4), turns a quarter turn about y and then moves to (5,6,7).
    p.local = mat4_scaling(2, 3, 4) * mat4_rotation_y(pi / 2) * mat4_translation(5, 6, 7);
    c.local = mat4_translation(1, 0, 0);
    p.update_transform();
    // Unit axes, the parent's turn kept; the translation row is the parent's.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(vec3_length(row(c.world, r)), 1.0f, 1e-5f);
    // With the scale removed, c's x axis is the unit x turned a quarter about y, (0,0,-1).
    expect_vec(row(c.world, 0), {0, 0, -1});
    // c's local (1,0,0) goes along that unit axis to (0,0,-1) and is added to the parent's
    // (5,6,7), giving (5,6,6) instead of a scaled offset.
    expect_vec(c.world_position(), {5, 6, 6});
    p.release();
}

TEST_F(FrameTest, AxisAlignedAndUprightRules) {
    struct Case {
        const char* name;
        bool axis_aligned, upright;
        mat4 local;
        vec3 row1, row2, row3;
    };
    // sqrt(0.5) is cos 45° and sin 45°, used for the upright case's 45-degree heading.
    const float c45 = std::sqrt(0.5f);
    const Case cases[] = {
        // Rotation removed, scale kept.
        {"axis aligned", true, false, mat4_scaling(2, 3, 4) * mat4_rotation_yaw_pitch_roll(0.5f, 0.3f, 0.2f),
         {2, 0, 0}, {0, 3, 0}, {0, 0, 4}},
        {"axis aligned wins over upright", true, true, mat4_rotation_yaw_pitch_roll(0.5f, 0.3f, 0.2f),
         {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // A zero x axis: the axis-aligned rule does not apply.
        {"axis aligned, zero axis", true, false, mat4_scaling(0, 1, 1), {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // Heading 45 degrees kept, pitch and roll removed, scale kept.
        {"upright", false, true, mat4_scaling(2, 1, 1) * mat4_rotation_yaw_pitch_roll(pi / 4, 0.4f, -0.3f),
         {2 * c45, 0, -2 * c45}, {0, 1, 0}, {c45, 0, c45}},
        // Pitched straight down: the heading comes from the right axis.
        {"upright, nose down", false, true, mat4_rotation_yaw_pitch_roll(pi / 2, pi / 2, 0),
         {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    // Each case sets the flags and local matrix on a fresh frame and checks the three axis rows of
    // the world matrix.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame f;
        f.axis_aligned = c.axis_aligned;
        f.upright = c.upright;
        f.local = c.local;
        f.update_transform();
        expect_vec(row(f.world, 0), c.row1);
        expect_vec(row(f.world, 1), c.row2);
        expect_vec(row(f.world, 2), c.row3);
    }
}

// The distance test is shared by render and cull.
class FrameCullTest : public FrameTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter picks render or cull, so every case below runs through both passes, which must
    // agree on range and distance.
    void pass(frame& f) {
        if (GetParam())
            f.render();
        else
            f.cull();
    }
};

TEST_P(FrameCullTest, DistanceTest) {
    struct Case {
        const char* name;
        float distance, radius, view_range, global_range;
        bool never_cull, expected;
    };
    const Case cases[] = {
        {"inside", 100, 0, 1000, 25000, false, true},
        {"beyond own range", 1500, 0, 1000, 25000, false, false},
        {"beyond global range", 1500, 0, 1000000, 1000, false, false},
        {"own range exact", 1000, 0, 1000, 25000, false, false},
        // Measured to the near side of the bounding sphere.
        {"near side within", 1040, 50, 1000, 25000, false, true},
        {"near side beyond", 1060, 50, 1000, 25000, false, false},
        {"never cull", 1e9f, 0, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame f;
        f.world_radius = c.radius;
        f.view_range = c.view_range;
        f.never_cull = c.never_cull;
        global_view_range = c.global_range;
        f.set_position(0, 0, 0);
        // Eye offsets of 0.6 and 0.8 times the distance make a 3-4-5 triangle, so the eye is
        // exactly that distance from the frame at the origin.
        eye_position = {0, c.distance * 0.6f, c.distance * 0.8f};
        // Starting in_range at the opposite of the expected result proves the pass writes it
        // rather than leaving it as it was.
        f.in_range = !c.expected;
        pass(f);
        // A frame is in range only when distance minus radius is strictly below both its own
        // view_range and the global range: 1000 against 1000 is out, 1040 - 50 = 990 is in, 1060 -
        // 50 = 1010 is out. never_cull overrides all of it.
        EXPECT_EQ(f.in_range, c.expected);
        // camera_distance is measured to the centre, not to the near side of the sphere.
        EXPECT_NEAR(f.camera_distance, c.distance, c.distance * 1e-6f);
    }
}

TEST_P(FrameCullTest, ParentRangeAndDisabledFrames) {
    frame p, c, g;
    p.add_child(&c);
    c.add_child(&g);
    p.view_range = 10;
    eye_position = {0, 0, 100};
    // The eye is 100 away and p's range is only 10, so p is out of range.
    pass(p);
    EXPECT_FALSE(p.in_range);
    EXPECT_FALSE(c.in_range);  // in its own range, but the parent is not
    EXPECT_FALSE(g.in_range);
    EXPECT_NEAR(g.camera_distance, 100, 1e-4f);  // still measured
    g.never_cull = true;
    pass(p);
    // never_cull puts g in range even though both of its ancestors are out.
    EXPECT_TRUE(g.in_range);

    // A disabled frame goes out of range; its children are not visited and
    // keep what they had.
    p.view_range = 1000;
    pass(p);
    EXPECT_TRUE(c.in_range);
    c.enabled = false;
    g.in_range = true;
    g.camera_distance = -1;
    eye_position = {0, 0, 5000};
    pass(p);
    // The disabled frame itself is marked out of range.
    EXPECT_FALSE(c.in_range);
    EXPECT_TRUE(g.in_range);
    // g was not visited, so the marker values set above survive.
    EXPECT_EQ(g.camera_distance, -1);
    // p only releases c, so c must release g separately before the locals go away.
    p.release();
    c.release();
}

INSTANTIATE_TEST_SUITE_P(RenderAndCull, FrameCullTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "render" : "cull"; });

TEST_F(FrameTest, AnimateSpinsAndMovesAlongItsOwnAxes) {
    frame f;
    // A heading of a quarter turn points the frame's z axis along world +x.
    f.set_orientation(pi / 2, 0, 0);  // facing east
    f.set_velocity(0, 0, 2);          // 2 per second forward
    sim_step = 0.5f;
    f.animate();
    // Velocity is in the frame's own axes: 2 per second along z for 0.5 s is 1 unit along its
    // forward axis, which is world +x.
    expect_vec(f.world_position(), {1, 0, 0});

    frame s;
    s.set_axis_rotation(0, 1, 0, pi);  // half a turn a second about y
    sim_step = 0.5f;
    s.animate();
    // Half a turn per second for 0.5 s is a quarter turn, carrying the z axis from +z to +x; the
    // next step carries it on to -z.
    expect_vec(row(s.world, 2), {1, 0, 0});
    s.animate();
    expect_vec(row(s.world, 2), {0, 0, -1});

    // Disabled: nothing moves.
    f.enabled = false;
    f.animate();
    // A disabled frame neither moves nor spins, so the position stays at (1,0,0).
    expect_vec(f.local_position(), {1, 0, 0});
}

TEST_F(FrameTest, AnimateRemovesChildrenThatAskToGo) {
    frame p;
    auto* owned_gone = new counted_frame(true);
    auto* unowned_gone = new counted_frame(false);
    auto* grandchild = new counted_frame(true);
    auto* stays = new counted_frame(true);
    unowned_gone->add_child(grandchild);
    p.add_child(owned_gone);
    p.add_child(unowned_gone);
    p.add_child(stays);
    owned_gone->remove_request = true;
    unowned_gone->remove_request = true;

    // Both requests are handled in one pass: the owned frame is destroyed, while the unowned one
    // is detached and released, which destroys its owned grandchild.
    p.animate();
    // Two requests in a row: neither the second nor the frame after them is skipped.
    EXPECT_EQ(child_list(p), (std::vector<frame*>{stays}));
    // Entries follow creation order: owned_gone, unowned_gone, grandchild, stays.
    EXPECT_EQ(counted_frame::destroyed, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(unowned_gone->parent, nullptr);
    EXPECT_EQ(unowned_gone->child_count, 0);  // released
    // The frame after the two removals is still animated, exactly once.
    EXPECT_EQ(counted_frame::animated[stays->id], 1);
    delete unowned_gone;
}

TEST_F(FrameTest, AnimateVisitsEveryChildAmongManyRemovals) {
    frame p;
    std::vector<counted_frame*> kids;
    for (int i = 0; i < 10; ++i) {
        kids.push_back(new counted_frame);
        p.add_child(kids.back());
        // Only i % 3 == 2 stays, so children 0, 1, 3, 4, 6, 7 and 9 ask to leave, including runs
        // of two removals next to each other.
        kids.back()->remove_request = (i % 3) != 2;  // keep 2, 5, 8
    }
    p.animate();
    EXPECT_EQ(child_list(p), (std::vector<frame*>{kids[2], kids[5], kids[8]}));
    for (int i : {2, 5, 8})
        EXPECT_EQ(counted_frame::animated[i], 1);
    p.release();
    // Removed children were destroyed during animate and the kept ones by release, each once.
    for (int n : counted_frame::destroyed)
        EXPECT_EQ(n, 1);
}

TEST_F(FrameTest, DisplacementDropsJumpsOver25UnitsPerAxis) {
    frame f;
    // The first animate records a previous position, so the first case measures a move from there.
    f.animate();
    struct Case {
        vec3 move, displacement;
    };
    const Case cases[] = {
        {{30, 10, -26}, {0, 10, 0}},
        {{25, -25, 24.9f}, {25, -25, 24.9f}},
        {{-25.1f, 0, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        vec3 before = f.world_position();
        f.move_by(c.move.x, c.move.y, c.move.z);
        f.animate();
        expect_vec(f.displacement, c.displacement);
        // The previous position always follows the frame, even on axes whose displacement was
        // dropped.
        expect_vec(f.previous_position, before + c.move);
    }
}

TEST_F(FrameTest, BoundingBox) {
    frame p, c;
    p.local_box_min = {-1, -1, -1};
    p.local_box_max = {1, 2, 1};
    p.local = mat4_scaling(2, 2, 2) * mat4_translation(10, 0, 0);
    c.local_box_min = {0, 0, 0};
    c.local_box_max = {1, 1, 1};
    c.local = mat4_translation(0, 0, 20);
    p.add_child(&c);

    // The child's box is taken through its own local matrix only, not p's scale, so it spans
    // (0,0,20) to (1,1,21) and widens p's box to reach z = 21 and x = 0.
    p.update_bbox(false);
    // Own corners through the local matrix: (8,-2,-2)..(12,4,2); the child's
    // (0,0,20)..(1,1,21) widens them.
    expect_vec(p.box_min, {0, -2, -2});
    expect_vec(p.box_max, {12, 4, 21});
    expect_vec(c.box_min, {0, 0, 20});

    // Without the translation, p's own corners scale to (-2,-2,-2)..(2,4,2), and the child still
    // pushes the maximum z out to 21.
    p.update_bbox(true);  // this frame's own corners without its translation
    expect_vec(p.box_min, {-2, -2, -2});
    expect_vec(p.box_max, {2, 4, 21});

    // No box or disabled: left as it was.
    p.has_box = false;
    p.local_box_max = {100, 100, 100};
    p.update_bbox(false);
    // With has_box false, the changed local box is ignored and the previous result stays.
    expect_vec(p.box_max, {2, 4, 21});
    p.has_box = true;
    p.enabled = false;
    p.update_bbox(false);
    // A disabled frame's box is also left unchanged.
    expect_vec(p.box_max, {2, 4, 21});
    p.enabled = true;
    p.release();
}

TEST_F(FrameTest, Radius) {
    struct Case {
        const char* name;
        mat4 local;
        float radius;
        bool scaled;
    };
    const Case cases[] = {
        {"unit", mat4_rotation_yaw_pitch_roll(1, 2, 3) * mat4_translation(5, 5, 5), 3, false},
        {"scale 2,1,1", mat4_scaling(2, 1, 1), 6, true},
        {"scale 1,1,0.5", mat4_scaling(1, 1, 0.5f), 3, true},
        {"within tolerance", mat4_scaling(1.00005f, 1, 1), 3.00015f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame f;
        f.local_radius = 3;
        f.local = c.local;
        f.update_radius();
        EXPECT_NEAR(f.world_radius, c.radius, 1e-4f);
        EXPECT_EQ(f.scaled, c.scaled);
    }
    // A child widens the radius by its distance from the parent.
    frame p, ch;
    p.local_radius = 1;
    ch.local_radius = 2;
    ch.local = mat4_translation(3, 4, 0);
    p.add_child(&ch);
    p.update_radius();
    EXPECT_FLOAT_EQ(ch.world_radius, 2);
    // The child sits 5 from the parent, since (3,4,0) is a 3-4-5 triangle, and its radius is 2, so
    // the parent must reach 5 + 2 = 7, more than its own 1.
    EXPECT_FLOAT_EQ(p.world_radius, 7);
    p.release();
}

namespace {

// A frame that answers every hit question with yes and counts them.
struct hit_target : frame {
    int asked = 0;
    // The comma expression counts the question and then answers yes, so the tests can tell whether
    // a parent passed the query down.
    bool hit_point(float, float, float, mesh**) override { return ++asked, true; }
    bool hit_frame(frame*, mesh**) override { return ++asked, true; }
    bool hit_ray(const vec3*, const vec3*, mesh**, float*) override { return ++asked, true; }
};

}  // namespace

TEST_F(FrameTest, HitTestsDelegateWithinTheBounds) {
    frame p;
    hit_target t;
    p.add_child(&t);
    p.set_position(10, 0, 0);
    // Hit tests work against the world position (10,0,0) and a radius of 5 set by hand.
    p.world_radius = 5;
    mesh* out = nullptr;

    struct Case {
        vec3 point;
        bool hit;
    };
    // Each axis is checked on its own, strictly inside the radius: (14.9,4.9,-4.9) hits though it
    // lies about 8.4 away, while a point exactly 5 away on one axis misses.
    const Case cases[] = {{{10, 0, 0}, true}, {{14.9f, 4.9f, -4.9f}, true}, {{15, 0, 0}, false},
                          {{10, -5, 0}, false}, {{10, 0, 5.1f}, false}};
    for (const Case& c : cases) {
        int before = t.asked;
        EXPECT_EQ(p.hit_point(c.point.x, c.point.y, c.point.z, &out), c.hit);
        // The child is asked only when the point falls inside the bounds.
        EXPECT_EQ(t.asked - before, c.hit ? 1 : 0);
        frame other;
        other.set_position(c.point.x, c.point.y, c.point.z);
        // hit_frame applies the same bounds to the other frame's position.
        EXPECT_EQ(p.hit_frame(&other, &out), c.hit);
    }

    // Ray: the line must pass within the radius of the world position.
    vec3 dir{0, 0, 1};
    vec3 near_origin{14, 0, -100}, far_origin{16, 0, -100}, behind{10, 3, 100};
    float t_out = 0;
    EXPECT_TRUE(p.hit_ray(&dir, &near_origin, &out, &t_out));
    // The origin lies beyond the centre along the direction, yet it hits, so the whole line is
    // tested.
    EXPECT_TRUE(p.hit_ray(&dir, &behind, &out, &t_out));  // the line, not the half-line
    int before = t.asked;
    EXPECT_FALSE(p.hit_ray(&dir, &far_origin, &out, &t_out));
    // A miss at distance 6 returns before any child is asked.
    EXPECT_EQ(t.asked, before);

    // Disabled: nothing is hit.
    p.enabled = false;
    EXPECT_FALSE(p.hit_point(10, 0, 0, &out));
    EXPECT_FALSE(p.hit_ray(&dir, &near_origin, &out, &t_out));
    p.enabled = true;

    // The base frame never reports a hit of its own.
    p.release();
    // Once released, p has no children to ask, and a plain frame answers no on its own.
    EXPECT_FALSE(p.hit_point(10, 0, 0, &out));
    EXPECT_FALSE(p.hit_ray(&dir, &near_origin, &out, &t_out));
}
