#pragma once
// The program's scene around a test: small box boats ("Test", "Other") in a
// temporary content folder, animals that a test controls, and the scene,
// camera and mouse put back to a known state before and after.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/animal.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "tests/boats/load_fixture.h"
#include "tests/graphics/camera_fixture.h"
#include "world/floater.h"

namespace scene_test {

// An animal whose motion only counts its calls.
class counting_animal : public animal {
public:
    bool load(const char* n) override {
        if (n)
            plat::copy_bounded(name, n);
        return std::strcmp(name, "Missing") != 0;
    }
    void update() override { ++updates; }
    void update_sound() override { ++sound_updates; }
    int updates = 0;
    int sound_updates = 0;
};
inline animal* make_counting_animal() { return new counting_animal; }

inline void reset_mouse() {
    class mouse fresh;
    mouse = fresh;
}

class SceneWorld : public boat_load_test::boat_load_fixture {
protected:
    void SetUp() override {
        boat_load_fixture::SetUp();
        camera_test::reset_camera();
        reset_mouse();
        saved_time_scale_ = time_scale;
        time_scale = 1.0f;
        smoothed_step = 0.02f;
        tick_ms = 1000;
        open_panel = 0;
        joystick_view = joystick_view_axes{};
        gui_took_mouse = boat_took_mouse = 0;
        waypoint_count = 0;
        make_animal = make_counting_animal;
        write("boat.cfg", "0 has_sails\n1 has_engine\n1 boat_alt\n1000 mass\n0 bridge_x\n2 bridge_y\n-1 bridge_z\n");
        write_box("boats/Test/boat.x", {-2, -1, -5}, {2, 2, 5});
        std::filesystem::create_directories("boats/Other");
        dir_.write("boats/Other/boat.cfg", "0 has_sails\n1 boat_alt\n0 bridge_x\n2 bridge_y\n0 bridge_z\n");
        write_box("boats/Other/boat.x", {-1, -1, -3}, {1, 1, 3});
        boat_catalogue_count = 0;  // a missing boat has no stand-in
    }
    void TearDown() override {
        scene.shutdown();
        scene.own_boat = nullptr;
        make_animal = new_animal;
        open_panel = 0;
        waypoint_count = 0;
        camera_test::reset_camera();
        reset_mouse();
        world_sea = nullptr;
        world_land = nullptr;
        time_scale = saved_time_scale_;
        boat_load_fixture::TearDown();
    }
    // The scene's start-up stages, then the given boats added.
    void start(std::initializer_list<const char*> boats) {
        scene.init();
        time_scale = 1.0f;
        for (const char* b : boats)
            scene.add_boat(b);
    }
    void place_boat(int i, float x, float z) {
        scene.boats[i]->body_frame->set_position(x, 0.0f, z);
    }
    float saved_time_scale_ = 1.0f;
};

}  // namespace scene_test
