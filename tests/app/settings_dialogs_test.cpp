// The sound, video, water and land settings windows, driven through their
// handlers on a stand-in root while the start screen is up (the setters
// then only store their values).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/settings_dialogs.h"
#include "app/world_state.h"
#include "core/options.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/audio.h"
#include "scene/scene.h"
#include "scenery/land.h"
#include "world/sea.h"

namespace {

TEST(SettingsValues, SliderScales) {
    struct volume_case {
        int32_t volume, slider;
    };
    // Each in-range pair fits slider = (volume + 2550) / 10, so -1500 gives 105 and -10 gives 254;
    // -10000 lies below the range and is held at 0. The reverse loop leaves out -10000 because
    // slider 0 maps back to -2550.
    for (volume_case c : {volume_case{-2550, 0}, {0, 255}, {-1500, 105}, {-10000, 0}, {-10, 254}})
        EXPECT_EQ(volume_slider(c.volume), c.slider) << c.volume;
    for (volume_case c : {volume_case{-2550, 0}, {0, 255}, {-1500, 105}, {-10, 254}})
        EXPECT_EQ(slider_volume(c.slider), c.volume) << c.slider;
    // The land area: even, at most 80; 120 (an area of 40 at build) gives 38.
    EXPECT_EQ(land_area_of_slider(120), 38);
    // Every slider position is swept, so the area is checked to be even and within 0..80 for all
    // 256 values, not only the sample.
    for (int32_t v = 0; v <= 255; ++v) {
        const int32_t a = land_area_of_slider(v);
        EXPECT_EQ(a % 2, 0) << v;
        EXPECT_LE(a, 80) << v;
        EXPECT_GE(a, 0) << v;
    }
    // The sleep falls as the slider rises: full right gives no sleep and the left end gives 50 ms.
    // Positions 0 and 5 both give 50, and 10 gives 49.
    EXPECT_EQ(frame_sleep_of_slider(255), 0);
    EXPECT_EQ(frame_sleep_of_slider(0), 50);
    EXPECT_EQ(frame_sleep_of_slider(5), 50);
    EXPECT_EQ(frame_sleep_of_slider(10), 49);
    // Stored values past a slider's ends hold the thumb at the end; values
    // that are not numbers show 0.
    EXPECT_EQ(slider_position(-240.0), 0);
    EXPECT_EQ(slider_position(1e30), 255);
    EXPECT_EQ(slider_position(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(slider_position(std::numeric_limits<double>::infinity()), 0);
    // 77.5 shows as 77, so fractional values are truncated rather than rounded.
    EXPECT_EQ(slider_position(77.5), 77);
}

// ---- video: "Accept" on fixture mode lists ----

TEST(VideoAccept, TheSwitchRulesOnFixtureLists) {
    // The three modes differ in size, refresh and format. The display each row starts from is the
    // 800x600 mode at index 1.
    const std::vector<screen_mode> modes = {
        {640, 480, 60, format_r5g6b5}, {800, 600, 60, format_x8r8g8b8}, {1024, 768, 75, format_x8r8g8b8}};
    struct row {
        const char* what;
        video_choice c;
        bool can_depth;
        bool switches;
        display_mode mode_after;
        int32_t depth_after, window_after;
    };
    const display_mode before{800, 600, 60, format_x8r8g8b8};
    // Each row gives the choice, whether 24-bit depth is available, whether accept should report a
    // switch, and the display, depth and window flag expected afterwards. A new mode is stored
    // both windowed and full screen, but only full screen reports a switch. A depth change without
    // 24-bit capability changes nothing and reports no switch. A choice that matches no mode keeps
    // the old one.
    const row rows[] = {
        {"same item and switches", {1, 1, false, false, true, 0, 0}, true, false, before, 0, 0},
        {"windowed, new item", {2, 1, false, true, true, 0, 1}, true, false, {1024, 768, 75, format_x8r8g8b8}, 0, 1},
        {"full screen, new item", {2, 1, false, false, true, 0, 0}, true, true, {1024, 768, 75, format_x8r8g8b8}, 0, 0},
        {"depth change", {1, 1, true, false, true, 0, 0}, true, true, before, 1, 0},
        {"window change", {1, 1, false, true, true, 0, 0}, true, true, before, 0, 1},
        {"no match", {-1, -1, false, false, true, 0, 0}, true, false, before, 0, 0},
        {"no 24-bit capability", {1, 1, true, false, true, 0, 0}, false, false, before, 0, 0},
    };
    // accept_video_choice writes these globals and options, so they are saved here and restored
    // after the loop.
    const display_mode saved = display_settings;
    const int32_t saved_windowed = windowed, saved_depth = use_24bit_depth;
    const uint8_t saved_news = options.show_the_news;
    for (const row& r : rows) {
        // Each row starts from the same display, so one row's change cannot leak into the next.
        display_settings = before;
        EXPECT_EQ(accept_video_choice(modes, r.c, r.can_depth), r.switches) << r.what;
        EXPECT_EQ(display_settings.width, r.mode_after.width) << r.what;
        EXPECT_EQ(display_settings.height, r.mode_after.height) << r.what;
        EXPECT_EQ(display_settings.refresh_rate, r.mode_after.refresh_rate) << r.what;
        EXPECT_EQ(display_settings.format, r.mode_after.format) << r.what;
        EXPECT_EQ(use_24bit_depth, r.depth_after) << r.what;
        EXPECT_EQ(windowed, r.window_after) << r.what;
    }
    // The exact match only: the same size and refresh in another format is
    // not the setting.
    display_settings = {800, 600, 60, format_r5g6b5};
    EXPECT_EQ(matching_video_mode(modes), -1);
    display_settings = {1024, 768, 75, format_x8r8g8b8};
    EXPECT_EQ(matching_video_mode(modes), 2);
    display_settings = saved;
    windowed = saved_windowed;
    use_24bit_depth = saved_depth;
    options.show_the_news = saved_news;
}

// ---- the pages on a stand-in root ----

class SettingsPage : public ::testing::Test {
protected:
    gui_window root;
    gui_window* w = nullptr;
    // Member initializers run when the fixture is constructed, before open changes anything, so
    // these hold the values TearDown puts back.
    option_set saved_options = options;
    bool saved_start = start_screen_up;
    dialog_request_flags saved_requests = dialog_requests;

    void open(dialog_handler h) {
        start_screen_up = true;
        // Clearing all requests first lets tests check exactly which request a click raised.
        dialog_requests = {};
        root.create(-1, -1, 1, 1, style_menu_bar, false);
        root.open_dialog(h);
        w = root.last_window();
        ASSERT_NE(w, nullptr);
        // Comparing the handler confirms that last_window is the page just opened.
        ASSERT_EQ(w->handler, h);
    }
    void TearDown() override {
        root.clear();
        options = saved_options;
        start_screen_up = saved_start;
        dialog_requests = saved_requests;
    }
    // Returns the first rect of any kind whose text matches exactly, or nullptr.
    gui_rect* rect(const char* text) const {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, text) == 0)
                return w->rect_at(i);
        return nullptr;
    }
    // The label whose text starts with name.
    std::string label(const char* name) const {
        // A prefix match lets callers find a label whose number part changes; for example, "Wind"
        // finds "Wind Volume".
        for (int32_t i = 1; i <= w->rect_count; ++i) {
            const gui_rect* r = w->rect_at(i);
            if (r->kind == kind_label && r->text && std::strncmp(r->text, name, std::strlen(name)) == 0)
                return r->text;
        }
        return "";
    }
    // Clicks a rect by its text (a latching box toggles first, as a click does).
    void click(const char* text) {
        gui_rect* r = rect(text);
        ASSERT_NE(r, nullptr) << text;
        // The box is toggled before the message is sent, so the handler reads its new state.
        if (r->kind == kind_latching_button)
            r->set_flag(flag_on, !r->flag(flag_on));
        // rect_number gives the 1-based index that the handler reads from clicked_rect_number.
        w->clicked_rect_number = w->rect_number(r);
        gui_send(w, msg_click);
    }
    bool box(const char* text) const {
        const gui_rect* r = rect(text);
        return r && r->flag(flag_on);
    }
    // nth counts down on each child of the style, so 0 is the first one created; the slider enums
    // below rely on creation order.
    gui_window* child(int32_t style, int nth) const {
        for (int32_t i = 1; i <= w->child_count; ++i)
            if (w->window_at(i)->style == style && nth-- == 0)
                return w->window_at(i);
        return nullptr;
    }
    gui_window* slider(int nth) const { return child(style_horizontal_slider, nth); }
    void drag(gui_window* s, int32_t v) {
        ASSERT_NE(s, nullptr);
        // The value is set before the drag message so the handler reads the new position.
        s->set_slider_value(v);
        w->clicked_child_number = w->child_number(s);
        gui_send(w, msg_child_dragged);
    }
    // The slider's release (the choice message for a child without handler).
    void release(gui_window* s) {
        w->clicked_child_number = w->child_number(s);
        gui_send(w, msg_child_clicked);
    }
    void choose(gui_window* dd, const char* row) {
        ASSERT_NE(dd, nullptr);
        gui_window* list = dd->last_window();
        ASSERT_NE(list, nullptr);
        // As the drop-down's list reports a chosen row.
        for (int32_t i = 1; i <= list->rect_count; ++i)
            if (list->rect_at(i)->text && std::strcmp(list->rect_at(i)->text, row) == 0)
                list->clicked_rect_number = i;
        // If several rows matched, clicked_rect_number would hold the last one. The drop-down then
        // takes the row text, and the dialog is told which child changed.
        dd->drop_down_select(row);
        w->clicked_child_number = w->child_number(dd);
        gui_send(w, msg_child_clicked);
    }
    // A drop-down's first rect holds the text it shows; a null window or null text gives an empty
    // string.
    static std::string shown(const gui_window* dd) {
        const gui_rect* f = dd ? dd->rect_at(1) : nullptr;
        return f && f->text ? f->text : "";
    }
    // Compares the whole option structure byte by byte, so a change to any field counts.
    static bool same_options(const option_set& a, const option_set& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// ---- sound ----

class SoundPage : public SettingsPage {
protected:
    // The volumes and the voice index are globals captured at construction and put back after the
    // base TearDown.
    int32_t saved_volumes[4] = {wind_volume, waves_volume, engine_volume, general_volume};
    int32_t saved_voice = speech_voice;
    void TearDown() override {
        SettingsPage::TearDown();
        wind_volume = saved_volumes[0];
        waves_volume = saved_volumes[1];
        engine_volume = saved_volumes[2];
        general_volume = saved_volumes[3];
        speech_voice = saved_voice;
        // Clearing the pending text keeps a voice name from carrying into later tests.
        speech_pending_text[0] = '\0';
    }
};

TEST_F(SoundPage, VolumesFollowTheSlidersAndReachTheSounds) {
    // The standard sounds of the program folder.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // sound_init runs with the working directory at QX_RUNTIME_DIR; the old directory is restored
    // at the end of the test.
    std::filesystem::current_path(QX_RUNTIME_DIR);
    ASSERT_TRUE(plat::audio::open(true, 44100));
    sound_init(nullptr);
    ASSERT_EQ(sound_ready, 1);
    wind_volume = -1500;
    waves_volume = -10000;  // stored below the slider's range
    // The lowest int32 value is expected at the left end of its slider, the same as -10000.
    engine_volume = std::numeric_limits<int32_t>::min();
    open(sound_dialog);
    EXPECT_EQ(slider(0)->get_slider_value(), 105);
    EXPECT_EQ(slider(1)->get_slider_value(), 0);
    EXPECT_EQ(slider(2)->get_slider_value(), 0);
    EXPECT_EQ(waves_volume, -10000);  // kept until its slider moves
    EXPECT_EQ(label("Wind"), "Wind Volume");
    // A drag writes the global and also sets the wind slot's volume, so both are checked: slider 0
    // gives -2550 and 255 gives 0.
    drag(slider(0), 0);
    EXPECT_EQ(wind_volume, -2550);
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_wind_slot]), -2550);
    drag(slider(0), 255);
    EXPECT_EQ(wind_volume, 0);
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_wind_slot]), 0);
    // Slider 3 drives the general volume and the click sound's slot; 105 maps back to -1500, as in
    // the scale test.
    drag(slider(3), 105);
    EXPECT_EQ(general_volume, -1500);
    EXPECT_EQ(plat::audio::volume(sound_slots[sound_click]), -1500);
    EXPECT_EQ(waves_volume, -10000);
    // Music off by its box.
    options.play_music = 1;
    // The page is reopened so the music box is built from play_music = 1.
    root.clear();
    open(sound_dialog);
    click("Play music when required");
    EXPECT_EQ(options.play_music, 0);
    sound_shutdown();
    std::filesystem::current_path(cwd);
}

TEST_F(SoundPage, WithoutDevicesTheBoxesSayWhyAndStayOff) {
    // The device flags are globals outside the fixture's TearDown, so this test restores them
    // itself.
    const uint8_t sound_was = sound_ready, speech_was = speech_available;
    sound_ready = 0;
    speech_available = 0;
    options.play_music = 1;
    options.play_speech = 1;
    open(sound_dialog);
    EXPECT_FALSE(box("Sound card is not installed"));
    EXPECT_FALSE(box("Speech driver is not installed "));  // with its blank
    // The click helper toggles each box before sending the message, yet the boxes end up off and
    // both options are cleared.
    click("Sound card is not installed");
    click("Speech driver is not installed ");
    EXPECT_EQ(options.play_music, 0);
    EXPECT_EQ(options.play_speech, 0);
    EXPECT_FALSE(box("Sound card is not installed"));
    sound_ready = sound_was;
    speech_available = speech_was;
}

TEST_F(SoundPage, AChosenVoiceTurnsSpeechOnAndSaysItsName) {
    ASSERT_TRUE(plat::audio::open(true, 44100));
    sound_init(nullptr);
    speech_init();
    ASSERT_EQ(speech_available, 1);
    ASSERT_GE(speech_voice_count, 1);
    options.play_speech = 0;
    // A stored voice past the installed ones: nothing selected, index kept.
    speech_voice = speech_voice_count + 3;
    open(sound_dialog);
    gui_window* list = child(style_list, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count_items(), speech_voice_count);
    EXPECT_EQ(list->get_selected_index(), -1);
    EXPECT_EQ(speech_voice, speech_voice_count + 3);
    EXPECT_FALSE(box("Play speech when required"));
    const int32_t pick = speech_voice_count - 1;
    // The last installed voice is picked so the index is valid whatever the voice count.
    list->select_item(pick);
    w->clicked_child_number = w->child_number(list);
    gui_send(w, msg_child_clicked);
    char expected[gui_text_small] = "";
    speech_voice_description(pick, expected, static_cast<int32_t>(sizeof expected));
    EXPECT_EQ(speech_voice, pick);
    EXPECT_STREQ(speech_voice_name, expected);
    EXPECT_EQ(options.play_speech, 1);
    EXPECT_TRUE(box("Play speech when required"));
    // Choosing a voice raises a speech request that carries the voice's description text.
    EXPECT_EQ(dialog_requests.speech_pending, 1);
    EXPECT_STREQ(speech_pending_text, expected);
    // Said once: the GUI pass speaks it and clears the request.
    speak_message(speech_pending_text);
    EXPECT_EQ(dialog_requests.speech_pending, 0);
    sound_shutdown();
}

// ---- water ----

class WaterPage : public SettingsPage {
protected:
    // Every global the water page writes is captured at construction. TearDown also sets world_sea
    // to null, because tests point it at a local sea.
    float saved_vis = underwater_visibility, saved_turb = water_turbulence, saved_detail = sea_mesh_detail;
    float saved_rgb[3] = {sea_red, sea_green, sea_blue};
    bool saved_refl = reflection_pass_enabled, saved_refr = refraction_pass_enabled;
    int32_t saved_cloud_value = cloud_value, saved_cloud_level = cloud_level;
    int32_t saved_sprites = scene.cloud_sprites.sprite_count;
    int32_t saved_densities[3] = {particles_density, plants_density, rocks_density};
    float saved_sizes[2] = {plants_size, rocks_size};
    void TearDown() override {
        SettingsPage::TearDown();
        world_sea = nullptr;
        underwater_visibility = saved_vis;
        water_turbulence = saved_turb;
        sea_mesh_detail = saved_detail;
        sea_red = saved_rgb[0];
        sea_green = saved_rgb[1];
        sea_blue = saved_rgb[2];
        reflection_pass_enabled = saved_refl;
        refraction_pass_enabled = saved_refr;
        cloud_value = saved_cloud_value;
        cloud_level = saved_cloud_level;
        scene.cloud_sprites.sprite_count = saved_sprites;
        particles_density = saved_densities[0];
        plants_density = saved_densities[1];
        rocks_density = saved_densities[2];
        plants_size = saved_sizes[0];
        rocks_size = saved_sizes[1];
    }
    // Slider order of creation: bump, mesh, swelling, visibility,
    // turbulence, red, green, blue, brightness, particles, plants, rocks,
    // rocks size, plants size.
    enum { s_bump, s_mesh, s_swelling, s_visibility, s_turbulence, s_red, s_green, s_blue, s_brightness,
           s_particles, s_plants, s_rocks, s_rocks_size, s_plants_size };
};

TEST_F(WaterPage, TheSliderRows) {
    sea s;
    world_sea = &s;
    s.brightness = 1.0f;
    open(water_settings_dialog);
    // The brightness fills 1.0 x 127.5 - 50 and reads back on another scale.
    EXPECT_EQ(slider(s_brightness)->get_slider_value(), 77);
    EXPECT_EQ(label("Underwater Visibility"), "Underwater Visibility");
    struct row {
        int slider;
        int32_t value;
        const char* label;
    };
    // Rows are applied in order, so the second bump row leaves 127. For example, 127/255 is 49.8%
    // and shows 49, while 128 shows 50. Turbulence 25 gives 2.5. Particles, plants and rocks show
    // twice the slider value, and the two sizes are slider / 50. Mesh 40 stores 1000 and labels
    // 3000.
    const row rows[] = {
        {s_visibility, 0, "Underwater Visibility   1"},
        {s_bump, 128, "Wave Bump 50%"},
        {s_bump, 127, "Wave Bump 49%"},
        {s_brightness, 255, "Sea Brightness 2.50"},
        {s_turbulence, 25, "Water Turbulence 2.5"},
        {s_swelling, 51, "Wave Swelling 20%"},
        {s_red, 200, "Sea Red 200"},
        {s_green, 10, "Sea Green 10"},
        {s_blue, 0, "Sea Blue 0"},
        {s_particles, 100, "Particles Density 200"},
        {s_plants, 3, "Plants Density 6"},
        {s_rocks, 200, "Rocks Density 400"},
        {s_rocks_size, 50, "Rocks Size 1.0"},
        {s_plants_size, 125, "Plants Size 2.5"},
        {s_mesh, 40, "Sea Mesh Nodes 3000"},
    };
    for (const row& r : rows) {
        drag(slider(r.slider), r.value);
        // The first eight characters tell all the labels apart, for example "Sea Gree" and "Sea
        // Blue".
        const std::string prefix = std::string(r.label).substr(0, 8);
        EXPECT_EQ(label(prefix.c_str()), r.label);
    }
    EXPECT_FLOAT_EQ(underwater_visibility, 1.0f);
    EXPECT_FLOAT_EQ(s.wave_bump, 127 / 255.0f);
    // Brightness reads back as slider x 0.00785 + 0.5, so 255 gives 2.50175, shown as 2.50.
    EXPECT_NEAR(s.brightness, 2.50175f, 1e-5f);
    EXPECT_FLOAT_EQ(water_turbulence, 2.5f);
    EXPECT_FLOAT_EQ(s.wave_swelling, 0.2f);
    EXPECT_FLOAT_EQ(sea_red, 200.0f);
    EXPECT_EQ(get_particles_density(), 200);
    EXPECT_FLOAT_EQ(get_rocks_size(), 1.0f);
    EXPECT_FLOAT_EQ(sea_mesh_detail, 1000.0f);
    // The lowest mesh positions keep the sea's far grid.
    for (int32_t v : {0, 4}) {
        drag(slider(s_mesh), v);
        EXPECT_FLOAT_EQ(sea_mesh_detail, sea_mesh_detail_min) << v;
    }
    // Above the lowest positions the detail is 25 per step: 5 gives 125 and 6 gives 150, while 0
    // and 4 stay at the minimum.
    drag(slider(s_mesh), 5);
    EXPECT_FLOAT_EQ(sea_mesh_detail, 125.0f);
    drag(slider(s_mesh), 6);
    EXPECT_FLOAT_EQ(sea_mesh_detail, 150.0f);
}

TEST_F(WaterPage, WithoutASeaTheSeaRowsKeepTheirValuesForTheSea) {
    world_sea = nullptr;
    const sea_look_settings before = sea_look;
    open(water_settings_dialog);
    // With world_sea null, these rows write into sea_look instead of a sea.
    for (int i : {s_bump, s_swelling, s_brightness})
        drag(slider(i), 200);
    // Stored in the program's state, shown, and read back on the next open.
    EXPECT_NE(sea_look.wave_bump, before.wave_bump);
    EXPECT_NE(sea_look.wave_swelling, before.wave_swelling);
    EXPECT_NE(sea_look.brightness, before.brightness);
    EXPECT_NE(label("Wave Bump"), "Wave Bump");
    EXPECT_NE(label("Sea Brightness"), "Sea Brightness");
    // On reopening, bump and swelling fill back at 200. Brightness read as 200 x 0.00785 + 0.5 =
    // 2.07 refills at 2.07 x 127.5 - 50 = 213.9, hence the tolerance of 1 below.
    open(water_settings_dialog);
    for (int i : {s_bump, s_swelling})
        EXPECT_EQ(slider(i)->get_slider_value(), 200) << i;
    // Brightness is filled by another rule than the one it is read by.
    EXPECT_NEAR(slider(s_brightness)->get_slider_value(), (200 * 0.00785f + 0.5f) * 127.5f - 50.0f, 1.0f);
    // The presets still set the options.
    click("Best quality");
    EXPECT_TRUE(reflection_pass_enabled && refraction_pass_enabled);
    // The fixture does not save sea_look, so this test restores it.
    sea_look = before;
}

TEST_F(WaterPage, DropDownsAndPresets) {
    sea s;
    world_sea = &s;
    // Both passes and both caustic options start on, so the drop-downs open on "Reflect+Refract"
    // and "Caustic Lighting".
    reflection_pass_enabled = refraction_pass_enabled = true;
    options.underwater_caustic = options.underwater_caustic_light = 1;
    open(water_settings_dialog);
    gui_window* surface = child(style_drop_down, 0);
    gui_window* underwater = child(style_drop_down, 1);
    EXPECT_EQ(shown(surface), "Reflect+Refract");
    EXPECT_EQ(shown(underwater), "Caustic Lighting");
    struct surface_row {
        const char* text;
        bool reflection, refraction;
    };
    // Each surface row sets the two pass flags independently, covering all four combinations.
    for (surface_row r : {surface_row{"Shaded", false, false}, {"Reflection", true, false},
                          {"Refraction", false, true}, {"Reflect+Refract", true, true}}) {
        choose(surface, r.text);
        EXPECT_EQ(reflection_pass_enabled, r.reflection) << r.text;
        EXPECT_EQ(refraction_pass_enabled, r.refraction) << r.text;
    }
    // "Caustic" keeps caustics but drops the light; "Simple" drops both.
    choose(underwater, "Caustic");
    EXPECT_EQ(options.underwater_caustic, 1);
    EXPECT_EQ(options.underwater_caustic_light, 0);
    choose(underwater, "Simple");
    EXPECT_EQ(options.underwater_caustic, 0);
    EXPECT_EQ(options.underwater_caustic_light, 0);

    // Presets, with the cloud cover moved between its two forms.
    cloud_value = 3;
    cloud_level = 5 * 32;
    // A level of 5 x 32 = 160 stands for a cover of 5. Medium quality clears cloud_value and keeps
    // the level, so get_cloud_cover still returns 5.
    click("Medium quality");
    EXPECT_EQ(shown(surface), "Reflection");
    EXPECT_EQ(shown(underwater), "Caustic Lighting");
    EXPECT_TRUE(box("See sand"));
    EXPECT_TRUE(box("See sun rays"));
    EXPECT_EQ(options.sync_reflections, 0);
    EXPECT_FLOAT_EQ(s.wave_swelling, 0.35f);
    EXPECT_EQ(label("Wave Swelling"), "Wave Swelling 35%");
    // The expected position is computed with slider_position from the same 0.35 x 255, so the
    // thumb is checked against the stored swelling.
    EXPECT_EQ(slider(s_swelling)->get_slider_value(), slider_position(0.35f * 255.0));
    EXPECT_EQ(cloud_value, 0);
    EXPECT_EQ(cloud_level, 5 * 32);
    const int32_t c = get_cloud_cover();
    EXPECT_EQ(c, 5);
    // Best speed moves the cover of 5 into cloud_value and sets the level to 0.
    click("Best speed");
    EXPECT_EQ(shown(surface), "Shaded");
    EXPECT_EQ(shown(underwater), "Simple");
    EXPECT_FALSE(box("See sand"));
    EXPECT_FALSE(box("See sun rays"));
    EXPECT_EQ(options.see_sand + options.see_sun_rays + options.sync_reflections + options.underwater_caustic +
                  options.underwater_caustic_light,
              0);
    EXPECT_EQ(cloud_value, 5);
    EXPECT_EQ(cloud_level, 0);
    click("Best quality");
    EXPECT_EQ(shown(surface), "Reflect+Refract");
    EXPECT_EQ(options.sync_reflections, 1);
}

TEST_F(WaterPage, BoxesWriteTheSettingAndTheRunningSea) {
    sea s;
    world_sea = &s;
    // The running sea and the option both start on, so one click must clear both.
    s.maximal_sea = 1;
    options.maximal_sea = 1;
    options.see_sand = 1;
    camera_above_water = 0;
    open(water_settings_dialog);
    // A click on the caption is none of the boxes'.
    w->clicked_rect_number = w->rect_number(w->find_rect_by_kind(kind_caption));
    gui_send(w, msg_click);
    EXPECT_EQ(camera_above_water, 0);
    click("Maximal Sea");
    EXPECT_EQ(s.maximal_sea, 0);
    EXPECT_EQ(options.maximal_sea, 0);  // what the settings file keeps
    // Clearing maximal sea on a running sea also sets camera_above_water to 1.
    EXPECT_EQ(camera_above_water, 1);
    click("See sand");
    EXPECT_EQ(options.see_sand, 0);
    // Without a sea the setting alone.
    root.clear();
    // With no sea the box is built off, and a click sets only the option.
    world_sea = nullptr;
    open(water_settings_dialog);
    EXPECT_FALSE(box("Maximal Sea"));
    click("Maximal Sea");
    EXPECT_EQ(options.maximal_sea, 1);
}

TEST_F(WaterPage, TabsOnlyRaiseTheirRequest) {
    open(water_settings_dialog);
    const option_set before = options;
    struct tab {
        const char* text;
        uint8_t dialog_request_flags::*flag;
    };
    // Each tab, including the one for this page, only raises its request and pending; the option
    // comparison shows that no setting changed.
    for (tab t : {tab{"Others", &dialog_request_flags::land_settings}, {"Boat", &dialog_request_flags::boat_settings},
                  {"Water", &dialog_request_flags::water_settings}}) {
        // Requests are cleared for each tab, so each flag is checked on its own.
        dialog_requests = {};
        click(t.text);
        EXPECT_EQ(dialog_requests.*t.flag, 1) << t.text;
        EXPECT_EQ(dialog_requests.pending, 1) << t.text;
        EXPECT_TRUE(same_options(options, before)) << t.text;
    }
}

// ---- land and program ----

class LandPage : public SettingsPage {
protected:
    // The land page's globals, captured at construction and restored after the base TearDown.
    int32_t saved_area = land_active_area, saved_sleep = frame_sleep_ms, saved_step = land_mesh_step;
    float saved_range = max_view_range;
    float saved_gusts[3] = {gust_rate, gust_direction_amplitude, gust_speed_amplitude};
    void TearDown() override {
        SettingsPage::TearDown();
        land_active_area = saved_area;
        frame_sleep_ms = saved_sleep;
        land_mesh_step = saved_step;
        max_view_range = saved_range;
        gust_rate = saved_gusts[0];
        gust_direction_amplitude = saved_gusts[1];
        gust_speed_amplitude = saved_gusts[2];
    }
    // Slider creation order, used as the nth argument to slider().
    enum { s_area, s_visibility, s_gust_rate, s_gust_direction, s_gust_speed, s_cpu };
};

TEST_F(LandPage, AreaWaitsForTheReleaseAndTerrainMeshResetsIt) {
    options.use_terrain_mesh = 0;
    land_active_area = 40;
    open(land_settings_dialog);
    // The slider fills three positions per area unit: 40 shows at 120, and 12 later shows at 36.
    EXPECT_EQ(slider(s_area)->get_slider_value(), 120);
    // A drag updates only the label. Slider 120 reads as area 38, so the area does not round-trip
    // through the slider.
    drag(slider(s_area), 120);
    EXPECT_EQ(label("Active Land Area"), "Active Land Area 38");
    EXPECT_EQ(land_active_area, 40);  // nothing rebuilt while dragging
    drag(slider(s_area), 255);
    EXPECT_EQ(label("Active Land Area"), "Active Land Area 80");
    drag(slider(s_area), 121);
    release(slider(s_area));
    // After dragging to 121 and releasing, the area reads 40.
    EXPECT_EQ(land_active_area, 40);
    land_active_area = 12;
    // The area is set to 12 directly and released again without a drag; it stays 12, so the
    // release does not reapply the slider a second time.
    release(slider(s_area));  // applied once
    EXPECT_EQ(land_active_area, 12);
    // The terrain mesh box shows the area the land now uses.
    drag(slider(s_area), 200);
    // Turning on the terrain mesh refills the slider from the current area (12 gives 36) and
    // relabels it, discarding the dragged 200.
    click("Use terrain mesh");
    EXPECT_EQ(options.use_terrain_mesh, 1);
    EXPECT_EQ(slider(s_area)->get_slider_value(), 36);
    EXPECT_EQ(label("Active Land Area"), "Active Land Area 12");
}

TEST_F(LandPage, SleepGustsVisibilityAndDensity) {
    // 100 ms is past the slider's 0..50 range, so the thumb shows 0 and the stored value stays
    // until a drag.
    frame_sleep_ms = 100;  // stored past the slider's range
    land_mesh_step = 2;
    open(land_settings_dialog);
    EXPECT_EQ(slider(s_cpu)->get_slider_value(), 0);
    EXPECT_EQ(frame_sleep_ms, 100);
    // A mesh step of 2 shows as "Dense"; the loop below expects "Very Dense" to give 1 and
    // "Sparse" to give 4.
    EXPECT_EQ(shown(child(style_drop_down, 0)), "Dense");
    drag(slider(s_cpu), 255);
    EXPECT_EQ(frame_sleep_ms, 0);
    EXPECT_EQ(label("CPU Load"), "CPU Load 100%");
    drag(slider(s_cpu), 0);
    EXPECT_EQ(frame_sleep_ms, 50);
    EXPECT_EQ(label("CPU Load"), "CPU Load 50%");
    // Gust direction is slider / 100 and is shown in degrees: 1.0 rad gives 57.3. Gust speed is
    // slider / 10, so 20 gives 2.0, labelled 3.9 kt. Gust rate 15 gives 1.5 hz, and visibility is
    // slider x 100, so 30 gives 3000.
    drag(slider(s_gust_direction), 100);
    EXPECT_FLOAT_EQ(gust_direction_amplitude, 1.0f);
    EXPECT_EQ(label("Gust direction"), "Gust direction 57.3 ~");
    drag(slider(s_gust_speed), 20);
    EXPECT_FLOAT_EQ(gust_speed_amplitude, 2.0f);
    EXPECT_EQ(label("Gust speed"), "Gust speed 3.9 kt");
    drag(slider(s_gust_rate), 15);
    EXPECT_FLOAT_EQ(gust_rate, 1.5f);
    EXPECT_EQ(label("Gust rate"), "Gust rate 1.5 hz");
    drag(slider(s_visibility), 30);
    EXPECT_FLOAT_EQ(max_view_range, 3000.0f);
    EXPECT_EQ(label("Object Visibility"), "Object Visibility 3000.0");
    for (auto [row, step] : {std::pair{"Very Dense", 1}, {"Sparse", 4}, {"Dense", 2}}) {
        choose(child(style_drop_down, 0), row);
        EXPECT_EQ(get_land_mesh_density(), step) << row;
    }
}

TEST_F(LandPage, BoxesAndTabs) {
    open(land_settings_dialog);
    // Every tab click changes no option.
    const option_set before = options;
    // The tabs are clicked against one snapshot of the options taken before any of them.
    for (const char* t : {"Others", "Water", "Boat"}) {
        click(t);
        EXPECT_TRUE(same_options(options, before)) << t;
    }
    struct box_row {
        const char* text;
        uint8_t option_set::*option;
    };
    // Each box starts in its option's state, and a click flips that option between 0 and 1.
    for (box_row b : {box_row{"Mip Mapping", &option_set::mip_mapping}, {"Smooth textures", &option_set::smooth_textures},
                      {"Lights always ON", &option_set::lights_always_on},
                      {"Sync reflections", &option_set::sync_reflections},
                      {"Clip captive dialogs", &option_set::clip_captive_dialogs},
                      {"See objects in fog", &option_set::see_objects_in_fog},
                      {"Run when minimized", &option_set::run_when_minimized}}) {
        const uint8_t was = options.*b.option;
        EXPECT_EQ(box(b.text), was != 0) << b.text;
        click(b.text);
        EXPECT_EQ(options.*b.option, was ? 0 : 1) << b.text;
    }
}

}  // namespace
