/*
 * Checks that update_sound_volumes passes the volume settings to the standard sounds' slots:
 * thunder and click take the general volume, while wind and waves take their own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/world_state.h"
#include "devices/sound.h"
#include "platform/audio.h"

TEST(SoundVolumes, AChangedSettingReachesTheStandardSounds) {
    // Run from the runtime folder, where the standard sounds are found.
    std::filesystem::current_path(QX_RUNTIME_DIR);
    ASSERT_TRUE(plat::audio::open(true, 44100));
    sound_init(nullptr);
    ASSERT_EQ(sound_ready, 1);
    // The settings are globals, so they are saved here and put back for later tests.
    const int32_t saved[] = {general_volume, wind_volume, waves_volume};
    general_volume = -900;
    wind_volume = -2500;
    waves_volume = -100;
    update_sound_volumes();
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_thunder]), -900);
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_click]), -900);
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_wind_slot]), -2500);
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_waves_slot]), -100);
    general_volume = saved[0];
    wind_volume = saved[1];
    waves_volume = saved[2];
    sound_shutdown();
}
