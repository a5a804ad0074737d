/*
 * Builds a frame that owns a vertex buffer filled from caller vertices, one material and one
 * cached texture use, and draws either that geometry or an installed hook. set_vertices drops the
 * old buffer, texture and hook, fills a new buffer, and derives the bounds and a primitive count,
 * which is why set_texture has to follow it. render draws only when the frame is in range and
 * inside the main camera's view, and the draw pass decides between hook and geometry.
 */
#include "graphics/visual.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"

visual::visual() {
    // Diffuse and ambient start as opaque white; the other material terms keep their defaults.
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
}

// The qualified call runs this class's release, which also releases the children through
// frame::release.
visual::~visual() { visual::release(); }

plat::result create_visual(frame* parent, visual** out) {
    return make_frame(parent, out, false);
}

void visual::release_own_objects() {
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    if (texture)
        release_texture(&texture);
    texture = nullptr;
    hook = nullptr;
    hook_argument = 0;
}

void visual::release() {
    // The children go first, then the buffer, the texture use and the hook.
    frame::release();
    release_own_objects();
}

bool visual::set_vertices(int32_t type, int32_t count, const visual_vertex* vertices) {
    // The old geometry, texture and hook go; the children stay where they are.
    release_own_objects();
    vertex_count = 0;
    primitive_count = 0;
    if (!vertices || count <= 0 || !d3d_device)
        return false;
    // Counts above visual_max_vertices are cut, so 3000 vertices keep only the first 2048.
    vertex_count = std::min(count, visual_max_vertices);

    const uint32_t bytes = static_cast<uint32_t>(vertex_count) * sizeof(visual_vertex);
    if (!check_hresult(d3d_device->create_vertex_buffer(bytes, 0, visual_fvf, gfx::pool_managed, &vertex_buffer),
                       "visual", __LINE__)) {
        vertex_buffer = nullptr;
        vertex_count = 0;
        return false;
    }
    void* data = nullptr;
    if (check_hresult(vertex_buffer->lock(0, bytes, &data, 0), "visual", __LINE__) && data) {
        std::memcpy(data, vertices, bytes);
        for (int32_t i = 0; i < vertex_count; ++i) {
            const vec3 p{vertices[i].x, vertices[i].y, vertices[i].z};
            // The bounds only grow from their current values; the radius is the largest distance
            // of any vertex from the local origin.
            local_radius = std::max(local_radius, vec3_length(p));
            local_box_min = vec3_minimize(local_box_min, p);
            local_box_max = vec3_maximize(local_box_max, p);
        }
        vertex_buffer->unlock();
    }
    world_radius = local_radius;

    primitive_type = type;
    // Seven vertices make 2 triangles as a list, 5 as a strip and 6 as a fan; any other type gets
    // 0, and render then draws nothing.
    switch (type) {
    case gfx::pt_trianglelist: primitive_count = vertex_count / 3; break;
    case gfx::pt_trianglestrip: primitive_count = std::max(0, vertex_count - 2); break;
    case gfx::pt_trianglefan: primitive_count = std::max(0, vertex_count - 1); break;
    default: primitive_count = 0; break;
    }
    return true;
}

void visual::set_texture(const char* name) {
    if (texture)
        release_texture(&texture);
    texture = nullptr;
    if (!name)
        return;
    std::string file = name;
    // A copy is passed because load_texture rewrites the name it is given; a result of 0 leaves no
    // texture.
    if (load_texture(file, &texture, 0, true) == 0)
        texture = nullptr;
}

void visual::set_color(float r, float g, float b, float a) {
    // Resetting the material first clears specular, emissive and power.
    material = gfx::material{};
    material.diffuse = {r, g, b, a};
    material.ambient = {r, g, b, a};
}

void visual::render() {
    frame::render();
    if (!in_range || !main_camera.sphere_visible(this) || !d3d_device)
        return;
    gfx::device* d = d3d_device;
    check_hresult(d->set_transform(gfx::ts_world, world), "visual", __LINE__);
    // A hook with a nonzero argument replaces the geometry completely; pass 1 skips the hook, and
    // such a visual never draws its buffer.
    if (hook && hook_argument) {
        if (boat_draw_pass != 1)
            hook(hook_argument);
        return;
    }
    // Pass 2 draws no geometry.
    if (boat_draw_pass == 2 || !vertex_buffer || primitive_count <= 0)
        return;
    // Culling is turned off for this draw and afterwards set back to the frame's cull_mode.
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    check_hresult(d->set_material(material), "visual", __LINE__);
    check_hresult(d->set_texture(0, texture), "visual", __LINE__);
    check_hresult(d->set_stream_source(0, vertex_buffer, 0, sizeof(visual_vertex)), "visual", __LINE__);
    check_hresult(d->set_fvf(visual_fvf), "visual", __LINE__);
    check_hresult(d->draw_primitive(static_cast<uint32_t>(primitive_type), 0,
                                    static_cast<uint32_t>(primitive_count)),
                  "visual", __LINE__);
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
}
