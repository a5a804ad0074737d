#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"

// One textured billboard at a fixed distance along the frame's own +z
// axis. It serves three objects: the sky's sun disc and moon, which the sky
// turns towards their places every frame, and the scene's lightning sprite.
// In moon mode the billboard is an 8 x 8 grid whose normals are those of a
// half sphere facing the viewer, lit by a directional light from the sun,
// so the moon shows its phase. Nothing of it is drawn under water.
class sun : public frame {
public:
    // The scenery folder name under "scenery\" where init and set_texture
    // look first: the scenery being sailed (empty or null: the open sea).
    // The scene points it at the land's current scenery name when it is
    // constructed.
    static const char* scenery_folder;

    struct vertex {
        float x, y, z, u, v;
    };
    struct moon_vertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    static constexpr uint32_t sun_fvf = gfx::fvf_xyz | gfx::fvf_tex1;
    static constexpr uint32_t moon_fvf = gfx::fvf_xyz | gfx::fvf_normal | gfx::fvf_tex1;
    static constexpr int32_t moon_vertices = 384;

    sun();
    ~sun() override;

    void release() override;
    void render() override;

    // Builds the billboard for the mode and loads "scenery\<scenery>\<name>"
    // (the texture cache's own search covers names not found there). False
    // when the vertex buffer cannot be made (no texture is loaded then).
    bool init(const char* texture_name);
    // Releases the texture and loads the named one; the geometry stays.
    void set_texture(const char* texture_name);
    // Material all zero, then diffuse = (r, g, b, a); in sun mode ambient too.
    void set_color(float r, float g, float b, float a);

    // ---- Members, in order ----
    bool depth_test = false;  // the lightning sprite is depth tested
    bool moon = false;        // set before init
    float size = 0.05f;
    float distance = 31000.0f;
    gfx::material material;
    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::texture* texture = nullptr;

private:
    void draw_moon();
    void draw_sun();
};
