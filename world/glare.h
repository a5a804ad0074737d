#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"

// A short row of additive textured squares along the frame's own +z axis,
// from its origin towards a source body (the sun or the moon): the sun glare
// above water and the underwater shine below it. Each update the glare takes
// its source's orientation, so the squares lie on the line towards the body
// and face back along it; the shine steps through its images at two a
// second.
class glare : public frame {
public:
    static constexpr int max_sprites = 6;
    static constexpr int max_textures = 12;
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_tex1;

    struct vertex {
        float x, y, z, u, v;
    };

    glare();
    ~glare() override;

    // The base release, the sprites' buffers and the texture references.
    void release() override;
    // The distance test and the children, then the squares (while enabled
    // and visible).
    void render() override;
    // The world transform, then the brightness from the gain, the source's
    // orientation (while visible) and the texture phase.
    void update_transform() override;

    // One square per sprite at z = 1 - i / sprite count, then the textures;
    // false when a vertex buffer cannot be made.
    bool init();
    // One texture: "sun.bmp"; more: "shine0.bmp", "shine1.bmp", ...
    void load_textures();
    // Material diffuse = ambient = (r, g, b, a); hidden while r, g, b are 0.
    void set_color(float r, float g, float b, float a);
    // The texture slot sprite i draws with at the current phase.
    int texture_index(int sprite) const;

    bool visible = true;
    int32_t vertex_count = 0;
    int32_t sprite_count = 1;   // 1..6
    int32_t texture_count = 1;  // 1..12
    float size = 0.1f;
    float gain = 1.0f;
    float threshold = 0.86f;
    float phase_rate = 2.0f;    // images a second
    float phase = 0.0f;         // 0 up to the texture count
    float brightness = 0.0f;
    frame* viewer = nullptr;
    frame* source = nullptr;
    gfx::material material;
    gfx::vertex_buffer* vertex_buffers[max_sprites] = {};
    gfx::texture* textures[max_textures] = {};
};
