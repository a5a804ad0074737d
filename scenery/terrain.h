#pragma once
#include <cstdint>
#include <vector>

#include "core/zeroed_table.h"
#include "platform/gfx.h"
#include "platform/math3d.h"

// The adaptive terrain mesh drawn in place of the land's tiles with the
// option "Use terrain mesh": one triangle mesh around the viewer, made of
// N x N square blocks of `step` x `step` grid cells, each split by
// longest-edge bisection until its edges are short enough for their
// distance from the viewer. Vertex heights come from four levels of the
// height grid (full, half, quarter and eighth resolution), chosen by
// distance. The land owns it and hands it its textures, cell size and
// height unit.
//
// Grid coordinates: column (x, east) and row (z, north), as the land's.
// Local mesh coordinates are grid units relative to the build position.
class terrain {
public:
    static constexpr int grid = 1024;
    static constexpr int max_vertices = 24000;
    static constexpr int max_indices = 64000;
    static constexpr int max_blocks = 64;
    static constexpr float split_k = 0.125f;
    static constexpr float split_c = 1700.0f;
    static constexpr float shortest_edge = 1.5f;
    static constexpr int texture_repeat = 4;

    // Position, normal, one texture coordinate set: 32 bytes.
    struct vertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    static constexpr uint32_t vertex_format = gfx::fvf_xyz | gfx::fvf_normal | gfx::fvf_tex1;

    terrain();
    virtual ~terrain();
    terrain(const terrain&) = delete;
    terrain& operator=(const terrain&) = delete;

    // The land's 16 land textures and 256 cell textures (not owned).
    gfx::texture* const* land_textures = nullptr;
    gfx::texture* const* cell_textures = nullptr;

    // Device buffers of the mesh (managed pool); null until created.
    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::index_buffer* index_buffer = nullptr;

    // The mesh as last built (the buffers receive a copy).
    std::vector<vertex> vertices;
    std::vector<uint16_t> indices;
    int32_t vertex_count = 0;
    // Refining stops at these (at most the buffers' capacities).
    int32_t vertex_limit = max_vertices;
    int32_t index_limit = max_indices;
    int32_t index_count = 0;
    // Where each block's triangles lie: first index, triangle count, first
    // vertex, vertex count; block (R, C) of the N x N at [R][C].
    uint16_t block_first_index[max_blocks][max_blocks] = {};
    uint16_t block_triangles[max_blocks][max_blocks] = {};
    uint16_t block_first_vertex[max_blocks][max_blocks] = {};
    uint16_t block_vertices[max_blocks][max_blocks] = {};

    // The scenery's map.bmp; per block (first grid/step rows and columns):
    // custom texture number and land texture index.
    zeroed_table<uint8_t> map_bytes;
    zeroed_table<uint8_t> block_cell_texture;
    zeroed_table<uint8_t> block_land_index;
    // Heights (metres) and unit normals (three floats a point) of the four
    // levels; level l has grid >> l points a side.
    zeroed_table<float> heights[4];
    zeroed_table<float> normals[4];

    int32_t lands_num = 0;
    float look_ahead = 32.0f;
    float quad_size = 4.0f;   // step x land_size, metres
    int32_t step = 4;         // grid cells a block side, even, 2..16
    int32_t blocks = 20;      // N blocks a side, even, 4..40
    float land_size = 1.0f;
    float k_alt = 0.025f;
    int32_t build_row = 0, build_column = 0, build_height = 0;
    float origin_x = 0.0f, origin_z = 0.0f;
    // False until a mesh has been built for the loaded heights: the next
    // update builds one wherever the viewer is.
    bool built = false;

    // Creates both buffers; false (and none kept) if either fails.
    bool create_buffers();
    void release();

    // Sizes the mesh for the cell size and reads the scenery's elevation
    // ("scenery\<scenery>\map.bmp", "depth.bmp", "txt.bmp"); an empty name
    // is the open sea, all at -quad size.
    void load(const char* scenery);
    // Levels 1..3 from level 0 and the normals of all four.
    void compute_normals();
    // Level-0 height at fractional grid coordinates (column u, row v),
    // cells split along alternating diagonals; -quad size outside
    // 0..1022.
    float height_at(float u, float v) const;
    // The per-frame step around the land's centre cell with the camera's
    // world matrix; rebuilds when the viewer has moved more than one step.
    // True when it rebuilt.
    bool update(int32_t column, int32_t row, bool scenery_loaded);
    bool update(int32_t column, int32_t row, bool scenery_loaded, const mat4& camera_world);
    // Builds the mesh around the build position.
    void rebuild();
    // Draws the mesh: mode 0 the land pass (block textures in stage 0), 1
    // and 2 the other passes (see land::render_tiles). `view_limit` is the
    // frame's drawing distance in metres.
    // `wave` is the scene's current animated wave texture; mode 2 draws
    // the sand texture (land texture lands_num + 1) in stage 0.
    void render(int32_t mode, float view_limit, const gfx::material& material, gfx::texture* wave);
    // The blocks render would draw for the view limit, front to back from
    // the camera's forward direction: (bR, bC) pairs.
    int32_t visible_blocks(float view_limit, const mat4& camera_world, uint8_t (*out)[2], int32_t capacity) const;

    float height(int level, int row, int column) const {
        return heights[level][static_cast<size_t>(row) * (grid >> level) + column];
    }

private:
    uint16_t add_vertex(float x, float z);
    void split(uint16_t a, uint16_t b, uint16_t c);
    bool room_for_split() const;
    int32_t planned_triangles_ = 0;
    uint8_t draw_order_[max_blocks * max_blocks][2] = {};
};
