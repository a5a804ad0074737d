// The sea's surface on the program's device: the adaptive and maximal-sea
// meshes, the lookup textures and the water colour, the program pairs, real
// frames checked by their pixels, and the caustic projection.

#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/gfx.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"
#include "world/scene_textures.h"
#include "world/sea.h"
#include "world/sea_shaders.h"

namespace {

constexpr int width = 160, height = 120;
constexpr uint32_t clear_colour = 0xFFFF00FFu;  // magenta: no sea colour comes near it

int red(uint32_t c) { return (c >> 16) & 0xFF; }
int green(uint32_t c) { return (c >> 8) & 0xFF; }

class SeaSurface : public camera_test::CameraWorld {
protected:
    float saved_detail = 0;
    std::filesystem::path saved_dir;

    void SetUp() override {
        CameraWorld::SetUp();
        // The generated sea pictures are read from the program's folder.
        saved_dir = std::filesystem::current_path();
        std::filesystem::current_path(QX_RUNTIME_DIR);
        texture_folder.clear();
        saved_detail = sea_mesh_detail;
        sea_mesh_detail = 2000.0f;
        reflection_pass_enabled = refraction_pass_enabled = true;
        camera_above_water = 1;
        daylight_color[0] = daylight_color[1] = daylight_color[2] = 1.0f;
        fog_distance = 25000.0f;
        ASSERT_TRUE(gfx_test::open_program_device("sea", width, height));
        make_sea(0.0f);
        water->maximal_sea = 0;
        ASSERT_TRUE(water->init());
    }
    void TearDown() override {
        if (water)
            water->release();
        sea_shader_source_hook = nullptr;
        release_scene_textures();
        gfx_test::close_program_device();
        std::filesystem::current_path(saved_dir);
        sea_mesh_detail = saved_detail;
        CameraWorld::TearDown();
    }

    const sea::vertex* mesh_vertex_data() const {
        return reinterpret_cast<const sea::vertex*>(water->mesh_vertices->data());
    }
    const uint16_t* mesh_index_data() const {
        return reinterpret_cast<const uint16_t*>(water->mesh_indices->data());
    }

    // Camera at height y looking along yaw 0.3 and pitch.
    static void look_from(float y, float pitch) {
        main_camera.set_position(0.0f, y, 0.0f);
        main_camera.set_orientation(0.3f, pitch, 0.0f);
        eye_position = main_camera.world_position();
        eye_height = std::fabs(y);
    }
    // The camera as look_from, then one frame: clear, the sea (its vertices
    // refreshed first unless `refresh` is false), read back.
    std::vector<uint32_t> frame_from(float y, float pitch, bool above = true, bool refresh = true) {
        look_from(y, pitch);
        camera_above_water = above ? 1 : 0;
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        if (refresh)
            water->refresh_vertices();
        device_clear(gfx::clear_target | gfx::clear_zbuffer, clear_colour, 1.0f, 0);
        water->render(1);
        std::vector<uint32_t> px;
        d3d_device->read_back_buffer(px);
        return px;
    }
    // The maximal sea with 1 m waves as they stand at wave time t.
    void maximal_waves(float t) {
        water->maximal_sea = 1;
        water->wave_height = 1.0f;
        water->init_spectrum();
        water->wave_time = t;
        water->evaluate();
    }
    // Pixels of rows from..to that show the clear colour.
    static int clear_pixels(const std::vector<uint32_t>& px, int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < width; ++x)
                n += (px[static_cast<size_t>(y) * width + x] | 0xFF000000u) == clear_colour;
        return n;
    }
};

// ---- Mesh ----

TEST_F(SeaSurface, DetailSetsFarScaleLookAheadAndIsClamped) {
    struct row {
        float detail, stored;
        int far_scale;
        float look_ahead;
    };
    for (const row& r : {row{2000, 2000, 16, 54.77f}, row{5000, 4200, 33, 79.37f}, row{0, 0, 1, 0.0f},
                         row{100, 100, 1, 12.25f}, row{-30, 0, 1, 0.0f}}) {
        sea_mesh_detail = r.detail;
        for (uint8_t maximal : {0, 1}) {
            water->maximal_sea = maximal;
            water->build_mesh();
            EXPECT_EQ(sea_mesh_detail, r.stored) << r.detail;
            EXPECT_EQ(water->far_scale, r.far_scale) << r.detail;
            EXPECT_NEAR(water->look_ahead, r.look_ahead, 0.01f) << r.detail;
            EXPECT_NEAR(sea_mesh_detail_root, r.look_ahead, 0.01f);
        }
        EXPECT_EQ(sea_mesh_nodes, 0);  // the maximal sea has no adaptive mesh
    }
}

TEST_F(SeaSurface, AdaptiveMeshStaysWithinItsBuffersOverDetailAndHeight) {
    water->maximal_sea = 0;
    for (float detail : {0.0f, 500.0f, 2000.0f, 4200.0f})
        for (float h : {0.0f, 3.0f, 40.0f, 1000.0f}) {
            sea_mesh_detail = detail;
            water->reference_height_cells = h / water->cell_size;
            water->build_mesh();
            const int nv = water->mesh_vertex_count, ni = water->mesh_index_count;
            ASSERT_GE(nv, 5);
            EXPECT_LE(nv, sea::max_mesh_vertices);
            EXPECT_LE(ni, sea::max_mesh_indices);
            EXPECT_EQ(ni % 3, 0);
            EXPECT_GT(ni, 0);
            EXPECT_EQ(sea_mesh_nodes, nv);
            const uint16_t* idx = mesh_index_data();
            for (int i = 0; i < ni; ++i)
                ASSERT_LT(idx[i], nv) << detail << " " << h << " at " << i;
            if (detail == 4200.0f && h == 0.0f)
                EXPECT_NEAR(ni, 63700, 300);  // the finest mesh uses nearly all of the index buffer
            for (int v = 0; v < nv; ++v)
                ASSERT_GE(water->vertex_weight[v], 0.0f);
        }
}

TEST_F(SeaSurface, RefinementIsFinestAtTheCentre) {
    water->reference_height_cells = 0;
    water->build_mesh();
    const sea::vertex* v = mesh_vertex_data();
    int near = 0, far = 0;
    for (int i = 0; i < water->mesh_vertex_count; ++i) {
        const float d = std::hypot(v[i].x, v[i].z);
        near += d < 64.0f;
        far += d > 4096.0f && d < 4096.0f + 64.0f;
    }
    EXPECT_GT(near, 20 * std::max(far, 1));
    EXPECT_EQ(v[4].x, 0.0f);  // the centre vertex
    EXPECT_EQ(v[0].x, -65536.0f);
    EXPECT_EQ(water->vertex_column[0], -65536);
}

TEST_F(SeaSurface, MeshRebuildsOnlyWhenTheCameraHeightMovesMoreThanAPatch) {
    water->wave_height = 0.5f;
    water->init_spectrum();  // P = 32 m
    const float P = water->patch_size;
    mat4 eye = mat4_translation(0, 0, 0);
    water->update_vertices(eye, 0.0f);
    const uint16_t built = water->mesh_vertex_count;
    water->update_vertices(eye, P * 0.9f);
    EXPECT_EQ(water->reference_height, 0.0f);
    EXPECT_EQ(water->mesh_vertex_count, built);
    water->update_vertices(eye, P * 1.1f);
    EXPECT_FLOAT_EQ(water->reference_height, P * 1.1f);
    EXPECT_FLOAT_EQ(water->reference_height_cells, P * 1.1f / water->cell_size);
    EXPECT_NE(water->mesh_vertex_count, built);  // coarser from higher up
}

TEST_F(SeaSurface, MeshCentreMovesInSixteenCellStepsTowardsZero) {
    water->look_ahead = 0;
    for (auto [gx, want] : {std::pair{15.9f, 0}, {16.0f, 16}, {-5.0f, 0}, {-16.1f, -16}, {40.0f, 32}}) {
        const mat4 eye = mat4_translation(gx * water->cell_size + water->origin_x, 3, 0);
        int cx = 1, cz = 1;
        water->mesh_centre(eye, &cx, &cz);
        EXPECT_EQ(cx, want) << gx;
        EXPECT_EQ(cz, 0);
    }
    // The look-ahead follows the forward axis (third row).
    water->look_ahead = 54.8f;
    int cx = 0, cz = 0;
    water->mesh_centre(mat4{}, &cx, &cz);  // identity: looking along +z
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cz, 48);
}

TEST_F(SeaSurface, AdaptiveVerticesFollowTheWaveField) {
    water->wave_height = 1.0f;
    water->init_spectrum();
    water->wave_time = 3.0f;
    water->evaluate();
    const mat4 eye = mat4_translation(100.0f, 0, -37.0f);
    water->update_vertices(eye, 0.0f);
    int cx = 0, cz = 0;
    water->mesh_centre(eye, &cx, &cz);
    const sea::vertex* v = mesh_vertex_data();
    for (int i : {0, 4, 17, water->mesh_vertex_count - 1}) {
        const int X = water->vertex_column[i] + cx, Z = water->vertex_row[i] + cz;
        const int r = ((Z % 64) + 64) % 64, c = ((X % 64) + 64) % 64;
        EXPECT_FLOAT_EQ(v[i].y, static_cast<float>(water->height_at(r, c)));
        EXPECT_NEAR(v[i].x, water->cell_size * X + water->x_displacement_at(r, c), 1e-2);
        EXPECT_NEAR(v[i].z, water->cell_size * Z + water->z_displacement_at(r, c), 1e-2);
        EXPECT_GE(v[i].u1, 0.0f);
        EXPECT_LE(v[i].u1, 1.0f);
        if (water->vertex_weight[i] == 0.0f)
            EXPECT_FLOAT_EQ(v[i].ny, water->normal_y[r][c]);
        else
            EXPECT_GT(v[i].ny, water->normal_y[r][c] - 1e-6f);  // flattened towards up
    }
}

TEST_F(SeaSurface, MaximalSeaGridsHaveTheHoleAndTheDetailLevels) {
    water->maximal_sea = 1;
    water->build_mesh();
    EXPECT_EQ(water->far_index_count, 24552);
    EXPECT_EQ(water->far_vertex_count, 65 * 65);
    // Six indices for each of the (64 / 2^L)^2 cells and, from level 2 on,
    // twelve for each cell along a side (its four edge triangles).
    const uint16_t want[sea::patch_levels] = {24576, 6144, 1728, 480, 144, 48, 18};
    int start = 0;
    for (int l = 0; l < sea::patch_levels; ++l) {
        EXPECT_EQ(water->level_count[l], want[l]);
        EXPECT_EQ(water->level_start[l], start);
        start += want[l];
    }
    const uint16_t* idx = mesh_index_data();
    for (int i = 0; i < start; ++i)
        ASSERT_LT(idx[i], 65 * 65);
    // No far triangle lies in the four central cells.
    const uint16_t* far = reinterpret_cast<const uint16_t*>(water->far_indices->data());
    for (int t = 0; t < water->far_index_count; t += 3) {
        const int r = std::min({far[t] / 65, far[t + 1] / 65, far[t + 2] / 65});
        const int c = std::min({far[t] % 65, far[t + 1] % 65, far[t + 2] % 65});
        EXPECT_FALSE((r == 31 || r == 32) && (c == 31 || c == 32)) << r << " " << c;
    }
    // The middle lines are pulled in to 0.9 of the spacing.
    const sea::vertex* fv = reinterpret_cast<const sea::vertex*>(water->far_vertices->data());
    const float S = water->far_scale * water->patch_size;
    EXPECT_FLOAT_EQ(fv[65 * 33 + 32].x, 0.9f * S);
    EXPECT_FLOAT_EQ(fv[65 * 34 + 32].x, 2.0f * S);
    EXPECT_FLOAT_EQ(fv[65 * 32 + 31].z, -0.9f * S);
}

// The finer levels are kept block by block: each block's range holds the
// triangles of its square of the patch (its edge triangles with it), and
// the blocks of a level together hold the level's triangles once each.
TEST_F(SeaSurface, TheFinerLevelsAreStoredBlockByBlock) {
    water->maximal_sea = 1;
    water->build_mesh();
    const uint16_t* idx = mesh_index_data();
    constexpr int cells = 64 / sea::blocks_per_side;
    for (int l = 0; l < sea::block_levels; ++l) {
        int next = water->level_start[l];
        for (int b = 0; b < sea::blocks_per_tile; ++b) {
            EXPECT_EQ(water->block_start[l][b], next) << l << " " << b;
            EXPECT_EQ(water->block_count[l][b] % 3, 0);
            EXPECT_GT(water->block_count[l][b], 0);
            const int i0 = cells * (b / sea::blocks_per_side), j0 = cells * (b % sea::blocks_per_side);
            for (int k = water->block_start[l][b]; k < water->block_start[l][b] + water->block_count[l][b]; ++k) {
                const int i = idx[k] / 65, j = idx[k] % 65;
                ASSERT_TRUE(i >= i0 && i <= i0 + cells && j >= j0 && j <= j0 + cells)
                    << "level " << l << " block " << b << " vertex " << i << ", " << j;
            }
            next += water->block_count[l][b];
        }
        EXPECT_EQ(next, water->level_start[l] + water->level_count[l]) << l;
    }
}

// With small waves the far grid's 64 cells of F x P end 16 km out (F = 16,
// P = 32 m): the sea stopped short of the horizon, and what lay beyond it
// (the sea bed, here the clear colour) showed as a band above the water.
// Its outer lines now reach past the view's far plane whatever the waves.
TEST_F(SeaSurface, TheSeaReachesTheHorizonWhateverTheWaves) {
    water->maximal_sea = 1;
    for (float waves : {0.5f, 5.0f}) {
        water->wave_height = waves;
        water->init_spectrum();
        water->build_mesh();
        const sea::vertex* fv = reinterpret_cast<const sea::vertex*>(water->far_vertices->data());
        const float S = water->far_scale * water->patch_size;
        EXPECT_GT(fv[65 * 64 + 32].x, main_camera.far_plane) << waves;
        EXPECT_LT(fv[32].x, -main_camera.far_plane) << waves;
        EXPECT_FLOAT_EQ(fv[65 * 34 + 32].x, 2.0f * S);  // the lines around the tiles stay
        for (int i = 1; i < 65; ++i)
            EXPECT_GT(fv[65 * i + 32].x, fv[65 * (i - 1) + 32].x) << i;
        // From 1,000 m up looking level: the rows where the sea lies 20 km
        // to 90 km ahead show the sea.
        const auto px = frame_from(1000.0f, 0.0f);
        mat4 view, projection;
        d3d_device->get_transform(gfx::ts_view, view);
        d3d_device->get_transform(gfx::ts_projection, projection);
        const vec3 eye = main_camera.world_position(), ahead = camera_test::row_of(main_camera.world, 2);
        auto row_at = [&](float distance) {
            const vec3 p{eye.x + ahead.x * distance, water->sea_level, eye.z + ahead.z * distance};
            float clip[4];
            const mat4 vp = view * projection;
            for (int c = 0; c < 4; ++c)
                clip[c] = p.x * vp.m[0][c] + p.y * vp.m[1][c] + p.z * vp.m[2][c] + vp.m[3][c];
            return static_cast<int>((1.0f - clip[1] / clip[3]) * 0.5f * height);
        };
        // The row of the far point holds the line where the sea meets the
        // sky, so the rows below it to the near point's.
        const int far_row = row_at(90000.0f) + 1, near_row = row_at(20000.0f);
        ASSERT_LE(far_row, near_row) << waves;  // at least a row apart from this height
        EXPECT_EQ(clear_pixels(px, far_row, near_row + 1), 0) << waves << ": rows " << far_row << "-" << near_row;
    }
}

// The last row and column repeat the first one patch further on, the edge
// vertices moved out by the seam's overlap: neighbouring tiles overlap by
// twice that along their seams.
TEST_F(SeaSurface, PatchVerticesRepeatTheFirstRowAndColumn) {
    maximal_waves(2.0f);
    water->update_patch_vertices();
    EXPECT_EQ(water->patch_vertex_count, 65 * 65);
    const sea::vertex* v = mesh_vertex_data();
    const float P = water->patch_size, overlap = water->seam_overlap();
    EXPECT_GE(overlap, 0.01f);
    EXPECT_LE(overlap, 0.001f * water->cell_size + 0.01f);
    for (int k = 0; k < 65; k += 8) {
        EXPECT_FLOAT_EQ(v[65 * 64 + k].y, v[k].y);            // column 64 = column 0
        EXPECT_NEAR(v[65 * 64 + k].x, v[k].x + P + 2.0f * overlap, 1e-3);
        EXPECT_NEAR(v[65 * 64 + k].z, v[k].z, 1e-3);
        EXPECT_FLOAT_EQ(v[65 * k + 64].y, v[65 * k].y);        // row 64 = row 0
        EXPECT_NEAR(v[65 * k + 64].z, v[65 * k].z + P + 2.0f * overlap, 1e-3);
        // Along the middle row the vertices stand where the waves put them,
        // the edge ones moved out.
        const float out = k == 0 ? -overlap : k == 64 ? overlap : 0.0f;
        EXPECT_NEAR(v[65 * k + 32].x, water->cell_size * k + water->x_displacement_at(32, k & 63) + out, 1e-3);
    }
}

// Big waves seen low over the seams between tiles: a tile's edge and its
// neighbour's are reached by different sums (the tile's offset plus column
// 64, the neighbour's plus column 0), and where they differed in their last
// bits single pixels stayed open along the seam, showing what lay under
// the sea (here the clear colour). Every view of the seams is closed.
TEST_F(SeaSurface, BigWavesLeaveNoPixelOpenAlongTheTileSeams) {
    water->maximal_sea = 1;
    water->wave_height = 8.2f;  // 27 ft: 526 m patches
    water->init_spectrum();
    water->build_mesh();
    const float P = water->patch_size;
    int open = 0, views = 0;
    for (float t : {3.0f, 7.0f, 11.0f, 15.0f}) {
        water->wave_time = t;
        water->evaluate();
        for (int place = 0; place < 6; ++place)
            for (int turn = 0; turn < 6; ++turn) {
                // A metre or two over the water, 3 to 23 m before a seam,
                // looking across it nearly level: the rows below three
                // fifths of the view are water.
                const float x = 0.3f * P + 5.0f * t + 3.0f * turn, z = P - 3.0f - 4.0f * static_cast<float>(place);
                float water_y = 0.0f;
                water->get_height(x, z, &water_y);
                const float y = std::max(water_y + 1.0f, water->surface_top(x, z, 2.0f) + 0.3f);
                main_camera.set_position(x, y, z);
                main_camera.set_orientation(-0.5f + 0.2f * static_cast<float>(turn), 0.06f, 0.0f);
                eye_position = main_camera.world_position();
                eye_height = y;
                set_render_states(true);
                main_camera.set_view_for_pass(view_pass_normal);
                water->refresh_vertices();
                device_clear(gfx::clear_target | gfx::clear_zbuffer, clear_colour, 1.0f, 0);
                water->render(1);
                std::vector<uint32_t> px;
                d3d_device->read_back_buffer(px);
                open += clear_pixels(px, height * 3 / 5, height);
                ++views;
            }
    }
    EXPECT_EQ(open, 0) << "in " << views << " views";
}

TEST_F(SeaSurface, WorldStateReachesTheSea) {
    const bool saved = start_screen_up;
    start_screen_up = false;
    water->maximal_sea = 0;
    set_sea_mesh_detail(5000.0f);
    EXPECT_EQ(sea_mesh_detail, 4200.0f);
    EXPECT_EQ(water->far_scale, 33);
    EXPECT_EQ(get_sea_mesh_nodes(), water->mesh_vertex_count);
    EXPECT_GT(water->mesh_vertex_count, 20000);
    sea_red = 255;
    sea_green = sea_blue = 0;
    set_sea_brightness(0.25f);
    EXPECT_FLOAT_EQ(water->water_color[0], 127.5f);
    sea_green = 255;
    update_sea_color();
    EXPECT_FLOAT_EQ(water->water_color[1], 63.75f);  // (255, 255, 0) at 0.25: n = 0.5, b = 0.25
    reflection_pass_enabled = false;
    reload_sea();
    EXPECT_EQ(water->program_pair, 2);
    EXPECT_NE(water->program, nullptr);
    start_screen_up = saved;
}

// ---- Lookup textures, colour, programs ----

TEST_F(SeaSurface, LookupTexelsAtTheEdgesAndTheMiddle) {
    struct row {
        int texel;
        uint32_t a, b;
    };
    std::vector<uint32_t> a, b;
    ASSERT_TRUE(water->lookup_a->read_argb(0, a));
    ASSERT_TRUE(water->lookup_b->read_argb(0, b));
    ASSERT_EQ(a.size(), 1024u);
    for (const row& r : {row{0, 0x0000FF00u, 0x0000FF00u}, row{511, 0x00FF3200u, 0x00FFFF00u},
                         row{512, 0x00003200u, 0x0000FE00u}, row{1023, 0x00FF0FFFu, 0x00FF0FFFu}}) {
        EXPECT_EQ(a[r.texel] & 0x00FFFFFFu, r.a) << r.texel;
        EXPECT_EQ(b[r.texel] & 0x00FFFFFFu, r.b) << r.texel;
    }
}

TEST_F(SeaSurface, WaterColourKeepsTheChannelsWithin255) {
    struct row {
        float r, g, b, brightness, want[3];
    };
    for (const row& c : {row{255, 255, 255, 1, {85, 85, 85}}, row{0, 0, 0, 1, {0, 0, 0}},
                         row{100, 50, 0, 1, {100, 50, 0}}, row{200, 100, 0, 4, {255, 170, 0}},
                         row{255, 255, 255, 0.25f, {42.5f, 42.5f, 42.5f}}}) {
        sea_red = c.r;
        sea_green = c.g;
        sea_blue = c.b;
        water->brightness = c.brightness;
        water->update_color();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(water->water_color[i], c.want[i]) << c.r << " " << c.brightness;
    }
}

TEST_F(SeaSurface, ProgramPairFollowsThePassOptions) {
    struct row {
        bool reflect, refract;
        int pair, vs, ps;
    };
    for (const row& r : {row{true, true, 0, 253, 254}, row{true, false, 1, 265, 259},
                         row{false, true, 2, 272, 269}, row{false, false, 3, 267, 268}}) {
        reflection_pass_enabled = r.reflect;
        refraction_pass_enabled = r.refract;
        EXPECT_EQ(sea::shader_pair_index(), r.pair);
        EXPECT_EQ(sea::shader_pairs[r.pair].vertex_id, r.vs);
        EXPECT_EQ(sea::shader_pairs[r.pair].pixel_id, r.ps);
        water->load_shaders();
        EXPECT_NE(water->program, nullptr) << r.vs;  // every pair compiles
        EXPECT_EQ(water->program_pair, r.pair);
        // ... for every drawing state, each its own program.
        gfx::shader_program* seen[sea::program_states] = {};
        for (int state = 0; state < sea::program_states; ++state) {
            seen[state] = water->program_for((state & 2) != 0, (state & 1) != 0, state < 4);
            EXPECT_NE(seen[state], nullptr) << r.vs << " state " << state;
            for (int k = 0; k < state; ++k)
                EXPECT_NE(seen[state], seen[k]) << r.vs << " state " << state;
        }
    }
}

// ---- Frames ----

TEST_F(SeaSurface, ABlankWakeImageIsLeftUnreadWithTheSamePicture) {
    create_render_targets();
    ASSERT_NE(wake_texture, nullptr);
    // The wake image as a pass without wakes leaves it: cleared to
    // transparent black.
    ASSERT_EQ(half_size_surface->begin_scene(wake_texture), plat::ok);
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0x00000000u, 1.0f, 0);
    half_size_surface->end_scene();
    maximal_waves(4.0f);
    water->build_mesh();
    wake_image_blank = false;
    const auto read = frame_from(12.0f, 0.2f);
    gfx::shader_program* reading = water->program;
    wake_image_blank = true;
    const auto unread = frame_from(12.0f, 0.2f, true, false);
    wake_image_blank = false;
    ASSERT_NE(reading, nullptr);
    EXPECT_NE(water->program, reading) << "the program without the wake image";
    EXPECT_NE(water->program, nullptr);
    EXPECT_LT(clear_pixels(read, 0, height), width * height) << "the sea is in view";
    EXPECT_TRUE(read == unread) << "not one pixel differs";
}

TEST_F(SeaSurface, CalmSeaFromTenMetresLeavesNoClearPixelBelowTheHorizon) {
    for (int pair = 0; pair < 4; ++pair) {
        reflection_pass_enabled = pair < 2;
        refraction_pass_enabled = (pair & 1) == 0;
        water->load_shaders();
        ASSERT_NE(water->program, nullptr);
        for (uint8_t maximal : {0, 1})
            for (float detail : {0.0f, 2000.0f, 4200.0f}) {
                if (pair != 0 && detail != 2000.0f)
                    continue;
                water->maximal_sea = maximal;
                sea_mesh_detail = detail;
                water->build_mesh();
                // Looking slightly down: the horizon lies above the middle row.
                const auto px = frame_from(10.0f, 0.15f);
                EXPECT_EQ(clear_pixels(px, height / 2, height), 0)
                    << "pair " << pair << " maximal " << int(maximal) << " detail " << detail;
                EXPECT_GT(water->last_draw_calls, 0);
                if (maximal)  // the far grid, one draw per drawn block of the finer levels and per coarser level
                    EXPECT_LE(water->last_draw_calls, 1 + (sea::block_levels - 1) * sea::blocks_per_tile +
                                                          (sea::patch_levels - sea::block_levels));
                else
                    EXPECT_EQ(water->last_draw_calls, 1);
            }
    }
}

// A mesh built while time stands still (a paused start, the sea options
// changed in a pause) is filled by the next frozen frame with the current
// mode's vertices: what a refresh writes, not the other mode's leftovers.
TEST_F(SeaSurface, AMeshBuiltWhileTimeStandsStillIsFilledByTheNextFrozenFrame) {
    water->wave_height = 1.0f;
    water->init_spectrum();
    water->wave_time = 2.0f;
    look_from(10.0f, 0.15f);
    for (uint8_t maximal : {1, 0, 1}) {
        water->maximal_sea = maximal;
        water->build_mesh();
        water->update_frozen();
        const size_t n = maximal ? 65 * 65 : water->mesh_vertex_count;
        ASSERT_GT(n, 0u);
        const std::vector<sea::vertex> after_update(mesh_vertex_data(), mesh_vertex_data() + n);
        water->refresh_vertices();
        EXPECT_EQ(std::memcmp(after_update.data(), mesh_vertex_data(), n * sizeof(sea::vertex)), 0)
            << "maximal " << int(maximal);
        const auto px = frame_from(10.0f, 0.15f, true, false);
        EXPECT_EQ(clear_pixels(px, height / 2, height), 0) << "maximal " << int(maximal);
    }
    EXPECT_EQ(water->wave_time, 2.0f);  // the waves stood still
}

TEST_F(SeaSurface, FarWaterFadesIntoTheFogColourState) {
    fog_distance = 40.0f;  // thick fog: the water a few hundred metres off is all fog
    set_render_states(true);
    for (bool fog_on : {true, false}) {
        main_camera.set_position(0.0f, 10.0f, 0.0f);
        main_camera.set_orientation(0.3f, 0.15f, 0.0f);
        eye_height = 10.0f;
        main_camera.set_view_for_pass(view_pass_normal);
        water->refresh_vertices();
        d3d_device->set_render_state(gfx::rs_fogcolor, 0xFFFF0000u);
        d3d_device->set_render_state(gfx::rs_fogenable, fog_on ? 1 : 0);
        device_clear(gfx::clear_target | gfx::clear_zbuffer, clear_colour, 1.0f, 0);
        water->render(1);
        std::vector<uint32_t> px;
        d3d_device->read_back_buffer(px);
        // Just below the horizon (about 60 rows above the bottom row at this pitch).
        int red_pixels = 0;
        const int row = height / 2 + 4;
        for (int x = 0; x < width; ++x)
            red_pixels += red(px[static_cast<size_t>(row) * width + x]) >= 0xF0 &&
                          green(px[static_cast<size_t>(row) * width + x]) <= 0x10;
        if (fog_on)
            EXPECT_EQ(red_pixels, width);
        else
            EXPECT_EQ(red_pixels, 0);
    }
}

TEST_F(SeaSurface, SeenFromBelowTheSurfaceIsDrawn) {
    for (uint8_t maximal : {0, 1}) {
        water->maximal_sea = maximal;
        water->build_mesh();
        // Five metres down, looking up at the surface.
        const auto px = frame_from(-5.0f, -0.6f, false);
        EXPECT_LT(clear_pixels(px, 0, height / 3), width * height / 3 / 20) << int(maximal);
    }
}

TEST_F(SeaSurface, InstancedTilesEqualOneDrawPerTile) {
    maximal_waves(4.0f);
    water->build_mesh();
    water->tiles_per_call = false;
    const auto instanced = frame_from(12.0f, 0.2f);
    const int instanced_calls = water->last_draw_calls;
    water->tiles_per_call = true;
    const auto per_tile = frame_from(12.0f, 0.2f);
    const int instanced_tiles = water->last_tiles_drawn;
    // The far grid, one per drawn block of the finer levels and one per
    // drawn coarser level.
    EXPECT_LE(instanced_calls, 1 + (sea::block_levels - 1) * sea::blocks_per_tile +
                                   (sea::patch_levels - sea::block_levels));
    EXPECT_EQ(water->last_tiles_drawn, instanced_tiles);
    EXPECT_EQ(water->last_draw_calls, 1 + instanced_tiles);
    // Tiles behind the camera are skipped, those ahead drawn.
    EXPECT_GT(instanced_tiles, 33 * 33 / 8);
    EXPECT_LT(instanced_tiles, 33 * 33 * 2 / 3);
    int differing = 0;
    for (size_t i = 0; i < instanced.size(); ++i) {
        const uint32_t a = instanced[i], b = per_tile[i];
        const int d = std::max({std::abs(int(a >> 16 & 255) - int(b >> 16 & 255)),
                                std::abs(int(a >> 8 & 255) - int(b >> 8 & 255)), std::abs(int(a & 255) - int(b & 255))});
        differing += d > 2;
    }
    EXPECT_LE(differing, static_cast<int>(instanced.size() / 200));
}

const char* broken_source(int id) {
    return id == 254 ? "this is not a shader" : sea_shader_source(id);
}

TEST_F(SeaSurface, BrokenProgramIsLoggedAndTheSeaStillDraws) {
    log_clear();
    sea_shader_source_hook = broken_source;
    water->load_shaders();
    EXPECT_EQ(water->program, nullptr);
    EXPECT_NE(std::strstr(log_text, "Shader compile failed"), nullptr) << log_text;
    EXPECT_NE(std::strstr(log_text, "Sea shaders 253/254 failed"), nullptr) << log_text;
    for (uint8_t maximal : {0, 1}) {
        water->maximal_sea = maximal;
        water->build_mesh();
        const auto px = frame_from(10.0f, 0.15f);
        EXPECT_EQ(clear_pixels(px, height / 2, height), 0) << int(maximal);
    }
    // The fixed-function states the drawing expects are back.
    EXPECT_EQ(d3d_device->get_shader_program(), nullptr);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_alphablendenable), 1u);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_fogtablemode), gfx::fog_exp);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_specularenable), 0u);
}

TEST_F(SeaSurface, RenderSetsTheConstantsAndSwapsColoursUnderWater) {
    sea_red = 30;
    sea_green = 60;
    sea_blue = 90;
    water->update_color();
    fog_color_rgb[0] = 0.5f;
    fog_color_rgb[1] = 0.6f;
    fog_color_rgb[2] = 0.7f;
    fog_distance = 20000.0f;
    daylight_color[1] = 0.8f;
    frame_from(10.0f, 0.15f);
    const float* pc = d3d_device->pixel_constants();
    const float* vc = d3d_device->vertex_constants();
    EXPECT_NEAR(pc[3 * 4 + 0], 30.0f * 0.8f / 255.0f, 1e-5);
    EXPECT_NEAR(pc[4 * 4 + 1], 0.6f, 1e-6);
    EXPECT_NEAR(vc[10 * 4 + 2], 2.3f / 20000.0f, 1e-9);
    EXPECT_NEAR(vc[21 * 4 + 3], 0.5f / water->patch_size, 1e-6);  // 0.5 / P, never 0.5 / 0
    EXPECT_NEAR(pc[17 * 4 + 1], 10.0f, 1e-4);
    EXPECT_EQ(d3d_device->get_texture(4), nullptr);  // pass images unbound afterwards
    frame_from(-5.0f, -0.3f, false);
    EXPECT_NEAR(pc[4 * 4 + 0], 30.0f * 0.8f / 255.0f, 1e-5);
    EXPECT_NEAR(pc[3 * 4 + 1], 0.6f, 1e-6);
    EXPECT_NEAR(pc[17 * 4 + 1], 5.0f, 1e-4);
    // Both pass options off: the shaded layout binds the lookup on slot 2.
    reflection_pass_enabled = refraction_pass_enabled = false;
    water->load_shaders();
    camera_above_water = 0;
    water->render(1);
    EXPECT_EQ(d3d_device->get_texture(2), water->lookup_b);
    EXPECT_EQ(d3d_device->get_sampler_state(3, gfx::samp_addressu), gfx::tadd_wrap);  // restored
}

TEST_F(SeaSurface, TilesAreLevelledByDistanceAndSkippedBehindTheEye) {
    water->maximal_sea = 1;
    water->build_mesh();
    water->update_patch_vertices();
    const float P = water->patch_size;
    // Looking straight down from 20 m over the middle of a tile.
    main_camera.set_position(water->origin_x + 0.5f * P, 20.0f, water->origin_z + 0.5f * P);
    main_camera.set_orientation(0.0f, 1.5707f, 0.0f);
    set_render_states(true);
    main_camera.set_view_for_pass(view_pass_normal);
    mat4 view, projection, eye;
    d3d_device->get_transform(gfx::ts_view, view);
    d3d_device->get_transform(gfx::ts_projection, projection);
    ASSERT_TRUE(mat4_inverse(view, &eye));
    sea::tile_plan plan;
    const vec3 at{eye.m[3][0], eye.m[3][1], eye.m[3][2]};
    water->plan_tiles(view * projection, at, {eye.m[2][0], eye.m[2][1], eye.m[2][2]}, 1.0f, plan);
    ASSERT_GT(plan.tiles, 0);
    EXPECT_LT(plan.tiles, 25);  // only the few under the eye
    // The tile under the eye (d < 1) takes level 1, at full fade.
    bool found = false;
    for (size_t t = 0; t < plan.by_level[1].size(); t += 4) {
        const float x = plan.x0 + plan.by_level[1][t], z = plan.z0 + plan.by_level[1][t + 1];
        if (at.x >= x && at.x < x + P && at.z >= z && at.z < z + P) {
            found = true;
            EXPECT_GT(plan.by_level[1][t + 2], 0.9f);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(plan.by_level[0].empty());  // level 0 is never drawn

    // Towards the horizon at the finest detail: the distant tiles take the
    // coarser levels, and no two neighbours are more than one level apart
    // (the edge triangles close the gap of one level only).
    sea_mesh_detail = sea::max_mesh_detail;
    water->build_mesh();
    main_camera.set_position(water->origin_x + 0.5f * P, 10.0f, water->origin_z + 0.5f * P);
    main_camera.set_orientation(0.3f, 0.05f, 0.0f);
    main_camera.set_view_for_pass(view_pass_normal);
    d3d_device->get_transform(gfx::ts_view, view);
    ASSERT_TRUE(mat4_inverse(view, &eye));
    const vec3 from{eye.m[3][0], eye.m[3][1], eye.m[3][2]};
    water->plan_tiles(view * projection, from, {eye.m[2][0], eye.m[2][1], eye.m[2][2]}, 1.0f, plan);
    std::map<std::pair<int, int>, int> level_of;
    for (int level = 0; level < sea::patch_levels; ++level)
        for (size_t t = 0; t < plan.by_level[level].size(); t += 4)
            level_of[{static_cast<int>(std::lround(plan.by_level[level][t] / P)),
                      static_cast<int>(std::lround(plan.by_level[level][t + 1] / P))}] = level;
    EXPECT_FALSE(plan.by_level[sea::patch_levels - 2].empty());
    for (const auto& [at_tile, level] : level_of)
        for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
            const auto next = level_of.find({at_tile.first + di, at_tile.second + dj});
            if (next != level_of.end())
                EXPECT_LE(std::abs(next->second - level), 1) << at_tile.first << ", " << at_tile.second;
        }
}

// Seen at a grazing angle the triangles of tiles a few hundred metres out
// cover a small part of a pixel each. Given the viewport's rows, a tile
// takes the finest level whose triangles still cover a pixel where that is
// coarser than its distance gives: far fewer triangles, the tiles near the
// eye keep their level, neighbours stay within one level; and of the finer
// levels only the blocks the view reaches are listed.
TEST_F(SeaSurface, TilesTakeCoarserLevelsWhereTheirTrianglesCoverLessThanAPixel) {
    water->maximal_sea = 1;
    water->build_mesh();
    water->update_patch_vertices();
    const float P = water->patch_size;
    main_camera.set_position(water->origin_x + 0.5f * P, 10.0f, water->origin_z + 0.5f * P);
    main_camera.set_orientation(0.3f, 0.05f, 0.0f);
    eye_height = 10.0f;
    set_render_states(true);
    main_camera.set_view_for_pass(view_pass_normal);
    mat4 view, projection, eye;
    d3d_device->get_transform(gfx::ts_view, view);
    d3d_device->get_transform(gfx::ts_projection, projection);
    ASSERT_TRUE(mat4_inverse(view, &eye));
    const vec3 at{eye.m[3][0], eye.m[3][1], eye.m[3][2]}, ahead{eye.m[2][0], eye.m[2][1], eye.m[2][2]};
    sea::tile_plan by_distance, by_size;
    water->plan_tiles(view * projection, at, ahead, 1.0f, by_distance);
    water->plan_tiles(view * projection, at, ahead, 1.0f, by_size, 720);
    using tile = std::pair<int, int>;
    auto levels_of = [&](const sea::tile_plan& plan) {
        std::map<tile, int> out;
        for (int level = 0; level < sea::patch_levels; ++level)
            for (size_t t = 0; t < plan.by_level[level].size(); t += 4)
                out[{static_cast<int>(std::lround(plan.by_level[level][t] / P)),
                     static_cast<int>(std::lround(plan.by_level[level][t + 1] / P))}] = level;
        return out;
    };
    auto triangles = [&](const sea::tile_plan& plan) {
        long n = 0;
        for (int level = 1; level < sea::patch_levels; ++level)
            n += static_cast<long>(plan.by_level[level].size() / 4) * water->level_count[level] / 3;
        return n;
    };
    const auto distance_levels = levels_of(by_distance), size_levels = levels_of(by_size);
    ASSERT_EQ(by_size.tiles, by_distance.tiles);
    EXPECT_LT(triangles(by_size), triangles(by_distance) * 4 / 5);
    ASSERT_EQ(distance_levels.size(), size_levels.size());
    for (const auto& [t, level] : size_levels) {
        EXPECT_GE(level, distance_levels.at(t)) << t.first << ", " << t.second;
        for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
            const auto next = size_levels.find({t.first + di, t.second + dj});
            if (next != size_levels.end())
                EXPECT_LE(std::abs(next->second - level), 1) << t.first << ", " << t.second;
        }
    }
    // The tile under the eye keeps level 1.
    const tile under{static_cast<int>(std::floor((at.x - by_size.x0) / P)),
                     static_cast<int>(std::floor((at.z - by_size.z0) / P))};
    ASSERT_TRUE(size_levels.count(under));
    EXPECT_EQ(size_levels.at(under), 1);
    // Every tile of a finer level lists the blocks the view reaches: some,
    // and not all for the tiles the view's sides cut.
    int cut = 0;
    for (int level = 1; level < sea::block_levels; ++level)
        for (size_t t = 0; t < by_size.by_level[level].size(); t += 4) {
            int listed = 0;
            for (const auto& blocks : by_size.by_block[level])
                for (size_t k = 0; k < blocks.size(); k += 4)
                    listed += blocks[k] == by_size.by_level[level][t] && blocks[k + 1] == by_size.by_level[level][t + 1];
            EXPECT_GE(listed, 1);
            EXPECT_LE(listed, sea::blocks_per_tile);
            cut += listed < sea::blocks_per_tile;
        }
    EXPECT_GT(cut, 0);
}

// A sea level, an eye or a wave extent far out of reach (a wave height of
// 1e36 from a peer or a file) still plans tiles of the drawn levels
// around a finite anchor.
TEST_F(SeaSurface, TilesOfAnUnreachableEyeOrSeaKeepTheirLevels) {
    water->maximal_sea = 1;
    water->build_mesh();
    water->update_patch_vertices();
    set_render_states(true);
    main_camera.set_view_for_pass(view_pass_normal);
    mat4 view, projection;
    d3d_device->get_transform(gfx::ts_view, view);
    d3d_device->get_transform(gfx::ts_projection, projection);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct bad_case {
        vec3 eye;
        float sea_level, extent;
    };
    const bad_case cases[] = {
        {{0.0f, 10.0f, 0.0f}, 1.0e36f, 0.0f},
        {{0.0f, 10.0f, 0.0f}, 0.0f, 1.0e36f},
        {{nan, nan, nan}, 0.0f, 0.0f},
        {{inf, -inf, 1.0e30f}, 0.0f, 0.0f},
    };
    for (const bad_case& c : cases) {
        water->sea_level = c.sea_level;
        water->patch_height_extent = c.extent;
        sea::tile_plan plan;
        water->plan_tiles(view * projection, c.eye, {0.0f, 0.0f, 1.0f}, 1.0f, plan);
        EXPECT_TRUE(std::isfinite(plan.x0) && std::isfinite(plan.z0));
        EXPECT_TRUE(plan.by_level[0].empty());
        int listed = 0;
        for (int level = 1; level < sea::patch_levels; ++level)
            for (size_t t = 0; t < plan.by_level[level].size(); t += 4) {
                EXPECT_TRUE(std::isfinite(plan.by_level[level][t + 2]));
                ++listed;
            }
        EXPECT_EQ(listed, plan.tiles);
    }
    water->sea_level = 0.0f;
    water->patch_height_extent = 0.0f;
}

TEST_F(SeaSurface, FlatSeaIsOneColourFromAbove) {
    main_camera.set_position(0.0f, 2000.0f, 0.0f);
    main_camera.set_orientation(0.0f, 1.5707f, 0.0f);
    set_render_states(true);
    main_camera.set_view_for_pass(view_pass_normal);
    d3d_device->set_render_state(gfx::rs_lighting, 0);
    d3d_device->set_render_state(gfx::rs_fogenable, 0);
    device_clear(gfx::clear_target | gfx::clear_zbuffer, clear_colour, 1.0f, 0);
    water->render_simple(0xFF204060u);
    std::vector<uint32_t> px;
    d3d_device->read_back_buffer(px);
    for (size_t i : {size_t{0}, px.size() / 2 + width / 2, px.size() - 1})
        EXPECT_EQ(px[i] | 0xFF000000u, 0xFF204060u) << i;
}

// ---- Caustics ----

TEST_F(SeaSurface, CausticFrameRunsThroughThirtyTwoEveryOnePointSixSeconds) {
    options.underwater_caustic = 1;
    for (auto [t, want] : {std::pair{0.0f, 0}, {0.05f, 1}, {1.56f, 31}, {1.6f, 0}, {3.25f, 1}, {100.0f, 16}}) {
        water->wave_time = t;
        water->update_caustics();
        EXPECT_EQ(caustic_frame, want) << t;
    }
    // The projection repeats 25 times across max(64 m, P) and follows the
    // camera's position.
    water->wave_height = 0.5f;
    water->init_spectrum();  // P = 32: the scale uses 64
    main_camera.set_position(100.0f, 5.0f, 200.0f);
    water->caustic_scroll[0] = water->caustic_scroll[1] = 0.0f;
    const float saved_scale = time_scale;
    time_scale = 0.0f;  // frozen: the scroll stays
    water->update_caustics();
    time_scale = saved_scale;
    const float k = 25.0f / 64.0f;
    EXPECT_NEAR(caustic_texture_matrix.m[3][0], 100.0f * k, 1e-3);
    EXPECT_NEAR(caustic_texture_matrix.m[3][1], -200.0f * k, 1e-3);
    EXPECT_NEAR(std::fabs(caustic_texture_matrix.m[0][0]) + std::fabs(caustic_texture_matrix.m[0][1]) +
                    std::fabs(caustic_texture_matrix.m[0][2]),
                k, 1e-5);

    caustic_frame = 7;
    options.underwater_caustic = 0;  // "Simple": nothing changes
    water->wave_time = 0.0f;
    water->update_caustics();
    EXPECT_EQ(caustic_frame, 7);
    options.underwater_caustic = 1;
}

// ---- Scene textures and render targets ----

TEST_F(SeaSurface, InitLoadsTheGeneratedPictures) {
    ASSERT_NE(water->water_texture, nullptr);
    EXPECT_EQ(water->water_texture->format(), gfx::fmt_v8u8);
    EXPECT_GT(water->water_texture->levels(), 1);
}

// The surface map holds in one picture what two lookups read before: from
// level 1 on the water normal map's du, dv (biased by 128) of the level one
// finer, and at every level the spray's level of the same index twice over;
// level 0 the water resampled to twice its size.
TEST_F(SeaSurface, SurfaceMapHoldsTheWaterAndTheSprayLevelForLevel) {
    gfx::texture* spray = nullptr;
    ASSERT_TRUE(load_texture_file("models\\spray.jpg", &spray, 0, false));
    gfx::texture* map = water->surface_map;
    gfx::texture* bump = water->water_texture;
    ASSERT_NE(map, nullptr);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(map->format(), gfx::fmt_a8r8g8b8);
    ASSERT_EQ(map->width(), 2 * spray->width());
    ASSERT_EQ(map->height(), 2 * spray->height());
    ASSERT_EQ(map->levels(), spray->levels() + 1);
    std::vector<uint32_t> m, w, f;
    for (int level = 0; level < map->levels(); ++level) {
        const int mw = map->width(level), mh = map->height(level);
        const int sl = std::min(level, spray->levels() - 1), sw = spray->width(sl), sh = spray->height(sl);
        ASSERT_TRUE(map->read_argb(level, m));
        ASSERT_TRUE(spray->read_argb(sl, f));
        int water_mismatches = 0, spray_mismatches = 0;
        if (level > 0) {
            ASSERT_TRUE(bump->read_argb(level - 1, w));
            ASSERT_EQ(w.size(), m.size());
        }
        for (int y = 0; y < mh; ++y)
            for (int x = 0; x < mw; ++x) {
                const uint32_t c = m[static_cast<size_t>(y) * mw + x];
                const uint32_t biased = w.empty() ? 0 : w[static_cast<size_t>(y) * mw + x] ^ 0x00808000u;
                if (level > 0 && (c & 0x00FFFF00u) != (biased & 0x00FFFF00u))
                    ++water_mismatches;
                if ((c & 0xFF) != ((f[static_cast<size_t>(y % sh) * sw + x % sw] >> 16) & 0xFF))
                    ++spray_mismatches;
            }
        EXPECT_EQ(water_mismatches, 0) << "level " << level;
        EXPECT_EQ(spray_mismatches, 0) << "level " << level;
    }
    // Level 0: the water resampled, texel centres at its quarter points, so
    // that map texel 2x + 1 weighs water texels x and x + 1 by 3 : 1 (and
    // the same down the rows); the water wraps at its edges.
    ASSERT_TRUE(map->read_argb(0, m));
    ASSERT_TRUE(bump->read_argb(0, w));
    const int ww = bump->width(0), wh = bump->height(0), mw = map->width(0);
    auto du_at = [&](int x, int y) {
        return static_cast<int8_t>(static_cast<uint8_t>(w[static_cast<size_t>(y % wh) * ww + x % ww] >> 16));
    };
    int off = 0;
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
            const double expected = 0.5625 * du_at(x, y) + 0.1875 * (du_at(x + 1, y) + du_at(x, y + 1)) +
                                    0.0625 * du_at(x + 1, y + 1);
            const int got = static_cast<int>((m[static_cast<size_t>(2 * y + 1) * mw + 2 * x + 1] >> 16) & 0xFF) - 128;
            off += std::fabs(got - expected) > 0.51;
        }
    EXPECT_EQ(off, 0);
    spray->release();
}

TEST_F(SeaSurface, SceneTexturesLoadInTheirForms) {
    options.underwater_caustic = 1;
    options.underwater_caustic_light = 0;  // "Caustic": single level, lightened
    load_scene_textures();
    for (gfx::texture* t : water_textures) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->levels(), 1);
    }
    ASSERT_NE(reflection_map, nullptr);
    ASSERT_NE(reflection_texture, nullptr);
    std::vector<uint32_t> lightened, plain;
    for (gfx::texture* t : wave_textures) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->levels(), 1);
    }
    ASSERT_TRUE(wave_textures[5]->read_argb(0, lightened));
    EXPECT_EQ(texture_mipmaps, 1);
    options.underwater_caustic_light = 1;  // "Caustic Lighting": as loaded
    load_wave_textures();
    ASSERT_NE(wave_textures[5], nullptr);
    EXPECT_GT(wave_textures[5]->levels(), 1);
    ASSERT_TRUE(wave_textures[5]->read_argb(0, plain));
    ASSERT_EQ(plain.size(), lightened.size());
    // Every texel half way to white: never darker, and the dark ones clearly lighter.
    int darker = 0, dark_raised = 0, dark = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const int p = plain[i] >> 8 & 255, l = lightened[i] >> 8 & 255;
        darker += l + 4 < p;
        if (p < 40) {
            ++dark;
            dark_raised += l > 110;
        }
    }
    EXPECT_EQ(darker, 0);
    EXPECT_GT(dark, 0);
    EXPECT_EQ(dark_raised, dark);
}

// ---- Render targets ----

TEST_F(SeaSurface, RenderTargetsFollowTheViewportAcrossResets) {
    create_render_targets();
    ASSERT_NE(reflection_texture, nullptr);
    EXPECT_EQ(reflection_texture->width(), width / 2);
    EXPECT_EQ(refraction_texture->height(), height / 2);
    EXPECT_EQ(half_size_surface->width(), width / 2);
    // The top views' targets wait until a view is first drawn into them.
    EXPECT_EQ(map_texture, nullptr);
    EXPECT_EQ(radar_texture, nullptr);
    EXPECT_EQ(second_map_texture, nullptr);
    EXPECT_EQ(map_surface, nullptr);
    ASSERT_NE(top_view_target(map_texture), nullptr);
    EXPECT_EQ(map_texture->width(), map_target_size);
    EXPECT_EQ(top_view_target(map_texture), map_texture);  // made once
    EXPECT_EQ(radar_texture, nullptr);
    ASSERT_NE(top_view_target(second_map_texture), nullptr);
    EXPECT_EQ(second_map_texture->height(), map_target_size);
    EXPECT_NE(second_map_texture, map_texture);
    EXPECT_EQ(map_surface->width(), map_target_size);
    for (int i = 0; i < 10; ++i) {
        scene_on_device_lost(true);
        EXPECT_EQ(reflection_texture, nullptr);
        EXPECT_EQ(half_size_surface, nullptr);
        EXPECT_EQ(map_texture, nullptr);
        EXPECT_EQ(map_surface, nullptr);
        gfx::viewport vp = d3d_device->get_viewport();
        vp.width = static_cast<uint32_t>(100 + 10 * i);
        vp.height = static_cast<uint32_t>(80 + 6 * i);
        d3d_device->set_viewport(vp);
        scene_on_device_reset(true, nullptr, nullptr);
        ASSERT_NE(wake_texture, nullptr);
        EXPECT_EQ(wake_texture->width(), (100 + 10 * i) / 2);
        EXPECT_EQ(refraction_texture->height(), (80 + 6 * i) / 2);
        EXPECT_EQ(map_texture, nullptr);
        ASSERT_NE(top_view_target(map_texture), nullptr);  // made again when drawn into
        EXPECT_EQ(map_texture->width(), map_target_size);
        EXPECT_EQ(map_surface->width(), map_target_size);
    }
    // Before the scene is set up a reset makes no targets.
    scene_on_device_lost(false);
    EXPECT_NE(map_texture, nullptr);  // not initialized: nothing released
    release_render_targets();
    scene_on_device_reset(false, nullptr, nullptr);
    EXPECT_EQ(map_texture, nullptr);
    EXPECT_EQ(map_surface, nullptr);
}

// Ten window resizes through the device reset: the targets come back at the
// new half size, no GL object is lost or left over, and the sea still draws
// (into the reflection target, as the shaded sea: the offscreen driver keeps
// the window's first surface size).
TEST_F(SeaSurface, TenResizesKeepTheTargetsAndTheSea) {
    auto live_textures = [] {
        int n = 0;
        for (GLuint k = 1; k < 4096; ++k)
            n += glIsTexture(k) ? 1 : 0;
        return n;
    };
    // The shaded pair: it samples no pass image, so it can draw into one.
    reflection_pass_enabled = refraction_pass_enabled = false;
    water->load_shaders();
    create_render_targets();
    int first = -1;
    for (int i = 0; i < 10; ++i) {
        const int w = 200 + 24 * i, h = 150 + 10 * i;
        scene_on_device_lost(true);
        SDL_SetWindowSize(plat::sdl_window(main_window), w, h);
        ASSERT_TRUE(on_window_resized()) << i;
        scene_on_device_reset(true, nullptr, nullptr);
        ASSERT_NE(reflection_texture, nullptr);
        EXPECT_EQ(reflection_texture->width(), w / 2) << i;
        EXPECT_EQ(refraction_texture->height(), h / 2) << i;
        EXPECT_EQ(half_size_surface->width(), w / 2);
        ASSERT_NE(top_view_target(map_texture), nullptr);
        EXPECT_EQ(map_texture->width(), map_target_size);
        const int live = live_textures();
        if (first < 0)
            first = live;
        EXPECT_EQ(live, first) << i;

        ASSERT_EQ(half_size_surface->begin_scene(reflection_texture), plat::ok);
        main_camera.set_position(0.0f, 10.0f, 0.0f);
        main_camera.set_orientation(0.3f, 0.15f, 0.0f);
        eye_height = 10.0f;
        camera_above_water = 1;
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        water->refresh_vertices();
        d3d_device->clear(gfx::clear_target | gfx::clear_zbuffer, clear_colour, 1.0f, 0);
        water->render(1);
        half_size_surface->end_scene();
        std::vector<uint32_t> px;
        ASSERT_TRUE(reflection_texture->read_argb(0, px));
        int clear = 0;
        for (int y = h / 4; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                clear += (px[static_cast<size_t>(y) * (w / 2) + x] | 0xFF000000u) == 0xFFFF00FFu;  // 5-6-5 keeps magenta
        EXPECT_EQ(clear, 0) << i;
    }
}

}  // namespace
