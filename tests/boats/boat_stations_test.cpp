// The weapon stations of a boat: selecting, the current station's target,
// fire and its repeat for computer-driven boats, stopping; the horn.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/netplay_flags.h"
#include "devices/sound.h"
#include "graphics/frame.h"
#include "platform/audio.h"
#include "platform/text.h"

namespace {

class BoatStations : public ::testing::Test {
protected:
    void SetUp() override {
        saved_tick_ = tick_ms;
        saved_session_ = netplay_flags.session_active;
        netplay_flags.session_active = 0;
        tick_ms = 10000;
        std::memset(status_text, 0, sizeof status_text);
    }
    void TearDown() override {
        tick_ms = saved_tick_;
        netplay_flags.session_active = saved_session_;
    }
    // n stations with weapons named Gun1, Gun2 ...
    void equip(int n) {
        for (int i = 0; i < n; ++i) {
            b.stations[i] = new weapon;
            plat::copy_bounded(b.stations[i]->name, "Gun" + std::to_string(i + 1));
        }
        b.store_count = n;
    }
    boat b;
    uint32_t saved_tick_ = 0;
    uint8_t saved_session_ = 0;
};

TEST_F(BoatStations, NoStationsSelectNothing) {
    b.is_own = 1;
    for (const bool skip_none : {false, true}) {
        b.select_next_station(skip_none);
        EXPECT_EQ(b.current_station, 0);
        EXPECT_STREQ(status_text, "No weapon selected");
    }
    EXPECT_EQ(b.current_station_target(), nullptr);
    b.fire_station();  // nothing to fire
    EXPECT_EQ(b.firing, 0);
}

TEST_F(BoatStations, SelectionCycles) {
    equip(3);
    b.is_own = 1;
    std::string seen;
    for (int i = 0; i < 4; ++i) {
        b.select_next_station(true);
        seen += std::to_string(b.current_station);
    }
    EXPECT_EQ(seen, "1231");
    EXPECT_STREQ(status_text, "Gun1 at station 1 selected");
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        b.select_next_station(false);
        seen += std::to_string(b.current_station);
    }
    EXPECT_EQ(seen, "2301");
    EXPECT_STREQ(status_text, "Gun1 at station 1 selected");
    b.select_next_station(false);
    b.select_next_station(false);
    b.select_next_station(false);
    EXPECT_EQ(b.current_station, 0);
    EXPECT_STREQ(status_text, "No weapon selected");
    // Another boat's selection writes no status.
    b.is_own = 0;
    b.select_next_station(true);
    EXPECT_STREQ(status_text, "No weapon selected");
    // A station number from a cruise or a peer outside 0..count is none.
    for (const int32_t bad : {-7, 4, 12, 99}) {
        b.current_station = bad;
        EXPECT_EQ(b.current_station_weapon(), nullptr) << bad;
        EXPECT_EQ(b.current_station_target(), nullptr) << bad;
        b.set_station_target(nullptr, true);
        b.select_next_station(false);
        EXPECT_EQ(b.current_station, 1) << bad;
    }
}

// Station s is stations[s - 1]; selecting on clears the old one's aim.
TEST_F(BoatStations, TargetsFollowTheCurrentStation) {
    equip(2);
    frame target;
    b.current_station = 2;
    b.set_station_target(&target, false);
    EXPECT_EQ(b.stations[1]->target, &target);
    EXPECT_EQ(b.stations[0]->target, nullptr);
    EXPECT_EQ(b.current_station_target(), &target);
    b.stations[1]->target_yaw = 0.5f;
    b.select_next_station(false);
    EXPECT_EQ(b.stations[1]->target, nullptr);
    EXPECT_EQ(b.stations[1]->target_yaw, 0.0f);
    EXPECT_EQ(b.current_station, 0);
    b.current_station = 1;
    b.set_station_target(&target, true);
    b.burst_count = 4;
    b.firing = 1;
    b.next_fire_ms = 123;
    b.stop_weapons();
    EXPECT_EQ(b.stations[0]->target, nullptr);
    EXPECT_EQ(b.burst_count, 0);
    EXPECT_EQ(b.next_fire_ms, 0u);
    EXPECT_EQ(b.firing, 0);
}

// A computer-driven boat repeats its burst: a flame thrower every 200 ms, a
// guided launcher every 1,000 ms, a gun every 2,000 ms.
TEST_F(BoatStations, RepeatIntervals) {
    equip(1);
    b.current_station = 1;
    struct repeat_case {
        uint8_t flame, guided;
        uint32_t interval;
    };
    for (const repeat_case c : {repeat_case{1, 0, 200}, repeat_case{0, 1, 1000}, repeat_case{0, 0, 2000},
                                repeat_case{1, 1, 200}}) {
        b.stations[0]->flame_weapon = c.flame;
        b.stations[0]->guided = c.guided;
        b.burst_count = 3;
        b.fire_station();
        EXPECT_EQ(b.firing, 1);
        EXPECT_EQ(b.next_fire_ms, tick_ms + c.interval);
        EXPECT_EQ(b.burst_count, 2);
        // Nothing before the time; at it the next shot goes.
        tick_ms += c.interval - 1;
        b.update_stations();
        EXPECT_EQ(b.burst_count, 2);
        tick_ms += 1;
        b.update_stations();
        EXPECT_EQ(b.burst_count, 1);
        EXPECT_EQ(b.next_fire_ms, tick_ms + c.interval);
        tick_ms += c.interval;
        b.update_stations();
        EXPECT_EQ(b.burst_count, 0);
        tick_ms += c.interval;
        b.update_stations();  // the burst is over: no more shots
        EXPECT_EQ(b.burst_count, 0);
    }
    // The repeat holds across a wrap of the tick count: the next shot is
    // due past the wrap, not at once.
    tick_ms = 0xFFFFFF00u;
    b.stations[0]->flame_weapon = 1;
    b.burst_count = 2;
    b.fire_station();
    tick_ms += 100;
    b.update_stations();
    EXPECT_EQ(b.burst_count, 1);
    tick_ms += 100;  // past the wrap
    b.update_stations();
    EXPECT_EQ(b.burst_count, 0);
}

// The own boat never repeats, nor does any boat in a network session: the
// burst is dropped once its time comes.
TEST_F(BoatStations, OwnBoatAndSessionNeverRepeat) {
    equip(1);
    b.current_station = 1;
    for (const bool own : {true, false}) {
        b.is_own = own ? 1 : 0;
        netplay_flags.session_active = own ? 0 : 1;
        b.burst_count = 3;
        b.next_fire_ms = 0;
        b.fire_station();
        EXPECT_EQ(b.burst_count, 3);  // no repeat set up
        b.next_fire_ms = tick_ms;
        b.firing = 0;
        b.update_stations();
        EXPECT_EQ(b.burst_count, 0);
        EXPECT_EQ(b.next_fire_ms, 0u);
        EXPECT_EQ(b.firing, 0);  // it did not fire again
    }
}

// A crew that declared war (fight state 30, 1 or 3 by its weapon) answers
// when its fight timer runs out: that many shots at the weapon's repeat
// interval; then it is at peace again. The own boat and every boat of a
// session leave the answer to their pilots; stopping the weapons calls a
// pending answer off. The rule holds across a wrap of the tick count.
TEST_F(BoatStations, ACrewAnswersWithItsBurstWhenTheFightTimerRunsOut) {
    equip(1);
    b.current_station = 1;
    struct fight_case {
        uint8_t flame, guided;
        int32_t state;
        uint32_t interval;
        uint32_t start;
    };
    for (const fight_case c : {fight_case{1, 0, 30, 200, 10000}, fight_case{0, 1, 1, 1000, 10000},
                               fight_case{0, 0, 3, 2000, 10000}, fight_case{0, 0, 3, 2000, 0xFFFFF000u}}) {
        SCOPED_TRACE(c.state);
        b.stations[0]->flame_weapon = c.flame;
        b.stations[0]->guided = c.guided;
        tick_ms = c.start;
        b.fight_state = c.state;
        b.fight_timer_ms = tick_ms + 3000;
        b.firing = 0;
        tick_ms += 2999;
        b.update_stations();
        EXPECT_EQ(b.firing, 0);  // not yet
        EXPECT_EQ(b.fight_state, c.state);
        tick_ms += 1;
        b.update_stations();
        EXPECT_EQ(b.firing, 1);  // the first shot
        EXPECT_EQ(b.fight_state, 0);
        int shots = 1;
        for (int guard = 0; guard < 100 && b.burst_count > 0; ++guard) {
            EXPECT_EQ(b.next_fire_ms, tick_ms + c.interval);
            tick_ms += c.interval;
            b.firing = 0;
            b.update_stations();
            shots += b.firing;
        }
        EXPECT_EQ(shots, c.state);
        tick_ms += 5000;
        b.firing = 0;
        b.update_stations();
        EXPECT_EQ(b.firing, 0);  // at peace
    }
    tick_ms = 10000;
    b.stations[0]->flame_weapon = b.stations[0]->guided = 0;
    for (const int who : {0, 1, 2}) {  // own boat, in a session, stopped
        SCOPED_TRACE(who);
        b.is_own = who == 0 ? 1 : 0;
        netplay_flags.session_active = who == 1 ? 1 : 0;
        b.fight_state = 3;
        b.fight_timer_ms = tick_ms + 3000;
        b.firing = 0;
        if (who == 2)
            b.stop_weapons();
        EXPECT_EQ(b.fight_state, who == 2 ? 0 : 3);
        tick_ms += 3000;
        b.update_stations();
        EXPECT_EQ(b.firing, 0);
        EXPECT_EQ(b.burst_count, 0);
        EXPECT_EQ(b.fight_state, 0);
    }
}

// Selecting a station aboard the own boat clicks; another boat's selection
// is silent.
TEST_F(BoatStations, TheOwnBoatsSelectionClicks) {
    ASSERT_TRUE(plat::audio::open(true, 44100));  // loopback: a played sound stays playing
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(QX_RUNTIME_DIR);
    sound_init(nullptr);
    std::filesystem::current_path(was);
    sound_buffer* click = sound_slots[sound_click];
    ASSERT_NE(click, nullptr);
    equip(2);
    for (const uint8_t own : {0, 1}) {
        sound_stop(click);
        b.is_own = own;
        b.select_next_station(true);
        EXPECT_EQ(plat::audio::is_playing(click), own == 1) << int(own);
    }
    sound_shutdown();
}

TEST_F(BoatStations, HornAndSign) {
    b.sound_horn();
    EXPECT_EQ(b.horn_until_ms, tick_ms + 1000);
    EXPECT_EQ(sign_of(-0.0f), 1.0f);
    EXPECT_EQ(sign_of(-1e-30f), -1.0f);
    EXPECT_EQ(sign_of(0.0f), 1.0f);
    EXPECT_EQ(sign_of(3.0f), 1.0f);
}

}  // namespace
