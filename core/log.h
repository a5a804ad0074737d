#pragma once
#include <cstdint>

#include "platform/result.h"

// The run's log: an in-memory text of at most 10,239 characters, one line per
// call. Once the log file is opened (after the main window exists) every
// line is also appended to it as it is logged, so a crash keeps the log; at
// exit the whole text is written again in one piece. When the program's
// standard error is a terminal, every line also goes there.
constexpr int log_capacity = 10240;
extern char log_text[log_capacity];

// Empties the log text (start-up).
void log_clear();
// Appends one formatted line and "\n" when the whole line fits; at most 258
// formatted characters are kept.
void log_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// From now on every line is appended to the named file; the text logged so
// far is written to it first (replacing an older file).
bool log_open_file(const char* name);
// Writes the whole text to the file (temporary name, then renamed) and
// stops appending.
bool log_write_file(const char* name);

// true when result is exactly 0; else logs "<name> <file> line <line>" and
// returns false.
bool check_hresult(plat::result result, const char* file, int line);
