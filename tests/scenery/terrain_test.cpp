// The adaptive terrain mesh without a device: its sizes for the cell size,
// the caps of its buffers over build heights and headings, its height
// rule and the grid's edge, and when it rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "scenery/terrain.h"

namespace {

// The camera's world matrix: heading (0 north, +x east) and position.
mat4 camera_at(float x, float y, float z, float heading) {
    // The heading is a rotation about y; the position is then written into the fourth row,
    // m[3][0..2].
    mat4 m = mat4_rotation_y(heading);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// One row of expected sizes per cell size. In every row quad is land_size times step, e.g. 100 m
// cells with a step of 16 give 1600 m; look_ahead is counted in cells, as the rebuild test's 512 +
// look_ahead / step * step shows.
struct sizes {
    float land_size;
    int step;
    float quad;
    int blocks;
    float look_ahead;
};

TEST(Terrain, SizesCapsAndIndicesForEveryCellSize) {
    const sizes table[] = {
        {1852, 2, 3704, 16, 8}, {100, 16, 1600, 38, 32}, {10, 16, 160, 40, 32},
        {200, 10, 2000, 30, 32}, {500, 4, 2000, 30, 30}, {5000, 2, 10000, 6, 3},
    };
    auto t = std::make_unique<terrain>();
    for (const sizes& s : table) {
        t->land_size = s.land_size;
        // load runs again after each change of land_size, so the sizes checked below are derived
        // anew for that row.
        t->load("");
        EXPECT_EQ(t->step, s.step) << s.land_size;
        EXPECT_FLOAT_EQ(t->quad_size, s.quad) << s.land_size;
        EXPECT_EQ(t->blocks, s.blocks) << s.land_size;
        EXPECT_FLOAT_EQ(t->look_ahead, s.look_ahead) << s.land_size;
        // E.g. -1600 for 100 m cells, -10000 for 5000 m cells.
        EXPECT_FLOAT_EQ(t->height_at(512.0f, 512.0f), -s.quad) << "the open sea lies at -quad size";
        for (float metres_up : {2.0f, 50.0f, 3000.0f}) {
            for (float heading : {0.0f, 0.7f, 2.0f, -2.8f}) {
                // Clearing built forces update to rebuild and return true; otherwise an unmoved
                // viewer would count as no move and the assertion would fail.
                t->built = false;
                ASSERT_TRUE(t->update(512, 512, true, camera_at(0.0f, metres_up, 0.0f, heading)));
                const std::string what = std::to_string(s.land_size) + " m cells, " + std::to_string(metres_up) +
                                         " m up, heading " + std::to_string(heading);
                ASSERT_LE(t->vertex_count, terrain::max_vertices) << what;
                ASSERT_LE(t->index_count, terrain::max_indices) << what;
                // The indices form a triangle list, so their count is a multiple of three.
                ASSERT_EQ(t->index_count % 3, 0) << what;
                ASSERT_GT(t->index_count, 0) << what;
                const uint16_t* idx = t->indices.data();
                EXPECT_LT(*std::max_element(idx, idx + t->index_count), t->vertex_count) << what;
                // Every block's triangles use only its own vertices.
                int triangles = 0;
                // Each block owns the vertices [first, first + n) and 3 × nt indices from fi; the
                // loop checks the two ranges agree, and the blocks' triangle counts must add up to
                // the whole index count.
                for (int r = 0; r < t->blocks; ++r)
                    for (int c = 0; c < t->blocks; ++c) {
                        const int first = t->block_first_vertex[r][c], n = t->block_vertices[r][c];
                        const int fi = t->block_first_index[r][c], nt = t->block_triangles[r][c];
                        triangles += nt;
                        for (int k = fi; k < fi + 3 * nt; ++k)
                            ASSERT_TRUE(idx[k] >= first && idx[k] < first + n) << what << " block " << r << "," << c;
                    }
                EXPECT_EQ(triangles * 3, t->index_count) << what;
            }
        }
    }
}

// With the mesh's constants it stays near 19,300 vertices at most (10 m
// cells at sea level);
// lower caps show that refining stops at either one and leaves a whole
// mesh (every block keeps its two corner triangles while there is room).
TEST(Terrain, RefiningStopsAtEitherCap) {
    auto t = std::make_unique<terrain>();
    t->land_size = 10;
    t->load("");
    struct caps {
        int vertices, indices;
    };
    for (const caps& c : {caps{5000, terrain::max_indices}, caps{terrain::max_vertices, 12000}, caps{6500, 6000}}) {
        t->vertex_limit = c.vertices;
        t->index_limit = c.indices;
        t->built = false;
        t->update(512, 512, true, camera_at(0, 2, 0, 0));
        EXPECT_LE(t->vertex_count, c.vertices);
        EXPECT_LE(t->index_count, c.indices);
        // Stopping at a cap means ending within 4 vertices or 6 indices of it; a mesh further from
        // both stopped for another reason.
        EXPECT_TRUE(t->vertex_count + 4 > c.vertices || t->index_count + 6 > c.indices)
            << "the mesh stopped short of both caps: " << t->vertex_count << ", " << t->index_count;
        const uint16_t* idx = t->indices.data();
        ASSERT_GT(t->index_count, 0);
        EXPECT_LT(*std::max_element(idx, idx + t->index_count), t->vertex_count);
    }
}

TEST(Terrain, HeightsAlternateTheirDiagonals) {
    auto t = std::make_unique<terrain>();
    t->land_size = 100;
    t->load("");
    // Heights are row-major with terrain::grid entries per row; height_at takes the column first
    // and the row second, in cells.
    auto set = [&](int row, int col, float h) { t->heights[0][static_cast<size_t>(row) * terrain::grid + col] = h; };
    set(0, 0, 0);
    set(0, 1, 10);
    set(1, 0, 20);
    set(1, 1, 40);
    set(0, 2, 100);
    set(1, 2, 0);
    // Cell (0, 0): the diagonal runs from (0, 0) to (1, 1).
    EXPECT_FLOAT_EQ(t->height_at(0.5f, 0.5f), 20.0f);
    // Below the diagonal (column part 0.75 > row part 0.25) the triangle is (0,0), (0,1), (1,1): 0
    // + (10 − 0)·0.75 + (40 − 10)·0.25 = 15.
    EXPECT_FLOAT_EQ(t->height_at(0.75f, 0.25f), 0.0f + 10 * 0.75f + 30 * 0.25f);
    EXPECT_FLOAT_EQ(t->height_at(0.25f, 0.75f), 0.0f + 20 * 0.25f + 20 * 0.75f);
    // Cell (0, 1): the diagonal runs from (0, 2) to (1, 1).
    EXPECT_FLOAT_EQ(t->height_at(1.5f, 0.5f), 70.0f);
    // From (1, 2) at 0, the row-1 edge gives 40 · 0.25 = 10 and the column-2 edge 100 · 0.25 = 25;
    // 10 + 25 = 35.
    EXPECT_FLOAT_EQ(t->height_at(1.75f, 0.75f), 35.0f);  // the plane of (0, 2), (1, 1), (1, 2)
    // Outside 0..1022: -quad size.
    EXPECT_FLOAT_EQ(t->height_at(1022.5f, 3.0f), -t->quad_size);
    EXPECT_FLOAT_EQ(t->height_at(3.0f, -0.1f), -t->quad_size);
}

TEST(Terrain, GridEdgeRowsLieAtMinusQuadSize) {
    auto t = std::make_unique<terrain>();
    t->land_size = 100;
    t->load("");
    std::fill(t->heights[0].begin(), t->heights[0].end(), 50.0f);
    // The normals are recomputed from the new heights; on this flat field every inside normal
    // should point straight up.
    t->compute_normals();
    for (int row : {4, 1020}) {
        t->built = false;
        // The second argument is the row, so the build lies near the first rows and then the last
        // ones, where the mesh reaches the edge rows.
        t->update(512, row, true, camera_at(0, 10, 0, 0));
        int edge = 0, inside = 0;
        for (int k = 0; k < t->vertex_count; ++k) {
            const terrain::vertex& v = t->vertices[static_cast<size_t>(k)];
            const int r = static_cast<int>(v.z / t->land_size);
            // Row 0 and rows from 1023 on count as the edge.
            if (v.z < t->land_size || r >= 1023) {
                EXPECT_FLOAT_EQ(v.y, -t->quad_size) << "row " << v.z / t->land_size;
                ++edge;
            } else if (v.z >= 0) {
                EXPECT_FLOAT_EQ(v.y, 50.0f) << "row " << v.z / t->land_size;
                EXPECT_NEAR(v.ny, 1.0f, 1e-6f);
                ++inside;
            }
        }
        EXPECT_GT(edge, 0) << row;
        EXPECT_GT(inside, 0) << row;
    }
}

TEST(Terrain, RebuildsOnlyAfterMoreThanOneStep) {
    auto t = std::make_unique<terrain>();
    t->land_size = 100;
    t->load("");
    const float cell = t->land_size, step = static_cast<float>(t->step) * cell;
    ASSERT_TRUE(t->update(512, 512, true, camera_at(0, 5, 0, 0))) << "the first update builds";
    const int row = t->build_row, column = t->build_column;
    EXPECT_EQ(row % t->step, 0);
    EXPECT_EQ(column % t->step, 0);
    EXPECT_FALSE(t->update(512, 512, true, camera_at(0, 5, 0, 0)));
    // A move of exactly one step (16 × 100 = 1600 m) in x or z keeps the mesh; 2 × 1600 + 100 =
    // 3300 m east rebuilds it.
    EXPECT_FALSE(t->update(512, 512, true, camera_at(step, 5, 0, 0))) << "one step east";
    EXPECT_FALSE(t->update(512, 512, true, camera_at(0, 5, -step, 0))) << "one step south";
    EXPECT_TRUE(t->update(512, 512, true, camera_at(2 * step + cell, 5, 0, 0))) << "two steps east";
    EXPECT_GT(t->build_column, column);
    // The look-ahead: turning east moves the build position ahead of the
    // viewer by whole steps.
    t->built = false;
    t->update(512, 512, true, camera_at(0, 5, 0, 1.5707964f));
    // With 100 m cells the look-ahead is 32 cells and the step 16, so the column becomes 512 + 32
    // / 16 × 16 = 544; the integer division keeps the shift to whole steps, and the row stays 512
    // as the heading points along x.
    EXPECT_EQ(t->build_column, 512 + static_cast<int>(t->look_ahead) / t->step * t->step);
    EXPECT_EQ(t->build_row, 512);
}

}  // namespace
