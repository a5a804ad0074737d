#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct gui_window;

// The cruise windows: "Select cruise" lists the cruise files of the working
// folder ("<name>.def"), filters them by scenery, shows a cruise's previews
// and description, opens or deletes one; "Save cruise" saves the running
// situation under a typed name. They read only a cruise file's head (the
// scenery and own boat names, the map centre) and the description after
// its "@" line.

// The longest cruise name (the file name without ".def") a user may type.
constexpr size_t cruise_name_max = 39;

// The head of a cruise file: its first two words (names of at most 39
// characters that may become parts of paths) and, when present and inside
// the grid, the map centre (the file stores column and row less 12).
struct cruise_head {
    char scenery[40] = {};
    char boat[40] = {};
    bool has_centre = false;
    int32_t column = 0, row = 0;
};
// False when the file is not there, and with a log line when it cannot be
// read or its names are missing, too long or not usable as names. A missing or out-of-grid centre
// leaves has_centre false (logged) and the head still good.
bool read_cruise_head(const char* file_name, cruise_head& head);

// Reads a cruise file's head into the start selection: the scenery and own
// boat names, and while the start screen is up (root style 10) the map
// centre, which stays as it was when the file gives none inside the grid.
// False when the file cannot be read (nothing changes then).
bool read_cruise_header(const char* file_name);

// The list names of the cruise files in the working folder (the whole name
// before ".def"), those of one scenery only when scenery is given (files
// whose head cannot be read are left out then), in byte order.
std::vector<std::string> list_cruise_names(const char* scenery);

// Deletes "<name>.def" with every track file of its name ("<name>.pt<k>")
// and what a save of it left (delete_cruise); files that are not there are
// ignored. Nothing happens for a name that is not usable as a file name.
void delete_cruise_files(const char* name);

// Why a typed cruise name cannot become a file name, or null when it can:
// empty, longer than 39 characters, with a path separator, "..", a drive
// colon or a control character.
const char* cruise_name_problem(const char* name);

// The select cruise window's sizes are those of its layout times this
// factor: 1.5, or on a smaller screen as much as the screen holds with the
// window's frame, but never below 1 (on a screen smaller still the window
// is scaled down to fit).
float select_cruise_factor();

int32_t select_cruise_dialog(gui_window* window, int32_t message);
int32_t save_cruise_dialog(gui_window* window, int32_t message);
