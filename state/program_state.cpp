#include "state/program_state.h"

#include <climits>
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
// The lines that found every place taken since the last word of them.
int left_out = 0;

// The line that stands for the lines left out, where they would have been.
void write_left_out(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d more %s came than the message log takes at once: see Logfile.txt", left_out,
                  left_out == 1 ? "line" : "lines");
    left_out = 0;
}
}  // namespace

void post_message(const char* text) {
    // After lines left out, the word of them goes first and takes a place.
    if (notice_count >= notice_capacity - (left_out > 0 ? 1 : 0)) {
        if (left_out < INT_MAX)
            ++left_out;
        return;
    }
    if (left_out > 0)
        write_left_out(notices[notice_count++], sizeof notices[0]);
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
    if (!out || capacity == 0)
        return false;
    if (notice_count <= 0) {
        if (left_out <= 0)
            return false;
        write_left_out(out, capacity);
        return true;
    }
    std::snprintf(out, capacity, "%s", notices[0]);
    std::memmove(notices[0], notices[1], sizeof notices[0] * static_cast<size_t>(notice_count - 1));
    --notice_count;
    return true;
}

void clear_notices() {
    notice_count = 0;
    left_out = 0;
}
