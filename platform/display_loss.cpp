#include "platform/display_loss.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {

std::atomic<bool> g_lost{false};
Display* g_watched = nullptr;  // the display whose end is taken over

// Xlib calls this first, on the thread whose call found the connection
// broken, for any display. One line on standard error, as Xlib's own
// answer writes, then back to Xlib.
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
    return 0;
}

// Then this, for the watched display only: returning (instead of Xlib's
// exit) leaves the display marked as gone, and the call that found it
// returns with nothing.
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

void watch_display_of(SDL_Window* w) {
    if (!w)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    XSetIOErrorHandler(on_broken_connection);
    // The answer in place at the first window is SDL's; a toolkit's put
    // later (Qt's, which ignores every error) is not kept.
    XErrorHandler previous = XSetErrorHandler(on_request_error);
    if (!g_previous_error_handler && previous != on_request_error)
        g_previous_error_handler = previous;
    if (info.info.x11.display != g_watched) {
        g_watched = info.info.x11.display;
        XSetIOErrorExitHandler(g_watched, keep_running, nullptr);
    }
}

bool display_lost() { return g_lost.load(); }

}  // namespace plat
