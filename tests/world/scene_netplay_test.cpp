// The scene's network step against a second session on loopback.
#include <enet/enet.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include <functional>
#include <string>

#include <filesystem>

#include "app/gps_world.h"
#include "app/radar_world.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "instruments/radar.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "platform/timing.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "state/weather_state.h"
#include "tests/world/scene_fixture.h"
#include "world/weather.h"

namespace {

using scene_test::SceneWorld;

class SceneNetplay : public SceneWorld {
protected:
    void SetUp() override {
        SceneWorld::SetUp();
        kept_ = kept_world::now();
        netplay_session& s = netplay_program_session();
        s.bind_address = "127.0.0.1";
        s.publish_ip = false;
        ASSERT_TRUE(s.start(true, "Host", "", "0"));
        peer_.bind_address = "127.0.0.1";
        peer_.publish_ip = false;
        ASSERT_TRUE(peer_.start(false, "Peer", "127.0.0.1", std::to_string(s.bound_port()).c_str()));
        ASSERT_TRUE(pump([&] { return peer_.active() && netplay_player_count == 2; }));
    }
    void TearDown() override {
        peer_.close();
        netplay_program_session().close();
        netplay_flags = netplay_state_flags{};
        kept_.restore();
        SceneWorld::TearDown();
    }
    bool pump(const std::function<bool()>& done, uint32_t max_ms = 60000) {
        const uint32_t start = plat::tick_count();
        for (;;) {
            netplay_service();
            peer_.service();
            if (done())
                return true;
            if (plat::tick_count() - start > max_ms)
                return false;
            plat::sleep_ms(2);
        }
    }
    // Sends a boat state until done() holds. States travel unreliably, and
    // on a loaded machine the connection's throttle drops some.
    bool send_state_until(const netplay_msg_boat_state& st, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 120; ++attempt) {
            peer_.send(0, st);
            if (pump(done, 500))
                return true;
        }
        return false;
    }
    // What a peer's weather and scenery change in this copy, put back after
    // each test: the next test in the process starts from the same sea.
    struct kept_world {
        weather_transition_state transition;
        float wind_speed, wind_direction, wave_height, sea_level, visibility, clearness, time_of_day, day;
        float current_direction, current_speed, current_x, current_z;
        float rain, hail, snow;
        int32_t cloud_value, cloud_eighths;
        bool thunder;
        int32_t centre_column, centre_row, map_column, map_row;

        static kept_world now() {
            return {weather_transition, ::wind_speed, ::wind_direction, scene.sea.wave_height, scene.sea.sea_level,
                    ::visibility, weather_clearness, ::time_of_day, day_value, ::current_direction, ::current_speed,
                    ::current_x, ::current_z, rain_intensity, hail_intensity, snow_intensity, get_cloud_value(),
                    get_cloud_cover(), get_thunder(), scene.land.centre_column, scene.land.centre_row,
                    map_center_column, map_center_row};
        }
        void restore() const {
            weather_transition = transition;
            set_wind(wind_speed, wind_direction);
            scene.sea.wave_height = wave_height;
            scene.sea.sea_level = sea_level;
            ::visibility = visibility;
            weather_clearness = clearness;
            ::time_of_day = time_of_day;
            day_value = day;
            ::current_direction = current_direction;
            ::current_speed = current_speed;
            ::current_x = current_x;
            ::current_z = current_z;
            // The layers hold the dialog's values x 0.002.
            set_precipitation(static_cast<int32_t>(std::lround(rain / 0.002f)),
                              static_cast<int32_t>(std::lround(hail / 0.002f)),
                              static_cast<int32_t>(std::lround(snow / 0.002f)), thunder);
            set_cloud_cover(cloud_value, cloud_eighths);
            // Back to the open sea around the centre it had, as a switch to
            // no scenery leaves the land: a peer's scenery must not stay in
            // the land's grid for later tests.
            current_scenery[0] = '\0';
            scene.land.centre_column = centre_column;
            scene.land.centre_row = centre_row;
            map_center_column = map_column;
            map_center_row = map_row;
            scene.land.read_config();
            scene.land.load_elevation();
        }
    };
    netplay_session peer_;
    kept_world kept_{};
};

TEST_F(SceneNetplay, ANewcomerGetsTheBoatListAndTheWeather) {
    start({"Test", "Other"});
    place_boat(1, 30.0f, -40.0f);
    scene.boats[1]->heading = 1.0f;
    ASSERT_EQ(netplay_flags.send_request[14], 1);
    ASSERT_EQ(netplay_flags.request_destination, peer_.local_id());
    wind_speed = 6.5f;
    scene.netplay_update();
    for (int k = 11; k <= 15; ++k)
        EXPECT_EQ(netplay_flags.send_request[k], 0) << k;
    ASSERT_TRUE(pump([&] { return peer_.flags().received[14] && peer_.flags().received[12]; }));
    const netplay_msg_boat_list& l = peer_.inbox().boat_list;
    ASSERT_EQ(l.count, 2);
    EXPECT_STREQ(l.names[0], "Test");
    EXPECT_STREQ(l.names[1], "Other");
    EXPECT_EQ(l.east[1], 30.0f);
    EXPECT_EQ(l.north[1], -40.0f);
    EXPECT_EQ(l.heading[1], 1.0f);
    EXPECT_EQ(peer_.inbox().weather.wind_speed, 6.5f);
    // The target of the host's running transition travels with it.
    EXPECT_EQ(peer_.inbox().weather.end_time_of_day, weather_transition.target.time);
    EXPECT_EQ(peer_.inbox().weather.target_wind_speed, weather_transition.target.wind_speed);
}

TEST_F(SceneNetplay, BoatStatesOwnTheirBoatUntilTheyStop) {
    start({"Test", "Other"});
    netplay_msg_boat_state st;
    for (int32_t n : {0, 3}) {
        // Boat 0 is refused by the decoder; 3 is one past the list.
        st.boat_number = n;
        peer_.send(0, st);
    }
    st.boat_number = 2;
    using namespace netplay_state;
    st.words[east] = 520.5f;
    st.words[north] = 441.25f;
    st.words[heading] = 1.5f;
    st.words[helm] = -0.25f;
    st.words[main_sheet] = 0.75f;
    st.words[state_bits] = static_cast<float>(anchored | light_on | horn | animation);
    st.words[station] = 1.9f;  // integers travel as floats, truncated
    st.words[next_waypoint] = 2.7f;
    ASSERT_TRUE(send_state_until(st, [&] {
        return netplay_flags.received[16] && netplay_program_session().inbox().boat_state.boat_number == 2;
    }));
    scene.netplay_update();
    EXPECT_EQ(scene.boats[0]->owner_id, 0);
    EXPECT_EQ(scene.boats[1]->owner_id, peer_.local_id());
    EXPECT_EQ(netplay_flags.received[16], 0);
    // The words reach the boat's remote state, which its update follows.
    const remote_boat_state& r = scene.boats[1]->remote;
    EXPECT_EQ(r.map_x, 520.5f);
    EXPECT_EQ(r.map_y, 441.25f);
    EXPECT_EQ(r.heading, 1.5f);
    EXPECT_EQ(r.rudder_input, -0.25f);
    EXPECT_EQ(r.main_sheet, 0.75f);
    EXPECT_EQ(r.flags, remote_anchored | remote_light | remote_horn | remote_animation);
    EXPECT_EQ(r.station, 1);
    EXPECT_EQ(r.waypoint, 2);
    EXPECT_NE(scene.boats[1]->animation, 0u);
    EXPECT_EQ(scene.boats[0]->animation, 0u);
    // One past the list: ignored.
    st.boat_number = 3;
    ASSERT_TRUE(send_state_until(st, [&] {
        return netplay_flags.received[16] && netplay_program_session().inbox().boat_state.boat_number == 3;
    }));
    scene.netplay_update();
    EXPECT_EQ(scene.boats[0]->owner_id, 0);
    // 3000 ms without a state: local control again.
    tick_ms += 2999;
    scene.netplay_update();
    EXPECT_EQ(scene.boats[1]->owner_id, peer_.local_id());
    tick_ms += 1;
    scene.netplay_update();
    EXPECT_EQ(scene.boats[1]->owner_id, 0);
}

TEST_F(SceneNetplay, TheOwnBoatStateGoesOutEvery300ms) {
    start({"Test", "Other"});
    scene.board_boat(1);
    place_boat(1, 12.0f, 34.0f);
    scene.boats[1]->throttle = 55.0f;
    scene.boats[1]->anchored = 1;
    netplay_flags.send_request[11] = netplay_flags.send_request[12] = netplay_flags.send_request[13] =
        netplay_flags.send_request[14] = 0;
    // States travel unreliably and on a loaded machine the connection's
    // throttle drops some: a lost one is followed by the next, 300 ms on.
    tick_ms = 5000 - 301;
    bool arrived = false;
    for (int attempt = 0; attempt < 120 && !arrived; ++attempt) {
        tick_ms += 301;
        scene.netplay_update();
        arrived = pump([&] { return peer_.flags().received[16] != 0; }, 500);
    }
    ASSERT_TRUE(arrived);
    const netplay_msg_boat_state& st = peer_.inbox().boat_state;
    EXPECT_EQ(st.boat_number, 2);
    EXPECT_EQ(st.words[netplay_state::throttle], 55.0f);
    EXPECT_EQ(peer_.flags().last_state_sender, 1);
    EXPECT_EQ(static_cast<int32_t>(st.words[netplay_state::state_bits]) & netplay_state::anchored,
              netplay_state::anchored);
    // The position goes out in map cells, the frame both copies share.
    float column = 0, row = 0;
    scene.boats[1]->map_position(&column, &row);
    EXPECT_EQ(st.words[netplay_state::east], column);
    EXPECT_EQ(st.words[netplay_state::north], row);
    // Not again within 300 ms; a remote-owned own boat sends nothing.
    peer_.flags().received[16] = 0;
    tick_ms += 300;
    scene.netplay_update();
    tick_ms += 1;
    scene.own_boat->owner_id = 7;
    scene.own_boat->owner_until_ms = tick_ms + 3000;
    scene.netplay_update();
    pump([] { return false; }, 100);
    EXPECT_EQ(peer_.flags().received[16], 0);
}

TEST_F(SceneNetplay, TheLatestWeatherWinsAndAMissingSceneryIsReported) {
    start({"Test"});
    netplay_msg_weather w;
    w.cloud_eighths = 4;
    w.visibility = 10000.0f;
    w.wind_speed = 3.0f;
    peer_.send(0, w);
    w.wind_speed = 9.0f;
    w.current_direction = 1.5707964f;
    w.current_speed = 2.0f;
    w.target_precipitation = netplay_weather_bits::rain | netplay_weather_bits::thunder;
    w.target_wind_speed = 12.0f;
    w.target_cloud_eighths = 6.0f;
    w.end_time_of_day = 20.0f;
    peer_.send(0, w);
    ASSERT_TRUE(pump([&] { return netplay_program_session().inbox().weather.wind_speed == 9.0f; }));
    scene.netplay_update();
    EXPECT_EQ(wind_speed, 9.0f);
    EXPECT_NEAR(weather_clearness, 0.4f, 1e-6f);
    EXPECT_NEAR(current_x, 2.0f, 1e-5f);
    EXPECT_NEAR(current_z, 0.0f, 1e-5f);
    // The transition runs from here to the sender's target.
    EXPECT_EQ(weather_transition.start.wind_speed, 9.0f);
    EXPECT_EQ(weather_transition.target.wind_speed, 12.0f);
    EXPECT_EQ(weather_transition.target.low_clouds, 6.0f);
    EXPECT_EQ(weather_transition.target.rain, 1.5f);
    EXPECT_EQ(weather_transition.target.hail, 0.0f);
    EXPECT_EQ(weather_transition.target.thunder, 1.5f);
    EXPECT_EQ(weather_transition.target.time, 20.0f);

    // A scenery this copy lacks: the error goes to the window, the log and
    // every player, and the switch happens anyway, to the open sea's
    // geometry around the sender's centre.
    clear_message_log();
    netplay_msg_scenery sc;
    std::strcpy(sc.name, "Nowhere");
    sc.center_column = 100;
    sc.center_row = 200;
    peer_.send(0, sc);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[11] != 0; }));
    scene.netplay_update();
    EXPECT_EQ(netplay_flags.received[11], 0);
    const std::string error = "Error - Scenery Nowhere is not installed !";
    EXPECT_EQ(message_dialog_text, error);
    EXPECT_TRUE(std::string(message_caption).ends_with(" - Netplay session error")) << message_caption;
    EXPECT_EQ(std::string(message_log[0]).substr(9), error);
    EXPECT_STREQ(current_scenery, "Nowhere");
    EXPECT_EQ(scenery_found, 0);
    EXPECT_EQ(map_cell_size, default_land_size);
    EXPECT_EQ(scene.land.centre_column, 100);
    EXPECT_EQ(scene.land.centre_row, 200);
    EXPECT_EQ(map_center_column, 100);
    EXPECT_EQ(map_center_row, 200);
    // The drawing passes find the reloaded object trees, not the released.
    EXPECT_EQ(scenery_object_root, scene.land.tiles_root);
    EXPECT_EQ(scenery_light_root, scene.land.light_root);
    ASSERT_TRUE(pump([&] { return peer_.flags().received[10] != 0; }));
    EXPECT_EQ(peer_.inbox().chat.text, error);
    EXPECT_EQ(std::string(peer_.message()), "Host - " + error);
    // The scene goes on: a boat list in the new geometry, a frame.
    netplay_msg_boat_list l;
    l.count = 1;
    std::strcpy(l.names[0], "Test");
    l.east[0] = 20.0f;
    peer_.send(0, l);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[14] != 0; }));
    scene.netplay_update();
    ASSERT_EQ(scene.boat_count, 1);
    scene.update();
    EXPECT_EQ(current_scenery, std::string("Nowhere"));
    // The error window goes, so that it does not take the next test's mouse.
    gui_root.close_dialog(message_dialog);
}

// The host sends its scenery with its map centre and, behind it, its boat
// list in world metres around that centre. This copy sails another scenery
// (the open sea, 1852 m cells) around another cell.
class SceneNetplayIsle : public SceneNetplay {
protected:
    void SetUp() override {
        SceneNetplay::SetUp();
        std::filesystem::create_directories("scenery");
        std::filesystem::copy(std::filesystem::path(QX_RUNTIME_DIR) / "scenery" / "Isle", "scenery/Isle",
                              std::filesystem::copy_options::recursive);
        list_sceneries();
        start({"Test", "Other"});
        scene.land.centre_column = 300;
        scene.land.centre_row = 700;
        map_center_column = 300;
        map_center_row = 700;
        current_scenery[0] = '\0';
        scene.land.read_config();
        ASSERT_EQ(map_cell_size, default_land_size);
        std::strcpy(scenery_.name, "Isle");
        scenery_.center_column = 512;
        scenery_.center_row = 440;
        list_.count = 2;
        std::strcpy(list_.names[0], "Other");
        std::strcpy(list_.names[1], "Test");
        list_.east[0] = 30.0f;
        list_.north[0] = -40.0f;
        list_.heading[0] = 1.0f;
        list_.east[1] = -210.0f;
        list_.north[1] = 540.0f;
    }
    void TearDown() override {
        scenery_catalogue_count = 0;
        SceneNetplay::TearDown();
    }
    // Where the sender had its boat i, in map cells (Isle's cells are 100 m).
    void expect_where_sent(int i) {
        ASSERT_LT(i, scene.boat_count);
        float column = 0, row = 0;
        scene.boats[i]->map_position(&column, &row);
        EXPECT_NEAR(column, 512.0f + list_.east[i] / 100.0f, 1e-3f) << i;
        EXPECT_NEAR(row, 440.0f + list_.north[i] / 100.0f, 1e-3f) << i;
        EXPECT_EQ(scene.boats[i]->heading, list_.heading[i]) << i;
    }
    netplay_msg_scenery scenery_;
    netplay_msg_boat_list list_;
};

TEST_F(SceneNetplayIsle, TheSceneryAndTheBoatListOfOneFrameLandTheBoatsWhereTheSenderHadThem) {
    peer_.send(0, scenery_);
    peer_.send(0, list_);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[11] && netplay_flags.received[14]; }));
    scene.netplay_update();
    EXPECT_STREQ(current_scenery, "Isle");
    EXPECT_EQ(scenery_found, 1);
    EXPECT_EQ(map_cell_size, 100.0f);
    EXPECT_EQ(scene.land.centre_column, 512);
    EXPECT_EQ(scene.land.centre_row, 440);
    EXPECT_EQ(scenery_object_root, scene.land.tiles_root);
    ASSERT_EQ(scene.boat_count, 2);
    EXPECT_STREQ(scene.boats[0]->name, "Other");
    expect_where_sent(0);
    expect_where_sent(1);
    // Nothing was reported missing.
    pump([] { return false; }, 100);
    EXPECT_EQ(peer_.flags().received[10], 0);
}

// The list arrives a frame after the scenery, and in between this copy's
// land re-centred three cells east and one north (its camera moved): the
// boats still land where the sender had them.
TEST_F(SceneNetplayIsle, ABoatListAfterARecentringStillLandsWhereTheSenderHadIt) {
    peer_.send(0, scenery_);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[11] != 0; }));
    scene.netplay_update();
    ASSERT_EQ(map_cell_size, 100.0f);
    scene.land.centre_column += 3;
    scene.land.centre_row -= 1;
    map_center_column = scene.land.centre_column;
    map_center_row = scene.land.centre_row;
    peer_.send(0, list_);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[14] != 0; }));
    scene.netplay_update();
    ASSERT_EQ(scene.boat_count, 2);
    expect_where_sent(0);
    expect_where_sent(1);
    // A later list without a scenery before it keeps its world metres.
    list_.east[0] = 5.0f;
    list_.north[0] = 6.0f;
    peer_.send(0, list_);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[14] != 0; }));
    scene.netplay_update();
    ASSERT_EQ(scene.boat_count, 2);
    const vec3 p = scene.boats[0]->body_frame->local_position();
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.z, 6.0f);
}

TEST_F(SceneNetplay, ABoatListReplacesTheBoatsAndSkipsUnsafeNames) {
    start({"Test"});
    netplay_msg_boat_list l;
    l.count = 3;
    std::strcpy(l.names[0], "Other");
    std::strcpy(l.names[1], "..");
    std::strcpy(l.names[2], "Test");
    l.east[2] = 5.0f;
    l.north[2] = 6.0f;
    peer_.send(0, l);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[14] != 0; }));
    scene.netplay_update();
    ASSERT_EQ(scene.boat_count, 2);
    EXPECT_STREQ(scene.boats[0]->name, "Other");
    EXPECT_STREQ(scene.boats[1]->name, "Test");
    const vec3 p = scene.boats[1]->body_frame->local_position();
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.z, 6.0f);

    netplay_msg_boat_change ch;
    ch.add = 0;
    ch.remove_index = 0;
    peer_.send(0, ch);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[15] != 0; }));
    scene.netplay_update();
    ASSERT_EQ(scene.boat_count, 1);
    EXPECT_STREQ(scene.boats[0]->name, "Test");
}

// The own boat goes in the network step, the last step of a frame: by a
// peer's boat list, by a peer's removal of boat 0, by the join's reset
// (with the host's list in the same step). The radar drawn after it in the
// same frame (its window, a panel's screen) and in every frame while
// frozen reads the own position the GPS last saw, never the boat: the
// target 1 nm east of where the own boat was shows at that range.
TEST_F(SceneNetplay, TheRadarAfterTheOwnBoatWentInTheNetworkStep) {
    netplay_msg_boat_list list;
    list.count = 1;
    std::strcpy(list.names[0], "Other");
    list.east[0] = 1352.0f;
    netplay_msg_boat_change removal;
    removal.add = 0;
    removal.remove_index = 0;
    const struct {
        const char* how;
        std::function<bool()> arrive;
    } cases[] = {
        {"a peer's boat list",
         [&] {
             peer_.send(0, list);
             return pump([] { return netplay_flags.received[14] != 0; });
         }},
        {"a peer's removal of the own boat",
         [&] {
             peer_.send(0, removal);
             return pump([] { return netplay_flags.received[15] != 0; });
         }},
        {"the join's reset",
         [&] {
             peer_.send(0, list);
             const bool came = pump([] { return netplay_flags.received[14] != 0; });
             netplay_flags.reset_scene = 1;
             return came;
         }},
    };
    install_gps_world();
    install_radar_world();
    start({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        scene.delete_boats();
        scene.add_boat("Test");
        scene.add_boat("Other");
        ASSERT_EQ(scene.boat_count, 2);
        place_boat(0, -500.0f, 0.0f);
        place_boat(1, 1352.0f, 0.0f);
        scene.board_boat(0);
        ASSERT_EQ(scene.own_boat, scene.boats[0]);
        update_gps();
        ASSERT_TRUE(c.arrive());
        scene.netplay_update();
        ASSERT_EQ(scene.own_boat, nullptr);
        ASSERT_EQ(scene.boat_count, 1);
        char lines[radar_data_lines][radar_line_size] = {};
        ASSERT_TRUE(radar_target_texts(0, lines));
        EXPECT_STREQ(lines[1], "RNG 1.0 nm");
        EXPECT_STREQ(lines[2], "BRG 090~");
    }
    gps_link = nullptr;
    radar_link = nullptr;
}

TEST_F(SceneNetplay, TheRouteTravelsBothWays) {
    start({"Test"});
    waypoint_count = 2;
    waypoint_x[0] = 510.0f;
    waypoint_y[1] = 441.5f;
    waypoint_flags[63] = 3;
    netplay_request(netplay_flags, 13, 0);
    scene.netplay_update();
    ASSERT_TRUE(pump([&] { return peer_.flags().received[13] != 0; }));
    EXPECT_EQ(peer_.inbox().route.count, 2);
    EXPECT_EQ(peer_.inbox().route.columns[0], 510.0f);
    EXPECT_EQ(peer_.inbox().route.rows[1], 441.5f);
    EXPECT_EQ(peer_.inbox().route.flags[63], 3);

    netplay_msg_route r;
    r.count = 1;
    r.columns[0] = 600.0f;
    r.rows[0] = 300.0f;
    peer_.send(0, r);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[13] != 0; }));
    scene.netplay_update();
    EXPECT_EQ(waypoint_count, 1);
    EXPECT_EQ(waypoint_x[0], 600.0f);
    EXPECT_EQ(waypoint_flags[63], 0);
}

// A raw client floods the program's session with random packets while the
// scene's network step runs: nothing in the scene changes.
TEST_F(SceneNetplay, ARawFloodLeavesTheSceneAlone) {
    start({"Test", "Other"});
    place_boat(1, 30.0f, -40.0f);
    for (auto& r : netplay_flags.send_request)
        r = 0;
    const float wind = wind_speed;
    const int32_t column = map_center_column;
    ENetHost* raw = enet_host_create(nullptr, 1, 3, 0, 0);
    ASSERT_NE(raw, nullptr);
    raw->checksum = enet_crc32;  // framed as the program frames its datagrams
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = netplay_program_session().bound_port();
    ENetPeer* peer = enet_host_connect(raw, &a, 3, 0);
    ASSERT_NE(peer, nullptr);
    bool connected = false;
    ASSERT_TRUE(pump([&] {
        ENetEvent ev;
        while (enet_host_service(raw, &ev, 0) > 0)
            connected = connected || ev.type == ENET_EVENT_TYPE_CONNECT;
        return connected;
    }));
    std::mt19937 rng(4711);
    for (int i = 0; i < 1500; ++i) {
        std::vector<uint8_t> data(1 + rng() % 1300);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        if (i % 2 == 0 && data.size() >= 4) {
            data[0] = static_cast<uint8_t>(10 + rng() % 7);
            data[1] = data[2] = data[3] = 0;
        }
        enet_peer_send(peer, static_cast<uint8_t>(i % 3), enet_packet_create(data.data(), data.size(), 0));
        if (i % 30 == 0) {
            enet_host_flush(raw);
            netplay_service();
            scene.netplay_update();
        }
    }
    enet_host_flush(raw);
    pump([] { return false; }, 200);
    scene.netplay_update();
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(raw);
    EXPECT_TRUE(netplay_flags.session_active);
    EXPECT_EQ(netplay_player_count, 2);
    ASSERT_EQ(scene.boat_count, 2);
    EXPECT_EQ(scene.boats[0]->owner_id, 0);
    EXPECT_EQ(scene.boats[1]->owner_id, 0);
    EXPECT_EQ(scene.boats[1]->body_frame->local_position().x, 30.0f);
    EXPECT_EQ(wind_speed, wind);
    EXPECT_EQ(map_center_column, column);
}

// A weather record with values no control of this program can set: each
// such value is dropped with a line in the log, the others apply.
TEST_F(SceneNetplay, WeatherValuesOutOfReachAreDroppedAndLogged) {
    start({"Test"});
    float* wave = get_wave_height_ptr();
    ASSERT_NE(wave, nullptr);
    const float saved_wave = *wave, saved_wind = wind_speed, saved_direction = wind_direction;
    const float saved_visibility = visibility, saved_time = time_of_day;
    *wave = 1.5f;
    set_wind(4.0f, 0.0f);
    const float level = *get_sea_level_ptr();
    netplay_msg_weather w;
    w.cloud_eighths = 2;
    w.cloud_value = 99;
    w.visibility = 12000.0f;
    w.time_of_day = 10.0f;
    w.wave_height = 1.0e36f;
    w.target_wave_height = 3.4e38f;
    w.wind_speed = 1.0e30f;
    w.sea_level = -1.0e9f;
    w.target_visibility = 8000.0f;
    log_clear();
    peer_.send(0, w);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[netplay_kind::weather] != 0; }));
    scene.netplay_update();
    EXPECT_EQ(*wave, 1.5f);
    EXPECT_EQ(wind_speed, 4.0f);
    EXPECT_EQ(*get_sea_level_ptr(), level);
    EXPECT_EQ(visibility, 12000.0f);
    EXPECT_EQ(time_of_day, 10.0f);
    EXPECT_TRUE(weather_value_ok(weather_limits::wave_height, weather_transition.target.wave_height));
    EXPECT_EQ(weather_transition.target.visibility, 8000.0f);
    for (const char* line : {"netplay: weather wave height 1e+36 out of range, dropped",
                             "netplay: weather wave height 3.4e+38 out of range, dropped",
                             "netplay: weather wind speed 1e+30 out of range, dropped",
                             "netplay: weather sea level -1e+09 out of range, dropped",
                             "netplay: weather high cloud value 99 out of range, dropped"})
        EXPECT_NE(std::strstr(log_text, line), nullptr) << line << "\n" << log_text;
    *wave = saved_wave;
    set_wind(saved_wind, saved_direction);
    visibility = saved_visibility;
    time_of_day = saved_time;
    set_cloud_cover(0, 0);
}

TEST_F(SceneNetplay, WithoutASessionNothingIsAppliedOrSent) {
    start({"Test", "Other"});
    scene.board_boat(0);
    netplay_program_session().close();
    ASSERT_TRUE(pump([&] { return peer_.player_count() == 1; }));
    netplay_flags.received[14] = 1;
    netplay_flags.reset_scene = 1;
    tick_ms += 1000;
    scene.netplay_update();
    EXPECT_EQ(scene.boat_count, 2);
    EXPECT_EQ(netplay_flags.received[14], 1);
    pump([] { return false; }, 100);
    EXPECT_EQ(peer_.flags().received[16], 0);
}

}  // namespace
