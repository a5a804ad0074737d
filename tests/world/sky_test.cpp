// The sky's astronomy, colour tables, fog distances and brightness, and the
// fog set-up before rendering, without drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/log.h"
#include "platform/crand.h"
#include "tests/support/temp_dir.h"
#include "tests/world/sky_fixture.h"

using namespace sky_test;

namespace {

std::string table_text(const char* tag, int base, int first_key = 10, int key_step = 20) {
    std::string out;
    for (int r = 0; r < 7; ++r)
        out += std::to_string(base + r) + " " + std::to_string(base + 10 + r) + " " + std::to_string(base + 20 + r) +
               " " + std::to_string(base + 30 + r) + " " + std::to_string(first_key + key_step * r) + " " + tag +
               "\n";
    return out;
}

std::string full_map(int base = 1) {
    return table_text("[light]", base) + table_text("[fog]", base + 100) + table_text("[sky]", base + 200);
}

bool same_table(const sky::colour_table& a, const sky::colour_table& b) {
    return std::memcmp(a, b, sizeof(sky::colour_table)) == 0;
}

void expect_row(const int32_t v[4], int r, int g, int b, int extra, const char* what) {
    EXPECT_EQ(v[0], r) << what;
    EXPECT_EQ(v[1], g) << what;
    EXPECT_EQ(v[2], b) << what;
    EXPECT_EQ(v[3], extra) << what;
}

// The latitude-45-north noon sun for a day value, with the key it gives.
struct noon_case {
    float day;
    float elevation;
};

}  // namespace

TEST_F(SkyWorld, NoonSunAtFortyFiveNorthThroughTheYear) {
    camera_at(2.0f);
    const noon_case cases[] = {{0.0f, 21.5f}, {12.0f, 68.4f}, {6.0f, 45.0f}, {18.0f, 45.0f}};
    for (const auto& c : cases) {
        day_value = c.day;
        s->update();
        EXPECT_NEAR(sun_elevation(), c.elevation, 0.15f) << "day " << c.day;
        EXPECT_FALSE(sun_below_horizon);
        // The sun stands in the south at noon: its direction's z is negative.
        float dir[3];
        ASSERT_TRUE(get_sun_direction(dir));
        EXPECT_LT(dir[2], 0.0f) << "day " << c.day;
        EXPECT_NEAR(std::asin(dir[1]) * degrees, c.elevation, 0.15f);
        // The glow cap turns with the sun.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(s->glow_cap.world.m[r][k] / 1000.0f, s->sun.world.m[r][k], 1e-4f);
    }
    // At midnight in summer the sun is below the horizon, at night colour.
    time_of_day = 0.0f;
    day_value = 12.0f;
    s->update();
    EXPECT_TRUE(sun_below_horizon);
    EXPECT_NEAR(sun_elevation(), -(90.0f - 45.0f - 23.45f), 0.2f);
}

TEST(SkyTable, InterpolatesInIntegersBetweenTheRowsAroundTheKey) {
    sky s;
    int32_t v[4];
    // The horizon yields the second row exactly.
    ASSERT_TRUE(sky::interpolate(s.light_colours, 60, v));
    expect_row(v, 255, 127, 63, 0, "k 60");
    // Night from 15 degrees below the horizon down to the nadir (row 7
    // before row 1 are equal).
    for (int k : {50, 49, 20, 0, -5}) {
        ASSERT_TRUE(sky::interpolate(s.light_colours, k, v));
        expect_row(v, 16, 32, 48, 255, ("k " + std::to_string(k)).c_str());
    }
    // Half way from the horizon to 30 degrees: the product before the
    // division, truncated.
    ASSERT_TRUE(sky::interpolate(s.fog_colours, 70, v));
    expect_row(v, 240, 183, 127, 127, "fog k 70");
    ASSERT_TRUE(sky::interpolate(s.sky_colours, 61, v));
    expect_row(v, 31 + 85 / 20, 91 + 104 / 20, 127 + 128 / 20, 255 - 175 / 20, "sky k 61");
    // Every key at or below k: nothing.
    v[0] = 77;
    EXPECT_FALSE(sky::interpolate(s.light_colours, 240, v));
    EXPECT_EQ(v[0], 77);

    // Keys all equal: the wrap-around span is 0 and counts as 1; huge values
    // stay within 64-bit products and clamp to 32 bits.
    sky::colour_table flat;
    for (int r = 0; r < 7; ++r)
        flat[r] = {r == 0 ? 2000000000 : -2000000000, 0, 0, 0, 60};
    ASSERT_TRUE(sky::interpolate(flat, 59, v));
    EXPECT_EQ(v[0], -2147483647 - 1);
    ASSERT_TRUE(sky::interpolate(flat, -100000, v));
    EXPECT_EQ(v[0], -2147483647 - 1);
}

TEST_F(SkyWorld, KeysAllBelowTheSunKeepThePreviousFrame) {
    testing_support::temp_dir dir;
    // Keys 10 .. 40: none above the noon key.
    std::string low = table_text("[light]", 1, 10, 5) + table_text("[fog]", 101, 10, 5) +
                      table_text("[sky]", 201, 10, 5);
    dir.write("low.txt", low);
    camera_at(2.0f);
    day_value = 12.0f;
    // A fresh sky takes the last row.
    sky fresh;
    ASSERT_TRUE(fresh.load_color_map(dir.file("low.txt").c_str()));
    fresh.update();
    expect_row(fresh.light_values, 7, 17, 27, 37, "first frame: last row");
    // A running sky keeps what the last frame had.
    s->update();
    expect_row(s->light_values, 255, 255, 255, 0, "noon");
    ASSERT_TRUE(s->load_color_map(dir.file("low.txt").c_str()));
    s->update();
    expect_row(s->light_values, 255, 255, 255, 0, "kept");
    expect_row(s->fog_values, 225, 240, 255, 127, "kept fog");
}

TEST_F(SkyWorld, ColourMapFiles) {
    testing_support::temp_dir dir;
    const sky built;
    const std::string good = full_map();
    dir.write("good.txt", good);
    ASSERT_TRUE(s->load_color_map(dir.file("good.txt").c_str()));
    EXPECT_EQ(s->light_colours[0].r, 1);
    EXPECT_EQ(s->light_colours[6].key, 130);
    EXPECT_EQ(s->fog_colours[2].g, 113);
    EXPECT_EQ(s->sky_colours[6].extra, 237);
    sky::colour_table loaded[3];
    std::memcpy(loaded[0], s->light_colours, sizeof loaded[0]);
    std::memcpy(loaded[1], s->fog_colours, sizeof loaded[1]);
    std::memcpy(loaded[2], s->sky_colours, sizeof loaded[2]);

    // Each broken file against the built-in tables: which sections arrive.
    struct bad_case {
        const char* what;
        std::string text;
        bool light, fog, sky;  // taken from the file
    };
    std::string fog_on_light_row = good;
    fog_on_light_row.replace(fog_on_light_row.find("[light]", 4 * 20), 7, "[fog]");
    std::string broken_fog = good;
    broken_fog.replace(broken_fog.find("[fog]", good.find("[fog]") + 5), 5, "[FOG]");
    std::string long_word = good;
    long_word.replace(long_word.find("[sky]"), 5, std::string(200, 'w'));
    std::string long_tag = good;
    long_tag.replace(long_tag.find("[light]"), 7, "[light]" + std::string(200, ']'));
    std::string not_a_number = good;
    not_a_number.replace(not_a_number.find("[fog]") - 4, 2, "x7");
    std::string huge = good;
    huge.replace(huge.find("[sky]") - 4, 2, "99999999999");
    const bad_case cases[] = {
        {"[fog] on the fifth light row", fog_on_light_row, false, false, false},
        {"a broken fog section", broken_fog, true, false, false},
        {"a 200-character word", long_word, true, true, false},
        {"a tag with 200 more characters", long_tag, false, false, false},
        {"a word where a number stands", not_a_number, true, false, false},
        {"a number beyond 32 bits", huge, true, true, false},
        {"a short file (light only)", table_text("[light]", 1), true, false, false},
        {"a file ending inside a row", good.substr(0, good.size() / 2), true, false, false},
        {"an empty file", "", false, false, false},
        {"lower-case tags only", table_text("[Light]", 1), false, false, false},
    };
    for (const auto& c : cases) {
        sky t;
        dir.write("bad.txt", c.text);
        EXPECT_FALSE(t.load_color_map(dir.file("bad.txt").c_str())) << c.what;
        EXPECT_TRUE(same_table(t.light_colours, c.light ? loaded[0] : built.light_colours)) << c.what;
        EXPECT_TRUE(same_table(t.fog_colours, c.fog ? loaded[1] : built.fog_colours)) << c.what;
        EXPECT_TRUE(same_table(t.sky_colours, c.sky ? loaded[2] : built.sky_colours)) << c.what;
    }
    // What follows the 21st row is ignored; line breaks mean nothing.
    std::string flowing = good + "anything at all 1 2 3";
    for (char& ch : flowing)
        if (ch == '\n')
            ch = ' ';
    sky t;
    dir.write("flow.txt", flowing);
    EXPECT_TRUE(t.load_color_map(dir.file("flow.txt").c_str()));
    EXPECT_TRUE(same_table(t.sky_colours, loaded[2]));
    // A missing file changes nothing.
    EXPECT_FALSE(s->load_color_map(dir.file("none.txt").c_str()));
    EXPECT_TRUE(same_table(s->light_colours, loaded[0]));
}

TEST(SkyColourMap, MutatedFilesLoadWholeSectionsOrNothing) {
    testing_support::temp_dir dir;
    const std::string good = full_map(3);
    sky reference;
    dir.write("good.txt", good);
    ASSERT_TRUE(reference.load_color_map(dir.file("good.txt").c_str()));
    const sky built;
    crt::srand(19);
    const char alphabet[] = "0123456789 -\n[]lightfogsky\tx";
    for (int n = 0; n < 1500; ++n) {
        std::string m = good;
        const int edits = 1 + crt::rand() % 4;
        for (int e = 0; e < edits && !m.empty(); ++e) {
            const size_t at = static_cast<size_t>(crt::rand()) % m.size();
            switch (crt::rand() % 3) {
            case 0: m[at] = alphabet[crt::rand() % (sizeof alphabet - 1)]; break;
            case 1: m.erase(at, 1 + crt::rand() % 8); break;
            default: m.insert(at, std::string(1 + crt::rand() % 150, alphabet[crt::rand() % (sizeof alphabet - 1)]));
            }
        }
        dir.write("m.txt", m);
        sky t;
        t.load_color_map(dir.file("m.txt").c_str());
        // Each table is the built-in one or a whole section of the file, and
        // a section is taken only after the ones before it.
        const sky::colour_table* built_tables[3] = {&built.light_colours, &built.fog_colours, &built.sky_colours};
        const sky::colour_table* tables[3] = {&t.light_colours, &t.fog_colours, &t.sky_colours};
        bool before_taken = true;
        for (int k = 0; k < 3; ++k) {
            const bool untouched = same_table(*tables[k], *built_tables[k]);
            if (!before_taken) {
                EXPECT_TRUE(untouched) << "mutation " << n << " section " << k;
            }
            before_taken = !untouched;
        }
        // Whatever was loaded, a frame stays finite.
        t.update();
        EXPECT_TRUE(std::isfinite(fog_distance));
    }
}

TEST_F(SkyWorld, LightAndGlareSourcesFollowTheMoonBelowAQuarter) {
    camera_at(2.0f);
    day_value = 6.0f;
    // Step the evening through sunset: the switch comes where the sun's
    // forward axis crosses y = -0.25.
    bool seen_switch = false;
    float previous_sy = 1.0f;
    for (float t = 16.0f; t < 22.0f; t += 0.01f) {
        time_of_day = t;
        s->update();
        const float sy = s->sun.local.m[2][1];
        frame* expected = sy >= -0.25f ? &s->sun : static_cast<frame*>(&s->moon);
        ASSERT_EQ(s->sky_light->parent, expected) << "time " << t;
        EXPECT_EQ(s->sun_glare.source, expected);
        EXPECT_EQ(s->underwater_shine.source, expected);
        if (previous_sy >= -0.25f && sy < -0.25f)
            seen_switch = true;
        previous_sy = sy;
    }
    EXPECT_TRUE(seen_switch);
    // The light shines from its body: down from the sun by day.
    time_of_day = 12.0f;
    s->update();
    EXPECT_LT(s->sky_light->world.m[2][1], -0.3f);
    EXPECT_EQ(sky_light_state.type, static_cast<uint32_t>(gfx::light_directional));
    EXPECT_FLOAT_EQ(sky_light_state.range, 50000.0f);
    EXPECT_NEAR(sky_light_state.direction.y, s->sky_light->world.m[2][1], 1e-6f);
}

TEST_F(SkyWorld, MoonlightFollowsThePhase) {
    camera_at(2.0f);
    time_of_day = 0.0f;
    // Over a lunar month at midnight: new moon (the moon on the sun's side)
    // leaves the floor 0.25, full moon (opposite) brightness near 1.
    float darkest = 2.0f, brightest = 0.0f;
    for (float d = 0.0f; d < 2.0f; d += 0.01f) {
        day_value = d;
        s->update();
        ASSERT_TRUE(sun_below_horizon);
        ASSERT_EQ(s->sky_light->parent, &s->moon);
        darkest = std::min(darkest, s->brightness);
        brightest = std::max(brightest, s->brightness);
        EXPECT_GE(s->brightness, 0.25f);
    }
    EXPECT_FLOAT_EQ(darkest, 0.25f);
    EXPECT_GT(brightest, 0.97f);
    // Night colours everywhere: the light table's night row times the brightness.
    expect_row(s->light_values, 16, 32, 48, 255, "night");
    // The packed light is a grey at night.
    const uint32_t g = sky_light_color & 255u;
    EXPECT_EQ(sky_light_color, 0xFF000000u | g << 16 | g << 8 | g);
}

TEST_F(SkyWorld, ColoursAtNoonSunsetAndAltitude) {
    day_value = 12.0f;
    camera_at(2.0f);
    s->update();
    // Clear noon at sea level: white light, the fog's row 3, the sky blue.
    EXPECT_FLOAT_EQ(daylight_color[1], 1.0f);
    EXPECT_EQ(fog_color, 0xFFE1F0FFu);
    EXPECT_EQ(background_color, 0xFF000000u);
    EXPECT_EQ(sky_light_color, 0xFFFFFFFFu);
    EXPECT_NEAR(s->dome_rgb[0], 116.0f / 255.0f, 1e-3f);
    EXPECT_NEAR(s->dome_rgb[2], 1.0f, 1e-3f);
    EXPECT_NEAR(s->sun_glare.gain, 127.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(s->glow_rgb[0], 80.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(s->star_brightness, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(s->sun_colour, 1.0f);
    EXPECT_NEAR(s->sky_light->record.diffuse.g, 1.0f, 1e-6f);

    // The integer fog rule with clearness 0 at 750 m: b = 0.75, A = 0.5.
    weather_clearness = 0.0f;
    camera_at(750.0f);
    s->update();
    EXPECT_FLOAT_EQ(s->altitude_factor, 0.5f);
    EXPECT_FLOAT_EQ(s->brightness, 0.75f);
    EXPECT_EQ(fog_color, 0xFFC4D2DFu);
    EXPECT_NEAR(fog_color_rgb[0], 196.0f / 255.0f, 1e-6f);

    // 500 m and below is sea level; from 1000 m the fog no longer darkens.
    camera_at(500.0f);
    s->update();
    EXPECT_FLOAT_EQ(s->altitude_factor, 0.0f);
    EXPECT_EQ(fog_color, 0xFF70787Fu);  // 225, 240, 255 at b = 0.5
    camera_at(1000.0f);
    s->update();
    EXPECT_FLOAT_EQ(s->altitude_factor, 1.0f);
    EXPECT_EQ(fog_color, 0xFFE1F0FFu);
    // At 35 km the dome is black and the stars shine by day.
    weather_clearness = 1.0f;
    camera_at(35000.0f);
    s->update();
    EXPECT_EQ(s->dome.last_colour, 0xFF000000u);
    EXPECT_FLOAT_EQ(s->star_brightness, 1.0f);
    EXPECT_FLOAT_EQ(s->glow_rgb[0], 0.0f);
    // At 28 km they begin to.
    camera_at(28000.0f);
    s->update();
    EXPECT_NEAR(s->star_brightness, 0.0f, 1.0f / 255.0f);

    // Sunset: the sun at the horizon gives the orange light.
    camera_at(2.0f);
    day_value = 6.0f;
    bool found = false;
    for (float t = 17.0f; t < 19.0f && !found; t += 0.002f) {
        time_of_day = t;
        s->update();
        found = s->key == 60;
    }
    ASSERT_TRUE(found);
    expect_row(s->light_values, 255, 127, 63, 0, "sunset light");
    EXPECT_EQ(fog_color, 0xFFFF7F00u);
}

TEST_F(SkyWorld, FogDistancesFromVisibilityAndHeight) {
    struct fog_case {
        float visibility, height;
        bool exponential, see_objects;
        float max_range;
        float fog, dome, view;
    };
    const fog_case cases[] = {
        {10000, 2, true, false, 25000, 10000, 10000, 10000},
        {10000, 600, true, false, 25000, 12000, 13000, 12000},
        {10000, 2000, true, false, 25000, 25000, 25000, 25000},
        {10000, 2, true, true, 25000, 10000, 10000, 20000},
        {10000, 2, false, true, 25000, 10000, 10000, 10000},
        {20000, 2, true, true, 25000, 20000, 20000, 25000},
        {10000, 2, true, false, 4000, 10000, 10000, 4000},
        // A visibility of 0, below 0 or not a number (a cruise file, a peer)
        // still gives a usable fog.
        {0, 2, true, false, 25000, 1, 1, 1},
        {-500, 2, true, false, 25000, 1, 1, 1},
        {NAN, 2, true, false, 25000, 1, 1, 1},
        {NAN, 1000, true, false, 25000, 1, 25000, 1},
        {1e9f, 2, true, false, 25000, 25000, 25000, 25000},
    };
    for (const auto& c : cases) {
        visibility = c.visibility;
        options.exponential_fog = c.exponential;
        options.see_objects_in_fog = c.see_objects;
        max_view_range = c.max_range;
        camera_at(c.height);
        s->update();
        const std::string what = "visibility " + std::to_string(c.visibility) + " at " + std::to_string(c.height);
        EXPECT_FLOAT_EQ(fog_distance, c.fog) << what;
        EXPECT_FLOAT_EQ(dome_fog_distance, c.dome) << what;
        EXPECT_FLOAT_EQ(global_view_range, c.view) << what;
        EXPECT_TRUE(std::isfinite(s->star_brightness)) << what;
    }
}

TEST_F(SkyWorld, UnderWaterLightFogAndLamp) {
    make_sea(0.0f);
    world_sea->water_color[0] = 40.0f;
    world_sea->water_color[1] = 120.0f;
    world_sea->water_color[2] = 160.0f;
    const uint32_t water = get_sea_color_argb();
    ASSERT_EQ(water, 0xFF3296C8u);
    main_camera.toggle_light();
    ASSERT_NE(main_camera.own_light, nullptr);
    day_value = 12.0f;

    // Clear noon above water: no lamp; the sun glare and stars on.
    camera_at(2.0f);
    s->prepare_render();
    EXPECT_FLOAT_EQ(s->surface_light, 1.0f);
    EXPECT_FLOAT_EQ(s->camera_light_level, 0.0f);
    EXPECT_TRUE(s->sun_glare.enabled);
    EXPECT_FALSE(s->underwater_shine.enabled);
    EXPECT_FALSE(s->clouds.enabled);
    EXPECT_FALSE(caustics_visible);

    // Just under the surface (d = 0 counts as under water here): the light
    // keeps the daylight level, the water is the fog.
    camera_at(0.0f, false);
    s->prepare_render();
    EXPECT_FLOAT_EQ(s->surface_light, 1.0f);
    EXPECT_FLOAT_EQ(s->underwater_light, daylight_color[1]);
    EXPECT_FLOAT_EQ(s->sky_light->record.diffuse.r, 1.0f);
    EXPECT_EQ(fog_color, water);
    EXPECT_FLOAT_EQ(fog_distance, 100.0f);
    EXPECT_FLOAT_EQ(dome_fog_distance, 100.0f);
    EXPECT_TRUE(caustics_visible);
    EXPECT_TRUE(s->underwater_shine.enabled);
    EXPECT_FALSE(s->sun_glare.enabled);
    EXPECT_FALSE(s->stars.enabled);
    EXPECT_FLOAT_EQ(caustics_material.diffuse.g, s->underwater_light);
    EXPECT_EQ(sky_light_color & 0xFFu, (sky_light_color >> 16) & 0xFFu);  // grey under water

    // At U + 10 m the light is the water's colour.
    camera_at(-110.0f, false);
    s->prepare_render();
    EXPECT_FLOAT_EQ(s->surface_light, 0.0f);
    EXPECT_NEAR(s->sky_light->record.diffuse.r, 50.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(s->sky_light->record.diffuse.b, 200.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(sky_light_state.diffuse.b, 200.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(s->camera_light_level, 1.0f);
    // At 5 U + 50 m no light is left and the caustics stop.
    camera_at(-550.0f, false);
    s->prepare_render();
    EXPECT_FLOAT_EQ(s->underwater_light, 0.0f);
    EXPECT_FALSE(caustics_visible);
    // Caustics need the caustic mode.
    options.underwater_caustic = 0;
    camera_at(-5.0f, false);
    s->prepare_render();
    EXPECT_FALSE(caustics_visible);

    // The sea bed is seen within twice the visibility, or always with
    // "See objects in fog".
    camera_at(-5.0f, false);
    main_camera.ground_height = -150.0f;
    s->prepare_render();
    EXPECT_TRUE(bottom_visible);
    main_camera.ground_height = -400.0f;
    s->prepare_render();
    EXPECT_FALSE(bottom_visible);
    options.see_objects_in_fog = 1;
    s->prepare_render();
    EXPECT_TRUE(bottom_visible);

    // Full cloud (either layer) blacks the glow and stops the shine.
    for (int which = 0; which < 2; ++which) {
        set_cloud_cover(which == 0 ? 0 : 8, which == 0 ? 8 : 0);
        s->prepare_render();
        EXPECT_EQ(s->glow_cap.last_colour, 0xFF000000u) << which;
        EXPECT_FLOAT_EQ(s->underwater_shine.gain, 0.0f) << which;
    }
    set_cloud_cover(0, 4);
    camera_at(-5.0f, false);
    s->prepare_render();
    EXPECT_GT(s->underwater_shine.gain, 0.0f);

    // A visibility of 0 from a cruise file: a 1 m fog, not an infinite one.
    underwater_visibility = 0.0f;
    s->prepare_render();
    EXPECT_FLOAT_EQ(fog_distance, 1.0f);
    EXPECT_TRUE(std::isfinite(s->surface_light));
    EXPECT_TRUE(std::isfinite(s->underwater_light));

    // At night above water the lamp is nearly full.
    underwater_visibility = 100.0f;
    time_of_day = 0.0f;
    camera_at(2.0f);
    s->prepare_render();
    EXPECT_GT(s->camera_light_level, 0.85f);
    main_camera.own_light->update_transform();
    EXPECT_FLOAT_EQ(main_camera.own_light->record.diffuse.r, s->camera_light_level);
    main_camera.toggle_light();
    world_sea = nullptr;
}

TEST_F(SkyWorld, AccessorsReachTheProgramsSky) {
    EXPECT_EQ(world_sky, s.get());
    EXPECT_EQ(sun_disc_frame, &s->sun);
    EXPECT_EQ(moon_frame, &s->moon);
    EXPECT_EQ(get_sky_light_index(), s->sky_light->device_index);
    EXPECT_NE(get_sky_light_index(), light_pool_none);
    // "color_map.txt" through the model search: the shared models folder.
    testing_support::temp_dir dir;
    dir.chdir_into();
    EXPECT_FALSE(load_color_map());
    dir.write("models/color_map.txt", full_map(5));
    EXPECT_TRUE(load_color_map());
    EXPECT_EQ(s->light_colours[0].r, 5);
    s.reset();
    EXPECT_EQ(world_sky, nullptr);
    EXPECT_EQ(sun_disc_frame, nullptr);
    EXPECT_EQ(get_sky_light_index(), light_pool_none);
    EXPECT_FALSE(load_color_map());
}

TEST_F(SkyWorld, BuildingAgainKeepsOneLightAndTheScales) {
    // The sky is built again after a reset: the scales do not compound and
    // the old light's device index is given back.
    const uint32_t first = s->sky_light->device_index;
    ASSERT_TRUE(s->init());
    ASSERT_TRUE(s->init());
    EXPECT_EQ(s->sky_light->device_index, first);
    auto length = [](const frame& f, int r) {
        return std::sqrt(f.local.m[r][0] * f.local.m[r][0] + f.local.m[r][1] * f.local.m[r][1] +
                         f.local.m[r][2] * f.local.m[r][2]);
    };
    EXPECT_FLOAT_EQ(length(s->dome, 0), 30000.0f);
    EXPECT_FLOAT_EQ(length(s->dome, 1), 3000.0f);
    EXPECT_FLOAT_EQ(length(s->clouds, 2), 30000.0f);
    EXPECT_FLOAT_EQ(length(s->glow_cap, 2), 1000.0f);
    EXPECT_FLOAT_EQ(length(s->sun_glare, 0), 1000.0f);
    EXPECT_FLOAT_EQ(length(s->underwater_shine, 1), 1000.0f);
    EXPECT_FALSE(s->underwater_shine.enabled);
    // The children: stars, sun, moon and dome, once each.
    EXPECT_EQ(s->child_count, 4);
    EXPECT_EQ(s->sun.child_count, 1);
    EXPECT_EQ(s->sky_light->parent, &s->sun);
}
