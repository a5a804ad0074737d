/*
 * Checks the two extractors that pull structure out of a parsed document. extract_hierarchy turns
 * nested Frame objects into a frame_node tree that carries names, optional matrices and the Mesh
 * objects under each Frame. extract_animations gathers AnimationSets with their targets and keys,
 * and it skips and reports malformed Animations. The mesh pointers the tree returns are passed to
 * build_mesh together with the same document, which ties the two passes together.
 */
#include <gtest/gtest.h>

#include "platform/xfile/xframes.h"
#include "tests/platform/xfile_test_util.h"

using namespace xtest;

TEST(XfileFrames, HierarchyKeepsEveryFrameAndEveryMesh) {
    document d = read_ok(fixture("hierarchy.x"));
    frame_node root;
    // extract_hierarchy fills root in place. Root stands for the file itself, so the top-level
    // Frames are its children and it carries no matrix.
    extract_hierarchy(d, root);
    ASSERT_EQ(root.children.size(), 2u);
    // A top-level Mesh after the Frames sits beside them; the Frames stay.
    ASSERT_EQ(root.meshes.size(), 1u);
    EXPECT_EQ(root.meshes[0]->name, "LooseMesh");
    EXPECT_FALSE(root.has_matrix);

    const frame_node& boat = root.children[0];
    EXPECT_EQ(boat.name, "Boat");
    EXPECT_TRUE(boat.has_matrix);
    // The Boat matrix is taken from the file: m[3][1] is 0.5 while the diagonal entry m[0][0]
    // stays 1.
    EXPECT_EQ(boat.matrix.m[3][1], 0.5f);
    EXPECT_EQ(boat.matrix.m[0][0], 1.0f);
    ASSERT_EQ(boat.meshes.size(), 1u);
    EXPECT_EQ(boat.meshes[0]->name, "HullMesh");
    ASSERT_EQ(boat.children.size(), 2u);
    const frame_node& mast = boat.children[0];
    EXPECT_EQ(mast.name, "Mast");
    EXPECT_EQ(mast.matrix.m[3][1], 2.0f);
    // Both meshes of one Frame are kept, in file order.
    ASSERT_EQ(mast.meshes.size(), 2u);
    EXPECT_EQ(mast.meshes[0]->name, "MastMesh");
    EXPECT_EQ(mast.meshes[1]->name, "FlagMesh");
    EXPECT_EQ(boat.children[1].name, "Rudder");
    EXPECT_EQ(boat.children[1].matrix.m[3][2], -2.0f);

    const frame_node& buoy = root.children[1];
    ASSERT_EQ(buoy.children.size(), 1u);
    ASSERT_EQ(buoy.children[0].children.size(), 1u);
    const frame_node& bulb = buoy.children[0].children[0];
    EXPECT_EQ(bulb.name, "Bulb");
    // Bulb has no matrix of its own, yet its matrix still holds the identity (m[2][2] is 1), so
    // code can use it without testing has_matrix.
    EXPECT_FALSE(bulb.has_matrix);
    EXPECT_EQ(bulb.matrix.m[2][2], 1.0f);
    ASSERT_EQ(bulb.meshes.size(), 1u);

    // Every mesh of the hierarchy builds.
    for (const object* o : {boat.meshes[0], mast.meshes[0], mast.meshes[1], bulb.meshes[0], root.meshes[0]}) {
        mesh_data m;
        std::string err;
        EXPECT_TRUE(build_mesh(d, *o, m, err)) << o->name << ": " << err;
    }
}

TEST(XfileFrames, AnimationSetsExposeTargetsAndKeys) {
    document d = read_ok(fixture("hierarchy.x"));
    animation_data a;
    extract_animations(d, a);
    EXPECT_TRUE(a.problems.empty());
    ASSERT_EQ(a.sets.size(), 1u);
    EXPECT_EQ(a.sets[0].name, "Swing");
    ASSERT_EQ(a.sets[0].animations.size(), 1u);
    const animation& an = a.sets[0].animations[0];
    EXPECT_EQ(an.name, "RudderTurn");
    EXPECT_EQ(an.target, "Rudder");
    // target_inline false means the target came from a reference such as { Rudder }, not from a
    // Frame written inside the Animation.
    EXPECT_FALSE(an.target_inline);
    EXPECT_TRUE(an.has_options);
    EXPECT_EQ(an.open_closed, 1u);
    ASSERT_EQ(an.keys.size(), 2u);
    EXPECT_EQ(an.keys[0].kind, key_rotation);
    EXPECT_EQ(an.keys[0].times, (std::vector<uint32_t>{0, 100}));
    // Keys are flattened in key order: two rotation keys of four values each make eight floats, at
    // times 0 and 100.
    EXPECT_EQ(an.keys[0].values, (std::vector<float>{1, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(an.keys[1].kind, key_position);
    // Position keys take three values each, so two keys give six floats, and the second key sits
    // at x = 3.
    EXPECT_EQ(an.keys[1].values, (std::vector<float>{0, 0, 0, 3, 0, 0}));
    EXPECT_EQ(a.last_key_time, 100u);
}

TEST(XfileFrames, MalformedAnimationsAreSkippedAndReported) {
    document d = read_ok(R"(xof 0303txt 0032
Frame A { Frame B { } }
AnimationSet S {
 Animation BadType { { A } AnimationKey { 3; 1; 0;3;0,0,0;;; } }
 Animation BadCount { { A } AnimationKey { 2; 1; 0;2;0,0;;; } }
 Animation TwoFrames { { A } { B } }
 Animation TwoLists { { A } AnimationKey { 1; 1; 5;3;1,1,1;;; } AnimationKey { 1; 1; 9;3;1,1,1;;; } }
 Animation Good { Frame Inline { } AnimationKey { 4; 1; 7;16;1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;; } }
}
Frame C { Animation Nested { { B } } }
)");
    animation_data a;
    extract_animations(d, a);
    // BadType, BadCount, TwoFrames and TwoLists each add one problem and are dropped. Nested sits
    // inside Frame C rather than in an AnimationSet, so it is kept as loose and adds no problem.
    EXPECT_EQ(a.problems.size(), 4u);
    ASSERT_EQ(a.sets.size(), 1u);
    ASSERT_EQ(a.sets[0].animations.size(), 1u);
    const animation& g = a.sets[0].animations[0];
    EXPECT_EQ(g.name, "Good");
    EXPECT_EQ(g.target, "Inline");
    EXPECT_TRUE(g.target_inline);
    ASSERT_EQ(g.keys.size(), 1u);
    EXPECT_EQ(g.keys[0].kind, key_matrix);
    EXPECT_EQ(g.keys[0].values.size(), 16u);
    ASSERT_EQ(a.loose.size(), 1u);
    EXPECT_EQ(a.loose[0].target, "B");
    // The 9 is the time in TwoLists' second key list. That Animation is rejected, yet its time
    // still beats Good's key at 7.
    EXPECT_EQ(a.last_key_time, 9u);  // keys read before a failure still count
}
