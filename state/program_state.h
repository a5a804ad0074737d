#pragma once
#include <cstddef>
#include <cstdint>

// The program's own state that the subsystems read and write: whether the
// start screen is up, the window caption, the frame pacing and the one-line
// status message. The program (app/) owns the values; the others read them,
// and the status line's writers fill status_text.

extern char window_title[40];
extern bool start_screen_up;    // while true only the on-screen windows are drawn
extern int32_t frame_sleep_ms;  // slept after each presented frame
extern char status_text[128];   // the one-line status message
// The message line: a text written here goes into the message log with
// the next frame (the scenery's radio messages). A writer with several
// lines in one moment posts them instead (post_message): a line written
// here replaces one not yet taken.
extern char message_text[256];

// The lines that wait for the message log, oldest first: problems the
// program met and got round for the user (a boat, scenery, model or cruise
// that could not be loaded, and what it used instead; post_notice logs
// each as it is posted) and the lines of writers that log their own
// (post_message: players joining and leaving, chat, where a session went).
// The status line takes every waiting line into the message log over the
// 3D view with its next frame, in the order posted, after message_text. At
// most notice_capacity wait (a burst of a peer's lines, or lines posted while
// no status line takes them); the lines that find no place are counted, and
// one line in their place says how many and points to Logfile.txt (a
// notice is logged as it is posted, a posted message by its writer).
constexpr int notice_capacity = 32;
void post_notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line for the message log, not logged here (its writer logs it); cut
// to 255 characters.
void post_message(const char* text);
// The oldest waiting line into out (cut to capacity), the word of lines
// left out among them in its turn; false when none.
bool take_notice(char* out, size_t capacity);
// Drops the waiting lines (a test's fresh start).
void clear_notices();
