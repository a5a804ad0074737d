/*
 * Tests MIDI music playback through the loopback audio device, which is opened before sound_init
 * in each test. Each test starts a tune and drives the mix by calling render in blocks while
 * draining platform messages. It then checks the end-of-tune notification, the level measured from
 * rendered blocks, and the answers of music_playing and music_stop. The fixture switches the
 * working directory to QX_RUNTIME_DIR so that relative tune names resolve. TearDown puts
 * music_soundfont_folder back to a system folder because one test points it at a folder that does
 * not exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "audio_fixture.h"
#include "core/log.h"
#include "devices/sound.h"
#include "platform/timing.h"
#include "platform/window.h"

using namespace audio_test;

namespace {

// Renders the loopback device until the music's notification arrives (or
// 60 s of real time pass); returns the seconds of output rendered before it,
// or -1 without it. heard: the loudest block's level.
double render_until_notified(int* notifications, double* heard) {
    double seconds = 0;
    *heard = 0;
    const uint32_t start = plat::tick_count();
    // The limit of 60000 is milliseconds of wall time; subtracting uint32_t tick counts stays
    // correct even if the counter wraps.
    while (plat::tick_count() - start < 60000) {
        plat::message m;
        // Every queued message is drained before another block is rendered, so a notice posted
        // during the previous block is counted first.
        while (plat::peek_message(m))
            if (m.id == music_notify_message) {
                EXPECT_EQ(m.wparam, music_notify_successful);
                ++*notifications;
            }
        // Returning before the next render means seconds covers only audio rendered before the
        // notice was seen.
        if (*notifications)
            return seconds;
        const int pending = 4096;
        *heard = std::max(*heard, measure(render(pending)).both());
        // Each block adds 4096 / rate seconds; at a rate of 44100 that is about 0.093 s.
        seconds += pending / static_cast<double>(rate);
        plat::sleep_ms(1);
    }
    return -1;
}

class Music : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::current_path(QX_RUNTIME_DIR);
        ASSERT_TRUE(plat::audio::open(true, rate));
        sound_init(nullptr);
        ASSERT_EQ(sound_ready, 1);
    }
    void TearDown() override {
        music_soundfont_folder = "/usr/share/sounds/sf2";
        sound_shutdown();
    }
};

}  // namespace

TEST_F(Music, TheStartTunePlaysAndTellsTheWindowAtItsEnd) {
    ASSERT_TRUE(music_play("start.mid"));
    EXPECT_TRUE(music_playing());
    int notifications = 0;
    double heard = 0;
    const double seconds = render_until_notified(&notifications, &heard);
    ASSERT_EQ(notifications, 1);
    // Four bars at 120 beats a minute: the notice comes after the tune.
    EXPECT_GT(seconds, 7.5);
    EXPECT_GT(heard, 0.01);
    EXPECT_FALSE(music_playing());
    // Once the tune has ended by itself, music_stop still answers 0.
    EXPECT_EQ(music_stop(), 0u);
}

TEST_F(Music, ASecondPieceStopsTheFirst) {
    ASSERT_TRUE(music_play("start.mid"));
    // Twenty blocks let the first piece get under way before the same tune is started again over
    // it.
    for (int i = 0; i < 20; ++i) {
        render(4096);
        plat::sleep_ms(1);
    }
    ASSERT_TRUE(music_play("start.mid"));
    int notifications = 0;
    double heard = 0;
    const double seconds = render_until_notified(&notifications, &heard);
    // Only the second piece ends, after its full length.
    EXPECT_EQ(notifications, 1);
    EXPECT_GT(seconds, 7.5);
    // Mixing continues after the notice to show that the replaced first piece posts no late
    // notification of its own.
    for (int i = 0; i < 10; ++i) {
        plat::message m;
        while (plat::peek_message(m))
            EXPECT_NE(m.id, music_notify_message);
        render(4096);
        plat::sleep_ms(2);
    }
}

TEST_F(Music, StopSilencesAtOnce) {
    ASSERT_TRUE(music_play("start.mid"));
    double heard = 0;
    for (int i = 0; i < 40; ++i) {
        heard = std::max(heard, measure(render(4096)).both());
        plat::sleep_ms(1);
    }
    EXPECT_GT(heard, 0.01);
    EXPECT_EQ(music_stop(), 0u);
    // The frames just after the stop are discarded, and only the following 8192 frames must be
    // below 0.001.
    render(2048);
    EXPECT_LT(measure(render(8192)).both(), 0.001);
}

TEST_F(Music, MissingFilesOrSoundFontAnswerFalse) {
    EXPECT_FALSE(music_play("no such tune.mid"));
    EXPECT_FALSE(music_play(nullptr));
    EXPECT_FALSE(music_play("sounds\\beep.wav"));  // not MIDI
    log_clear();
    music_soundfont_folder = "/nonexistent";
    // Even an existing tune fails when no SoundFont can be found, and the log has to mention the
    // SoundFont.
    EXPECT_FALSE(music_play("start.mid"));
    EXPECT_NE(std::strstr(log_text, "SoundFont"), nullptr) << log_text;
    EXPECT_FALSE(music_playing());
}
