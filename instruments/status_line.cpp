// The status line, the timed message lines, the message log display, the
// chat entry line and the player list over the 3D view.
#include "instruments/status_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/netplay_flags.h"
#include "core/options.h"
#include "graphics/font.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "state/program_state.h"
#include "netplay/netplay.h"
#include "platform/text.h"

status_world* status_link = nullptr;

namespace {

struct transient_line {
    char text[message_text_size] = {};
    uint32_t expiry = 0;
    bool live = false;
};
transient_line line_a, line_b;
uint32_t cursor_blink = 0;

// a later than b on the wrapping millisecond tick.
bool later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// Whole part toward zero, held inside the int range (0 for NaN).
int32_t cut(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

void consume(char* text, size_t size, transient_line& line, uint32_t duration, uint32_t tick) {
    if (!text || size == 0 || text[0] == 0)
        return;
    // The writer's buffer may lack its terminator: copy a bounded, ended text.
    char copy[message_text_size];
    const size_t n = strnlen(text, std::min(size, sizeof copy - 1));
    std::memcpy(copy, text, n);
    copy[n] = 0;
    add_message_line(copy);
    if (!show_message_log) {
        plat::copy_bounded(line.text, copy);
        line.expiry = tick + duration;
        line.live = true;
    }
    if (status_link)
        status_link->speak(copy);
    std::memset(text, 0, size);
}

// The lines the message line may take before its text steps down to the
// smallest size of its face.
constexpr int message_line_rows = 4;

// The message line (a notice, a message) in its row under the status line,
// clear of the view's left and right edges: on one line where it fits at
// its size or a smaller one of its face, else wrapped over the rows below.
// Drawn outside the font batches.
void draw_message_line(const char* text, float w, float h) {
    font* f = gui_fonts[1];
    if (!f || !text || !text[0])
        return;
    const float sx = gui_text_scale_x, sy = gui_text_scale_y;
    const float left = 0.05f - w, right = w - 0.05f;
    const float room = right - left;
    const text_fit fit = fit_text(f, text, room, sx);
    font* shown = fit.f ? fit.f : f;
    uint32_t flags = 0;
    if (!fit.fits) {
        flags = text_wrap;
        if (font* wrapped = fit_wrapped_text(f, text, room, message_line_rows, sx))
            shown = wrapped;
    }
    // The first line's foot 0.08 below the row's top; the lines below run
    // down the view.
    shown->draw_text_in_box(left, h - 0.16f, right, -h, text, flags, 0.0f, -0.08f, sx, sy, status_yellow);
}

// The message log's rows over the 3D view, the newest lowest, each
// wrapped at the view's right edge: a row of several lines takes their
// room and the older rows stand above it, as many as the band holds.
// Drawn inside the batch of font 1.
void draw_message_log(float w, float h) {
    font* f = gui_fonts[1];
    const int32_t rows = status_log_rows(h);
    if (!f || rows <= 0)
        return;
    const float left = -0.95f * w, right = w - 0.05f;
    const float line = line_height_units(f, gui_text_scale_y);
    // The foot of the highest row, and of the next row's last line.
    const float highest = -0.5f * h + 0.1f * static_cast<float>(rows - 1);
    float foot = -0.5f * h;
    for (int32_t k = 0; k < rows && k < message_log_lines; ++k) {
        const char* text = message_log[k];
        const int lines = wrapped_line_count(f, text, right - left, gui_text_scale_x);
        const float first = foot + line * static_cast<float>(lines - 1);
        if (first > highest + 1e-4f)
            break;
        // The box from a row above the first line's foot down to below the
        // last line's.
        draw_text(left, first + 0.1f, right, foot - 0.05f, text, text_wrap, 0.0f, -0.1f, 1, 1, status_yellow, true);
        foot = first + 0.1f;
    }
}

}  // namespace

int32_t status_heading_degrees(float degrees) {
    int32_t d = cut(degrees);
    if (d < 0)
        d += 360;
    return d;
}

void status_split_hours(float hours, int32_t* hh, int32_t* mm, int32_t* ss) {
    const double a = std::isfinite(hours) ? std::fabs(static_cast<double>(hours)) : 0.0;
    const int32_t h = cut(a);
    const double f = a - h;
    const int32_t m = cut(60.0 * f);
    *hh = h;
    *mm = m;
    *ss = cut(3600.0 * f - 60.0 * m);
}

void format_status_line(char* out, size_t capacity, const status_readings& r) {
    if (!out || capacity == 0)
        return;
    int32_t hh = 0, mm = 0, ss = 0;
    status_split_hours(r.time_of_day, &hh, &mm, &ss);
    std::snprintf(out, capacity, "%8.4f%c  %8.4f%c  %3.1fm  %02d:%02d:%02d  %03d deg  %d kts  %d fps",
                  std::fabs(r.longitude), r.longitude > 0 ? 'E' : 'W', std::fabs(r.latitude),
                  r.latitude > 0 ? 'N' : 'S', static_cast<double>(r.altitude), hh, mm, ss,
                  status_heading_degrees(r.heading), cut(r.speed_knots), r.fps);
}

void format_status_mode(char* out, size_t capacity, int32_t mode, const status_readings& r) {
    if (!out || capacity == 0)
        return;
    out[0] = 0;
    if (mode == status_mode_fps)
        std::snprintf(out, capacity, "%d fps", r.fps);
    else if (mode == status_mode_full)
        format_status_line(out, capacity, r);
}

int32_t status_log_rows(float half_height) {
    const double n = std::trunc(15.0 * static_cast<double>(half_height) - 2.0);
    if (!(n > 0))
        return 0;
    return static_cast<int32_t>(std::min(n, static_cast<double>(status_log_rows_max)));
}

int32_t format_player_list(char (*lines)[status_player_line_size], int32_t max_lines) {
    int32_t written = 0;
    for (const netplay_player& p : netplay_players) {
        if (written >= max_lines)
            break;
        if (p.id == 0)
            continue;
        char name[sizeof p.name + 1];
        const size_t n = strnlen(p.name, sizeof p.name);
        std::memcpy(name, p.name, n);
        name[n] = 0;
        std::snprintf(lines[written], sizeof lines[written], "%d. %s", written, name);
        ++written;
    }
    return written;
}

void consume_status_texts(uint32_t tick) {
    if (status_link)
        consume(status_link->status_buffer(), status_text_size, line_a, status_line_a_ms, tick);
    // A waiting notice takes the message line when it is free.
    if (message_text[0] == '\0')
        take_notice(message_text, sizeof message_text);
    consume(message_text, sizeof message_text, line_b, status_line_b_ms, tick);
}

const char* status_timed_line(int32_t which, uint32_t tick) {
    const transient_line& l = which == 0 ? line_a : line_b;
    return l.live && later(l.expiry, tick) ? l.text : nullptr;
}

bool take_chat_entry(uint32_t tick, char* out, size_t capacity) {
    const size_t n = strnlen(chat_text, sizeof chat_text - 1);
    chat_text[n] = 0;
    if (n > 0 && chat_text[n - 1] == '\r') {
        chat_text[n - 1] = 0;
        char line[message_line_size];
        std::snprintf(line, sizeof line, "me - %s", chat_text);
        add_message_line(line);
        if (status_link)
            status_link->send_chat(chat_text);
        std::memset(chat_text, 0, sizeof chat_text);
        return true;
    }
    if (!out || capacity == 0)
        return false;
    if (later(tick, cursor_blink + 200))
        cursor_blink = tick + 400;
    std::snprintf(out, capacity, "%s%s", chat_text, later(tick, cursor_blink) ? "_" : "");
    return false;
}

void reset_status_line() {
    line_a = transient_line{};
    line_b = transient_line{};
    cursor_blink = 0;
}

void toggle_message_log() {
    if (chat_mode) {
        chat_mode = 0;
    } else {
        show_message_log = show_message_log ? 0 : 1;
        chat_mode = show_message_log;
    }
    if (chat_mode) {
        start_chat_line();
    } else {
        gui_input.text_entry = 0;
        sync_keyboard_capture();
    }
}

void cycle_status_mode() {
    status_corner_mode = (std::clamp(status_corner_mode, 0, 2) + 1) % 3;
}

void draw_status_line() {
    const uint32_t tick = tick_ms;
    consume_status_texts(tick);
    const float w = gui_scale_x, h = gui_scale_y;
    status_readings r;
    r.fps = frames_per_second;
    r.time_of_day = time_of_day;
    if (status_link)
        status_link->readings(&r);
    font_begin(0);
    font_begin(1);
    char buffer[message_text_size];
    const int32_t mode = status_link ? status_corner_mode : std::min(status_corner_mode, 1);
    format_status_mode(buffer, sizeof buffer, mode, r);
    if (buffer[0])
        draw_text(0.05f - w, h - 0.08f, w, h, buffer, 0, 0, 0, 1, 1, status_yellow, true);
    if (const char* a = status_timed_line(0, tick))
        draw_text(0.05f - w, h - 0.16f, w, h - 0.08f, a, 0, 0, 0, 1, 1, status_yellow, true);
    if (show_message_log) {
        draw_message_log(w, h);
        if (chat_mode && !take_chat_entry(tick, buffer, sizeof buffer)) {
            draw_text_scaled(-0.95f * w, -0.98f * h, buffer, status_red, 1, 1, 1);
            draw_rect_outline(-0.96f * w, -0.98f * h, 0.96f * w, -0.98f * h + 0.08f, status_red);
        }
        if (netplay_flags.session_active && netplay_player_count != 0) {
            char lines[max_netplay_players][status_player_line_size];
            const int32_t n = format_player_list(lines, max_netplay_players);
            for (int32_t i = 0; i < n; ++i)
                draw_text_scaled(w - 0.35f, -0.5f * h + 0.1f * static_cast<float>(i), lines[i], status_yellow, 1, 1,
                                 1);
        }
    }
    font_end(0);
    font_end(1);
    if (const char* b = status_timed_line(1, tick))
        draw_message_line(b, w, h);
}
