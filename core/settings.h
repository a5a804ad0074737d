#pragma once
#include <cstdint>
#include <span>
#include <string>

// A settings file: a tag line, then values by position, one per line. The
// caller's table says what each value is and which global it goes to.

enum class setting_kind : uint8_t { u32, i32, boolean, u16, f32 };

struct setting_slot {
    setting_kind kind;
    void* target;  // uint32_t*, int32_t*, uint8_t* (bool), uint16_t* or float*
};

// Reads the file. True when the tag and every value were read; then the
// values are stored. A file with another tag is deleted; a damaged file (a
// value missing or not a number) changes nothing. In both cases the result
// is false. Sets settings_previous_run_unclean.
bool read_settings_file(const char* name, const char* tag, std::span<const setting_slot> slots);
// The file's text for the current values of the slots.
std::string settings_file_text(const char* tag, std::span<const setting_slot> slots);
// Writes the text (temporary name, then rename) and marks the run as ended
// cleanly. False, logged, when the file could not be written.
bool write_settings_file(const char* name, const std::string& text);

// Whether the run that last read the file ended without saving it (a crash
// or a failed device start): start-up then shows the device settings dialog
// again, pre-filled with the values read. Set by read_settings_file.
extern bool settings_previous_run_unclean;
// Marks the run as started: until the file is written, a next start sees it
// as not ended cleanly.
void settings_mark_running(const char* name);
// The marker file of a settings file.
std::string settings_run_marker(const char* name);
