#pragma once
// The calibration of a geo-referenced picture: its two reference pairs, the
// file beside the picture that keeps them (eight numbers, one a line), and
// the pairs a picture without a file starts with.
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/landforge/view.h"

namespace landforge {

// The calibration file of a picture: the picture's path with its file
// name's extension replaced by ".txt" (chart.jpg gives chart.txt, also in a
// folder whose name holds a dot).
std::filesystem::path georef_file_for(const std::filesystem::path& picture);

// Pair 0 all zero, pair 1 the picture's far corner on the map's: the
// picture covers the map picture exactly.
void default_georef(georef_pair (&g)[2], float pic_width, float pic_height);

std::string format_georef(const georef_pair (&g)[2]);
// False (with `error`, `g` unchanged) unless the text holds eight finite
// numbers.
bool parse_georef(std::string_view text, georef_pair (&g)[2], std::string& error);

}  // namespace landforge
