// The scene's drawing orders and texture passes, read from the device's call
// trace: small probe frames stand in the places of the sky, the glares, the
// glow cap, the object trees, the plant and rock fields, an animal, the
// boats' models and the camera's children, and log their name (and the
// boat drawing pass) as they are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "app/world_state.h"
#include "boats/animal.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "platform/gfx.h"
#include "scene/scene.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/world/sky_fixture.h"
#include "world/scene_textures.h"
#include "world/wake.h"

namespace {

// Records its own draw in the device trace and then draws as a plain frame. The note is written
// before frame::render, so it comes ahead of any notes from the probe's children. Hull probes
// always add the boat drawing pass, even pass 0, which is why reflection and under-water orders
// read "hull A p0". Other probes add it only when the pass is nonzero.
class probe : public frame {
public:
    // The label is the name that sequence() strips "probe " back down to.
    explicit probe(const char* n) : label(n) {}
    void render() override {
        if (d3d_device && d3d_device->tracing()) {
            std::string line = "probe " + label;
            // rfind with position 0 is a prefix test: true only for labels that start with "hull".
            if (boat_draw_pass != 0 || label.rfind("hull", 0) == 0)
                line += " p" + std::to_string(boat_draw_pass);
            d3d_device->trace_note(line.c_str());
        }
        frame::render();
    }
    std::string label;
};

// An animal that loads without a file and does nothing on update or sound. Its body probe then
// stays where the fixture put it across frames.
class still_animal : public animal {
public:
    bool load(const char*) override { return true; }
    void update() override {}
    void update_sound() override {}
};

// The states every pass must leave as set_render_states left them.
constexpr uint32_t checked_states[] = {gfx::rs_zenable,   gfx::rs_alphablendenable, gfx::rs_srcblend,
                                       gfx::rs_destblend, gfx::rs_alphatestenable,  gfx::rs_lighting,
                                       gfx::rs_cullmode,  gfx::rs_zwriteenable,     gfx::rs_fogenable,
                                       gfx::rs_clipplaneenable};

// Each test renders into a small program device with the trace attached. It then compares the
// filtered trace with an expected order and checks that the render states came back to their
// defaults.
class ScenePasses : public camera_test::CameraWorld {
protected:
    static constexpr int width = 64, height = 48;
    // Filled by the device once set_trace points at it. Tests clear it before the call they
    // examine.
    std::vector<std::string> trace;
    probe p_sky{"sky"}, p_glare1{"glare1"}, p_glare2{"glare2"}, p_glow{"glow"}, p_tree{"tree"},
        p_tree2{"tree2"}, p_rocks{"rocks"}, p_plants{"plants"}, p_animal{"animal"}, p_camera{"camera"},
        p_hull_a{"hull A"}, p_hull_b{"hull B"}, p_sun{"sun"};
    // Parent frame for the camera in cabin cases. camera_in_cabin attaches the camera to it, and
    // MapAndRadarViews does the same.
    frame eye;
    option_set saved_options;
    // The sun-ray test moves scene.offset_x and offset_z, so both are copied here and written back
    // in TearDown.
    float saved_offset_x[scene_offset_slots] = {}, saved_offset_z[scene_offset_slots] = {};

    void SetUp() override {
        CameraWorld::SetUp();
        sky_test::reset_weather();
        saved_options = options;
        std::copy(std::begin(scene.offset_x), std::end(scene.offset_x), saved_offset_x);
        std::copy(std::begin(scene.offset_z), std::end(scene.offset_z), saved_offset_z);
        options.sync_reflections = 1;
        ASSERT_TRUE(gfx_test::open_program_device("passes", width, height));
        scene.connect_world();
        // With sea level 2 the surface clip plane appears in the trace as "clip 0 0 1 0 -2" above
        // water and as "clip 0 0 -1 0 2" in its flipped form.
        scene.sea.sea_level = 2.0f;
        scene.sky.init();
        scene.initialized = true;
        // Render targets are made only after the program device is open. The reflection,
        // refraction, wake and map passes need them.
        create_render_targets();
        scene.sky.add_child(&p_sky);
        scene.sky.sun_glare.add_child(&p_glare1);
        scene.sky.underwater_shine.add_child(&p_glare2);
        scene.sky.glow_cap.add_child(&p_glow);
        scene.rocks.add_child(&p_rocks);
        scene.plants.add_child(&p_plants);
        main_camera.add_child(&p_camera);
        // The tree probe stands for the object tree and tree2 for the light tree. The orders show
        // where each is drawn relative to the sea.
        scenery_object_root = &p_tree;
        scenery_light_root = &p_tree2;
        // The scene holds the animal through scene.animals, and delete_animals frees it in
        // TearDown. Its body is the fixture's probe.
        still_animal* a = new still_animal;
        a->body = &p_animal;
        scene.animals[0] = a;
        scene.animal_count = 1;
        // The camera starts 10 units above the sea level of 2. A ground height of -10 puts the
        // bottom in reach; DrawingOrders uses -1000 when it wants no bottom.
        main_camera.set_position(0.0f, 12.0f, 0.0f);
        main_camera.ground_height = -10.0f;
        // Tracing starts last, so none of the set-up calls show up in a test's trace.
        d3d_device->set_trace(&trace);
    }
    // Tracing is switched off first, so nothing the release calls do is written into the member
    // vector.
    void TearDown() override {
        if (d3d_device)
            d3d_device->set_trace(nullptr);
        remove_boats();
        // The animal does not own the fixture's probe as its body.
        if (scene.animal_count > 0 && scene.animals[0])
            scene.animals[0]->body = nullptr;
        scene.delete_animals();
        scenery_object_root = scenery_light_root = nullptr;
        // The probes are fixture members hung under long-lived scene objects, so each is detached
        // before the fixture goes away. The hull probes are unhooked in remove_boats instead.
        for (probe* p : {&p_sky, &p_sun, &p_glare1, &p_glare2, &p_glow, &p_rocks, &p_plants, &p_camera})
            p->detach();
        main_camera.detach();
        scene.sky.release();
        scene.initialized = false;
        release_render_targets();
        gfx_test::close_program_device();
        world_sea = nullptr;
        world_land = nullptr;
        options = saved_options;
        // Shared scene state a test may have changed: sun-ray offsets and centre, and the
        // reflection and refraction timers.
        std::copy(std::begin(saved_offset_x), std::end(saved_offset_x), scene.offset_x);
        std::copy(std::begin(saved_offset_z), std::end(saved_offset_z), scene.offset_z);
        scene.ray_centre_x = scene.ray_centre_z = 0.0f;
        scene.next_reflection_ms = scene.next_refraction_ms = 0;
        sky_test::reset_weather();
        CameraWorld::TearDown();
    }

    // Boats A and B (B the own boat when asked), their models the probes.
    void add_boats(bool own) {
        boat* a = new boat;
        boat* b = new boat;
        a->model_frame = &p_hull_a;
        b->model_frame = &p_hull_b;
        scene.boats[0] = a;
        scene.boats[1] = b;
        scene.boat_count = 2;
        scene.own_boat = own ? b : nullptr;
    }
    // model_frame is cleared before each delete because the model is a fixture probe, not the
    // boat's own frame.
    void remove_boats() {
        for (int i = 0; i < scene.boat_count; ++i) {
            scene.boats[i]->model_frame = nullptr;
            delete scene.boats[i];
            scene.boats[i] = nullptr;
        }
        scene.boat_count = 0;
        scene.own_boat = nullptr;
    }
    // Keeps the current height and resets x and z to 0. With cabin true the camera goes under eye;
    // otherwise it is left detached.
    void camera_in_cabin(bool cabin) {
        const vec3 p = main_camera.world_position();
        main_camera.detach();
        if (cabin)
            eye.add_child(&main_camera);
        main_camera.set_position(0.0f, p.y, 0.0f);
        main_camera.update_transform();
    }
    // The test is strictly greater than sea level, so a height of exactly 2 counts as under water.
    // This matches CameraAtSeaLevelIsUnderWater. The height 0 used by the tests also gives 0.
    void camera_height(float y) {
        main_camera.set_position(0.0f, y, 0.0f);
        main_camera.update_transform();
        camera_above_water = y > scene.sea.sea_level ? 1 : 0;
        scene.sky.place_at(main_camera.world_position());
    }

    // The trace cut down to the probes, the land and sea markers, the
    // clears (full or depth only), the clip planes and the sun-ray shafts.
    std::vector<std::string> sequence() const {
        std::vector<std::string> out;
        for (const std::string& l : trace) {
            if (l.rfind("probe ", 0) == 0)
                out.push_back(l.substr(6));
            else if (l == "land" || l == "sea" || l == "land tiles 0" || l == "sea simple")
                out.push_back(l);
            else if (l.rfind("clear 3 ", 0) == 0)
                out.push_back("clear");
            else if (l.rfind("clear 2 ", 0) == 0)
                out.push_back("zclear");
            else if (l.rfind("clip ", 0) == 0)
                out.push_back(l);
            else if (l == "rs 152 1")
                out.push_back("clip on");
            else if (l == "rs 152 0")
                out.push_back("clip off");
            else if (l == "draw up 5 4" && (out.empty() || out.back() != "rays"))
                out.push_back("rays");
        }
        return out;
    }
    // Joins with ", " to match the expected strings in the tests.
    std::string joined() const {
        std::string s;
        for (const std::string& l : sequence())
            s += (s.empty() ? "" : ", ") + l;
        return s;
    }
    // Reads the checked states as the pass left them. It then resets the defaults with tracing
    // off, so the reset is not logged into the next comparison. set_render_states(true) plus three
    // explicit states gives the expected values. Afterwards the device holds the defaults, so each
    // DrawingOrders case starts from them.
    void expect_default_states(const char* what) {
        const uint32_t saved_cull = static_cast<uint32_t>(cull_mode);
        uint32_t after[std::size(checked_states)];
        for (size_t i = 0; i < std::size(checked_states); ++i)
            after[i] = d3d_device->get_render_state(checked_states[i]);
        d3d_device->set_trace(nullptr);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_zwriteenable, 1);
        d3d_device->set_render_state(gfx::rs_fogenable, 1);
        d3d_device->set_render_state(gfx::rs_clipplaneenable, 0);
        for (size_t i = 0; i < std::size(checked_states); ++i)
            EXPECT_EQ(after[i], d3d_device->get_render_state(checked_states[i]))
                << what << ": state " << checked_states[i];
        // The global cull_mode must still be counter-clockwise after the pass.
        EXPECT_EQ(saved_cull, static_cast<uint32_t>(gfx::cull_ccw)) << what;
        d3d_device->set_trace(&trace);
    }
};

// One row of DrawingOrders. above, cabin, bottom and sun_up choose the camera's place and the
// time. hide, glow, caustics and rays_option map onto options. clearness goes to
// weather_clearness. threshold is the translucency_threshold expected afterwards.
struct order_case {
    const char* name;
    bool above, cabin, hide, boats, own;
    bool glow, sun_up;
    float clearness;
    bool bottom, caustics, rays_option;
    float threshold;
    const char* expected;
};

// In the table the threshold is 0.05 exactly when hide differs from cabin, and -0.05 otherwise.
// Example: free view with hide gives 0.05, and cabin with hide gives -0.05. Above water, glow
// follows tree2 only with the glow option on and the sun up; otherwise it comes right after
// glare1. The cabin-with-hide rows draw the own boat B after a depth clear and clear depth again
// before the camera's children.
TEST_F(ScenePasses, DrawingOrders) {
    const order_case cases[] = {
        {"above free hide", true, false, true, true, false, true, true, 1.0f, true, true, true, 0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, tree, animal, hull A p1, hull B p1, sea, tree2, glow, hull A p2, hull B p2, "
         "camera"},
        {"above free show", true, false, false, true, false, true, true, 1.0f, true, true, true, -0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, tree, animal, hull A p1, hull B p1, sea, tree2, glow, hull A p2, hull B p2, "
         "camera"},
        {"above glow off", true, false, true, true, false, false, true, 1.0f, true, true, true, 0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, glow, tree, animal, hull A p1, hull B p1, sea, tree2, hull A p2, hull B p2, "
         "camera"},
        {"above glow on at night", true, false, true, true, false, true, false, 1.0f, true, true, true, 0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, glow, tree, animal, hull A p1, hull B p1, sea, tree2, hull A p2, hull B p2, "
         "camera"},
        {"above glow off at night", true, false, true, true, false, false, false, 1.0f, true, true, true, 0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, glow, tree, animal, hull A p1, hull B p1, sea, tree2, hull A p2, hull B p2, "
         "camera"},
        {"above clearness 0.5", true, false, true, false, false, true, true, 0.5f, true, true, true, 0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, tree, animal, sea, tree2, glow, camera"},
        {"above clearness 0.49", true, false, true, false, false, true, true, 0.49f, true, true, true, 0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, tree, animal, sea, tree2, glow, camera"},
        {"above cabin hide", true, true, true, true, true, true, true, 1.0f, true, true, true, -0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, tree, animal, hull A p1, sea, tree2, glow, hull A p2, zclear, hull B p1, "
         "hull B p2, zclear, camera"},
        {"above cabin wet", true, true, false, true, true, true, true, 1.0f, true, true, true, 0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, tree, animal, hull A p1, hull B p1, sea, tree2, glow, hull A p2, hull B p2, "
         "camera"},
        {"above own boat free view", true, false, true, true, true, true, true, 1.0f, true, true, true, 0.05f,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, "
         "sky, glare1, tree, animal, hull A p1, hull B p1, sea, tree2, glow, hull A p2, hull B p2, "
         "camera"},
        {"under free", false, false, true, true, false, true, true, 1.0f, true, true, true, 0.05f,
         "clear, land, sky, tree, sea, glare2, rocks, plants, animal, hull A p0, hull B p0, glow, tree2, rays, "
         "camera"},
        {"under free no bottom", false, false, false, true, false, true, true, 1.0f, false, true, true, -0.05f,
         "clear, land, sky, tree, sea, glare2, animal, hull A p0, hull B p0, glow, tree2, rays, camera"},
        {"under free rays off", false, false, true, false, false, true, true, 1.0f, true, true, false, 0.05f,
         "clear, land, sky, tree, sea, glare2, rocks, plants, animal, glow, tree2, camera"},
        {"under free no caustics", false, false, true, false, false, true, true, 1.0f, true, false, true, 0.05f,
         "clear, land, sky, tree, sea, glare2, rocks, plants, animal, glow, tree2, camera"},
        {"under free no caustics rays off", false, false, true, false, false, true, true, 1.0f, true, false, false,
         0.05f, "clear, land, sky, tree, sea, glare2, rocks, plants, animal, glow, tree2, camera"},
        {"under cabin hide", false, true, true, true, true, true, true, 1.0f, true, true, true, -0.05f,
         "clear, land, sky, tree, sea, glare2, rocks, plants, animal, rays, hull A p0, glow, tree2, zclear, "
         "hull B p1, hull B p2, zclear, camera"},
        {"under cabin wet", false, true, false, true, true, true, true, 1.0f, true, true, true, 0.05f,
         "clear, land, sky, tree, sea, glare2, rocks, plants, animal, rays, hull A p0, glow, tree2, hull B p1, "
         "hull B p2, camera"},
    };
    // Boats, camera parent and height are set up again for every case, so no case depends on the
    // one before it.
    for (const order_case& c : cases) {
        remove_boats();
        if (c.boats)
            add_boats(c.own);
        camera_in_cabin(c.cabin);
        camera_height(c.above ? 12.0f : 0.0f);
        options.hide_water_in_cabin = c.hide;
        options.atmospheric_glow = c.glow;
        options.see_sun_rays = c.rays_option;
        options.underwater_caustic = c.caustics;
        // Kept at 0 for every row so the fog option does not change the orders.
        options.see_objects_in_fog = 0;
        // -10 keeps the bottom in reach; -1000 gives the "no bottom" row, where rocks and plants
        // drop out.
        main_camera.ground_height = c.bottom ? -10.0f : -1000.0f;
        time_of_day = c.sun_up ? 12.0f : 0.0f;
        weather_clearness = c.clearness;
        trace.clear();
        scene.render();
        EXPECT_EQ(joined(), c.expected) << c.name;
        EXPECT_FLOAT_EQ(translucency_threshold, c.threshold) << c.name;
        EXPECT_EQ(sun_below_horizon, !c.sun_up) << c.name;
        // The frame must end with the boat drawing pass back at 0, whatever passes 1 and 2 it
        // used.
        EXPECT_EQ(boat_draw_pass, 0) << c.name;
        expect_default_states(c.name);
    }
}

// A camera exactly at sea level is under water; crossing the surface
// switches the order the next frame.
TEST_F(ScenePasses, CameraAtSeaLevelIsUnderWater) {
    // main_camera.update is what sets camera_above_water here. At exactly sea level it reads 0.
    main_camera.set_position(0.0f, scene.sea.sea_level, 0.0f);
    main_camera.update(0.0f, 0.0f);
    EXPECT_EQ(camera_above_water, 0);
    trace.clear();
    scene.render();
    // glare2 appears only in the under-water order and glare1 only in the above-water order. Each
    // find shows which order the frame took.
    EXPECT_NE(joined().find("glare2"), std::string::npos) << joined();
    // Raising the camera by 0.01 is enough to switch to the above-water order on the next render.
    main_camera.set_position(0.0f, scene.sea.sea_level + 0.01f, 0.0f);
    main_camera.update(0.0f, 0.0f);
    trace.clear();
    scene.render();
    EXPECT_NE(joined().find("glare1"), std::string::npos) << joined();
}

// Above water the land is clipped to the upper side only when clip_reflected_land is set. The
// objects are always clipped. Under water the plane is flipped and rocks and plants join the
// reflected scene.
TEST_F(ScenePasses, ReflectionPlaneSidesAndLandClipping) {
    add_boats(false);
    struct {
        bool above, clip_land;
        const char* expected;
    } cases[] = {
        {true, true,
         "clear, clip 0 0 1 0 -2, clip on, land, clip off, sky, glow, glare1, clip 0 0 1 0 -2, clip on, tree, "
         "tree2, animal, hull A p0, hull B p0, clip off"},
        {true, false,
         "clear, land, sky, glow, glare1, clip 0 0 1 0 -2, clip on, tree, tree2, animal, hull A p0, hull B p0, "
         "clip off"},
        {false, true,
         "clear, clip 0 0 -1 0 2, clip on, land, clip off, sky, clip 0 0 -1 0 2, clip on, tree, tree2, rocks, "
         "plants, animal, hull A p0, hull B p0, clip off"},
    };
    for (const auto& c : cases) {
        camera_height(c.above ? 12.0f : 0.0f);
        options.clip_reflected_land = c.clip_land;
        const vec3 eye_at = main_camera.world_position();
        trace.clear();
        scene.render_reflection();
        EXPECT_EQ(joined(), c.expected);
        // The glow cap and the glare are back at the camera.
        const vec3 g = scene.sky.sun_glare.local_position(), w = scene.sky.glow_cap.local_position();
        EXPECT_FLOAT_EQ(g.y, eye_at.y);
        EXPECT_FLOAT_EQ(w.y, eye_at.y);
        expect_default_states("reflection");
    }
}

// Reads the frame's fog set-up first. global_view_range is then set to 7 so the check can see that
// the pass sets it again. Above water the value must be min(fog_distance, max_view_range). Under
// water, with exponential fog and objects seen in fog, it must be 2 x fog_distance.
TEST_F(ScenePasses, RefractionLooksThroughAndRestoresTheFog) {
    add_boats(false);
    camera_height(12.0f);
    scene.render();  // the frame's own fog set-up
    const float fog = fog_distance, dome = dome_fog_distance, vis = underwater_visibility;
    const uint32_t colour = fog_color;
    const uint32_t fog_state = d3d_device->get_render_state(gfx::rs_fogcolor);
    const uint32_t density = d3d_device->get_render_state(gfx::rs_fogdensity);
    global_view_range = 7.0f;  // changed by someone before the pass
    trace.clear();
    scene.render_refraction();
    EXPECT_EQ(joined(),
              "clear, land, sky, clip 0 0 -1 0 2, clip on, tree, tree2, rocks, plants, animal, hull A p0, "
              "hull B p0, clip off");
    EXPECT_EQ(fog_distance, fog);
    EXPECT_EQ(dome_fog_distance, dome);
    EXPECT_EQ(underwater_visibility, vis);
    EXPECT_EQ(fog_color, colour);
    EXPECT_EQ(camera_above_water, 1);
    EXPECT_FLOAT_EQ(global_view_range, std::min(fog_distance, max_view_range));
    // The wake pass that follows sees the camera's own fog.
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_fogcolor), fog_state);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_fogdensity), density);
    expect_default_states("refraction");

    // From under water: the plane keeps what lies above the surface.
    camera_height(0.0f);
    options.exponential_fog = 1;
    options.see_objects_in_fog = 1;
    max_view_range = 1.0e6f;
    scene.render();
    global_view_range = 7.0f;
    trace.clear();
    scene.render_refraction();
    EXPECT_NE(joined().find("clip 0 0 1 0 -2"), std::string::npos) << joined();
    EXPECT_EQ(joined().find("rocks"), std::string::npos) << joined();
    EXPECT_EQ(camera_above_water, 0);
    EXPECT_FLOAT_EQ(global_view_range, 2.0f * fog_distance);
    expect_default_states("refraction under water");
}

// Each refreshed pass leaves one "target texture" line, so 2 means both images were redrawn.
// Traced from a stored time of 0: 1000 refreshes; 1050 and 1099 do nothing; 1100 refreshes,
// because the stored time itself is due. With sync_reflections both refresh every call, even at
// the same tick.
TEST_F(ScenePasses, ReflectionTimingUnlessSynchronised) {
    options.sync_reflections = 0;
    camera_height(12.0f);
    auto refreshed = [&](uint32_t tick) {
        tick_ms = tick;
        trace.clear();
        scene.render_reflection();
        scene.render_refraction();
        int n = 0;
        for (const std::string& l : trace)
            n += l.rfind("target texture", 0) == 0;
        return n;
    };
    scene.next_reflection_ms = scene.next_refraction_ms = 0;
    EXPECT_EQ(refreshed(1000), 2);
    EXPECT_EQ(refreshed(1050), 0);  // 50 ms later: the images stay
    EXPECT_EQ(refreshed(1099), 0);
    EXPECT_EQ(refreshed(1100), 2);  // the stored time itself refreshes
    options.sync_reflections = 1;
    EXPECT_EQ(refreshed(1101), 2);
    EXPECT_EQ(refreshed(1101), 2);  // every frame
}

// "clear 3 00000000 1" is the wake target cleared to transparent. With no drawable wake only the
// first call clears, and wake_image_blank stays set. Two cross-sections make every frame clear and
// draw. Dropping to one section counts as no wake: one last clear, then none.
TEST_F(ScenePasses, WakePassClearsWhileAWakeCanDrawAndBlankOnce) {
    // Whether a wake pass ran: its target bound and cleared to transparent.
    auto cleared = [&] {
        trace.clear();
        scene.render_wake_pass();
        bool c = false;
        for (const std::string& l : trace)
            c |= l == "clear 3 00000000 1";
        return c;
    };
    // No wake can draw: the image is cleared once, then left alone (and
    // the sea leaves it unread).
    EXPECT_TRUE(cleared());
    EXPECT_FALSE(cleared());
    EXPECT_FALSE(cleared());
    EXPECT_TRUE(wake_image_blank);
    // A boat's wake with two cross-sections: every frame clears and draws.
    add_boats(false);
    wake* w = scene.boats[0]->wakes[0];
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->load("Demo", false));
    w->section_count = 2;
    EXPECT_TRUE(cleared());
    EXPECT_TRUE(cleared());
    EXPECT_FALSE(wake_image_blank);
    // The wake gone: one more clear wipes its last trail.
    w->section_count = 1;
    EXPECT_TRUE(cleared());
    EXPECT_FALSE(cleared());
    // Targets made anew hold nothing known: cleared again.
    create_render_targets();
    EXPECT_TRUE(cleared());
    EXPECT_FALSE(cleared());
}

// map_texture is first cleared to a dark colour. After render_map_view with true, map_texture
// still shows that colour and second_map_texture holds a white clear. The map order has no animal
// or boats; the radar order adds them after the sea.
TEST_F(ScenePasses, MapAndRadarViews) {
    add_boats(true);
    eye.add_child(&main_camera);
    // The map texture keeps its image while the second map is drawn.
    ASSERT_NE(top_view_target(map_texture), nullptr);
    ASSERT_EQ(map_surface->begin_scene(map_texture), plat::ok);
    device_clear(gfx::clear_target, 0xFF123456u, 1.0f, 0);
    map_surface->end_scene();
    trace.clear();
    scene.render_map_view(0.0f, 0.0f, 500.0f, true);
    EXPECT_EQ(joined(), "clear, land tiles 0, tree, sea simple");
    expect_default_states("map");
    std::vector<uint32_t> px;
    ASSERT_EQ(map_surface->begin_scene(map_texture), plat::ok);
    ASSERT_TRUE(d3d_device->read_back_buffer(px));
    map_surface->end_scene();
    ASSERT_FALSE(px.empty());
    // The clear colour's red channel is 0x12, so a red value under 0x40 shows the image was left
    // untouched.
    EXPECT_LT(px[px.size() / 2] >> 16 & 255u, 0x40u);  // still the dark clear
    ASSERT_EQ(map_surface->begin_scene(second_map_texture), plat::ok);
    ASSERT_TRUE(d3d_device->read_back_buffer(px));
    map_surface->end_scene();
    EXPECT_EQ(px[0] & 0xFFFFFFu, 0xFFFFFFu);  // the white clear

    // The radar: boats over everything, the own boat last with the camera
    // frame hidden.
    trace.clear();
    scene.render_radar_view(0.0f, 0.0f, 500.0f, 0.5f);
    EXPECT_EQ(joined(), "clear, land tiles 0, tree, sea simple, animal, hull A p0, hull B p0");
    // After the radar view the camera is enabled again and culling is back on.
    EXPECT_TRUE(main_camera.enabled);
    EXPECT_EQ(culling_disabled, 0);
    expect_default_states("radar");
}

TEST_F(ScenePasses, TopDownViewsWithoutAScaleAreSkipped) {
    // Zero, negative, NaN and infinite scales each make both views draw nothing and log a message
    // naming the view. The log is cleared for each scale so each message is checked on its own.
    for (float scale : {0.0f, -5.0f, NAN, INFINITY}) {
        trace.clear();
        log_clear();
        scene.render_map_view(0.0f, 0.0f, scale, false);
        scene.render_radar_view(0.0f, 0.0f, scale, 0.0f);
        EXPECT_TRUE(trace.empty()) << scale;
        EXPECT_NE(std::string(log_text).find("map view"), std::string::npos) << scale;
        EXPECT_NE(std::string(log_text).find("radar view"), std::string::npos) << scale;
    }
}

// The world transform set before the call must come back byte for byte. The remaining checks pin
// the states the sky view leaves: z off, no culling, no texture in stage 0.
TEST_F(ScenePasses, SkyViewRestoresItsTransforms) {
    scene.sky.sun.add_child(&p_sun);
    mat4 world = mat4_translation(1.0f, 2.0f, 3.0f);
    d3d_device->set_transform(gfx::ts_world, world);
    trace.clear();
    scene.render_sky_view(30.0f);
    EXPECT_NE(joined().find("sun"), std::string::npos) << joined();
    mat4 after;
    d3d_device->get_transform(gfx::ts_world, after);
    EXPECT_EQ(std::memcmp(&after, &world, sizeof world), 0);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_zenable), 0u);
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_cullmode), static_cast<uint32_t>(gfx::cull_none));
    EXPECT_EQ(d3d_device->get_texture(0), nullptr);
}

// The sun rays: the centre where the sun's ray through the eye meets the
// surface, the shafts kept within 20 x 20 around it one step a frame.
TEST_F(ScenePasses, SunRaysFollowTheirCentre) {
    camera_height(0.0f);
    options.underwater_caustic = 1;
    options.see_sun_rays = 1;
    scene.ray_centre_x = scene.ray_centre_z = 0.0f;
    wind_x = wind_z = 0.0f;
    scene.render();
    // Without caustics_visible the rays would not be drawn and the offset checks would have
    // nothing to test.
    ASSERT_TRUE(caustics_visible);
    const float cx = scene.ray_centre_x, cz = scene.ray_centre_z;
    for (int i = 0; i < 12; ++i) {
        EXPECT_LE(std::fabs(scene.offset_x[i] - cx), 10.0f + 1e-3f) << i;
        EXPECT_LE(std::fabs(scene.offset_z[i] - cz), 10.0f + 1e-3f) << i;
    }
    // A small move of the centre (no jump): the offsets step back into the
    // square one 20-unit step at most.
    const float before = scene.offset_x[0];
    scene.ray_centre_x = cx - 30.0f;  // a move of 30: not a jump
    scene.render();
    const float moved = scene.offset_x[0] - before;
    EXPECT_TRUE(std::fabs(moved) < 1e-3f || std::fabs(std::fabs(moved) - 20.0f) < 1e-3f) << moved;
    int draws = 0;
    for (const std::string& l : trace)
        draws += l == "draw up 5 4";
    EXPECT_EQ(draws, 24);
}

}  // namespace
