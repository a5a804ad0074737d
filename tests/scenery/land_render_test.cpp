// The land's textures and drawing through the program's device: Isle
// textured by height with its quay at mesh steps 1, 2 and 4 and as the
// terrain mesh; blend borders facing their neighbours; the sand seen from
// under water; the caustic light; and the texture choice per cell, with
// missing and corrupt textures.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/scenery/land_render_fixture.h"
#include "tests/support/golden.h"

using namespace land_render;
using scenery_fixtures::log_contains;
using scenery_fixtures::make_bmp8;

namespace {

// The mean colour of the 5 x 5 pixels around (x, y).
uint32_t mean_around(const std::vector<uint32_t>& px, int x, int y) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int xx = std::clamp(x + dx, 0, width - 1), yy = std::clamp(y + dy, 0, height - 1);
            const uint32_t c = px[static_cast<size_t>(yy) * width + xx];
            r += red(c), g += green(c), b += blue(c), ++n;
        }
    return static_cast<uint32_t>((r / n) << 16 | (g / n) << 8 | (b / n));
}

// Compares a frame with the picture tests/scenery/golden/<name>.png: no
// more than 2% of the pixels may differ by more than 40 in a channel, and
// the mean difference stays below 4. With QX_UPDATE_GOLDEN set the frame
// becomes the new picture.
void expect_like_golden(const std::vector<uint32_t>& px, const std::string& name) {
    testing_support::expect_like_golden(px, width, height,
                                        std::string(QX_SOURCE_DIR) + "/tests/scenery/golden/" + name + ".png",
                                        {40, 0.02, 4.0});
}

double brightness(const std::vector<uint32_t>& px) {
    double s = 0;
    for (uint32_t c : px)
        s += red(c) + green(c) + blue(c);
    return s / px.size();
}

// The colour classes of Isle's textures.
enum class surface { sand, grass, scrub, rock, paving, other };
surface classify(uint32_t c) {
    const int r = red(c), g = green(c), b = blue(c);
    if (r > g + 50 && r > b + 60)
        return surface::paving;
    if (g > r + 25 && g > b + 40)
        return surface::grass;
    if (std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 80 && r < 190)
        return surface::rock;
    if (r > 170 && g > 150 && b < r - 40)
        return surface::sand;
    if (r > 90 && r < 150 && g > 80 && b < g - 30)
        return surface::scrub;
    return surface::other;
}
const char* name_of(surface k) {
    static const char* names[] = {"sand", "grass", "scrub", "rock", "paving", "other"};
    return names[static_cast<int>(k)];
}

class IsleRender : public LandRender {
protected:
    void SetUp() override {
        LandRender::SetUp();
        copy_isle();
        land_active_area = 80;
        load("Isle");
        ASSERT_EQ(scenery_found, 1);
    }
    // Re-centres the window on a cell (as tile streaming does).
    void centre_on(int row, int column) {
        l->centre_row = row;
        l->centre_column = column;
        l->update_textures();
    }
    // A window cell whose 3 x 3 neighbourhood has one land texture and no
    // custom texture, near the window's middle; false if none.
    bool uniform_cell(int index, int& row, int& column) {
        const int w = l->lod_window;
        for (int a = w / 4; a < 3 * w / 4; ++a)
            for (int b = w / 4; b < 3 * w / 4; ++b) {
                bool ok = true;
                for (int da = -1; da <= 1 && ok; ++da)
                    for (int db = -1; db <= 1 && ok; ++db) {
                        const int r = l->centre_row - w / 2 + a + da, c = l->centre_column - w / 2 + b + db;
                        ok = l->window_land(a + da, b + db) == index &&
                             l->texture_grid[static_cast<size_t>(r) * land_grid_size + c] == 0;
                    }
                if (ok) {
                    row = l->centre_row - w / 2 + a;
                    column = l->centre_column - w / 2 + b;
                    return true;
                }
            }
        return false;
    }
    // The look of a cell's middle seen from 1200 m straight above.
    surface look_of_cell(int row, int column) {
        look_down(cell_x(column), 1200.0f, cell_z(row));
        std::vector<uint32_t> px = frame_pixels();
        int sx = 0, sy = 0;
        EXPECT_TRUE(project(cell_x(column), l->height(row, column), cell_z(row), sx, sy));
        return classify(mean_around(px, sx, sy));
    }
};

TEST_F(IsleRender, TexturedByHeightWithRockOnTheHilltop) {
    ASSERT_EQ(l->lands_num, 5);
    for (int k = 0; k < 5; ++k)
        ASSERT_NE(l->land_textures[k], nullptr) << k;
    ASSERT_NE(l->land_textures[5], nullptr) << "cliffs";
    ASSERT_NE(l->land_textures[6], nullptr) << "sand";
    ASSERT_EQ(l->land_textures[0]->format(), gfx::fmt_r5g6b5);
    // Around the hill (north of the island's middle).
    centre_on(540, 506);
    const surface expected[] = {surface::sand, surface::grass, surface::scrub, surface::rock};
    for (int index = 0; index < 4; ++index) {
        int row = 0, column = 0;
        ASSERT_TRUE(uniform_cell(index, row, column)) << "no cell of land texture " << index;
        EXPECT_STREQ(name_of(look_of_cell(row, column)), name_of(expected[index]))
            << "land" << index << " at row " << row << ", column " << column;
    }
    // The hilltop itself.
    EXPECT_STREQ(name_of(look_of_cell(548, 506)), name_of(surface::rock));
}

TEST_F(IsleRender, QuayShowsItsCustomTexture) {
    ASSERT_NE(l->cell_textures[1], nullptr);
    EXPECT_STREQ(l->slot_keys[1], "*****");
    EXPECT_EQ(l->slot_kinds[1], 2);
    // The quay's cells on the south coast.
    int row = -1, column = 510;
    for (int r = 400; r < 512 && row < 0; ++r)
        if (l->texture_grid[static_cast<size_t>(r) * land_grid_size + column] == 1)
            row = r;
    ASSERT_GT(row, 0);
    l->mesh_step = 1;
    l->setup_lod();
    centre_on(row, column);
    EXPECT_STREQ(name_of(look_of_cell(row, column)), name_of(surface::paving));
    EXPECT_STREQ(name_of(look_of_cell(row + 1, column)), name_of(surface::paving));
    EXPECT_STRNE(name_of(look_of_cell(row + 6, column)), name_of(surface::paving));
}

// The same view of the hill at mesh steps 1, 2 and 4 and as the terrain
// mesh: rock on the hilltop, sand-coloured ground on the sea bed, and
// pictures that agree with the step-1 picture block by block.
TEST_F(IsleRender, MeshStepsAndTerrainMeshDrawTheSameIsland) {
    centre_on(530, 506);
    auto picture = [&]() {
        look(cell_x(506), 1500.0f, cell_z(548) - 963.0f, 0.0f, 1.0f);
        return frame_pixels();
    };
    auto hilltop = [&](const std::vector<uint32_t>& px) {
        int sx = 0, sy = 0;
        EXPECT_TRUE(project(cell_x(506), l->height(548, 506), cell_z(548), sx, sy));
        return classify(mean_around(px, sx, sy));
    };
    auto blocks = [](const std::vector<uint32_t>& px) {
        std::vector<int> out;
        for (int by = 0; by < height; by += 20)
            for (int bx = 0; bx < width; bx += 20) {
                int s = 0;
                for (int y = by; y < by + 20; ++y)
                    for (int x = bx; x < bx + 20; ++x)
                        s += red(px[static_cast<size_t>(y) * width + x]) + green(px[static_cast<size_t>(y) * width + x]);
                out.push_back(s / 400);
            }
        return out;
    };
    l->mesh_step = 1;
    l->setup_lod();
    l->update_textures();
    const std::vector<uint32_t> reference = picture();
    expect_like_golden(reference, "isle_step1");
    EXPECT_STREQ(name_of(hilltop(reference)), name_of(surface::rock));
    const std::vector<int> reference_blocks = blocks(reference);
    // The terrain mesh textures 16-cell blocks by their lowest and highest
    // points: where the summit's rock meets the plain beyond it, its block
    // of 20 x 20 pixels may take the one texture where the cells show both.
    auto compare = [&](const std::vector<uint32_t>& px, const char* what, surface top = surface::rock,
                       int most = 90) {
        expect_like_golden(px, std::string("isle_") + what);
        EXPECT_STREQ(name_of(hilltop(px)), name_of(top)) << what;
        const std::vector<int> b = blocks(px);
        int worst = 0;
        for (size_t k = 0; k < b.size(); ++k)
            worst = std::max(worst, std::abs(b[k] - reference_blocks[k]));
        EXPECT_LT(worst, most) << what;
    };
    for (int step : {2, 4}) {
        l->mesh_step = step;
        l->setup_lod();
        l->update_textures();
        compare(picture(), step == 2 ? "step2" : "step4");
    }
    options.use_terrain_mesh = 1;
    l->load();
    ASSERT_NE(l->terrain_mesh.vertex_buffer, nullptr);
    EXPECT_EQ(l->lod_window, 256);
    // The mesh follows the camera.
    look(cell_x(506), 1500.0f, cell_z(548) - 963.0f, 0.0f, 1.0f);
    l->update();
    EXPECT_GT(l->terrain_mesh.index_count, 0);
    // Its textures go by 16-cell blocks: the hilltop's block shows the
    // texture of its lowest and highest points.
    const terrain& t = l->terrain_mesh;
    const int peak_block = t.block_land_index[static_cast<size_t>(548 / t.step) * terrain::grid + 506 / t.step];
    ASSERT_LT(peak_block, 4);
    const surface block_looks[] = {surface::sand, surface::grass, surface::scrub, surface::rock};
    compare(picture(), "terrain_mesh", block_looks[peak_block], 130);
    // Heights now come from the mesh.
    EXPECT_FLOAT_EQ(l->height_at(cell_x(506), cell_z(548)),
                    l->terrain_mesh.height_at(506 + 0.5f, 548 + 0.5f));
    // And back to tiles.
    options.use_terrain_mesh = 0;
    l->load();
    EXPECT_EQ(l->terrain_mesh.vertex_buffer, nullptr);
    EXPECT_EQ(l->lod_window, 80);
    EXPECT_STREQ(name_of(hilltop(picture())), name_of(surface::rock));
}

TEST_F(IsleRender, OneCellEastFindsTheEarlierBlendsByKey) {
    land_active_area = 40;
    l->setup_lod();
    centre_on(512, 590);
    const int w = l->lod_window;
    std::vector<uint8_t> before(l->window_cell_texture);
    centre_on(512, 591);
    EXPECT_EQ(l->blends_built, 0);
    int same = 0;
    for (int a = 1; a < w - 1; ++a)
        for (int b = 2; b < w - 1; ++b) {
            ASSERT_EQ(l->window_cell(a, b - 1), before[static_cast<size_t>(a) * land::max_window + b]) << a << ", " << b;
            same += before[static_cast<size_t>(a) * land::max_window + b] != 0;
        }
    EXPECT_GT(same, 0);
    // Slots in use hold their keys; the earlier ones stay cached.
    for (int k = 1; k < 256; ++k)
        if (l->slot_kinds[k] == 1)
            EXPECT_EQ(std::strlen(l->slot_keys[k]), 19u) << k;
}

// A small scenery "Patch": flat land 10 m high, one grey land texture, and
// around cell (512, 512) four custom cells of distinct colours: red to the
// west, green to the east, blue to the south (the previous row) and yellow
// to the north.
class PatchRender : public LandRender {
protected:
    void write_patch(bool with_textures = true, bool corrupt_land1 = false) {
        dir.write("scenery/Patch/scenery.cfg",
                  "0\twaves_num\n2\tlands_num\n100\tland_size\n1\tk_alt\n5\teast_coord\n-43.5\tsouth_coord\n@\n");
        dir.write("scenery/Patch/map.bmp", make_bmp8(1024, 1024, [](int, int) { return 10; }));
        dir.write("scenery/Patch/txt.bmp", make_bmp8(1024, 1024, [](int r, int c) {
                      return r == 512 && c == 511 ? 1 : r == 512 && c == 513 ? 2 : r == 511 && c == 512 ? 3
                             : r == 513 && c == 512 ? 4 : 0;
                  }));
        if (!with_textures)
            return;
        dir.write("scenery/Patch/land0.bmp", solid_bmp(0x808080));
        dir.write("scenery/Patch/land1.bmp", corrupt_land1 ? std::string("BM not a picture") : solid_bmp(0x808080));
        dir.write("scenery/Patch/sand.bmp", solid_bmp(0x00C0C0));
        dir.write("scenery/Patch/txt001.bmp", solid_bmp(0xFF0000));
        dir.write("scenery/Patch/txt002.bmp", solid_bmp(0x00FF00));
        dir.write("scenery/Patch/txt003.bmp", solid_bmp(0x0000FF));
        dir.write("scenery/Patch/txt004.bmp", solid_bmp(0xFFFF00));
    }
    uint32_t at_point(const std::vector<uint32_t>& px, float x, float z) {
        int sx = 0, sy = 0;
        EXPECT_TRUE(project(x, 10.0f, z, sx, sy)) << x << ", " << z;
        return mean_around(px, sx, sy);
    }
};

TEST_F(PatchRender, BlendShowsEachNeighbourAtTheEdgeFacingIt) {
    write_patch();
    load("Patch");
    ASSERT_EQ(scenery_found, 1);
    l->mesh_step = 1;
    l->setup_lod();
    l->update_textures();
    const int a = 20, b = 20;  // the window cell of grid cell (512, 512)
    const int slot = l->window_cell(a, b);
    ASSERT_GT(slot, 4);
    // Fields: the cell, west, east, previous row, next row.
    EXPECT_STREQ(l->slot_keys[slot], "001_257_258_259_260");
    const float x0 = cell_x(512) - 50, z0 = cell_z(512) - 50;
    look_down(x0 + 50, 140.0f, z0 + 50);
    const std::vector<uint32_t> px = frame_pixels();
    const uint32_t centre = at_point(px, x0 + 50, z0 + 50);
    const uint32_t west = at_point(px, x0 + 4, z0 + 50), east = at_point(px, x0 + 96, z0 + 50);
    const uint32_t south = at_point(px, x0 + 50, z0 + 4), north = at_point(px, x0 + 50, z0 + 96);
    EXPECT_NEAR(red(centre), 128, 12);
    EXPECT_NEAR(green(centre), 128, 12);
    EXPECT_NEAR(blue(centre), 128, 12);
    EXPECT_GT(red(west), red(centre) + 30);
    EXPECT_LT(green(west), green(centre) - 30);
    EXPECT_GT(green(east), green(centre) + 30);
    EXPECT_LT(red(east), red(centre) - 30);
    EXPECT_GT(blue(south), blue(centre) + 30);
    EXPECT_LT(red(south), red(centre) - 30);
    EXPECT_GT(red(north), red(centre) + 30);
    EXPECT_GT(green(north), green(centre) + 30);
    EXPECT_LT(blue(north), blue(centre) - 30);

    // Reloading the elevation: a cell naming a slot that holds a blend (no
    // txt%03d.bmp of its number) draws with its land texture.
    ASSERT_EQ(l->slot_kinds[5], 1);
    dir.write("scenery/Patch/txt.bmp", make_bmp8(1024, 1024, [](int r, int c) {
                  return r == 520 && c == 520 ? 5 : r == 512 && c == 511 ? 1 : 0;
              }));
    l->load_elevation();
    EXPECT_EQ(l->texture_grid[static_cast<size_t>(520) * land_grid_size + 520], 0);
    EXPECT_EQ(l->texture_grid[static_cast<size_t>(512) * land_grid_size + 511], 1);
}

TEST_F(PatchRender, SandUnderWaterAndCausticLighting) {
    write_patch();
    load("Patch");
    l->mesh_step = 1;
    l->setup_lod();
    l->update_textures();
    const float x = cell_x(530), z = cell_z(530);
    look_down(x, 110.0f, z);
    camera_above_water = 0;
    options.see_sand = 1;
    uint32_t c = mean_around(frame_pixels(), width / 2, height / 2);
    EXPECT_LT(red(c), 40) << "sand.bmp is cyan";
    EXPECT_GT(green(c), 150);
    options.see_sand = 0;
    c = mean_around(frame_pixels(), width / 2, height / 2);
    EXPECT_NEAR(red(c), 128, 12) << "land0 is grey";
    EXPECT_NEAR(blue(c), 128, 12);
    // The texture transforms are reset after the pass.
    EXPECT_EQ(d3d_device->get_texture_stage_state(0, gfx::tss_texturetransformflags), gfx::ttff_disable);
    EXPECT_EQ(d3d_device->get_texture_stage_state(0, gfx::tss_texcoordindex), 0u);

    // "Simple" against "Caustic Lighting": the second pass adds the
    // pattern (here a white wave texture) in the second material.
    gfx::texture* wave = nullptr;
    ASSERT_TRUE(create_texture(&wave, 64, 64, true, gfx::fmt_r5g6b5));
    wave_textures[0] = wave;
    l->second_material = gfx::material{};
    l->second_material.ambient = l->second_material.diffuse = gfx::color_value{0.5f, 0.5f, 0.5f, 1};
    caustics_visible = false;
    const double simple = brightness(frame_pixels());
    caustics_visible = true;
    options.underwater_caustic_light = 1;
    const double lit = brightness(frame_pixels());
    EXPECT_GT(lit, simple + 40) << simple << " against " << lit;
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_srcblend), gfx::blend_srcalpha);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_destblend), gfx::blend_invsrcalpha);
    // Nothing is drawn while the land is not visible this frame.
    bottom_visible = false;
    EXPECT_LT(brightness(frame_pixels()), 1.0);
}

TEST_F(PatchRender, MissingTexturesDrawUntextured) {
    write_patch(false);
    load("Patch");
    ASSERT_EQ(scenery_found, 1);
    EXPECT_EQ(l->land_textures[0], nullptr);
    // txt.bmp names textures that do not exist: the cells are cleared.
    EXPECT_EQ(l->texture_grid[static_cast<size_t>(512) * land_grid_size + 511], 0);
    look_down(cell_x(512), 140.0f, cell_z(512));
    const uint32_t c = mean_around(frame_pixels(), width / 2, height / 2);
    EXPECT_GT(red(c), 240);
    EXPECT_GT(green(c), 240);
    EXPECT_GT(blue(c), 240);
    for (int k = 1; k < 256; ++k)
        EXPECT_EQ(l->cell_textures[k], nullptr) << "no blend without its textures, slot " << k;
}

TEST_F(PatchRender, CorruptLandTextureIsLogged) {
    write_patch(true, true);
    load("Patch");
    ASSERT_EQ(scenery_found, 1);
    EXPECT_TRUE(log_contains("land1.bmp")) << log_text;
    EXPECT_NE(l->land_textures[0], nullptr);
    EXPECT_EQ(l->land_textures[1], nullptr);
    EXPECT_NE(l->land_textures[3], nullptr) << "sand";
    frame_pixels();
}

TEST_F(PatchRender, CliffsWaterAndTheAllWaterScenery) {
    // "Steep": cell (2, 2) rises exactly one cell size, cell (6, 2) a
    // little more; beyond row 15 everything is water.
    dir.write("scenery/Steep/scenery.cfg",
              "0\twaves_num\n2\tlands_num\n100\tland_size\n1\tk_alt\n5\teast_coord\n-43.5\tsouth_coord\n@\n");
    dir.write("scenery/Steep/map.bmp", make_bmp8(16, 16, [](int r, int c) {
                  if (c < 2 || c > 3)
                      return 0;
                  return r == 2 ? 10 : r == 3 ? 110 : r == 6 ? 10 : r == 7 ? 111 : 0;
              }));
    dir.write("scenery/Steep/land0.bmp", solid_bmp(0x808080));
    dir.write("scenery/Steep/land1.bmp", solid_bmp(0x404040));
    dir.write("scenery/Steep/cliffs.bmp", solid_bmp(0x603020));
    dir.write("scenery/Sea/scenery.cfg",
              "0\twaves_num\n2\tlands_num\n100\tland_size\n1\tk_alt\n9\teast_coord\n-43.5\tsouth_coord\n@\n");
    dir.write("scenery/Sea/depth.bmp", make_bmp8(1024, 1024, [](int, int) { return 5; }));
    load("Steep");
    ASSERT_EQ(scenery_found, 1);
    ASSERT_NE(l->land_textures[2], nullptr);
    l->centre_row = 8;
    l->centre_column = 8;
    l->update_textures();
    auto index_of = [&](int row, int column) { return l->window_land(row - 8 + 20, column - 8 + 20); };
    EXPECT_EQ(index_of(2, 2), 0) << "a rise of exactly one cell size is no cliff";
    EXPECT_EQ(index_of(6, 2), 2) << "cliffs";
    EXPECT_EQ(index_of(12, 12), 0) << "water";
    // Without a cliff texture every cell takes a land texture by height.
    gfx::texture* cliffs = l->land_textures[2];
    l->land_textures[2] = nullptr;
    l->update_textures();
    EXPECT_EQ(index_of(6, 2), 0);
    l->land_textures[2] = cliffs;

    load("Sea");
    ASSERT_EQ(scenery_found, 1);
    EXPECT_LE(l->max_height, 0.0f);
    l->update_textures();
    for (int a = 0; a < l->lod_window; ++a)
        for (int b = 0; b < l->lod_window; ++b)
            ASSERT_EQ(l->window_land(a, b), 0) << a << ", " << b;
}

}  // namespace
