#pragma once
#include <cstdint>

// Sound volumes in hundredths of a decibel (0 = full, -10000 = silent).
extern int32_t wind_volume;
extern int32_t waves_volume;
extern int32_t engine_volume;
extern int32_t general_volume;  // the standard sound slots ("Misc Volume")

constexpr int32_t volume_min = -10000;
constexpr int32_t volume_max = 0;
