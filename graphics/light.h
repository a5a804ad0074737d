#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"
#include "platform/result.h"

// A frame that owns one fixed-function light of the drawing device. The
// light sits at the frame's world position and shines along its z axis; it
// is switched on while the frame is enabled and the eye lies within its
// range. Device light indices come from a pool of 1000, one a light.

constexpr uint32_t light_pool_size = 1000;
// What light_pool_take answers when every index is in use: a light holding
// it has no device light and never touches the device.
constexpr uint32_t light_pool_none = light_pool_size;

// One byte an index, 1 = in use.
extern uint8_t light_pool[light_pool_size];

// The lowest free index, marked in use; light_pool_none when all are taken.
uint32_t light_pool_take();
// Marks an index free; anything outside 0..999 is ignored.
void light_pool_free(uint32_t index);
// Marks every index free (scene start-up).
void light_pool_reset();

class light : public frame {
public:
    // A white point light of range 2000 (set_range (1000, 2)) with the next
    // free device index.
    light();
    ~light() override;

    // Releases the children, switches the device light off and gives the
    // index back; the light keeps no index afterwards.
    void release() override;
    // The distance test, then the device light on while enabled and in range.
    void render() override;
    // The world transform, then the device light's position (world
    // position) and direction (world z axis) with the current colours and
    // range.
    void update_transform() override;

    // Diffuse = (r, g, b); specular and ambient = half of it.
    void set_color(float r, float g, float b);
    void set_diffuse(float r, float g, float b);
    void set_specular(float r, float g, float b);
    void set_ambient(float r, float g, float b);
    // Range = range x factor; constant attenuation 1, linear 10 / range (the
    // range before the factor).
    void set_range(float range, float factor);

    bool has_device_light() const { return device_index < light_pool_size; }

    // Only the colour channels are set; each alpha stays 0. Changes reach
    // the device at the next update_transform.
    gfx::light record;
    uint32_t device_index = light_pool_none;
};

// Makes a light, owned by and attached to parent when one is given.
// plat::ok, or plat::e_fail when allocation fails (*out is then null).
plat::result create_light(frame* parent, light** out);
