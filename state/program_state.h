#pragma once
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
