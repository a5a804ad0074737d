#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/settings.h"

// The program's settings file "qx.ini": the tag "QX_75", then 185 values by
// position, one per line. Each value is the global of the subsystem that
// uses it.
constexpr const char* settings_file_name = "qx.ini";
constexpr const char* settings_tag = "QX_75";
constexpr int settings_count = 185;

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
// The file's text for the current values.
std::string settings_text();
