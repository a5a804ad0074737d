#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"

// The high cloud layer: a shallow textured dome (9 x 9 cells, 486
// vertices) owned by the sky, with one of nine textures ("clouds0.dds" clear
// .. "clouds8.dds" overcast) chosen by the high cloud value, its texture
// coordinates scrolling with the wind. Texture 0 neither scrolls nor draws
// (the sky enables the frame only while the value is above 0).
class clouds : public frame {
public:
    struct vertex {
        float x, y, z, u, v;
    };
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_tex1;
    static constexpr uint32_t buffer_bytes = 12000;
    static constexpr int32_t texture_slots = 9;

    clouds() = default;
    ~clouds() override;

    void release() override;
    void render() override;
    // The world transform, then the wind's scroll of the texture
    // coordinates (kept within +-10 of zero without a visible jump).
    void update_transform() override;

    // Releases, then builds the dome mesh; false when the buffer cannot be
    // made.
    bool create_buffers();
    // Releases the nine textures and loads "clouds%d.dds" for 0..8.
    void load_textures();

    // ---- Members, in order ----
    int32_t vertex_count = 0;
    int32_t texture_index = 0;  // 0..8, the high cloud value
    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::texture* textures[texture_slots] = {};
    float texture_repeat = 4.0f;

private:
    void release_textures();
};

// The low cloud field: up to 256 cloud sprites scattered over a 30 x 30 km
// square ahead of the viewer, owned by the scene, drifting with the wind,
// wrapped around the viewer and sorted back to front every frame. Sprites
// nearer than 3 km are drawn as flat sheets ("cloud.dds"), farther ones up
// to the fog distance as upright sheets turned towards the camera
// ("clouds.dds"). Distances are measured from the camera.
class cloudsp : public frame {
public:
    struct vertex {
        float x, y, z, u, v;
    };
    struct sprite {
        float x, y, z, depth;
    };
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_tex1;
    static constexpr int32_t max_sprites = 256;
    static constexpr float near_limit = 3000.0f;

    cloudsp();
    ~cloudsp() override;

    void release() override;
    void render() override;

    // Fills the two sheets and scatters the 256 sprites (C-runtime draws),
    // then loads the textures. Always true.
    bool create();
    // Drift, re-centring on the camera, wrapping around the point `range`
    // ahead of it and the back-to-front sort of the sprites in use.
    void update();
    // Sorts all 256 records by height, highest first.
    void sort_by_height();

    // Sprites drawn by the last render in the near (flat) and far (upright)
    // passes.
    int32_t near_drawn = 0, far_drawn = 0;

    // ---- Members, in order ----
    int32_t sprite_count = 0;  // 0..256: low cloud eighths x 32
    float range = 15000.0f;
    sprite sprites[max_sprites] = {};
    vertex upright_sheet[6] = {};
    vertex flat_sheet[6] = {};
    gfx::texture* upright_texture = nullptr;
    gfx::texture* flat_texture = nullptr;
};
