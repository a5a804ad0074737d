#pragma once
#include <cstdint>

#include "platform/gfx.h"
#include "platform/math3d.h"

// One kind of precipitation (rain, hail or snow): up to 341 thin textured
// streaks living in a cube just ahead of the camera. Every frame the
// streaks fall, drift with the wind and wrap inside the cube; the cube
// follows the camera and shifts the streaks back, so that they stay put in
// the world unless the camera jumps by twice the cube's half size or more.
// Each streak is a thin triangle whose tip is the drop and whose base lies
// along the drop's motion relative to the eye (the fall, the wind and the
// eye's own travel) over at most max_trail_seconds, so that a streak keeps
// its length at any frame rate; turning the view and a jump that carries
// the streaks along are no motion of the drops. The intensity is the
// number of streak vertices drawn. The layer is drawn over everything (no
// depth test) with the camera's near projection.
class rain {
public:
    struct vertex {
        float x, y, z, u, v;
    };
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_tex1;
    static constexpr uint32_t buffer_bytes = 20480;
    static constexpr int32_t max_vertices = 1024;
    static constexpr int32_t streak_vertices = 1023;  // 341 triangles
    // The longest time a streak's trail shows of the drop's motion.
    static constexpr float max_trail_seconds = 1.0f / 40.0f;
    // Faster eye travel than this (m/s) is a jump, not a motion.
    static constexpr float max_eye_speed = 200.0f;

    rain();
    virtual ~rain();
    rain(const rain&) = delete;
    rain& operator=(const rain&) = delete;

    // Fills the buffer with 341 random streaks in the cube (positions drawn
    // from the C-runtime generator) and loads the texture (none for null).
    // False when the buffer cannot be made.
    bool create(const char* texture_name);
    // Vertex count = trunc(value x 1024), within 0..1024 (NaN gives 0).
    void set_intensity(float value);
    void update();
    void render();
    void release();

    vec3 position() const { return {transform.m[3][0], transform.m[3][1], transform.m[3][2]}; }
    // The streak vertices as stored (null without a buffer).
    const vertex* vertices() const;

    // ---- Fields, in order ----
    mat4 transform;              // identity rotation; row 4 the layer's world position
    vec3 previous_offset;
    vec3 camera_offset;
    int32_t vertex_count = 0;    // 0..1024
    float fall_speed = 0.0f;     // world units a second, downwards
    float half_size = 1.0f;      // half the side of the cube
    float streak_size = 0.2f;    // streak length along the camera's up axis
    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::texture* texture = nullptr;
    // The eye's world position at the last update (eye_known once there
    // was one).
    vec3 previous_eye;
    bool eye_known = false;
};
