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
// The message line: a text written here goes into the message log (players
// joining and leaving, chat "%s - %s", the scenery's radio messages).
extern char message_text[256];

// Problems the program met and got round for the user (a boat, scenery,
// model or cruise that could not be loaded, and what it used instead): each
// notice is logged and waits for the message line, which the status line
// takes one a frame into the message log over the 3D view. At most
// notice_capacity wait; the oldest go first, later ones are only logged.
constexpr int notice_capacity = 8;
void post_notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The oldest waiting notice into out (cut to capacity); false when none.
bool take_notice(char* out, size_t capacity);
// Drops the waiting notices (a test's fresh start).
void clear_notices();
