#pragma once
struct SDL_Window;

// The display going away under the program: its X server ends (the user
// logs out, the server is killed) while the program's windows are on it.
// Xlib's own answer is to end the process with exit() from inside the call
// that noticed, with the program's threads still running: the static
// destructors then wait on them for ever. Nor can the call that noticed be
// left to go on (its answer returning): Xlib goes on inside it with a
// request buffer it could not hand over, or waits for ever for an event
// that will never come, and the 3D driver takes the window's size it could
// not learn from whatever its memory held.
//
// So the program ends from inside that call, as Xlib would, but in its own
// way: its last words save what its end saves as far as the run came
// (end_on_display_loss), and the process ends with status 1.
namespace plat {

// Takes over the answer to a broken connection, for every display of the
// process. The video layer takes it as it starts and again before each of
// its windows is made: a toolkit that opened a display in between (Qt, for
// the dialogs) puts its own answer, exit(), in place of this one.
void watch_display_breaks();
// The same, and the display of a window the video layer made (the
// start-up panel's, the main window's) is the one whose calls may return
// after a break where the program has set no end (only noted then).
void watch_display_of(SDL_Window* w);

// Whether a display connection of the program broke. Any thread.
bool display_lost();

// How the program ends when its display breaks: the last words, on the
// thread that set them (the program's), save what an end out of turn
// saves, then the process ends with status 1. Another thread that finds
// the break never goes back into Xlib (it holds the display from then on):
// it waits there for the program's thread to end the process, which sees
// display_lost() at its next look, or finds the break itself. Null: no
// such end (a break is only noted, and the calls on that display return
// with nothing from then on).
void end_on_display_loss(void (*last_words)(bool on_program_thread));

// Libraries talk to the display through XCB too, where Xlib's answer is not
// asked, and take a reply that never came for one that did (the 3D
// driver's software rasteriser as it asks whether the server shares
// memory, Qt as it connects): they crash when the display goes at that
// moment. While set (null: no
// more), a crash (SIGSEGV, SIGBUS, SIGABRT) on any thread while the
// program's display connection is found closed by the server is taken as
// the display's loss: crash_words, which may do only what a signal handler
// may (write, rename, unlink), then the process ends with status 1. Any
// other crash stays the crash it is (the answer in place before, a
// sanitizer's say, takes it).
void end_on_display_crash(void (*crash_words)());

// After a break found by another thread than the program's, the program
// has this long to end by itself before a watch ends it (the last words,
// on the watch's thread): the program's thread can be left waiting for
// that display inside its next Xlib call.
constexpr unsigned display_loss_end_bound_ms = 10000;

}  // namespace plat
