/*
 * Builds box-shaped test hulls and a gtest fixture that gives each boat-loading test a fresh
 * content root inside a temporary folder. box_mesh produces an indexed mesh with flat-shaded
 * faces, and the fixture writes its files through plat::xfile::save_mesh. SetUp saves the global
 * options, world_scale, the catalogue count and its first saved_entries entries, then sets known
 * values, and TearDown puts all of them back. The write and exists helpers work under boats/Test,
 * while write_box takes a path relative to the content root.
 */
#pragma once
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "boats/boat.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/files.h"
#include "platform/xfile/xmesh.h"
#include "scenery/catalog.h"
#include "tests/support/temp_dir.h"

namespace boat_load_test {

// An axis-aligned box model from lo to hi with one opaque material and, when
// translucent_top is set, its top face in a second, translucent material.
inline plat::xfile::mesh_data box_mesh(vec3 lo, vec3 hi, bool translucent_top = false) {
    plat::xfile::mesh_data m;
    const vec3 c = (lo + hi) * 0.5f;
    const vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Corner indices of each quad, with each face's corners wound the same way; face 3 uses
    // corners 3, 7, 6 and 2, which all lie at hi.y and form the top face.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (int f = 0; f < 6; ++f) {
        // Each face gets its own four vertices so that its normal stays flat; the uint16_t indices
        // limit a mesh to 65,536 vertices.
        const uint16_t first = static_cast<uint16_t>(m.vertices.size());
        // The outward normal runs from the box centre to the face centre; for a box from (-1,0,-1)
        // to (1,2,1), the top face gives (0,2,0)-(0,1,0)=(0,1,0).
        vec3 n = (p[faces[f][0]] + p[faces[f][1]] + p[faces[f][2]] + p[faces[f][3]]) * 0.25f - c;
        n = vec3_normalize(n);
        for (int k = 0; k < 4; ++k) {
            plat::xfile::mesh_vertex v;
            v.pos = p[faces[f][k]];
            v.normal = n;
            m.vertices.push_back(v);
        }
        // Splits the quad into the triangles 0-1-2 and 0-2-3.
        for (uint16_t t : {0, 1, 2, 0, 2, 3})
            m.indices.push_back(static_cast<uint16_t>(first + t));
        // Attributes hold one material index per triangle, so each face pushes its index twice;
        // only the top face can take material 1.
        const uint32_t mat = (translucent_top && f == 3) ? 1u : 0u;
        m.attributes.push_back(mat);
        m.attributes.push_back(mat);
    }
    plat::xfile::mesh_material opaque;
    opaque.diffuse = {0.9f, 0.2f, 0.1f, 1.0f};
    m.materials.push_back(opaque);
    if (translucent_top) {
        plat::xfile::mesh_material glass;
        // An alpha of 0.4 makes this second material translucent.
        glass.diffuse = {0.2f, 0.3f, 0.9f, 0.4f};
        m.materials.push_back(glass);
    }
    return m;
}

// A content root in a temporary folder with an empty boat folder per test,
// the options and shared state saved and restored.
class boat_load_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_options_ = options;
        saved_scale_ = world_scale;
        options.realistic_boat_scale = 0;
        options.use_boat_lod = 0;
        world_scale = 1.0f;
        dir_.chdir_into();
        std::filesystem::create_directories("boats/Test");
        log_clear();
        texture_folder.clear();
        // Tests write into the catalogue's first entries, so those entries are copied here and
        // restored in TearDown.
        saved_count_ = boat_catalogue_count;
        std::copy(boat_catalogue, boat_catalogue + saved_entries, saved_entries_);
    }
    void TearDown() override {
        options = saved_options_;
        world_scale = saved_scale_;
        boat_catalogue_count = saved_count_;
        std::copy(saved_entries_, saved_entries_ + saved_entries, boat_catalogue);
    }
    void write(const std::string& file, const std::string& text) { dir_.write("boats/Test/" + file, text); }
    void write_box(const std::string& file, vec3 lo, vec3 hi, bool translucent_top = false) {
        // Unlike write, the path is relative to the content root, so its folders are created here
        // first.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // ASSERT_TRUE in a void helper ends only this helper, not the test that calls it.
        ASSERT_TRUE(plat::xfile::save_mesh(file, box_mesh(lo, hi, translucent_top)));
    }
    bool exists(const std::string& file) { return dir_.exists("boats/Test/" + file); }
    // Looks for text anywhere in the accumulated log, which SetUp cleared.
    static bool logged(const char* text) { return std::strstr(log_text, text) != nullptr; }

    testing_support::temp_dir dir_;
    option_set saved_options_;
    float saved_scale_ = 1.0f;
    int32_t saved_count_ = 0;
    // The catalogue's first entries, which the tests set.
    static constexpr int saved_entries = 8;
    boat_entry saved_entries_[saved_entries];
};

}  // namespace boat_load_test
