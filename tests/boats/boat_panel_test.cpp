// The boat's own cockpit panel: loaded under its model frame from the panel
// keys of boat.cfg, bound to the boat's values from the start, released
// with the boat; a boat without panel keys has none, and a boat made while
// no cockpit maker is installed sails, loads and is released without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "boats/boat.h"
#include "graphics/frame.h"
#include "boats/boat_cockpit.h"
#include "instruments/cockpit_panel.h"
#include "instruments/panel.h"
#include "tests/boats/load_fixture.h"

using boat_load_test::boat_load_fixture;

namespace {

const char* base_cfg =
    "0 has_sails\n1 has_engine\n1 boat_alt\n1000 mass\n0 bridge_x\n2 bridge_y\n-1 bridge_z\n";

class BoatPanel : public boat_load_fixture {
protected:
    void panel_files() {
        std::filesystem::create_directories("panels/deck");
        std::filesystem::create_directories("instruments/speed1");
        std::filesystem::create_directories("instruments/rpm1");
        dir_.write("panels/deck/panel.cfg", "2 items speed1 [name] 0.5 [scale] rpm1 [name] 1 [scale] 0.4 [xpos]\n");
        dir_.write("instruments/speed1/instrument.cfg", "1 n 0 x 0 y 0 z 1 s 0 a 10 b 0 c 1 d\n");
        dir_.write("instruments/rpm1/instrument.cfg", "2 n 0 x 0 y 0 z 1 s 0 a 100 b 0 c 1 d 0 x 0 y 0 z 1 s 0 a 1 b 0 c 1 d\n");
    }
    std::unique_ptr<boat> b = std::make_unique<boat>();
    // The boat's cockpit as the instrument panel the program makes.
    panel& cockpit_panel() {
        panel* p = panel_of_cockpit(b->cockpit.get());
        EXPECT_NE(p, nullptr);
        static panel none;
        return p ? *p : none;
    }
};

TEST_F(BoatPanel, FreshBoatsReadTheirOwnValues) {
    // Constructed: every slot points into the boat (the byte and integer
    // slots at their typed fields).
    b->speed = 3.0f;
    b->auto_pilot = 1;
    b->next_waypoint = 2;
    EXPECT_EQ(cockpit_panel().source(0), 3.0f);
    EXPECT_EQ(cockpit_panel().source(28), 1.0f);
    EXPECT_EQ(cockpit_panel().source(15), 2.0f);
    EXPECT_EQ(cockpit_panel().sources.slot[15].i, &b->next_waypoint);
}

TEST_F(BoatPanel, LoadedUnderTheModelFrameAndReleasedWithTheBoat) {
    panel_files();
    write("boat.cfg", std::string(base_cfg) +
                          "deck panel_name\n0.5 panel_x\n2 panel_y\n1 panel_z\n2 panel_scale\n");
    ASSERT_TRUE(b->load("Test", false));
    panel& p = cockpit_panel();
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->parent, b->model_frame);
    EXPECT_STREQ(p.name, "deck");
    EXPECT_FLOAT_EQ(p.root->local.m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(p.scale, 2.0f);
    ASSERT_EQ(p.item_count, 2);
    EXPECT_FLOAT_EQ(p.items[0].scale, 1.0f);
    EXPECT_FLOAT_EQ(p.items[1].x, 0.8f);
    // The boat's speed and its engine astern reach the needles.
    b->speed = 4.0f;
    b->smoothed_left = -50.0f;
    p.update_needles();
    EXPECT_FLOAT_EQ(p.items[0].needles[0].value, 4.0f);
    EXPECT_FLOAT_EQ(p.items[1].needles[0].value, 50.0f);
    ASSERT_NE(p.items[1].needles[1].needle_frame, nullptr);
    EXPECT_TRUE(p.items[1].needles[1].needle_frame->enabled);
    // The release of the boat takes the panel with it.
    b->release(false);
    EXPECT_EQ(p.root, nullptr);
    EXPECT_EQ(p.item_count, 0);
    p.update_needles();
}

TEST_F(BoatPanel, NoPanelKeysNoPanel) {
    write("boat.cfg", base_cfg);
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(cockpit_panel().root, nullptr);
    EXPECT_FALSE(logged("panel.cfg"));
}

// No maker installed: the boat has no cockpit, and the steps that would
// touch it (load with panel keys, update, a press, the release of the
// press and of the boat) go on without one.
TEST_F(BoatPanel, NoMakerNoCockpit) {
    panel_files();
    write("boat.cfg", std::string(base_cfg) + "deck panel_name\n");
    auto* const maker = make_boat_cockpit;
    make_boat_cockpit = nullptr;
    auto bare = std::make_unique<boat>();
    make_boat_cockpit = maker;
    EXPECT_EQ(bare->cockpit, nullptr);
    ASSERT_TRUE(bare->load("Test", false));
    EXPECT_STREQ(bare->panel_name, "deck");
    EXPECT_FALSE(logged("panel.cfg"));
    bare->update();
    int32_t kind = 7;
    ASSERT_NE(boat_panel_click, nullptr);
    EXPECT_FALSE(boat_panel_click(*bare, 10, 10, &kind));
    EXPECT_EQ(kind, 7);
    bare->release_mouse();
    bare->release(false);
    // A maker that cannot make one leaves the boat without, too.
    make_boat_cockpit = [] { return std::unique_ptr<boat_cockpit>(); };
    auto none = std::make_unique<boat>();
    make_boat_cockpit = maker;
    EXPECT_EQ(none->cockpit, nullptr);
}

}  // namespace
