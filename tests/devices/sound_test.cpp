/*
 * Tests the sound device layer: loading WAV images into sound_buffer handles, the standard slots
 * and their volumes, volume in hundredths of a decibel, listener-relative position, distance
 * roll-off, frequency, play, stop and rewind, and voice sharing among many looping sounds.
 * SoundLoopback opens the loopback device and calls sound_init after changing into a temporary
 * directory, so the standard slot files are absent unless a test changes into QX_RUNTIME_DIR or
 * writes them. Its load helper writes each image under a new name, loads it and records the buffer
 * in own. TearDown releases those buffers before sound_shutdown. Levels are mostly checked by
 * rendering a lead-in block and then measuring the next block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "audio_fixture.h"
#include "core/log.h"
#include "devices/sound.h"
#include "tests/support/temp_dir.h"

using namespace audio_test;

namespace {

class SoundLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::audio::open(true, rate));
        dir.chdir_into();
        log_clear();
        sound_init(nullptr);
        ASSERT_EQ(sound_ready, 1);
    }
    void TearDown() override {
        // Each buffer is released through its own entry in own, which sound_release sets to null,
        // so a buffer a test has already released is not released again.
        for (sound_buffer*& b : own)
            sound_release(&b);
        sound_shutdown();
    }
    sound_buffer* load(const std::string& wav_image) {
        // Names follow the count of buffers loaded so far (t0.wav, t1.wav, ...), so each load
        // writes a new file.
        const std::string name = "t" + std::to_string(own.size()) + ".wav";
        dir.write(name, wav_image);
        sound_buffer* b = nullptr;
        // A failed load still records its null result in own, so callers check the returned
        // pointer themselves.
        EXPECT_TRUE(sound_load_wav(name.c_str(), &b));
        own.push_back(b);
        return b;
    }
    testing_support::temp_dir dir;
    std::vector<sound_buffer*> own;
};

}  // namespace

// No fixture runs here, so sound_init has not been called; with sound_ready at 0 every query must
// fail and every setter must do nothing.
TEST(SoundWithoutDevice, EveryCallAnswersFalse) {
    ASSERT_EQ(sound_ready, 0);
    // A non-null dummy value shows that a failed load writes null into the out parameter.
    sound_buffer* b = reinterpret_cast<sound_buffer*>(1);
    EXPECT_FALSE(sound_load_wav(QX_RUNTIME_DIR "/sounds/beep.wav", &b));
    EXPECT_EQ(b, nullptr);
    for (int i = 0; i < sound_slot_count; ++i) {
        EXPECT_FALSE(sound_play(sound_slots[i]));
        EXPECT_FALSE(sound_play_from_start(sound_slots[i]));
        EXPECT_FALSE(sound_play_looping(sound_slots[i]));
        EXPECT_FALSE(sound_stop(sound_slots[i]));
    }
    log_clear();
    EXPECT_FALSE(sound_play_file(QX_RUNTIME_DIR "/sounds/beep.wav"));
    EXPECT_NE(std::strstr(log_text, "Failed to load"), nullptr);
    sound_load_standard();  // nothing without a device
    sound_set_volumes();
    sound_set_listener(0, 0, 0, 0, 0, 1, 0, 1, 0);
    sound_commit_listener();
    sound_shutdown();
}

TEST_F(SoundLoopback, TheStandardSlotsLoadWithTheirVolumes) {
    // The fixture's empty directory is left behind: the device is opened again and sound_init runs
    // from the runtime folder, where the standard slot files exist.
    sound_shutdown();
    ASSERT_TRUE(plat::audio::open(true, rate));
    std::filesystem::current_path(QX_RUNTIME_DIR);
    log_clear();
    sound_init(nullptr);
    for (int i = 0; i < sound_slot_count; ++i)
        EXPECT_NE(sound_slots[i], nullptr) << sound_slot_files[i];
    EXPECT_EQ(std::strstr(log_text, "Failed to load"), nullptr) << log_text;
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_click]), general_volume);
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_wind_slot]), wind_volume);
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_waves_slot]), waves_volume);
    // sound_set_volumes applies the current general_volume to slots that are already loaded.
    general_volume = -600;
    sound_set_volumes();
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_beep]), -600);
    // The custom slot loaded below is expected to take this value of general_volume.
    general_volume = -320;

    // A missing file in the custom slot: logged, false, the slot empty.
    log_clear();
    EXPECT_FALSE(sound_play_file("sounds\\missing.wav"));
    EXPECT_NE(std::strstr(log_text, "Failed to load sounds\\missing.wav"), nullptr) << log_text;
    EXPECT_EQ(sound_slots[sound_custom], nullptr);
    // A name that differs in case and uses a backslash still loads into the custom slot and plays.
    EXPECT_TRUE(sound_play_file("SOUNDS\\Beep.wav"));
    EXPECT_TRUE(sound_is_playing(sound_slots[sound_custom]));
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_custom]), general_volume);
}

TEST_F(SoundLoopback, AStandardSlotThatCannotLoadIsLoggedAndStaysNull) {
    sound_shutdown();
    ASSERT_TRUE(plat::audio::open(true, rate));
    // Only beep.wav exists and is valid; click.wav is malformed and the other slot files are
    // absent, so each of those is logged and leaves its slot null.
    std::filesystem::create_directory(dir.file("sounds"));
    dir.write("sounds/beep.wav", tone_wav(1000, 0.1));
    // The RIFF header declares 4 bytes and nothing follows WAVE, so there is no format or data
    // chunk.
    dir.write("sounds/click.wav", "RIFF\x04\0\0\0WAVE");  // malformed
    log_clear();
    sound_init(nullptr);
    EXPECT_NE(sound_slots[sound_beep], nullptr);
    EXPECT_EQ(sound_slots[sound_click], nullptr);
    EXPECT_NE(std::strstr(log_text, "Failed to load sounds\\click.wav"), nullptr) << log_text;
    EXPECT_NE(std::strstr(log_text, "Failed to load sounds\\thunder.wav"), nullptr) << log_text;
}

// Volume is an attenuation in hundredths of a decibel: against volume 0, -320 should measure about
// -3.2 dB and -2000 about -20 dB, each within 1 dB.
TEST_F(SoundLoopback, VolumeInHundredthsOfADecibel) {
    sound_buffer* b = load(tone_wav(441, 2.0));
    ASSERT_NE(b, nullptr);
    sound_set_volume(b, 0);
    ASSERT_TRUE(sound_play_looping(b));
    render(2048);  // past the start
    const double full = measure(render(8820)).both();
    ASSERT_GT(full, 0.05);
    sound_set_volume(b, -320);
    render(2048);
    const double quieter = measure(render(8820)).both();
    EXPECT_NEAR(db(quieter / full), -3.2, 1.0);
    sound_set_volume(b, -2000);
    render(2048);
    EXPECT_NEAR(db(measure(render(8820)).both() / full), -20.0, 1.0);
    // volume_min must bring the level more than 60 dB below the full level.
    sound_set_volume(b, volume_min);
    render(2048);
    EXPECT_LT(measure(render(8820)).both(), full * 1e-3);
}

TEST_F(SoundLoopback, ASourceToTheRightIsLouderOnTheRight) {
    sound_buffer* b = load(tone_wav(441, 1.0));
    ASSERT_NE(b, nullptr);
    sound_set_volume(b, 0);
    // A source at x = 10 lies to the right of the default listener; sound_commit_listener applies
    // the listener state before play starts.
    sound_set_position(b, 10, 0, 0);
    sound_commit_listener();
    ASSERT_TRUE(sound_play_looping(b));
    render(2048);
    levels right = measure(render(8820));
    EXPECT_GT(right.right, 2 * right.left);
    sound_set_position(b, -10, 0, 0);
    render(2048);
    levels left = measure(render(8820));
    EXPECT_GT(left.left, 2 * left.right);
    // Straight ahead (left-handed +z) both sides hear it alike; turning the
    // listener to face +x puts it on the left.
    sound_set_position(b, 0, 0, 10);
    render(2048);
    levels ahead = measure(render(8820));
    EXPECT_NEAR(ahead.left, ahead.right, 0.1 * ahead.left);
    // The arguments are position (0,0,0), front (1,0,0) and up (0,1,0), so the listener faces +x
    // and the source at +z sits on its left.
    sound_set_listener(0, 0, 0, 1, 0, 0, 0, 1, 0);
    render(2048);
    levels held = measure(render(8820));
    EXPECT_NEAR(held.left, held.right, 0.1 * held.left) << "the listener waits for the commit";
    sound_commit_listener();
    render(2048);
    levels turned = measure(render(8820));
    EXPECT_GT(turned.left, 2 * turned.right);
}

TEST_F(SoundLoopback, DistanceRollsOffInverselyBeyondTheMinimum) {
    sound_buffer* b = load(tone_wav(441, 1.0));
    ASSERT_NE(b, nullptr);
    sound_set_volume(b, 0);
    // With a minimum distance of 5, moving the source from 5 to 20 must change the level by the
    // same number of decibels as the ratio 5/20, which is inverse-distance roll-off.
    sound_set_min_distance(b, 5);
    sound_set_position(b, 0, 0, 5);
    ASSERT_TRUE(sound_play_looping(b));
    render(2048);
    const double near_level = measure(render(8820)).both();
    sound_set_position(b, 0, 0, 20);
    render(2048);
    EXPECT_NEAR(db(measure(render(8820)).both() / near_level), db(5.0 / 20.0), 1.0);
}

TEST_F(SoundLoopback, PlayLeavesAPlayingSoundAndPlayFromStartRestartsIt) {
    // 0.3 s of tone, then 0.3 s of silence.
    sound_buffer* b = load(tone_wav(441, 0.3, 0.3));
    ASSERT_NE(b, nullptr);
    sound_set_volume(b, 0);
    ASSERT_TRUE(sound_play(b));
    render(rate / 5);  // 0.2 s in
    // A second sound_play on a sound that is already playing must not restart it.
    ASSERT_TRUE(sound_play(b));
    render(rate / 5);  // 0.4 s: in the silence
    EXPECT_LT(measure(render(rate / 20)).both(), 0.01);
    ASSERT_TRUE(sound_play_from_start(b));
    EXPECT_GT(measure(render(rate / 20)).both(), 0.05);
    // Played once: it ends by itself, rewound, and plays again from the start.
    render(rate);
    // The buffer holds 0.6 s, so after a further second it has ended by itself.
    EXPECT_FALSE(sound_is_playing(b));
    ASSERT_TRUE(sound_play(b));
    EXPECT_GT(measure(render(rate / 20)).both(), 0.05);
    // Stop keeps the position: play resumes in the silence.
    render(rate / 5);
    ASSERT_TRUE(sound_stop(b));
    EXPECT_FALSE(sound_is_playing(b));
    render(1024);  // the mixer's fade-out
    EXPECT_LT(measure(render(rate / 20)).both(), 0.001);
    // Stopped 0.25 s in (0.05 + 0.2 s), then resumed for 0.1 s, so the measured block starts at
    // 0.35 s, inside the silence that begins at 0.3 s.
    render(rate / 10);
    sound_play(b);
    render(rate / 10);
    EXPECT_LT(measure(render(rate / 20)).both(), 0.01);
    // Stopped and rewound, it starts from the beginning again.
    sound_stop(b);
    EXPECT_TRUE(sound_rewind(b));
    // sound_rewind answers false for a null buffer.
    EXPECT_FALSE(sound_rewind(nullptr));
    sound_play(b);
    EXPECT_GT(measure(render(rate / 20)).both(), 0.05);
}

TEST_F(SoundLoopback, FrequencyInHertzChangesThePitch) {
    sound_buffer* b = load(tone_wav(441, 1.0, 0, 22050));
    ASSERT_NE(b, nullptr);
    // The buffer reports the WAV's own 22050 Hz; values set outside the range are clamped to
    // frequency_min or frequency_max.
    EXPECT_EQ(plat::audio::frequency(b), 22050u);
    sound_set_frequency(b, 44100);
    EXPECT_EQ(plat::audio::frequency(b), 44100u);
    sound_set_frequency(b, 5);
    EXPECT_EQ(plat::audio::frequency(b), plat::audio::frequency_min);
    sound_set_frequency(b, 1000000);
    EXPECT_EQ(plat::audio::frequency(b), plat::audio::frequency_max);
    // The 22050 Hz data played at 44100 Hz runs twice as fast, so the 441 Hz tone sounds at 882
    // Hz.
    sound_set_frequency(b, 44100);
    sound_set_volume(b, 0);
    ASSERT_TRUE(sound_play_looping(b));
    render(2048);
    // Count zero crossings over 0.5 s: 882 Hz doubled from 441 Hz.
    std::vector<int16_t> s = render(rate / 2);
    int crossings = 0;
    // Stepping by 2 follows one channel of the interleaved samples; each period crosses zero
    // twice, so 882 Hz over 0.5 s gives 882 crossings and 882 / 2 / 0.5 = 882.
    for (size_t i = 2; i < s.size(); i += 2)
        crossings += (s[i - 2] < 0) != (s[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.5, 882.0, 20.0);
}

TEST_F(SoundLoopback, FourHundredLoopingSoundsKeepTheNearestAudible) {
    const int total = 400;
    // Voices must be scarcer than the 400 sounds but more than 16.
    ASSERT_LT(plat::audio::voice_count(), total);
    ASSERT_GT(plat::audio::voice_count(), 16);
    const std::string image = tone_wav(300, 0.5);
    std::vector<sound_buffer*> sounds;
    for (int i = 0; i < total; ++i) {
        sound_buffer* b = load(image);
        ASSERT_NE(b, nullptr);
        sound_set_volume(b, 0);
        sound_set_position(b, 0, 0, 10.0f * (i + 1));  // sound i is the (i+1)th nearest
        sounds.push_back(b);
    }
    // Started from the farthest: each nearer one takes a farther one's voice.
    for (int i = total - 1; i >= 0; --i)
        ASSERT_TRUE(sound_play_looping(sounds[static_cast<size_t>(i)]));
    // All 400 sounds report playing, whether or not they hold a voice.
    for (int i = 0; i < total; ++i)
        EXPECT_TRUE(sound_is_playing(sounds[static_cast<size_t>(i)])) << i;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(plat::audio::has_voice(sounds[static_cast<size_t>(i)])) << i;
    // The farthest sound was started first and has lost its voice to nearer ones.
    EXPECT_FALSE(plat::audio::has_voice(sounds[total - 1]));
    EXPECT_GT(measure(render(4410)).both(), 0.01);

    // Moving the farthest next to the listener gives it a voice at the commit.
    sound_set_position(sounds[total - 1], 0, 0, 1);
    sound_commit_listener();
    EXPECT_TRUE(plat::audio::has_voice(sounds[total - 1]));
    int voiced = 0;
    for (sound_buffer* b : sounds)
        voiced += plat::audio::has_voice(b);
    // The number of voiced sounds equals voice_count.
    EXPECT_EQ(voiced, plat::audio::voice_count());
    // Stopping the near ones hands their voices on to the next.
    for (int i = 0; i < 50; ++i)
        sound_stop(sounds[static_cast<size_t>(i)]);
    sound_commit_listener();
    EXPECT_TRUE(plat::audio::has_voice(sounds[50]));
    // With sounds 0 to 49 stopped and sound 399 holding one voice, voice_count - 1 voices go to
    // sounds 50 onward, so the last voiced one is 50 + voice_count - 2.
    EXPECT_TRUE(plat::audio::has_voice(sounds[static_cast<size_t>(50 + plat::audio::voice_count() - 2)]));
}

TEST_F(SoundLoopback, ReleasedBuffersAndNullPointersAreHarmless) {
    sound_buffer* b = load(tone_wav(441, 0.2));
    ASSERT_TRUE(sound_play(b));
    // A sound released while playing must leave nothing in the mix, which the final measurement
    // checks.
    sound_release(&own[0]);
    EXPECT_EQ(own[0], nullptr);
    sound_release(nullptr);
    sound_buffer* none = nullptr;
    EXPECT_FALSE(sound_load_wav("nothing-here.wav", &none));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(sound_load_wav(nullptr, &none));
    // A null out parameter also makes the load fail.
    EXPECT_FALSE(sound_load_wav("x.wav", nullptr));
    sound_set_volume(nullptr, 0);
    sound_set_frequency(nullptr, 1000);
    sound_set_position(nullptr, 0, 0, 0);
    EXPECT_LT(measure(render(2048)).both(), 0.001);
}
