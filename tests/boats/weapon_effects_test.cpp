// The weapons' effects with the program's drawing device: the Gun's smoke
// trail, its splash and how it cools, the Flamer's flame particles meeting
// water and ground, real frames of the impact, and the land's list emptied
// at release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "boats/weapon.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "tests/boats/motion_fixture.h"
#include "tests/graphics/program_device.h"
#include "world/smoke.h"
#include "world/sprinkle.h"

using boat_motion_test::boat_motion_fixture;

namespace {

constexpr float pi = 3.14159265358979f;

// The starter Launch with its Gun, and the Flamer, in a copy of the program
// folder; a land that lists the registered frames and moves them each
// frame; the program's device at 160 x 120.
class WeaponEffects : public boat_motion_fixture {
protected:
    static constexpr int width = 160, height = 120;
    void SetUp() override {
        boat_motion_fixture::SetUp();
        namespace fs = std::filesystem;
        const fs::path run = QX_RUNTIME_DIR;
        fs::create_directories("weapons");
        for (const char* d : {"boats/Launch", "weapons/Gun", "weapons/Flamer", "models"})
            fs::copy(run / d, d, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        saved_tick_ = last_tick_ms;
        saved_land_ = world_land;
        land_ = std::make_unique<land>();
        world_land = land_.get();
        ASSERT_TRUE(gfx_test::open_program_device("weapons", width, height));
        for (int i = 0; i < 3; ++i) {
            saved_daylight_[i] = daylight_color[i];
            daylight_color[i] = 1.0f;
        }
        saved_sky_ = sky_light_color;
        sky_light_color = 0xFFFFFFFFu;
        saved_night_ = sun_below_horizon;
        sun_below_horizon = false;
        options.lights_always_on = 0;
        camera_above_water = 1;
    }
    void TearDown() override {
        b.reset();
        w.reset();
        delete owner;
        owner = nullptr;
        // The land's fires hold textures of the device.
        world_land = saved_land_;
        land_.reset();
        gfx_test::close_program_device();
        for (int i = 0; i < 3; ++i)
            daylight_color[i] = saved_daylight_[i];
        sky_light_color = saved_sky_;
        sun_below_horizon = saved_night_;
        last_tick_ms = saved_tick_;
        boat_motion_fixture::TearDown();
    }
    bool registered(const frame* f) const {
        for (int32_t i = 0; i < land_->registered_count; ++i)
            if (land_->registered_objects[i] == f)
                return f != nullptr;
        return false;
    }
    // One frame of 20 ms as the program runs it: the clock, the land moves
    // its frames, then the boat (with its stations) or the lone weapon.
    void run_frame() {
        now_ += 20;
        update_clock_at(now_);
        land_->animate_objects();
        if (b)
            b->update();
        if (w)
            w->step();
    }
    // The trail's puffs that are laid (not parked out of sight), in the world.
    static std::vector<vec3> puffs(sprinkle& s) {
        std::vector<vec3> out;
        const auto* v = reinterpret_cast<const sprinkle::point_vertex*>(s.vertex_buffer->data());
        const vec3 at = s.world_position();
        for (int i = 0; i < std::min(s.count, sprinkle::max_points); ++i)
            if (v[i].y > -500.0f)
                out.push_back({v[i].x + at.x, v[i].y + at.y, v[i].z + at.z});
        return out;
    }
    // A frame of the boat's extras (or of one frame) seen from the camera,
    // on black; the pixels that are not black.
    int lit_pixels_of_extras(frame* alone = nullptr) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_fogenable, 0);
        main_camera.set_view_for_pass(view_pass_normal);
        if (alone)
            alone->render();
        else
            b->render_extras(1);
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        int lit = 0;
        for (uint32_t c : px)
            lit += (c & 0x00FFFFFFu) != 0;
        return lit;
    }
    void look_at_point(const vec3& p, float back, float up) {
        main_camera.set_position(p.x, p.y + up, p.z - back);
        main_camera.set_orientation(0.0f, std::atan2(up, back), 0.0f);
        main_camera.update_transform();
        eye_position = main_camera.world_position();
    }

    std::unique_ptr<weapon> w;
    frame* owner = nullptr;
    uint32_t now_ = 100000;
    uint32_t saved_tick_ = 0;
    land* saved_land_ = nullptr;
    std::unique_ptr<land> land_;
    float saved_daylight_[3] = {};
    uint32_t saved_sky_ = 0;
    bool saved_night_ = false;
};

// The Launch fires its Gun ahead: the shell lays a smoke trail behind it,
// splashes into the sea, and the splash shows and cools until the shell is
// back in the barrel.
TEST_F(WeaponEffects, GunShellTrailsSmokeAndSplashes) {
    b = std::make_unique<boat>();
    ASSERT_TRUE(b->load("Launch", false));
    ASSERT_EQ(b->store_count, 1);
    weapon* g = b->stations[0];
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->trail, nullptr);
    ASSERT_NE(g->impact, nullptr);
    ASSERT_NE(g->trail->vertex_buffer, nullptr);
    ASSERT_NE(g->impact->vertex_buffer, nullptr);
    EXPECT_NE(g->trail->textures[0], nullptr);  // "smoke.bmp"
    for (frame* f : {static_cast<frame*>(g->base), static_cast<frame*>(g->trail), static_cast<frame*>(g->impact)})
        EXPECT_TRUE(registered(f));
    // Every puff waits out of sight until the first shot.
    EXPECT_TRUE(puffs(*g->trail).empty());

    for (int i = 0; i < 10; ++i)
        run_frame();
    b->current_station = 1;
    g->target_pitch = g->barrel_pitch = 0.05f;
    run_frame();
    b->fire_station();
    ASSERT_EQ(g->launched, 1);
    const vec3 muzzle = g->shell->world_position();
    for (int i = 0; i < 25; ++i)
        run_frame();
    ASSERT_EQ(g->impact_shown, 0);
    // 25 steps of 5 puffs: a trail from the muzzle to just behind the shell.
    const vec3 shell = g->shell->world_position();
    ASSERT_GT(shell.z - muzzle.z, 100.0f);
    const std::vector<vec3> laid = puffs(*g->trail);
    EXPECT_GE(laid.size(), 100u);
    float nearest = 1e9f;
    for (const vec3& p : laid) {
        EXPECT_LT(p.z, shell.z);
        EXPECT_GT(p.z, muzzle.z - 10.0f);
        EXPECT_LT(std::fabs(p.x - shell.x), 3.0f);
        nearest = std::min(nearest, vec3_length(shell - p));
    }
    EXPECT_LT(nearest, g->speed * sim_step + 3.0f);

    // A frame of the flight: the shell and its trail are drawn.
    look_at_point(shell, 60.0f, 5.0f);
    EXPECT_GT(lit_pixels_of_extras(), 20);

    for (int i = 0; i < 1000 && !g->impact_shown; ++i)
        run_frame();
    ASSERT_EQ(g->impact_shown, 1);
    EXPECT_EQ(g->splashed, 1);
    // The splash starts where the shell met the sea; the trail is parked.
    EXPECT_EQ(g->impact->splash, 1);
    EXPECT_EQ(g->impact->burst, 0);
    EXPECT_EQ(g->impact->heat, 768.0f);
    EXPECT_NEAR(g->impact->world_position().y, 0.0f, 0.5f);
    EXPECT_NEAR(g->impact->world_position().z, g->impact_point.z, 1e-3f);
    EXPECT_TRUE(puffs(*g->trail).empty());

    // A few frames on, seen from 80 m off, the splash whitens the black
    // frame around the impact.
    const vec3 at = g->impact_point;
    for (int i = 0; i < 10; ++i)
        run_frame();
    look_at_point(at, 80.0f, 10.0f);
    const int splash_pixels = lit_pixels_of_extras();
    std::printf("[ Gun ] splash pixels: %d\n", splash_pixels);
    EXPECT_GT(splash_pixels, 50);

    // It cools each frame until under 5; then the shell is back.
    float heat = g->impact->heat;
    int frames = 0;
    while (g->impact_shown && frames < 1000) {
        run_frame();
        ++frames;
        if (g->impact_shown) {
            EXPECT_LT(g->impact->heat, heat);
            heat = g->impact->heat;
        }
    }
    EXPECT_EQ(g->impact_shown, 0);
    EXPECT_LT(g->impact->heat, 5.0f);
    EXPECT_GT(frames, 50);
    EXPECT_EQ(g->launched, 0);
    EXPECT_EQ(g->shell->parent, g->barrel);
    // Nothing of the weapon shows any more.
    EXPECT_EQ(lit_pixels_of_extras(), 0);

    // Release: the boat and its weapon leave nothing in the land's list.
    b.reset();
    EXPECT_EQ(land_->registered_count, 0);
}

// A shell that ends on dry ground bursts instead of splashing and leaves a
// fire on the land.
TEST_F(WeaponEffects, GunShellOnTheGroundBursts) {
    land_->reset_tiles();  // the group frames a fire is laid under
    sea_.water = -50.0f;   // a dry bed at 0, the sea far below
    sea_.ground = 0.0f;
    w = std::make_unique<weapon>();
    ASSERT_EQ(create_frame(nullptr, &owner), plat::ok);
    owner->set_position(0.0f, 2.0f, 0.0f);
    plat::copy_bounded(w->name, "Gun");
    ASSERT_TRUE(w->load(owner));
    w->target_pitch = w->barrel_pitch = 0.02f;
    run_frame();
    w->fire(0.0f);
    for (int i = 0; i < 1000 && !w->impact_shown; ++i) {
        run_frame();
        if (w->shell && !w->shell->parent)
            ASSERT_TRUE(registered(w->shell));
    }
    ASSERT_EQ(w->impact_shown, 1);
    EXPECT_EQ(w->hit_ground, 1);
    EXPECT_EQ(w->splashed, 0);
    EXPECT_EQ(w->impact->burst, 1);
    EXPECT_EQ(w->impact->splash, 0);
    EXPECT_NEAR(w->impact->world_position().z, w->impact_point.z, 1e-3f);
    // The fire: a smoke in fire mode under the cell's group frame, where
    // the shell came down.
    frame* group = land_->group_frame(true, 0, 0);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->child_count, 1);
    auto* fire = dynamic_cast<smoke*>(group->children[0]);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->fire, 1);
    EXPECT_FLOAT_EQ(fire->rise, 25.0f);
    EXPECT_NEAR(fire->world_position().z, w->impact_point.z, 1e-2f);
    // The burst glows around the impact.
    for (int i = 0; i < 10; ++i)
        run_frame();
    look_at_point(w->impact_point, 80.0f, 10.0f);
    const int burst_pixels = lit_pixels_of_extras(w->impact);
    std::printf("[ Gun ] burst pixels: %d\n", burst_pixels);
    EXPECT_GT(burst_pixels, 20);
}

// The Flamer's flame leaves the muzzle along the barrel; its particles fall
// and float on the water, or lie on dry ground, at their surface.
TEST_F(WeaponEffects, FlamerParticlesFloatOrLie) {
    struct row {
        const char* what;
        float water, ground;
        int32_t state;
        float surface;
    };
    for (const row& r : {row{"water", 0.0f, -100.0f, 1, 0.0f}, row{"ground", -100.0f, 0.0f, 2, 0.0f}}) {
        SCOPED_TRACE(r.what);
        sea_.water = r.water;
        sea_.ground = r.ground;
        w = std::make_unique<weapon>();
        ASSERT_EQ(create_frame(nullptr, &owner), plat::ok);
        owner->set_position(0.0f, 2.0f, 0.0f);
        plat::copy_bounded(w->name, "Flamer");
        ASSERT_TRUE(w->load(owner));
        ASSERT_EQ(w->flame_weapon, 1);
        sprinkle* f = w->trail;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->flame, 1);
        ASSERT_NE(f->vertex_buffer, nullptr);
        EXPECT_NE(f->textures[0], nullptr);  // the folder's "flame.bmp"
        EXPECT_EQ(land_->registered_count, 3);
        EXPECT_TRUE(registered(f) && registered(w->impact) && registered(w->base));

        run_frame();
        w->fire(0.0f);
        ASSERT_EQ(w->flaming, 1);
        for (int i = 0; i < 15; ++i)
            run_frame();
        // Particles spawned at the muzzle fly out along the barrel (+z).
        ASSERT_GT(f->count, 3);
        EXPECT_LE(f->count, sprinkle::max_flames);
        const vec3 muzzle = vec3_transform_coord(w->muzzle_offset, w->barrel->world);
        const vec3 origin = f->world_position();
        EXPECT_LT(vec3_length(origin + f->position[0] - muzzle), 1.0f);
        EXPECT_GT(origin.z + f->position[f->count - 1].z, muzzle.z + 3.0f);
        EXPECT_EQ(f->state[f->count - 1], 0);

        // A frame of the flame, seen from behind the weapon.
        look_at_point(muzzle, 10.0f, 2.0f);
        const int flame_pixels = lit_pixels_of_extras(f);
        std::printf("[ Flamer ] flame pixels: %d\n", flame_pixels);
        EXPECT_GT(flame_pixels, 20);

        // The first particles come down within a second.
        for (int i = 0; i < 45; ++i)
            run_frame();
        ASSERT_EQ(w->flaming, 1);
        int landed = 0;
        for (int i = 0; i < f->count; ++i) {
            if (f->state[i] == 0)
                continue;
            EXPECT_EQ(f->state[i], r.state) << i;
            EXPECT_NEAR(f->world_position().y + f->position[i].y, r.surface, 1e-3f) << i;
            ++landed;
        }
        EXPECT_GT(landed, 0);
        // Flaming ends at the time limit: the particles are gone.
        for (int i = 0; i < 200 && w->flaming; ++i)
            run_frame();
        EXPECT_EQ(w->flaming, 0);
        EXPECT_EQ(f->count, 0);

        w->release();
        EXPECT_EQ(land_->registered_count, 0);
        EXPECT_EQ(w->trail, nullptr);
        EXPECT_EQ(w->impact, nullptr);
        w.reset();
        delete owner;
        owner = nullptr;
    }
}

// The Flamer aimed at a boat close ahead: its particles stick where they
// hit (state 3), every tenth hit bursts and sets the boat alight.
TEST_F(WeaponEffects, FlamerSetsABoatAlight) {
    b = std::make_unique<boat>();
    ASSERT_TRUE(b->load("Launch", false));
    w = std::make_unique<weapon>();
    ASSERT_EQ(create_frame(nullptr, &owner), plat::ok);
    owner->set_position(0.0f, 2.0f, -20.0f);
    plat::copy_bounded(w->name, "Flamer");
    ASSERT_TRUE(w->load(owner));
    // The Launch 6 m past the muzzle is the only boat of the scene.
    const vec3 muzzle = vec3_transform_coord(w->muzzle_offset, w->barrel->world);
    b->body_frame->set_position(muzzle.x, 0.0f, muzzle.z + 6.0f);
    ASSERT_GT(2.0f * b->body_frame->world_radius, 7.0f);
    const int32_t saved_count = scene.boat_count;
    boat* const saved_first = scene.boats[0];
    scene.boat_count = 1;
    scene.boats[0] = b.get();
    last_hit = nullptr;

    sprinkle* f = w->trail;
    run_frame();
    w->fire(0.0f);
    int stuck = 0;
    for (int i = 0; i < 60 && !w->impact_shown; ++i) {
        w->fire(0.0f);  // the trigger held
        run_frame();
        stuck = 0;
        for (int k = 0; k < f->count; ++k)
            stuck += f->state[k] == 3;
    }
    scene.boat_count = saved_count;
    scene.boats[0] = saved_first;
    ASSERT_EQ(w->impact_shown, 1);
    EXPECT_GE(stuck, 10);
    EXPECT_EQ(w->hit_counter, 0);
    EXPECT_GT(b->damage_points, 0);
    for (int k = 0; k < f->count; ++k)
        if (f->state[k] == 3)
            EXPECT_LT(f->velocity[k].y, 16.0f);  // the sprite frame count
    // The burst at the tenth hit, and a fire burning on the boat's hull.
    EXPECT_EQ(w->impact->burst, 1);
    EXPECT_NEAR(vec3_length(w->impact->world_position() - w->impact_point), 0.0f, 1e-3f);
    ASSERT_NE(b->hull_mesh, nullptr);
    bool burning = false;
    for (int32_t k = 0; k < b->hull_mesh->child_count; ++k)
        if (auto* s = dynamic_cast<smoke*>(b->hull_mesh->children[k]))
            burning = burning || s->fire == 1;
    EXPECT_TRUE(burning);
    last_hit = nullptr;
}

}  // namespace
