// The boats' own sounds on a sound device (OpenAL Soft's loopback device).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "boats/boat.h"
#include "devices/sound.h"
#include "platform/audio.h"
#include "tests/boats/load_fixture.h"

using boat_load_test::boat_load_fixture;

namespace {

// A 16-bit mono .wav file of n frames.
std::string short_wav(int n) {
    std::string b = "RIFF";
    auto put = [&](uint32_t x, int k) {
        for (int i = 0; i < k; ++i)
            b += static_cast<char>((x >> (8 * i)) & 0xFF);
    };
    // The RIFF size is 36 header bytes plus the data; for n = 400 that is 836.
    put(36 + 2 * n, 4);
    b += "WAVEfmt ";
    put(16, 4);
    // These fields follow the standard layout: PCM format 1, one channel, 22050 Hz, 44100 bytes
    // per second (22050 × 2), 2-byte frames, 16 bits.
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(2 * n, 4);
    for (int i = 0; i < n; ++i)
        put(static_cast<uint32_t>(i * 100) & 0xFFFF, 2);
    return b;
}

class BoatSounds : public boat_load_fixture {
protected:
    void SetUp() override {
        boat_load_fixture::SetUp();
        // The loopback device must be open before sound_init, which is then expected to report
        // ready.
        ASSERT_TRUE(plat::audio::open(true, 44100));
        sound_init(nullptr);
        ASSERT_EQ(sound_ready, 1);
        log_clear();
    }
    void TearDown() override {
        b.reset();  // releases its buffers before the device closes
        sound_shutdown();
        boat_load_fixture::TearDown();
    }
    std::unique_ptr<boat> b = std::make_unique<boat>();
};

}  // namespace

TEST_F(BoatSounds, EachFoundFileBecomesABufferWithItsDistance) {
    write("boat.cfg", "0 has_sails\n1 has_engine\n1 boat_alt\n1000 mass\n");
    ASSERT_TRUE(b->load("Test", false));
    std::filesystem::create_directories("sounds");
    dir_.write("sounds/wind.wav", short_wav(400));
    dir_.write("boats/Test/horn.wav", short_wav(300));
    dir_.write("sounds/engine.wav", "RIFF");  // malformed
    log_clear();
    b->load_sounds();
    ASSERT_NE(b->sounds[sound_wind].buffer, nullptr);
    ASSERT_NE(b->sounds[sound_horn].buffer, nullptr);
    // The horn came from the boat's own folder, and the recorded path uses backslashes.
    EXPECT_EQ(b->sounds[sound_horn].file, "boats\\Test\\horn.wav");
    EXPECT_EQ(b->sounds[sound_engine].buffer, nullptr);
    EXPECT_TRUE(logged("Failed to load sounds\\engine.wav"));
    EXPECT_EQ(b->sounds[sound_bang].buffer, nullptr);
    EXPECT_TRUE(sound_play_looping(b->sounds[sound_wind].buffer));
    EXPECT_TRUE(sound_is_playing(b->sounds[sound_wind].buffer));
    // Loading again replaces the buffers (the old ones are released).
    b->load_sounds();
    // After the reload the wind slot holds a new buffer that nobody has started.
    EXPECT_FALSE(sound_is_playing(b->sounds[sound_wind].buffer));
}
