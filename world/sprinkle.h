#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"
#include "platform/result.h"

// The one particle system for effects that fly, fall or trail: a weapon's
// explosion (burst) and water splash, a shell's smoke trail, a flame
// weapon's flame with its splash and blast sprites, a boat's propeller
// bubbles and bow spray, and the cloud of particles around the camera under
// water. The owner sets one mode flag before load, then calls the update of
// its mode each frame; the scene graph draws it.
//
// Positions are relative to the sprinkle's frame, which jumps to the emitter
// when it is more than 100 units away (frames without a parent only).
class sprinkle : public frame {
public:
    static constexpr int max_points = 512;
    static constexpr int max_flames = 31;
    static constexpr int max_spray = 64;
    static constexpr uint32_t point_fvf = gfx::fvf_xyz | gfx::fvf_diffuse;
    static constexpr uint32_t textured_fvf = gfx::fvf_xyz | gfx::fvf_tex1;

    struct point_vertex {
        float x, y, z;
        uint32_t color;
    };
    struct textured_vertex {
        float x, y, z, u, v;
    };
    static_assert(sizeof(point_vertex) == 16 && sizeof(textured_vertex) == 20);

    sprinkle();
    ~sprinkle() override;

    // The base release, the vertex buffer and the four texture references.
    void release() override;
    // The distance test and the children, then the particles by mode.
    void render() override;

    // (Re)builds the vertex buffer and textures for the mode. The flame mode
    // loads "flame.bmp", "splash.bmp" and "blast.bmp" from the name's folder.
    void load(const char* name);
    // Starts a spherical burst (burst set, splash clear, heat 768).
    void reset();
    // Starts an upward splash (splash set, burst clear, heat 768).
    void emit();
    // Moves and colours burst or splash particles.
    void advance();
    // Moves the live particles out of sight.
    void park();
    // Keeps the drift cloud in a box of side 2 x spread around the offset.
    void drift();
    // Flame: moves the particles and spawns from the emitter matrix.
    void advance_ballistic();
    // Trail: lays new puffs at the emitter, `distance` behind it, and fades.
    void spawn(float distance);
    // Bow spray: moves the particles and spawns pairs `forward` ahead of the
    // emitter, `width` apart.
    void advance_at(float forward, float width);

    // ---- Fields ----
    mat4 emitter;           // the emitter's world transform (owner)
    vec3 previous_offset;
    vec3 offset;            // emitter relative to the frame (drift: the target centre)
    uint8_t underwater = 0, trail = 0, burst = 0, splash = 0, flame = 0, spray = 0;
    int32_t count = 0;
    int32_t per_step_count = 25;
    float fall_speed = 0;
    float spread = 1.0f;
    float size = 0.2f;
    float heat = 0;
    float speed = 300.0f;
    int32_t interval = 100;    // ms
    int32_t next_spawn = 0;    // tick, ms
    uint8_t firing = 0;
    uint8_t spawned = 0;
    int32_t state[max_points] = {};
    vec3 velocity[max_points];
    vec3 position[max_points];
    // The drift cloud's water motion (m/s): the weather's current plus the
    // water's own motion at the camera, set by the scene before drift.
    float current_x = 0, current_z = 0;
    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::texture* textures[4] = {};
};

// A new sprinkle with the defaults, owned, without a parent; plat::e_fail
// (and null) when it cannot be made.
plat::result create_sprinkle(sprinkle** out);
