#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"
#include "platform/result.h"

// A frame that draws geometry made in code: lit, textured vertices in its
// own vertex buffer with one material and one texture. Its owner may
// install a draw hook that replaces the geometry draw (special effects);
// owners set the hook and its argument directly.

struct visual_vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(visual_vertex) == 32, "a visual vertex is 32 bytes");

constexpr uint32_t visual_fvf = gfx::fvf_xyz | gfx::fvf_normal | gfx::fvf_tex1;  // 0x112
constexpr int32_t visual_max_vertices = 2048;

using visual_hook = void (*)(intptr_t argument);

class visual : public frame {
public:
    visual();
    ~visual() override;

    // Releases the children, the vertex buffer and the texture reference,
    // and clears the hook.
    void release() override;
    // The distance test, then (in range and in the view) the world
    // transform and the hook or the geometry, both faces visible.
    void render() override;

    // Replaces the geometry: the old buffer, the texture and the hook go
    // first (set the texture after the vertices). At most 2048 vertices
    // are kept; the bounds grow to hold them. False when nothing could be
    // made (no vertices, no device, or the buffer was refused).
    bool set_vertices(int32_t type, int32_t count, const visual_vertex* vertices);
    // Gives the current texture back and takes the named one from the cache.
    void set_texture(const char* name);
    // Diffuse and ambient (r, g, b, a); specular, emissive and power 0.
    void set_color(float r, float g, float b, float a);

    int32_t vertex_count = 0;
    int32_t primitive_count = 0;
    int32_t primitive_type = gfx::pt_trianglelist;
    gfx::material material;
    gfx::vertex_buffer* vertex_buffer = nullptr;  // owned
    gfx::texture* texture = nullptr;               // one cache reference held
    intptr_t hook_argument = 0;
    visual_hook hook = nullptr;

private:
    // The vertex buffer, the texture and the hook (not the children).
    void release_own_objects();
};

// Makes a visual, owned by and attached to parent when one is given.
// plat::ok, or plat::e_fail when allocation fails (*out is then null).
plat::result create_visual(frame* parent, visual** out);
