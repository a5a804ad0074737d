#include "state/program_state.h"

char window_title[40];
bool start_screen_up = false;
int32_t frame_sleep_ms = 10;
char status_text[128];
char message_text[256] = {};
