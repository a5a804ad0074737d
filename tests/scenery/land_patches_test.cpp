// The land's detail window and the patches it draws, without a device: the
// window's size for the options, the texture-coordinate tables, how many
// patches a window holds, the fog distance cut and the grid's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/options.h"
#include "graphics/render_state.h"
#include "scenery/land.h"

namespace {

class LandPatches : public ::testing::Test {
protected:
    std::unique_ptr<land> l = std::make_unique<land>();
    void SetUp() override {
        options.use_terrain_mesh = 0;
        options.exponential_fog = 1;
        options.see_objects_in_fog = 0;
        land_active_area = 40;
        fog_distance = 25000.0f;
        for (int r = 0; r < land_grid_size; ++r)
            for (int c = 0; c < land_grid_size; ++c)
                l->heights[static_cast<size_t>(r) * land_grid_size + c] = static_cast<float>(r * 3 + c);
    }
    void TearDown() override {
        options.use_terrain_mesh = 0;
        land_active_area = 40;
        fog_distance = 25000.0f;
    }
    // The window of 100 m cells, patches of step x step cells.
    void window_of_step(int step) {
        l->land_size = 100;
        l->mesh_step = step;
        l->setup_lod();
    }
    size_t cells_drawn(int step) const { return l->patch_vertices.size() / 6 / static_cast<size_t>(step * step); }
};

TEST_F(LandPatches, WindowSizeForTheOptions) {
    struct row {
        bool mesh;
        float land_size;
        int active_area;
        int window;
    };
    for (const row& r : {row{true, 1852, 40, 32}, row{true, 100, 40, 256}, row{true, 5000, 40, 10},
                         row{false, 100, 120, 80}, row{false, 1852, 40, 40}, row{false, 100, 0, 2}}) {
        options.use_terrain_mesh = r.mesh ? 1 : 0;
        land_active_area = r.active_area;
        l->land_size = r.land_size;
        l->setup_lod();
        EXPECT_EQ(l->lod_window, r.window) << r.land_size << " m, area " << r.active_area;
        EXPECT_FLOAT_EQ(l->lod_half_width, (r.window - 1) * 0.5f * r.land_size);
    }
    l->land_size = 100;
    for (int step : {1, 2, 4}) {
        l->mesh_step = step;
        l->setup_lod();
        for (int i : {0, 1, 4, 255})
            EXPECT_NEAR(l->texcoords_u[i], static_cast<float>(i) / step, 1e-4f) << i;
        EXPECT_EQ(l->texcoords_u[7], l->texcoords_v[7]);
    }
}

TEST_F(LandPatches, StepFourInAFortyCellWindowDrawsAtMostNineByNine) {
    window_of_step(4);
    ASSERT_EQ(l->lod_window, 40);
    size_t most = 0;
    for (int offset = 0; offset < 4; ++offset) {
        l->centre_row = 512 + offset;
        l->centre_column = 512 + offset;
        l->build_patches(1, 1e9f);
        const size_t patches = cells_drawn(4);
        EXPECT_LE(patches, 81u) << offset;
        most = std::max(most, patches);
        // Patches stay on the same grid cells: the first patch starts on a
        // grid row divisible by the step.
        const float z0 = l->patch_vertices.front().z;
        const int first_row = l->centre_row - 20 + static_cast<int>(z0 / l->land_size + 0.5f);
        EXPECT_EQ(first_row % 4, 0) << offset;
    }
    EXPECT_EQ(most, 81u);
    // Step 1 covers the window but its last row and column.
    l->mesh_step = 1;
    l->setup_lod();
    l->build_patches(1, 1e9f);
    EXPECT_EQ(cells_drawn(1), 38u * 38u);
}

TEST_F(LandPatches, FogDistanceCutsFarPatches) {
    window_of_step(2);
    l->build_patches(1, 1e9f);
    const size_t all = cells_drawn(2);
    // A view of 500 m keeps patches whose nearer edge lies within 700 m
    // (the limit and one patch) on both axes.
    l->build_patches(1, 500.0f);
    const size_t near = cells_drawn(2);
    EXPECT_LT(near, all);
    EXPECT_GT(near, 0u);
    for (const land::patch_vertex& v : l->patch_vertices) {
        EXPECT_LE(std::fabs(v.x - l->lod_half_width), 500.0f + 2 * 200.0f + 1.0f);
        EXPECT_LE(std::fabs(v.z - l->lod_half_width), 500.0f + 2 * 200.0f + 1.0f);
    }
    // "See objects in fog" with exponential fog doubles the distance.
    fog_distance = 500.0f;
    EXPECT_FLOAT_EQ(land::view_limit(), 500.0f);
    options.see_objects_in_fog = 1;
    EXPECT_FLOAT_EQ(land::view_limit(), 1000.0f);
    options.exponential_fog = 0;
    EXPECT_FLOAT_EQ(land::view_limit(), 500.0f);
    options.see_objects_in_fog = 0;
}

// Patches of one texture are drawn together, however the textures lie in
// the window (each texture switch costs the rasteriser a copy of its state):
// one draw a texture, in the order the textures first appear, and every
// patch keeps its own texture.
TEST_F(LandPatches, PatchesOfOneTextureAreOneDraw) {
    window_of_step(2);
    l->centre_row = 512;
    l->centre_column = 512;
    // A checkerboard of three land kinds, none of them custom cells. The
    // slots hold stand-ins that are only compared, never used, and are
    // cleared before the land goes.
    int fake[3] = {};
    struct clear_slots {
        land& l;
        ~clear_slots() {
            for (gfx::texture*& t : l.land_textures)
                t = nullptr;
        }
    } clear{*l};
    for (int k = 0; k < 3; ++k)
        l->land_textures[k + 1] = reinterpret_cast<gfx::texture*>(&fake[k]);
    auto kind_at = [](int a, int b) { return 1 + (a / 2 + 2 * (b / 2)) % 3; };
    for (int a = 0; a < land::max_window; ++a)
        for (int b = 0; b < land::max_window; ++b) {
            l->window_land(a, b) = static_cast<uint8_t>(kind_at(a, b));
            l->window_cell(a, b) = 0;
        }
    l->build_patches(1, 1e9f);
    const size_t cells = l->patch_vertices.size();
    EXPECT_EQ(l->build_patches(0, 1e9f), 3);
    ASSERT_EQ(l->patches.size(), 3u);
    EXPECT_EQ(l->patch_vertices.size(), cells);  // the same patches
    // The first patch in row order sets the first draw's texture.
    const int a0 = 2 - l->centre_row % 2, b0 = 2 - l->centre_column % 2;
    EXPECT_EQ(l->patches[0].texture, l->land_textures[kind_at(a0 + 1, b0 + 1)]);
    uint32_t next = 0;
    for (const land::patch& p : l->patches) {
        EXPECT_EQ(p.first_vertex, next);
        next += p.triangles * 3;
        // Every cell of the draw has the draw's texture.
        for (uint32_t v = p.first_vertex; v < p.first_vertex + p.triangles * 3; v += 6) {
            const land::patch_vertex& q = l->patch_vertices[v];
            const int a = static_cast<int>(std::lround(q.z / l->land_size));
            const int b = static_cast<int>(std::lround(q.x / l->land_size));
            const int ca = a - (a - a0) % 2 + 1, cb = b - (b - b0) % 2 + 1;  // the patch's centre cell
            ASSERT_EQ(p.texture, l->land_textures[kind_at(ca, cb)]) << a << ", " << b;
        }
    }
    EXPECT_EQ(next, cells);
}

TEST_F(LandPatches, VerticesFollowTheGridAndRepeatItsEdge) {
    window_of_step(1);
    // Near the south-west corner the window reaches past rows and columns
    // 0: those vertices repeat the border heights.
    l->centre_row = 5;
    l->centre_column = 7;
    l->build_patches(1, 1e9f);
    ASSERT_FALSE(l->patch_vertices.empty());
    int clamped = 0;
    for (const land::patch_vertex& v : l->patch_vertices) {
        const int row = l->centre_row - 20 + static_cast<int>(std::lround(v.z / l->land_size));
        const int col = l->centre_column - 20 + static_cast<int>(std::lround(v.x / l->land_size));
        const int r = std::clamp(row, 0, 1023), c = std::clamp(col, 0, 1023);
        ASSERT_FLOAT_EQ(v.y, l->height(r, c)) << row << ", " << col;
        EXPECT_FLOAT_EQ(v.nx, l->normal(r, c, 0));
        clamped += row < 0 || col < 0;
    }
    EXPECT_GT(clamped, 0);
    // The drawn surface agrees with the height query at a cell's points
    // off the diagonal (both split the cell from (r1, c0) to (r0, c1)).
    l->centre_row = 512;
    l->centre_column = 512;
    for (int k = 0; k < land_grid_cells; ++k)
        l->heights[static_cast<size_t>(k)] = static_cast<float>((static_cast<int64_t>(k) * 7919) % 61);
    l->build_patches(1, 1e9f);
    for (size_t t = 0; t + 2 < l->patch_vertices.size(); t += 3 * 97) {
        const land::patch_vertex &a = l->patch_vertices[t], &b = l->patch_vertices[t + 1], &c = l->patch_vertices[t + 2];
        const float x = (a.x + b.x + c.x) / 3 - l->lod_half_width, z = (a.z + b.z + c.z) / 3 - l->lod_half_width;
        EXPECT_NEAR(l->height_at(x, z), (a.y + b.y + c.y) / 3, 1e-2f) << t;
    }
}

TEST_F(LandPatches, AViewKeepsThePatchesItCanShow) {
    window_of_step(2);
    // Flat ground at 0 m with a 50 m hill of 4 x 4 cells north of the
    // centre (grid rows 520..523, columns 510..513).
    for (int r = 480; r < 560; ++r)
        for (int c = 480; c < 560; ++c)
            l->heights[static_cast<size_t>(r) * land_grid_size + c] =
                (r >= 520 && r <= 523 && c >= 510 && c <= 513) ? 50.0f : 0.0f;
    // The cells the last build drew, by grid row and column.
    auto cells = [&] {
        std::vector<std::pair<int, int>> out;
        for (size_t i = 0; i + 5 < l->patch_vertices.size(); i += 6) {
            const land::patch_vertex& v = l->patch_vertices[i];  // each cell's (x0, z0) corner
            out.emplace_back(l->centre_row - 20 + static_cast<int>(std::lround(v.z / l->land_size)),
                             l->centre_column - 20 + static_cast<int>(std::lround(v.x / l->land_size)));
        }
        return out;
    };
    l->build_patches(0, 1e9f);
    const size_t all = cells().size();
    // An eye 20 m over the world origin looking north with a 90 degree view:
    // the world moves the window by -lod_half_width, so the eye stands in the
    // middle of the cell of grid row and column 511.
    land::patch_view view;
    const mat4 look = mat4_look_at_lh({0.0f, 20.0f, 0.0f}, {0.0f, 20.0f, 100.0f}, {0.0f, 1.0f, 0.0f});
    view.view_projection = look * mat4_perspective_fov_lh(1.5707964f, 1.0f, 1.0f, 100000.0f);
    l->build_patches(0, 1e9f, &view);
    const auto seen = cells();
    EXPECT_GT(seen.size(), 0u);
    EXPECT_LT(seen.size(), all / 2) << "the half behind the eye and the sides are left out";
    bool hill = false;
    for (const auto& [row, column] : seen) {
        // Nothing wholly behind the eye (the patch it stands on starts at
        // row 510) or beside the view's sides (|x| <= z, with a patch of
        // slack).
        EXPECT_GE(row, 510) << column;
        EXPECT_LE(std::abs(column - 511), row - 511 + 4) << row;
        hill |= row == 520 && column == 510;
    }
    EXPECT_TRUE(hill) << "the hill ahead is drawn";
    // With the ground clipped at 10 m (what the sea covers) only the
    // patches that hold a point of the hill are left: patches start on even
    // rows and columns, so rows 518..523 and columns 508..513.
    view.planes[0][1] = 1.0f;
    view.planes[0][3] = -10.0f;
    view.plane_count = 1;
    l->build_patches(0, 1e9f, &view);
    const auto above = cells();
    EXPECT_EQ(above.size(), 36u);
    for (const auto& [row, column] : above) {
        EXPECT_GE(row, 518) << column;
        EXPECT_LE(row, 523) << column;
        EXPECT_GE(column, 508) << row;
        EXPECT_LE(column, 513) << row;
    }
}

}  // namespace
