#pragma once
#include <cstdint>
#include <vector>

#include "app/device_dialog.h"

struct gui_window;

// The program's settings windows: "Sound properties", "Video properties",
// "Water and Underwater settings" and "Land and program settings" (the
// "Water" and "Others" pages beside the boat page). Handlers of the dialog
// protocol; every change reaches the shared settings at once.
int32_t sound_dialog(gui_window* window, int32_t message);
int32_t video_dialog(gui_window* window, int32_t message);
int32_t water_settings_dialog(gui_window* window, int32_t message);
int32_t land_settings_dialog(gui_window* window, int32_t message);

// Enters the four handlers for the menus and the start screen and in the
// water and land request rows. Called once at start-up.
void register_settings_dialogs();

// The name of the chosen voice (the voice list's text), for the run.
constexpr int speech_voice_name_size = 128;
extern char speech_voice_name[speech_voice_name_size];

// ---- the values behind the controls ----
// A slider position 0..255 for a stored value: truncated, held at the
// ends; a value that is not a number shows 0.
int32_t slider_position(double value);
// Volumes (hundredths of a decibel) and their sliders:
// slider = volume x 0.1 + 255, volume = trunc((slider - 255) x 10).
int32_t volume_slider(int32_t volume);
int32_t slider_volume(int32_t slider);
// "Active Land Area" of a slider value: even, at most 80.
int32_t land_area_of_slider(int32_t v);
// Frame sleep (ms) of the "CPU Load" slider: trunc(51 - 0.2 v) in 0..50.
int32_t frame_sleep_of_slider(int32_t v);
// The smallest sea mesh detail the water page passes: below it the sea's
// far grid would have no cells.
constexpr float sea_mesh_detail_min = 125.0f;

// "Accept" of the video window. modes: the listed modes (16-bit group,
// then 32-bit); selected: the chosen item (-1 none); built: the item
// selected when the window was built. Stores the depth (only with the
// device's 24-bit capability), window and news switches and the chosen mode;
// true when the display has to be switched (the window or depth switch
// changed, or a new mode was chosen for full-screen rendering).
struct video_choice {
    int32_t selected = -1, built = -1;
    bool depth_box = false, window_box = true, news_box = true;
    int32_t depth_before = 0, window_before = 1;
};
bool accept_video_choice(const std::vector<screen_mode>& modes, const video_choice& c, bool can_depth24);
// The listed item whose size, format and refresh equal the display
// setting exactly (-1 when none).
int32_t matching_video_mode(const std::vector<screen_mode>& modes);
