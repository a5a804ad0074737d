#pragma once
struct SDL_Window;

// The display going away under the program: its X server ends (the user
// logs out, the server is killed) while the program's windows are on it.
// Xlib's own answer is to end the process with exit() from inside the call
// that noticed, with the program's threads still running: the static
// destructors then wait on them for ever.
//
// Where the program's loop runs, the break is only noted and the call
// returns; Xlib answers every later call on that connection with nothing,
// and the program ends by itself (peek_message hands it a quit message),
// touching the display no more. Where it does not (the start, a cruise's
// load), the call that noticed cannot be left to go on: Xlib goes on inside
// it with a request buffer it could not hand over, or waits for an event
// that will never come. There the program ends from inside that call, as
// Xlib would, but in its own way (end_on_display_loss).
namespace plat {

// Takes over the answer to a broken connection, for every display of the
// process. The video layer takes it as it starts and again before each of
// its windows is made: a toolkit that opened a display in between (Qt, for
// the dialogs) puts its own answer, exit(), in place of this one.
void watch_display_breaks();
// The same, and the display of a window the video layer made (the
// start-up panel's, the main window's) is the one whose calls may return
// after a break.
void watch_display_of(SDL_Window* w);

// Whether a display connection of the program broke. Any thread.
bool display_lost();

// How the program ends where a break cannot be left to its loop: the last
// words save what an end out of turn saves (they learn whether they run on
// the thread that set them, the program's own), then the process ends with
// status 1. Null: no such end (a break is only noted).
void end_on_display_loss(void (*last_words)(bool on_program_thread));
// Whether a break ends the program at once (the start, a cruise's load, the
// program's own end: true) or is left to the loop, which sees it between
// two frames (false). At once from the start.
void end_at_once_on_display_loss(bool at_once);
// After a break found by another thread than the program's (which never
// goes back into Xlib, and holds the display), the program has this long
// to end by itself before a watch ends it (the last words, on the watch's
// thread): the program's thread can be left waiting for that display
// inside its next Xlib call.
constexpr unsigned display_loss_end_bound_ms = 10000;

}  // namespace plat
