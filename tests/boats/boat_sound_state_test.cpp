// The boat's sounds follow its state: what OpenAL's sources play, at which
// pitch and gain, read back from OpenAL Soft (its loopback device); and the
// wakes' source and width from the hull profile at the waterline.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/sound.h"
#include "graphics/camera.h"
#include "platform/audio.h"
#include "tests/boats/motion_fixture.h"
#include "world/floater.h"
#include "world/wake.h"

using boat_motion_test::boat_motion_fixture;

namespace {

constexpr float rate = 22050.0f;

// A 16-bit mono .wav file of n frames at 22,050 Hz.
std::string wav(int n) {
    std::string b = "RIFF";
    auto put = [&](uint32_t x, int k) {
        for (int i = 0; i < k; ++i)
            b += static_cast<char>((x >> (8 * i)) & 0xFF);
    };
    put(36 + 2 * n, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(2 * n, 4);
    for (int i = 0; i < n; ++i)
        put(static_cast<uint32_t>((i * 997) & 0x7FFF), 2);
    return b;
}

const char* cfg =
    "0 has_sails\n1 has_engine\n20 boat_length\n0.5 boat_alt\n2000 mass\n1 cross_section_sur\n"
    "0 bridge_x\n2 bridge_y\n0 bridge_z\n";

class BoatSoundState : public boat_motion_fixture {
protected:
    void SetUp() override {
        boat_motion_fixture::SetUp();
        saved_tick_ = tick_ms;
        saved_above_ = camera_above_water;
        saved_volumes_[0] = wind_volume;
        saved_volumes_[1] = waves_volume;
        saved_volumes_[2] = engine_volume;
        saved_volumes_[3] = general_volume;
        ASSERT_TRUE(plat::audio::open(true, 44100));
        sound_init(nullptr);
        ASSERT_EQ(sound_ready, 1);
        std::filesystem::create_directories("sounds");
        for (const char* f : boat_sound_files)
            dir_.write(std::string("sounds/") + f, wav(22050));
        load(cfg, {-1.5f, -1, -5}, {1.5f, 2, 5});
        for (int i = 0; i < boat_sound_count; ++i)
            ASSERT_NE(b->sounds[i].buffer, nullptr) << i;
        camera_above_water = 1;
        tick_ms = 500000;
    }
    void TearDown() override {
        b.reset();
        sound_shutdown();
        wind_volume = saved_volumes_[0];
        waves_volume = saved_volumes_[1];
        engine_volume = saved_volumes_[2];
        general_volume = saved_volumes_[3];
        camera_above_water = saved_above_;
        tick_ms = saved_tick_;
        boat_motion_fixture::TearDown();
    }
    // What OpenAL's source of a buffer holds; silent when it has no voice.
    static plat::audio::source_readback heard(sound_buffer* s) {
        plat::audio::source_readback r;
        if (!plat::audio::read_source(s, &r))
            r = plat::audio::source_readback{};
        return r;
    }
    uint32_t saved_tick_ = 0;
    uint8_t saved_above_ = 1;
    int32_t saved_volumes_[4] = {};
};

float gain(int32_t mb) { return mb <= -10000 ? 0.0f : std::pow(10.0f, mb / 2000.0f); }

}  // namespace

TEST_F(BoatSoundState, StateToPlayingPitchAndGain) {
    wind_volume = -600;
    waves_volume = -300;
    engine_volume = -200;
    general_volume = -100;
    b->set_sound_volume();
    // Each row sets the state, then the expected (playing, Hz, mB) of one sound.
    struct row {
        const char* what;
        int slot;
        float apparent, speed, water_above_body, level;
        uint8_t above;
        bool playing;
        float hz;
        int32_t mb;
    };
    const row rows[] = {
        {"wind 10 m/s", sound_wind, 10, 0, -1, 0, 1, true, 10000, -600},
        {"wind 1 m/s", sound_wind, 1, 0, -1, 0, 1, false, 0, 0},
        {"wind under water", sound_wind, 10, 0, -1, 0, 0, false, 0, 0},
        {"rush at rest", sound_bow_wave, 0, 0, 1, 0, 1, false, 0, 0},
        {"rush 3 m/s in the water", sound_bow_wave, 0, 3, 1, 0, 1, true, 3000, -300},
        {"rush 3 m/s above the water", sound_bow_wave, 0, 3, -1, 0, 1, false, 0, 0},
        {"engine off", sound_engine, 0, 0, 1, 0.05f, 1, false, 0, 0},
        {"engine 50 %", sound_engine, 0, 0, 1, 50, 1, true, 10000, -200},
        {"engine 100 %", sound_engine, 0, 0, 1, 100, 1, true, 20000, -200},
        {"engine 0.6 %", sound_engine, 0, 0, 1, 0.6f, 1, true, 120, -600},
    };
    for (const row& r : rows) {
        b->apparent_wind_speed = r.apparent;
        b->speed = r.speed;
        b->water_level = b->body_frame->world_position().y + r.water_above_body;
        b->smoothed_left = b->smoothed_right = r.level;
        camera_above_water = r.above;
        b->update_sounds();
        sound_buffer* s = b->sounds[r.slot].buffer;
        const plat::audio::source_readback h = heard(s);
        EXPECT_EQ(sound_is_playing(s), r.playing) << r.what;
        EXPECT_EQ(h.playing, r.playing) << r.what;
        if (r.playing) {
            EXPECT_NEAR(h.pitch, r.hz / rate, 1e-4f) << r.what;
            EXPECT_NEAR(h.gain, gain(r.mb), 1e-4f) << r.what;
        }
    }

    // The engine's volume stays within -10,000 and the master engine volume.
    for (int32_t master : {0, -2000, -9800, -10000})
        for (float level : {0.2f, 1.0f, 3.0f, 100.0f}) {
            engine_volume = master;
            b->smoothed_left = level;
            b->update_sounds();
            const int32_t v = plat::audio::volume(b->sounds[sound_engine].buffer);
            EXPECT_GE(v, -10000) << master << " " << level;
            EXPECT_LE(v, master) << master << " " << level;
        }
}

// The sound step runs less often than the frames: a wave that hits the hull
// in a frame between two steps is still heard at the next one.
TEST_F(BoatSoundState, AWaveImpactBetweenSoundStepsIsHeard) {
    sound_buffer* impact = b->sounds[sound_wave].buffer;
    run(50);
    b->update_sounds();
    EXPECT_FALSE(heard(impact).playing);  // at rest on a flat sea

    // Pushed under, the water stands over its bow for a frame or two.
    const vec3 p = b->body_frame->world_position();
    b->body_frame->set_position(p.x, p.y - 3.0f, p.z);
    frame_step();
    ASSERT_EQ(b->body_frame->wave_impact, 1);
    for (int i = 0; i < 100 && b->body_frame->wave_impact; ++i)
        frame_step();
    ASSERT_EQ(b->body_frame->wave_impact, 0);
    b->update_sounds();
    EXPECT_TRUE(heard(impact).playing);
    EXPECT_EQ(b->wave_impact_pending, 0);
}

TEST_F(BoatSoundState, HornPlaysExactlyWhileItsEndLiesAhead) {
    sound_buffer* horn = b->sounds[::sound_horn].buffer;
    b->sound_horn();  // 1,000 ms from now
    for (uint32_t t : {0u, 500u, 999u}) {
        tick_ms = 500000 + t;
        b->update_sounds();
        EXPECT_TRUE(heard(horn).playing) << t;
    }
    for (uint32_t t : {1000u, 1500u}) {
        tick_ms = 500000 + t;
        b->update_sounds();
        EXPECT_FALSE(sound_is_playing(horn)) << t;
        EXPECT_FALSE(heard(horn).playing) << t;
    }
}

TEST_F(BoatSoundState, WakeFollowsTheProfileLayerAtTheWaterline) {
    // The box hull stands from 1 m below to 2 m above the body: with the
    // water 1.5 m above the hull's bottom, the layer is 1.5 / 3 x 50 = 25.
    ASSERT_NE(b->wakes[0], nullptr);
    wake& w = *b->wakes[0];
    b->body_frame->set_position(0, 0, 0);
    b->water_level = 0.5f;
    b->speed = 2.0f;
    b->bow_wave_distance = 0;
    b->wake_width = 0;
    b->update_wakes();
    EXPECT_EQ(b->wake_layer, 25);
    EXPECT_EQ(b->hull_in_water, 1);
    EXPECT_FLOAT_EQ(b->bow_wave_distance, 0.5f * b->profile_bow[25]);
    EXPECT_FLOAT_EQ(b->wake_width, 0.5f * b->profile_beam[25]);
    EXPECT_GT(b->profile_bow[25], 4.0f);  // the box's bow end
    for (int i = 0; i < 30; ++i)
        b->update_wakes();
    EXPECT_NEAR(b->bow_wave_distance, b->profile_bow[25], 1e-3f);
    EXPECT_NEAR(b->wake_width, b->profile_beam[25], 1e-3f);
    EXPECT_NEAR(b->wake_source.z, b->profile_bow[25], 1e-3f);  // ahead along the heading 0
    EXPECT_NEAR(w.half_width, 0.5f * b->profile_beam[25], 1e-3f);
    EXPECT_NEAR(w.origin.z - (b->wake_source.z - w.world_position().z), 0.0f, 1e-3f);
    EXPECT_EQ(w.active, 1);
    // Out of the water the wake stops laying foam.
    b->water_level = -5.0f;
    b->update_wakes();
    EXPECT_EQ(b->hull_in_water, 0);
    EXPECT_EQ(w.active, 0);
    // A hull box without height counts 1 m: no division by 0.
    b->hull_min.y = b->hull_max.y = 0.0f;
    b->water_level = 0.5f;
    b->update_wakes();
    EXPECT_EQ(b->wake_layer, 25);
}
