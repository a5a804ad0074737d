#pragma once
// The beacon being edited and its file, blink*.def.
//
// A beacon blinks by a list of time segments (end time in seconds, light
// flag) and shows coloured sectors by bearing (angle in radians clockwise
// from north, red, green, blue). Everything after the sector rows (the
// beacon's model part) is kept as text and written back unchanged.
//
// File layout, lines ending in CR LF:
//   segment count S
//   S lines: time flag
//   an empty line
//   sector count C
//   C lines: angle red green blue
//   kept lines, verbatim
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lightplot {

// Rows 1..max_rows of each table; row 0 is never edited and reads as 0.
constexpr int max_rows = 50;
constexpr int max_kept_lines = 101;
// Adding stops at this many entries, although files with more load.
constexpr int add_limit = 25;
// The simulator reads no more than these.
constexpr int simulator_max_segments = 31;
constexpr int simulator_max_sectors = 30;
// A beacon file is a few kilobytes; anything far larger is not one.
constexpr std::size_t max_file_bytes = 1 << 20;

struct beacon {
    std::int16_t segment_count = 0;
    // [row][0] time in seconds, [row][1] light flag (1 on, 0 off).
    float segments[max_rows + 1][2] = {};
    std::int16_t sector_count = 0;
    // [row][0] angle in radians, [row][1..3] red, green, blue 0..255.
    float sectors[max_rows + 1][4] = {};
    std::array<std::string, max_kept_lines> kept_lines;
    int kept_line_count = 0;
};

// A number as the form runtime prints it: a blank or a minus sign, the
// shortest form of the single-precision value with at most 7 significant
// digits (no zero before the decimal point, exponent form outside
// 1E-04..9999999), and a blank. Always "C" form.
std::string print_number(float value);
// A count, printed the same way (" 12 ").
std::string print_count(int value);

// Reads a beacon from the text of a file into `model`. Rows beyond the new
// counts and kept lines beyond the new kept line count keep what they held.
// On failure `model` is left exactly as it was and `error` says why.
bool parse_beacon(std::string_view text, beacon& model, std::string& error);
// The bytes of the file for `model`.
std::string format_beacon(const beacon& model);

// Reads and parses the file at `path`; `model` is unchanged on failure.
bool read_beacon_file(const std::filesystem::path& path, beacon& model, std::string& error);
// Writes the file through a temporary name in the same folder and renames it
// into place, replacing an existing file.
bool write_beacon_file(const std::filesystem::path& path, const beacon& model, std::string& error);

// Editing. Adding stops at add_limit entries; the new last row takes the
// previous row's time or angle plus 0.5 and keeps whatever else it held.
// Deleting drops the last entry and stops at 0. Each returns whether the
// count changed.
bool add_sector(beacon& model);
bool delete_sector(beacon& model);
bool add_segment(beacon& model);
bool delete_segment(beacon& model);

// Times never decrease along the segment list: a segment whose time is below
// its predecessor's is raised to it.
void raise_segment_times(beacon& model);

// True when the beacon holds more segments or sectors than the simulator
// reads.
bool exceeds_simulator(const beacon& model);

}  // namespace lightplot
