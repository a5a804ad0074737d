#pragma once
#include <cstdint>

struct gui_window;

// The boat windows: "Select Boat" (the installed boats, filtered by length
// and type, with picture and data sheet). Handlers of the dialog protocol.
int32_t select_boat_dialog(gui_window* window, int32_t message);

// Enters the boat windows' handlers in the request table rows (select
// boat, boats in scene, boat views, boat settings; the water and land
// settings rows close the boat settings). Called once at start-up.
void register_boat_dialogs();

// The filters of the select boat window (index of the drop-down row).
constexpr int32_t boat_length_filter_count = 7;
constexpr int32_t boat_type_filter_count = 5;
extern const char* const boat_length_filter_text[boat_length_filter_count];
extern const char* const boat_type_filter_text[boat_type_filter_count];
// True when a boat of this length (feet) lies in the row's range, both ends
// included; a bad row passes nothing.
bool boat_length_passes(int32_t row, float length_ft);
// True when a boat with these kind flags passes the type row.
bool boat_type_passes(int32_t row, int32_t kind_flags);

// The "Select boats" window: the boats in the scene and the catalogue, the
// actions on them and the selected boat's values.
int32_t boats_in_scene_dialog(gui_window* window, int32_t message);

// Its program-wide memory (there is one such window): the own-boat number
// (1-based, 0 none, -1 rebuild) and boat count of the last list rebuild,
// and the slider hold that pauses the readouts after a drag.
struct boats_in_scene_memory {
    int32_t own_number = -1;
    int32_t count = -1;
    bool slider_hold = false;
};
extern boats_in_scene_memory boats_in_scene_state;

// The "Select animals" window: the scene's animals and those installed
// under "animals\", moved between the two.
int32_t select_animals_dialog(gui_window* window, int32_t message);
// The sub-folders of "animals\" whose names may become parts of paths,
// sorted; others are logged and left out.
void list_available_animals(gui_window* list);

// The "Views" window: the own boat's viewpoints, the view modes and the
// eye sliders.
int32_t boat_views_dialog(gui_window* window, int32_t message);
// Its program-wide cache: the boat number whose viewpoints are listed
// (-1: rebuild on the next draw).
extern int32_t boat_views_listed_boat;
// The row the user chose last and the boat it belongs to (-1: none): it
// stays selected when the list is rebuilt for that boat.
struct boat_views_choice {
    int32_t boat = -1;
    int32_t row = -1;
};
extern boat_views_choice boat_views_chosen;

// Viewpoint requests of the views window, served once a frame by the main
// loop (serve_boat_view_requests) outside the window's handler.
struct boat_view_request_flags {
    uint8_t add_viewpoint = 0;
    uint8_t delete_viewpoint = 0;
    int32_t delete_index = -1;  // the viewpoint row selected when asked
};
extern boat_view_request_flags boat_view_requests;
void serve_boat_view_requests();
// The eye's move along one axis for slider value 0..255 over a step of
// `step` seconds: s = (value - 127.5) / 127.5, nothing within 0.01 of the
// middle, else s^3 x step x 10 m.
float eye_slider_move(int32_t value, float step);

// The "Boat and realism settings" window: eighteen option boxes, the own
// boat's dampening and heel-stability sliders, "Save boat config" and the
// tabs to the sibling settings windows.
int32_t boat_settings_dialog(gui_window* window, int32_t message);
// Its five sliders (yaw, pitch, roll, inertial heel, sail heel): the slider
// position of a boat value and the boat value of a slider position, in
// single precision.
constexpr int32_t boat_settings_slider_count = 5;
float boat_settings_slider_of(int32_t k, float value);
float boat_settings_value_of(int32_t k, float slider);
