#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/d3d_app.h"

// The device settings dialog "Brinemark Quick Start Options": adapter,
// rendering device, vertex processing, screen mode and window mode, chosen
// before the device exists (or, with the adapter and device fixed, while it
// runs).

struct screen_mode {
    uint32_t width = 0, height = 0, refresh_rate = 0;
    int32_t format = format_r5g6b5;
};

// Bits per pixel shown for a format: 32 for formats 20, 21 and 22, else 16.
int format_bits(int32_t format);
// "%d x %d x %d x %d hz"
std::string screen_mode_text(const screen_mode& m);
// The entry equal to the desktop mode in size, format and refresh; failing
// that the last entry with its size and refresh; failing that the first
// (-1 for an empty list).
int select_desktop_mode(const std::vector<screen_mode>& modes, const screen_mode& desktop);
// The entry equal to the stored mode in size, format and refresh; failing
// that, the desktop's entry as select_desktop_mode finds it.
int select_stored_mode(const std::vector<screen_mode>& modes, const screen_mode& stored, const screen_mode& desktop);

// What the dialog lists, read from the video layer: the 16-bit modes, then
// the 32-bit ones.
struct device_dialog_content {
    std::vector<std::string> adapters;
    std::vector<int32_t> device_types;  // available device types, table order
    std::vector<screen_mode> modes;
    screen_mode desktop;
};
device_dialog_content read_device_dialog_content(int adapter);

extern const char* const device_type_names[3];       // types 1, 2, 3
extern const int32_t vertex_processing_table[3];     // 32, 64, 128
extern const char* const vertex_processing_names[3];

// Shows the dialog modally. 1 for "Start >>", 0 for "Exit" (or the program
// asked to end before it showed); 1 too when it cannot be shown (no
// display, the dialogs' library missing or damaged, the last start ended
// while it was up: the reason logged and kept for device_dialog_not_shown),
// and the program goes on with the settings as they are.
//
// The form is the Qt dialogs' library beside the program, loaded the first
// time the dialog shows. A damaged library may pass every check of its file
// and still kill the program as it is loaded or as it makes the form: the
// program first runs itself again as a trial (try_dialogs_library) that
// loads it, finds its entries and makes the form on the Qt platform of the
// program's window without showing it, and loads it only when that trial
// came through. From before the program loads the library until the
// dialog is down a marker file (device_dialog_marker) says so: a start that
// finds it (the last one ended while the dialog loaded or was up) does not
// show the dialog again, so that a library that fails only once the
// program loads it or once shown cannot end every later start. A marker
// that cannot be written is said in the log, and the dialog shows without.
// stored_values: the device choice globals hold the stored settings (the
// start after a run that did not end cleanly). The screen mode list then
// shows the stored mode where it lists it, and in windowed mode "Start >>"
// keeps the stored window size; without stored values it takes the listed
// mode, the desktop's unless the user chose another.
int run_device_settings_dialog(bool stored_values = false);

// Why the dialog could not be shown at the last run_device_settings_dialog,
// in a few words for the user (the log has it in full); empty when it was
// shown, or was not due.
const std::string& device_dialog_not_shown();
// The marker file of a dialog that is up, beside the settings file.
std::string device_dialog_marker();
// The program ends while the dialog is up, not through it (a library ended
// the process): the marker goes, as the dialog did not fail; but where the
// program was loading the dialogs' library, the library ended it, and the
// marker stays.
void device_dialog_abandoned();
// The dialogs' library's file while the program loads it (its constructors
// run), else null.
const char* dialogs_library_loading();

// The trial run of the dialogs' library: the program started again with
// this switch, the library's file and the Qt platform after it, calls
// try_dialogs_library and ends with its result; an exit() on the way (the
// library ended the process) ends it with dialogs_trial_ended_by_exit.
constexpr const char* dialogs_trial_switch = "--try-dialogs-library";
constexpr int dialogs_trial_ended_by_exit = 5;
// Loads the library at path, finds its entries and makes the form on the
// platform without showing it: 0 when all came through, else a status of
// its own with the reason on standard error.
int try_dialogs_library(const char* path, const char* platform);
