#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"
#include "platform/result.h"

// A column of rising, growing, fading puffs: a boat's funnel smoke, a
// burning scenery object's smoke, the fire a weapon leaves where it hits.
// The owner attaches it to a parent and places it; it then runs by itself
// through animate and draws camera-facing quads from memory. In fire mode it
// burns for a limited time in fire colours and then asks its parent to
// remove it.
class smoke : public frame {
public:
    static constexpr int max_puffs = 64;
    static constexpr uint32_t fvf = gfx::fvf_xyz | gfx::fvf_diffuse | gfx::fvf_tex1;

    struct vertex {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    struct puff {
        float half_side = 0;
        float age = 0;           // s
        float life_interval = 0; // the interval when it was born
        vec3 position;           // relative to the frame's world position
    };

    smoke();
    ~smoke() override;

    void release() override;
    // Draws the puffs (not in boat pass 1, nor outside the view).
    void render() override;
    // Moves the puffs, makes a new one when due, then the base animation.
    void animate() override;

    // Stores the colour truncated to integers.
    void set_color(float r, float g, float b);
    // Resets the puffs and loads the texture (kind 2); the owner sets the
    // fields first. Always true.
    bool init(const char* texture_name);
    // The puffs' life: max(1, min(life interval x count, count)) seconds.
    float life_of(const puff& p) const;

    // ---- Fields ----
    uint8_t fire = 0;
    int32_t color[3] = {127, 127, 127};
    int32_t count = 25;
    float interval = 0.2f;   // s between puffs
    float burned = 0;
    float timer = 0;
    float burn_rate = 0;
    float size = 2.0f;
    float growth = 0.5f;
    float rise = 10.0f;
    puff puffs[max_puffs];
    gfx::texture* texture = nullptr;
    vertex quad[6] = {};
    vec3 last_position;      // the frame's world position at the last update
};

// A new smoke with the defaults, a child of parent when one is given, owned;
// plat::e_fail (and null) when it cannot be made.
plat::result create_smoke(frame* parent, smoke** out);
