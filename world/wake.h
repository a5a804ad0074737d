#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"

// The foam trail a moving boat leaves on the water: a textured, fading strip
// of up to 25 cross-sections laid behind the boat every `spacing` metres,
// drifting with the current, spreading sideways and lying on the sea
// surface. A boat owns two: the narrow kind (two vertices a cross-section)
// and the wide kind (four: two parallel bands). The owner sets the inputs
// and calls update once a frame; the scene graph draws it.
//
// Vertex positions are relative to the wake's frame, which follows the boat
// every 100 m so that single-precision coordinates stay exact. The trail
// drifts with the weather's current.
class wake : public frame {
public:
    static constexpr int max_sections = 25;
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_diffuse | gfx::fvf_tex1;  // 0x142

    struct vertex {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    static_assert(sizeof(vertex) == 24);

    struct section {
        float vx = 0, vz = 0;  // sideways velocity, m/s
        float opacity = 0;
    };

    wake();
    ~wake() override;

    // The base release, the buffers and the texture reference.
    void release() override;
    // The distance test and the children, then the strip (while in range).
    void render() override;

    // Releases what the wake holds, records the kind, makes the buffers and
    // loads "boats\<boat>\wakes.jpg" (narrow) or "wakeb.jpg" (wide), falling
    // back to the shared models folder. False when a buffer cannot be made.
    bool load(const char* boat_name, bool narrow_kind);
    // The per-frame step; the owner sets origin, active, speed, heading,
    // height offset, half width (and the narrow kind's lateral factor) first.
    void update();

    // Whether render can draw anything now (it may still draw nothing, out
    // of range): enabled, with its buffers and at least two cross-sections.
    bool may_draw() const;

    // Vertices of the strip in use: 2n (narrow) or 4n (wide).
    int32_t drawn_vertices() const { return (narrow ? 2 : 4) * section_count; }
    int32_t per_section() const { return narrow ? 2 : 4; }

    // ---- Fields ----
    vec3 origin;            // the trail's start, relative to the frame (owner)
    vec3 previous_origin;   // the origin of the last update
    uint8_t active = 1;     // new cross-sections start with ln(s + 1), else 0
    uint8_t narrow = 0;
    float speed = 0;        // m/s (owner)
    float heading = 0;      // rad (owner)
    float height_offset = 0;  // m, raised vertices (owner)
    int32_t vertex_count = 0;  // prepared vertices: 50 narrow, 100 wide
    int32_t section_count = 1; // n, 1..25
    float inner_spread = 0.5f;
    float half_width = 0;   // m (owner)
    float lateral_factor = 1.0f;  // narrow kind's sideways speed factor (owner)
    float spacing = 0;      // L, m (owner, at load)
    float texture_offset = 0;  // T, v at the head
    float distance_left = 1.0f;  // D
    section sections[max_sections];
    gfx::texture* texture = nullptr;
    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::index_buffer* index_buffer = nullptr;
};
