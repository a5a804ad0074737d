// Isle's generated object groups and radio triggers through the land: the
// harbour's group by day and at night, the hill's propeller and lighthouse,
// the harbour cell's events and the harbour mouth's messages; and mutated
// group and radio files read without a fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/app.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "graphics/shierarchy.h"
#include "netplay/netplay.h"
#include "platform/text.h"
#include "scenery/blinker.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::temp_dir;

namespace {

class IsleTiles : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path run = QX_RUNTIME_DIR;
        ASSERT_TRUE(fs::exists(run / "scenery" / "Isle" / "p001.def"));
        for (const char* sub : {"scenery/Isle", "models"}) {
            fs::create_directories(fs::path(d.path()) / sub);
            fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
        }
        d.chdir_into();
        current_scenery[0] = '\0';
        sun_below_horizon = false;
        options.lights_always_on = 0;
        options.use_terrain_mesh = 0;
        list_sceneries();
    }
    void TearDown() override {
        current_scenery[0] = '\0';
        scenery_found = 0;
        sun_below_horizon = false;
        main_camera.set_position(0.0f, 10.0f, 0.0f);
    }
    std::unique_ptr<land> load_at(int row, int column) {
        auto l = std::make_unique<land>();
        l->centre_row = row;
        l->centre_column = column;
        l->load_scenery("Isle");
        return l;
    }
    // Children of the group frames of grid cell (row, column) in each set.
    static std::pair<int, int> sets_of(land& l, int row, int column) {
        const int a = row - (l.centre_row - l.lod_window / 2), b = column - (l.centre_column - l.lod_window / 2);
        const int t = l.tile_id(a, b), g = l.light_id(a, b);
        return {t ? l.tile_frames[t]->child_count : 0, g ? l.light_frames[g]->child_count : 0};
    }
    temp_dir d;
};

TEST_F(IsleTiles, HarbourGroupByDayAndAtNight) {
    auto l = load_at(452, 512);
    ASSERT_EQ(scenery_found, 1);
    EXPECT_EQ(l->object_grid[452 * 1024 + 512], 1);
    EXPECT_EQ(l->object_grid[548 * 1024 + 506], 2);
    // By day: Sphere, the BlinkRG buoy (its beacon file found), FloatBuoy,
    // SubRock, the reeds, the road, the lawn, the office and the shed; no
    // Beam, no lights; the chimney's smoke in the light set.
    EXPECT_EQ(sets_of(*l, 452, 512), std::make_pair(9, 1));
    // At night the sphere, the buoy, the searchlight and the quay lights go
    // to the light set; the lamp, the road's and the lawn's lights join the
    // tile set.
    sun_below_horizon = true;
    l->update();
    EXPECT_EQ(l->window_reloads, 2);
    EXPECT_EQ(sets_of(*l, 452, 512), std::make_pair(10, 5));
}

TEST_F(IsleTiles, HillCarriesThePropellerAndTheLighthouse) {
    auto l = load_at(548, 506);
    auto day = sets_of(*l, 548, 506);
    EXPECT_EQ(day, std::make_pair(2, 0));  // AnimProp and the BlinkL tower; no beam
    const int t = l->tile_id(548 - (l->centre_row - l->lod_window / 2), 506 - (l->centre_column - l->lod_window / 2));
    ASSERT_NE(t, 0);
    frame* g = l->tile_frames[t];
    bool prop = false, light = false;
    for (int i = 0; i < g->child_count; ++i) {
        if (auto* h = dynamic_cast<SHierarchy*>(g->children[i]))
            prop = h->playing == 1 && h->speed == 30.0f;
        if (auto* b = dynamic_cast<blinker*>(g->children[i]))
            light = b->step_count == 4 && b->row_count > 0;  // the pattern and sectors of blinkL.def
    }
    EXPECT_TRUE(prop);
    EXPECT_TRUE(light);
    options.lights_always_on = 1;
    l->load_tile_objects();
    EXPECT_EQ(sets_of(*l, 548, 506), std::make_pair(1, 2));  // the beam turns in the light set
    options.lights_always_on = 0;
}

TEST_F(IsleTiles, HarbourEventsAndRadio) {
    auto l = load_at(452, 512);
    ASSERT_EQ(l->radio_count(), 3);
    EXPECT_STREQ(l->radio[2].text, "bell.wav");
    // The camera in the harbour cell.
    main_camera.set_position(100.0f, 5.0f, 50.0f);
    std::strcpy(status_text, "");
    l->check_tile_events();
    EXPECT_STREQ(status_text, "Boat Refueled");

    // The viewer at a grid position at a speed in knots.
    const auto at = [&](double row, double column, float knots, uint32_t tick) {
        land::radio_viewer v;
        v.longitude = static_cast<float>(column * l->deg_per_column + l->east_coord);
        v.chart_y = static_cast<float>((1023.0 - row) * l->deg_per_row + l->south_coord);
        v.heading = 10.0f;
        v.speed = knots;
        v.tick = tick;
        return v;
    };
    struct row {
        const char* where;
        double row, column;
        float knots;
        std::vector<int32_t> fires;
        const char* message;  // the message text after the check
    };
    // The cove's mouth is at row 447, column 512.5; the buoy at row 444.5,
    // column 516.5; the start point at row 440, column 512.
    const row rows[] = {
        {"the start point", 440.0, 512.0, 0.0f, {}, ""},
        {"the start point under way", 440.0, 512.0, 6.0f, {}, ""},
        {"400 m south of the mouth", 443.0, 512.5, 6.0f, {0}, "Approaching Isle harbour"},
        {"the mouth at 6 knots", 447.0, 512.5, 6.0f, {0, 1}, "Isle harbour mouth: slow down to 5 knots."},
        {"the mouth at 4 knots", 447.0, 512.5, 4.0f, {0}, "Approaching Isle harbour"},
        {"the buoy", 444.5, 516.5, 4.0f, {2}, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.where);
        l->load_radio();
        std::strcpy(message_text, "");
        std::vector<int32_t> fired;
        l->run_radio(at(r.row, r.column, r.knots, 5000), &fired);
        EXPECT_EQ(fired, r.fires);
        EXPECT_EQ(std::string(message_text).rfind(r.message, 0), 0u) << message_text;
    }

    // The approach message comes once on the way in: a boat lying 400 m
    // off the mouth hears it again only after ten minutes.
    l->load_radio();
    int heard = 0;
    for (uint32_t tick = 5000; tick < 5000 + 900000; tick += 3000) {
        std::vector<int32_t> fired;
        l->run_radio(at(443.0, 512.5, 1.0f, tick), &fired);
        heard += static_cast<int>(fired.size());
    }
    EXPECT_EQ(heard, 2);  // at the start and 600 s later
}

// A zone's radius counts degrees of longitude as degrees of latitude, as the
// stored radio.txt files are measured: at the harbour mouth on Isle (43
// degrees north) a 300 m zone reaches 300 m over the ground north and
// south, but only 300 x cos(43) = 219 m east and west.
TEST_F(IsleTiles, RadioZoneCountsDegreesOfEitherAxisAlike) {
    auto l = load_at(452, 512);
    ASSERT_GT(l->deg_per_column, l->deg_per_row * 1.3f);  // the columns are wider in degrees
    const double east = 516.5 * l->deg_per_column + l->east_coord;
    const double north = -((1023.0 - 444.5) * l->deg_per_row + l->south_coord);
    char text[160];
    std::snprintf(text, sizeof text, "%.7f %.7f 0 360 -1 100 300 0\nZone\n", east, north);
    l->parse_radio(text);
    ASSERT_EQ(l->radio_count(), 1);
    struct row {
        double east_m, north_m;  // over the ground
        bool fires;
    };
    const row rows[] = {
        {0, 290, true},   {0, -290, true},   {0, 310, false},  {0, -310, false},
        {210, 0, true},   {-210, 0, true},   {230, 0, false},  {-230, 0, false},
        {290, 0, false},  {-290, 0, false},
    };
    uint32_t tick = 5000;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.east_m << " m east, " << r.north_m << " m north");
        tick += 3000;  // the next check
        land::radio_viewer v;
        v.longitude = static_cast<float>(east + r.east_m / l->land_size * l->deg_per_column);
        v.chart_y = static_cast<float>(-north - r.north_m / l->land_size * l->deg_per_row);
        v.heading = 10.0f;
        v.speed = 4.0f;
        v.tick = tick;
        std::vector<int32_t> fired;
        l->run_radio(v, &fired);
        EXPECT_EQ(fired.size(), r.fires ? 1u : 0u);
    }
}

// ---------------------------------------------------------------- mutated files

std::string mutate(std::string s, std::mt19937& rng) {
    static const std::string pieces[] = {" ",   "\r\n", "\n", "-",     ".",     "1E+30",  "nan", "99999999999",
                                         "../", "\t",   "0",  "Fuel", "Sound", "Music", "RMusic", std::string(300, 'x')};
    const int edits = 1 + static_cast<int>(rng() % 5);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (rng() % 5) {
        case 0: s[rng() % s.size()] = static_cast<char>(rng()); break;
        case 1: s.resize(rng() % (s.size() + 1)); break;
        case 2: s.insert(rng() % s.size(), pieces[rng() % std::size(pieces)]); break;
        case 3: s.erase(rng() % s.size(), 1 + rng() % 8); break;
        default: {
            const size_t a = rng() % s.size(), b = rng() % s.size();
            s.insert(b, s.substr(a, 60));
            break;
        }
        }
    }
    return s;
}

TEST_F(IsleTiles, MutatedGroupAndRadioFiles) {
    std::mt19937 rng(36);
    const std::string seeds[] = {d.read("scenery/Isle/p001.def"), d.read("scenery/Isle/p002.def")};
    const std::string radio = d.read("scenery/Isle/radio.txt");
    plat::copy_bounded(current_scenery, "Isle");
    auto l = std::make_unique<land>();
    l->land_size = 100.0f;
    l->lod_window = 8;
    l->lod_half_width = 400.0f;
    l->reset_tiles();
    for (int k = 0; k < 150; ++k) {
        d.write("scenery/Isle/p009.def", mutate(seeds[k % 2], rng));
        l->load_object_file("p009.def", k % 8, (k / 8) % 8);
        l->run_tile_events("p009.def");
        if (k % 25 == 0)
            l->reset_tiles();
        // Radio text as it is, through a buffer of its exact size.
        const std::string r = mutate(radio, rng);
        auto exact = std::make_unique<char[]>(r.size());
        std::memcpy(exact.get(), r.data(), r.size());
        l->parse_radio(std::string_view(exact.get(), r.size()));
        ASSERT_LE(l->radio_count(), land::max_radio_records);
        for (const land::radio_record& rec : l->radio)
            ASSERT_LT(std::strlen(rec.text), land::radio_text_capacity);
        log_clear();
    }
    current_scenery[0] = '\0';
}

}  // namespace
