// The hierarchy loader: Frames become child meshes with lower-cased names
// and their transforms, every Frame and every Mesh of the file is kept, the
// flags reach the children, and the ".xx" fallback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/world_state.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/hierarchy.h"
#include "graphics/texture_cache.h"
#include "platform/files.h"
#include "tests/graphics/mesh_models.h"
#include "tests/support/temp_dir.h"

using namespace mesh_models;
using testing_support::temp_dir;

namespace {

class HierarchyTest : public ::testing::Test {
protected:
    temp_dir dir;
    uint8_t saved_scale = 0;
    void SetUp() override {
        dir.chdir_into();
        saved_scale = options.realistic_boat_scale;
        options.realistic_boat_scale = 0;
        log_clear();
    }
    void TearDown() override { options.realistic_boat_scale = saved_scale; }

    static std::string fixture(const char* name) {
        std::string s;
        EXPECT_TRUE(plat::read_file(std::string(QX_SOURCE_DIR) + "/tests/platform/fixtures/" + name, s));
        return s;
    }
    static std::unique_ptr<hierarchy> make() {
        hierarchy* h = nullptr;
        EXPECT_EQ(create_hierarchy(nullptr, &h), plat::ok);
        return std::unique_ptr<hierarchy>(h);
    }
    static mesh* child(frame* f, int i) {
        EXPECT_LT(i, f->child_count);
        return i < f->child_count ? dynamic_cast<mesh*>(f->children[i]) : nullptr;
    }
    static std::string triangle_mesh(const std::string& name, bool with_material = true) {
        std::vector<triangle> t(1);
        t[0].p[0] = {-1, -1, 0};
        t[0].p[1] = {0, 1, 0};
        t[0].p[2] = {1, -1, 0};
        return mesh_object(name, t, with_material ? std::vector<material>{material{}} : std::vector<material>{}, false);
    }
    static std::string matrix(float x, float y, float z) {
        return "FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, " + num(x) + "," + num(y) + "," + num(z) +
               ",1;; }\n";
    }
};

TEST_F(HierarchyTest, FixtureFramesBecomeNamedChildMeshes) {
    dir.write("hierarchy.x", fixture("hierarchy.x"));
    auto h = make();
    std::strcpy(h->name, "caller");
    std::string path = "hierarchy.x";
    ASSERT_TRUE(h->load(path));
    // Top level: Frame Boat, Frame Buoy, then Mesh LooseMesh, which loads
    // into the hierarchy itself and renames it. The Frames read before it
    // stay.
    EXPECT_STREQ(h->name, "loosemesh");
    EXPECT_NE(h->model, nullptr);
    ASSERT_EQ(h->child_count, 2);

    mesh* boat = child(h.get(), 0);
    ASSERT_NE(boat, nullptr);
    EXPECT_STREQ(boat->name, "hullmesh");  // "boat" until its Mesh was read
    EXPECT_EQ(boat->local.m[3][1], 0.5f);
    EXPECT_EQ(boat->material_count, 1u);
    ASSERT_EQ(boat->child_count, 2);
    mesh* mast = child(boat, 0);
    EXPECT_STREQ(mast->name, "mastmesh");
    EXPECT_EQ(mast->local.m[3][1], 2.0f);
    EXPECT_NE(mast->model, nullptr);
    // Its second Mesh is an extra child mesh of its own.
    ASSERT_EQ(mast->child_count, 1);
    EXPECT_STREQ(child(mast, 0)->name, "flagmesh");
    EXPECT_NE(child(mast, 0)->model, nullptr);
    EXPECT_EQ(child(mast, 0)->local.m[3][1], 0.0f);
    mesh* rudder = child(boat, 1);
    EXPECT_STREQ(rudder->name, "ruddermesh");
    EXPECT_EQ(rudder->local.m[3][2], -2.0f);

    // Buoy > Lamp > Bulb: a chain of three.
    mesh* buoy = child(h.get(), 1);
    EXPECT_STREQ(buoy->name, "buoy");
    ASSERT_EQ(buoy->child_count, 1);
    mesh* lamp = child(buoy, 0);
    EXPECT_STREQ(lamp->name, "lamp");
    ASSERT_EQ(lamp->child_count, 1);
    EXPECT_STREQ(child(lamp, 0)->name, "bulbmesh");
    EXPECT_EQ(child(lamp, 0)->child_count, 0);

    // The frames' transforms reach the world: the mast sits at 0.5 + 2.
    EXPECT_FLOAT_EQ(mast->world.m[3][1], 2.5f);

    // Loading again releases the children first; nothing is doubled and the
    // top-level Mesh goes into the hierarchy again.
    ASSERT_TRUE(h->load(path));
    EXPECT_EQ(h->child_count, 2);
    EXPECT_STREQ(h->name, "loosemesh");
}

TEST_F(HierarchyTest, FrameMatrixNamesAndMeshesInAnyOrder) {
    // A Frame whose sub-frame comes before its Mesh, and a Frame with a
    // matrix, then a Mesh. Nothing read before a Mesh is lost.
    std::string text = x_file("Frame Hull {\n" + matrix(0, 0, 10) + triangle_mesh("HullMesh") + "}\n" +
                              "Frame Cabin {\n Frame Door {\n" + matrix(3, 0, 0) + " }\n" + triangle_mesh("CabinMesh") +
                              triangle_mesh("Roof") + "}\n");
    dir.write("boat.x", text);
    auto h = make();
    std::string path = "boat.x";
    ASSERT_TRUE(h->load(path));
    EXPECT_EQ(h->model, nullptr);  // no top-level Mesh
    ASSERT_EQ(h->child_count, 2);
    mesh* hull = child(h.get(), 0);
    EXPECT_STREQ(hull->name, "hullmesh");
    EXPECT_EQ(hull->local.m[3][2], 10.0f);
    EXPECT_EQ(hull->child_count, 0);
    mesh* cabin = child(h.get(), 1);
    EXPECT_STREQ(cabin->name, "cabinmesh");
    ASSERT_EQ(cabin->child_count, 2);
    EXPECT_STREQ(child(cabin, 0)->name, "door");
    EXPECT_EQ(child(cabin, 0)->local.m[3][0], 3.0f);
    EXPECT_STREQ(child(cabin, 1)->name, "roof");

    // The child's triangle is hit where its frame puts it.
    h->update_radius();
    vec3 dir{0, 0, 1}, origin{0, 0, 0};
    mesh* out = nullptr;
    float t = 0;
    EXPECT_TRUE(h->hit_ray(&dir, &origin, &out, &t));
    EXPECT_EQ(out, hull);
    EXPECT_FLOAT_EQ(t, -10.0f);
}

TEST_F(HierarchyTest, FlagsSetBeforeLoadingReachEveryChild) {
    dir.write("hierarchy.x", fixture("hierarchy.x"));
    auto h = make();
    h->set_flags(1, 1);
    std::string path = "hierarchy.x";
    ASSERT_TRUE(h->load(path));
    int seen = 0;
    auto walk = [&](auto&& self, frame* f) -> void {
        for (int i = 0; i < f->child_count; ++i) {
            auto* m = dynamic_cast<mesh*>(f->children[i]);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->self_lit, 1) << m->name;
            EXPECT_EQ(m->glow, 1) << m->name;
            ++seen;
            self(self, m);
        }
    };
    walk(walk, h.get());
    EXPECT_EQ(seen, 7);
}

TEST_F(HierarchyTest, ScrambledFileMissingFileAndLongNames) {
    const std::string long_name(200, 'N');
    std::string text = x_file("Frame " + long_name + " {\n" + triangle_mesh("Part") + "}\n");
    dir.write("models/tree.xx", scramble(text));
    auto h = make();
    std::string path = "models\\tree.x";
    ASSERT_TRUE(h->load(path));
    EXPECT_EQ(path, "models\\tree.xx");
    EXPECT_EQ(texture_folder, "models");
    ASSERT_EQ(h->child_count, 1);
    EXPECT_STREQ(child(h.get(), 0)->name, "part");

    // A Frame name longer than the frame name field is cut to fit.
    dir.write("long.x", x_file("Frame " + long_name + " { }\n"));
    path = "long.x";
    ASSERT_TRUE(h->load(path));
    ASSERT_EQ(h->child_count, 1);
    EXPECT_EQ(std::string(child(h.get(), 0)->name), std::string(127, 'n'));
    EXPECT_EQ(texture_folder, ".");

    // Missing under both names: false, no children.
    path = "models\\gone.x";
    EXPECT_FALSE(h->load(path));
    EXPECT_EQ(h->child_count, 0);
    // Unreadable: false, logged.
    dir.write("bad.x", "xof 0303txt 0032\nFrame {");
    path = "bad.x";
    EXPECT_FALSE(h->load(path));
    EXPECT_NE(std::string(log_text).find("Failed to load bad.x"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(HierarchyTest, PlainMeshLoadsEveryMeshOfAFileInPlace) {
    // A mesh (not a hierarchy) takes every Mesh of the file as one model,
    // each placed by its Frames' transforms.
    dir.write("hierarchy.x", fixture("hierarchy.x"));
    mesh* raw = nullptr;
    ASSERT_EQ(create_mesh_detached(&raw), plat::ok);
    std::unique_ptr<mesh> m(raw);
    std::string path = "hierarchy.x";
    ASSERT_TRUE(m->load(path));
    EXPECT_EQ(m->child_count, 0);
    EXPECT_EQ(m->model->vertices.size(), 18u);
    EXPECT_EQ(m->model->face_count(), 6u);
    EXPECT_FLOAT_EQ(m->local_box_max.y, 5.5f);   // the flag's top: 3 in the mast, 2 up the boat, 0.5 up
    EXPECT_FLOAT_EQ(m->local_box_min.z, -2.5f);  // the rudder: -0.5 at a frame 2 aft
    // The hull's own material first; each Mesh without one gets a plain grey.
    ASSERT_EQ(m->material_count, 6u);
    EXPECT_FLOAT_EQ(m->materials[0].diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(m->materials[0].diffuse.a, 1.0f);
    for (uint32_t i = 1; i < m->material_count; ++i)
        EXPECT_FLOAT_EQ(m->materials[i].diffuse.g, 0.5f);
    // Every face names a material that exists, and the faces stay sorted.
    for (size_t f = 0; f < m->model->attributes.size(); ++f) {
        EXPECT_LT(m->model->attributes[f], m->material_count);
        if (f) {
            EXPECT_LE(m->model->attributes[f - 1], m->model->attributes[f]);
        }
    }
    // The world radius covers the placed parts: a point on the flag is hit.
    m->update_transform();
    EXPECT_TRUE(m->hit_test_point(0, 5.5f, 0));

    // A file whose Meshes all lack materials still has none.
    dir.write("bare.x", x_file(triangle_mesh("A", false) + "Frame F {\n" + matrix(0, 5, 0) +
                               triangle_mesh("B", false) + "}\n"));
    path = "bare.x";
    log_clear();
    EXPECT_FALSE(m->load(path));
    EXPECT_EQ(m->material_count, 0u);
    ASSERT_NE(m->model, nullptr);
    EXPECT_EQ(m->model->face_count(), 2u);
    EXPECT_NE(std::string(log_text).find("No materials found in mesh bare.x"), std::string::npos);
}

}  // namespace
