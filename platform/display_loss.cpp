#include "platform/display_loss.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/process.h"
#include "platform/timing.h"

namespace plat {

namespace {

std::atomic<bool> g_lost{false};
Display* g_watched = nullptr;  // the display whose calls may return after a break
std::atomic<int> g_watched_fd{-1};  // its connection

// The program's end for a break, and the thread that set it.
std::atomic<void (*)(bool)> g_last_words{nullptr};
pthread_t g_program_thread{};

bool on_program_thread() { return pthread_equal(pthread_self(), g_program_thread) != 0; }

[[noreturn]] void end_now(bool program_thread) {
    if (void (*last_words)(bool) = g_last_words.load())
        last_words(program_thread);
    end_process_now(1);
}

// The watch started where another thread than the program's found the
// break: that thread holds the display from then on, and the program's
// thread may be left waiting for it inside its next Xlib call. A program
// that has not ended by itself within the bound is ended from here.
void* watch_the_end(void*) {
    for (unsigned waited = 0; waited < display_loss_end_bound_ms; waited += 100)
        sleep_ms(100);
    if (g_last_words.load())
        end_now(false);
    return nullptr;
}

void start_the_watch() {
    pthread_t watch;
    if (pthread_create(&watch, nullptr, watch_the_end, nullptr) == 0)
        pthread_detach(watch);
}

// Xlib calls this first, on the thread whose call found the connection
// broken, for any display. One line on standard error, as Xlib's own
// answer writes. Then the program's thread ends the program here; another
// thread never goes back into Xlib (it holds the display's lock from here,
// and what it was doing is of no use any more), and the watch starts.
int on_broken_connection(Display* d) {
    if (!g_lost.exchange(true)) {
        char line[256];
        const char* name = d ? DisplayString(d) : nullptr;
        const int n = std::snprintf(line, sizeof line, "The connection to the X display %s broke: the program ends\n",
                                    name && *name ? name : "(unnamed)");
        if (n > 0) {
            const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
            (void)written;
        }
    }
    // Without the program's end (the platform's own tests), only noted.
    if (!g_last_words.load())
        return 0;
    if (on_program_thread())
        end_now(true);
    static std::atomic<bool> watched{false};
    if (!watched.exchange(true))
        start_the_watch();
    // It stays here until the program's thread, or the watch, ends the process.
    wait_for_process_end();
}

// Then this, for the watched display only, where the program set no end:
// returning (instead of Xlib's exit) leaves the display marked as gone,
// and the call that found it returns with nothing.
void keep_running(Display*, void*) {}

// A request's error: once the display is gone the driver's requests still
// in flight fail (the 3D driver's present names a drawable the server no
// longer has), which Xlib's own answer would also end with exit(). Before
// that, the answer that was in place (SDL's) stands.
XErrorHandler g_previous_error_handler = nullptr;
int on_request_error(Display* d, XErrorEvent* e) {
    if (g_lost.load() || !g_previous_error_handler)
        return 0;
    return g_previous_error_handler(d, e);
}

}  // namespace

void watch_display_breaks() { XSetIOErrorHandler(on_broken_connection); }

void watch_display_of(SDL_Window* w) {
    if (!w)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    watch_display_breaks();
    // The answer in place at the first window is SDL's; a toolkit's put
    // later (Qt's, which ignores every error) is not kept.
    XErrorHandler previous = XSetErrorHandler(on_request_error);
    if (!g_previous_error_handler && previous != on_request_error)
        g_previous_error_handler = previous;
    if (info.info.x11.display != g_watched) {
        g_watched = info.info.x11.display;
        g_watched_fd = ConnectionNumber(g_watched);
        XSetIOErrorExitHandler(g_watched, keep_running, nullptr);
    }
}

bool display_lost() { return g_lost.load(); }

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGABRT};
struct sigaction g_before[3];
std::atomic<void (*)()> g_crash_words{nullptr};

// Whether the server closed the program's display connection (a look at
// the socket that reads nothing: a signal handler may do it).
bool connection_closed() {
    const int fd = g_watched_fd.load();
    if (fd < 0)
        return false;
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
}

void on_crash(int signal) {
    void (*crash_words)() = g_crash_words.load();
    if (crash_words && (g_lost.load() || connection_closed())) {
        crash_words();
        ::_exit(1);
    }
    // Not the display's: the answer in place before takes the crash again
    // (the fault repeats as this returns; abort() raises once more).
    for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; ++i)
        if (crash_signals[i] == signal)
            ::sigaction(signal, &g_before[i], nullptr);
}

}  // namespace

void end_on_display_crash(void (*crash_words)()) {
    void (*before)() = g_crash_words.exchange(crash_words);
    if (crash_words && !before) {
        for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; ++i) {
            struct sigaction taken{};
            taken.sa_handler = on_crash;
            sigemptyset(&taken.sa_mask);
            taken.sa_flags = 0;
            ::sigaction(crash_signals[i], &taken, &g_before[i]);
        }
    } else if (!crash_words && before) {
        for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; ++i)
            ::sigaction(crash_signals[i], &g_before[i], nullptr);
    }
}

void end_on_display_loss(void (*last_words)(bool on_program_thread)) {
    if (last_words)
        g_program_thread = pthread_self();
    g_last_words = last_words;
}

}  // namespace plat
