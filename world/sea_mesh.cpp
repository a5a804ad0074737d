// The sea's surface meshes: the adaptive mesh around the camera (refined by
// distance, built once per camera height and detail, moved with the camera in
// 16-cell steps) and, for the maximal sea, one full-resolution patch drawn as
// tiles at seven detail levels plus a static coarse far grid. Every frame the
// vertices take their heights, displacements and normals from the wave field.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "state/sea_state.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "platform/gfx.h"
#include "world/sea.h"

static_assert(sizeof(sea::vertex) == 44, "the sea's vertex format is 44 bytes");

namespace {

int wrap64(int v) { return v & (sea::grid - 1); }  // two's complement: also right for negatives

// x rounded towards zero to a multiple of 16.
int round_to_16(double g) {
    const double t = std::trunc(std::clamp(g, -1.0e9, 1.0e9));
    const int c = static_cast<int>(t);
    return c - c % 16;
}

}  // namespace

int sea::add_vertex(float x, float y, float z) {
    const int n = mesh_vertex_count;
    if (n >= max_mesh_vertices || !build_vertex_data || vertex_column.size() < max_mesh_vertices)
        return -1;
    vertex& v = build_vertex_data[n];
    v = vertex{x, y, z, 0.0f, 1.0f, 0.0f, 0xFFFFFFFFu, z / 64.0f, x / 64.0f, 0.0f, 0.0f};
    vertex_column[n] = static_cast<int32_t>(x);
    vertex_row[n] = static_cast<int32_t>(z);
    vertex_weight[n] = 0.0f;
    mesh_vertex_count = static_cast<uint16_t>(n + 1);
    return n;
}

void sea::split_triangle(int a, int b, int c) {
    const float detail = sea_mesh_detail;
    const float hc = reference_height_cells;
    float len = 0.0f;
    for (;;) {
        const vertex& pa = build_vertex_data[a];
        const vertex& pc = build_vertex_data[c];
        // The horizontal terms are sums: twice the distance of the edge's
        // midpoint from the centre; the height term is not doubled.
        const float sx = pa.x + pc.x, sz = pa.z + pc.z;
        const float dist = std::sqrt(sx * sx + hc * hc + sz * sz);
        const float ex = pa.x - pc.x, ey = pa.y - pc.y, ez = pa.z - pc.z;
        len = std::sqrt(ex * ex + ey * ey + ez * ez);
        // With detail 0 at the centre the bound is 0/0: no split there.
        if (!(len > dist * dist / (dist * split_constant + detail)))
            break;
        if (len <= 2.0f || mesh_vertex_count >= max_mesh_vertices)
            break;
        const int m = add_vertex((pa.x + pc.x) * 0.5f, (pa.y + pc.y) * 0.5f, (pa.z + pc.z) * 0.5f);
        if (m < 0)
            break;
        split_triangle(b, m, a);
        const int na = c, nb = m, nc = b;
        a = na;
        b = nb;
        c = nc;
    }
    // Only whole triangles that fit in the index buffer.
    if (mesh_index_count + 3 <= max_mesh_indices) {
        uint16_t* idx = build_index_data + mesh_index_count;
        idx[0] = static_cast<uint16_t>(a);
        idx[1] = static_cast<uint16_t>(b);
        idx[2] = static_cast<uint16_t>(c);
        mesh_index_count = static_cast<uint16_t>(mesh_index_count + 3);
    }
    const float w = std::max(0.0f, len / 4.0f - 1.0f);
    vertex_weight[a] = w;
    vertex_weight[b] = w;
    vertex_weight[c] = w;
}

void sea::build_mesh() {
    vertices_stale = true;
    mesh_vertex_count = 0;
    mesh_index_count = 0;
    // The detail slider reaches 0: the far scale stays at least 1 (the tile
    // fade divides by it and a zero scale collapses the far grid).
    float detail = std::isfinite(sea_mesh_detail) ? sea_mesh_detail : 0.0f;
    detail = std::clamp(detail, 0.0f, max_mesh_detail);
    sea_mesh_detail = detail;
    look_ahead = std::sqrt(1.5f * detail);
    sea_mesh_detail_root = look_ahead;
    far_scale = std::max(1, static_cast<int>(0.008f * detail));

    if (maximal_sea) {
        build_far_grid();
        build_grid_indices();
        sea_mesh_nodes = mesh_vertex_count;
        return;
    }
    if (!mesh_vertices || !mesh_indices || vertex_column.size() < max_mesh_vertices)
        return;
    void* vp = nullptr;
    void* ip = nullptr;
    if (mesh_vertices->lock(0, 0, &vp) != plat::ok)
        return;
    if (mesh_indices->lock(0, max_mesh_indices * 2, &ip) != plat::ok) {
        mesh_vertices->unlock();
        return;
    }
    build_vertex_data = static_cast<vertex*>(vp);
    build_index_data = static_cast<uint16_t*>(ip);
    add_vertex(-65536.0f, 0.0f, -65536.0f);
    add_vertex(65536.0f, 0.0f, -65536.0f);
    add_vertex(65536.0f, 0.0f, 65536.0f);
    add_vertex(-65536.0f, 0.0f, 65536.0f);
    add_vertex(0.0f, 0.0f, 0.0f);
    split_triangle(0, 4, 1);
    split_triangle(1, 4, 2);
    split_triangle(2, 4, 3);
    split_triangle(3, 4, 0);
    build_vertex_data = nullptr;
    build_index_data = nullptr;
    mesh_indices->unlock();
    mesh_vertices->unlock();
    sea_mesh_nodes = mesh_vertex_count;
}

void sea::build_far_grid() {
    if (!far_vertices)
        return;
    void* p = nullptr;
    if (far_vertices->lock(0, 0, &p) != plat::ok)
        return;
    vertex* v = static_cast<vertex*>(p);
    const float s = static_cast<float>(far_scale) * patch_size;
    // The grid's edge lies beyond what the view reaches (its far plane), so
    // that the sea meets the sky at the horizon: with small waves 32 cells
    // of S end a few kilometres out (16 km for 0.5 m waves), and the sea bed
    // showed beyond. The outer lines then move out step by step by a
    // constant ratio, never nearer than the even spacing.
    const float reach = std::max(32.0f * s, 1.2f * main_camera.far_plane);
    const float ratio = std::pow(reach / (2.0f * s), 1.0f / 30.0f);
    auto line = [&](int k) {
        const float a = static_cast<float>(std::abs(k));
        // The three middle lines are pulled in under the tiles' edges.
        const float at = a < 2.0f ? 0.9f * a : std::max(a, 2.0f * std::pow(ratio, a - 2.0f));
        return k < 0 ? -at : at;
    };
    far_vertex_count = 0;
    for (int i = 0; i < patch_side; ++i)
        for (int j = 0; j < patch_side; ++j) {
            const float a = line(i - 32), b = line(j - 32);
            v[patch_side * i + j] = vertex{a * s, 0.0f, b * s, 0.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 5.0f * b, 5.0f * a,
                                           0.0f, 0.0f};
            ++far_vertex_count;
        }
    far_vertices->unlock();
}

void sea::build_grid_indices() {
    if (far_indices) {
        void* p = nullptr;
        if (far_indices->lock(0, 0, &p) == plat::ok) {
            uint16_t* idx = static_cast<uint16_t*>(p);
            far_index_count = 0;
            auto emit = [&](int x) { idx[far_index_count++] = static_cast<uint16_t>(x); };
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 64; ++c) {
                    if ((r == 31 || r == 32) && (c == 31 || c == 32))
                        continue;  // the hole the tiles fill
                    const int a = 65 * r + c, b = 65 * (r + 1) + c;
                    emit(a), emit(a + 1), emit(b);
                    emit(a + 1), emit(b + 1), emit(b);
                }
            far_indices->unlock();
        }
    }
    if (!mesh_indices)
        return;
    void* p = nullptr;
    if (mesh_indices->lock(0, 0, &p) != plat::ok)
        return;
    uint16_t* idx = static_cast<uint16_t*>(p);
    int count = 0;
    // A level's triangles with the block of the patch each lies in; the
    // levels with blocks are stored block by block.
    struct triangle {
        int a, b, c, block;
    };
    std::vector<triangle> level_triangles;
    auto block_of = [](int i, int j) {
        constexpr int cells = 64 / blocks_per_side;
        return std::min(i / cells, blocks_per_side - 1) * blocks_per_side + std::min(j / cells, blocks_per_side - 1);
    };
    for (int level = 0; level < patch_levels; ++level) {
        const int s = 1 << level, n = 64 / s;
        level_triangles.clear();
        auto add = [&](int a, int b, int c, int i, int j) { level_triangles.push_back({a, b, c, block_of(i, j)}); };
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const int a = s * (65 * r + c), b = s * (65 * (r + 1) + c);
                add(a, a + s, b, s * r, s * c);
                add(a + s, b + s, b, s * r, s * c);
            }
        if (level >= 2) {
            // Edge triangles close the gap to a finer neighbour.
            const int h = s / 2;
            for (int i = 0; i < n; ++i) {
                const int x = i * s;
                add(x, x + h, x + s, 0, x);
                const int t = 65 * 64 + x;
                add(t, t + s, t + h, 63, x);
                const int l = 65 * s * i;
                add(l, l + 65 * s, l + 65 * h, x, 0);
                const int q = l + 64;
                add(q, q + 65 * h, q + 65 * s, x, 63);
            }
        }
        level_start[level] = static_cast<uint16_t>(count);
        const bool blocked = level < block_levels;
        for (int block = 0; block < (blocked ? blocks_per_tile : 1); ++block) {
            const int first = count;
            for (const triangle& t : level_triangles)
                if (!blocked || t.block == block) {
                    idx[count++] = static_cast<uint16_t>(t.a);
                    idx[count++] = static_cast<uint16_t>(t.b);
                    idx[count++] = static_cast<uint16_t>(t.c);
                }
            if (blocked) {
                block_start[level][block] = static_cast<uint16_t>(first);
                block_count[level][block] = static_cast<uint16_t>(count - first);
            }
        }
        level_count[level] = static_cast<uint16_t>(count - level_start[level]);
    }
    mesh_index_count = static_cast<uint16_t>(count);
    mesh_indices->unlock();
}

void sea::mesh_centre(const mat4& eye, int* cx, int* cz) const {
    const double gx = (static_cast<double>(eye.m[3][0]) - origin_x) / cell_size + look_ahead * eye.m[2][0];
    const double gz = (static_cast<double>(eye.m[3][2]) - origin_z) / cell_size + look_ahead * eye.m[2][2];
    *cx = round_to_16(gx);
    *cz = round_to_16(gz);
}

void sea::update_vertices() { update_vertices(main_camera.world, eye_height); }

void sea::update_vertices(const mat4& eye, float eye_above_water) {
    const float h = eye_above_water - sea_level;
    if (std::fabs(reference_height - h) > patch_size) {
        reference_height = h;
        reference_height_cells = h / cell_size;
        build_mesh();
    }
    if (!mesh_vertices || mesh_vertex_count == 0 || vertex_column.size() < mesh_vertex_count)
        return;
    int cx = 0, cz = 0;
    mesh_centre(eye, &cx, &cz);
    const float foam = wind_per_cell * 0.5f * wave_bump;
    const float step = 5.0f / 64.0f;
    void* p = nullptr;
    const uint32_t bytes = static_cast<uint32_t>(mesh_vertex_count) * sizeof(vertex);
    if (mesh_vertices->lock(0, bytes, &p) != plat::ok)
        return;
    vertex* out = static_cast<vertex*>(p);
    const int count = mesh_vertex_count;
    float top = 0.0f;
    for (int v = 0; v < count; ++v) {
        const int X = vertex_column[v] + cx, Z = vertex_row[v] + cz;
        const int r = wrap64(Z), c = wrap64(X);
        const int k = r * fft_stride + c;
        const float y = static_cast<float>(height_buffer[k]);
        const float* n = normal_table[k];  // x, z, y
        vertex& o = out[v];
        o.x = cell_size * static_cast<float>(X) + static_cast<float>(x_buffer[k]);
        o.y = y;
        top = std::max(top, std::fabs(y));
        o.z = cell_size * static_cast<float>(Z) + static_cast<float>(z_buffer[k]);
        o.u0 = static_cast<float>(Z) * step;
        o.v0 = static_cast<float>(X) * step;
        const float w = vertex_weight[v];
        if (w != 0.0f) {
            // Far from the centre the normals flatten and the foam fades.
            const float f = std::max(0.0f, 1.0f / (1.0f + w) - 0.01f * w);
            o.nx = f * n[0];
            o.ny = f * n[2] + (1.0f - f);
            o.nz = f * n[1];
            o.u1 = std::clamp(f * foam * y, 0.0f, 1.0f);
        } else {
            o.nx = n[0];
            o.ny = n[2];
            o.nz = n[1];
            o.u1 = std::clamp(foam * y, 0.0f, 1.0f);
        }
    }
    mesh_vertices->unlock();
    patch_height_extent = top;
}

void sea::update_patch_vertices() {
    if (!mesh_vertices)
        return;
    void* p = nullptr;
    if (mesh_vertices->lock(0, patch_side * patch_side * sizeof(vertex), &p) != plat::ok)
        return;
    vertex* out = static_cast<vertex*>(p);
    const float foam = wind_per_cell * 0.5f * wave_bump;
    const float step = 5.0f / 64.0f;
    // The 65th row and column repeat the first, so that a tile's edge meets
    // its neighbour's. The two are the same points reached by different
    // sums (a tile's offset plus column 64, its neighbour's offset plus
    // column 0), which can differ in their last bits: the rasteriser then
    // leaves single pixels open along the seam, where the sky or the sea bed
    // shows through. The edge vertices are moved out by a sliver, so that
    // neighbouring tiles overlap instead.
    const float overlap = seam_overlap();
    const auto outward = [overlap](int index) {
        return index == 0 ? -overlap : index == patch_side - 1 ? overlap : 0.0f;
    };
    patch_vertex_count = 0;
    float top = 0.0f, shift = 0.0f;
    for (int i = 0; i < patch_side; ++i)
        for (int j = 0; j < patch_side; ++j) {
            const int r = j & 63, c = i & 63;
            const int k = r * fft_stride + c;
            const float y = static_cast<float>(height_buffer[k]);
            const float* n = normal_table[k];
            out[patch_side * i + j] =
                vertex{cell_size * i + static_cast<float>(x_buffer[k]) + outward(i), y,
                       cell_size * j + static_cast<float>(z_buffer[k]) + outward(j), n[0], n[2], n[1], 0xFFFFFFFFu,
                       j * step, i * step, std::clamp(foam * y, 0.0f, 1.0f), 0.0f};
            ++patch_vertex_count;
            top = std::max(top, std::fabs(y));
            shift = std::max({shift, std::fabs(static_cast<float>(x_buffer[k])),
                              std::fabs(static_cast<float>(z_buffer[k]))});
        }
    mesh_vertices->unlock();
    patch_height_extent = top;
    patch_shift_extent = shift;
}

void sea::refresh_vertices() {
    if (maximal_sea)
        update_patch_vertices();
    else
        update_vertices();
    vertices_stale = false;
}
