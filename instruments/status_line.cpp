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
    consume(message_text, sizeof message_text, line_b, status_line_b_ms, tick);
    // Then every line that waits, in the order posted: lines posted in the
    // same moment (two players announced together) all reach the log.
    char waiting[message_text_size];
    while (take_notice(waiting, sizeof waiting))
        consume(waiting, sizeof waiting, line_b, status_line_b_ms, tick);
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

void status_band_texts(uint32_t tick, status_bands& out) {
    status_readings r;
    r.fps = frames_per_second;
    r.time_of_day = time_of_day;
    if (status_link)
        status_link->readings(&r);
    const int32_t mode = status_link ? status_corner_mode : std::min(status_corner_mode, 1);
    format_status_mode(out.line, sizeof out.line, mode, r);
    out.timed[0] = status_timed_line(0, tick);
    out.timed[1] = status_timed_line(1, tick);
}

namespace {

// The lines a text on f takes wrapped at `width`, as the drawing wraps
// them: their starts and lengths, at most `max` lines. Returns the count.
int32_t wrap_lines(const font* f, const char* text, float width, size_t* starts, size_t* lengths, int32_t max) {
    const size_t size = std::strlen(text);
    int32_t lines = 0;
    for (size_t at = 0; at < size && lines < max;) {
        size_t next = 0;
        const size_t n = first_wrapped_line(f, text + at, width, gui_scale_x, &next);
        starts[lines] = at;
        lengths[lines] = n;
        ++lines;
        if (next == 0)
            break;
        at += next;
    }
    return lines;
}

// The room of a band's text across: from status_text_left right of the
// left edge to as far from the right edge.
float band_room(float w) { return 2.0f * w - 2.0f * status_text_left; }

}  // namespace

int32_t lay_out_status_bands(const status_bands& b, float w, status_band_row* out) {
    for (int band = 0; band < status_band_max; ++band)
        out[band] = status_band_row{};
    font* bold = gui_fonts[1];
    if (!bold)
        return 0;
    const float room = band_room(w);
    // Each text from its own band down, or under the lines of the text
    // above: on one line where it fits on the bold font or a smaller size
    // of its face; else wrapped over the bands below, on the largest size
    // that takes it in status_wrap_fit_lines lines, or the smallest.
    const char* texts[status_band_count] = {b.line, b.timed[0], b.timed[1]};
    int32_t next = 0;
    for (int32_t k = 0; k < status_band_count; ++k) {
        next = std::max(next, k);
        const char* t = texts[k];
        if (!t || !t[0] || next >= status_band_max)
            continue;
        const text_fit fit = fit_text(bold, t, room, gui_scale_x);
        font* f = fit.f ? fit.f : bold;
        if (!fit.fits)
            if (font* wrapped = fit_wrapped_text(bold, t, room, status_wrap_fit_lines, gui_scale_x))
                f = wrapped;
        size_t starts[status_band_max] = {}, lengths[status_band_max] = {};
        int32_t lines = 1;
        if (fit.fits)
            lengths[0] = std::strlen(t);
        else
            lines = wrap_lines(f, t, room, starts, lengths, status_band_max - next);
        for (int32_t i = 0; i < lines; ++i) {
            status_band_row& row = out[next + i];
            const size_t n = std::min(lengths[i], sizeof row.text - 1);
            std::memcpy(row.text, t + starts[i], n);
            row.text[n] = 0;
            row.f = f;
        }
        next += lines;
    }
    int32_t used = status_band_max;
    while (used > 0 && !out[used - 1].f)
        --used;
    return used;
}

void status_band_ends(const status_bands& b, float w, float ends[status_band_max]) {
    status_band_row rows[status_band_max];
    lay_out_status_bands(b, w, rows);
    for (int band = 0; band < status_band_max; ++band)
        ends[band] = rows[band].f && rows[band].text[0]
                         ? status_text_left - w + text_width_units(rows[band].f, rows[band].text, gui_scale_x)
                         : -w;
}

int32_t status_log_rows_under_bands(float h, int32_t band_rows) {
    const int32_t rows = status_log_rows(h);
    if (band_rows <= status_band_count)
        return rows;
    // Each band past the third takes its height from the log's top, in
    // whole rows of the log.
    const float taken = status_band_height * static_cast<float>(band_rows - status_band_count);
    const auto lost = static_cast<int32_t>(std::ceil(taken / status_log_row_pitch - 1e-4f));
    return std::max(0, rows - lost);
}

int32_t player_list_rows(char (*lines)[status_player_line_size], int32_t max_lines, float w, float* x) {
    const int32_t n = netplay_flags.session_active && netplay_player_count != 0
                          ? format_player_list(lines, std::min(max_lines, max_netplay_players))
                          : 0;
    float widest = 0;
    for (int32_t i = 0; i < n; ++i)
        widest = std::max(widest, text_width_units(gui_fonts[1], lines[i], gui_scale_x));
    *x = std::max(-w + status_text_left, std::min(w - 0.35f, w - status_edge_gap - widest));
    return n;
}

int32_t layout_message_log(float x1, float x2, float h, status_log_row* out, int32_t max_rows) {
    const int32_t rows = std::min(status_log_rows(h), max_rows);
    const font* f = gui_fonts[1];
    int32_t used = 0;
    for (int32_t k = 0; k < message_log_filled && used < rows; ++k) {
        const char* entry = message_log[k];
        const size_t size = strnlen(entry, message_line_size);
        if (size == 0)
            continue;
        // The entry's lines, wrapped at the log's width.
        char rest[message_line_size + 1];
        std::memcpy(rest, entry, size);
        rest[size] = 0;
        size_t starts[message_line_size], lengths[message_line_size];
        const int32_t lines = wrap_lines(f, rest, x2 - x1, starts, lengths, message_line_size);
        // Whole entries only: the newest lowest, each one's lines in order
        // downward.
        if (used + lines > rows)
            break;
        for (int32_t i = 0; i < lines; ++i) {
            status_log_row& row = out[used + lines - 1 - i];
            std::memcpy(row.text, entry + starts[i], lengths[i]);
            row.text[lengths[i]] = 0;
            row.y = -0.5f * h + status_log_row_pitch * static_cast<float>(used + lines - 1 - i);
        }
        used += lines;
    }
    return used;
}

void draw_status_line() {
    const uint32_t tick = tick_ms;
    consume_status_texts(tick);
    const float w = gui_scale_x, h = gui_scale_y;
    status_bands bands;
    status_band_texts(tick, bands);
    font_begin(0);
    font_begin(1);
    // The bands: the status line, the status text and the message's lines,
    // each on the bold font or a smaller size of it.
    status_band_row rows_of_bands[status_band_max];
    const int32_t band_rows = lay_out_status_bands(bands, w, rows_of_bands);
    for (int32_t band = 0; band < band_rows; ++band) {
        const status_band_row& row = rows_of_bands[band];
        if (!row.f || !row.text[0])
            continue;
        const float y1 = h - status_band_height * static_cast<float>(band + 1);
        if (row.f == gui_fonts[1])
            draw_text(status_text_left - w, y1, w, y1 + status_band_height, row.text, 0, 0, 0, 1, 1, status_yellow,
                      true);
        else
            row.f->draw_text_in_box(status_text_left - w, y1, w, y1 + status_band_height, row.text, 0, 0, 0,
                                    gui_text_scale_x, gui_text_scale_y, status_yellow);
    }
    if (show_message_log) {
        // The player list at the right, as far in as its widest row needs;
        // the log's lines wrap at its left, so that neither runs into the
        // other.
        char players[max_netplay_players][status_player_line_size];
        float list_x = w;
        const int32_t n = player_list_rows(players, max_netplay_players, w, &list_x);
        const float log_x1 = -0.95f * w, log_x2 = n > 0 ? list_x - status_edge_gap : 0.95f * w;
        status_log_row rows[status_log_rows_max];
        const int32_t used =
            layout_message_log(log_x1, log_x2, h, rows, status_log_rows_under_bands(h, band_rows));
        for (int32_t k = 0; k < used; ++k)
            draw_text_scaled(log_x1, rows[k].y, rows[k].text, status_yellow, 1, 1, 1);
        char buffer[message_text_size];
        if (chat_mode && !take_chat_entry(tick, buffer, sizeof buffer)) {
            // A line longer than the frame shows its end, where the typing
            // goes on.
            const char* shown = buffer;
            const float room = 0.96f * w - 0.01f - -0.95f * w;
            while (shown[0] && text_width_units(gui_fonts[1], shown, gui_scale_x) > room)
                ++shown;
            draw_text_scaled(-0.95f * w, -0.98f * h, shown, status_red, 1, 1, 1);
            draw_rect_outline(-0.96f * w, -0.98f * h, 0.96f * w, -0.98f * h + 0.08f, status_red);
        }
        for (int32_t i = 0; i < n; ++i)
            draw_text_scaled(list_x, -0.5f * h + 0.1f * static_cast<float>(i), players[i], status_yellow, 1, 1, 1);
    }
    font_end(0);
    font_end(1);
}
