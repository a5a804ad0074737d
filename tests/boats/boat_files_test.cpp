/*
 * These tests check how a boat reads, writes and derives its per-boat files under boats/Test:
 * lights, smokes, weapon stores, viewpoints and a pilot figure file. Each test writes text through
 * the fixture's helpers, calls a boat reader, then checks the boat's tables, the clamped counts
 * and the log. Round-trip tests write with b_ and read back with a fresh boat named "Test", so
 * only the file carries the data. Positions are held multiplied by world_scale in memory and
 * stored unscaled in files, so several tests loop over both scale settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "boat_fixture.h"
#include "boats/cfg_text.h"
#include "platform/files.h"

namespace {

// Adds nothing to the fixture; each test starts with a fresh boat b_ named Test, an empty log and
// the non-realistic scale.
class BoatFiles : public boat_folder_test {};

// Compares component by component with an absolute tolerance, because scaling by world_scale and
// back through text is not exact.
void expect_near(const vec3& a, const vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Builds one light record with seven values, each followed by a tab and its bracketed label on its
// own line, with numbers formatted by boat_text::fmt.
std::string light_entry(const char* name, float size, float x, float y, float z, float an, float da) {
    return std::string(name) + "\t[light_name]\n" + boat_text::fmt(size) + "\t[light_scale]\n" +
           boat_text::fmt(x) + "\t[light_x]\n" + boat_text::fmt(y) + "\t[light_y]\n" + boat_text::fmt(z) +
           "\t[light_z]\n" + boat_text::fmt(an) + "\t[light_an]\n" + boat_text::fmt(da) + "\t[light_da]\n";
}

// Colour and strobe come from the light name, and size, position, direction and arc come straight
// from the record.
TEST_F(BoatFiles, LightNamesSizesAndPositions) {
    write("lights.cfg", "6 [lights_num]\n" + light_entry("RedStrobe", 0.5f, 1, 2, 3, 0.98f, 1) +
                            light_entry("strobe", 0.01f, 0, 0, 0, 0, 0) + light_entry("PortGreen", 1, 0, 0, 0, 0, 0) +
                            light_entry("Blue", 1, 0, 0, 0, 0, 0) + light_entry("GreenRed", 1, 0, 0, 0, 0, 0) +
                            light_entry("Mast", 1, 0, 0, 0, 0, 0));
    ASSERT_TRUE(b_->read_lights());
    ASSERT_EQ(b_->light_count, 6);
    // The expected rows, in file order, show that lowercase "strobe" gives white with no strobe
    // while "RedStrobe" strobes, and that "GreenRed" comes out red.
    struct { uint32_t colour; uint8_t strobe; } want[] = {
        {light_red, 1}, {light_white, 0}, {light_green, 0}, {light_blue, 0}, {light_red, 0}, {light_white, 0}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b_->light_colour[i], want[i].colour);
        EXPECT_EQ(b_->light_strobe[i], want[i].strobe);
    }
    EXPECT_FLOAT_EQ(b_->light_size[0], 0.5f);
    // The 0.01 size in the file is read as 0.1, so sizes below that are raised on reading.
    EXPECT_FLOAT_EQ(b_->light_size[1], 0.1f);
    EXPECT_EQ(b_->light_pos[0], vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(b_->light_dir[0], 0.98f);
    EXPECT_FLOAT_EQ(b_->light_arc[0], 1.0f);
}

// Slot 0 is first filled from a strobing light, then reloaded from a plain one; the strobe flag
// must be set again on each read, not kept.
TEST_F(BoatFiles, ReloadedLightsDoNotInheritStrobe) {
    write("lights.cfg", "1 [lights_num]\n" + light_entry("Strobe", 1, 0, 0, 0, 0, 0));
    ASSERT_TRUE(b_->read_lights());
    ASSERT_EQ(b_->light_strobe[0], 1);
    write("lights.cfg", "1 [lights_num]\n" + light_entry("White", 1, 0, 0, 0, 0, 0));
    ASSERT_TRUE(b_->read_lights());
    EXPECT_EQ(b_->light_strobe[0], 0);
    // A missing file leaves no lights.
    ASSERT_TRUE(plat::delete_file("boats/Test/lights.cfg"));
    // A failed read also resets the count to zero rather than keeping the lights read earlier.
    EXPECT_FALSE(b_->read_lights());
    EXPECT_EQ(b_->light_count, 0);
}

TEST_F(BoatFiles, LightCountsAreClampedAndShortFilesKeepWhatWasRead) {
    std::string many = "70 [lights_num]\n";
    for (int i = 0; i < 70; ++i)
        many += light_entry("Red", 1, float(i), 0, 0, 0, 0);
    write("lights.cfg", many);
    ASSERT_TRUE(b_->read_lights());
    // 70 are listed but the table takes 64; light 63 has x = 63, so the first 64 records are kept
    // in file order.
    EXPECT_EQ(b_->light_count, 64);
    EXPECT_FLOAT_EQ(b_->light_pos[63].x, 63);

    // Three are listed, but the second record stops after its name and one number, so only the
    // complete first light counts and the log reports the shortfall.
    write("lights.cfg", "3 [lights_num]\n" + light_entry("Red", 1, 5, 0, 0, 0, 0) + "Green [light_name] 2");
    ASSERT_TRUE(b_->read_lights());
    EXPECT_EQ(b_->light_count, 1);
    EXPECT_TRUE(logged("1 of 3 lights"));

    // A negative listed count still reads successfully but yields no lights.
    write("lights.cfg", "-4 [lights_num]\n" + light_entry("Red", 1, 5, 0, 0, 0, 0));
    ASSERT_TRUE(b_->read_lights());
    EXPECT_EQ(b_->light_count, 0);
}

TEST_F(BoatFiles, LightsRoundTripUnderBothScales) {
    for (bool realistic : {false, true}) {
        SCOPED_TRACE(realistic);
        set_scale(realistic);
        b_->light_count = 3;
        b_->light_colour[0] = light_red;
        b_->light_colour[1] = light_green;
        b_->light_colour[2] = light_white;
        for (int i = 0; i < 3; ++i) {
            b_->light_strobe[i] = 0;
            // The values are chosen to be exact in binary, so the unscaled z of -3.125 can be
            // matched as text in the file.
            b_->light_pos[i] = vec3(1.5f * i, 2.25f, -3.125f) * world_scale;
            b_->light_size[i] = 0.25f + i;
            b_->light_dir[i] = 0.98f * i;
            b_->light_arc[i] = 1.178f;
        }
        ASSERT_TRUE(b_->write_lights());
        // The file holds unscaled values.
        EXPECT_NE(read("lights.cfg").find("-3.125\t[light_z]\n"), std::string::npos);
        // A new boat with only its name set, so everything it holds comes from lights.cfg.
        auto back = std::make_unique<boat>();
        plat::copy_bounded(back->name, "Test");
        ASSERT_TRUE(back->read_lights());
        ASSERT_EQ(back->light_count, 3);
        for (int i = 0; i < 3; ++i) {
            // A tolerance is needed because under the realistic scale the position is divided out
            // and multiplied back by world_scale.
            expect_near(back->light_pos[i], b_->light_pos[i]);
            EXPECT_EQ(back->light_colour[i], b_->light_colour[i]);
            EXPECT_FLOAT_EQ(back->light_size[i], b_->light_size[i]);
            EXPECT_FLOAT_EQ(back->light_dir[i], b_->light_dir[i]);
            EXPECT_FLOAT_EQ(back->light_arc[i], b_->light_arc[i]);
        }
    }
}

// A small square of vertices around a point, as a light bulb of the model.
std::vector<vec3> bulb(vec3 c) {
    // The four vertices sit 0.1 from c, so their mean, and the light derived from them, is exactly
    // c.
    return {c + vec3(0.1f, 0, 0), c + vec3(0, 0.1f, 0), c + vec3(-0.1f, 0, 0), c + vec3(0, -0.1f, 0)};
}

// Keeps the groups in order; the order matters because light clusters follow the run of vertices.
std::vector<vec3> join(std::initializer_list<std::vector<vec3>> groups) {
    std::vector<vec3> all;
    for (const auto& g : groups)
        all.insert(all.end(), g.begin(), g.end());
    return all;
}

// Derives lights from coloured model parts using the hull box, then writes lights.cfg. Five lights
// come out: three white clusters first, then red and green. The blue part and the textured part
// give none.
TEST_F(BoatFiles, LightsDerivedFromTheLightsModel) {
    b_->hull_min = vec3(-2, -1, -10);
    b_->hull_max = vec3(2, 8, 10);
    // White: two bulbs 0.5 apart run into one cluster (masthead at the top), the
    // stern light aft and low, a masthead aft but high.
    std::vector<vec3> white = join({bulb({0, 7, 0}), bulb({0, 7.5f, 0}), bulb({0, 1, -9}), bulb({0, 6, -9})});
    std::vector<vec3> red = bulb({-1.5f, 2, 3});
    std::vector<vec3> green = bulb({1.5f, 2, 3});
    std::vector<vec3> blue = bulb({0, 3, 3});
    std::vector<vec3> textured = bulb({0, 3, 5});
    light_model_part parts[5];
    // The part only points at the vector's data, so each vector must live until derive_lights
    // returns.
    auto set = [](light_model_part& p, float r, float g, float b, float a, const std::vector<vec3>& v, bool tex) {
        p.diffuse[0] = r;
        p.diffuse[1] = g;
        p.diffuse[2] = b;
        p.diffuse[3] = a;
        p.vertices = v.data();
        p.vertex_count = v.size();
        p.textured = tex;
    };
    set(parts[0], 0.9f, 0.8f, 0.7f, 1.0f, white, false);
    set(parts[1], 0.9f, 0.1f, 0.2f, 0.6f, red, false);
    set(parts[2], 0.0f, 0.6f, 0.0f, 1.0f, green, false);
    set(parts[3], 0.0f, 0.0f, 1.0f, 1.0f, blue, false);  // blue makes no light
    set(parts[4], 1.0f, 1.0f, 1.0f, 1.0f, textured, true);
    b_->light_strobe[2] = 1;  // a value left from an earlier reading

    ASSERT_TRUE(b_->derive_lights(parts, 5));
    ASSERT_EQ(b_->light_count, 5);
    // The bulbs at y 7 and 7.5 are 0.5 apart and merge into one cluster whose centre is y = 7.25.
    expect_near(b_->light_pos[0], {0, 7.25f, 0});
    EXPECT_EQ(b_->light_colour[0], light_white);
    EXPECT_FLOAT_EQ(b_->light_dir[0], 0.0f);
    EXPECT_FLOAT_EQ(b_->light_arc[0], 1.9635f);
    // The stern light at y = 1, z = -9 is low and near the aft end of the hull box, so it points
    // backwards (pi) with the narrower 1.178 arc.
    expect_near(b_->light_pos[1], {0, 1, -9});
    EXPECT_FLOAT_EQ(b_->light_dir[1], 3.14159265f);
    EXPECT_FLOAT_EQ(b_->light_arc[1], 1.178f);
    EXPECT_FLOAT_EQ(b_->light_dir[2], 0.0f);  // aft but high: masthead
    EXPECT_EQ(b_->light_colour[3], light_red);
    // The red light gets +0.98 and the green one -0.98, the same direction magnitude with opposite
    // signs.
    EXPECT_FLOAT_EQ(b_->light_dir[3], 0.98f);
    EXPECT_EQ(b_->light_colour[4], light_green);
    EXPECT_FLOAT_EQ(b_->light_dir[4], -0.98f);
    for (int i = 0; i < 5; ++i) {
        // Every derived light gets size 0.25, and any strobe left from an earlier reading is
        // cleared.
        EXPECT_FLOAT_EQ(b_->light_size[i], 0.25f);
        EXPECT_EQ(b_->light_strobe[i], 0);
    }

    // lights.cfg was written and reads back to the same lights (sizes at
    // least 0.1 as read).
    auto back = std::make_unique<boat>();
    plat::copy_bounded(back->name, "Test");
    ASSERT_TRUE(back->read_lights());
    ASSERT_EQ(back->light_count, 5);
    for (int i = 0; i < 5; ++i) {
        expect_near(back->light_pos[i], b_->light_pos[i]);
        EXPECT_EQ(back->light_colour[i], b_->light_colour[i]);
        EXPECT_NEAR(back->light_dir[i], b_->light_dir[i], 1e-5f);  // six digits in the file
    }
}

TEST_F(BoatFiles, DerivedLightClustersFollowTheVertexRun) {
    // Clusters start at a jump of more than 1.0 from the previous vertex; a
    // later cluster less than 1.0 from an earlier one is dropped even when
    // the run went elsewhere in between.
    std::vector<vec3> run = join({bulb({0, 0, 0}), bulb({5, 0, 0}), bulb({0.5f, 0, 0}), bulb({5, 3, 0})});
    light_model_part part;
    part.diffuse[0] = part.diffuse[1] = part.diffuse[2] = part.diffuse[3] = 1.0f;
    part.vertices = run.data();
    part.vertex_count = run.size();
    ASSERT_TRUE(b_->derive_lights(&part, 1));
    // Traced: the cluster at 0 opens, the jump of 5 opens a second, the jump back to 0.5 opens one
    // that is within 1.0 of the first and is dropped, and the jump to (5,3) opens the third.
    ASSERT_EQ(b_->light_count, 3);
    expect_near(b_->light_pos[0], {0, 0, 0});
    expect_near(b_->light_pos[1], {5, 0, 0});
    expect_near(b_->light_pos[2], {5, 3, 0});

    // More than 100 clusters: the rest joins the 100th; at most 64 lights.
    std::vector<vec3> many;
    // 150 vertices 2.0 apart each start a cluster, which is more than the 100-cluster limit; the
    // lights then stop at 64.
    for (int i = 0; i < 150; ++i)
        many.push_back(vec3(2.0f * i, 0, 0));
    part.vertices = many.data();
    part.vertex_count = many.size();
    ASSERT_TRUE(b_->derive_lights(&part, 1));
    EXPECT_EQ(b_->light_count, 64);
    // Light 63 is at x = 2 x 63 = 126, so the first 64 clusters become lights in run order.
    expect_near(b_->light_pos[63], {126, 0, 0});
}

// The old layout is a bare count followed by x y z triples with no labels. Reading it fills in
// default colour and size, scales the positions, and rewrites the file in the labelled layout.
TEST_F(BoatFiles, OldSmokesLayoutIsRewritten) {
    for (bool realistic : {false, true}) {
        SCOPED_TRACE(realistic);
        set_scale(realistic);
        b_->hull_size = 16.0f;  // r = 4
        write("smokes.cfg", "2\n1 2 3\n-4 5.5 6\n");
        ASSERT_TRUE(b_->read_smokes());
        ASSERT_EQ(b_->smoke_count, 2);
        // The position from the file is multiplied by world_scale in memory.
        expect_near(b_->smoke_setup[1].pos, vec3(-4, 5.5f, 6) * world_scale);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(b_->smoke_setup[i].r, 127);
            EXPECT_EQ(b_->smoke_setup[i].g, 127);
            EXPECT_EQ(b_->smoke_setup[i].b, 127);
            // The defaults are size 1 and colour 127 in each channel; growth 0.4 and spread 8 are
            // the values expected with this hull_size.
            EXPECT_FLOAT_EQ(b_->smoke_setup[i].size, 1.0f);
            EXPECT_FLOAT_EQ(b_->smoke_setup[i].growth, 0.4f);
            EXPECT_FLOAT_EQ(b_->smoke_setup[i].spread, 8.0f);
            EXPECT_FLOAT_EQ(b_->smoke_setup[i].rate, 0.1f);
        }
        // Rewritten with labels, positions unscaled.
        EXPECT_EQ(read("smokes.cfg"),
                  "2\t[smokes_num]\n"
                  "1\t[smoke_x]\n2\t[smoke_y]\n3\t[smoke_z]\n127\t[smoke_r]\n127\t[smoke_g]\n127\t[smoke_b]\n1\t[smoke_s]\n"
                  "-4\t[smoke_x]\n5.5\t[smoke_y]\n6\t[smoke_z]\n127\t[smoke_r]\n127\t[smoke_g]\n127\t[smoke_b]\n1\t[smoke_s]\n");
        // The rewrite must leave no temp.cfg behind in the boat folder.
        EXPECT_FALSE(exists("temp.cfg"));

        // The rewritten file reads back to the same smokes.
        auto back = std::make_unique<boat>();
        plat::copy_bounded(back->name, "Test");
        ASSERT_TRUE(back->read_smokes());
        ASSERT_EQ(back->smoke_count, 2);
        for (int i = 0; i < 2; ++i) {
            expect_near(back->smoke_setup[i].pos, b_->smoke_setup[i].pos);
            EXPECT_FLOAT_EQ(back->smoke_setup[i].size, b_->smoke_setup[i].size);
            EXPECT_FLOAT_EQ(back->smoke_setup[i].growth, b_->smoke_setup[i].growth);
            EXPECT_FLOAT_EQ(back->smoke_setup[i].spread, b_->smoke_setup[i].spread);
            EXPECT_EQ(back->smoke_setup[i].r, 127);
        }
    }
}

// Labels match without regard to case ([SMOKES_NUM]), and a whole record may sit on one line.
TEST_F(BoatFiles, LabelledSmokesUnderBothScales) {
    const std::string text =
        "9 [SMOKES_NUM]\n"
        "1 [smoke_x] 2 [smoke_y] 4 [smoke_z] 10 [smoke_r] 20 [smoke_g] 30 [smoke_b] 0.5 [smoke_s]\n";
    for (bool realistic : {false, true}) {
        SCOPED_TRACE(realistic);
        set_scale(realistic);
        write("smokes.cfg", text);
        ASSERT_TRUE(b_->read_smokes());
        ASSERT_EQ(b_->smoke_count, 1);  // 9 listed, clamped to 7, one present
        expect_near(b_->smoke_setup[0].pos, vec3(1, 2, 4) * world_scale);
        EXPECT_EQ(b_->smoke_setup[0].g, 20);
        EXPECT_FLOAT_EQ(b_->smoke_setup[0].size, 0.5f);
        // With size 0.5 the growth is 0.2 and the spread is 2.0, unlike the 0.4 and 8.0 seen with
        // size 1 above.
        EXPECT_FLOAT_EQ(b_->smoke_setup[0].growth, 0.2f);
        EXPECT_FLOAT_EQ(b_->smoke_setup[0].spread, 2.0f);
        EXPECT_EQ(read("smokes.cfg"), text);  // a labelled file is not rewritten
    }
    // The old layout is rewritten unscaled under the realistic scale too.
    set_scale(true);
    b_->hull_size = 4.0f;
    // One old-layout smoke on a single line, rewritten under the realistic scale.
    write("smokes.cfg", "1 3 6 9");
    ASSERT_TRUE(b_->read_smokes());
    expect_near(b_->smoke_setup[0].pos, vec3(3, 6, 9) * world_scale);
    EXPECT_NE(read("smokes.cfg").find("3\t[smoke_x]\n6\t[smoke_y]\n9\t[smoke_z]\n"), std::string::npos);
}

// When stores.cfg is missing, read_stores creates it from the station named in boat.cfg, then
// reads it back through the callback.
TEST_F(BoatFiles, StoresCreatedFromBoatConfig) {
    for (bool realistic : {false, true}) {
        SCOPED_TRACE(realistic);
        set_scale(realistic);
        // The result is ignored because the file does not exist on the first pass.
        plat::delete_file("boats/Test/stores.cfg");
        write("boat.cfg", "Cannon weapon_name 1.5 weapon_x 2 weapon_y -3 weapon_z");
        // The path is given with backslashes, as the game passes it.
        ASSERT_TRUE(b_->read_config("boats\\Test\\boat.cfg"));
        std::vector<std::string> loaded;
        // The callback gets each station and its slot, and returns true to accept it.
        ASSERT_TRUE(b_->read_stores([&](const weapon_station& st, int slot) {
            loaded.push_back(st.name);
            EXPECT_EQ(slot, 0);
            return true;
        }));
        // boat.cfg's station is unscaled, so is the file; the reader scales.
        EXPECT_EQ(read("stores.cfg"),
                  "1\t[weapons_num]\nCannon\t[weapon_name]\n1.5\t[weapon_x]\n2\t[weapon_y]\n-3\t[weapon_z]\n");
        ASSERT_EQ(b_->store_count, 1);
        EXPECT_STREQ(b_->station_setup[0].name, "Cannon");
        expect_near(b_->station_setup[0].pos, vec3(1.5f, 2, -3) * world_scale);
        EXPECT_EQ(loaded, std::vector<std::string>{"Cannon"});
    }

    // An existing stores.cfg is kept.
    write("stores.cfg", "1 [weapons_num] Gun [weapon_name] 0 [weapon_x] 0 [weapon_y] 0 [weapon_z]");
    ASSERT_TRUE(b_->read_stores());
    EXPECT_STREQ(b_->station_setup[0].name, "Gun");
    // No boat.cfg station and no stores.cfg: no stations.
    ASSERT_TRUE(plat::delete_file("boats/Test/stores.cfg"));
    // Clearing the boat.cfg weapon name leaves nothing to create stores.cfg from, so the read
    // fails with no stations.
    b_->weapon_name[0] = '\0';
    EXPECT_FALSE(b_->read_stores());
    EXPECT_EQ(b_->store_count, 0);
}

// A station that the callback refuses, or whose name is not a plain folder name, leaves no empty
// slot: later stations move up.
TEST_F(BoatFiles, FailedStationsLeaveNoHole) {
    std::string text = "5 [weapons_num]\n";
    const char* names[] = {"A", "Broken", "../evil", "C", "D"};
    for (int i = 0; i < 5; ++i)
        text += std::string(names[i]) + " [weapon_name] " + std::to_string(i) + " [weapon_x] 1 [weapon_y] 2 [weapon_z]\n";
    write("stores.cfg", text);
    set_scale(true);
    std::vector<int> slots;
    ASSERT_TRUE(b_->read_stores([&](const weapon_station& st, int slot) {
        slots.push_back(slot);
        return std::string(st.name) != "Broken";
    }));
    ASSERT_EQ(b_->store_count, 3);
    EXPECT_STREQ(b_->station_setup[0].name, "A");
    EXPECT_STREQ(b_->station_setup[1].name, "C");
    EXPECT_STREQ(b_->station_setup[2].name, "D");
    // D is the fifth record, with x = 4, y = 1, z = 2, and it now sits in slot 2.
    expect_near(b_->station_setup[2].pos, vec3(4, 1, 2) * world_scale);
    // Traced: A takes slot 0, Broken is offered slot 1 and refused, ../evil is rejected before the
    // callback, then C and D take slots 1 and 2.
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 1, 2}));
    EXPECT_TRUE(logged("not a folder name"));

    // More than 12 listed: 12 read.
    text = "20 [weapons_num]\n";
    for (int i = 0; i < 20; ++i)
        text += "W" + std::to_string(i) + " [weapon_name] 0 [weapon_x] 0 [weapon_y] 0 [weapon_z]\n";
    write("stores.cfg", text);
    ASSERT_TRUE(b_->read_stores());
    // 20 are listed but 12 are read, and the twelfth is W11, so records are kept in file order.
    EXPECT_EQ(b_->store_count, 12);
    EXPECT_STREQ(b_->station_setup[11].name, "W11");
}

// Views are stored as a bare count followed by one unscaled x y z line each, with no labels.
TEST_F(BoatFiles, ViewsRoundTripUnderBothScales) {
    for (bool realistic : {false, true}) {
        SCOPED_TRACE(realistic);
        set_scale(realistic);
        b_->view_count = 3;
        b_->views[0] = vec3(1, 2, 3) * world_scale;
        b_->views[1] = vec3(-0.5f, 4.25f, 10) * world_scale;
        b_->views[2] = vec3(0, 0, -7.75f) * world_scale;
        ASSERT_TRUE(b_->save_views());
        EXPECT_EQ(read("views.cfg"), "3\n1 2 3\n-0.5 4.25 10\n0 0 -7.75\n");
        auto back = std::make_unique<boat>();
        plat::copy_bounded(back->name, "Test");
        ASSERT_TRUE(back->read_views());
        ASSERT_EQ(back->view_count, 3);
        for (int i = 0; i < 3; ++i)
            expect_near(back->views[i], b_->views[i]);
    }
}

TEST_F(BoatFiles, ViewCountsAreBounded) {
    std::string text = "20\n";
    for (int i = 0; i < 20; ++i)
        text += std::to_string(i) + " 0 0\n";
    write("views.cfg", text);
    ASSERT_TRUE(b_->read_views());
    // 20 are listed and 15 are read; slot 15 stays zero, so nothing is written past the limit.
    EXPECT_EQ(b_->view_count, 15);
    EXPECT_FLOAT_EQ(b_->views[14].x, 14);
    EXPECT_EQ(b_->views[15], vec3());

    // Four are listed, but the second line has only two numbers, so only the first view counts.
    write("views.cfg", "4\n1 1 1\n2 2");
    ASSERT_TRUE(b_->read_views());
    EXPECT_EQ(b_->view_count, 1);
    // A negative count reads successfully with no views.
    write("views.cfg", "-3\n1 1 1\n");
    ASSERT_TRUE(b_->read_views());
    EXPECT_EQ(b_->view_count, 0);

    // A missing file leaves the table as it is.
    b_->view_count = 2;
    ASSERT_TRUE(plat::delete_file("boats/Test/views.cfg"));
    EXPECT_FALSE(b_->read_views());
    EXPECT_EQ(b_->view_count, 2);
}

// Indices outside 0 to count-1 are ignored, and removing a view moves the later ones down by one.
TEST_F(BoatFiles, RemoveViewpoint) {
    b_->view_count = 3;
    b_->views[0] = {1, 0, 0};
    b_->views[1] = {2, 0, 0};
    b_->views[2] = {3, 0, 0};
    b_->remove_viewpoint(3);
    b_->remove_viewpoint(-1);
    EXPECT_EQ(b_->view_count, 3);
    b_->remove_viewpoint(2);  // the last: only the count drops
    EXPECT_EQ(b_->view_count, 2);
    // The removed last entry stays in the array; only the count hides it.
    EXPECT_EQ(b_->views[2], vec3(3, 0, 0));
    b_->remove_viewpoint(0);
    EXPECT_EQ(b_->view_count, 1);
    EXPECT_EQ(b_->views[0], vec3(2, 0, 0));
}

// The pilot file starts with the model name on the first line, then value-label pairs whose labels
// match without regard to case. The unknown label is skipped, and the trailing 9 with no label
// changes nothing.
TEST_F(BoatFiles, PilotFile) {
    write("pilot0.cfg",
          "sailor\n0.5 [delay]\n50 [SCALE_THROT]\n1 [x_pos] 2 [Y_POS] 3 [z_pos] 0.25 [alfa] 12 [fps] 0 [auto_loop]\n"
          "7 [unknown] 2 [loop1] 0.3 [reefs1] 4 [scale_sails] 9");
    pilot_figure p;
    ASSERT_TRUE(p.read_config("boats\\Test\\pilot0.cfg"));
    EXPECT_STREQ(p.model_name, "sailor");
    // The delay is multiplied by 1000: 0.5 becomes 500.
    EXPECT_EQ(p.delay, 500);
    // The throttle scale is divided by 100: 50 becomes 0.5.
    EXPECT_FLOAT_EQ(p.scale_throt, 0.5f);
    EXPECT_FLOAT_EQ(p.x_pos + p.y_pos + p.z_pos, 6);
    EXPECT_FLOAT_EQ(p.alfa, 0.25f);
    EXPECT_FLOAT_EQ(p.fps, 12);
    EXPECT_EQ(p.auto_loop, 0);
    // auto_hide is not in the file and keeps its default of 1.
    EXPECT_EQ(p.auto_hide, 1);
    EXPECT_FLOAT_EQ(p.loop1, 2);
    EXPECT_FLOAT_EQ(p.reefs1, 0.3f);
    EXPECT_FLOAT_EQ(p.scale_sails, 4);

    // Only a model name: the construction defaults stay.
    write("pilot1.cfg", "helmsman\n");
    pilot_figure q;
    ASSERT_TRUE(q.read_config("boats\\Test\\pilot1.cfg"));
    EXPECT_STREQ(q.model_name, "helmsman");
    EXPECT_FLOAT_EQ(q.fps, 25);
    EXPECT_EQ(q.auto_loop, 1);
    EXPECT_EQ(q.auto_hide, 1);
    EXPECT_FLOAT_EQ(q.scale_steer, 1);
    // With no value in the file, the throttle scale keeps its default of 0.01, the same as 1 after
    // the division by 100.
    EXPECT_FLOAT_EQ(q.scale_throt, 0.01f);
    EXPECT_FLOAT_EQ(q.scale_sailb, 1);
    EXPECT_EQ(q.delay, 0);

    // A missing file changes nothing; a model name with a path is refused.
    EXPECT_FALSE(q.read_config("boats\\Test\\pilot9.cfg"));
    EXPECT_STREQ(q.model_name, "helmsman");
    write("pilot2.cfg", "..\\..\\x 1 [fps]");
    pilot_figure r;
    ASSERT_TRUE(r.read_config("boats\\Test\\pilot2.cfg"));
    // A model name containing a path is cleared to empty, but the rest of the file is still read,
    // so fps becomes 1.
    EXPECT_STREQ(r.model_name, "");
    EXPECT_FLOAT_EQ(r.fps, 1);
}

TEST_F(BoatFiles, UnsafeBoatNamesReadNothing) {
    // The file is placed in boats/ itself, so a name that climbed out of or skipped the boat
    // folder would find a light to load.
    dir_.write("boats/lights.cfg", "1 [lights_num] Red [light_name] 1 a 0 b 0 c 0 d 0 e 0 f");
    // Each name either climbs out of the folder, holds a separator, or is empty; every read and
    // save must fail and load no light.
    for (const char* bad : {"..", "a/../..", "x\\y", ""}) {
        SCOPED_TRACE(bad);
        plat::copy_bounded(b_->name, bad);
        EXPECT_FALSE(b_->read_lights());
        EXPECT_FALSE(b_->read_views());
        EXPECT_FALSE(b_->read_smokes());
        EXPECT_FALSE(b_->read_stores());
        EXPECT_FALSE(b_->save_views());
        EXPECT_EQ(b_->light_count, 0);
    }
}

}  // namespace
