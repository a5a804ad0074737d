// Lights without a device: defaults, colours, range and the index pool.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/d3d_app.h"
#include "graphics/light.h"
#include "graphics/release_frame.h"

namespace {

class LightPool : public ::testing::Test {
protected:
    void SetUp() override { light_pool_reset(); }
    void TearDown() override { light_pool_reset(); }
};

}  // namespace

TEST_F(LightPool, DefaultsAreAWhitePointLightOfRange2000) {
    light* l = nullptr;
    ASSERT_EQ(create_light(nullptr, &l), plat::ok);
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->owned);
    const gfx::light& r = l->record;
    EXPECT_EQ(r.type, gfx::light_point);
    EXPECT_EQ(r.diffuse.r, 1.0f);
    EXPECT_EQ(r.diffuse.g, 1.0f);
    EXPECT_EQ(r.diffuse.b, 1.0f);
    EXPECT_EQ(r.specular.g, 0.5f);
    EXPECT_EQ(r.ambient.b, 0.5f);
    EXPECT_EQ(r.diffuse.a, 0.0f);
    EXPECT_EQ(r.specular.a, 0.0f);
    EXPECT_EQ(r.ambient.a, 0.0f);
    EXPECT_EQ(r.range, 2000.0f);
    EXPECT_EQ(r.attenuation0, 1.0f);
    EXPECT_FLOAT_EQ(r.attenuation1, 0.01f);
    EXPECT_EQ(r.attenuation2, 0.0f);
    EXPECT_EQ(r.falloff, 0.0f);
    EXPECT_EQ(r.theta, 0.0f);
    EXPECT_EQ(r.phi, 0.0f);
    EXPECT_EQ(l->device_index, 0u);
    delete l;
}

TEST_F(LightPool, ColoursAndRangeKeepAlphaZero) {
    light l;
    l.set_color(0.8f, 0.4f, 0.2f);
    EXPECT_EQ(l.record.diffuse.r, 0.8f);
    EXPECT_EQ(l.record.specular.r, 0.4f);
    EXPECT_EQ(l.record.ambient.b, 0.1f);
    l.set_diffuse(0.1f, 0.2f, 0.3f);
    l.set_specular(0.4f, 0.5f, 0.6f);
    l.set_ambient(0.7f, 0.8f, 0.9f);
    EXPECT_EQ(l.record.diffuse.b, 0.3f);
    EXPECT_EQ(l.record.specular.g, 0.5f);
    EXPECT_EQ(l.record.ambient.r, 0.7f);
    EXPECT_EQ(l.record.diffuse.a + l.record.specular.a + l.record.ambient.a, 0.0f);
    // The factor widens the range; the attenuation follows the range before it.
    l.set_range(5000.0f, 2.0f);
    EXPECT_EQ(l.record.range, 10000.0f);
    EXPECT_FLOAT_EQ(l.record.attenuation1, 0.002f);
    EXPECT_EQ(l.record.attenuation0, 1.0f);
}

TEST_F(LightPool, WithAParentTheLightIsAnOwnedChild) {
    frame parent;
    light* l = nullptr;
    ASSERT_EQ(create_light(&parent, &l), plat::ok);
    EXPECT_TRUE(l->owned);
    EXPECT_EQ(l->parent, &parent);
    ASSERT_EQ(parent.child_count, 1);
    parent.set_position(1, 2, 3);
    EXPECT_EQ(l->record.position, (vec3{1, 2, 3}));
    parent.release();  // deletes the light and gives its index back
    EXPECT_EQ(light_pool[0], 0);
}

TEST_F(LightPool, IndicesAreTheLowestFreeAndAnExhaustedPoolGivesNone) {
    std::vector<light*> lights;
    for (uint32_t i = 0; i < light_pool_size; ++i) {
        light* l = nullptr;
        ASSERT_EQ(create_light(nullptr, &l), plat::ok);
        ASSERT_EQ(l->device_index, i);
        lights.push_back(l);
    }
    // The 1001st live light has no device light; releasing it leaves the
    // pool as it was (index 1000 is no index).
    light* extra = nullptr;
    ASSERT_EQ(create_light(nullptr, &extra), plat::ok);
    EXPECT_EQ(extra->device_index, light_pool_none);
    EXPECT_FALSE(extra->has_device_light());
    delete extra;
    for (uint32_t i = 0; i < light_pool_size; ++i)
        ASSERT_EQ(light_pool[i], 1) << i;

    // A freed index is the next one handed out.
    release_frame(&lights[417]);
    light* again = nullptr;
    create_light(nullptr, &again);
    EXPECT_EQ(again->device_index, 417u);
    lights[417] = again;
    for (light*& l : lights)
        release_frame(&l);
    for (uint32_t i = 0; i < light_pool_size; ++i)
        ASSERT_EQ(light_pool[i], 0) << i;

    // Out-of-range frees are ignored; reset empties the pool.
    light_pool_take();
    light_pool_free(light_pool_none);
    light_pool_free(123456);
    EXPECT_EQ(light_pool[0], 1);
    light_pool_reset();
    EXPECT_EQ(light_pool[0], 0);
}

TEST_F(LightPool, AReleasedLightGivesItsIndexBackOnlyOnce) {
    light* a = nullptr;
    create_light(nullptr, &a);
    const uint32_t index = a->device_index;
    a->release();  // the index is free again...
    EXPECT_EQ(light_pool[index], 0);
    light* b = nullptr;
    create_light(nullptr, &b);
    EXPECT_EQ(b->device_index, index);  // ...and another light takes it
    delete a;  // the destructor's release must not free b's index
    EXPECT_EQ(light_pool[index], 1);
    light* c = nullptr;
    create_light(nullptr, &c);
    EXPECT_NE(c->device_index, index);
    delete b;
    delete c;
}
