/*
 * Builds and serves the four settings dialogs: sound, video, water and land. Each dialog is a
 * handler for the toolkit's messages. On msg_build it lays out controls and stores their pointers,
 * plus any integers, in the window's state slots; later click, child-click and drag messages find
 * the control by comparing it against those slots and write the matching global at once,
 * refreshing labels and reloading the sea, land or sound as needed. Cross-page tabs and the
 * full-screen switch are raised as dialog_requests flags, and register_settings_dialogs enters the
 * handlers into settings_windows and dialog_request_table.
 */
#include "app/settings_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "app/app.h"
#include "app/world_state.h"
#include "core/options.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "windows/settings_windows.h"
#include "windows/start_screen.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "scenery/land.h"

// Filled with the chosen voice's list text when a voice is picked in the sound dialog.
char speech_voice_name[speech_voice_name_size] = "";

// ---- the values behind the controls -----------------------------------------

int32_t slider_position(double value) {
    // NaN and infinities become 0 before the clamp; finite values are clamped to 0..255 and
    // truncated, e.g. 127.9 gives 127.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, 0.0, 255.0));
}

// A volume is 10 times the slider's offset below 255: volume 0 is slider 255 and volume -1000 is
// slider 155; positive volumes clamp to 255.
int32_t volume_slider(int32_t volume) { return slider_position(volume * 0.1 + 255.0); }

// The reverse of volume_slider: slider 155 gives -1000 and slider 255 gives 0.
int32_t slider_volume(int32_t slider) { return static_cast<int32_t>((slider - 255) * 10.0); }

// Truncates v / 6 and doubles it, capped at 80: slider 100 gives 2 x 16 = 32, and slider 255 would
// give 84 but is capped to 80.
int32_t land_area_of_slider(int32_t v) {
    return std::min(2 * static_cast<int32_t>(v * 0.166666), 80);
}

// A higher slider means less sleep: slider 0 gives 50 ms (51 clamped), slider 100 gives 31, and
// slider 255 gives 51 - 51 = 0.
int32_t frame_sleep_of_slider(int32_t v) {
    return std::clamp(static_cast<int32_t>(51.0 - v * 0.2), 0, 50);
}

// Returns the first mode whose four fields all equal display_settings, or -1; no nearest match is
// tried.
int32_t matching_video_mode(const std::vector<screen_mode>& modes) {
    const display_mode& d = display_settings;
    for (size_t i = 0; i < modes.size(); ++i) {
        const screen_mode& m = modes[i];
        if (m.width == d.width && m.height == d.height && m.format == d.format && m.refresh_rate == d.refresh_rate)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Stores the three boxes' states, with 24-bit depth kept off when the device lacks it, and copies
// the chosen mode into display_settings only for a valid list index. True tells the caller to
// raise the full-screen toggle request.
bool accept_video_choice(const std::vector<screen_mode>& modes, const video_choice& c, bool can_depth24) {
    use_24bit_depth = c.depth_box && can_depth24 ? 1 : 0;
    windowed = c.window_box ? 1 : 0;
    options.show_the_news = c.news_box ? 1 : 0;
    if (c.selected >= 0 && static_cast<size_t>(c.selected) < modes.size()) {
        const screen_mode& m = modes[static_cast<size_t>(c.selected)];
        display_settings.width = m.width;
        display_settings.height = m.height;
        display_settings.format = m.format;
        display_settings.refresh_rate = m.refresh_rate;
    }
    const bool same_switches = windowed == c.window_before && use_24bit_depth == c.depth_before;
    // False only when both switches are unchanged and either the build-time item is still selected
    // or the program runs windowed; e.g. windowed with a new mode gives false, while full screen
    // with a new mode gives true.
    return !(same_switches && (c.selected == c.built || windowed));
}

namespace {

// ---- building blocks ----------------------------------------------------------

gui_rect* add_label(gui_window* w, float x1, float y1, float x2, float y2, const char* text, bool centred = true) {
    gui_rect* r = w->add_rect(x1, y1, x2, y2, kind_label, text);
    // Labels come out centred; passing false clears the centred flag on this one.
    if (r && !centred)
        r->set_flag(flag_text_centred, false);
    return r;
}

gui_rect* add_box(gui_window* w, float x1, float y1, float x2, float y2, const char* text, bool on) {
    // A latching button serves as the check box; on sets its initial tick.
    gui_rect* r = w->add_rect(x1, y1, x2, y2, kind_latching_button, text);
    if (r)
        r->set_flag(flag_on, on);
    return r;
}

gui_window* add_child(gui_window* w, float x1, float y1, float x2, float y2, int32_t style) {
    gui_window* c = w->add_window();
    if (c)
        c->create(x1, y1, x2, y2, style, true);
    return c;
}

gui_window* add_slider(gui_window* w, float x1, float y1, float x2, float y2, double value) {
    gui_window* s = add_child(w, x1, y1, x2, y2, style_horizontal_slider);
    if (s)
        s->set_slider_value(slider_position(value));
    return s;
}

gui_window* add_drop_down(gui_window* w, float x1, float y1, float x2, float y2, const char* const* rows, int32_t n,
                          const char* shown) {
    gui_window* dd = add_child(w, x1, y1, x2, y2, style_drop_down);
    if (!dd)
        return nullptr;
    // The rows go into the drop-down's last child window; without one they are skipped, but the
    // selection is still attempted.
    if (gui_window* list = dd->last_window())
        for (int32_t i = 0; i < n; ++i)
            list->add_list_item(rows[i]);
    dd->drop_down_select(shown);
    return dd;
}

// The format attribute lets the compiler check each call's arguments against its printf format.
void set_label(gui_rect* r, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void set_label(gui_rect* r, const char* fmt, ...) {
    if (!r)
        return;
    char text[gui_text_small];
    va_list ap;
    va_start(ap, fmt);
    // Text longer than gui_text_small is cut short by vsnprintf rather than overflowing the
    // buffer.
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    r->set_text(text);
}

// A missing box reads as off, and set_box ignores one.
bool box_on(const gui_rect* r) { return r && r->flag(flag_on); }
void set_box(gui_rect* r, bool on) {
    if (r)
        r->set_flag(flag_on, on);
}

// The three page tabs of the water, boat and land pages; true when the click
// was one of them (the request is raised then and nothing else happens).
void add_page_tabs(gui_window* w) {
    w->add_rect(-0.85f, -0.93f, -0.55f, -0.83f, kind_text_button, "Water");
    w->add_rect(-0.50f, -0.93f, -0.20f, -0.83f, kind_text_button, "Boat");
    w->add_rect(-0.15f, -0.93f, 0.15f, -0.83f, kind_text_button, "Others");
}

bool serve_page_tabs(gui_window* w) {
    // A pointer to member picks which request flag to raise, so one assignment serves all three
    // tabs.
    uint8_t dialog_request_flags::*flag = nullptr;
    if (w->clicked_text_is("Water"))
        flag = &dialog_request_flags::water_settings;
    else if (w->clicked_text_is("Boat"))
        flag = &dialog_request_flags::boat_settings;
    else if (w->clicked_text_is("Others"))
        flag = &dialog_request_flags::land_settings;
    if (!flag)
        return false;
    dialog_requests.*flag = 1;
    // pending is set alongside the page's own flag.
    dialog_requests.pending = 1;
    return true;
}

// Closes a dialog of the root from inside its own handler (the toolkit
// destroys it once the handler has returned).
void close_own(gui_window* w, dialog_handler h) {
    // A dialog without a parent stays open.
    if (w->parent)
        w->parent->close_dialog(h);
}

}  // namespace

// ---- Sound properties -----------------------------------------------------------

namespace {

// Indices into the window's state slots: 0..3 hold the slider windows in sound_volumes order, 4
// and 5 the boxes' rects, and 6 the voice list.
enum sound_slot_id {
    snd_wind = 0, snd_waves, snd_engine, snd_misc,  // the four sliders
    snd_music_box = 4, snd_speech_box, snd_voices,
};

// Same order as build_sound's rows and as slots 0..3, so index i ties slider, label and volume
// together.
int32_t* const sound_volumes[4] = {&wind_volume, &waves_volume, &engine_volume, &general_volume};

void build_sound(gui_window* w) {
    w->clear();
    w->visible = 1;
    w->create(-0.57f, -0.69f, 0.57f, 0.77f, style_dialog, true);
    w->set_caption("Sound properties");
    struct row {
        const char* label;
        float y1, y2;
    };
    static const row rows[4] = {
        {"Wind Volume", 0.55f, 0.64f}, {"Waves Volume", 0.39f, 0.49f},
        {"Engine Volume", 0.25f, 0.34f}, {"Misc Volume", 0.09f, 0.19f},
    };
    for (int i = 0; i < 4; ++i) {
        w->state[i].window = add_child(w, -0.09f, rows[i].y1, 0.54f, rows[i].y2, style_horizontal_slider);
        if (w->state[i].window)
            w->state[i].window->set_slider_value(volume_slider(*sound_volumes[i]));
        add_label(w, -0.54f, rows[i].y1, -0.12f, rows[i].y2, rows[i].label);
    }
    w->state[snd_music_box].rect =
        add_box(w, -0.54f, -0.64f, 0.54f, -0.55f,
                sound_ready ? "Play music when required" : "Sound card is not installed",
                options.play_music && sound_ready);
    w->state[snd_speech_box].rect =
        add_box(w, -0.54f, -0.52f, 0.54f, -0.42f,
                speech_available ? "Play speech when required" : "Speech driver is not installed ",
                options.play_speech && speech_available);
    gui_window* list = add_child(w, -0.54f, -0.39f, 0.54f, 0.05f, style_list);
    w->state[snd_voices].window = list;
    if (!list)
        return;
    // Both bounds apply: voices past speech_max_voices are not listed.
    for (int32_t i = 0; i < speech_voice_count && i < speech_max_voices; ++i) {
        char text[gui_text_small] = "";
        speech_voice_description(i, text, static_cast<int32_t>(sizeof text));
        list->add_list_item(text);
    }
    // A stored voice past the installed ones selects nothing; the index is
    // kept for a run that has it.
    if (speech_voice >= 0 && speech_voice < list->count_items())
        list->select_item(speech_voice);
}

}  // namespace

int32_t sound_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_sound(w); return 1;
    case msg_click: {
        gui_rect* music = w->state[snd_music_box].rect;
        gui_rect* speech = w->state[snd_speech_box].rect;
        // The click may come from either box or elsewhere in the dialog, so both boxes are re-read
        // on every click.
        options.play_music = box_on(music) && sound_ready ? 1 : 0;
        options.play_speech = box_on(speech) && speech_available ? 1 : 0;
        // A box whose device is missing cannot stay ticked.
        set_box(music, options.play_music != 0);
        set_box(speech, options.play_speech != 0);
        // Music and speech are stopped only when their device exists.
        if (sound_ready && !options.play_music)
            music_stop();
        if (speech_available && !options.play_speech)
            speech_stop();
        return 1;
    }
    case msg_child_clicked: {
        gui_window* list = w->state[snd_voices].window;
        // Ignores clicks on other children and, without a speech driver, clicks on the list.
        if (!list || w->clicked_window() != list || !speech_available)
            return 0;
        const int32_t i = list->get_selected_index();
        const char* name = list->get_selected_text();
        if (i < 0 || !name)
            return 0;
        // The rows were added in voice order from 0, so the row index is the voice index.
        speech_voice = i;
        plat::copy_bounded(speech_voice_name, name);
        // Picking a voice turns speech on and ticks its box.
        set_box(w->state[snd_speech_box].rect, true);
        options.play_speech = 1;
        // Spoken once by the GUI pass.
        plat::copy_bounded(speech_pending_text, speech_voice_name);
        dialog_requests.speech_pending = 1;
        return 1;
    }
    case msg_child_dragged: {
        const gui_window* s = w->clicked_window();
        // Stops at the slider that was dragged; its volume is written, and update_sound_volumes
        // then applies the volumes.
        for (int i = 0; s && i < 4; ++i)
            if (w->state[i].window == s) {
                *sound_volumes[i] = slider_volume(s->get_slider_value());
                update_sound_volumes();
                return 1;
            }
        return 0;
    }
    default: return 0;
    }
}

// ---- Video properties -------------------------------------------------------------

namespace {

// Slots 0..3 hold controls; slots 4..8 hold integers captured at build, and Accept compares slots
// 4..6 to tell what changed.
enum video_slot_id {
    vid_list = 0, vid_depth_box, vid_window_box, vid_news_box,
    vid_built = 4,          // integer: the item selected at build (-1 none)
    vid_depth_before = 5,   // integer
    vid_window_before = 6,  // integer
    vid_count16 = 7,        // integer: 16-bit modes listed
    vid_count32 = 8,        // integer: 32-bit modes listed
};

// The modes listed by the open video window (there is one such window).
std::vector<screen_mode> video_modes;

void build_video(gui_window* w) {
    w->clear();
    w->visible = 1;
    w->create(-0.47f, -0.73f, 0.47f, 0.71f, style_dialog, true);
    w->set_caption("Video properties");
    add_label(w, -0.43f, 0.5f, 0.43f, 0.6f, "Screen Mode");
    gui_window* list = add_child(w, -0.43f, -0.13f, 0.43f, 0.47f, style_list);
    w->state[vid_list].window = list;
    w->state[vid_depth_box].rect = add_box(w, -0.43f, -0.28f, 0.43f, -0.18f, "Use 24 bit depth buffer", use_24bit_depth);
    w->state[vid_window_box].rect = add_box(w, -0.43f, -0.4f, 0.43f, -0.3f, "Render Inside window", windowed);
    w->state[vid_news_box].rect = add_box(w, -0.43f, -0.52f, 0.43f, -0.42f, "Show The News", options.show_the_news);
    w->add_rect(0.02f, -0.68f, 0.43f, -0.58f, kind_push_button, "Cancel");
    w->add_rect(-0.43f, -0.68f, -0.02f, -0.58f, kind_push_button, "Accept");
    // The adapter's modes, 16-bit first (usually none here), then 32-bit.
    video_modes = read_device_dialog_content(adapter_ordinal).modes;
    // Modes with 16 bits per pixel are counted into slot 7, and the rest into slot 8.
    int32_t n16 = 0;
    for (const screen_mode& m : video_modes)
        n16 += format_bits(m.format) == 16 ? 1 : 0;
    w->state[vid_count16].integer = n16;
    w->state[vid_count32].integer = static_cast<int32_t>(video_modes.size()) - n16;
    if (list)
        for (const screen_mode& m : video_modes)
            list->add_list_item(screen_mode_text(m).c_str());
    // The list rows follow video_modes, so the match index is also the list index.
    const int32_t match = matching_video_mode(video_modes);
    if (list && match >= 0)
        list->select_item(match);
    // Captured so Accept can tell whether the selection or either switch changed.
    w->state[vid_built].integer = match;
    w->state[vid_depth_before].integer = use_24bit_depth;
    w->state[vid_window_before].integer = windowed;
}

}  // namespace

int32_t video_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_video(w); return 1;
    case msg_click: {
        // Cancel closes without touching any setting.
        if (w->clicked_text_is("Cancel")) {
            close_own(w, video_dialog);
            return 1;
        }
        if (!w->clicked_text_is("Accept"))
            return 0;
        video_choice c;
        const gui_window* list = w->state[vid_list].window;
        c.selected = list ? list->get_selected_index() : -1;
        c.built = w->state[vid_built].integer;
        c.depth_box = box_on(w->state[vid_depth_box].rect);
        c.window_box = box_on(w->state[vid_window_box].rect);
        c.news_box = box_on(w->state[vid_news_box].rect);
        // The start screen's "Check The News" follows.
        set_show_the_news(c.news_box);
        c.depth_before = w->state[vid_depth_before].integer;
        c.window_before = w->state[vid_window_before].integer;
        // can_d24x8 tells whether 24-bit depth can be used; the toggle request is raised only when
        // accept_video_choice reports that it is needed.
        if (accept_video_choice(video_modes, c, can_d24x8 != 0)) {
            dialog_requests.fullscreen_toggle = 1;
            dialog_requests.pending = 1;
        }
        // Accept closes the dialog whether or not a toggle was requested.
        close_own(w, video_dialog);
        return 1;
    }
    default: return 0;
    }
}

// ---- Water and Underwater settings ----------------------------------------------------

namespace {

// The water page's state slots. Sliders take wat_bump..wat_plants_size, which water_slider_moved
// scans, and each slider's label sits 32 slots higher, e.g. the visibility label at 32 + 9 = 41.
enum water_slot_id {
    wat_maximal = 0, wat_sun_rays, wat_sand,                   // check boxes
    wat_surface, wat_underwater,                               // drop-downs
    wat_swatch,                                                // the colour swatch
    wat_bump, wat_mesh, wat_swelling, wat_visibility, wat_turbulence,
    wat_red, wat_green, wat_blue, wat_brightness,
    wat_particles, wat_plants, wat_rocks, wat_rocks_size, wat_plants_size,  // the sliders, bump to plants size
    wat_label_base = 32,  // the label of slider slot s is at wat_label_base + s
};

// The row texts double as the strings water_choice compares, so a renamed row must change in both
// places.
const char* const surface_rows[4] = {"Reflect+Refract", "Reflection", "Refraction", "Shaded"};
const char* const underwater_rows[3] = {"Simple", "Caustic", "Caustic Lighting"};

// Both passes on give row 0, reflection only row 1, refraction only row 2, and neither row 3.
const char* surface_text() {
    if (reflection_pass_enabled)
        return refraction_pass_enabled ? surface_rows[0] : surface_rows[1];
    return refraction_pass_enabled ? surface_rows[2] : surface_rows[3];
}

// The light flag counts only when caustics are on; the light flag alone reads as Simple.
const char* underwater_text() {
    if (!options.underwater_caustic)
        return underwater_rows[0];
    return options.underwater_caustic_light ? underwater_rows[2] : underwater_rows[1];
}

void show_sea_colour(gui_window* w) {
    gui_rect* s = w->state[wat_swatch].rect;
    if (!s)
        return;
    // The swatch's face takes the sea's current colour from the getters, fully opaque, with white
    // second text.
    s->face = {get_sea_red(), get_sea_green(), get_sea_blue(), 255};
    s->text2_colour = {255, 255, 255, 255};
}

// A slider and its label; the label shows its bare name until the slider moves.
void water_slider(gui_window* w, int slot, const char* name, float lx1, float ly1, float lx2, float ly2, float sx1,
                  float sy1, float sx2, float sy2, double value) {
    w->state[wat_label_base + slot].rect = add_label(w, lx1, ly1, lx2, ly2, name);
    w->state[slot].window = add_slider(w, sx1, sy1, sx2, sy2, value);
}

// A value behind a sea pointer (the sea's, or the program's while no sea is
// built), 0 without one.
double sea_value(const float* p, double scale, double offset = 0.0) { return p ? *p * scale + offset : 0.0; }

void build_water(gui_window* w) {
    w->clear();
    w->visible = 1;
    w->create(-0.89f, -0.83f, 0.89f, 0.91f, style_dialog, true);
    w->set_caption("Water and Underwater settings");
    const uint8_t* maximal = sea_maximal_flag_ptr();
    add_label(w, -0.85f, 0.71f, -0.33f, 0.81f, "Sea Surface", false);
    // Wave Bump's label and slider are added separately, into the same slots water_slider would
    // use.
    w->state[wat_label_base + wat_bump].rect = add_label(w, -0.85f, 0.50f, -0.33f, 0.60f, "Wave Bump", false);
    w->state[wat_maximal].rect =
        add_box(w, -0.85f, 0.28f, -0.35f, 0.38f, "Maximal Sea", maximal ? *maximal != 0 : options.maximal_sea != 0);
    w->state[wat_bump].window = add_slider(w, -0.85f, 0.40f, -0.33f, 0.50f, sea_value(sea_wave_bump_ptr(), 255.0));
    w->state[wat_surface].window = add_drop_down(w, -0.85f, 0.63f, -0.33f, 0.71f, surface_rows, 4, surface_text());
    water_slider(w, wat_mesh, "Sea Mesh Nodes", -0.25f, 0.70f, 0.30f, 0.80f, -0.25f, 0.60f, 0.30f, 0.70f,
                 get_sea_mesh_detail() * 0.04);
    water_slider(w, wat_swelling, "Wave Swelling", -0.25f, 0.50f, 0.30f, 0.60f, -0.25f, 0.40f, 0.30f, 0.50f,
                 sea_value(sea_wave_swelling_ptr(), 255.0));
    water_slider(w, wat_visibility, "Underwater Visibility", -0.25f, -0.45f, 0.30f, -0.35f, -0.25f, -0.55f, 0.30f,
                 -0.45f, underwater_visibility);
    water_slider(w, wat_turbulence, "Water Turbulence", -0.25f, -0.65f, 0.30f, -0.55f, -0.25f, -0.75f, 0.30f, -0.65f,
                 water_turbulence * 10.0);
    // Colour channels go to the slider as they are, so only 0..255 shows faithfully.
    water_slider(w, wat_red, "Sea Red", -0.85f, -0.05f, -0.33f, 0.05f, -0.85f, -0.15f, -0.33f, -0.05f, sea_red);
    water_slider(w, wat_green, "Sea Green", -0.85f, -0.25f, -0.33f, -0.15f, -0.85f, -0.35f, -0.33f, -0.25f,
                 sea_green);
    water_slider(w, wat_blue, "Sea Blue", -0.85f, -0.45f, -0.33f, -0.35f, -0.85f, -0.55f, -0.33f, -0.45f, sea_blue);
    // Filled as brightness x 127.5 - 50 but read back as v x 0.00785 + 0.5:
    // the two scales are not inverse (1.0 fills 77.5, which reads back as
    // about 1.108).
    water_slider(w, wat_brightness, "Sea Brightness", -0.85f, -0.65f, -0.33f, -0.55f, -0.85f, -0.75f, -0.33f, -0.65f,
                 sea_value(sea_brightness_ptr(), 127.5, -50.0));
    // The swatch is an inactive caption rect whose face show_sea_colour paints.
    w->state[wat_swatch].rect = w->add_rect(-0.85f, 0.10f, -0.33f, 0.20f, kind_inactive_caption, "Sea Color");
    if (gui_rect* s = w->state[wat_swatch].rect)
        s->set_flag(flag_bold, true);
    show_sea_colour(w);
    add_label(w, -0.25f, 0.20f, 0.30f, 0.30f, "Underwater", false);
    w->state[wat_underwater].window =
        add_drop_down(w, -0.25f, 0.12f, 0.30f, 0.20f, underwater_rows, 3, underwater_text());
    w->state[wat_sun_rays].rect = add_box(w, -0.25f, -0.02f, 0.30f, 0.08f, "See sun rays", options.see_sun_rays);
    w->state[wat_sand].rect = add_box(w, -0.25f, -0.15f, 0.30f, -0.05f, "See sand", options.see_sand);
    water_slider(w, wat_particles, "Particles Density", 0.37f, 0.71f, 0.84f, 0.78f, 0.37f, 0.60f, 0.84f, 0.70f,
                 get_particles_density() * 0.5);
    water_slider(w, wat_plants, "Plants Density", 0.37f, 0.50f, 0.84f, 0.57f, 0.37f, 0.39f, 0.84f, 0.50f,
                 get_plants_density() * 0.5);
    water_slider(w, wat_rocks, "Rocks Density", 0.37f, 0.27f, 0.84f, 0.35f, 0.37f, 0.15f, 0.84f, 0.25f,
                 get_rocks_density() * 0.5);
    water_slider(w, wat_rocks_size, "Rocks Size", 0.37f, 0.04f, 0.84f, 0.12f, 0.37f, -0.06f, 0.84f, 0.04f,
                 get_rocks_size() * 50.0);
    water_slider(w, wat_plants_size, "Plants Size", 0.37f, -0.16f, 0.84f, -0.08f, 0.37f, -0.28f, 0.84f, -0.18f,
                 get_plants_size() * 50.0);
    w->add_rect(0.37f, -0.44f, 0.84f, -0.34f, kind_push_button, "Best speed");
    w->add_rect(0.37f, -0.60f, 0.84f, -0.50f, kind_push_button, "Best quality");
    w->add_rect(0.37f, -0.76f, 0.84f, -0.66f, kind_push_button, "Medium quality");
    add_page_tabs(w);
}

gui_rect* water_label(gui_window* w, int slot) { return w->state[wat_label_base + slot].rect; }

void water_slider_moved(gui_window* w) {
    const gui_window* s = w->clicked_window();
    if (!s)
        return;
    // slot stays -1 for the drop-downs or any other child, which then change nothing.
    int slot = -1;
    for (int i = wat_bump; i <= wat_plants_size; ++i)
        if (w->state[i].window == s)
            slot = i;
    if (slot < 0)
        return;
    const int32_t v = s->get_slider_value();
    gui_rect* label = water_label(w, slot);
    switch (slot) {
    case wat_turbulence:
        // E.g. slider 37 gives turbulence 3.7.
        water_turbulence = v * 0.1f;
        set_label(label, "Water Turbulence %3.1f", water_turbulence);
        break;
    case wat_visibility:
        // Visibility has a floor of 1: slider 0 gives 1.
        underwater_visibility = v < 1 ? 1.0f : static_cast<float>(v);
        set_underwater_visibility(underwater_visibility);
        set_label(label, "Underwater Visibility %3.0f", underwater_visibility);
        break;
    case wat_brightness: {
        // The sea's brightness, or the one it takes when built.
        const float* b = sea_brightness_ptr();
        // Without a brightness pointer nothing changes, and the label keeps its text.
        if (!b)
            break;
        set_sea_brightness(v * 0.00785f + 0.5f);
        show_sea_colour(w);
        // The label shows the value read back through the pointer after the set, e.g. slider 100
        // gives 0.785 + 0.5 = 1.285.
        set_label(label, "Sea Brightness %3.2f", *b);
        break;
    }
    case wat_swelling: {
        float* p = sea_wave_swelling_ptr();
        if (!p)
            break;
        *p = v / 255.0f;
        // Swelling feeds the wave spectrum, so the spectrum is rebuilt after each change; the bump
        // case does no rebuild.
        rebuild_wave_spectrum();
        // E.g. slider 64 gives 64 / 255 = 0.251, and the label shows 25%.
        set_label(label, "Wave Swelling %d%c", static_cast<int32_t>(*p * 100.0f), '%');
        break;
    }
    case wat_mesh:
        // Below the floor the sea's far grid would lose all its cells.
        set_sea_mesh_detail(std::max(v * 25.0f, sea_mesh_detail_min));
        // The label shows the node count the sea reports, not the detail value.
        set_label(label, "Sea Mesh Nodes %d", get_sea_mesh_nodes());
        break;
    case wat_red:
    case wat_green:
    case wat_blue: {
        // A reference to the chosen channel lets one block serve all three colour sliders.
        float& c = slot == wat_red ? sea_red : slot == wat_green ? sea_green : sea_blue;
        c = static_cast<float>(v);
        update_sea_color();
        show_sea_colour(w);
        set_label(label, slot == wat_red ? "Sea Red %d" : slot == wat_green ? "Sea Green %d" : "Sea Blue %d",
                  static_cast<int32_t>(c));
        break;
    }
    case wat_bump: {
        float* p = sea_wave_bump_ptr();
        if (!p)
            break;
        *p = v / 255.0f;
        set_label(label, "Wave Bump %d%c", static_cast<int32_t>(*p * 100.0f), '%');
        break;
    }
    case wat_rocks:
        // E.g. slider 50 gives density 100; the label shows what the getter reports after the set.
        set_rocks_density(static_cast<int32_t>(v * 2.0f));
        set_label(label, "Rocks Density %d", get_rocks_density());
        break;
    case wat_plants_size:
        set_plants_size(v * 0.02f);
        set_label(label, "Plants Size %3.1f", get_plants_size());
        break;
    case wat_rocks_size:
        // E.g. slider 50 gives size 1.0.
        set_rocks_size(v * 0.02f);
        set_label(label, "Rocks Size %3.1f", get_rocks_size());
        break;
    case wat_plants:
        set_plants_density(static_cast<int32_t>(v * 2.0f));
        set_label(label, "Plants Density %d", get_plants_density());
        break;
    case wat_particles:
        set_particles_density(static_cast<int32_t>(v * 2.0f));
        set_label(label, "Particles Density %d", get_particles_density());
        break;
    default: break;
    }
}

void water_choice(gui_window* w) {
    gui_window* c = w->clicked_window();
    if (!c)
        return;
    if (c == w->state[wat_surface].window) {
        // An unmatched row leaves the passes as they were and skips the reload.
        bool known = true;
        if (c->drop_down_choice_is("Shaded")) {
            reflection_pass_enabled = refraction_pass_enabled = false;
        } else if (c->drop_down_choice_is("Reflection")) {
            reflection_pass_enabled = true;
            refraction_pass_enabled = false;
        } else if (c->drop_down_choice_is("Refraction")) {
            reflection_pass_enabled = false;
            refraction_pass_enabled = true;
        } else if (c->drop_down_choice_is("Reflect+Refract")) {
            reflection_pass_enabled = refraction_pass_enabled = true;
        } else {
            known = false;
        }
        if (known)
            reload_sea();
    } else if (c == w->state[wat_underwater].window) {
        // Only the two caustic rows reload the wave textures; Simple just clears both flags.
        if (c->drop_down_choice_is("Simple")) {
            options.underwater_caustic = options.underwater_caustic_light = 0;
        } else if (c->drop_down_choice_is("Caustic")) {
            options.underwater_caustic = 1;
            options.underwater_caustic_light = 0;
            reload_wave_textures();
        } else if (c->drop_down_choice_is("Caustic Lighting")) {
            options.underwater_caustic = options.underwater_caustic_light = 1;
            reload_wave_textures();
        }
    }
}

// One click of a preset sets the water passes, caustics, sand, sun rays, reflection sync and wave
// swelling.
struct water_preset {
    const char* name;
    bool reflection, refraction, caustics, caustic_light, sand, sun_rays, sync;
    float swelling;
};
constexpr water_preset water_presets[3] = {
    {"Best speed", false, false, false, false, false, false, false, 0.25f},
    {"Best quality", true, true, true, true, true, true, true, 0.15f},
    {"Medium quality", true, false, true, true, true, true, false, 0.35f},
};

// best_speed chooses the lighter path: no wave texture reload, and the cloud value goes in the
// first argument of set_cloud_cover.
void apply_water_preset(gui_window* w, const water_preset& p, bool best_speed) {
    reflection_pass_enabled = p.reflection;
    refraction_pass_enabled = p.refraction;
    options.underwater_caustic = p.caustics;
    options.underwater_caustic_light = p.caustic_light;
    options.see_sand = p.sand;
    options.see_sun_rays = p.sun_rays;
    options.sync_reflections = p.sync;
    // Without a swelling pointer the slider and label keep their values, but the spectrum and sea
    // are still rebuilt.
    if (float* s = sea_wave_swelling_ptr()) {
        *s = p.swelling;
        if (gui_window* slider = w->state[wat_swelling].window)
            slider->set_slider_value(slider_position(*s * 255.0));
        set_label(water_label(w, wat_swelling), "Wave Swelling %d%c", static_cast<int32_t>(*s * 100.0f), '%');
    }
    rebuild_wave_spectrum();
    reload_sea();
    if (!best_speed)
        reload_wave_textures();
    // Takes the larger of the two cloud values; Best speed passes it first with 0 second, and the
    // other presets pass 0 first and it second.
    const int32_t c = std::max(get_cloud_cover(), get_cloud_value());
    if (best_speed)
        set_cloud_cover(c, 0);
    else
        set_cloud_cover(0, c);
    // The controls are resynced last so they show the flags just set; e.g. Medium quality shows
    // Reflection and Caustic Lighting.
    if (gui_window* u = w->state[wat_underwater].window)
        u->drop_down_select(underwater_text());
    if (gui_window* s = w->state[wat_surface].window)
        s->drop_down_select(surface_text());
    set_box(w->state[wat_sand].rect, options.see_sand != 0);
    set_box(w->state[wat_sun_rays].rect, options.see_sun_rays != 0);
}

void water_click(gui_window* w) {
    if (serve_page_tabs(w))
        return;
    // The button texts match water_presets' names; index 0 is Best speed.
    for (int i = 0; i < 3; ++i)
        if (w->clicked_text_is(water_presets[i].name)) {
            apply_water_preset(w, water_presets[i], i == 0);
            return;
        }
    // The other clicks that reach here are the three boxes'; the caption
    // and the close button rebuild nothing.
    const gui_rect* r = w->clicked_rect();
    // No rect, or a rect of another kind, returns before any reload.
    if (!r || r->kind != kind_latching_button)
        return;
    // All three boxes are re-read, whichever one was clicked.
    options.see_sun_rays = box_on(w->state[wat_sun_rays].rect) ? 1 : 0;
    options.see_sand = box_on(w->state[wat_sand].rect) ? 1 : 0;
    // The setting and the running sea both: the scene gives the setting to
    // the sea it builds, and the settings file keeps the setting.
    options.maximal_sea = box_on(w->state[wat_maximal].rect) ? 1 : 0;
    if (uint8_t* m = sea_maximal_flag_ptr())
        *m = options.maximal_sea;
    camera_above_water = 1;
    reload_sea();
}

}  // namespace

// Unknown messages return 0; the four handled ones return 1 even when nothing changed.
int32_t water_settings_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_water(w); return 1;
    case msg_click: water_click(w); return 1;
    case msg_child_clicked: water_choice(w); return 1;
    case msg_child_dragged: water_slider_moved(w); return 1;
    default: return 0;
    }
}

// ---- Land and program settings ------------------------------------------------------

namespace {

// Slots 1..6 are sliders whose labels sit at 8 + s, the fourteen boxes take 16..29, and slots 40
// and 41 hold a pending land area and its flag.
enum land_slot_id {
    lnd_surface = 0,
    lnd_area, lnd_visibility, lnd_gust_rate, lnd_gust_direction, lnd_gust_speed, lnd_cpu,  // sliders
    lnd_label_base = 8,     // the label of slider slot s is at lnd_label_base + s
    lnd_box_base = 16,      // the fourteen check boxes, in land_boxes order
    lnd_pending_area = 40,  // integer
    lnd_pending = 41,       // integer 0/1
};

// Each box names the option_set member it mirrors through a pointer to member, so one loop can
// read or write any of them.
struct land_box {
    const char* text;
    uint8_t option_set::*option;
    float x1, y1, x2, y2;
};
// The fourteen boxes; the first four are served by their own rules, the
// others by the last rule of a click.
enum { box_smooth = 0, box_terrain, box_lights, box_sync, box_first_plain };
constexpr int land_box_count = 14;
// Indices 0..3 must stay Smooth, Terrain, Lights and Sync to match the box enum; build_land also
// adds boxes by raw index, e.g. 4 is Load internal scenery.
const land_box land_boxes[land_box_count] = {
    {"Smooth textures", &option_set::smooth_textures, -0.85f, 0.48f, -0.33f, 0.58f},
    {"Use terrain mesh", &option_set::use_terrain_mesh, -0.85f, 0.34f, -0.33f, 0.44f},
    {"Lights always ON", &option_set::lights_always_on, -0.89f, -0.45f, -0.33f, -0.35f},
    {"Sync reflections", &option_set::sync_reflections, 0.30f, 0.05f, 0.85f, 0.15f},
    {"Load internal scenery", &option_set::load_internal_scenery, -0.89f, -0.30f, -0.33f, -0.20f},
    {"Use weather forecast", &option_set::use_weather_forecast, -0.30f, 0.07f, 0.30f, 0.17f},
    {"Run when minimized", &option_set::run_when_minimized, -0.30f, -0.33f, 0.30f, -0.23f},
    {"Mip Mapping", &option_set::mip_mapping, 0.30f, 0.65f, 0.85f, 0.75f},
    {"Specular lighting", &option_set::specular_lighting, 0.30f, 0.50f, 0.85f, 0.60f},
    {"Exponential fog", &option_set::exponential_fog, 0.30f, 0.35f, 0.85f, 0.45f},
    {"See objects in fog", &option_set::see_objects_in_fog, 0.30f, 0.20f, 0.85f, 0.30f},
    {"Atmospheric glow", &option_set::atmospheric_glow, 0.30f, -0.10f, 0.85f, 0.00f},
    {"Clip reflected land", &option_set::clip_reflected_land, 0.30f, -0.25f, 0.85f, -0.15f},
    {"Clip captive dialogs", &option_set::clip_captive_dialogs, 0.30f, -0.40f, 0.85f, -0.30f},
};

// land_choice maps these rows to mesh densities 1, 2 and 4; build_land shows Sparse for any
// density but 1 or 2.
const char* const land_surface_rows[3] = {"Very Dense", "Dense", "Sparse"};

gui_rect* land_box_rect(gui_window* w, int i) { return w->state[lnd_box_base + i].rect; }

void add_land_box(gui_window* w, int i) {
    const land_box& b = land_boxes[i];
    // The box starts ticked when its option is nonzero.
    w->state[lnd_box_base + i].rect = add_box(w, b.x1, b.y1, b.x2, b.y2, b.text, options.*b.option != 0);
}

void land_slider(gui_window* w, int slot, const char* name, float x1, float ly1, float x2, float ly2, float sy1,
                 float sy2, double value) {
    w->state[lnd_label_base + slot].rect = add_label(w, x1, ly1, x2, ly2, name);
    w->state[slot].window = add_slider(w, x1, sy1, x2, sy2, value);
}

void build_land(gui_window* w) {
    w->clear();
    w->visible = 1;
    w->create(-0.89f, -0.83f, 0.89f, 0.91f, style_dialog, true);
    w->set_caption("Land and program settings");
    add_label(w, -0.85f, 0.71f, -0.33f, 0.81f, "Land Surface", false);
    const int32_t density = get_land_mesh_density();
    w->state[lnd_surface].window = add_drop_down(w, -0.85f, 0.62f, -0.33f, 0.70f, land_surface_rows, 3,
                                                 land_surface_rows[density == 1 ? 0 : density == 2 ? 1 : 2]);
    add_land_box(w, box_smooth);
    add_land_box(w, box_terrain);
    land_slider(w, lnd_area, "Active Land Area", -0.85f, 0.18f, -0.33f, 0.28f, 0.08f, 0.18f,
                get_active_land_area() * 3.0);
    land_slider(w, lnd_visibility, "Object visibility", -0.85f, -0.05f, -0.33f, 0.05f, -0.15f, -0.05f,
                max_view_range * 0.01);
    add_land_box(w, 4);  // "Load internal scenery"
    add_land_box(w, box_lights);
    land_slider(w, lnd_gust_rate, "Gust rate", -0.25f, 0.72f, 0.30f, 0.82f, 0.62f, 0.72f, gust_rate * 10.0);
    land_slider(w, lnd_gust_direction, "Gust direction", -0.25f, 0.52f, 0.30f, 0.62f, 0.42f, 0.52f,
                gust_direction_amplitude * 100.0);
    land_slider(w, lnd_gust_speed, "Gust speed", -0.25f, 0.32f, 0.30f, 0.42f, 0.22f, 0.32f,
                gust_speed_amplitude * 10.0);
    add_land_box(w, 5);  // "Use weather forecast"
    // The slider is 260 - 5 x sleep: 0 ms shows at 255 after clamping, 10 ms at 210.
    land_slider(w, lnd_cpu, "CPU Load", -0.25f, -0.08f, 0.30f, 0.02f, -0.18f, -0.08f, 260.0 - 5.0 * frame_sleep_ms);
    add_land_box(w, 6);  // "Run when minimized"
    for (int i = 7; i <= 10; ++i)  // "Mip Mapping" .. "See objects in fog"
        add_land_box(w, i);
    add_land_box(w, box_sync);
    for (int i = 11; i < land_box_count; ++i)  // "Atmospheric glow", the two clip boxes
        add_land_box(w, i);
    add_page_tabs(w);
    // The pending area starts cleared, so a choice message before any drag applies nothing.
    w->state[lnd_pending].integer = 0;
    w->state[lnd_pending_area].integer = 0;
}

void land_click(gui_window* w) {
    if (serve_page_tabs(w))
        return;
    const gui_rect* r = w->clicked_rect();
    // The first four boxes each have their own effect; any other click, even one with no rect,
    // re-reads boxes 4..13 into their options.
    if (r && r == land_box_rect(w, box_smooth)) {
        options.smooth_textures = box_on(r) ? 1 : 0;
        // Re-applies the current density after the option changes.
        set_land_mesh_density(get_land_mesh_density());
    } else if (r && r == land_box_rect(w, box_terrain)) {
        // The slider and label are then refreshed from the active area, read back after
        // set_terrain_mesh.
        set_terrain_mesh(box_on(r));
        const int32_t area = get_active_land_area();
        if (gui_window* s = w->state[lnd_area].window)
            s->set_slider_value(slider_position(area * 3.0));
        set_label(w->state[lnd_label_base + lnd_area].rect, "Active Land Area %d", area);
    } else if (r && r == land_box_rect(w, box_lights)) {
        options.lights_always_on = box_on(r) ? 1 : 0;
        reload_land();
    } else if (r && r == land_box_rect(w, box_sync)) {
        options.sync_reflections = box_on(r) ? 1 : 0;
    } else {
        for (int i = box_first_plain; i < land_box_count; ++i)
            if (const gui_rect* b = land_box_rect(w, i))
                options.*land_boxes[i].option = box_on(b) ? 1 : 0;
    }
}

void land_slider_moved(gui_window* w) {
    const gui_window* s = w->clicked_window();
    if (!s)
        return;
    int slot = -1;
    // slot stays -1 for the drop-down or any other child.
    for (int i = lnd_area; i <= lnd_cpu; ++i)
        if (w->state[i].window == s)
            slot = i;
    if (slot < 0)
        return;
    const int32_t v = s->get_slider_value();
    gui_rect* label = w->state[lnd_label_base + slot].rect;
    switch (slot) {
    case lnd_area: {
        // Applied when the slider is let go (the next choice message).
        const int32_t area = land_area_of_slider(v);
        // E.g. slider 120 gives 2 x 19 = 38, since 120 x 0.166666 truncates to 19.
        w->state[lnd_pending_area].integer = area;
        w->state[lnd_pending].integer = 1;
        set_label(label, "Active Land Area %d", area);
        break;
    }
    case lnd_visibility:
        // E.g. slider 50 gives a range of 5000.
        max_view_range = v * 100.0f;
        set_label(label, "Object Visibility %3.1f", max_view_range);
        break;
    case lnd_gust_direction:
        gust_direction_amplitude = v / 100.0f;
        // Shown in degrees: the amplitude is multiplied by 57.29578, the degrees in a radian.
        set_label(label, "Gust direction %3.1f ~", gust_direction_amplitude * 57.29578f);
        break;
    case lnd_gust_speed:
        gust_speed_amplitude = v / 10.0f;
        // Shown in knots: the speed is multiplied by 1.945, about the knots in one metre per
        // second.
        set_label(label, "Gust speed %3.1f kt", gust_speed_amplitude * 1.945f);
        break;
    case lnd_gust_rate:
        gust_rate = v / 10.0f;
        set_label(label, "Gust rate %3.1f hz", gust_rate);
        break;
    case lnd_cpu:
        frame_sleep_ms = frame_sleep_of_slider(v);
        // Shown as 100 minus the sleep, e.g. 31 ms reads as CPU Load 69%.
        set_label(label, "CPU Load %d%%", 100 - frame_sleep_ms);
        break;
    default: break;
    }
}

void land_choice(gui_window* w) {
    gui_window* c = w->clicked_window();
    if (c && c == w->state[lnd_surface].window) {
        if (c->drop_down_choice_is("Very Dense"))
            set_land_mesh_density(1);
        else if (c->drop_down_choice_is("Dense"))
            set_land_mesh_density(2);
        else if (c->drop_down_choice_is("Sparse"))
            set_land_mesh_density(4);
    }
    // Any child-click message, from the drop-down or a slider release, applies a pending area once
    // and clears the flag.
    if (w->state[lnd_pending].integer) {
        w->state[lnd_pending].integer = 0;
        set_active_land_area(w->state[lnd_pending_area].integer);
    }
}

}  // namespace

int32_t land_settings_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_land(w); return 1;
    case msg_click: land_click(w); return 1;
    case msg_child_clicked: land_choice(w); return 1;
    case msg_child_dragged: land_slider_moved(w); return 1;
    default: return 0;
    }
}

// ---- start-up -----------------------------------------------------------------------

void register_settings_dialogs() {
    // The settings windows reach these four handlers through these entries.
    settings_windows.sound = sound_dialog;
    settings_windows.video = video_dialog;
    settings_windows.water = water_settings_dialog;
    settings_windows.land = land_settings_dialog;
    // The boat page (register_boat_dialogs) enters itself in the water and
    // land rows' second close entries and as its own row's window.
    for (dialog_request_row& row : dialog_request_table) {
        // Opening the water page closes the land page through close[0], and the land row does the
        // same for water; the boat row gets both, in close[0] and close[1].
        if (row.flag == &dialog_request_flags::water_settings) {
            row.open = water_settings_dialog;
            row.close[0] = land_settings_dialog;
        } else if (row.flag == &dialog_request_flags::land_settings) {
            row.open = land_settings_dialog;
            row.close[0] = water_settings_dialog;
        } else if (row.flag == &dialog_request_flags::boat_settings) {
            row.close[0] = water_settings_dialog;
            row.close[1] = land_settings_dialog;
        }
    }
}
