/*
 * batch_scene::open takes the shared 320 x 240 device and builds eight 8 x 8 single-colour
 * textures, a four-vertex quad buffer and a six-index buffer. It then sets a depth projection, one
 * white light, a white material, linear fog ending at 500 and linear filtering. close releases
 * those objects and the device. The two benchmarks differ only in how the quad reaches the device:
 * indexed from the buffers, or as a strip from a local array. Each iteration clears, draws 10,000
 * quads placed by place, then reads the frame back, so the time includes the rasterising.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <vector>

#include "bench/bench_device.h"
#include "graphics/d3d_app.h"
#include "platform/gfx.h"
#include "platform/window.h"

// 10,000 small textured batches a frame through the drawing device: each
// batch sets its world matrix and texture and draws a quad from a vertex
// buffer (as the model drawing does) or from memory (as the 2D drawing
// does). Headless: offscreen video, software rasteriser.
namespace {

// The field order must match format 0x112, which is given both to create_vertex_buffer and to
// set_fvf. That makes eight floats, 32 bytes a vertex.
struct vtx {  // position, normal, one texture coordinate pair (0x112)
    float x, y, z, nx, ny, nz, u, v;
};

// The textures, buffers and lit, fogged state of the batches on the
// benchmarks' device; the device goes with them, as its state is theirs.
struct batch_scene {
    gfx::device* dev = nullptr;
    std::vector<gfx::texture*> textures;
    gfx::vertex_buffer* vb = nullptr;
    gfx::index_buffer* ib = nullptr;

    bool open() {
        if (!bench_device_acquire(320, 240))
            return false;
        dev = d3d_device;
        for (int i = 0; i < 8; ++i) {
            gfx::image img;
            img.width = img.height = 8;
            // For i up to 7 the product stays below 0x1000000, so it never reaches the alpha byte;
            // i = 0 gives opaque black.
            img.argb.assign(64, 0xFF000000u | (i * 0x1F3D5Bu));
            gfx::texture* t = nullptr;
            gfx::create_texture_from_image(dev, img, 0, gfx::fmt_r5g6b5, 0, &t);
            textures.push_back(t);
        }
        dev->create_vertex_buffer(4 * sizeof(vtx), 0, 0x112, gfx::pool_managed, &vb);
        // 12 bytes hold six 16-bit indices.
        dev->create_index_buffer(12, 0, gfx::pool_managed, &ib);
        void* p = nullptr;
        vb->lock(0, 0, &p);
        vtx q[4] = {{-1, 1, 0, 0, 0, -1, 0, 0}, {1, 1, 0, 0, 0, -1, 1, 0}, {-1, -1, 0, 0, 0, -1, 0, 1},
                    {1, -1, 0, 0, 0, -1, 1, 1}};
        // The quad is copied byte by byte into the locked memory; unlock hands it to the device.
        std::copy(reinterpret_cast<uint8_t*>(q), reinterpret_cast<uint8_t*>(q + 4), static_cast<uint8_t*>(p));
        vb->unlock();
        ib->lock(0, 0, &p);
        // Triangles (0,1,2) and (2,1,3) share the 1-2 edge, which is the same pair a four-vertex
        // strip makes.
        uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
        std::copy(reinterpret_cast<uint8_t*>(idx), reinterpret_cast<uint8_t*>(idx + 6), static_cast<uint8_t*>(p));
        ib->unlock();
        // A lit, fogged scene as the world passes draw it.
        mat4 proj;
        // For a row vector times this matrix, w becomes z and depth becomes 1.001 - 1.001/z. That
        // is 0 at z = 1, so the quads at z 2 to 8 fall between about 0.5 and 0.88.
        proj.m[2][2] = 1.001f;
        proj.m[2][3] = 1;
        proj.m[3][2] = -1.001f;
        proj.m[3][3] = 0;
        dev->set_transform(gfx::ts_projection, proj);
        gfx::material m;
        m.diffuse = m.ambient = {1, 1, 1, 1};
        dev->set_material(m);
        gfx::light l;
        l.diffuse = {1, 1, 1, 1};
        dev->set_light(0, l);
        dev->light_enable(0, true);
        dev->set_render_state(gfx::rs_fogenable, 1);
        dev->set_render_state(gfx::rs_fogtablemode, gfx::fog_linear);
        // The render state takes the float's bit pattern, which float_bits supplies.
        dev->set_render_state(gfx::rs_fogend, gfx::float_bits(500.0f));
        dev->set_sampler_state(0, gfx::samp_minfilter, gfx::texf_linear);
        dev->set_sampler_state(0, gfx::samp_magfilter, gfx::texf_linear);
        dev->set_sampler_state(0, gfx::samp_mipfilter, gfx::texf_linear);
        return true;
    }
    void close() {
        for (auto* t : textures)
            if (t)
                t->release();
        textures.clear();
        if (vb)
            vb->release();
        if (ib)
            ib->release();
        vb = nullptr;
        ib = nullptr;
        dev = nullptr;
        bench_device_release();
    }
};

mat4 place(int i) {
    mat4 m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 0.02f;
    // The 0.02 scale makes the unit quad 0.04 across. Positions step 0.018 from -0.9 on a 100 x
    // 100 grid, and z cycles from 2 to 8 by i % 7; for example, i = 101 lands at (-0.882, -0.882,
    // 5).
    m.m[3][0] = -0.9f + 0.018f * (i % 100);
    m.m[3][1] = -0.9f + 0.018f * ((i / 100) % 100);
    m.m[3][2] = 2.0f + (i % 7);
    return m;
}

}  // namespace

static void BM_device_10000_batches_from_buffers(benchmark::State& state) {
    batch_scene b;
    // open returns false only when it could not take the device, so there is nothing to close.
    if (!b.open()) {
        state.SkipWithError("no device");
        return;
    }
    // Format, stream and indices are set once; inside the loop only the world matrix and texture
    // change.
    b.dev->set_fvf(0x112);
    b.dev->set_stream_source(0, b.vb, 0, sizeof(vtx));
    b.dev->set_indices(b.ib);
    for (auto _ : state) {
        b.dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        for (int i = 0; i < 10000; ++i) {
            b.dev->set_transform(gfx::ts_world, place(i));
            // i & 7 cycles the eight textures, so each batch switches texture.
            b.dev->set_texture(0, b.textures[i & 7]);
            // Four vertices from index 0, drawn as two triangles from the six indices.
            b.dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, 4, 0, 2);
        }
        std::vector<uint32_t> px;
        b.dev->read_back_buffer(px);  // waits for the frame to finish
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    b.close();
}
BENCHMARK(BM_device_10000_batches_from_buffers)->Unit(benchmark::kMillisecond);

static void BM_device_10000_batches_from_memory(benchmark::State& state) {
    batch_scene b;
    if (!b.open()) {
        state.SkipWithError("no device");
        return;
    }
    b.dev->set_fvf(0x112);
    vtx q[4] = {{-1, 1, 0, 0, 0, -1, 0, 0}, {1, 1, 0, 0, 0, -1, 1, 0}, {-1, -1, 0, 0, 0, -1, 0, 1},
                {1, -1, 0, 0, 0, -1, 1, 1}};
    for (auto _ : state) {
        b.dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        for (int i = 0; i < 10000; ++i) {
            b.dev->set_transform(gfx::ts_world, place(i));
            b.dev->set_texture(0, b.textures[i & 7]);
            // Two triangles from q's four vertices, passed in from memory on every draw.
            b.dev->draw_primitive_up(gfx::pt_trianglestrip, 2, q, sizeof(vtx));
        }
        std::vector<uint32_t> px;
        b.dev->read_back_buffer(px);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    b.close();
}
BENCHMARK(BM_device_10000_batches_from_memory)->Unit(benchmark::kMillisecond);
