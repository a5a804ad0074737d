#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"

// One coloured, untextured cone of triangles drawn additively without the
// depth test. The sky owns two:
// - the dome (glow false): a cone of radius 1 and height 1 standing on
//   y = 0, closed below by a skirt down to (0, -10, 0), one flat colour,
//   drawn with fog reaching to the dome fog distance so that it fades into
//   the fog colour at the horizon;
// - the glow cap (glow true): a cone around the +z axis from the tip
//   (0, 0, 1) to a rim of radius 1 at z = 0, grey rings brightest at the tip
//   (127) and black at the rim, without fog.
class hemisphere : public frame {
public:
    static constexpr int ring_count = 10;
    static constexpr int segment_count = 18;
    static constexpr uint32_t buffer_bytes = 20480;
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_diffuse;
    static constexpr uint32_t dome_vertex_count = ring_count * segment_count * 6 + segment_count * 3;  // 1134
    static constexpr uint32_t glow_vertex_count = ring_count * segment_count * 6;                        // 1080
    static constexpr uint32_t initial_dome_colour = 0xFF3F7FFFu;

    struct vertex {
        float x, y, z;
        uint32_t colour;
    };

    hemisphere();
    ~hemisphere() override;

    // The base release, then the vertex buffer goes.
    void release() override;
    // The distance test and the children, then the cone (while enabled).
    void render() override;

    // Builds the vertex buffer for the mode; false only when the buffer
    // cannot be made (a failed lock leaves it empty).
    bool init();
    // Recolours the vertices when the packed colour differs from the last
    // one written (components 0..1, truncated after x 255, masked to 8
    // bits). The glow cap scales its ring greys by r, g, b and ignores a.
    void set_colours(float r, float g, float b, float a);

    // Ring greys of the glow cap at the inner (g0) and outer (g1) radius of
    // ring i: 127 at the tip down to 0 at the rim.
    static int32_t ring_grey_inner(int i);
    static int32_t ring_grey_outer(int i);

    bool glow = false;
    uint32_t vertex_count = 0;
    gfx::material material;
    gfx::vertex_buffer* vertex_buffer = nullptr;
    uint32_t last_colour = 0;
    // Buffer locks made by set_colours (what the repeated-colour rule saves).
    uint32_t recolour_locks = 0;
};
