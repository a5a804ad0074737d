#pragma once
#include <cstddef>
#include <cstdint>

#include "gui/gui.h"

struct font;

// The texts over the 3D view while sailing: the status line along the top
// edge (position, altitude, time, heading, speed, frame rate), two timed
// message lines under it, and on demand the message log, the chat entry
// line and the list of network players. draw_status_line is also the one
// consumer of the message texts the rest of the program writes into: the
// status text (128 bytes), message_text (256 bytes) and the lines waiting
// for the message log (state/program_state.h: post_notice, post_message)
// are, in the next frame, logged, spoken, shown for a while and cleared. A
// message or a log row wider than the view wraps at its right edge (a
// message first steps down the sizes of its face). Everything runs on the
// main thread; the network session posts its lines there too.
//
// Coordinates are those of the GUI pass: x from -w to w, y from -h (bottom)
// to h (top), w = gui_scale_x, h = gui_scale_y.

constexpr uint32_t status_yellow = 0xFFFFFF00u;
constexpr uint32_t status_red = 0xFFFF0000u;
constexpr uint32_t status_line_a_ms = 3000;  // a status text stays this long
constexpr uint32_t status_line_b_ms = 5000;  // a message text stays this long
constexpr int status_text_size = 128;
constexpr int message_text_size = 256;
constexpr int status_log_rows_max = 24;
constexpr int status_player_line_size = 64;

// What the status line shows (fps_mode): nothing, the frame rate, or the
// whole line.
enum : int32_t { status_mode_off = 0, status_mode_fps = 1, status_mode_full = 2 };

// The readings of the whole line.
struct status_readings {
    double longitude = 0;    // degrees, east positive
    double latitude = 0;     // degrees, north positive
    float altitude = 0;      // metres above the sea level
    float time_of_day = 0;   // hours
    float heading = 0;       // degrees, not yet cut
    float speed_knots = 0;   // not yet cut
    int32_t fps = 0;
};

// What the status line needs of the program: its status text, the
// readings of the camera and the own boat, and the chat send. The program
// installs its own (app/status_world.h); tests install theirs. Without one
// only message_text is consumed and the line shows the frame rate.
class status_world {
public:
    virtual ~status_world() = default;
    // The program's status text, status_text_size bytes.
    virtual char* status_buffer() = 0;
    virtual void readings(status_readings* out) = 0;
    // Sends a chat line to every player; nothing without a session with
    // players.
    virtual void send_chat(const char* text) = 0;
    // Speaks a message when speech runs and is on.
    virtual void speak(const char* text) = 0;
};
extern status_world* status_link;

// ---- the pure parts ----
// A heading in whole degrees 0..359: cut toward zero, 360 added once when
// negative (-0.3 -> 0, -1.7 -> 359); a non-finite heading gives 0.
int32_t status_heading_degrees(float degrees);
// Hours split into hh, mm, ss of the absolute value (13.5 -> 13:30:00).
void status_split_hours(float hours, int32_t* hh, int32_t* mm, int32_t* ss);
// The full line: "%8.4f%c  %8.4f%c  %3.1fm  %02d:%02d:%02d  %03d deg  %d kts  %d fps"
// ('E' only east of 0, 'N' only north of 0).
void format_status_line(char* out, size_t capacity, const status_readings& r);
// The line of a mode: empty for mode 0 (and any unknown mode).
void format_status_mode(char* out, size_t capacity, int32_t mode, const status_readings& r);
// Rows of the message log shown at a half-height h: trunc(15 h - 2), 0..24.
int32_t status_log_rows(float half_height);
// The players listed: the occupied entries of the table (id not 0),
// numbered from 0, "%d. %s". Writes at most max_lines lines
// bytes; returns the count written.
int32_t format_player_list(char (*lines)[status_player_line_size], int32_t max_lines);

// ---- the state of the timed lines and the chat entry ----
// Consumes a pending status text, message_text and then every waiting line
// (take_notice) at the frame tick: each into the message log, spoken,
// timed (only while the log is hidden; the last one's time counts) and
// zeroed.
void consume_status_texts(uint32_t tick);
// The text of a timed line (0 = status, 1 = message) while it lasts at the
// tick, else null.
const char* status_timed_line(int32_t which, uint32_t tick);
// A finished chat line (ended by a carriage return) goes into the log as
// "me - %s", is sent, and the entry is cleared: true then. Otherwise the
// entry with its blinking cursor (hidden 400 ms, shown about 200 ms) is
// written to out and false returned.
bool take_chat_entry(uint32_t tick, char* out, size_t capacity);
// Forgets the timed lines and the cursor (tests, a new program run).
void reset_status_line();

// F9: with chat_mode set only chat_mode is cleared (the log stays);
// otherwise the log is inverted and chat_mode follows it.
void toggle_message_log();
// F: the mode cycles 0 -> 1 -> 2 -> 0 (the key plays the click).
void cycle_status_mode();

// ---- where the texts go ----
// The bands along the top: the status line, the status text, then the
// message, each status_band_height high from the top edge down, their
// texts from status_text_left right of the left edge and as far from the
// right edge. A text wider than that even on the smallest size of its face
// wraps over the bands below its own, the texts under it moving down
// (status_band_max bands in all).
constexpr int status_band_count = 3;
constexpr int status_band_max = 8;
constexpr float status_band_height = 0.08f;
constexpr float status_text_left = 0.05f;
// A text too wide for its band is drawn on the largest size of its face
// that takes it in this many lines (else on the smallest).
constexpr int status_wrap_fit_lines = 4;
// The gap kept between the texts that stand side by side and at the
// screen's edge.
constexpr float status_edge_gap = 0.04f;
// The texts of the bands this frame: the status line by its mode and the
// two timed lines while they last at the tick (null where none).
struct status_bands {
    char line[message_text_size] = {};
    const char* timed[2] = {};
};
void status_band_texts(uint32_t tick, status_bands& out);
// The bands' rows as drawn at the half-width w, from the top: each text's
// lines from its own band (0 the status line, 1 the status text, 2 the
// message) or under the lines of the text above, with the font it is drawn
// on (null for an empty band). Returns the bands used from the top (0 when
// none).
struct status_band_row {
    font* f = nullptr;
    char text[message_text_size] = {};
};
int32_t lay_out_status_bands(const status_bands& b, float w, status_band_row out[status_band_max]);
// The right end across (GUI units) of each band's text as drawn at the
// half-width w; -w for an empty band.
void status_band_ends(const status_bands& b, float w, float ends[status_band_max]);
// The rows of the message log kept under the bands' texts where they take
// band_rows bands from the top: status_log_rows(h) under the three bands,
// a row less for each row pitch the bands below the third take.
constexpr float status_log_row_pitch = 0.1f;
int32_t status_log_rows_under_bands(float half_height, int32_t band_rows);
// The player list's rows (format_player_list, while a session with players
// runs; 0 rows otherwise) and, in *x, its left edge at the half-width w:
// w - 0.35, or further in as far as the widest row needs to end
// status_edge_gap before the right edge.
int32_t player_list_rows(char (*lines)[status_player_line_size], int32_t max_lines, float w, float* x);
// The message log's rows between x1 and x2 at the half-height h: the
// entries from the newest, each wrapped at the width, the newest lowest
// (row k at y = -0.5 h + 0.1 k), whole entries only, at most max_rows and
// status_log_rows(h) rows. Returns the rows written.
struct status_log_row {
    char text[message_line_size];
    float y;
};
int32_t layout_message_log(float x1, float x2, float h, status_log_row* out, int32_t max_rows);
// Once a frame in the GUI pass while sailing, under the windows.
void draw_status_line();
