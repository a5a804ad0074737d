/*
 * Builds and draws the adaptive terrain mesh. load sizes the blocks from land_size, reads the
 * scenery's bitmaps into level-0 heights and the per-block texture tables, and compute_normals
 * derives the coarser levels and every normal. Each frame update turns the camera's position plus
 * a look-ahead along its forward direction into a target build position, and calls rebuild only
 * when nothing is built or the target has moved more than one step. rebuild lays out the blocks,
 * refines them with split, gives each vertex a height and normal from a level chosen by distance,
 * and copies the mesh into the device buffers when create_buffers has made them. render then draws
 * the blocks visible_blocks returns, front to back.
 */
#include "scenery/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "scenery/land.h"

namespace {

// Metres; load derives step and blocks from it.
constexpr float nautical_mile = 1852.0f;

// Odd values go up by one, toward positive infinity: 5 becomes 6 and -3 becomes -2.
int32_t round_up_even(int32_t v) { return v + (v & 1); }

// trunc(v) reduced to a multiple of m, the remainder taken toward zero.
int32_t whole_steps(int32_t v, int32_t m) { return v - v % m; }

// Saturating truncation toward zero: 3.7 gives 3 and -3.7 gives -3; NaN fails the first test and
// gives -1000000000, like any value at or below -1e9.
int32_t to_int(float v) {
    if (!(v > -1e9f))
        return -1000000000;
    if (v > 1e9f)
        return 1000000000;
    return static_cast<int32_t>(v);
}

// A backslash-separated path relative to the working directory, e.g. "scenery\<name>\map.bmp".
std::string scenery_file(const char* scenery, const char* file) {
    std::string p = "scenery\\";
    p += scenery;
    p += '\\';
    p += file;
    return p;
}

}  // namespace

terrain::terrain() {
    for (int l = 0; l < 4; ++l) {
        // Level l has grid >> l points a side (1024, 512, 256, 128), with three floats of normal
        // per point.
        const size_t side = static_cast<size_t>(grid >> l);
        heights[l] = zeroed_table<float>(side * side);
        normals[l] = zeroed_table<float>(3 * side * side);
    }
    map_bytes = zeroed_table<uint8_t>(static_cast<size_t>(grid) * grid);
    block_cell_texture = zeroed_table<uint8_t>(static_cast<size_t>(grid) * grid);
    block_land_index = zeroed_table<uint8_t>(static_cast<size_t>(grid) * grid);
    // Sized to full capacity up front so add_vertex and split index by count without growing; the
    // caps in room_for_split keep them in range.
    vertices.resize(max_vertices);
    indices.resize(max_indices);
}

terrain::~terrain() { release(); }

bool terrain::create_buffers() {
    // Frees earlier buffers first; if the index buffer fails, the vertex buffer is released too,
    // so either both exist or neither.
    release();
    if (!d3d_device)
        return false;
    if (d3d_device->create_vertex_buffer(max_vertices * sizeof(vertex), gfx::usage_writeonly, vertex_format,
                                         gfx::pool_managed, &vertex_buffer) != plat::ok) {
        vertex_buffer = nullptr;
        return false;
    }
    if (d3d_device->create_index_buffer(max_indices * sizeof(uint16_t), gfx::usage_writeonly, gfx::pool_managed,
                                        &index_buffer) != plat::ok) {
        index_buffer = nullptr;
        release();
        return false;
    }
    return true;
}

void terrain::release() {
    if (vertex_buffer)
        vertex_buffer->release();
    if (index_buffer)
        index_buffer->release();
    vertex_buffer = nullptr;
    index_buffer = nullptr;
}

void terrain::load(const char* scenery) {
    // Worked number: land_size 100 gives 18.52, so 18, clamped to step 16; quad_size 1600; blocks
    // 37.04, so 37, even 38; look_ahead min(32, 152) = 32. Land_size 1000 gives step 2, quad_size
    // 2000, blocks 30, look_ahead 15.
    step = std::clamp(round_up_even(to_int(nautical_mile / land_size)), 2, 16);
    quad_size = static_cast<float>(step) * land_size;
    blocks = std::clamp(round_up_even(to_int(nautical_mile * 32.0f / quad_size)), 4, 40);
    look_ahead = std::min(32.0f, static_cast<float>(step * blocks) * 0.25f);

    // Clears everything a previous scenery left and sets built false, so the next update rebuilds
    // whatever the viewer's position.
    std::fill(map_bytes.begin(), map_bytes.end(), 0);
    std::fill(block_cell_texture.begin(), block_cell_texture.end(), 0);
    std::fill(block_land_index.begin(), block_land_index.end(), 0);
    for (auto& h : heights)
        std::fill(h.begin(), h.end(), 0.0f);
    build_row = build_column = build_height = 0;
    built = false;
    vertex_count = index_count = 0;

    zeroed_table<float>& h0 = heights[0];
    // Open sea: level 0 flat at -quad_size; compute_normals still runs so the coarser levels and
    // normals match it.
    if (!scenery || !*scenery) {
        std::fill(h0.begin(), h0.end(), -quad_size);
        compute_normals();
        return;
    }
    log_printf("Loading elevation maps ...");
    const size_t cells = static_cast<size_t>(grid) * grid;
    // Non-zero map bytes are land at byte times k_alt metres (200 at 0.025 is 5 m); zero bytes are
    // water at -land_size. If the read fails the heights stay 0.
    if (read_bmp8(scenery_file(scenery, "map.bmp").c_str(), map_bytes.data())) {
        for (size_t p = 0; p < cells; ++p)
            h0[p] = map_bytes[p] > 0 ? map_bytes[p] * k_alt : -land_size;
    }
    std::vector<uint8_t> bytes(cells, 0);
    // Depth only deepens water cells (negative heights), to the depth byte times k_alt below zero.
    if (read_bmp8(scenery_file(scenery, "depth.bmp").c_str(), bytes.data())) {
        for (size_t p = 0; p < cells; ++p)
            if (h0[p] < 0.0f)
                h0[p] = -(bytes[p] * k_alt);
    }
    // The byte table is reused for txt.bmp; it is zeroed first so anything the read does not fill
    // means no custom texture.
    std::fill(bytes.begin(), bytes.end(), 0);
    read_bmp8(scenery_file(scenery, "txt.bmp").c_str(), bytes.data());

    // Per-block tables use only the first grid / step rows and columns of the grid-wide arrays.
    const int per_side = grid / step;
    const int lands = std::clamp(lands_num, 0, 16);
    for (int Y = 0; Y < per_side; ++Y) {
        for (int X = 0; X < per_side; ++X) {
            // The custom texture number of a block is the txt.bmp byte of its first cell.
            block_cell_texture[static_cast<size_t>(Y) * grid + X] = bytes[static_cast<size_t>(Y * step) * grid + X * step];
            int lo = 255, hi = 0;
            for (int r = Y * step; r < Y * step + step; ++r)
                for (int c = X * step; c < X * step + step; ++c) {
                    const int m = map_bytes[static_cast<size_t>(r) * grid + c];
                    lo = std::min(lo, m);
                    hi = std::max(hi, m);
                }
            // The midpoint of the block's lowest and highest map byte, scaled to lands: with lo 0,
            // hi 255 and 16 lands, 255 * 16 / 512 = 7; the largest value, 510 * 16 / 512, is 15.
            block_land_index[static_cast<size_t>(Y) * grid + X] = static_cast<uint8_t>((lo + hi) * lands / 512);
        }
    }
    compute_normals();
}

void terrain::compute_normals() {
    // Each coarser point is the mean of the 2 x 2 points under it on the finer level.
    for (int l = 1; l < 4; ++l) {
        const int side = grid >> l, up = grid >> (l - 1);
        const zeroed_table<float>& src = heights[l - 1];
        zeroed_table<float>& dst = heights[l];
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const size_t a = static_cast<size_t>(2 * r) * up + 2 * c;
                dst[static_cast<size_t>(r) * side + c] = (src[a] + src[a + 1] + src[a + up] + src[a + up + 1]) * 0.25f;
            }
    }
    for (int l = 0; l < 4; ++l) {
        const int side = grid >> l;
        // Point spacing of the level in metres, doubling with each level.
        const float s = land_size * static_cast<float>(1 << l);
        const zeroed_table<float>& h = heights[l];
        float* n = normals[l].data();
        for (int r = 0; r < side; ++r) {
            // The last row and column reuse the pair before them, so differences never read past
            // the edge.
            const int r0 = r == side - 1 ? r - 1 : r, r1 = r0 + 1;
            for (int c = 0; c < side; ++c) {
                const int c0 = c == side - 1 ? c - 1 : c, c1 = c0 + 1;
                const float h00 = h[static_cast<size_t>(r0) * side + c0];
                const float dx = h00 - h[static_cast<size_t>(r0) * side + c1];
                const float dz = h00 - h[static_cast<size_t>(r1) * side + c0];
                // The normal is (dx, s, dz) normalised: a flat area gives (0, 1, 0).
                const float len = std::sqrt(s * s + dx * dx + dz * dz);
                float* p = n + 3 * (static_cast<size_t>(r) * side + c);
                p[0] = dx / len;
                p[1] = s / len;
                p[2] = dz / len;
            }
        }
    }
}

float terrain::height_at(float u, float v) const {
    // The bound stops at 1022 so that i + 1 and j + 1 stay inside; NaN fails the test and also
    // returns -quad_size.
    if (!(u >= 0.0f && u <= 1022.0f && v >= 0.0f && v <= 1022.0f))
        return -quad_size;
    const int i = static_cast<int>(u), j = static_cast<int>(v);
    const float fx = u - i, fz = v - j;
    auto H = [&](int row, int col) { return height(0, row, col); };
    // Even cells (i + j even) are split along one diagonal and odd cells along the other, and each
    // half is interpolated on its own plane.
    if (((i + j) & 1) == 0) {
        // Diagonal from (j, i) to (j+1, i+1).
        if (fz <= fx)
            return H(j, i) + (H(j, i + 1) - H(j, i)) * fx + (H(j + 1, i + 1) - H(j, i + 1)) * fz;
        return H(j, i) + (H(j + 1, i + 1) - H(j + 1, i)) * fx + (H(j + 1, i) - H(j, i)) * fz;
    }
    // Diagonal from (j, i+1) to (j+1, i).
    if (fz <= 1.0f - fx)
        return H(j, i) + (H(j, i + 1) - H(j, i)) * fx + (H(j + 1, i) - H(j, i)) * fz;
    return H(j + 1, i + 1) - (H(j + 1, i + 1) - H(j + 1, i)) * (1.0f - fx) - (H(j + 1, i + 1) - H(j, i + 1)) * (1.0f - fz);
}

bool terrain::update(int32_t column, int32_t row, bool scenery_loaded) {
    // Uses the main camera's world matrix.
    return update(column, row, scenery_loaded, main_camera.world);
}

bool terrain::update(int32_t column, int32_t row, bool scenery_loaded, const mat4& camera_world) {
    // Without a scenery the mesh is built around cell 0, 0.
    if (!scenery_loaded)
        column = row = 0;
    // The origin lies half a cell before the centre cell, in metres; render translates by its
    // negative.
    origin_x = (static_cast<float>(column) - 0.5f) * land_size;
    origin_z = (static_cast<float>(row) - 0.5f) * land_size;
    // The third row of the world matrix is the forward direction and the fourth its position.
    const float fx = camera_world.m[2][0], fz = camera_world.m[2][2];
    const float px = camera_world.m[3][0], py = camera_world.m[3][1], pz = camera_world.m[3][2];
    // Looking ahead shifts the target by whole steps only: with look_ahead 32, step 4 and forward
    // x 0.3, 9.6 gives 9, then 8.
    const int32_t ax = whole_steps(to_int(fx * look_ahead), step);
    const int32_t az = whole_steps(to_int(fz * look_ahead), step);
    const int32_t target_column = to_int(px / land_size) + ax + column;
    const int32_t target_row = to_int(pz / land_size) + az + row;
    const int32_t target_height = std::max(to_int(py / land_size), 0);
    // Compared in 64 bits so the difference cannot overflow. With step 4 and build_row 100, a
    // target of 104 keeps the mesh and 105 rebuilds it at 104.
    auto near = [&](int32_t a, int32_t b) { return std::abs(static_cast<int64_t>(a) - b) <= step; };
    if (built && near(build_row, target_row) && near(build_column, target_column) && near(build_height, target_height))
        return false;
    build_column = whole_steps(target_column, step);
    build_row = whole_steps(target_row, step);
    build_height = whole_steps(target_height, step);
    rebuild();
    return true;
}

bool terrain::room_for_split() const {
    // Room for one more vertex and one more triangle's three indices under both the settable limit
    // and the buffer capacity.
    return vertex_count < std::min(vertex_limit, max_vertices) &&
           (planned_triangles_ + 1) * 3 <= std::min(index_limit, max_indices);
}

uint16_t terrain::add_vertex(float x, float z) {
    // Stores local grid coordinates with y 0 and an up normal; rebuild later overwrites every
    // field of each vertex.
    vertex& v = vertices[static_cast<size_t>(vertex_count)];
    v = vertex{x, 0.0f, z, 0.0f, 1.0f, 0.0f, std::fabs(static_cast<float>(build_column) + x),
               std::fabs(static_cast<float>(build_row) + z)};
    // Fits in 16 bits because max_vertices is below 65536.
    return static_cast<uint16_t>(vertex_count++);
}

// Splits the triangle (a, b, c) whose longest edge is a-c and apex b
// while that edge is longer than its distance allows. Every split adds
// one vertex and one triangle: both caps are checked before each.
void terrain::split(uint16_t a, uint16_t b, uint16_t c) {
    for (;;) {
        const vertex &A = vertices[a], &C = vertices[c];
        const float ex = C.x - A.x, ey = C.y - A.y, ez = C.z - A.z;
        const float L = std::sqrt(ex * ex + ey * ey + ez * ez);
        // d is the length of A + C with build_height added to y once, so it grows with the
        // midpoint's distance from the viewer.
        const float sx = A.x + C.x, sy = A.y + C.y + static_cast<float>(build_height), sz = A.z + C.z;
        const float d = std::sqrt(sx * sx + sy * sy + sz * sz);
        // With split_k 0.125 and split_c 1700 the allowed length is 0.125 d² / (212.5 + d): at d =
        // 100 an edge longer than 4 is split. NaN also ends splitting.
        if (!(L > split_k * d * d / (split_c * split_k + d)))
            break;
        if (L <= shortest_edge || !room_for_split())
            break;
        // Counted before recursing so the room checks deeper down see this triangle.
        ++planned_triangles_;
        const uint16_t m = add_vertex((A.x + C.x) * 0.5f, (A.z + C.z) * 0.5f);
        vertices[m].y = (A.y + C.y) * 0.5f;
        // The half (b, m, a) recurses; the loop goes on with the other half (c, m, b) in place of
        // a second call, so only one branch deepens the stack.
        split(b, m, a);
        const uint16_t na = c, nc = b;
        a = na;
        b = m;
        c = nc;
    }
    // Emitted as c, b, a once no further split happens; every triangle was counted against the
    // caps before it was added.
    uint16_t* out = indices.data() + index_count;
    out[0] = c;
    out[1] = b;
    out[2] = a;
    index_count += 3;
}

void terrain::rebuild() {
    vertex_count = 0;
    index_count = 0;
    planned_triangles_ = 0;
    built = true;
    // Blocks skipped for the caps keep zero counts, which visible_blocks skips.
    std::memset(block_first_index, 0, sizeof block_first_index);
    std::memset(block_triangles, 0, sizeof block_triangles);
    std::memset(block_first_vertex, 0, sizeof block_first_vertex);
    std::memset(block_vertices, 0, sizeof block_vertices);
    const int half = blocks / 2;
    const float s = static_cast<float>(step);
    // R and C run from -(half + 1) to half - 2, which is blocks values: with 20 blocks, -11 to 8,
    // stored at 0 to 19.
    for (int R = -(half + 1); R <= half - 2; ++R) {
        for (int C = -(half + 1); C <= half - 2; ++C) {
            const int bR = R + half + 1, bC = C + half + 1;
            const int first_index = index_count, first_vertex = vertex_count;
            block_first_index[bR][bC] = static_cast<uint16_t>(first_index);
            block_first_vertex[bR][bC] = static_cast<uint16_t>(first_vertex);
            // Four corners and two triangles, or nothing when the caps are
            // reached.
            if (vertex_count + 4 > std::min(vertex_limit, max_vertices) ||
                (planned_triangles_ + 2) * 3 > std::min(index_limit, max_indices))
                continue;
            planned_triangles_ += 2;
            const float x0 = C * s, x1 = (C + 1) * s, z0 = R * s, z1 = (R + 1) * s;
            // The two triangles share the diagonal a-d, each one's longest edge, as split expects.
            const uint16_t a = add_vertex(x1, z1), b = add_vertex(x0, z1), c = add_vertex(x1, z0), d = add_vertex(x0, z0);
            split(a, b, d);
            split(d, c, a);
            // Counts include everything split added for this block.
            block_triangles[bR][bC] = static_cast<uint16_t>((index_count - first_index) / 3);
            block_vertices[bR][bC] = static_cast<uint16_t>(vertex_count - first_vertex);
        }
    }

    // Heights and normals from the level that suits each vertex's distance.
    for (int k = 0; k < vertex_count; ++k) {
        vertex& v = vertices[static_cast<size_t>(k)];
        const float gx = static_cast<float>(build_column) + v.x;
        const float gz = static_cast<float>(build_row) + v.z;
        // Truncates to the grid cell; cells on or outside the border rows and columns keep
        // -quad_size and an up normal.
        const int r = to_int(gz), c = to_int(gx);
        float h = -quad_size, nx = 0.0f, ny = 1.0f, nz = 0.0f;
        if (r >= 1 && r <= grid - 2 && c >= 1 && c <= grid - 2) {
            const float dy = v.y + static_cast<float>(build_height);
            const float d = std::sqrt(v.x * v.x + dy * dy + v.z * v.z);
            // The same distance rule as split chooses the level: under 2 level 0, under 4 level 1,
            // under 8 level 2, else level 3; the cell is shifted down to that level's resolution.
            const float l = split_k * d * d / (split_c * split_k + d);
            const int level = l < 2.0f ? 0 : l < 4.0f ? 1 : l < 8.0f ? 2 : 3;
            const int side = grid >> level;
            const size_t p = static_cast<size_t>(r >> level) * side + (c >> level);
            h = heights[level][p];
            nx = normals[level][3 * p];
            ny = normals[level][3 * p + 1];
            nz = normals[level][3 * p + 2];
        }
        // Final position in metres on the whole grid; texture coordinates repeat every
        // texture_repeat cells.
        v = vertex{land_size * gx, h, land_size * gz, nx, ny, nz, gx / texture_repeat, gz / texture_repeat};
    }

    // Without device buffers only the in-memory mesh is updated; a failed lock leaves that
    // buffer's old contents.
    if (!vertex_buffer || !index_buffer)
        return;
    void* p = nullptr;
    if (index_buffer->lock(0, 0, &p) == plat::ok && p) {
        std::memcpy(p, indices.data(), static_cast<size_t>(index_count) * sizeof(uint16_t));
        index_buffer->unlock();
    }
    p = nullptr;
    if (vertex_buffer->lock(0, 0, &p) == plat::ok && p) {
        std::memcpy(p, vertices.data(), static_cast<size_t>(vertex_count) * sizeof(vertex));
        vertex_buffer->unlock();
    }
}

int32_t terrain::visible_blocks(float view_limit, const mat4& camera_world, uint8_t (*out)[2], int32_t capacity) const {
    const float fx = camera_world.m[2][0], fz = camera_world.m[2][2];
    const int n = std::clamp(blocks, 0, max_blocks);
    const int per_side = grid / std::max(step, 1);
    const int half = n / 2;
    // A block is culled along one axis when both of its edges lie farther from the origin than
    // view_limit plus one block.
    auto culled = [&](int b, int build, float origin) {
        const int g = std::clamp(build / std::max(step, 1) - half - 1 + b, 0, per_side);
        const float e = static_cast<float>(g) * quad_size - origin;
        return std::min(std::fabs(e), std::fabs(e + quad_size)) > view_limit + quad_size;
    };
    // The outer loop runs along the axis the camera faces more; each axis is walked backwards when
    // the forward component is negative. Forward (0.2, 0.9) walks rows, then columns, both
    // ascending.
    const bool rows_outer = std::fabs(fz) >= std::fabs(fx);
    int32_t count = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int io = rows_outer ? (fz >= 0 ? i : n - 1 - i) : (fx >= 0 ? i : n - 1 - i);
            const int jo = rows_outer ? (fx >= 0 ? j : n - 1 - j) : (fz >= 0 ? j : n - 1 - j);
            const int bR = rows_outer ? io : jo, bC = rows_outer ? jo : io;
            if (culled(bR, build_row, origin_z) || culled(bC, build_column, origin_x))
                continue;
            // Blocks without triangles are skipped; past the capacity the rest are dropped, not
            // counted.
            if (block_triangles[bR][bC] == 0 || count >= capacity)
                continue;
            out[count][0] = static_cast<uint8_t>(bR);
            out[count][1] = static_cast<uint8_t>(bC);
            ++count;
        }
    }
    return count;
}

void terrain::render(int32_t mode, float view_limit, const gfx::material& material, gfx::texture* wave) {
    gfx::device* dev = d3d_device;
    if (!dev || !vertex_buffer || !index_buffer || index_count == 0)
        return;
    // The sand texture slot, clamped to the 16 land textures.
    const int sand_slot = std::clamp(lands_num + 1, 0, 15);
    dev->set_material(material);
    if (mode == 1) {
        dev->set_texture(0, wave);
    } else if (mode == 2) {
        dev->set_texture(0, land_textures ? land_textures[sand_slot] : nullptr);
        dev->set_texture(1, wave);
    } else {
        dev->set_texture(1, wave);
    }
    // Shifts the mesh's whole-grid metres so they are drawn relative to the origin.
    dev->set_transform(gfx::ts_world, mat4_translation(-origin_x, 0.0f, -origin_z));
    dev->set_fvf(vertex_format);
    dev->set_indices(index_buffer);
    dev->set_stream_source(0, vertex_buffer, 0, sizeof(vertex));

    uint8_t(*order)[2] = draw_order_;
    // draw_order_ holds max_blocks squared pairs, so every block fits.
    const int32_t n = visible_blocks(view_limit, main_camera.world, order, max_blocks * max_blocks);
    const int per_side = grid / std::max(step, 1);
    const int half = blocks / 2;
    for (int32_t k = 0; k < n; ++k) {
        const int bR = order[k][0], bC = order[k][1];
        if (mode == 0) {
            // The block's grid block, clamped to the per-block tables.
            const int gR = std::clamp(build_row / step - half - 1 + bR, 0, per_side - 1);
            const int gC = std::clamp(build_column / step - half - 1 + bC, 0, per_side - 1);
            const size_t p = static_cast<size_t>(gR) * grid + gC;
            const int custom = block_cell_texture[p];
            gfx::texture* t = nullptr;
            // A non-zero custom number with a loaded cell texture wins; otherwise the land texture
            // of the block's index, capped at 15.
            if (custom != 0 && cell_textures && cell_textures[custom])
                t = cell_textures[custom];
            else if (land_textures)
                t = land_textures[std::min<int>(block_land_index[p], 15)];
            dev->set_texture(0, t);
        }
        dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, block_first_vertex[bR][bC], block_vertices[bR][bC],
                                    block_first_index[bR][bC], block_triangles[bR][bC]);
    }
    // Leaves texture transforms of stage 0 off after drawing.
    dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_disable);
}
