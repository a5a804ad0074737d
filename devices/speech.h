#pragma once
#include <cstdint>

// Index of the chosen voice in the installed voice list.
extern int32_t speech_voice;
