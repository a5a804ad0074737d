/*
 * Drives boat::load and the loaders it leads to (sounds, panel, deck, lights, sails, light, weapon
 * stations) against files the boat_load_fixture writes into its folder: a boat.cfg of "value key"
 * lines and optional box-shaped .x models. Each test writes the files, loads the Test boat, then
 * checks the frame tree, the values derived from the hull box, and which files were picked, read,
 * written or logged as missing. Several tests load the same record more than once, so they also
 * pin which state a reload resets, keeps or releases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "boats/boat.h"
#include "boats/weapon.h"
#include "graphics/light.h"
#include "graphics/mesh.h"
#include "graphics/visual.h"
#include "platform/crand.h"
#include "platform/text.h"
#include "state/program_state.h"
#include "tests/boats/load_fixture.h"
#include "world/floater.h"

using boat_load_test::boat_load_fixture;

namespace {

// Each line puts the value before its key: an engine boat without sails, 1000 kg at boat_alt 1,
// with the bridge given. Tests append further keys to it. The loaded mass adds a crew mass, 75 kg
// unless crew_mass is given, so 1000 loads as 1075.
const char* minimal_cfg =
    "0 has_sails\n1 has_engine\n1 boat_alt\n1000 mass\n"
    "0 bridge_x\n2 bridge_y\n-1 bridge_z\n";

// A fresh boat record per test; write() puts a file in the Test boat's folder, write_box writes a
// box model at the given path, and logged searches the load log.
class BoatLoad : public boat_load_fixture {
protected:
    std::unique_ptr<boat> b = std::make_unique<boat>();
};

// With no boat.x the loader still builds the full frame tree, and the hull measures fall back to
// neutral values.
TEST_F(BoatLoad, WithoutHullModelAllFramesExist) {
    write("boat.cfg", minimal_cfg);
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_STREQ(b->name, "Test");
    ASSERT_NE(b->body_frame, nullptr);
    ASSERT_NE(b->model_frame, nullptr);
    EXPECT_EQ(b->model_frame->parent, b->body_frame);
    ASSERT_NE(b->eye_frame, nullptr);
    EXPECT_EQ(b->eye_frame->parent, b->model_frame);
    EXPECT_EQ(b->hull_mesh, nullptr);
    for (frame* f : {b->main_frame[0], b->main_frame[2], b->jib_frame[0], b->helm_frame[2], b->prop_frame[3],
                     b->spinnaker_frame, b->rudder_frame[3], b->radar_frame[2], b->elevator_frame[2], b->pilots_frame})
        ASSERT_NE(f, nullptr);
    // 24 part frames, the pilot figures' frame and the eye.
    EXPECT_EQ(b->model_frame->child_count, 26);
    EXPECT_FLOAT_EQ(b->hull_size, 1.0f);
    // Sound distance: 10 sqrt(1) + 0.5 = 10.5, raised to 25; the horn twice that.
    EXPECT_FLOAT_EQ(b->sounds[sound_wind].min_distance, 0.0f);  // no sound files here
    // Before the sound files exist, load_sounds logs each failure and leaves the distances at 0;
    // files holding only the RIFF tag are enough for the next call to set them.
    b->load_sounds();
    EXPECT_TRUE(logged("Failed to load wind.wav"));
    std::filesystem::create_directories("sounds");
    dir_.write("sounds/wind.wav", "RIFF");
    dir_.write("sounds/horn.wav", "RIFF");
    b->load_sounds();
    EXPECT_FLOAT_EQ(b->sounds[sound_wind].min_distance, 25.0f);
    EXPECT_FLOAT_EQ(b->sounds[sound_horn].min_distance, 50.0f);
    // The stored name uses backslashes although the file was written with forward slashes; a sound
    // with no file keeps an empty name.
    EXPECT_EQ(b->sounds[sound_wind].file, "sounds\\wind.wav");
    EXPECT_TRUE(b->sounds[sound_engine].file.empty());
}

TEST_F(BoatLoad, ProbesAndHullMeasuresFromTheHullBox) {
    write("boat.cfg", minimal_cfg);
    // Box from -4 to 4 across, -2 to 6 up and -10 to 14 along: hull_size is the 24 m length,
    // hull_centre_z is (-10 + 14) / 2 = 2 and hull_height is 6 - (-2) = 8.
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 6, 14});
    ASSERT_TRUE(b->load("Test", false));
    ASSERT_NE(b->hull_mesh, nullptr);
    EXPECT_FLOAT_EQ(b->hull_min.z, -10);
    EXPECT_FLOAT_EQ(b->hull_max.y, 6);
    EXPECT_FLOAT_EQ(b->hull_size, 24);
    EXPECT_FLOAT_EQ(b->hull_centre_z, 2);
    // The model frame is moved back by hull_centre_z, so the middle of the hull sits over the body
    // origin.
    EXPECT_FLOAT_EQ(b->model_frame->local.m[3][2], -2);
    EXPECT_FLOAT_EQ(b->hull_height, 8);
    EXPECT_NEAR(b->model_frame->view_range, 3500 * std::sqrt(8.0f), 0.1f);
    // Eight probes at boat_alt height: the bow probe at the box's front (z 14) faces forward,
    // probe 2 lies on the port side at mid length, probe 7 aft to starboard with a normal at 45
    // degrees.
    ASSERT_EQ(b->probe_count, 8);
    EXPECT_EQ(b->probe_point[0], (vec3{0, 1, 14}));
    EXPECT_EQ(b->probe_normal[0], (vec3{0, 0, 1}));
    EXPECT_EQ(b->probe_point[2], (vec3{-4, 1, 0}));
    EXPECT_EQ(b->probe_point[7], (vec3{3, 1, -7.5f}));
    EXPECT_NEAR(b->probe_normal[7].x, 0.707f, 1e-3f);
    EXPECT_NEAR(b->probe_normal[7].z, -0.707f, 1e-3f);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(b->probe_depth[i], 1000000.0f);
    // A box hull has the same beam in every layer.
    for (int i = 0; i < boat_profile_layers; ++i) {
        EXPECT_FLOAT_EQ(b->profile_beam[i], 8.0f) << i;
        EXPECT_FLOAT_EQ(b->profile_bow[i], 14.0f) << i;
        EXPECT_FLOAT_EQ(b->profile_stern[i], -10.0f) << i;
    }
    // Derived values: the body floater rides at boat_alt with the boat's mass
    // (crew included); levers from the box.
    EXPECT_FLOAT_EQ(b->mass, 1075.0f);
    EXPECT_FLOAT_EQ(b->body_frame->mass, 1075.0f);
    EXPECT_FLOAT_EQ(b->body_frame->clearance, 1.0f);
    EXPECT_FLOAT_EQ(b->rudder_lever, 12.0f);
    EXPECT_FLOAT_EQ(b->engine_lever, 8.0f);
    EXPECT_EQ(b->is_sailboat, 0);

    // Reloaded after its hull model is gone, the record starts from an
    // empty hull box, not from the last boat's.
    std::filesystem::remove("boats/Test/boat.x");
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(b->hull_mesh, nullptr);
    EXPECT_EQ(b->hull_min, (vec3{0, 0, 0}));
    EXPECT_EQ(b->hull_max, (vec3{0, 0, 0}));
    EXPECT_FLOAT_EQ(b->hull_size, 1.0f);
    EXPECT_FLOAT_EQ(b->hull_height, 1.0f);
}

// A tanker of 1,100 ft and 2e8 kg loads as its file says, and its derived
// values are finite.
TEST_F(BoatLoad, TheLargestShipsLoadAsWritten) {
    // Length is in feet: the check converts 1100 ft to 335.3 m and takes sqrt(335.3 x 9.81 / 2π),
    // about 22.9 m/s, the speed of a deep-water wave that long.
    write("boat.cfg", "0 has_sails\n1 has_engine\n1100 boat_length\n2e8 mass\n40 crew_mass\n20 boat_alt\n"
                      "30000 motor_hp\n");
    write_box("boats/Test/boat.x", {-30, -25, -165}, {30, 20, 170});
    ASSERT_TRUE(b->load("Test", false));
    // No "out of range" line in the log means the range checks let these large values through as
    // written.
    EXPECT_EQ(std::strstr(log_text, "out of range"), nullptr) << log_text;
    EXPECT_FLOAT_EQ(b->boat_length, 1100.0f);
    EXPECT_FLOAT_EQ(b->mass, 2.0e8f + 40.0f);
    EXPECT_FLOAT_EQ(b->body_frame->mass, b->mass);
    EXPECT_NEAR(b->hull_speed, std::sqrt(1100.0f / 3.28084f * 9.81f / (2.0f * 3.14159265f)), 1e-3f);
    for (float v : {b->keel_area, b->rudder_area, b->righting_weight, b->stability_sails, b->hydro_angle,
                    b->body_frame->buoyancy, b->body_frame->pitch_inertia})
        EXPECT_TRUE(std::isfinite(v) && v > 0.0f) << v;
}

TEST_F(BoatLoad, ReloadKeepsOrRenewsTheEye) {
    write("boat.cfg", minimal_cfg);
    ASSERT_TRUE(b->load("Test", false));
    // The name and the child frame mark this eye, so the reloads below can tell whether the same
    // eye frame survived.
    plat::copy_bounded(b->eye_frame->name, "camera rides here");
    frame* rider = nullptr;
    ASSERT_EQ(create_frame(b->eye_frame, &rider), plat::ok);
    rider->owned = false;  // stands for the camera, which the eye never owns

    // Reloading with true keeps the eye frame with its name and its child, still under the model
    // frame.
    ASSERT_TRUE(b->load("Test", true));
    EXPECT_STREQ(b->eye_frame->name, "camera rides here");
    EXPECT_EQ(rider->parent, b->eye_frame);
    EXPECT_EQ(b->eye_frame->parent, b->model_frame);

    // Reloading with false makes a fresh eye: the name is empty and the rider is left without a
    // parent.
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_STREQ(b->eye_frame->name, "");
    EXPECT_EQ(rider->parent, nullptr);
    // The rider was only detached, since its owned flag is false, so the test frees it.
    delete rider;
}

TEST_F(BoatLoad, PilotsStopAtTheFirstMissingFile) {
    write("boat.cfg", minimal_cfg);
    write("pilot1.cfg", "figure\n1 [x_pos]\n");
    write_box("boats/Test/figure.x", {0, 0, 0}, {1, 2, 1});
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(b->pilot_count, 0);
    EXPECT_EQ(b->pilots[1], nullptr);

    // pilot0 gives a delay of 0.5 s, stored as 500 ms; pilot2's model is found nowhere, so its
    // slot stays null without ending the scan, and pilot_count counts the three that load.
    write("pilot0.cfg", "figure\n0.5 [delay]\n");
    write("pilot2.cfg", "nobody\n");
    write("pilot3.cfg", "figure\n");
    ASSERT_TRUE(b->load("Test", false));
    // 0 and 1 load, 2 names a model that exists nowhere, 3 loads.
    EXPECT_EQ(b->pilot_count, 3);
    ASSERT_NE(b->pilots[0], nullptr);
    EXPECT_EQ(b->pilots[0]->delay, 500);
    EXPECT_EQ(b->pilots[0]->steer_value, &b->steer);
    EXPECT_EQ(b->pilots[0]->jib_scale_value, &b->jib_scale);
    EXPECT_EQ(b->pilots[0]->model_file, "boats\\Test\\figure.x");
    EXPECT_EQ(b->pilots[2], nullptr);
    ASSERT_NE(b->pilots[3], nullptr);
}

// Without has_prop the propeller models stay unattached although the files exist, the pitch stays
// 1 and panel 1 falls back to the default file.
TEST_F(BoatLoad, PropellersOnlyWithHasProp) {
    write("boat.cfg", std::string(minimal_cfg) + "-2 prop_x\n2 prop2_x\n");
    for (const char* f : {"prop.x", "prop2.x", "prop3.x", "prop4.x"})
        write_box(std::string("boats/Test/") + f, {-0.8f, -0.8f, -0.1f}, {0.8f, 0.8f, 0.1f});
    ASSERT_TRUE(b->load("Test", false));
    for (frame* f : b->prop_frame)
        EXPECT_EQ(f->child_count, 0);
    EXPECT_FLOAT_EQ(b->prop_pitch, 1.0f);
    b->load_panel(1);
    EXPECT_EQ(b->panel_file, "panels\\default.cfg");

    write("boat.cfg", std::string(minimal_cfg) + "1 has_prop\n-2 prop_x\n2 prop2_x\n");
    ASSERT_TRUE(b->load("Test", false));
    for (frame* f : b->prop_frame)
        EXPECT_EQ(f->child_count, 1);
    EXPECT_FLOAT_EQ(b->prop_frame[0]->local.m[3][0], -2.0f);
    // The pitch comes from the first propeller's diameter.
    EXPECT_FLOAT_EQ(b->prop_pitch, 1.6f);
    b->load_panel(1);
    EXPECT_EQ(b->panel_file, "panels\\power.cfg");
    // An engine boat with propellers picks power.cfg; the file is absent here, so its load is
    // logged as failed while the choice is kept.
    EXPECT_TRUE(logged("Failed to load panels\\power.cfg"));
}

// A propeller 0.02 m across gives a pitch under the floor, so 0.1 is kept; attach_props hangs each
// propeller frame under its rudder frame and sets thrust vectoring to 0.5.
TEST_F(BoatLoad, PropellersOnTheRuddersAndThePitchFloor) {
    write("boat.cfg", std::string(minimal_cfg) + "1 has_prop\n1 attach_props\n");
    write_box("boats/Test/prop.x", {-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f});
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_FLOAT_EQ(b->prop_pitch, 0.1f);
    EXPECT_EQ(b->prop_frame[0]->parent, b->rudder_frame[0]);
    EXPECT_EQ(b->prop_frame[3]->parent, b->rudder_frame[3]);
    EXPECT_FLOAT_EQ(b->thrust_vectoring, 0.5f);
}

// Panel 1 depends on the boat: an elevator gives sub.cfg, a large mainsail sail.cfg, small sails
// the default, and a panel.cfg in the boat's folder wins; panels 2 to 4 are fixed files, 0 and 7
// choose none.
TEST_F(BoatLoad, PanelChoice) {
    struct row {
        const char* cfg;
        bool own_panel;
        int32_t open;
        const char* expected;
    };
    const row rows[] = {
        {"1 has_elevator\n1 has_sails\n20 sur_sailb\n", false, 1, "panels\\sub.cfg"},
        {"1 has_sails\n20 sur_sailb\n", false, 1, "panels\\sail.cfg"},
        {"1 has_sails\n0.5 sur_sailb\n0.5 sur_sails\n", false, 1, "panels\\default.cfg"},
        {"1 has_sails\n20 sur_sailb\n", true, 1, "boats\\Test\\panel.cfg"},
        {"", false, 2, "panels\\compass.cfg"},
        {"", false, 3, "panels\\sails.cfg"},
        {"", false, 4, "panels\\dive.cfg"},
        {"", false, 0, ""},
        {"", false, 7, ""},
    };
    for (const row& r : rows) {
        // The boat's own panel file is removed before each row so one row's file cannot decide the
        // next.
        std::filesystem::remove("boats/Test/panel.cfg");
        if (r.own_panel)
            write("panel.cfg", "panel\n");
        write("boat.cfg", std::string(minimal_cfg) + r.cfg);
        ASSERT_TRUE(b->load("Test", false));
        b->load_panel(r.open);
        EXPECT_EQ(b->panel_file, r.expected) << r.cfg << " panel " << r.open;
    }
}

// The stand-in is the first boat of the catalogue that loads, even when
// the broken boat itself stands first; it sails under its own name and
// remembers the boat it stands in for, through a reload of its models too.
TEST_F(BoatLoad, TheStandInIsTheFirstBoatOfTheCatalogueThatLoads) {
    // Rebuilds the global boat catalogue from the given names; load draws its replacement boat
    // from this list.
    auto catalogue = [](std::initializer_list<const char*> names) {
        boat_catalogue_count = 0;
        for (const char* n : names)
            plat::copy_bounded(boat_catalogue[boat_catalogue_count++].name, n);
    };
    for (const char* good : {"Good", "Second"}) {
        std::filesystem::create_directories(std::string("boats/") + good);
        dir_.write(std::string("boats/") + good + "/boat.cfg", minimal_cfg);
    }
    // Test is broken (not text), Gone has no folder.
    write("boat.cfg", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    catalogue({"Test", "Gone", "Good", "Second"});
    struct row {
        const char* asked;
        const char* notice;
    } rows[] = {
        {"Test", "Boat Test could not be loaded: boat.cfg is not a text file - Good used instead"},
        {"Gone", "Boat Gone could not be loaded: its folder is missing - Good used instead"},
        {"Missing", "Boat Missing could not be loaded: its folder is missing - Good used instead"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.asked);
        log_clear();
        clear_notices();
        // Each request falls back to Good: the load succeeds under Good's name, asked_name keeps
        // the request, stand_in is set, and a log line and a notice give the reason.
        ASSERT_TRUE(b->load(r.asked, false));
        EXPECT_STREQ(b->name, "Good");
        EXPECT_STREQ(b->asked_name, r.asked);
        EXPECT_EQ(b->stand_in, 1);
        EXPECT_NE(b->body_frame, nullptr);
        EXPECT_TRUE(logged((std::string("Boat ") + r.asked + " not found - Loading Good instead").c_str()))
            << log_text;
        char notice[256] = {};
        ASSERT_TRUE(take_notice(notice, sizeof notice));
        EXPECT_STREQ(notice, r.notice);
        EXPECT_FALSE(logged("no boat to use instead")) << log_text;
    }
    // A reload of its models (the world scale changed) keeps it the stand-in
    // of the boat asked for.
    ASSERT_TRUE(b->load(nullptr, true));
    EXPECT_STREQ(b->name, "Good");
    EXPECT_STREQ(b->asked_name, "Missing");
    EXPECT_EQ(b->stand_in, 1);
    // A boat that loads is no stand-in.
    ASSERT_TRUE(b->load("Second", false));
    EXPECT_EQ(b->stand_in, 0);
    EXPECT_STREQ(b->asked_name, "Second");

    // Nothing of the catalogue loads: the record stays released.
    catalogue({"Test", "Gone"});
    log_clear();
    clear_notices();
    // When no catalogue boat loads, load fails and releases the record: every frame is null and
    // the name empty.
    EXPECT_FALSE(b->load("Missing", true));
    EXPECT_TRUE(logged("Boat Missing not found - no boat to load instead")) << log_text;
    char notice[256] = {};
    ASSERT_TRUE(take_notice(notice, sizeof notice));
    EXPECT_STREQ(notice, "Boat Missing could not be loaded: its folder is missing - no boat to use instead");
    EXPECT_EQ(b->body_frame, nullptr);
    EXPECT_EQ(b->model_frame, nullptr);
    EXPECT_EQ(b->eye_frame, nullptr);
    EXPECT_EQ(b->main_frame[0], nullptr);
    EXPECT_STREQ(b->name, "");

    boat_catalogue_count = 0;
    // With an empty catalogue, a name that climbs out of the boats folder loads nothing and leaves
    // no frames.
    EXPECT_FALSE(b->load("../../etc", false));
    EXPECT_EQ(b->body_frame, nullptr);
}

TEST_F(BoatLoad, HelmRuddersAndElevators) {
    write("boat.cfg", std::string(minimal_cfg) +
                          "0 helm_x\n3 helm_y\n-8 helm_z\n"
                          "1 rudder_x\n-1 rudder_y\n-9 rudder_z\n"
                          "-1 rudder2_x\n-1 rudder2_y\n-9 rudder2_z\n"
                          "0 rudder3_z\n"
                          "1 has_elevator\n0 elev_z\n5 elev2_z\n-4 elev3_z\n");
    // helm.x is modelled in boat axes around the helm position.
    write_box("boats/Test/helm.x", {-1, 2, -8.5f}, {1, 4, -7.5f});
    write_box("boats/Test/rudder.x", {-0.1f, -2, -1}, {0.1f, 0, 0});
    write_box("boats/Test/rudder3.x", {-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f});
    write_box("boats/Test/elevator2.x", {-2, -0.1f, -0.5f}, {2, 0.1f, 0.5f});
    ASSERT_TRUE(b->load("Test", false));
    // The helm mesh is shifted by the helm position: y 2..4 minus helm_y 3 gives -1..1, and z
    // -8.5..-7.5 minus -8 gives -0.5..0.5.
    ASSERT_EQ(b->helm_frame[0]->child_count, 1);
    auto* helm = static_cast<mesh*>(b->helm_frame[0]->children[0]);
    EXPECT_FLOAT_EQ(helm->local_box_min.y, -1.0f);
    EXPECT_FLOAT_EQ(helm->local_box_max.z, 0.5f);
    EXPECT_FLOAT_EQ(b->helm_frame[0]->local.m[3][2], -8.0f);
    // Side signs: behind the middle -1, else +1; a rudder model smaller
    // than 0.2 makes it -1.
    EXPECT_FLOAT_EQ(b->rudder_pos[0].z, -1.0f);
    EXPECT_FLOAT_EQ(b->rudder_pos[1].z, -1.0f);
    // rudder3 at z 0 is not behind the middle, but its 0.1 m model is under 0.2, so its sign is
    // -1; rudder4 sets nothing and gets +1.
    EXPECT_FLOAT_EQ(b->rudder_pos[2].z, -1.0f);
    EXPECT_FLOAT_EQ(b->rudder_pos[3].z, 1.0f);
    EXPECT_FLOAT_EQ(b->rudder_frame[0]->local.m[3][2], -9.0f);
    EXPECT_EQ(b->rudder_frame[0]->child_count, 1);
    EXPECT_FLOAT_EQ(b->elev_pos[0].z, -1.0f);
    EXPECT_FLOAT_EQ(b->elev_pos[1].z, 1.0f);
    EXPECT_FLOAT_EQ(b->elev_pos[2].z, -1.0f);
    EXPECT_EQ(b->elevator_frame[1]->child_count, 1);
}

TEST_F(BoatLoad, DeckFromTheModelTheFileOrNothing) {
    write("boat.cfg", minimal_cfg);
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 3, 10});
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(b->deck, nullptr);  // neither deck.x nor deck.cfg
    EXPECT_FALSE(b->load_deck());

    // A deck.x model becomes the deck mesh, hung under the pilots' frame.
    write_box("boats/Test/deck.x", {-3, 2, -9}, {3, 2.2f, 9});
    ASSERT_TRUE(b->load("Test", false));
    ASSERT_NE(dynamic_cast<mesh*>(b->deck), nullptr);
    EXPECT_EQ(b->deck->parent, b->pilots_frame);
}

TEST_F(BoatLoad, MutatedDeckFilesNeverBreakTheReader) {
    write("boat.cfg", minimal_cfg);
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 3, 10});
    ASSERT_TRUE(b->load("Test", false));
    std::string good = "3 [deck_height]\n";
    for (int i = 0; i <= 10; ++i)
        good += std::to_string(i / 10.0) + " 0.5 [row]\n";
    // A fixed seed makes the 300 mutants the same on every run; each gets one to six edits: a
    // random byte, a cut of up to ten bytes, an inserted run of non-finite and overflowing
    // numbers, or a truncation.
    crt::srand(11);
    for (int i = 0; i < 300; ++i) {
        std::string s = good;
        const int edits = 1 + crt::rand() % 6;
        for (int k = 0; k < edits && !s.empty(); ++k) {
            const size_t at = static_cast<size_t>(crt::rand()) % s.size();
            switch (crt::rand() % 4) {
            // The random byte may be 0, which is the edit that makes a mutant fail the text check.
            case 0: s[at] = static_cast<char>(crt::rand() % 256); break;
            case 1: s.erase(at, 1 + static_cast<size_t>(crt::rand() % 10)); break;
            case 2: s.insert(at, " inf -nan 1e400 "); break;
            default: s.resize(at); break;
            }
        }
        write("deck.cfg", s);
        log_clear();
        // Without the file's NUL bytes it always reads; with them it is
        // refused as not a text file.
        EXPECT_EQ(b->load_deck(), s.find('\0') == std::string::npos);
    }
}

TEST_F(BoatLoad, LightsDerivedFromTheLightsModelAreWritten) {
    write("boat.cfg", minimal_cfg);
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 3, 10});
    // A red box to port: one red light.
    auto lights = boat_load_test::box_mesh({-4.2f, 2, 5}, {-4, 2.2f, 5.2f});
    lights.materials[0].diffuse = {1, 0, 0, 1};
    ASSERT_TRUE(plat::xfile::save_mesh("boats/Test/lights.x", lights));
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(b->light_count, 1);
    EXPECT_EQ(b->light_colour[0], light_red);
    // The derived lights are written to lights.cfg, which the second load reads back.
    EXPECT_TRUE(exists("lights.cfg"));
    ASSERT_EQ(b->model_frame->child_count, 28);  // hull, parts, pilots, eye, lights model
    auto* lights_model = dynamic_cast<mesh*>(b->model_frame->children[27]);
    ASSERT_NE(lights_model, nullptr);
    EXPECT_EQ(lights_model->self_lit, 1);
    // Read back on the next load instead of derived again.
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(b->light_count, 1);
    EXPECT_EQ(b->light_colour[0], light_red);
}

TEST_F(BoatLoad, SailModelsFollowTheSetAndTheSpinnaker) {
    write("boat.cfg", "1 has_sails\n20 sur_sailb\n15 sur_sails\n30 sur_spin\n");
    write_box("boats/Test/sailb.x", {0, 0, -3}, {0.1f, 10, 0});
    write_box("boats/Test/sailbf.x", {0, 0, -3}, {0.3f, 0.3f, 0});
    write_box("boats/Test/sails.x", {0, 0, -3}, {0.1f, 8, 0});
    write_box("boats/Test/spin.x", {-2, 0, 0}, {2, 8, 3});
    ASSERT_TRUE(b->load("Test", false));
    ASSERT_EQ(b->main_frame[0]->child_count, 1);
    EXPECT_FLOAT_EQ(static_cast<mesh*>(b->main_frame[0]->children[0])->local_box_max.y, 10.0f);
    EXPECT_EQ(b->jib_frame[0]->child_count, 1);
    // sailb.x is the main set's model, 10 m high, and sails.x the jib's; no second set is given.
    EXPECT_EQ(b->main_frame[1]->child_count, 0);  // no second set
    // Down: the furled model.
    b->set_main_fraction(0.05f);
    ASSERT_EQ(b->main_frame[0]->child_count, 1);
    EXPECT_FLOAT_EQ(static_cast<mesh*>(b->main_frame[0]->children[0])->local_box_max.y, 0.3f);
    // The spinnaker strikes the jib.
    b->spinnaker_set = 1;
    // Setting the spinnaker strikes the jib: jib_set clears and the jib frame loses its model.
    b->load_spinnaker();
    EXPECT_EQ(b->spinnaker_frame->child_count, 1);
    EXPECT_EQ(b->jib_set, 0);
    EXPECT_EQ(b->jib_frame[0]->child_count, 0);
}

TEST_F(BoatLoad, LightOnTheEye) {
    write("boat.cfg", minimal_cfg);
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(b->boat_light, nullptr);
    b->light_on = 1;
    // Switching the light on makes one light under the eye frame, diffuse red 0.75 and range 200;
    // switching off removes it and leaves the eye with no children.
    b->update_light();
    ASSERT_NE(b->boat_light, nullptr);
    EXPECT_EQ(b->boat_light->parent, b->eye_frame);
    EXPECT_FLOAT_EQ(b->boat_light->record.diffuse.r, 0.75f);
    EXPECT_FLOAT_EQ(b->boat_light->record.range, 200.0f);
    b->light_on = 0;
    b->update_light();
    EXPECT_EQ(b->boat_light, nullptr);
    EXPECT_EQ(b->eye_frame->child_count, 0);
}

TEST_F(BoatLoad, WeaponStationsLoadTheirWeapons) {
    write("boat.cfg", std::string(minimal_cfg) + "Cannon weapon_name\n1 weapon_x\n2 weapon_y\n3 weapon_z\n");
    std::filesystem::create_directories("weapons/Cannon");
    dir_.write("weapons/Cannon/weapon.cfg", "1 surface\n0\n0\n0\n20 mass\n");
    write_box("weapons/Cannon/base.x", {-1, 0, -1}, {1, 1, 1});
    // The station reads its weapon from weapons/Cannon, places the base at weapon_x, weapon_y and
    // weapon_z under the model frame, and writes stores.cfg.
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_TRUE(exists("stores.cfg"));
    ASSERT_EQ(b->store_count, 1);
    ASSERT_NE(b->stations[0], nullptr);
    weapon& w = *b->stations[0];
    EXPECT_STREQ(w.name, "Cannon");
    // owner_index points at the boat's slot_index, so the weapon reads the boat's current slot
    // through it.
    EXPECT_EQ(w.owner_index, &b->slot_index);
    ASSERT_NE(w.base, nullptr);
    EXPECT_EQ(w.base->parent, b->model_frame);
    EXPECT_EQ(w.base->local_position(), (vec3{1, 2, 3}));
    EXPECT_NE(w.base->model, nullptr);
    EXPECT_FLOAT_EQ(w.mass, 20.0f);
    // Reloading deletes the old weapons first.
    ASSERT_TRUE(b->load("Test", false));
    // A reload loads the station again without keeping the old one, so store_count stays 1.
    EXPECT_EQ(b->store_count, 1);
    // release(false) empties the stations and zeroes the store count.
    b->release(false);
    EXPECT_EQ(b->stations[0], nullptr);
    EXPECT_EQ(b->store_count, 0);
}

}  // namespace
