#include "devices/speech.h"

int32_t speech_voice = 0;
