#pragma once
#include <array>
#include <cstdint>
#include <string>

// The settings file "qx.ini": the tag "QX_75", then 185 values by position,
// one per line. Each value is the global of the subsystem that uses it.
constexpr const char* settings_file_name = "qx.ini";
constexpr const char* settings_tag = "QX_75";
constexpr int settings_count = 185;

enum class setting_kind : uint8_t { u32, i32, boolean, u16, f32 };

struct setting_slot {
    setting_kind kind;
    void* target;  // uint32_t*, int32_t*, uint8_t* (bool), uint16_t* or float*
};

// Slot k holds value k + 1 of the file.
const std::array<setting_slot, settings_count>& settings_table();

// Reads the file. True when the tag and all 185 values were read; then the
// values are stored (clamped where a value could break the program). A file
// with another tag is deleted; a damaged file (a value missing or not a
// number) changes nothing. In both cases the result is false.
bool load_settings(const char* name);
// Writes the tag and the 185 current values (temporary name, then rename)
// and marks the run as ended cleanly.
void save_settings(const char* name);

// Whether the run that last read the file ended without saving it (a crash
// or a failed device start): start-up then shows the device settings dialog
// again, pre-filled with the values read. Set by load_settings.
extern bool settings_previous_run_unclean;
// Marks the run as started: until save_settings, a next start sees it as
// not ended cleanly.
void settings_mark_running(const char* name);
// The marker file of a settings file.
std::string settings_run_marker(const char* name);
// The file's text for the current values.
std::string settings_text();
