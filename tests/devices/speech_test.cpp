/*
 * Tests the speech layer on top of the sound device: the voice list and its descriptions, voice
 * order by the locale in LC_ALL, offline synthesis with speech_render, and speech_say output heard
 * through the loopback mix. The Speech fixture opens the loopback device and calls sound_init
 * before speech_init, and requires speech to be available. heard_seconds drives the mix in blocks
 * and adds up the time spent above a small level threshold. The no-data case runs in a death-test
 * child process so that speech_init there starts the engine afresh with an empty data folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "audio_fixture.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "platform/timing.h"
#include "tests/support/temp_dir.h"

using namespace audio_test;

namespace {

class Speech : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::audio::open(true, rate));
        sound_init(nullptr);
        speech_init();
        ASSERT_EQ(speech_available, 1);
    }
    void TearDown() override { sound_shutdown(); }

    // Seconds of sound heard until a second of silence (at most limit s).
    double heard_seconds(double limit) {
        double sound = 0, quiet = 0, t = 0;
        const int block = 2205;
        // The loop continues until a full second of quiet follows some sound, or until the limit
        // passes; if nothing is ever heard it runs to the limit.
        while (t < limit && (quiet < 1.0 || sound == 0)) {
            const double l = measure(render(block)).both();
            t += block / static_cast<double>(rate);
            // Blocks with a level of 0.002 or below count as quiet, and any louder block resets
            // the quiet run to zero.
            if (l > 0.002) {
                sound += block / static_cast<double>(rate);
                quiet = 0;
            } else {
                quiet += block / static_cast<double>(rate);
            }
            plat::sleep_ms(2);  // the worker keeps ahead of the mix
        }
        return sound;
    }
};

const char* const long_text =
    "The wind is rising from the west and the sea is building. All boats should reef their sails, "
    "check their moorings and stay clear of the rocks near the harbour entrance until the storm has passed.";

}  // namespace

TEST_F(Speech, VoicesAreListedWithDescriptions) {
    EXPECT_GE(speech_voice_count, 1);
    EXPECT_LE(speech_voice_count, speech_max_voices);
    for (int n = 0; n < speech_voice_count; ++n) {
        char d[64];
        // Because the buffer is pre-filled with 'x', strlen stops inside the buffer only if the
        // description was null-terminated there.
        std::memset(d, 'x', sizeof d);
        speech_voice_description(n, d, sizeof d);
        EXPECT_GT(std::strlen(d), 3u) << n;
        EXPECT_NE(std::strchr(d, '('), nullptr) << d;
    }
    char small[6];
    // A 6-byte buffer holds 5 characters and the terminator, so longer descriptions are cut to 5
    // characters.
    speech_voice_description(0, small, sizeof small);
    EXPECT_EQ(std::strlen(small), 5u);
    char untouched[8] = "same";
    // An index equal to the count, or a negative index, leaves the buffer untouched.
    speech_voice_description(speech_voice_count, untouched, sizeof untouched);
    speech_voice_description(-1, untouched, sizeof untouched);
    EXPECT_STREQ(untouched, "same");
}

TEST_F(Speech, TheUsersLanguageComesFirst) {
    const char* old = std::getenv("LC_ALL");
    // LC_ALL is changed for each row and put back afterwards so that later tests see the original
    // setting.
    const std::string saved = old ? old : "";
    // Each row pairs a locale with text expected in voice 0's description; for C only the prefix
    // "(en" is required.
    const std::pair<const char*, const char*> rows[] = {{"de_DE.UTF-8", "(de)"}, {"en_US.UTF-8", "(en-us)"},
                                                        {"pt_BR", "(pt-br)"}, {"C", "(en"}};
    for (const auto& [locale, language] : rows) {
        setenv("LC_ALL", locale, 1);
        speech_init();
        ASSERT_EQ(speech_available, 1);
        char d[64] = "";
        speech_voice_description(0, d, sizeof d);
        EXPECT_NE(std::strstr(d, language), nullptr) << locale << ": " << d;
        EXPECT_EQ(speech_voice_count, speech_max_voices);  // espeak-ng has more; the list holds 24
    }
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(Speech, ASentenceSynthesisedIsNotSilent) {
    std::vector<int16_t> samples;
    ASSERT_TRUE(speech_render("Hello sailor, welcome aboard.", 0, samples));
    // More than half a second of samples is expected at speech_sample_rate.
    EXPECT_GT(samples.size(), static_cast<size_t>(speech_sample_rate() / 2));
    double sum = 0;
    for (int16_t s : samples)
        sum += (s / 32768.0) * (s / 32768.0);
    EXPECT_GT(std::sqrt(sum / samples.size()), 0.01);
    // Latin-1 text is spoken too.
    EXPECT_TRUE(speech_render("Caf\xe9 au lait", 0, samples));
}

TEST_F(Speech, ItIsHeardThroughTheSoundDevice) {
    speech_say("Man over board", 0);
    const double s = heard_seconds(10);
    EXPECT_GT(s, 0.3);
    EXPECT_LT(s, 5.0);
}

TEST_F(Speech, SpeakingAgainCutsTheFirstSentenceOff) {
    std::vector<int16_t> all;
    ASSERT_TRUE(speech_render(long_text, 0, all));
    const double full = all.size() / static_cast<double>(speech_sample_rate());
    ASSERT_GT(full, 6.0);
    speech_say(long_text, 0);
    // Let it start, then interrupt.
    double t = 0;
    // t advances by 0.05 per block, so about ten blocks let the long sentence start before it is
    // replaced.
    while (t < 0.5) {
        render(2205);
        t += 0.05;
        plat::sleep_ms(5);
    }
    speech_say("Stop.", 0);
    // Replacing the sentence must leave less than half of its full length heard.
    EXPECT_LT(heard_seconds(20), full / 2);
    // speech_stop cuts off as well.
    speech_say(long_text, 0);
    for (int i = 0; i < 10; ++i) {
        render(2205);
        plat::sleep_ms(5);
    }
    speech_stop();
    // This block after speech_stop is not counted; what follows must hold less than 0.3 s of
    // sound.
    render(2048);
    EXPECT_LT(heard_seconds(3), 0.3);
}

TEST_F(Speech, AVoiceOutsideTheListSaysNothing) {
    std::vector<int16_t> samples;
    EXPECT_FALSE(speech_render("Hello", speech_voice_count, samples));
    EXPECT_FALSE(speech_render("Hello", -1, samples));
    // Empty text renders nothing and answers false.
    EXPECT_FALSE(speech_render("", 0, samples));
    speech_say("Hello there", speech_voice_count);
    speech_say("Hello there", -1);
    speech_say(nullptr, 0);
    // None of the calls above may queue any sound, so exactly zero seconds are heard in 1.5 s.
    EXPECT_EQ(heard_seconds(1.5), 0.0);
}

// In a child process: espeak-ng starts once in a process.
int run_without_data() {
    testing_support::temp_dir empty;  // a data folder with nothing in it
    // The engine's data path points at an empty folder before speech_init.
    speech_data_path = empty.path().c_str();
    speech_init();
    if (speech_available != 0 || speech_voice_count != 0)
        return 1;
    speech_say("Hello", 0);
    speech_stop();
    std::vector<int16_t> samples;
    if (speech_render("Hello", 0, samples))
        return 2;
    char d[16] = "same";
    speech_voice_description(0, d, sizeof d);
    if (std::strcmp(d, "same") != 0)
        return 3;
    speech_shutdown();
    return 0;
}

TEST(SpeechWithoutData, EveryCallIsANoOp) {
    // The threadsafe style re-executes the test binary for the child, so no engine is already
    // running in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit passes run_without_data's code out of the child, and the test passes only on 0.
    EXPECT_EXIT(std::exit(run_without_data()), ::testing::ExitedWithCode(0), "");
}
