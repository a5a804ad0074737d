// Loading with the program's drawing device: the far model's five renders
// and its box, the deck strip, and the starter boats of the program folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boats/boat.h"
#include "boats/weapon.h"
#include "graphics/light.h"
#include "graphics/mesh.h"
#include "graphics/visual.h"
#include "platform/text.h"
#include "platform/xfile/xframes.h"
#include "tests/boats/load_fixture.h"
#include "tests/graphics/program_device.h"
#include "world/sprinkle.h"

using boat_load_test::boat_load_fixture;

namespace {

const char* faces[5] = {"fr_1.dds", "bk_1.dds", "rt_1.dds", "lf_1.dds", "tp_1.dds"};

// A DDS picture as ARGB words, top row first.
bool read_picture(const std::string& path, int& w, int& h, std::vector<uint32_t>& argb) {
    // Gives up with false if the file cannot be read, does not parse as DDS, or holds no levels;
    // only the first level is turned into ARGB, with each row taken as width times the format's
    // bytes per pixel.
    std::string bytes;
    gfx::dds_image img;
    if (!plat::read_file(path, bytes) || !gfx::read_dds(bytes, img, path.c_str()) || img.levels.empty())
        return false;
    w = img.width;
    h = img.height;
    // The destination is sized to w by h words and zero-filled before the conversion writes into
    // it.
    argb.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    return gfx::convert_to_argb(img.levels[0].data(), w, h, w * gfx::format_bytes(img.format), img.format,
                                argb.data());
}

class DeviceLoad : public boat_load_fixture {
protected:
    // The drawing device is opened once for the whole suite at 160 by 120 and shared by every
    // test; the far model's five faces are rendered through it while a boat loads.
    static void SetUpTestSuite() { ASSERT_TRUE(gfx_test::open_program_device("boats", 160, 120)); }
    static void TearDownTestSuite() { gfx_test::close_program_device(); }
    void SetUp() override {
        boat_load_fixture::SetUp();
        // Boat LOD is switched on so that each load either builds the far model or reads the one
        // already on disk; the light pool is emptied so that no lights are carried over from an
        // earlier test.
        options.use_boat_lod = 1;
        light_pool_reset();
    }
    void TearDown() override {
        // The boat is destroyed before the base fixture's TearDown runs.
        b.reset();
        boat_load_fixture::TearDown();
    }
    std::unique_ptr<boat> b = std::make_unique<boat>();
};

// A plain power boat with no sails, boat_alt 1 and the bridge at (0, 3, 0). With boat_alt 1, the
// default deck height checked further down comes out as 2.5 times 1, which is 2.5.
const char* cfg = "0 has_sails\n1 boat_alt\n0 bridge_x\n3 bridge_y\n0 bridge_z\n";

TEST_F(DeviceLoad, FarModelFacesShowTheHullOnItsBox) {
    write("boat.cfg", cfg);
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 6, 14}, true);
    ASSERT_TRUE(b->load("Test", false));
    for (const char* f : faces) {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(read_picture(std::string("boats/Test/") + f, w, h, px)) << f;
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 256);
        // The hull fills the middle; the corners show the cleared background.
        EXPECT_NE(px[128 * 256 + 128] & 0x00FFFFFF, 0u) << f;
        EXPECT_NE(px[30 * 256 + 30] & 0x00FFFFFF, 0u) << f;
        for (int y : {0, 2, 253, 255})
            for (int x : {0, 2, 253, 255})
                EXPECT_EQ(px[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)], 0u) << f << " " << x << "," << y;
    }
    // The box fits the hull box.
    mesh* box = nullptr;
    // The box model is loaded on its own, outside any frame, so its extents can be compared with
    // the hull box of -4..4, -2..6 and -10..14; it is deleted by hand once checked.
    ASSERT_EQ(create_mesh_detached(&box), plat::ok);
    std::string path = "boats/Test/boat_1.x";
    ASSERT_TRUE(box->load(path));
    EXPECT_NEAR(box->local_box_min.x, -4, 1e-4);
    EXPECT_NEAR(box->local_box_min.y, -2, 1e-4);
    EXPECT_NEAR(box->local_box_min.z, -10, 1e-4);
    EXPECT_NEAR(box->local_box_max.x, 4, 1e-4);
    EXPECT_NEAR(box->local_box_max.y, 6, 1e-4);
    EXPECT_NEAR(box->local_box_max.z, 14, 1e-4);
    // There is one material per rendered face, in the order of faces, so material 0 names the
    // front picture and material 4 the top one.
    EXPECT_EQ(box->material_count, 5u);
    EXPECT_EQ(box->model->materials[0].texture, "fr_1.bmp");
    EXPECT_EQ(box->model->materials[4].texture, "tp_1.bmp");
    // The saved faces stand in for the .bmp names.
    EXPECT_NE(box->textures[0], nullptr);
    delete box;
    // Loaded under the model frame, kept out of the normal drawing.
    ASSERT_NE(b->far_model, nullptr);
    EXPECT_EQ(b->far_model->parent, b->model_frame);
    EXPECT_FALSE(b->far_model->enabled);
    // The renders left the boat where it was.
    EXPECT_FLOAT_EQ(b->model_frame->local.m[3][2], -2.0f);
    EXPECT_FLOAT_EQ(b->model_frame->local.m[0][0], 1.0f);
    EXPECT_TRUE(b->eye_frame->enabled);
}

TEST_F(DeviceLoad, FarModelInRealisticScaleHoldsUnscaledValues) {
    options.realistic_boat_scale = 1;
    // With realistic scale on, the world is in metres: one foot is 1/3.28084, about 0.3048.
    world_scale = 1.0f / 3.28084f;
    write("boat.cfg", cfg);
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 6, 14});
    ASSERT_TRUE(b->load("Test", false));
    ASSERT_NE(b->far_model, nullptr);
    // The far model the boat keeps lines up with the boat's hull_max.z, which is in world units.
    EXPECT_NEAR(b->far_model->local_box_max.z, b->hull_max.z, 1e-3);
    // With realistic scale off again, boat_1.x read back from disk must hold the unscaled feet, 14
    // and -2.
    options.realistic_boat_scale = 0;
    mesh* box = nullptr;
    ASSERT_EQ(create_mesh_detached(&box), plat::ok);
    std::string path = "boats/Test/boat_1.x";
    ASSERT_TRUE(box->load(path));
    EXPECT_NEAR(box->local_box_max.z, 14, 1e-3);
    EXPECT_NEAR(box->local_box_min.y, -2, 1e-3);
    delete box;
}

TEST_F(DeviceLoad, ExistingFarModelIsNeverWritten) {
    write("boat.cfg", cfg);
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 6, 14});
    // A ready-made boat_1.x with a unit box is put in place first; the load must leave its bytes
    // unchanged and write no face pictures. The far model's box max x of 1, rather than 4, shows
    // the file on disk was the one used.
    write_box("boats/Test/boat_1.x", {-1, -1, -1}, {1, 1, 1});
    std::string before;
    ASSERT_TRUE(plat::read_file("boats/Test/boat_1.x", before));
    ASSERT_TRUE(b->load("Test", false));
    std::string after;
    ASSERT_TRUE(plat::read_file("boats/Test/boat_1.x", after));
    EXPECT_EQ(before, after);
    for (const char* f : faces)
        EXPECT_FALSE(exists(f)) << f;
    ASSERT_NE(b->far_model, nullptr);
    EXPECT_FLOAT_EQ(b->far_model->local_box_max.x, 1.0f);

    // Without "Use boat LOD" the far model goes.
    const int32_t children = b->model_frame->child_count;
    options.use_boat_lod = 0;
    b->reload_far_model();
    EXPECT_EQ(b->far_model, nullptr);
    EXPECT_EQ(b->model_frame->child_count, children - 1);
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(b->far_model, nullptr);
}

TEST_F(DeviceLoad, ThinHullOrUnwritableFolderStillLoads) {
    write("boat.cfg", cfg);
    // The hull is 0.0005 high in y, too thin for a far model. The load still succeeds, but it logs
    // the reason and writes nothing.
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, -1.9995f, 14});
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_TRUE(logged("too thin for a far model"));
    EXPECT_FALSE(exists("boat_1.x"));
    EXPECT_FALSE(exists("fr_1.dds"));
    EXPECT_EQ(b->far_model, nullptr);

    // Nothing can be written where the temporary files would go.
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 6, 14});
    // Directories created at each temporary path make every write of those files fail; the load
    // must still succeed and keep the hull.
    for (const char* f : {"boat_1.x.tmp", "fr_1.dds.tmp", "bk_1.dds.tmp", "rt_1.dds.tmp", "lf_1.dds.tmp",
                          "tp_1.dds.tmp", "lights.cfg.tmp"})
        std::filesystem::create_directories(std::string("boats/Test/") + f);
    // A small box with a green diffuse colour in lights.x gives the boat one light, even though
    // lights.cfg cannot be saved.
    auto lights = boat_load_test::box_mesh({-4.2f, 2, 5}, {-4, 2.2f, 5.2f});
    lights.materials[0].diffuse = {0, 1, 0, 1};
    ASSERT_TRUE(plat::xfile::save_mesh("boats/Test/lights.x", lights));
    // The log is cleared so that the logged checks below see only the second load.
    log_clear();
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_TRUE(logged("Failed to write boats\\Test\\fr_1.dds"));
    EXPECT_TRUE(logged("Failed to write boats\\Test\\lights.cfg"));
    EXPECT_FALSE(exists("boat_1.x"));
    EXPECT_EQ(b->far_model, nullptr);
    EXPECT_EQ(b->light_count, 1);
    EXPECT_NE(b->hull_mesh, nullptr);
}

TEST_F(DeviceLoad, DeckStripFromDeckCfg) {
    write("boat.cfg", cfg);
    write_box("boats/Test/boat.x", {-4, -2, -10}, {4, 3, 10});
    // Height, then rows of position and width; nan keeps the default.
    write("deck.cfg", "3.5 [deck_height]\n0 nan [row]\n0.5 1 [row]\n");
    ASSERT_TRUE(b->load("Test", false));
    auto* strip = dynamic_cast<visual*>(b->deck);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->parent, b->pilots_frame);
    EXPECT_EQ(strip->vertex_count, 22);
    EXPECT_EQ(strip->primitive_type, gfx::pt_trianglestrip);
    EXPECT_FLOAT_EQ(strip->material.diffuse.a, 0.01f);
    EXPECT_FLOAT_EQ(strip->material.diffuse.r, 1.0f);
    EXPECT_TRUE(logged("\"nan\" is not a number"));
    // Row 1 lies half way along with the full width; the last row at the bow.
    EXPECT_FLOAT_EQ(strip->local_box_max.y, 3.5f);
    EXPECT_FLOAT_EQ(strip->local_box_min.x, -4.0f);
    EXPECT_FLOAT_EQ(strip->local_box_max.z, 10.0f);
    EXPECT_FLOAT_EQ(strip->local_box_min.z, -10.0f);

    // The default plan: deck height 2.5 x boat_alt, the sine widths.
    write("deck.cfg", "");
    ASSERT_TRUE(b->load("Test", false));
    strip = dynamic_cast<visual*>(b->deck);
    ASSERT_NE(strip, nullptr);
    EXPECT_FLOAT_EQ(strip->local_box_max.y, 2.5f);
    // The default widths follow a sine, so the widest row is about 0.997 of the half-width 4,
    // about 3.99, inside the 0.02 tolerance.
    EXPECT_NEAR(strip->local_box_max.x, 4.0f, 0.02f);  // the widest row, about 0.997
}

// The starter boats of the program folder, in a copy of it.
class StarterBoats : public DeviceLoad {
protected:
    void SetUp() override {
        DeviceLoad::SetUp();
        // The starter boats are loaded in realistic scale, so lengths given in feet become metres.
        options.realistic_boat_scale = 1;
        world_scale = 1.0f / 3.28084f;
        namespace fs = std::filesystem;
        const fs::path run = QX_RUNTIME_DIR;
        // The program folder's content is copied into the working folder; overwrite_existing lets
        // the copy succeed over files already there.
        for (const char* d : {"boats/Demo", "boats/Launch", "boats/Sub", "weapons", "sounds", "models"})
            fs::copy(run / d, d, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The boat list is rebuilt after the copy so that the copied boats can be found.
        list_boats();
    }
    // Every "Failed to load" line of the log names a file this content does
    // not hold (the cockpit panels).
    static void expect_only_panels_missing(const char* boat_name) {
        const std::string text = log_text;
        size_t at = 0;
        while ((at = text.find("Failed to load", at)) != std::string::npos) {
            // If the last match has no newline after it, end is npos, so substr takes the rest of
            // the text and the loop then stops.
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            EXPECT_NE(line.find("panels\\"), std::string::npos) << boat_name << ": " << line;
            at = end;
        }
    }
    // The log is cleared first, so the log check in common_checks sees only this load. EXPECT
    // rather than ASSERT lets the time be returned even when the load fails.
    double timed_load(const char* boat_name) {
        log_clear();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(b->load(boat_name, false));
        const auto t1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    void common_checks(const char* boat_name, const char* panel) {
        SCOPED_TRACE(boat_name);
        expect_only_panels_missing(boat_name);
        EXPECT_STREQ(b->name, boat_name);
        ASSERT_NE(b->hull_mesh, nullptr);
        EXPECT_EQ(b->hull_mesh->parent, b->model_frame);
        const vec3 e = b->hull_max - b->hull_min;
        EXPECT_GT(e.x, 1.0f);
        EXPECT_GT(e.y, 1.0f);
        EXPECT_GT(e.z, 1.0f);
        // There are eight hull probes, and the first one sits at the bow, at hull_max.z.
        EXPECT_EQ(b->probe_count, 8);
        EXPECT_FLOAT_EQ(b->probe_point[0].z, b->hull_max.z);
        for (int i = 0; i < boat_sound_count; ++i) {
            EXPECT_FALSE(b->sounds[i].file.empty()) << boat_sound_files[i];
            EXPECT_GE(b->sounds[i].min_distance, 25.0f);
        }
        // The horn carries twice as far as the wind: its minimum distance is double.
        EXPECT_FLOAT_EQ(b->sounds[sound_horn].min_distance, 2.0f * b->sounds[sound_wind].min_distance);
        // Loading panel 1 sets panel_file, which must name the boat's own panel configuration.
        b->load_panel(1);
        EXPECT_EQ(b->panel_file, panel);
        EXPECT_NE(b->glow_texture, nullptr);
        EXPECT_NE(b->rope_texture, nullptr);
        ASSERT_NE(b->far_model, nullptr);
        // The far model files must be on disk after the load; the first load of each starter boat
        // writes them.
        for (const char* f : faces)
            EXPECT_TRUE(plat::file_exists(std::string("boats/") + boat_name + "/" + f)) << f;
        EXPECT_TRUE(plat::file_exists(std::string("boats/") + boat_name + "/boat_1.x"));
    }
};

TEST_F(StarterBoats, DemoLaunchAndSubLoadWhole) {
    // The first Demo load builds and writes its far model. The second load, demo_again, reads the
    // files back, and the printed times compare the two.
    const double demo_first = timed_load("Demo");
    common_checks("Demo", "panels\\sail.cfg");
    EXPECT_EQ(b->is_sailboat, 1);
    EXPECT_EQ(b->pilot_count, 1);
    ASSERT_NE(b->pilots[0], nullptr);
    EXPECT_EQ(b->pilots[0]->model_file, "boats\\Demo\\pilot.x");
    EXPECT_NE(dynamic_cast<visual*>(b->deck), nullptr);
    {
        // The pilot figure: body, head and two swinging arms.
        plat::xfile::document doc;
        std::string error;
        ASSERT_TRUE(plat::xfile::read_document_file(b->pilots[0]->model_file, doc, error)) << error;
        plat::xfile::frame_node root;
        plat::xfile::extract_hierarchy(doc, root);
        ASSERT_EQ(root.children.size(), 1u);
        EXPECT_EQ(root.children[0].name, "Body");
        EXPECT_EQ(root.children[0].children.size(), 3u);
        plat::xfile::animation_data anim;
        plat::xfile::extract_animations(doc, anim);
        ASSERT_EQ(anim.sets.size(), 1u);
        EXPECT_EQ(anim.sets[0].animations.size(), 2u);
        EXPECT_EQ(anim.sets[0].animations[0].target, "ArmLeft");
        EXPECT_TRUE(anim.problems.empty());
    }
    for (frame* f : {b->main_frame[0], b->jib_frame[0], b->helm_frame[0], b->rudder_frame[0], b->prop_frame[0],
                     b->radar_frame[0]})
        EXPECT_EQ(f->child_count, 1);
    EXPECT_EQ(b->light_count, 4);
    EXPECT_EQ(b->view_count, 2);
    // A prop pitch of 1.4 ft in realistic scale is about 0.427 m, checked to within 0.01.
    EXPECT_NEAR(b->prop_pitch, 1.4f / 3.28084f, 0.01f);  // the three blades span a little less
    // The hull holds an opaque and a translucent material.
    bool opaque = false, translucent = false;
    // An alpha above 0.99 counts as opaque, and one between 0.05 and 0.75 as translucent, such as
    // window glass.
    for (const gfx::material& m : b->hull_mesh->materials) {
        opaque = opaque || m.diffuse.a > 0.99f;
        translucent = translucent || (m.diffuse.a > 0.05f && m.diffuse.a < 0.75f);
    }
    EXPECT_TRUE(opaque && translucent);
    const double demo_again = timed_load("Demo");

    const double launch = timed_load("Launch");
    common_checks("Launch", "panels\\power.cfg");
    EXPECT_EQ(b->is_sailboat, 0);
    EXPECT_EQ(b->prop_frame[0]->child_count, 1);
    EXPECT_EQ(b->prop_frame[1]->child_count, 1);
    ASSERT_EQ(b->store_count, 1);
    ASSERT_NE(b->stations[0], nullptr);
    EXPECT_STREQ(b->stations[0]->name, "Gun");
    EXPECT_EQ(b->stations[0]->flame_weapon, 0);
    ASSERT_NE(b->stations[0]->trail, nullptr);
    EXPECT_EQ(b->stations[0]->trail->trail, 1);
    for (mesh* m : {b->stations[0]->base, b->stations[0]->turret, b->stations[0]->barrel, b->stations[0]->shell})
        ASSERT_TRUE(m && m->model);
    for (const weapon_sound& s : b->stations[0]->sounds)
        EXPECT_FALSE(s.file.empty());
    // Its lights come from lights.x: masthead, stern, red and green.
    EXPECT_EQ(b->light_count, 4);
    EXPECT_TRUE(plat::file_exists("boats/Launch/lights.cfg"));
    EXPECT_TRUE(plat::file_exists("boats/Launch/stores.cfg"));

    const double sub = timed_load("Sub");
    common_checks("Sub", "panels\\sub.cfg");
    EXPECT_EQ(b->elevator_frame[0]->child_count, 1);
    EXPECT_EQ(b->elevator_frame[1]->child_count, 1);
    ASSERT_EQ(b->store_count, 1);
    EXPECT_STREQ(b->stations[0]->name, "Torpedo");
    EXPECT_EQ(b->stations[0]->guided, 1);
    EXPECT_EQ(b->stations[0]->surface_weapon, 0);
    EXPECT_GT(b->stations[0]->thrust, 0.0f);

    // The flame weapon of the content folder.
    frame* owner = nullptr;
    // The owner frame has no parent. It is deleted only after the weapon's scope has ended, so the
    // weapon goes first.
    ASSERT_EQ(create_frame(nullptr, &owner), plat::ok);
    {
        weapon flamer;
        plat::copy_bounded(flamer.name, "Flamer");
        log_clear();
        ASSERT_TRUE(flamer.load(owner));
        EXPECT_EQ(flamer.flame_weapon, 1);
        ASSERT_NE(flamer.trail, nullptr);
        // The flamer's trail fires every 25 units of its interval and needs four pictures loaded.
        EXPECT_EQ(flamer.trail->interval, 25);
        // Its flame, splash and blast pictures.
        for (int i = 0; i < 4; ++i)
            EXPECT_NE(flamer.trail->textures[i], nullptr) << i;
        expect_only_panels_missing("Flamer");
    }
    delete owner;

    // The load times are only printed, never asserted, so a slow machine cannot fail the test.
    std::printf("[ load times ] Demo %.0f ms with its far model, %.0f ms without; Launch %.0f ms; Sub %.0f ms\n",
                demo_first, demo_again, launch, sub);
}

}  // namespace
