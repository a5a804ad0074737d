#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The scenery's radio file "radio.txt": records of two lines, eight numbers
// ("C" locale, as "%f" reads them; values that do not scan stay 0) and a text
// up to its first control character. Number lines are read to 259
// characters and texts to 255, the rest of a longer line skipped; only a
// line-end character is dropped, so a last line without one is whole.
// Records past max_radio_records are ignored, and trailing records without a
// text are dropped.
constexpr int32_t max_radio_records = 1024;
constexpr size_t radio_text_capacity = 256;

enum radio_value : int32_t {
    rv_east,          // longitude of the trigger point, degrees
    rv_north,         // its latitude, degrees
    rv_heading_low,   // heading window, degrees, strict
    rv_heading_high,
    rv_speed_low,     // speed window, knots, strict
    rv_speed_high,
    rv_radius,        // metres
    rv_repeat,        // seconds before the record fires again
    radio_value_count
};

struct radio_record {
    float values[radio_value_count] = {};
    char text[radio_text_capacity] = {};
    uint32_t next_time = 0;  // tick (ms) from which the record may fire again
};

// Parses the text into out (emptied first); returns how many records past
// the capacity were ignored.
int32_t parse_radio_file(std::string_view text, std::vector<radio_record>& out);
