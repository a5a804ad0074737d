/*
 * Checks how a weapon is read from weapons/W. load_config fills fields from weapon.cfg one value
 * per line and keeps defaults for missing or bad values. load also builds the base, turret, barrel
 * and shell meshes under an owner frame, along with the trail and impact effects and the sounds.
 * The fixture gives each test an unloaded weapon named W and a parentless owner frame, and config
 * and models write the files a test needs before it loads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "boats/weapon.h"
#include "graphics/mesh.h"
#include "platform/crand.h"
#include "platform/text.h"
#include "world/sprinkle.h"
#include "tests/boats/load_fixture.h"

using boat_load_test::boat_load_fixture;

namespace {

class WeaponLoad : public boat_load_fixture {
protected:
    void SetUp() override {
        boat_load_fixture::SetUp();
        // Files are looked up under weapons/ plus the weapon's name, so this directory must exist
        // before anything is written into it.
        std::filesystem::create_directories("weapons/W");
        ASSERT_EQ(create_frame(nullptr, &owner), plat::ok);
        plat::copy_bounded(w->name, "W");
    }
    void TearDown() override {
        // The weapon goes first, while the owner its meshes hang on still exists.
        w.reset();
        delete owner;
        boat_load_fixture::TearDown();
    }
    void config(const std::string& text) { dir_.write("weapons/W/weapon.cfg", text); }
    void models() {
        for (const char* f : {"base.x", "turret.x", "barrel.x", "shell.x"})
            write_box(std::string("weapons/W/") + f, {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f});
    }
    frame* owner = nullptr;
    std::unique_ptr<weapon> w = std::make_unique<weapon>();
};

// One value per line, each followed by a label the reader skips; the line order decides which
// field a value fills.
const char* full_gun =
    "1 surface\n1 fixed turret\n0 fixed barrel\n1 guided\n12 mass\n0.2 drag\n0.5 area\n100 thrust\n3 propulsion\n"
    "9 travel\n250 muzzle speed\n0.1 mx\n0.2 my\n3 mz\n0.5 yaw\n0.25 pitch\n0 flame rate\n0.7 spread\n";

TEST_F(WeaponLoad, AllEighteenValuesWithLabels) {
    config(full_gun);
    ASSERT_TRUE(w->load_config());
    EXPECT_EQ(w->surface_weapon, 1);
    EXPECT_EQ(w->fixed_turret, 1);
    EXPECT_EQ(w->fixed_barrel, 0);
    EXPECT_EQ(w->guided, 1);
    EXPECT_FLOAT_EQ(w->mass, 12);
    EXPECT_FLOAT_EQ(w->drag_coefficient, 0.2f);
    EXPECT_FLOAT_EQ(w->area, 0.5f);
    EXPECT_FLOAT_EQ(w->thrust, 100);
    EXPECT_FLOAT_EQ(w->propulsion_time, 3);
    EXPECT_FLOAT_EQ(w->max_travel_time, 9);
    EXPECT_FLOAT_EQ(w->muzzle_speed, 250);
    EXPECT_EQ(w->muzzle_offset, (vec3{0.1f, 0.2f, 3}));
    EXPECT_FLOAT_EQ(w->turret_yaw, 0.5f);
    EXPECT_FLOAT_EQ(w->barrel_pitch, 0.25f);
    EXPECT_FLOAT_EQ(w->flame_rate, 0);
    EXPECT_FLOAT_EQ(w->flame_spread, 0.7f);
    EXPECT_EQ(w->flame_weapon, 0);
}

TEST_F(WeaponLoad, ShortFileKeepsTheDefaults) {
    // Three lines only: a bare value parses as well as a labelled one, and every later field keeps
    // its default.
    config("0 under water\n0\n1 fixed barrel\n");
    ASSERT_TRUE(w->load_config());
    EXPECT_EQ(w->surface_weapon, 0);
    EXPECT_EQ(w->fixed_barrel, 1);
    EXPECT_FLOAT_EQ(w->mass, 10.0f);
    EXPECT_FLOAT_EQ(w->muzzle_speed, 50.0f);
    EXPECT_FLOAT_EQ(w->drag_coefficient, 0.01f);
    EXPECT_FLOAT_EQ(w->area, 1.0f);
    EXPECT_FLOAT_EQ(w->max_travel_time, 5.0f);
    EXPECT_FLOAT_EQ(w->flame_spread, 0.5f);
}

TEST_F(WeaponLoad, BadValuesKeepTheirDefaultsAndAreLogged) {
    // Values five to eight are NaN, infinity, a word and a float overflow; each is refused and
    // keeps its default.
    config("1\n0\n0\n0\nnan mass\ninf drag\nheavy area\n1e39 thrust\n");
    ASSERT_TRUE(w->load_config());
    EXPECT_FLOAT_EQ(w->mass, 10.0f);
    EXPECT_FLOAT_EQ(w->drag_coefficient, 0.01f);
    EXPECT_FLOAT_EQ(w->area, 1.0f);
    EXPECT_FLOAT_EQ(w->thrust, 0.0f);
    EXPECT_TRUE(logged("weapons\\W\\weapon.cfg: value 5 is not a number, default kept"));
    EXPECT_TRUE(logged("value 8 is not a number"));

    // A 10 MB line: far beyond any weapon.cfg, refused whole.
    config("1\n" + std::string(10u << 20, '7') + "\n");
    // Cleared so that the check below sees only this failed read.
    log_clear();
    EXPECT_FALSE(w->load_config());
    EXPECT_TRUE(logged("Failed to load weapons\\W\\weapon.cfg"));
    // A config that cannot be read stops load before any mesh exists.
    EXPECT_FALSE(w->load(owner));
    EXPECT_EQ(w->base, nullptr);
}

TEST_F(WeaponLoad, GunWithTrailFlameWeaponWithoutShell) {
    models();
    config("1\n0\n0\n0\n0.5 mass\n");
    ASSERT_TRUE(w->load(owner));
    EXPECT_FLOAT_EQ(w->mass, 1.0f);  // at least 1 kg
    EXPECT_EQ(w->flame_weapon, 0);
    // The smoke trail and the explosion, each a frame of its own.
    ASSERT_NE(w->trail, nullptr);
    ASSERT_NE(w->impact, nullptr);
    EXPECT_EQ(w->trail->trail, 1);
    EXPECT_EQ(w->trail->flame, 0);
    EXPECT_EQ(w->trail->count, 255);
    EXPECT_EQ(w->trail->per_step_count, 5);
    EXPECT_FLOAT_EQ(w->trail->spread, 0.5f);
    EXPECT_FLOAT_EQ(w->trail->size, 1.0f);
    EXPECT_EQ(w->impact->burst, 1);
    EXPECT_EQ(w->impact->count, 255);
    EXPECT_FLOAT_EQ(w->impact->spread, 25.0f);
    EXPECT_FLOAT_EQ(w->impact->size, 1.5f);
    for (sprinkle* e : {w->trail, w->impact})
        EXPECT_EQ(e->parent, nullptr);
    ASSERT_NE(w->shell, nullptr);
    // base -> turret -> barrel -> shell, all models loaded.
    EXPECT_EQ(w->base->parent, owner);
    EXPECT_EQ(w->turret->parent, w->base);
    EXPECT_EQ(w->barrel->parent, w->turret);
    EXPECT_EQ(w->shell->parent, w->barrel);
    for (mesh* m : {w->base, w->turret, w->barrel, w->shell})
        EXPECT_NE(m->model, nullptr);

    struct row {
        float rate;
        int32_t interval;
    };
    // Flame rate per second to interval in ms, as 1000 / rate cut to an integer and raised to at
    // least 1: 3 gives 333.3, cut to 333, and 5000 gives 0.2, raised to 1.
    for (const row& r : {row{40, 25}, row{3, 333}, row{0.5f, 2000}, row{5000, 1}, row{1e30f, 1}}) {
        // A nonzero seventeenth value makes a flame weapon with no shell; its trail takes the
        // muzzle speed, 30, as its speed and the last value, 0.3, as its size.
        config("1\n0\n0\n0\n1\n0.01\n1\n0\n0\n5\n30\n0\n0\n2\n0\n0\n" + plat::format_g(r.rate, 9) + "\n0.3\n");
        ASSERT_TRUE(w->load(owner)) << r.rate;
        EXPECT_EQ(w->flame_weapon, 1);
        ASSERT_NE(w->trail, nullptr);
        EXPECT_EQ(w->trail->flame, 1);
        EXPECT_EQ(w->trail->trail, 0);
        EXPECT_EQ(w->trail->count, 0);
        EXPECT_EQ(w->trail->interval, r.interval) << r.rate;
        EXPECT_FLOAT_EQ(w->trail->speed, 30.0f);
        EXPECT_FLOAT_EQ(w->trail->size, 0.3f);
        EXPECT_EQ(w->shell, nullptr);
        EXPECT_NE(w->barrel, nullptr);
    }
    EXPECT_EQ(flame_interval_ms(0), 1);
    // Six loads in this test leave one mesh chain on the owner.
    EXPECT_EQ(owner->child_count, 1);  // each load released the previous one
}

TEST_F(WeaponLoad, NoConfigNoModels) {
    models();
    EXPECT_FALSE(w->load(owner));
    EXPECT_EQ(w->base, nullptr);
    EXPECT_EQ(owner->child_count, 0);
    config(full_gun);
    EXPECT_FALSE(w->load(nullptr));
    EXPECT_EQ(w->base, nullptr);
}

TEST_F(WeaponLoad, SoundsFromThreePlaces) {
    config(full_gun);
    std::filesystem::create_directories("weapons/W/sounds");
    std::filesystem::create_directories("sounds");
    dir_.write("weapons/W/fire.wav", "RIFF");
    dir_.write("weapons/W/sounds/flight.wav", "RIFF");
    // Slot 0 is found in the weapon's directory and slot 1 in its sounds subdirectory; no
    // explode.wav exists yet, so slot 2 is logged and left empty while load still succeeds.
    ASSERT_TRUE(w->load(owner));
    EXPECT_EQ(w->sounds[0].file, "weapons\\W\\fire.wav");
    EXPECT_FLOAT_EQ(w->sounds[0].min_distance, 100.0f);
    EXPECT_EQ(w->sounds[1].file, "weapons\\W\\sounds\\flight.wav");
    EXPECT_TRUE(w->sounds[2].file.empty());
    EXPECT_TRUE(logged("Failed to load explode.wav"));
    dir_.write("sounds/explode.wav", "RIFF");
    ASSERT_TRUE(w->load(owner));
    EXPECT_EQ(w->sounds[2].file, "sounds\\explode.wav");
    EXPECT_FLOAT_EQ(w->sounds[2].min_distance, 250.0f);
    w->release();
    EXPECT_TRUE(w->sounds[2].file.empty());
    EXPECT_EQ(owner->child_count, 0);
}

TEST_F(WeaponLoad, MutatedConfigsNeverBreakTheReader) {
    const std::string good = full_gun;
    // A fixed seed makes the 400 mutated files the same on each run.
    crt::srand(7);
    for (int i = 0; i < 400; ++i) {
        std::string s = good;
        const int edits = 1 + crt::rand() % 8;
        for (int k = 0; k < edits && !s.empty(); ++k) {
            const size_t at = static_cast<size_t>(crt::rand()) % s.size();
            switch (crt::rand() % 4) {
            case 0: s[at] = static_cast<char>(crt::rand() % 256); break;
            case 1: s.erase(at, 1 + static_cast<size_t>(crt::rand() % 20)); break;
            case 2: s.insert(at, "nan -1e40 \n"); break;
            default: s.resize(at); break;
            }
        }
        config(s);
        log_clear();
        // A load may fail; a successful one must leave mass at least 1, a trail whose interval is
        // at least 1 ms, and a finite speed and rate.
        if (w->load(owner)) {
            EXPECT_GE(w->mass, 1.0f);
            ASSERT_NE(w->trail, nullptr);
            EXPECT_GE(w->trail->interval, 1);
            EXPECT_TRUE(std::isfinite(w->muzzle_speed) && std::isfinite(w->flame_rate));
        }
    }
}

}  // namespace
