#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include <string>

#include "platform/gfx.h"

// The night sky's stars: small textured squares on a sphere of radius
// 32000 around the frame's origin, read from "models\star_map.txt" into one
// vertex buffer and drawn with one call. The sky turns the frame for the
// latitude and the sidereal angle and sets the brightness; a black colour
// hides the stars. The visible limit cuts the draw to the first stars of
// the file (the file lists the brightest first).
//
// Star map: a count (read, not used), then per star three numbers: m (the
// square's edge is distance x size factor x m), A (degrees about the
// sphere's axis) and B (degrees from its equator). Reading ends at the end
// of the file, after 2048 stars, or at the first token that is not a
// finite number (logged; the stars read so far stay).
class stars : public frame {
public:
    struct vertex {
        float x, y, z, u, v;
    };
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_tex1;
    static constexpr int32_t max_stars = 2048;
    static constexpr uint32_t buffer_bytes = 245760;  // 2048 stars of 6 vertices

    stars();
    ~stars() override;

    void release() override;
    void render() override;

    // Reads the star map into the vertex buffer and loads "sun.bmp". No
    // buffer: no stars and no texture.
    void init();
    // Reads a star map's text into the buffer's vertices (at most
    // max_stars); returns the stars read.
    int32_t read_star_map(const std::string& text, vertex* out, const char* what);
    // Material all zero, then diffuse = ambient = (r, g, b, a); hidden while
    // r, g and b are all 0.
    void set_color(float r, float g, float b, float a);
    // The "Visible Stars" setting: the stars drawn are the first n.
    void set_visible_limit(int32_t n);

    // ---- Members, in order ----
    bool visible = true;
    int32_t star_count = 0;      // stars read, 0..2048
    int32_t vertex_count = 0;    // min(star_count, visible_limit) x 6
    int32_t visible_limit = 512;
    float size_factor = 0.0002f;
    float distance = 32000.0f;
    gfx::material material;
    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::texture* texture = nullptr;
};
