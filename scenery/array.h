#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"
#include "platform/result.h"

// A field of camera-facing textured quads (plants, rocks, reeds, lights):
// up to 512 instances around the frame's position, scattered on the ground
// within a square of half side `radius`, optionally bobbing on the water or
// swaying in the wind. The scene's plant and rock fields wrap their
// instances around the viewer as it moves; the object builder makes fixed
// fields for light rows and object arrays.
class array : public frame {
public:
    static constexpr int32_t max_instances = 512;
    // One quad corner: position, colour, texture coordinate (24 bytes).
    struct vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_diffuse | gfx::fvf_tex1;

    // What the water does at the viewer, written by the scene each frame:
    // the two sea-surface values and the water current vector (m/s). They
    // tilt floating instances.
    static float sea_value_x, sea_value_z;
    static float current_x, current_z;
    // Draws all instances of a field from one buffer of transformed quads
    // (the default) instead of one draw call per instance: the picture is
    // the same, the frame about a third faster on the software rasteriser.
    static bool batched;

    array();
    ~array() override;

    static plat::result create(frame* parent, array** out);

    // Makes the quad's buffer, scatters every instance anew, sizes the view
    // range and bounds to 1.5 x radius and loads the texture through the
    // texture cache, its black surroundings transparent. False when the
    // buffer cannot be made (the instances are placed all the same).
    bool create_buffers(const char* texture_name);
    // Rewrites the quad from the current width and height.
    void build_quad();
    // After a change of count or radius: existing instances keep their
    // direction, their distance scaled by the radius change; new ones are
    // placed at random; heights follow the ground.
    void scatter();
    // Diffuse and ambient colour, each value / 255.
    void set_color(float r, float g, float b, float a);
    // Wraps the instances around the viewer (viewer_offset, relative to the
    // field) and recentres the field on the viewer in steps of more than 100
    // units, the instances staying put in the world.
    void follow_viewer();

    void release() override;
    void render() override;
    void animate() override;

    // Where instance i is in the world.
    vec3 instance_world(int32_t i) const;

    vec3 viewer_offset{0.0f, 0.0f, 0.0f};
    uint8_t night = 0;
    uint8_t bobbing = 1;
    uint8_t additive = 0;
    uint8_t dry = 0;
    int32_t count = 0;
    int32_t placed_count = 0;
    float radius = 100.0f;
    float quad_width = 100.0f;
    float quad_height = 100.0f;
    float previous_radius = 100.0f;
    float bob_displacement[max_instances] = {};
    float bob_velocity[max_instances] = {};
    vec3 offsets[max_instances] = {};
    gfx::material material;
    gfx::texture* texture = nullptr;
    gfx::vertex_buffer* vertex_buffer = nullptr;

private:
    // Ground height under a world x, z (0 without a land).
    static float ground(float x, float z);
    void draw_instances(const mat4& billboard);
    void draw_batched(const mat4& billboard);
    vertex quad_[6] = {};
};
