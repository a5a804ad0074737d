// The hit tests of a loaded mesh: point and frame tests with the world
// tolerance, the triangle's normal in world orientation, ray tests in
// first-hit and nearest-hit mode. The model lives on the CPU, so no device
// is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/world_state.h"
#include "core/options.h"
#include "graphics/mesh.h"
#include "tests/graphics/mesh_models.h"
#include "tests/support/temp_dir.h"

using namespace mesh_models;
using testing_support::temp_dir;

namespace {

constexpr float pi = 3.14159265f;

class MeshHitTest : public ::testing::Test {
protected:
    temp_dir dir;
    uint8_t saved_scale = 0;
    void SetUp() override {
        dir.chdir_into();
        saved_scale = options.realistic_boat_scale;
        options.realistic_boat_scale = 0;
        hit_radius = 2.0f;
        hit_normal = {};
        pick_nearest = 0;
        pick_distance = 0;
    }
    void TearDown() override {
        options.realistic_boat_scale = saved_scale;
        hit_radius = 2.0f;
        pick_nearest = 0;
    }
    // A mesh of the given triangles, one white material.
    std::unique_ptr<mesh> load(const std::vector<triangle>& tris, const char* file = "m.x") {
        dir.write(file, model_file(tris, {material{}}, false));
        mesh* m = nullptr;
        EXPECT_EQ(create_mesh_detached(&m), plat::ok);
        std::string path = file;
        EXPECT_TRUE(m->load(path));
        return std::unique_ptr<mesh>(m);
    }
    static triangle tri(vec3 a, vec3 b, vec3 c) {
        triangle t;
        t.p[0] = a;
        t.p[1] = b;
        t.p[2] = c;
        return t;
    }
};

void expect_vec(const vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
}

TEST_F(MeshHitTest, PointToleranceIsHitRadiusInWorldUnits) {
    // A horizontal triangle; its far corner at (10, 0, 0).
    auto m = load({tri({0, 0, 0}, {0, 0, 10}, {10, 0, 0})});
    m->update_transform();
    struct probe {
        float scale;
        vec3 point;  // in world units
        bool hit;
    } cases[] = {
        {1, {11.9f, 0, 0}, true},   // 1.9 from a corner
        {1, {3, 2.1f, 3}, false},   // 2.1 above: outside the grown box
        {1, {3, 1.9f, 3}, false},   // inside the grown box, but above the face
        {1, {3, 0, 3}, true},       // on the face: the angle sum
        {2, {21.9f, 0, 0}, true},   // scaled by 2: the corner is at 20, tolerance still 2
        {2, {6, 2.1f, 6}, false},
        {2, {22.1f, 0, 0}, false},  // 2.1 from the corner
    };
    for (const auto& c : cases) {
        m->reset_transform();
        m->set_scale(c.scale, c.scale, c.scale);
        m->update_radius();
        mesh* out = nullptr;
        EXPECT_EQ(m->hit_point(c.point.x, c.point.y, c.point.z, &out), c.hit)
            << "scale " << c.scale << " point " << c.point.x << "," << c.point.y << "," << c.point.z;
        EXPECT_EQ(out, c.hit ? m.get() : nullptr);
    }
}

TEST_F(MeshHitTest, HitNormalIsTheTriangleAsItLiesInTheWorld) {
    // Model-space face normal (1, 0, 0); turned a quarter about y it is
    // (0, 0, -1) in the world, for point and ray tests alike.
    auto m = load({tri({0, -5, -5}, {0, 5, -5}, {0, -5, 5})});
    ASSERT_NE(m->model, nullptr);
    m->set_position(100, 0, 0);
    m->set_orientation(pi / 2, 0, 0);
    m->update_radius();
    mesh* out = nullptr;
    ASSERT_TRUE(m->hit_point(100, 0, 0, &out));
    expect_vec(hit_normal, 0, 0, -1);

    hit_normal = {};
    // The face now lies in the plane z = 0 facing -z: a ray along +z from
    // in front meets its front.
    vec3 dir{0, 0, 1}, origin{100, -1, -20};
    float t = 0;
    out = nullptr;
    ASSERT_TRUE(m->hit_ray(&dir, &origin, &out, &t));
    EXPECT_EQ(out, m.get());
    EXPECT_NEAR(t, -20.0f, 1e-4);
    expect_vec(hit_normal, 0, 0, -1);

    // A miss leaves the normal as it was.
    hit_normal = {7, 7, 7};
    EXPECT_FALSE(m->hit_point(100, 50, 0, &out));
    expect_vec(hit_normal, 7, 7, 7);
}

TEST_F(MeshHitTest, FrameTestUsesTheOtherFramesPosition) {
    auto m = load({tri({0, 0, 0}, {0, 0, 10}, {10, 0, 0})});
    m->update_transform();
    frame* probe = nullptr;
    ASSERT_EQ(create_frame(nullptr, &probe), plat::ok);
    std::unique_ptr<frame> keep(probe);
    mesh* out = nullptr;
    probe->set_position(3, 0.5f, 3);
    EXPECT_TRUE(m->hit_frame(probe, &out));
    EXPECT_EQ(out, m.get());
    probe->set_position(3, 5, 3);
    EXPECT_FALSE(m->hit_frame(probe, &out));
    // A disabled mesh is never hit.
    probe->set_position(3, 0, 3);
    m->enabled = false;
    EXPECT_FALSE(m->hit_frame(probe, &out));
    EXPECT_FALSE(m->hit_point(3, 0, 3, &out));
}

TEST_F(MeshHitTest, PointOutsideTheRadiusCubeIsNotTested) {
    auto m = load({tri({0, 0, 0}, {0, 0, 10}, {10, 0, 0})});
    m->update_transform();
    EXPECT_TRUE(m->hit_test_point(9, 0, 0.5f));
    // The same point on the face, with the radius made smaller than its
    // distance from the origin: the cube test rejects it first.
    m->world_radius = 5;
    EXPECT_FALSE(m->hit_test_point(9, 0, 0.5f));
}

TEST_F(MeshHitTest, ZeroAndNegativeToleranceStillAnswer) {
    auto m = load({tri({0, 0, 0}, {0, 0, 10}, {10, 0, 0})});
    m->update_transform();
    for (float r : {0.0f, -3.0f}) {
        hit_radius = r;
        EXPECT_TRUE(m->hit_test_point(0, 0, 0)) << r;    // on a corner: no division by zero
        EXPECT_TRUE(m->hit_test_point(5, 0, 5)) << r;    // on the long edge: cosine of exactly -1
        EXPECT_TRUE(m->hit_test_point(2, 0, 3)) << r;    // inside
        EXPECT_FALSE(m->hit_test_point(2, 0.01f, 3)) << r;  // a negative radius does not shrink the box inside out
        EXPECT_FALSE(m->hit_test_point(6, 0, 6)) << r;   // beside the face
    }
}

TEST_F(MeshHitTest, RaysMissBackFacesAndFirstHitTakesTrianglesBehind) {
    // The triangle of the ray-triangle example, at z = 5 in the world.
    auto m = load({tri({-1, -1, 0}, {0, 1, 0}, {1, -1, 0})});
    m->set_position(0, 0, 5);
    m->update_radius();
    vec3 ahead{0, 0, 1}, back{0, 0, -1};
    vec3 origin{0, 0, 0}, beyond{0, 0, 10};
    mesh* out = nullptr;
    float t = 0;
    EXPECT_TRUE(m->hit_ray(&ahead, &origin, &out, &t));
    EXPECT_FLOAT_EQ(t, -5.0f);
    // From behind the face: no hit.
    out = nullptr;
    EXPECT_FALSE(m->hit_ray(&back, &beyond, &out, &t));
    EXPECT_EQ(out, nullptr);
    // First-hit mode: the triangle behind the origin on the ray's line is hit.
    EXPECT_TRUE(m->hit_ray(&ahead, &beyond, &out, &t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    // Nearest-hit mode: not (d = -t is not positive).
    pick_nearest = 1;
    pick_distance = 1e8f;
    out = nullptr;
    m->hit_ray(&ahead, &beyond, &out, &t);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(pick_distance, 1e8f);
}

TEST_F(MeshHitTest, NearestHitModeKeepsTheNearestOfSeveralModels) {
    frame* root = nullptr;
    ASSERT_EQ(create_frame(nullptr, &root), plat::ok);
    std::unique_ptr<frame> keep(root);
    // Three models on the ray's way, the farthest first in the tree; the
    // nearest is turned away (seen from behind).
    std::vector<std::unique_ptr<mesh>> models;
    struct place {
        float z;
        bool facing;
    } places[] = {{30, true}, {12, true}, {8, false}};
    int i = 0;
    for (const auto& p : places) {
        std::string file = "m" + std::to_string(i++) + ".x";
        auto m = p.facing ? load({tri({-1, -1, 0}, {0, 1, 0}, {1, -1, 0})}, file.c_str())
                          : load({tri({-1, -1, 0}, {1, -1, 0}, {0, 1, 0})}, file.c_str());
        m->owned = false;
        root->add_child(m.get());
        m->set_position(0, 0, p.z);
        models.push_back(std::move(m));
    }
    root->update_radius();
    scenery_object_root = root;
    float d = 0;
    hit_normal = {};
    EXPECT_TRUE(pick_scenery_ray({0, 0, 1}, {0, 0, 0}, &d));
    EXPECT_NEAR(d, 12.0f, 1e-4);
    expect_vec(hit_normal, 0, 0, -1);
    EXPECT_EQ(pick_nearest, 0);
    // Missing everything: the distance stays at its start.
    EXPECT_FALSE(pick_scenery_ray({0, 0, 1}, {50, 0, 0}, &d));
    EXPECT_EQ(d, 1e8f);
    scenery_object_root = nullptr;
    for (auto& m : models)
        m->detach();
}

TEST_F(MeshHitTest, RayPassingTheSphereDoesNotAskTheChildren) {
    auto parent = load({tri({-1, -1, 0}, {0, 1, 0}, {1, -1, 0})}, "p.x");
    auto child = load({tri({-1, -1, 0}, {0, 1, 0}, {1, -1, 0})}, "c.x");
    child->owned = false;
    parent->add_child(child.get());
    child->set_position(40, 0, 5);
    parent->update_radius();
    vec3 dir{0, 0, 1}, at_child{40, 0, 0};
    mesh* out = nullptr;
    float t = 0;
    EXPECT_TRUE(parent->hit_ray(&dir, &at_child, &out, &t));  // the radius covers the child
    EXPECT_EQ(out, child.get());
    parent->world_radius = 2;  // now the ray passes the parent's sphere
    out = nullptr;
    EXPECT_FALSE(parent->hit_ray(&dir, &at_child, &out, &t));
    EXPECT_EQ(out, nullptr);
    child->detach();
}

TEST_F(MeshHitTest, MeshWithoutModelAsksOnlyItsChildren) {
    mesh* m = nullptr;
    ASSERT_EQ(create_mesh_detached(&m), plat::ok);
    std::unique_ptr<mesh> keep(m);
    m->world_radius = 100;
    mesh* out = nullptr;
    float t = 0;
    vec3 dir{0, 0, 1}, origin{0, 0, -5};
    EXPECT_FALSE(m->hit_point(0, 0, 0, &out));
    EXPECT_FALSE(m->hit_ray(&dir, &origin, &out, &t));
    EXPECT_FALSE(m->hit_test_point(0, 0, 0));
}

}  // namespace
