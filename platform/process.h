#pragma once
// The program's own process: its end.
namespace plat {

// From now on an exit() the program did not make itself (a library ending
// the process: Xlib or Qt when their display connection breaks) calls
// last_words, then ends the process at once with status 1, without the
// static destructors, which may wait for ever on threads that still run.
// last_words learns whether it runs on the thread that set the guard.
void guard_exit(void (*last_words)(bool on_guarding_thread));
// The program ends by itself from here: exit() is its own again.
void release_exit_guard();

// Ends the process now with the status: standard output and error
// flushed, no destructors, no exit handlers.
[[noreturn]] void end_process_now(int status);

}  // namespace plat
