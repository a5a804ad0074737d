#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The program's own process: a trial run of a copy of itself, and its end.
namespace plat {

// How a trial run ended.
struct child_end {
    enum kind_t { passed, failed, killed_by_signal, timed_out, stopped, not_started };
    kind_t kind = not_started;
    int code = 0;           // the exit status (failed) or the signal (killed_by_signal)
    std::string last_line;  // the last line the child wrote on its standard error
};

// Runs the program itself again (its own file, never one found by name)
// with the given arguments after its name, in a process of its own started
// with posix_spawn (a fork of a program with threads could deadlock in the
// child), its standard input and output on /dev/null and its standard
// error read here. Waits until it ends, at most bound_ms (then it is
// killed), or until stop() (may be null), polled every 20 ms, says to give
// up (then it is killed too). passed is an exit status of 0.
//
// Nothing the trial started outlives it, however it ends: it runs in a
// process group of its own, which is killed when it ends; and for the
// trial's time the program is the reaper of its own orphaned descendants
// (PR_SET_CHILD_SUBREAPER), so that what left the group (a daemon's
// setsid) comes to it as its parents end and is killed and reaped too.
// Children the program had before the trial are left alone. One trial at a
// time.
child_end run_self(const std::vector<std::string>& args, uint32_t bound_ms, bool (*stop)());
// The trial's first step, in the child, before it loads anything it tries:
// whatever kills it then (a damaged library as it loads) leaves no core
// file, wherever the system would write or send one (no core size, and the
// process not dumpable, which a core_pattern that pipes to a handler
// honours too).
void begin_trial_run();
// "exit status 3", "signal 11 (Segmentation fault)", ... with the child's
// last line where it wrote one.
std::string describe(const child_end& end);

// From now on an exit() the program did not make itself (a library ending
// the process: Xlib or Qt when their display connection breaks) calls
// last_words, then ends the process at once with status 1, without the
// static destructors, which may wait for ever on threads that still run.
// last_words learns whether it runs on the thread that set the guard.
void guard_exit(void (*last_words)(bool on_guarding_thread));
// The program ends by itself from here: exit() is its own again.
void release_exit_guard();

// From now on SIGTERM, SIGINT and SIGHUP (the terminal closed, a remote
// login dropped) ask the program to end, as its window's close does,
// whatever it is doing: the handler only notes the signal, and the
// program's loops (end_signal(), the window layer's quit) end in order.
// Taken before the event queue starts, so SDL leaves these signals alone
// and no queue of its own can lose them. A signal the program was started
// with ignored (SIGINT for a job in the background, SIGHUP under nohup)
// stays ignored.
void watch_end_signals();
// The first SIGTERM, SIGINT or SIGHUP that came since watch_end_signals(),
// 0 while none has.
int end_signal();

// Ends the process now with the status: standard output and error
// flushed, no destructors, no exit handlers.
[[noreturn]] void end_process_now(int status);
// Keeps the calling thread where it is until another thread ends the
// process (the one that came first to an end out of turn).
[[noreturn]] void wait_for_process_end();

}  // namespace plat
