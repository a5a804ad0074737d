#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of a cruise file ("<name>.def"): one item per line, read back as
// whitespace-separated tokens in the same order. This part only turns text
// into values and values into text; scene/cruise.cpp takes the values from
// the scene and gives them back to it.
//
// Reading keeps every value it could not read empty (an unset optional):
// the scene keeps its own value for it. Records beyond the capacities are
// read and dropped, so the items after them stay in place. A file that ends
// early stops the reading at that item (stopped_at); what was read before
// still counts.

constexpr int32_t cruise_written_version = 7;
constexpr const char* cruise_tag = "QX_70B01";
constexpr const char* cruise_no_name = "[NULL]";
constexpr int32_t cruise_max_boats = 24;       // other boats read from item 28
constexpr int32_t cruise_max_states = 25;      // the own boat and 24 others
constexpr int32_t cruise_max_waypoints = 64;
constexpr int32_t cruise_max_animals = 64;
constexpr size_t cruise_max_name = 39;         // scenery, boat and animal folder names
constexpr int32_t cruise_grid_last = 1023;     // map centres lie in 0..1023
// With no scenery (the open sea) a map centre is a cell of one arc-minute:
// the column is the longitude's, the row 1023 plus the latitude's.
constexpr int32_t cruise_open_sea_columns = 180 * 60;
constexpr int32_t cruise_open_sea_rows = 90 * 60;
constexpr bool cruise_column_ok(bool open_sea, int64_t column) {
    return open_sea ? column >= -cruise_open_sea_columns && column <= cruise_open_sea_columns
                    : column >= 0 && column <= cruise_grid_last;
}
constexpr bool cruise_row_ok(bool open_sea, int64_t row) {
    return open_sea ? row >= cruise_grid_last - cruise_open_sea_rows && row <= cruise_grid_last + cruise_open_sea_rows
                    : row >= 0 && row <= cruise_grid_last;
}
// The largest cruise file read (a file written by the program is a few kB).
constexpr size_t cruise_max_file_bytes = 4u << 20;

using cruise_float = std::optional<float>;
using cruise_int = std::optional<int32_t>;

// One other boat (item 28): the folder name ("" when the name read is not a
// usable folder name: the boat is left out), the body frame's position,
// heading, speed and next waypoint.
struct cruise_boat {
    std::string name;
    cruise_float x, y, z, heading, speed;
    cruise_int next_waypoint;
};

// One per-boat record of item 45, in writing order: state bits, throttle
// and tow number (1-based in writing order, 0 none).
struct cruise_boat_state {
    cruise_int bits;
    cruise_float throttle;
    cruise_int tow;
};

// Per-boat state bits.
enum : int32_t {
    cruise_sinking = 1, cruise_capsized = 2, cruise_light_on = 4, cruise_anchored = 8, cruise_docked = 16,
    cruise_auto_pilot = 32, cruise_auto_sail = 64, cruise_first_damage_mark = 128, cruise_second_damage_mark = 256
};
// Effect bits of item 8.
enum : int32_t { cruise_rain = 1, cruise_hail = 2, cruise_snow = 4, cruise_thunder = 8 };
// Render bits of item 18.
enum : int32_t { cruise_refraction_pass = 1, cruise_reflection_pass = 4 };

struct cruise_waypoint {
    cruise_float column, row;  // map grid units (the file holds them less 12)
};

struct cruise_file {
    // 1-5. Names are "" for "[NULL]" (and for a name that is not a usable
    // folder name when read). The centre is as stored (the file holds it
    // less 12); one outside the grid is not read (noted).
    std::string scenery;
    std::string own_boat;
    bool own_boat_written = false;  // item 2 was not "[NULL]" (it numbers the boat records)
    cruise_int centre_column, centre_row;
    int32_t version = cruise_written_version;
    // 6-10.
    cruise_int high_cloud, low_cloud, effects, camera_on_board, open_panel;
    // 11-17: the own boat.
    cruise_float own_heading, own_speed, own_throttle, own_fuel, own_x, own_y, own_z;
    // 18-27.
    cruise_int render_bits;
    cruise_float brightness, wave_bump, time_of_day, visibility, clearness;
    cruise_int cloud_cover;
    cruise_float wind_direction, wind_speed, wave_height;
    // 28.
    int64_t boats_listed = 0;  // N as the file gives it (0 when negative)
    std::vector<cruise_boat> boats;  // at most cruise_max_boats
    // 29 (at most cruise_max_waypoints).
    std::vector<cruise_waypoint> waypoints;
    // 30.
    cruise_int own_next_waypoint;
    // 31-37.
    cruise_float view_yaw, view_pitch, drag_yaw, drag_pitch, camera_x, camera_y, camera_z;
    // 38-40.
    cruise_float current_x, current_z, sea_level;
    // 43 (at most cruise_max_animals; "" for a name left out).
    std::vector<std::string> animals;
    // 44.
    bool tag_found = false;
    // 45, in writing order (at most cruise_max_states).
    std::vector<cruise_boat_state> states;
    // 46-59.
    cruise_float sea_red, sea_green, sea_blue, underwater_visibility, brightness2;
    cruise_int particles_density, plants_density, rocks_density;
    cruise_float plants_size, rocks_size, water_turbulence, date, wave_swelling;
    // 60 (at most cruise_max_waypoints).
    std::vector<cruise_int> waypoint_flags;
    // 62: the text after the "@" line (not needed to load a cruise).
    std::string description;

    // ---- Reading: where it stopped (0: it read through the tag block),
    // and what it met on the way, one line each (at most max_notes).
    int32_t stopped_at = 0;
    std::vector<std::string> notes;
    static constexpr size_t max_notes = 16;
};

// Reads the text of a cruise file. Never fails: see stopped_at and notes.
cruise_file parse_cruise(std::string_view text);

// The text of a cruise file, items 1-62, version 7. Every value is written
// as given (unset ones as 0), floats in the shortest form that reads back
// to the same float in the "C" locale. False, with the reason in error,
// when a name could not be read back as one token (empty or holding white
// space) or a count exceeds its capacity.
bool format_cruise(const cruise_file& c, std::string& out, std::string& error);

// The shortest "C" form of a float that reads back exactly.
std::string cruise_float_text(float v);

// Whether a name can stand as one token of a cruise file: a safe one-word
// folder name (plat::is_word_name) of at most cruise_max_name characters,
// the same check the network decoder makes.
bool cruise_token_ok(std::string_view name);

// The base name of the track files: the cruise file name less its ending
// ("# Last Cruise.def" -> "# Last Cruise", "trip.1.def" -> "trip.1"), so
// that every cruise has tracks of its own; empty when the name holds no
// ".", which writes and reads no track files.
std::string cruise_track_base(std::string_view cruise_path);
// The base the cruises of earlier versions named their tracks with: the
// name cut at its first "." ("trip.1.def" -> "trip"), which cruises whose
// names differ after a dot shared. Read only for a stored cruise whose own
// tracks are not there.
std::string cruise_legacy_track_base(std::string_view cruise_path);
// "<base>.pt<k>".
std::string cruise_track_file(std::string_view base, int32_t k);
// The cruise as the user knows it, in quotes: the file name without its
// folder and its ".def" ("# Last Cruise.def" -> "\"# Last Cruise\"").
std::string cruise_shown_name(std::string_view cruise_path);
