/*
 * Keeps the device light index pool and the light frame, which holds a gfx::light record in step
 * with its world transform. The constructor takes an index; update_transform sends position,
 * direction and the record to the device; render switches the light on or off from the distance
 * test's camera_distance; release switches it off and gives the index back. Without a device, or
 * without an index, only the record changes.
 */
#include "graphics/light.h"

#include <cstring>
#include <new>

#include "core/log.h"
#include "graphics/d3d_app.h"

uint8_t light_pool[light_pool_size];

uint32_t light_pool_take() {
    // Linear scan, so the lowest free index always wins.
    for (uint32_t i = 0; i < light_pool_size; ++i) {
        if (!light_pool[i]) {
            light_pool[i] = 1;
            return i;
        }
    }
    return light_pool_none;
}

void light_pool_free(uint32_t index) {
    if (index < light_pool_size)
        light_pool[index] = 0;
}

void light_pool_reset() { std::memset(light_pool, 0, sizeof light_pool); }

light::light() {
    record = gfx::light{};
    record.direction = {0, 0, 0};
    record.type = gfx::light_point;
    set_color(1.0f, 1.0f, 1.0f);
    // Range 2000 and linear attenuation 10 / 1000 = 0.01.
    set_range(1000.0f, 2.0f);
    record.attenuation2 = 0.0f;
    // When the pool is full this is light_pool_none and the light never reaches the device.
    device_index = light_pool_take();
}

// Switches the device light off and frees the index before frame's destructor runs.
light::~light() { light::release(); }

plat::result create_light(frame* parent, light** out) {
    // owned_alone is false, so a light made without a parent is not marked owned.
    return make_frame(parent, out, false);
}

void light::set_color(float r, float g, float b) {
    set_diffuse(r, g, b);
    set_specular(r * 0.5f, g * 0.5f, b * 0.5f);
    set_ambient(r * 0.5f, g * 0.5f, b * 0.5f);
}

void light::set_diffuse(float r, float g, float b) {
    record.diffuse.r = r;
    record.diffuse.g = g;
    record.diffuse.b = b;
}

void light::set_specular(float r, float g, float b) {
    record.specular.r = r;
    record.specular.g = g;
    record.specular.b = b;
}

void light::set_ambient(float r, float g, float b) {
    record.ambient.r = r;
    record.ambient.g = g;
    record.ambient.b = b;
}

void light::set_range(float range, float factor) {
    record.range = range * factor;
    record.attenuation0 = 1.0f;
    // For set_range(500, 3), the range is 1500 and the linear term is 0.02.
    record.attenuation1 = 10.0f / range;
}

void light::update_transform() {
    frame::update_transform();
    record.position = world_position();
    // Row 3 is the world z axis; under scale its length is the z scale, not 1.
    record.direction = {world.m[2][0], world.m[2][1], world.m[2][2]};
    if (d3d_device && has_device_light())
        check_hresult(d3d_device->set_light(device_index, record), "light", __LINE__);
}

void light::render() {
    frame::render();
    if (d3d_device && has_device_light()) {
        // camera_distance comes from the distance test in frame::render; with range 2000 and the
        // eye 2500 away, the light goes off.
        bool on = enabled && record.range > camera_distance;
        check_hresult(d3d_device->light_enable(device_index, on), "light", __LINE__);
    }
}

void light::release() {
    frame::release();
    if (!has_device_light())
        return;
    if (d3d_device)
        check_hresult(d3d_device->light_enable(device_index, false), "light", __LINE__);
    // The index goes back once: a second release (the destructor after an
    // explicit release) must not free an index another light took since.
    light_pool_free(device_index);
    device_index = light_pool_none;
}
