// A peer's boat in the scene: the states of a second session on loopback
// drive it through the scene's network step and the boat's own update.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/radar_world.h"
#include "boats/weapon.h"
#include "graphics/shierarchy.h"
#include "instruments/radar.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "platform/messages.h"
#include "platform/timing.h"
#include "scene/scene.h"
#include "tests/world/scene_fixture.h"

namespace {

using scene_test::SceneWorld;

class RemoteBoat : public SceneWorld {
protected:
    void SetUp() override {
        SceneWorld::SetUp();
        saved_steps_[0] = frame_step;
        saved_steps_[1] = smoothed_step;
        saved_steps_[2] = sim_step;
        saved_steps_[3] = animation_limit;
        saved_tick_ = tick_ms;
        // "Other" carries a gun: base, turret, barrel and shell.
        dir_.write("boats/Other/boat.cfg",
                   "0 has_sails\n1 boat_alt\n0 bridge_x\n2 bridge_y\n0 bridge_z\nGun weapon_name\n0 weapon_x\n1 "
                   "weapon_y\n2 weapon_z\n");
        std::filesystem::create_directories("weapons/Gun");
        dir_.write("weapons/Gun/weapon.cfg", "1 surface\n0\n0\n0\n20 mass\n");
        write_box("weapons/Gun/base.x", {-0.5f, 0, -0.5f}, {0.5f, 0.5f, 0.5f});
        write_box("weapons/Gun/turret.x", {-0.4f, 0, -0.4f}, {0.4f, 0.4f, 0.4f});
        write_box("weapons/Gun/barrel.x", {-0.1f, -0.1f, 0}, {0.1f, 0.1f, 2});
        write_box("weapons/Gun/shell.x", {-0.05f, -0.05f, -0.2f}, {0.05f, 0.05f, 0.2f});
        netplay_session& s = netplay_program_session();
        s.bind_address = "127.0.0.1";
        s.publish_ip = false;
        ASSERT_TRUE(s.start(true, "Host", "", "0"));
        peer_.bind_address = "127.0.0.1";
        peer_.publish_ip = false;
        ASSERT_TRUE(peer_.start(false, "Peer", "127.0.0.1", std::to_string(s.bound_port()).c_str()));
        ASSERT_TRUE(pump([&] { return peer_.active() && netplay_player_count == 2; }));
        start({"Test", "Other"});
        ASSERT_EQ(scene.boat_count, 2);
        scene.board_boat(0);
        ASSERT_EQ(scene.own_boat, scene.boats[0]);
        place_boat(0, 0.0f, 0.0f);
        place_boat(1, 40.0f, 60.0f);
        for (auto& r : netplay_flags.send_request)
            r = 0;
    }
    void TearDown() override {
        peer_.close();
        netplay_program_session().close();
        netplay_flags = netplay_state_flags{};
        SceneWorld::TearDown();
        // The clock and the animation limit as the test found them.
        frame_step = saved_steps_[0];
        smoothed_step = saved_steps_[1];
        sim_step = saved_steps_[2];
        animation_limit = saved_steps_[3];
        tick_ms = saved_tick_;
    }
    float saved_steps_[4] = {};
    uint32_t saved_tick_ = 0;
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
    // The peer's own boat is boat 2 here, at map cell (column, row).
    netplay_msg_boat_state state(float column, float row, float heading, float speed, int32_t bits = 0) {
        netplay_msg_boat_state st;
        st.boat_number = 2;
        using namespace netplay_state;
        st.words[east] = column;
        st.words[north] = row;
        st.words[netplay_state::heading] = heading;
        st.words[state_bits] = static_cast<float>(bits);
        st.speed = speed;
        return st;
    }
    // A state of the peer's boat where it lies now, its first station
    // current.
    netplay_msg_boat_state at_peer(float speed, int32_t bits) {
        float column = 0, row = 0;
        scene.boats[1]->map_position(&column, &row);
        netplay_msg_boat_state st = state(column, row, 0.0f, speed, bits);
        st.words[netplay_state::station] = 1;
        return st;
    }
    // Whether this copy's inbox holds st, not an earlier state.
    static bool holds(const netplay_msg_boat_state& st) {
        const netplay_msg_boat_state& in = netplay_program_session().inbox().boat_state;
        return netplay_flags.received[16] != 0 && in.boat_number == st.boat_number &&
               std::memcmp(in.words, st.words, sizeof st.words) == 0 &&
               std::memcmp(&in.speed, &st.speed, sizeof st.speed) == 0;
    }
    // Sends st until done() holds. States travel unreliably (the program
    // sends one every 300 ms), and on a loaded machine the connection's
    // throttle drops some: st goes again every half second.
    bool send_until(const netplay_msg_boat_state& st, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 120; ++attempt) {
            peer_.send(0, st);
            if (pump(done, 500))
                return true;
        }
        return false;
    }
    // Sends st and lets the scene take it in its network step.
    void deliver(const netplay_msg_boat_state& st) {
        ASSERT_TRUE(send_until(st, [&] { return holds(st); }));
        scene.netplay_update();
        ASSERT_EQ(netplay_flags.received[16], 0);
    }
    // Runs this copy's network step with the tick advanced by step_ms until
    // the peer holds a state of ours. States travel unreliably and on a
    // loaded machine the connection's throttle drops some; before_resend
    // runs ahead of every step but the first.
    bool own_state_reaches_peer(uint32_t step_ms, const std::function<void()>& before_resend = [] {}) {
        for (int attempt = 0; attempt < 120; ++attempt) {
            if (attempt > 0)
                before_resend();
            tick_ms += step_ms;
            scene.netplay_update();
            if (pump([&] { return peer_.flags().received[16] != 0; }, 500))
                return true;
        }
        return false;
    }
    // One frame of a copy whose frames take real_ms of real time: the
    // clock cuts a slow frame's simulated step to 100 ms.
    void frame(uint32_t real_ms) {
        tick_ms += real_ms;
        frame_step = std::min(static_cast<float>(real_ms) / 1000.0f, 0.1f);
        smoothed_step = frame_step;
        sim_step = time_scale * smoothed_step;
        scene.update();
    }
    static bool finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    netplay_session peer_;
};

// The sender sails east at 5 m/s, heading 90 degrees, a state every 300 ms
// of its time. This copy runs slowly (390 ms a frame, of which its
// simulation steps 100 ms): the boat still shows the sender's speed and
// heading, and stays near the sender's position.
TEST_F(RemoteBoat, APeersBoatShowsTheSendersSpeedAndHeadingOnASlowCopy) {
    float column = 0, row = 0;
    scene.boats[1]->map_position(&column, &row);
    const float cell = get_map_cell_size();
    const float heading = 1.5707964f, speed = 5.0f;
    for (int k = 0; k < 40; ++k) {
        deliver(state(column, row, heading, speed));
        frame(390);
        boat& b = *scene.boats[1];
        ASSERT_EQ(b.speed, speed) << k;
        ASSERT_EQ(b.heading, heading) << k;
        float c = 0, r = 0;
        b.map_position(&c, &r);
        if (k > 5) {
            EXPECT_LT(std::hypot(c - column, r - row) * cell, 8.0f) << k;
        }
        column += speed * 0.39f / cell;
    }
    EXPECT_EQ(scene.boats[1]->owner_id, peer_.local_id());
}

// A state that puts the peer's boat far from where it was (map cell
// (100, 100), hundreds of kilometres off) sets it there: it is not sailed
// there at a speed that closes the gap in a second, and nothing of this
// copy's own boat, camera or world stops being a number.
TEST_F(RemoteBoat, AFarJumpIsPlacedAndTheOwnWorldStaysFinite) {
    float column = 0, row = 0;
    scene.boats[1]->map_position(&column, &row);
    deliver(state(column, row, 0.0f, 2.0f));
    frame(20);
    deliver(state(100.0f, 100.0f, 0.5f, 2.0f));
    for (int k = 0; k < 30; ++k) {
        frame(20);
        if (k % 10 == 0)
            deliver(state(100.0f, 100.0f, 0.5f, 2.0f));
    }
    boat& peer = *scene.boats[1];
    float c = 0, r = 0;
    peer.map_position(&c, &r);
    EXPECT_NEAR(c, 100.0f, 0.01f);
    EXPECT_NEAR(r, 100.0f, 0.01f);
    EXPECT_EQ(peer.speed, 2.0f);
    boat& own = *scene.own_boat;
    EXPECT_TRUE(finite(own.body_frame->world_position()));
    EXPECT_TRUE(std::isfinite(own.speed) && std::isfinite(own.heading) && std::isfinite(own.roll) &&
                std::isfinite(own.pitch));
    EXPECT_TRUE(finite(main_camera.world_position()));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            ASSERT_TRUE(std::isfinite(main_camera.world.m[i][j]));
    float oc = 0, orow = 0;
    own.map_position(&oc, &orow);
    EXPECT_TRUE(std::isfinite(oc) && std::isfinite(orow));
    EXPECT_TRUE(std::isfinite(static_cast<float>(map_center_column)));

    // Far outside any chart (or flying off at 10 km/s) the state is
    // dropped and the boat stays.
    const vec3 before = peer.body_frame->world_position();
    deliver(state(100000.0f, 100.0f, 0.5f, 2.0f));
    deliver(state(100.0f, 100.0f, 0.5f, 10000.0f));
    frame(20);
    EXPECT_LT(vec3_length(peer.body_frame->world_position() - before), 1.0f);
    EXPECT_NE(std::strstr(log_text, "netplay: state of boat 2"), nullptr);
}

// A peer sends speed words its boat cannot reach (all under the 1000 m/s
// at which a state is dropped), or words that are not numbers, and then
// nothing for a minute: the speed is cut to the boat's reach, the held
// motion stops a second after the last state and the boat holds still
// there; it returns to local control at rest. This copy's own boat, its
// camera and its map centre, and the peer's boat, stay numbers on the
// scenery.
TEST_F(RemoteBoat, ASpeedWordBeyondTheBoatsReachIsCutAndASilentPeersBoatHoldsStill) {
    const float nan = std::nanf(""), inf = INFINITY;
    const int32_t centre_column = map_center_column, centre_row = map_center_row;
    for (float word : {100.0f, 300.0f, 999.99f, -999.99f, nan, inf}) {
        SCOPED_TRACE(word);
        boat& peer = *scene.boats[1];
        boat& own = *scene.own_boat;
        float column = 0, row = 0;
        peer.map_position(&column, &row);
        const float reach = peer.speed_reach();
        ASSERT_LT(reach, 100.0f);
        const netplay_msg_boat_state st = state(column, row, 0.5f, word);
        if (std::isfinite(word)) {
            log_clear();
            deliver(st);
            frame(100);
            EXPECT_EQ(peer.speed, std::copysign(reach, word));
            EXPECT_NE(std::strstr(log_text, "is beyond its reach"), nullptr) << log_text;
        } else {
            // Dropped as it arrives: nothing reaches the scene.
            for (int k = 0; k < 5; ++k) {
                peer_.send(0, st);
                pump([] { return false; }, 40);
            }
            EXPECT_EQ(netplay_flags.received[16], 0);
        }
        const vec3 own_start = own.body_frame->world_position();
        bool finite_all = true;
        for (int k = 0; k < 600; ++k) {
            frame(100);
            finite_all = finite_all && finite(peer.body_frame->world_position()) && std::isfinite(peer.speed) &&
                         finite(own.body_frame->world_position()) && std::isfinite(own.speed) &&
                         finite(main_camera.world_position());
        }
        ASSERT_TRUE(finite_all);
        EXPECT_EQ(peer.owner_id, 0);
        EXPECT_EQ(peer.animation, 0);
        EXPECT_LT(std::fabs(peer.speed), 1.0f);
        float c = 0, r = 0;
        peer.map_position(&c, &r);
        EXPECT_LT(std::hypot(c - column, r - row) * get_map_cell_size(), reach + 20.0f);
        EXPECT_TRUE(c > 0.0f && c < 1024.0f && r > 0.0f && r < 1024.0f) << c << ", " << r;
        // The own boat drifts with the sea a minute long, no more.
        EXPECT_LT(vec3_length(own.body_frame->world_position() - own_start), 30.0f);
        EXPECT_EQ(map_center_column, centre_column);
        EXPECT_EQ(map_center_row, centre_row);
    }
}

// The sender sails east at 6 m/s towards a closest approach of 60 m to this
// copy's boat, a state every 300 ms of its time, with the speed word or
// with zeros there (an older or another program). After 5 s the radar shows
// the sender's speed and the closest approach, on a copy whose frames take
// 100 ms and on a slow one (390 ms a frame: some frames take in two states,
// and only the second reaches the scene).
TEST_F(RemoteBoat, TheRadarShowsTheSendersSpeedWithOrWithoutTheSpeedWord) {
    install_radar_world();
    struct pace {
        bool word;
        uint32_t frame_ms;
    };
    const float cell = get_map_cell_size();
    for (const pace& p : {pace{true, 100}, pace{false, 100}, pace{true, 390}, pace{false, 390}}) {
        SCOPED_TRACE(testing::Message() << (p.word ? "speed word" : "zeros") << ", frames of " << p.frame_ms << " ms");
        place_boat(0, 0.0f, 0.0f);
        scene.own_boat->halt();
        place_boat(1, -100.0f, 60.0f);
        float column = 0, row = 0;
        scene.boats[1]->map_position(&column, &row);
        const float speed = 6.0f, heading = 1.5707964f;
        const uint32_t start = tick_ms;
        int32_t sent = 0;
        for (uint32_t t = 0; t <= 5000; t += p.frame_ms) {
            frame(p.frame_ms);
            // The states the sender sent up to now; the scene takes in the
            // last that arrived.
            for (; static_cast<uint32_t>(sent) * 300 <= tick_ms - start; ++sent) {
                const float east = column + speed * 0.3f * static_cast<float>(sent) / cell;
                const netplay_msg_boat_state st = state(east, row, heading, p.word ? speed : 0.0f);
                ASSERT_TRUE(send_until(st, [&] { return holds(st); }));
            }
            scene.netplay_update();
        }
        char lines[radar_data_lines][radar_line_size] = {};
        ASSERT_TRUE(radar_target_texts(1, lines));
        float knots = 0;
        ASSERT_EQ(std::sscanf(lines[4], "SPD %f kt", &knots), 1) << lines[4];
        EXPECT_NEAR(knots, speed * 1.945f, 0.1f * speed * 1.945f) << lines[4];
        int cpa = 0;
        ASSERT_EQ(std::sscanf(lines[6], "CPA %d m", &cpa), 1) << lines[6];
        EXPECT_NEAR(cpa, 60, 10) << lines[6];
    }
}

// The sender fired: this copy's view of its boat stands its gun where the
// sender's stood and fires one shell, once for that state, however many
// frames the state is followed. A sender's animation switch sets the
// animation limit and leaves this copy's status line alone.
TEST_F(RemoteBoat, TheFiredBitFiresThePeersShellOnceAndTheAnimationSwitchIsQuiet) {
    boat& peer = *scene.boats[1];
    ASSERT_EQ(peer.store_count, 1);
    ASSERT_NE(peer.stations[0], nullptr);
    weapon& gun = *peer.stations[0];
    ASSERT_NE(gun.shell, nullptr);
    float column = 0, row = 0;
    peer.map_position(&column, &row);
    netplay_msg_boat_state st = state(column, row, 0.0f, 0.0f, netplay_state::weapon_fired);
    using namespace netplay_state;
    st.words[station] = 1;
    st.words[station0] = 0.25f;   // turret yaw
    st.words[station1] = 0.125f;  // barrel pitch
    st.words[station2] = 0.25f;
    st.words[station3] = 0.125f;
    std::strcpy(status_text, "own");
    animation_limit = 0.0f;
    st.words[state_bits] = static_cast<float>(weapon_fired | animation);
    deliver(st);
    frame(20);
    EXPECT_EQ(peer.current_station, 1);
    EXPECT_EQ(gun.launched, 1);
    EXPECT_EQ(gun.turret_yaw, 0.25f);
    EXPECT_EQ(gun.barrel_pitch, 0.125f);
    EXPECT_STREQ(status_text, "own");
    EXPECT_EQ(animation_limit, 1000000.0f);
    // The shell is back in the barrel; the same state is followed on: no
    // second shot.
    gun.launched = 0;
    for (int k = 0; k < 5; ++k)
        frame(20);
    EXPECT_EQ(gun.launched, 0);
    // The next state without the bit fires nothing; one with it fires again.
    st.words[state_bits] = static_cast<float>(animation);
    deliver(st);
    frame(20);
    EXPECT_EQ(gun.launched, 0);
    st.words[state_bits] = static_cast<float>(weapon_fired);
    deliver(st);
    frame(20);
    EXPECT_EQ(gun.launched, 1);
    EXPECT_EQ(animation_limit, 0.0f);
    EXPECT_STREQ(status_text, "own");
}

// Two states arrive before the scene applies either (this copy's frame is
// slower than the 300 ms between them): the shot of the first is not lost.
TEST_F(RemoteBoat, AShotInAStateReplacedBeforeItWasAppliedStillFires) {
    boat& peer = *scene.boats[1];
    ASSERT_EQ(peer.store_count, 1);
    weapon& gun = *peer.stations[0];
    float column = 0, row = 0;
    peer.map_position(&column, &row);
    deliver(state(column, row, 0.0f, 0.0f));
    frame(20);
    const netplay_msg_boat_state fired = at_peer(1.0f, netplay_state::weapon_fired);
    const netplay_msg_boat_state after = at_peer(2.0f, netplay_state::light_on);
    ASSERT_TRUE(send_until(fired, [&] { return holds(fired); }));
    // The inbox keeps the shot not yet applied with the state after it.
    ASSERT_TRUE(send_until(after, [&] { return netplay_program_session().inbox().boat_state.speed == 2.0f; }));
    scene.netplay_update();
    frame(20);
    EXPECT_EQ(gun.launched, 1);
    EXPECT_EQ(peer.light_on, 1);
}

// The scene takes states in at the end of a frame and the boat follows them
// in the next: a next frame that begins seconds later (a busy machine)
// still follows the state and fires its shot.
TEST_F(RemoteBoat, AShotTakenInBeforeALongFrameStillFires) {
    boat& peer = *scene.boats[1];
    ASSERT_EQ(peer.store_count, 1);
    weapon& gun = *peer.stations[0];
    deliver(at_peer(1.0f, netplay_state::weapon_fired));
    frame(5000);
    EXPECT_EQ(gun.launched, 1);
    EXPECT_EQ(peer.animation, 1);
    // Without another state the boat returns to local control.
    frame(5000);
    EXPECT_EQ(peer.animation, 0);
}

// The own boat's events (weapon fired, horn, auto-target) go out with the
// next state, once: the state after carries none of them.
TEST_F(RemoteBoat, TheOwnBoatsEventsGoOutOnceAndItsAimWithThem) {
    scene.board_boat(1);
    ASSERT_EQ(scene.own_boat, scene.boats[1]);
    boat& own = *scene.own_boat;
    ASSERT_EQ(own.store_count, 1);
    own.current_station = 1;
    weapon& gun = *own.stations[0];
    gun.turret_yaw = 0.5f;
    gun.barrel_pitch = 0.25f;
    gun.target_yaw = 0.75f;
    gun.target_pitch = 0.125f;
    own.fire_station();
    own.on_key(plat::wm::keydown, static_cast<uintptr_t>(plat::vk::key_a + ('H' - 'A')));
    own.set_station_target(scene.boats[0]->eye_frame, false);
    EXPECT_EQ(own.net_events, net_event_fired | net_event_horn | net_event_auto_target);
    own.speed = 3.5f;
    // Well past the next send time, whatever an earlier test left it at. A
    // state that was lost goes again with the events it took.
    ASSERT_TRUE(own_state_reaches_peer(1000000, [&] {
        EXPECT_EQ(own.net_events, 0u);
        own.net_events = net_event_fired | net_event_horn | net_event_auto_target;
    }));
    EXPECT_EQ(own.net_events, 0u);
    const netplay_msg_boat_state& st = peer_.inbox().boat_state;
    using namespace netplay_state;
    const int32_t bits = static_cast<int32_t>(st.words[state_bits]);
    EXPECT_EQ(bits & one_shot_events, weapon_fired | horn | auto_target);
    EXPECT_EQ(st.words[station], 1.0f);
    EXPECT_EQ(st.words[station0], gun.turret_yaw);
    EXPECT_EQ(st.words[station1], gun.barrel_pitch);
    EXPECT_EQ(st.words[station2], gun.target_yaw);
    EXPECT_EQ(st.words[station3], gun.target_pitch);
    EXPECT_EQ(st.speed, own.speed);
    // 300 ms on: the next state carries no event. A shot that fires
    // nothing (the shell is still out) sends none either.
    peer_.flags().received[16] = 0;
    own.fire_station();
    ASSERT_TRUE(own_state_reaches_peer(301));
    EXPECT_EQ(static_cast<int32_t>(peer_.inbox().boat_state.words[state_bits]) & one_shot_events, 0);
}

// A boat list naming a boat this copy lacks: the error sound and a line in
// the message log. Joining clears the joiner's boats and says so.
TEST_F(RemoteBoat, AMissingBoatIsReportedInTheMessageLogAndJoiningSaysWhyTheBoatsGo) {
    clear_message_log();
    netplay_msg_boat_list l;
    l.count = 2;
    std::strcpy(l.names[0], "Nowhere");
    std::strcpy(l.names[1], "Test");
    peer_.send(0, l);
    ASSERT_TRUE(pump([&] { return netplay_flags.received[14] != 0; }));
    scene.netplay_update();
    EXPECT_EQ(std::string(message_log[0]).substr(9), "Error - Boat Nowhere is not installed !");
    EXPECT_NE(std::strstr(log_text, "Error - Boat Nowhere is not installed !"), nullptr);

    ASSERT_GT(scene.boat_count, 0);
    netplay_flags.reset_scene = 1;
    scene.netplay_update();
    EXPECT_EQ(scene.boat_count, 0);
    EXPECT_STREQ(status_text, "Session is active you are logged in - the host's boats replace yours");
}

}  // namespace
