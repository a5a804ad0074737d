#pragma once
struct SDL_Window;

// The display going away under the program: its X server ends (the user
// logs out, the server is killed) while the program's windows are on it.
// Xlib's own answer is to end the process with exit() from inside the call
// that noticed, with the program's threads still running: the static
// destructors then wait on them for ever. Here the break is only noted and
// the call returns; Xlib answers every later call on that connection with
// nothing, and the program ends by itself (peek_message hands it a quit
// message), touching the display no more.
namespace plat {

// Takes over the answer to a broken connection for the display of a window
// the video layer made (the start-up panel's, the main window's). Again at
// each window: a toolkit that shows a window in between (Qt, for the
// dialogs) puts its own answer, exit(), in place of this one.
void watch_display_of(SDL_Window* w);

// Whether a display connection of the program broke. Any thread.
bool display_lost();

}  // namespace plat
