#include "state/program_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"

char window_title[40];
bool start_screen_up = false;
int32_t frame_sleep_ms = 10;
char status_text[128];
char message_text[256] = {};

namespace {
char notices[notice_capacity][256] = {};
int notice_count = 0;
}  // namespace

void post_message(const char* text) {
    if (notice_count >= notice_capacity)
        return;
    std::snprintf(notices[notice_count++], sizeof notices[0], "%s", text ? text : "");
}

void post_notice(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    if (n < 0)
        return;
    log_printf("%s", text);
    post_message(text);
}

bool take_notice(char* out, size_t capacity) {
    if (notice_count <= 0 || !out || capacity == 0)
        return false;
    std::snprintf(out, capacity, "%s", notices[0]);
    std::memmove(notices[0], notices[1], sizeof notices[0] * static_cast<size_t>(notice_count - 1));
    --notice_count;
    return true;
}

void clear_notices() { notice_count = 0; }
