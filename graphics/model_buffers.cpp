/*
 * Makes and frees the device vertex and index buffers of a CPU model. The buffers are sized from
 * the model's vertex vector and its 16-bit index vector, placed in the managed pool, and filled by
 * locking each one and copying the data.
 */
#include "graphics/model_buffers.h"

#include <cstring>

#include "core/log.h"
#include "graphics/d3d_app.h"
#include "platform/xfile/xmesh.h"

void release_model_buffers(gfx::vertex_buffer** vertices, gfx::index_buffer** indices) {
    // Each slot is released only when set, and both slots are nulled, so a second call does
    // nothing.
    if (*vertices)
        (*vertices)->release();
    if (*indices)
        (*indices)->release();
    *vertices = nullptr;
    *indices = nullptr;
}

bool make_model_buffers(const plat::xfile::mesh_data* model, gfx::vertex_buffer** vertices,
                        gfx::index_buffer** indices, const char* source) {
    release_model_buffers(vertices, indices);
    // Both slots are already empty here, because the release above ran first.
    if (!model || !d3d_device || model->vertices.empty() || model->indices.empty())
        return false;
    // Byte sizes: 1000 vertices of 32 bytes give 32000, and 3000 indices give 6000.
    const uint32_t vbytes = static_cast<uint32_t>(model->vertices.size() * sizeof(plat::xfile::mesh_vertex));
    const uint32_t ibytes = static_cast<uint32_t>(model->indices.size() * sizeof(uint16_t));
    if (!check_hresult(d3d_device->create_vertex_buffer(vbytes, 0, plat::xfile::fvf_position_normal_tex1,
                                                        gfx::pool_managed, vertices),
                       source, __LINE__) ||
        !check_hresult(d3d_device->create_index_buffer(ibytes, 0, gfx::pool_managed, indices), source, __LINE__)) {
        // If only the index buffer failed, the vertex buffer made just before is released too.
        release_model_buffers(vertices, indices);
        return false;
    }
    void* p = nullptr;
    // Each buffer is filled by locking its whole range and copying the model's data in.
    if (check_hresult((*vertices)->lock(0, 0, &p), source, __LINE__)) {
        std::memcpy(p, model->vertices.data(), vbytes);
        (*vertices)->unlock();
    }
    if (check_hresult((*indices)->lock(0, 0, &p), source, __LINE__)) {
        std::memcpy(p, model->indices.data(), ibytes);
        (*indices)->unlock();
    }
    return true;
}
