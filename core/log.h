#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/result.h"

// The run's log: an in-memory text of at most 10,239 characters, one line per
// call. Once the log file is opened (at start-up, once the settings were
// read) every line is also appended to it as it is logged, so a crash keeps
// the log. The file goes on after the in-memory text is full, up to
// log_file_limit bytes a run.
//
// A place of the program that logs the same kind of line over and over (a
// peer's flood, a fault in every frame) writes at most log_repeat_limit
// lines in log_repeat_window_ms; the lines beyond are counted and one line
// says how many were left out, so that the flood neither fills the file nor
// hides the lines of other places. A place that logs for several senders
// (the players of a session) counts each sender's lines apart
// (log_printf_for), so that one noisy sender does not silence the others.
// When the program's standard error is a terminal, every line also goes
// there.
constexpr int log_capacity = 10240;
extern char log_text[log_capacity];

constexpr size_t log_file_limit = 4u << 20;
constexpr int log_repeat_limit = 60;
constexpr uint32_t log_repeat_window_ms = 60000;

// Empties the log text (start-up) and forgets the counts of repeated lines.
void log_clear();
// Appends one formatted line and "\n" when the whole line fits; at most 258
// formatted characters are kept. The place it is called from counts as the
// line's source for the repeat limit.
void log_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// log_printf for a line of one sender (any number that names it, such as a
// player's id or address): the place and the sender together count as the
// line's source.
void log_printf_for(uint64_t sender, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// From now on every line is appended to the named file; the text logged so
// far is written to it first. The file of the previous run is kept under
// the old-log name (log_old_name).
bool log_open_file(const char* name);
// Stops appending and removes the file log_open_file opened, putting the
// previous run's file back in its place: a run that ends before it began
// (the device settings dialog's "Exit") leaves no files of its own.
void log_discard_file(const char* name);
// Writes the lines still owed (the counts of lines left out) and stops
// appending; when no file was open, writes the whole text to the file
// (temporary name, then renamed).
bool log_write_file(const char* name);
// "Logfile.txt" -> "Logfile.old.txt": where log_open_file keeps the previous
// run's file and where a run's file goes when it reaches log_file_limit
// (the new one then begins with the run's first lines again).
const char* log_old_name(const char* name, char* out, size_t size);

// The milliseconds the repeat limit counts in (the tick count; tests set
// their own).
extern uint32_t (*log_clock)();

// At most one line a period, for a place that logs per peer or per item:
// open() is true when a line may go now (and then starts the period).
struct log_gate {
    uint32_t last_ms = 0;
    bool used = false;
    bool open(uint32_t now_ms, uint32_t period_ms);
};

// true when result is exactly 0; else logs "<name> <file> line <line>" and
// returns false.
bool check_hresult(plat::result result, const char* file, int line);
