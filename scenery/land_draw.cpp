// Drawing the land: square patches of mesh_step x mesh_step cells from the
// height grid, one texture a patch, built every frame and drawn from
// memory; or the terrain mesh with "Use terrain mesh". The main pass adds
// the sand seen from under water and the caustic light.
#include <algorithm>
#include <cmath>

#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "scenery/land.h"

namespace {

constexpr uint32_t patch_format = gfx::fvf_xyz | gfx::fvf_normal | gfx::fvf_tex1;
constexpr float quarter_turn = 1.5707964f;

// Whether any point of the box lo..hi can be drawn in the view: false when
// all eight corners lie beyond one side of the clip volume or on the dropped
// side of one enabled clip plane.
bool box_in_view(const land::patch_view& view, const vec3& lo, const vec3& hi) {
    if (box_beyond_clip_sides(view.view_projection, lo, hi) != 0)
        return false;
    for (int p = 0; p < view.plane_count && p < 6; ++p) {
        const float* q = view.planes[p];
        int dropped = 0;
        for (int k = 0; k < 8; ++k) {
            const float x = (k & 1) ? hi.x : lo.x, y = (k & 2) ? hi.y : lo.y, z = (k & 4) ? hi.z : lo.z;
            dropped += q[0] * x + q[1] * y + q[2] * z + q[3] < 0.0f;
        }
        if (dropped == 8)
            return false;
    }
    return true;
}

}  // namespace

float land::view_limit() {
    float v = fog_distance;
    if (options.exponential_fog && options.see_objects_in_fog)
        v *= 2.0f;
    return v;
}

int32_t land::build_patches(int32_t mode, float limit, const patch_view* view) {
    patches.clear();
    patch_vertices.clear();
    const int w = std::clamp(lod_window, 0, max_window);
    const int s = std::clamp(mesh_step, 1, max_window);
    const float ls = land_size, P = static_cast<float>(s) * ls;
    patch_vertices.reserve(static_cast<size_t>(w) * w * 6);
    // Patches stay on the same grid cells as the window moves.
    const int a0 = s - (centre_row % s), b0 = s - (centre_column % s);
    const int first_row = centre_row - w / 2, first_column = centre_column - w / 2;
    auto far = [&](int k) {
        const float e = static_cast<float>(k) * ls - lod_half_width;
        return std::min(std::fabs(e), std::fabs(e + P)) > limit + P;
    };
    auto clamp_grid = [](int v) { return std::clamp(v, 0, land_grid_size - 1); };
    const int sand = std::clamp(lands_num + 1, 0, land_texture_slots - 1);
    patch_cells.clear();
    patch_textures.clear();
    for (int a = a0; a < w - s; a += s) {
        if (far(a))
            continue;
        for (int b = b0; b < w - s; b += s) {
            if (far(b))
                continue;
            if (view) {
                // The patch's box in the world (the drawing's world matrix
                // moves the window by -lod_half_width), a metre wider each
                // way than its corners.
                float lo_y = height(clamp_grid(first_row + a), clamp_grid(first_column + b)), hi_y = lo_y;
                for (int i = a; i <= a + s; ++i)
                    for (int j = b; j <= b + s; ++j) {
                        const float h = height(clamp_grid(first_row + i), clamp_grid(first_column + j));
                        lo_y = std::min(lo_y, h);
                        hi_y = std::max(hi_y, h);
                    }
                const vec3 lo{static_cast<float>(b) * ls - lod_half_width - 1.0f, lo_y - 1.0f,
                              static_cast<float>(a) * ls - lod_half_width - 1.0f};
                const vec3 hi{static_cast<float>(b + s) * ls - lod_half_width + 1.0f, hi_y + 1.0f,
                              static_cast<float>(a + s) * ls - lod_half_width + 1.0f};
                if (!box_in_view(*view, lo, hi))
                    continue;
            }
            gfx::texture* t = nullptr;
            if (mode == 0) {
                const int ca = a + s / 2, cb = b + s / 2;
                const int custom = window_cell(ca, cb);
                t = custom != 0 ? cell_textures[custom] : land_textures[window_land(ca, cb)];
            } else if (mode == 2) {
                t = land_textures[sand];
            }
            const auto known = std::find(patch_textures.begin(), patch_textures.end(), t);
            patch_cells.push_back({t, a, b, static_cast<size_t>(known - patch_textures.begin())});
            if (known == patch_textures.end())
                patch_textures.push_back(t);
        }
    }
    // The patches of one texture are drawn together (textures in the order
    // they first appear, each one's patches in row order): the rasteriser
    // keeps a copy of its whole drawing state for every texture switch
    // until the pass is drawn, tens of kilobytes each.
    std::stable_sort(patch_cells.begin(), patch_cells.end(),
                     [](const patch_cell& x, const patch_cell& y) { return x.group < y.group; });
    for (const patch_cell& cell : patch_cells) {
        const int a = cell.a, b = cell.b;
        gfx::texture* const t = cell.texture;
        const uint32_t first = static_cast<uint32_t>(patch_vertices.size());
        for (int i = a; i < a + s; ++i) {
            const int r0 = clamp_grid(first_row + i), r1 = clamp_grid(first_row + i + 1);
            const float z0 = static_cast<float>(i) * ls, z1 = z0 + ls;
            const float v0 = texcoords_v[i - a], v1 = texcoords_v[i - a + 1];
            for (int j = b; j < b + s; ++j) {
                const int c0 = clamp_grid(first_column + j), c1 = clamp_grid(first_column + j + 1);
                const float x0 = static_cast<float>(j) * ls, x1 = x0 + ls;
                const float u0 = texcoords_u[j - b], u1 = texcoords_u[j - b + 1];
                auto put = [&](float x, int r, int c, float z, float u, float v) {
                    patch_vertices.push_back(
                        {x, height(r, c), z, normal(r, c, 0), normal(r, c, 1), normal(r, c, 2), u, v});
                };
                // Split along the diagonal (r1, c0)-(r0, c1), as the
                // height queries are.
                put(x0, r0, c0, z0, u0, v0);
                put(x0, r1, c0, z1, u0, v1);
                put(x1, r0, c1, z0, u1, v0);
                put(x1, r1, c1, z1, u1, v1);
                put(x1, r0, c1, z0, u1, v0);
                put(x0, r1, c0, z1, u0, v1);
            }
        }
        const uint32_t triangles = static_cast<uint32_t>(patch_vertices.size() - first) / 3;
        if (!patches.empty() && patches.back().texture == t)
            patches.back().triangles += triangles;
        else
            patches.push_back({t, first, triangles});
    }
    return static_cast<int32_t>(patches.size());
}

void land::render_tiles(int32_t mode) {
    gfx::device* dev = d3d_device;
    if (!dev)
        return;
    const gfx::material& material = mode == 1 ? second_material : land_material;
    gfx::texture* wave = caustic_wave_texture();
    if (options.use_terrain_mesh) {
        terrain_mesh.render(mode, view_limit(), material, wave);
        return;
    }
    dev->set_material(material);
    if (mode == 1) {
        dev->set_texture(0, wave);
    } else {
        dev->set_texture(1, wave);
    }
    dev->set_transform(gfx::ts_world, mat4_translation(-lod_half_width, 0.0f, -lod_half_width));
    dev->set_fvf(patch_format);
    // Only the patches this pass can show: those in its view and on the kept
    // side of its clip planes (the sea bed under a pass clipped at the
    // surface, the land behind the camera).
    patch_view view;
    mat4 v, p;
    dev->get_transform(gfx::ts_view, v);
    dev->get_transform(gfx::ts_projection, p);
    view.view_projection = v * p;
    const uint32_t enabled = dev->get_render_state(gfx::rs_clipplaneenable);
    for (uint32_t i = 0; i < 6; ++i)
        if ((enabled & (1u << i)) && dev->get_clip_plane(i, view.planes[view.plane_count]))
            ++view.plane_count;
    build_patches(mode, view_limit(), &view);
    for (const patch& p : patches) {
        if (mode != 1)
            dev->set_texture(0, p.texture);
        dev->draw_primitive_up(gfx::pt_trianglelist, p.triangles, &patch_vertices[p.first_vertex], sizeof(patch_vertex));
    }
}

void land::render() {
    gfx::device* dev = d3d_device;
    if (!dev || !bottom_visible)
        return;
    int32_t mode = 0;
    if (options.see_sand && !camera_above_water) {
        // The sand texture laid on the ground from above, one repeat every
        // 100 m: camera-space positions back to world x and z.
        mat4 m = main_camera.world * mat4_rotation_x(quarter_turn) * mat4_scaling(0.01f, 0.01f, 0.01f);
        const vec3 eye = main_camera.world_position();
        m.m[3][0] = eye.x * 0.01f;
        m.m[3][1] = eye.z * -0.01f;
        dev->set_texture_stage_state(0, gfx::tss_texcoordindex, gfx::tci_cameraspaceposition);
        dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_count2);
        dev->set_transform(gfx::ts_texture0, m);
        mode = 2;
    }
    if (!caustics_visible) {
        render_tiles(mode);
    } else if (!options.underwater_caustic_light) {
        // "Caustic": stage 1 modulates the caustic pattern over the land.
        const uint32_t saved[5] = {dev->get_texture_stage_state(1, gfx::tss_colorop),
                                   dev->get_texture_stage_state(1, gfx::tss_colorarg1),
                                   dev->get_texture_stage_state(1, gfx::tss_colorarg2),
                                   dev->get_texture_stage_state(1, gfx::tss_texcoordindex),
                                   dev->get_texture_stage_state(1, gfx::tss_texturetransformflags)};
        dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_modulate);
        dev->set_texture_stage_state(1, gfx::tss_colorarg1, gfx::ta_texture);
        dev->set_texture_stage_state(1, gfx::tss_colorarg2, gfx::ta_current);
        dev->set_texture_stage_state(1, gfx::tss_texcoordindex, gfx::tci_cameraspaceposition | 1);
        dev->set_texture_stage_state(1, gfx::tss_texturetransformflags, gfx::ttff_count2);
        dev->set_transform(gfx::ts_texture1, caustic_texture_matrix);
        render_tiles(mode);
        dev->set_texture_stage_state(1, gfx::tss_colorop, saved[0]);
        dev->set_texture_stage_state(1, gfx::tss_colorarg1, saved[1]);
        dev->set_texture_stage_state(1, gfx::tss_colorarg2, saved[2]);
        dev->set_texture_stage_state(1, gfx::tss_texcoordindex, saved[3]);
        dev->set_texture_stage_state(1, gfx::tss_texturetransformflags, saved[4]);
        dev->set_transform(gfx::ts_texture1, mat4_identity());
    } else {
        // "Caustic Lighting": the pattern added on top in a second pass,
        // fading into black fog with distance.
        render_tiles(mode);
        const uint32_t blending = dev->get_render_state(gfx::rs_alphablendenable);
        dev->set_render_state(gfx::rs_alphablendenable, 1);
        dev->set_render_state(gfx::rs_srcblend, gfx::blend_srccolor);
        dev->set_render_state(gfx::rs_destblend, gfx::blend_one);
        dev->set_render_state(gfx::rs_fogcolor, 0);
        dev->set_texture_stage_state(0, gfx::tss_texcoordindex, gfx::tci_cameraspaceposition);
        dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_count2);
        dev->set_transform(gfx::ts_texture0, caustic_texture_matrix);
        render_tiles(1);
        dev->set_render_state(gfx::rs_srcblend, gfx::blend_srcalpha);
        dev->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
        dev->set_render_state(gfx::rs_alphablendenable, blending);
        dev->set_render_state(gfx::rs_fogcolor, fog_color);
    }
    dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_disable);
    dev->set_texture_stage_state(0, gfx::tss_texcoordindex, 0);
    dev->set_transform(gfx::ts_texture0, mat4_identity());
}
