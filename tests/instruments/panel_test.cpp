// The cockpit panel: its value sources, the needle rules, loading and
// release of the models, picking and the control names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/texture_cache.h"
#include "graphics/visual.h"
#include "gui/window.h"
#include "instruments/panel.h"
#include "tests/graphics/mesh_models.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr float pi = 3.14159265358979323846f;

// ---------------------------------------------------------------- sources

TEST(PanelSources, AFreshPanelReadsTypedZerosInEverySlot) {
    panel p;
    for (int s = 0; s < panel_slot_count; ++s) {
        const panel_value_slot& v = p.sources.slot[s];
        switch (panel_slot_type(s)) {
        case panel_value_type::f32: EXPECT_TRUE(v.f && !v.i && !v.b) << s; break;
        case panel_value_type::i32: EXPECT_TRUE(!v.f && v.i && !v.b) << s; break;
        case panel_value_type::u8: EXPECT_TRUE(!v.f && !v.i && v.b) << s; break;
        }
        EXPECT_EQ(p.source(s), 0.0f) << s;
    }
    EXPECT_EQ(panel_slot_type(15), panel_value_type::i32);
    EXPECT_EQ(panel_slot_type(27), panel_value_type::u8);
    EXPECT_EQ(panel_slot_type(34), panel_value_type::u8);
    EXPECT_EQ(panel_slot_type(35), panel_value_type::f32);
    EXPECT_EQ(panel_slot_type(99), panel_value_type::f32);
    // The scene binding keeps the types and binds the camera's light switch.
    panel::bind_sources(&p);
    panel::bind_sources(nullptr);
    EXPECT_EQ(p.sources.slot[34].b, &main_camera.light_on);
    ASSERT_NE(p.sources.slot[15].i, nullptr);
    ASSERT_NE(p.sources.slot[1].f, nullptr);
    main_camera.light_on = 1;
    EXPECT_EQ(p.source(34), 1.0f);
    main_camera.light_on = 0;
}

// ---------------------------------------------------------------- needles

// A panel with one item of a kind whose needles have frames under a holder.
struct needle_rig {
    panel p;
    frame holder;
    float values[panel_slot_count] = {};
    uint8_t bytes[panel_slot_count] = {};
    int32_t waypoint = 0;

    explicit needle_rig(int32_t kind, int32_t needles = 3) {
        for (int s = 0; s < panel_slot_count; ++s) {
            panel_value_slot& v = p.sources.slot[s];
            v = panel_value_slot{};
            switch (panel_slot_type(s)) {
            case panel_value_type::f32: v.f = &values[s]; break;
            case panel_value_type::i32: v.i = &waypoint; break;
            case panel_value_type::u8: v.b = &bytes[s]; break;
            }
        }
        panel_item& it = p.items[0];
        it.owner = &p;
        it.kind = kind;
        it.scale = 1.0f;
        it.needle_count = needles;
        for (int k = 0; k < needles; ++k) {
            panel_needle& n = it.needles[k];
            n.in_min = 0.0f;
            n.in_max = 10.0f;
            n.out_min = 0.0f;
            n.out_max = 1.0f;
            create_frame(&holder, &n.needle_frame);
        }
    }
    ~needle_rig() {
        for (panel_needle& n : p.items[0].needles)
            n.needle_frame = nullptr;
    }
    panel_needle& needle(int k) { return p.items[0].needles[k]; }
    void animate() { p.items[0].animate(); }
};

// The roll angle of a needle frame (its x axis turned in the face).
float roll_of(const frame* f) { return std::atan2(f->local.m[0][1], f->local.m[0][0]); }

TEST(PanelNeedles, DialsMapTheirSourcesAndClampWhereTheRuleSays) {
    {
        needle_rig r(2, 2);  // rpm with its reverse lamp
        r.values[1] = -3.0f;
        r.animate();
        EXPECT_FLOAT_EQ(r.needle(0).value, 3.0f);
        EXPECT_FLOAT_EQ(r.needle(0).angle, 0.3f);
        EXPECT_NEAR(roll_of(r.needle(0).needle_frame), 0.3f, 1e-5f);
        EXPECT_TRUE(r.needle(1).needle_frame->enabled);
        r.values[1] = 0.0f;
        r.animate();
        EXPECT_FALSE(r.needle(1).needle_frame->enabled);
    }
    {
        // A speed dial stops at in_max; a depth dial turns past its end.
        needle_rig speed(1, 1), depth(4, 1);
        speed.values[0] = 25.0f;
        depth.values[10] = -25.0f;
        speed.animate();
        depth.animate();
        EXPECT_FLOAT_EQ(speed.needle(0).angle, 1.0f);
        EXPECT_FLOAT_EQ(speed.needle(0).value, 10.0f);
        EXPECT_FLOAT_EQ(depth.needle(0).angle, 2.5f);
    }
    {
        // A clock keeps turning past 12 hours.
        needle_rig clock(6, 1);
        clock.needle(0).in_max = 12.0f;
        clock.needle(0).out_max = 2.0f * pi;
        const float saved = time_of_day;
        time_of_day = 13.0f;
        clock.animate();
        time_of_day = saved;
        EXPECT_NEAR(clock.needle(0).angle, 13.0f / 12.0f * 2.0f * pi, 1e-5f);
    }
    {
        // A compass without a next waypoint shows needle 1 at map(0); with
        // one, at map(heading - bearing).
        needle_rig comp(5, 3);
        comp.values[11] = 4.0f;
        comp.values[16] = 1.0f;
        comp.values[17] = 3.0f;
        comp.animate();
        EXPECT_FLOAT_EQ(comp.needle(0).angle, 0.4f);
        EXPECT_FLOAT_EQ(comp.needle(1).angle, 0.0f);
        EXPECT_FLOAT_EQ(comp.needle(2).angle, 0.1f);
        comp.waypoint = 2;
        comp.animate();
        EXPECT_FLOAT_EQ(comp.needle(1).angle, 0.3f);
    }
    {
        // Equal input bounds: the needle rests at out_min and keeps the value.
        needle_rig flat(1, 1);
        flat.needle(0).in_max = 0.0f;
        flat.needle(0).out_min = 0.7f;
        flat.values[0] = 5.0f;
        flat.animate();
        EXPECT_FLOAT_EQ(flat.needle(0).angle, 0.7f);
        EXPECT_FLOAT_EQ(flat.needle(0).value, 0.0f);  // clamped into 0..0
        needle_rig flat_depth(4, 1);
        flat_depth.needle(0).in_max = 0.0f;
        flat_depth.needle(0).out_min = 0.7f;
        flat_depth.values[10] = 5.0f;
        flat_depth.animate();
        EXPECT_FLOAT_EQ(flat_depth.needle(0).angle, 0.7f);
        EXPECT_FLOAT_EQ(flat_depth.needle(0).value, 5.0f);
        EXPECT_TRUE(std::isfinite(roll_of(flat_depth.needle(0).needle_frame)));
    }
}

TEST(PanelNeedles, LampsSpinsSlidesAndStillKinds) {
    {
        // The dive lever's lamps: a dead band of 0.001 either way.
        needle_rig dive(13, 3);
        dive.values[14] = 0.0005f;
        dive.animate();
        EXPECT_FALSE(dive.needle(1).needle_frame->enabled);
        EXPECT_FALSE(dive.needle(2).needle_frame->enabled);
        dive.values[14] = -0.01f;
        dive.animate();
        EXPECT_TRUE(dive.needle(1).needle_frame->enabled);
        EXPECT_FALSE(dive.needle(2).needle_frame->enabled);
        dive.values[14] = 0.01f;
        dive.animate();
        EXPECT_FALSE(dive.needle(1).needle_frame->enabled);
        EXPECT_TRUE(dive.needle(2).needle_frame->enabled);
    }
    {
        // A switch reads its byte: the lights lever with its lamp.
        needle_rig lights(35, 2);
        lights.bytes[34] = 1;
        lights.animate();
        EXPECT_FLOAT_EQ(lights.needle(0).angle, 0.1f);
        EXPECT_TRUE(lights.needle(1).needle_frame->enabled);
    }
    {
        // The anemometer cups: at most one radian a frame.
        needle_rig hand(34, 3);
        hand.values[20] = 40.0f;
        const float saved = smoothed_step;
        smoothed_step = 0.02f;
        hand.animate();
        EXPECT_NEAR(hand.needle(2).value, 50.0f, 1e-3f);
        EXPECT_NEAR(hand.needle(2).needle_frame->spin_rate, 50.0f, 1e-3f);
        smoothed_step = 0.1f;
        hand.animate();
        EXPECT_FLOAT_EQ(hand.needle(2).value, 10.0f);
        smoothed_step = saved;
    }
    {
        // The main sail's slide moves along the item's up axis, limited to
        // the output range and scaled by the item.
        needle_rig sail(11, 4);
        sail.p.items[0].scale = 2.0f;
        sail.needle(2).y = 0.5f;
        sail.values[23] = 5.0f;
        sail.animate();
        EXPECT_FLOAT_EQ(sail.needle(2).angle, 1.0f);
        EXPECT_FLOAT_EQ(sail.needle(2).needle_frame->local.m[3][1], 1.5f);
        // The reef slide: the set byte times the reef.
        sail.values[25] = 10.0f;
        sail.animate();
        EXPECT_FLOAT_EQ(sail.needle(3).angle, 0.0f);
        sail.bytes[29] = 1;
        sail.animate();
        EXPECT_FLOAT_EQ(sail.needle(3).angle, 2.0f);
    }
    // Kinds 0 and 21-25 never move.
    for (int32_t kind : {0, 21, 22, 23, 24, 25}) {
        needle_rig still(kind, 2);
        for (float& v : still.values)
            v = 3.0f;
        still.needle(0).angle = -9.0f;
        still.needle(0).needle_frame->set_position(0.25f, 0, 0);
        const mat4 before = still.needle(0).needle_frame->local;
        still.animate();
        EXPECT_EQ(still.needle(0).angle, -9.0f) << kind;
        EXPECT_EQ(std::memcmp(&before, &still.needle(0).needle_frame->local, sizeof before), 0) << kind;
        EXPECT_TRUE(still.needle(1).needle_frame->enabled) << kind;
    }
}

// ---------------------------------------------------------------- names

TEST(PanelNames, PartsThenKindsAndNothingWithoutAName) {
    const struct {
        int32_t part, kind;
        const char* name;
    } rows[] = {
        {0, 0, "kept"},           {1, 31, "Rudder"},       {2, 60, "Main"},          {3, 0, "Jib"},
        {4, 0, "Rudder"},         {0, 10, "Compass"},      {0, 114, "Compass"},      {0, 33, "Stern Thrust"},
        {0, 113, "Flow Rate"},    {0, 103, "RPM 1"},       {0, 201, "kept"},         {0, 22, "kept"},
        {0, 42, "kept"},          {5, 0, "kept"},          {-1, 0, "kept"},          {0, 35, "Lights"},
    };
    for (const auto& r : rows) {
        char text[panel_control_name_size] = "kept";
        panel::control_name(r.part, r.kind, text);
        EXPECT_STREQ(text, r.name) << r.part << " " << r.kind;
    }
    panel::control_name(1, 1, nullptr);
}

// ---------------------------------------------------------------- loading and picking

using namespace mesh_models;

std::string quad_model(float half) {
    std::vector<triangle> tris;
    add_quad(tris, -half, -half, half, half, 0.0f, 0);
    return model_file(tris, {material{1, 1, 1, 1, "", 20.0f}});
}

struct PanelModels : testing::Test {
    testing_support::temp_dir dir;
    frame parent;
    void SetUp() override {
        dir.chdir_into();
        log_clear();
        main_camera.reset_transform();
        main_camera.projection = mat4{};
        main_camera.update_transform();
        parent.set_position(0, 0, 2);
    }
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        dir.write(name, text);
    }
    void instrument(const std::string& name, const std::string& cfg, int needles) {
        write("instruments/" + name + "/instrument.cfg", cfg);
        write("instruments/" + name + "/dial.x", quad_model(0.1f));
        for (int k = 0; k < needles; ++k)
            write("instruments/" + name + "/needle" + std::to_string(k) + ".x", quad_model(0.02f));
    }
    static bool logged(const char* text) { return std::strstr(log_text, text) != nullptr; }
};

TEST_F(PanelModels, LoadBuildsFramesModelsAndScreensAndReleasesThem) {
    write("panels/p/panel.cfg",
          "4 items rpm1 [name] 0.3 [xpos] 1 [scale] dggps [name] speed1 [name] -0.3 [xpos] 2 [scale] throt [name] 1 [scale]\n");
    write("panels/p/panel.x", quad_model(1.0f));
    instrument("rpm1", "2 n 0 x 0 y 0 z 1 s 0 a 100 b 0 c 4 d 0.05 x 0 y 0 z 1 s 0 a 1 b 0 c 1 d\n", 2);
    instrument("speed1", "1 n 0.1 x 0 y 0 z 1 s 0 a 10 b 0 c 3 d\n", 1);
    instrument("throt", "1 n 0 x 0 y 0 z 1 s -100 a 100 b -1 c 1 d\n", 1);
    panel p;
    std::strcpy(p.name, "p");
    p.position[2] = 1.0f;
    texture_mipmaps = 1;
    p.load(&parent);
    EXPECT_EQ(texture_mipmaps, 1);  // restored after the models
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->parent, &parent);
    EXPECT_FLOAT_EQ(p.root->view_range, 150.0f);
    ASSERT_EQ(p.item_count, 4);
    EXPECT_EQ(p.screen_count, 1);
    EXPECT_EQ(p.screen_item[0], 1);
    ASSERT_NE(p.screens[0], nullptr);
    ASSERT_NE(p.readout_visual, nullptr);
    EXPECT_TRUE(p.readout_visual->never_cull);
    EXPECT_FLOAT_EQ(p.readout_visual->local.m[3][2], -0.01f);
    // The mounted screen has a frame and no model; no dial.x was asked for.
    ASSERT_NE(p.items[1].item_frame, nullptr);
    EXPECT_EQ(p.items[1].item_frame->child_count, 0);
    EXPECT_FALSE(logged("dggps")) << log_text;
    // The rpm dial: face, two needles, the lamp self-lit and matte.
    const panel_item& rpm = p.items[0];
    EXPECT_EQ(rpm.kind, 27);
    ASSERT_NE(rpm.item_frame, nullptr);
    EXPECT_FLOAT_EQ(rpm.item_frame->view_range, 25.0f);
    EXPECT_FLOAT_EQ(rpm.item_frame->local.m[3][0], 0.3f);
    ASSERT_NE(rpm.needles[1].needle_frame, nullptr);
    auto* lamp = dynamic_cast<mesh*>(rpm.needles[1].needle_frame->children[0]);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->self_lit, 1);
    ASSERT_FALSE(lamp->materials.empty());
    EXPECT_EQ(lamp->materials[0].power, 0.0f);
    // The throttle keeps its shine.
    auto* lever = dynamic_cast<mesh*>(p.items[3].item_frame->children[0]);
    ASSERT_NE(lever, nullptr);
    ASSERT_FALSE(lever->materials.empty());
    EXPECT_EQ(lever->materials[0].power, 20.0f);

    // A second load without a release keeps one screen per screen item.
    p.load(&parent);
    EXPECT_EQ(p.screen_count, 1);

    // load(null) after a load: the frames go with their pointers; picking
    // and the needles pass over the frameless items.
    p.load(nullptr);
    EXPECT_EQ(p.screen_count, 0);
    EXPECT_EQ(p.items[0].item_frame, nullptr);
    EXPECT_EQ(p.items[0].needles[1].needle_frame, nullptr);
    EXPECT_EQ(p.item_count, 4);  // the table stays until the release
    EXPECT_FALSE(p.click(1, 1, 1));
    p.update_needles();
    p.release();
    EXPECT_EQ(p.item_count, 0);
    EXPECT_EQ(p.root, nullptr);
    EXPECT_STREQ(p.items[0].name, "");
}

TEST_F(PanelModels, NeedlesMoveOnlyOnALoadedPanelInRange) {
    write("panels/p/panel.cfg", "1 items speed1 [name] 1 [scale]\n");
    instrument("speed1", "1 n 0 x 0 y 0 z 1 s 0 a 10 b 0 c 1 d\n", 1);
    panel p;
    std::strcpy(p.name, "p");
    float speed = 5.0f;
    p.sources.slot[0].f = &speed;
    p.update_needles();  // nothing loaded: nothing happens
    p.load(&parent);
    p.update_needles();
    EXPECT_FLOAT_EQ(p.items[0].needles[0].angle, 0.5f);
    speed = 7.0f;
    p.root->in_range = false;
    p.update_needles();
    EXPECT_FLOAT_EQ(p.items[0].needles[0].angle, 0.5f);
    p.root->in_range = true;
    p.items[0].item_frame->in_range = false;
    p.update_needles();
    EXPECT_FLOAT_EQ(p.items[0].needles[0].angle, 0.5f);
}

// A window standing in for a mounted screen: the messages its handler got.
std::vector<int32_t> screen_messages;
int32_t screen_handler(gui_window*, int32_t message) {
    screen_messages.push_back(message);
    return 0;
}

TEST_F(PanelModels, PicksScreensFirstThenTheEarliestItemAndTheReleaseActs) {
    // Two overlapping items at the centre of the view: the earlier wins.
    write("panels/p/panel.cfg", "2 items throt1 [name] 1 [scale] speed1 [name] 1 [scale]\n");
    instrument("throt1", "0 n\n", 0);
    instrument("speed1", "0 n\n", 0);
    panel p;
    std::strcpy(p.name, "p");
    p.load(&parent);
    ASSERT_EQ(p.item_count, 2);
    EXPECT_TRUE(p.click(320, 240, 1));
    EXPECT_EQ(p.clicked_kind, 29);
    EXPECT_EQ(p.active_screen, 0);
    // The right button resets and hits nothing.
    EXPECT_FALSE(p.click(320, 240, 2));
    EXPECT_EQ(p.clicked_kind, 0);

    // A screen in front of the lever takes the press; its button acts on
    // the release.
    auto* w = new gui_window;
    w->handler = screen_handler;
    w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_none, false);
    w->add_rect(-0.4f, -0.4f, 0.4f, 0.4f, kind_push_button, "GO");
    w->own = mat4_translation(0.0f, 0.0f, 1.5f);
    w->transform_set = 1;
    p.screens[0] = w;
    p.screen_item[0] = 0;
    p.screen_count = 1;
    screen_messages.clear();
    EXPECT_TRUE(p.click(320, 240, 1));
    EXPECT_EQ(p.active_screen, 1);
    EXPECT_EQ(p.clicked_kind, 0);
    EXPECT_EQ(w->clicked_rect_number, 1);
    ASSERT_EQ(screen_messages, std::vector<int32_t>{msg_press});
    // A drag keeps the screen; the release makes the button act.
    p.hover(330, 250, 1);
    p.reset();
    EXPECT_EQ(p.active_screen, 0);
    ASSERT_FALSE(screen_messages.empty());
    EXPECT_EQ(screen_messages.back(), msg_click);
    EXPECT_EQ(w->clicked_rect_number, 0);

    // A screen off to the side lets the lever have the press.
    w->own = mat4_translation(5.0f, 0.0f, 1.5f);
    w->transform_set = 1;
    EXPECT_TRUE(p.click(320, 240, 1));
    EXPECT_EQ(p.active_screen, 0);
    EXPECT_EQ(p.clicked_kind, 29);
}

}  // namespace
