#include "devices/sound.h"

int32_t wind_volume = -1500;
int32_t waves_volume = -1250;
int32_t engine_volume = -1000;
int32_t general_volume = -320;
