/*
 * A window and input layer on SDL2 that gives the program a Windows-like message model. SDL events
 * are translated into message records (window, id, wparam, lparam) kept in queues; peek_message
 * hands them out one at a time without blocking, and dispatch_message calls the target window's
 * procedure. There is one main window, and during start-up a splash window whose events are
 * dropped. Key state, timers and queues are file globals; only g_thread_posted is locked, so other
 * threads post through post_message_from_thread. video_init must succeed before windows, cursors,
 * the clipboard or event polling do anything.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display_loss.h"
#include "platform/gl_context.h"
#include "platform/process.h"
#include "platform/timing.h"

namespace plat {

// The main window's record. destroyed is set at the start of destroy_window, so dispatch_message
// and translate_event send it nothing while its wm::destroy handler runs.
struct window {
    SDL_Window* sdl = nullptr;
    window_procedure proc = nullptr;
    bool alt_alone = false;  // Alt went down and no other key since
    bool destroyed = false;
};

namespace {

// One timer; due is a tick_count() value compared by signed difference, so timers keep working
// across the 32-bit wrap.
struct timer_entry {
    window* w;
    uintptr_t id;
    uint32_t interval;
    uint32_t due;
};

bool g_video = false;
bool g_events = false;  // the event queue started on its own (events_init)
window* g_window = nullptr;  // the one main window
// Messages posted on the polling thread; these are served before SDL input.
std::deque<message> g_posted;
// Messages posted by other threads, taken into g_posted by peek_message.
std::mutex g_thread_posted_lock;
std::deque<message> g_thread_posted;
// Messages translated from SDL events for the main window; one event can add several, such as a
// key and its character.
std::deque<message> g_input;
// A pending quit from post_quit_message, delivered once after all input with g_quit_code as
// wparam.
bool g_quit_posted = false;
int g_quit_code = 0;
std::vector<timer_entry> g_timers;
// Down state for each virtual-key code from 0 to 255, kept by translate_key and the mouse-button
// case and read by key_is_down.
bool g_key_state[256] = {};
// The start-up panel's window while it is open, and the last one's id
// after (its events may still be queued).
uint32_t g_splash_window_id = 0;

// The key-state word of a mouse message from SDL's button mask (the
// event's own state where it carries one).
uintptr_t mouse_flags(uint32_t b) {
    uintptr_t f = 0;
    if (b & SDL_BUTTON(SDL_BUTTON_LEFT)) f |= mk::lbutton;
    if (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) f |= mk::rbutton;
    if (b & SDL_BUTTON(SDL_BUTTON_MIDDLE)) f |= mk::mbutton;
    // Modifiers come from SDL's current state, not from the event, so they show the moment of
    // translation.
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) f |= mk::shift;
    if (mod & KMOD_CTRL) f |= mk::control;
    return f;
}

void push_input(window* w, uint32_t id, uintptr_t wp, intptr_t lp) { g_input.push_back({w, id, wp, lp}); }

// Windows-1252 code of a Unicode code point (0 when it has none).
unsigned char cp1252_from_unicode(uint32_t cp) {
    // Code points below 0x80 and from 0xA0 to 0xFF keep their value; all others are looked up, and
    // no match gives 0, which translate_text drops.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    static const struct { uint16_t u; unsigned char c; } table[] = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
        {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
        {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
        {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
        {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
    for (auto& e : table)
        if (e.u == cp)
            return e.c;
    return 0;
}

void translate_text(window* w, const char* utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    // Decodes UTF-8 by hand: the lead byte gives the length and its payload bits, and each
    // continuation byte adds six bits. For "é" (C3 A9), cp = 0x03 << 6 | 0x29 = 0xE9. A lead byte
    // of no known form is skipped by itself.
    while (*s) {
        uint32_t cp;
        int n;
        if (*s < 0x80) { cp = *s; n = 1; }
        else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; n = 2; }
        else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; n = 3; }
        else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; n = 4; }
        else { ++s; continue; }
        bool bad = false;
        for (int i = 1; i < n; ++i) {
            // A byte that is not a continuation ends the sequence early: the bytes read so far are
            // skipped and decoding resumes at that byte. The terminating NUL fails this test too,
            // so a cut-off sequence never reads past the string's end.
            if ((s[i] & 0xC0) != 0x80) { bad = true; n = i; break; }
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        s += n;
        if (bad)
            continue;
        unsigned char c = cp1252_from_unicode(cp);
        if (c)
            push_input(w, wm::character, c, 1);
    }
}

void translate_key(window* w, const SDL_KeyboardEvent& k) {
    // A key with no virtual-key code gives no message and changes no state.
    int code = virtual_key_from_scancode(k.keysym.scancode);
    if (code == 0)
        return;
    bool down = k.type == SDL_KEYDOWN;
    bool was_down = g_key_state[code];
    g_key_state[code] = down;
    // Generic Shift/Control/Alt follow their left and right keys.
    if (code == vk::lshift || code == vk::rshift) g_key_state[vk::shift] = g_key_state[vk::lshift] || g_key_state[vk::rshift];
    if (code == vk::lcontrol || code == vk::rcontrol) g_key_state[vk::control] = g_key_state[vk::lcontrol] || g_key_state[vk::rcontrol];
    if (code == vk::lmenu || code == vk::rmenu) g_key_state[vk::menu] = g_key_state[vk::lmenu] || g_key_state[vk::rmenu];

    // Left and right Shift, Control and Alt are reported as the generic key, while the table keeps
    // each side.
    int report = code;
    if (code == vk::lshift || code == vk::rshift) report = vk::shift;
    if (code == vk::lcontrol || code == vk::rcontrol) report = vk::control;
    if (code == vk::lmenu || code == vk::rmenu) report = vk::menu;

    // report == vk::menu makes Alt's own release a system key, even though by then neither SDL's
    // modifiers nor the table show Alt held.
    bool alt = (k.keysym.mod & KMOD_ALT) != 0 || g_key_state[vk::menu] || report == vk::menu;
    // alt_alone is set on the first press of Alt (repeats leave it alone) and cleared by any other
    // key's press; def_window_proc reads it when Alt goes up.
    if (down) {
        if (report == vk::menu) {
            if (!k.repeat) w->alt_alone = true;
        } else {
            w->alt_alone = false;
        }
    }
    // F10 is sent as a system key even without Alt.
    bool sys = alt || report == vk::f10;
    uint32_t id = down ? (sys ? wm::syskeydown : wm::keydown) : (sys ? wm::syskeyup : wm::keyup);
    // The lparam bits the code sets: a repeat count of 1 in the low word, the scancode's low byte
    // at bits 16-23, Alt held at bit 29, key already down at bit 30, and release at bits 30 and
    // 31. Releasing A (scancode 4) without Alt gives 1 | 4 << 16 | 1 << 30 | 1 << 31.
    intptr_t lp = 1 | ((k.keysym.scancode & 0xFF) << 16);
    if (alt) lp |= 1 << 29;
    if (down && (was_down || k.repeat)) lp |= 1 << 30;
    // intptr_t(1) << 31 avoids shifting a 1 into the sign bit of a 32-bit int.
    if (!down) lp |= (1 << 30) | (intptr_t(1) << 31);
    push_input(w, id, static_cast<uintptr_t>(report), lp);

    // Characters that text input does not deliver: Enter, Backspace, Tab,
    // Escape and Ctrl+letter.
    if (down && !alt) {
        int ch = 0;
        if (report == vk::enter) ch = 13;
        else if (report == vk::back) ch = 8;
        else if (report == vk::tab) ch = 9;
        else if (report == vk::escape) ch = 27;
        else if (((k.keysym.mod & KMOD_CTRL) || g_key_state[vk::control]) && report >= vk::key_a && report <= vk::key_a + 25)
            ch = report - vk::key_a + 1;
        if (ch)
            push_input(w, wm::character, static_cast<uintptr_t>(ch), lp);
    }
}

// The window an event is for (0 when it names none).
uint32_t event_window_id(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
    }
}

void translate_event(const SDL_Event& e) {
    // Events of the splash window, whether it is open or closed, never reach the main window.
    if (g_splash_window_id != 0 && event_window_id(e) == g_splash_window_id)
        return;
    window* w = g_window;
    // A quit from SDL becomes wm::close for the main window, so it ends through the same path as
    // the close button; with no live window, it posts the quit at once.
    if (e.type == SDL_QUIT) {
        if (w && !w->destroyed)
            push_input(w, wm::close, 0, 0);
        else
            post_quit_message(0);
        return;
    }
    if (!w || w->destroyed)
        return;
    switch (e.type) {
    case SDL_WINDOWEVENT: {
        int cx = 0, cy = 0;
        SDL_GetWindowSize(w->sdl, &cx, &cy);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            uint32_t fl = SDL_GetWindowFlags(w->sdl);
            // A size change while minimized is skipped; SDL_WINDOWEVENT_MINIMIZED sends its own
            // wm::size with no size.
            if (fl & SDL_WINDOW_MINIMIZED) break;
            push_input(w, wm::size, (fl & SDL_WINDOW_MAXIMIZED) ? size_kind::maximized : size_kind::restored,
                       make_lparam(cx, cy));
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED: push_input(w, wm::size, size_kind::minimized, 0); break;
        case SDL_WINDOWEVENT_MAXIMIZED: push_input(w, wm::size, size_kind::maximized, make_lparam(cx, cy)); break;
        case SDL_WINDOWEVENT_RESTORED: push_input(w, wm::size, size_kind::restored, make_lparam(cx, cy)); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: push_input(w, wm::activate, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: push_input(w, wm::activate, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: push_input(w, wm::close, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: translate_key(w, e.key); break;
    case SDL_TEXTINPUT:
        // With Alt or Ctrl held, the key handler already gives the system keys and Ctrl+letter
        // codes, so text from the same press would arrive twice.
        if (!(SDL_GetModState() & (KMOD_ALT | KMOD_CTRL)))
            translate_text(w, e.text.text);
        break;
    case SDL_MOUSEMOTION:
        push_input(w, wm::mousemove, mouse_flags(e.motion.state), make_lparam(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t id = 0;
        int key = 0;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: id = down ? wm::lbuttondown : wm::lbuttonup; key = vk::lbutton; break;
        case SDL_BUTTON_RIGHT: id = down ? wm::rbuttondown : wm::rbuttonup; key = vk::rbutton; break;
        case SDL_BUTTON_MIDDLE: id = down ? wm::mbuttondown : wm::mbuttonup; key = vk::mbutton; break;
        default: return;
        }
        // The table tracks the buttons itself because SDL's button event carries no mask of the
        // buttons held.
        g_key_state[key] = down;
        // The buttons held after this event, as the desktop reports them.
        const uint32_t held = (g_key_state[vk::lbutton] ? SDL_BUTTON(SDL_BUTTON_LEFT) : 0) |
                              (g_key_state[vk::rbutton] ? SDL_BUTTON(SDL_BUTTON_RIGHT) : 0) |
                              (g_key_state[vk::mbutton] ? SDL_BUTTON(SDL_BUTTON_MIDDLE) : 0);
        push_input(w, id, mouse_flags(held), make_lparam(e.button.x, e.button.y));
        // Only a click count of exactly 2 gives the double click, so a third quick click gives a
        // plain button-down.
        if (down && e.button.button == SDL_BUTTON_LEFT && e.button.clicks == 2)
            push_input(w, wm::lbuttondblclk, mouse_flags(held), make_lparam(e.button.x, e.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        int steps = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        // Events with only horizontal movement leave y at 0 and are dropped.
        if (steps == 0) break;
        int mx = 0, my = 0, wx = 0, wy = 0;
        SDL_GetMouseState(&mx, &my);
        SDL_GetWindowPosition(w->sdl, &wx, &wy);
        // The step count times wheel_delta sits in the high 16 bits as two's complement, so a
        // negative count reads back negative as an int16. The position is screen-based (the mouse
        // position in the window plus the window's position), unlike the other mouse messages.
        uintptr_t wp = (static_cast<uintptr_t>(static_cast<uint16_t>(steps * wheel_delta)) << 16) | mouse_flags(SDL_GetMouseState(nullptr, nullptr));
        push_input(w, wm::mousewheel, wp, make_lparam(mx + wx, my + wy));
        break;
    }
    default: break;
    }
}

}  // namespace

// Starts only SDL's event queue, for work before any display is opened; g_events lets
// video_shutdown stop it again.
bool events_init() {
    if (g_events)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return false;
    g_events = true;
    return true;
}

namespace {

std::string g_video_error;

// The drivers SDL falls back on when it finds no display: they show
// nothing to anyone.
bool shows_nothing(const char* driver) {
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, name) == 0)
            return true;
    return false;
}

// Whether the user (or a test, a benchmark) named the driver in
// SDL_VIDEODRIVER, a list separated by commas.
bool asked_for(const char* driver) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked)
        return false;
    const std::string list = asked;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// Calls after a success do nothing. The hints are set before SDL_Init because the video driver
// reads them as it starts.
bool video_init() {
    if (g_video)
        return true;
    // A window's surface (the start-up panel's) is the desktop's own image
    // of the window, never the texture of a GL renderer: the panel shows
    // without loading the 3D driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A display that goes away from here on is the program's to answer.
    watch_display_breaks();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        const char* why = SDL_GetError();
        g_video_error = std::string("no display could be opened: ") + (why && *why ? why : "no video driver started");
        return false;
    }
    // Without a display SDL starts a driver that shows nothing: a program
    // nobody can see, and dialogs that cannot open. Only where asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && shows_nothing(driver) && !asked_for(driver)) {
        // The driver that shows nothing is shut again and the call fails, with a message saying
        // whether any display variable was set.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* x = SDL_getenv("DISPLAY");
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        g_video_error = (x && *x) || (wayland && *wayland)
                            ? "no display could be opened (neither the X display nor the Wayland display answers)"
                            : "no display could be opened (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    // video_error() is empty after a success.
    g_video_error.clear();
    g_video = true;
    return true;
}

const std::string& video_error() { return g_video_error; }

namespace {
cursor_kind g_cursor = cursor_kind::arrow;
SDL_Cursor* g_cursors[4] = {};
}  // namespace

// The kind is remembered even without video, so current_cursor() still answers; each system cursor
// is made on first use and kept in g_cursors until video_shutdown frees it. Kinds outside 0-3 are
// ignored.
void set_cursor(cursor_kind kind) {
    const int i = static_cast<int>(kind);
    if (i < 0 || i > 3)
        return;
    g_cursor = kind;
    if (!g_video)
        return;
    if (!g_cursors[i]) {
        // ids is indexed by the kind's numeric value, so its order has to follow cursor_kind's.
        static const SDL_SystemCursor ids[4] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEWE,
                                                SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZEALL};
        g_cursors[i] = SDL_CreateSystemCursor(ids[i]);
    }
    if (g_cursors[i])
        SDL_SetCursor(g_cursors[i]);
}

cursor_kind current_cursor() { return g_cursor; }

bool set_clipboard_text(const char* text) {
    if (!g_video || !text)
        return false;
    return SDL_SetClipboardText(text) == 0;
}

std::string clipboard_text() {
    if (!g_video || !SDL_HasClipboardText())
        return {};
    // SDL's copy is released with SDL_free once it has been copied into the std::string.
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    SDL_free(t);
    return out;
}

// An event queue started alone by events_init is stopped first; the cursors are freed before the
// video subsystem that owns them goes.
void video_shutdown() {
    // What lived on a display that is gone is left as it is: taking it down
    // would only talk to a connection that no longer answers.
    if (display_lost()) {
        g_events = g_video = false;
        return;
    }
    if (g_events) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        g_events = false;
    }
    if (!g_video)
        return;
    for (SDL_Cursor*& c : g_cursors) {
        if (c)
            SDL_FreeCursor(c);
        c = nullptr;
    }
    g_cursor = cursor_kind::arrow;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_video = false;
}

bool video_ready() { return g_video; }

bool quit_requested() {
    if (display_lost() || end_signal() != 0)
        return true;
    if (!g_video)
        return false;
    // The pump refreshes SDL's queue, and the peek leaves SDL_QUIT in it, so peek_message still
    // translates it later.
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

bool display_answers() {
    if (g_video && !display_lost()) {
        watch_display_breaks();
        SDL_PumpEvents();
    }
    return !display_lost();
}

bool screen_size(int display, int& w, int& h) {
    SDL_DisplayMode mode;
    if (!g_video || SDL_GetDesktopDisplayMode(display, &mode) != 0) {
        // Failure reports 0 by 0, so callers never read stale values.
        w = h = 0;
        return false;
    }
    w = mode.w;
    h = mode.h;
    return true;
}

window* create_window(const char* title, int x, int y, int w, int h, window_procedure proc) {
    // There is one main window at a time: a second call returns null while one exists.
    if (!g_video || g_window)
        return nullptr;
    watch_display_breaks();
    // The window is created hidden, and show_window maps it when the caller is ready; text input
    // is started so SDL_TEXTINPUT events feed wm::character.
    SDL_Window* s = SDL_CreateWindow(title, x, y, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!s)
        return nullptr;
    watch_display_of(s);
    auto* win = new window;
    win->sdl = s;
    win->proc = proc;
    g_window = win;
    SDL_StartTextInput();
    return win;
}

void show_window(window* w, bool maximized) {
    if (!w || !w->sdl)
        return;
    SDL_ShowWindow(w->sdl);
    if (maximized)
        SDL_MaximizeWindow(w->sdl);
}

void destroy_window(window* w) {
    if (!w || w->destroyed)
        return;
    // This is set before anything else, so a nested call (from the wm::destroy handler, for
    // example) returns at once.
    w->destroyed = true;
    if (w->proc)
        w->proc(w, wm::destroy, 0, 0);
    // Timers and pending input of the window go with it.
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [w](const timer_entry& t) { return t.w == w; }),
                   g_timers.end());
    // All pending input is dropped, not only this window's, since g_input only ever holds the main
    // window's messages.
    g_input.clear();
    // A window whose display is gone went with it.
    if (!display_lost()) {
        SDL_StopTextInput();
        gl_window_going(w);
        SDL_DestroyWindow(w->sdl);
    }
    w->sdl = nullptr;
    if (g_window == w)
        g_window = nullptr;
    // The record is freed here, so the caller's pointer must not be used again.
    delete w;
}

SDL_Window* sdl_window(window* w) { return w ? w->sdl : nullptr; }

// The splash window and the size of the pictures it shows.
struct splash {
    SDL_Window* sdl = nullptr;
    int width = 0, height = 0;
};

splash* open_splash(int width, int height) {
    // Sizes are limited to 1-4096 pixels a side.
    if (!g_video || width < 1 || height < 1 || width > 4096 || height > 4096)
        return nullptr;
    // The window manager places it as a splash screen.
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_SPLASH");
    watch_display_breaks();
    SDL_Window* s = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
    // The window-type hint is cleared at once, so windows made later, the main one among them, are
    // not typed as splash screens.
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "");
    if (!s)
        return nullptr;
    watch_display_of(s);
    // Recorded so translate_event drops this window's events; close_splash leaves it set.
    g_splash_window_id = SDL_GetWindowID(s);
    return new splash{s, width, height};
}

void show_splash(splash* s, const uint32_t* argb) {
    if (!s || !s->sdl || !argb)
        return;
    // Shown before the first picture is put in: the desktop keeps no image
    // of a window that is not mapped.
    if (!(SDL_GetWindowFlags(s->sdl) & SDL_WINDOW_SHOWN))
        SDL_ShowWindow(s->sdl);
    SDL_Surface* surface = SDL_GetWindowSurface(s->sdl);
    // argb must hold width * height pixels with rows width * 4 bytes apart; a window surface
    // smaller than that is left untouched.
    if (!surface || surface->w < s->width || surface->h < s->height)
        return;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), s->width, s->height, 32,
                                                              s->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!picture)
        return;
    // The blit converts the ARGB pixels to whatever format the window surface has.
    SDL_BlitSurface(picture, nullptr, surface, nullptr);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(s->sdl);
}

SDL_Window* splash_sdl_window(splash* s) { return s ? s->sdl : nullptr; }

void close_splash(splash* s) {
    if (!s)
        return;
    if (s->sdl && !display_lost())
        SDL_DestroyWindow(s->sdl);
    delete s;
}

void client_size(window* w, int& cx, int& cy) {
    cx = cy = 0;
    if (w && w->sdl)
        SDL_GetWindowSize(w->sdl, &cx, &cy);
}

void set_window_title(window* w, const char* title) {
    if (w && w->sdl)
        SDL_SetWindowTitle(w->sdl, title);
}

// Serves one message in a fixed order of priority: the forced quit, then posted messages (with
// those from other threads moved in first, under the lock), then SDL input, a posted quit, and
// finally the first due timer. Returns false when nothing is waiting and never blocks.
bool peek_message(message& out) {
    // Without its display the program can only end, and asked to end by a
    // signal it ends: the quit, whatever else waits.
    if (display_lost() || end_signal() != 0) {
        out = {nullptr, wm::quit, 0, 0};
        return true;
    }
    {
        std::lock_guard<std::mutex> hold(g_thread_posted_lock);
        while (!g_thread_posted.empty()) {
            g_posted.push_back(g_thread_posted.front());
            g_thread_posted.pop_front();
        }
    }
    if (!g_posted.empty()) {
        out = g_posted.front();
        g_posted.pop_front();
        return true;
    }
    if (g_input.empty() && g_video) {
        SDL_Event e;
        // SDL is polled only until an event yields input, so later events stay in SDL's queue and
        // posted messages are checked again between them.
        while (g_input.empty() && SDL_PollEvent(&e))
            translate_event(e);
    }
    if (!g_input.empty()) {
        out = g_input.front();
        g_input.pop_front();
        return true;
    }
    if (g_quit_posted) {
        g_quit_posted = false;
        out = {nullptr, wm::quit, static_cast<uintptr_t>(g_quit_code), 0};
        return true;
    }
    uint32_t now = tick_count();
    for (auto& t : g_timers) {
        // The signed difference copes with the wrap: due 0xFFFFFFF0 and now 0x10 give 0x20, so the
        // timer fires. The timer is rescheduled from now, so a late timer fires once rather than
        // once per missed interval, and only one due timer is served per call.
        if (static_cast<int32_t>(now - t.due) >= 0) {
            t.due = now + t.interval;
            out = {t.w, wm::timer, t.id, 0};
            return true;
        }
    }
    return false;
}

intptr_t dispatch_message(const message& m) {
    // Messages with no window, the quit among them, are not dispatched and return 0.
    if (!m.hwnd || m.hwnd->destroyed || !m.hwnd->proc)
        return 0;
    return m.hwnd->proc(m.hwnd, m.id, m.wparam, m.lparam);
}

intptr_t def_window_proc(window* w, uint32_t id, uintptr_t wp, intptr_t lp) {
    switch (id) {
    case wm::close: destroy_window(w); return 0;
    case wm::syskeyup:
        // Releasing Alt with no other key pressed since, or releasing F10, sends sc::keymenu
        // straight to the window procedure rather than through the queue.
        if (w && ((wp == static_cast<uintptr_t>(vk::menu) && w->alt_alone) || wp == static_cast<uintptr_t>(vk::f10))) {
            w->alt_alone = false;
            if (w->proc) w->proc(w, wm::syscommand, sc::keymenu, 0);
        }
        return 0;
    case wm::syscommand:
        // The low four bits of the command are masked off, so close is recognised whatever they
        // hold.
        if ((wp & 0xFFF0) == sc::close) post_message(w, wm::close, 0, 0);
        return 0;
    default: return 0;
    }
}

// This queue is not locked, so it is only for the thread that calls peek_message.
void post_message(window* w, uint32_t id, uintptr_t wp, intptr_t lp) { g_posted.push_back({w, id, wp, lp}); }

void post_message_from_thread(window* w, uint32_t id, uintptr_t wp, intptr_t lp) {
    std::lock_guard<std::mutex> hold(g_thread_posted_lock);
    g_thread_posted.push_back({w, id, wp, lp});
}

// A second call before delivery only replaces the code; a single quit is delivered.
void post_quit_message(int code) {
    g_quit_posted = true;
    g_quit_code = code;
}

void set_timer(window* w, uintptr_t id, uint32_t interval_ms) {
    // The first firing comes interval_ms after the call. Setting an existing window and id pair
    // restarts that timer with the new interval instead of adding another. An interval of 0 fires
    // on every peek_message that finds nothing else.
    uint32_t due = tick_count() + interval_ms;
    for (auto& t : g_timers)
        if (t.w == w && t.id == id) {
            t.interval = interval_ms;
            t.due = due;
            return;
        }
    g_timers.push_back({w, id, interval_ms, due});
}

void kill_timer(window* w, uintptr_t id) {
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [w, id](const timer_entry& t) { return t.w == w && t.id == id; }),
                   g_timers.end());
}

// Codes outside 1-255 read as up.
bool key_is_down(int code) { return code > 0 && code < 256 && g_key_state[code]; }

int virtual_key_from_scancode(int sc) {
    // These ranges assume that SDL's scancodes and the virtual-key codes both run in order for
    // letters, digits 1-9, F1-F12, F13-F24 and keypad 1-9; SDL places 0 after 9, which is why 0
    // has its own case.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return vk::key_a + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return vk::key_0 + 1 + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0) return vk::key_0;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return vk::f1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return vk::f1 + 12 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return vk::numpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_KP_0: return vk::numpad0;
    case SDL_SCANCODE_KP_MULTIPLY: return vk::multiply;
    case SDL_SCANCODE_KP_PLUS: return vk::add;
    case SDL_SCANCODE_KP_MINUS: return vk::subtract;
    case SDL_SCANCODE_KP_PERIOD: return vk::decimal;
    case SDL_SCANCODE_KP_DIVIDE: return vk::divide;
    // Keypad Enter and Return give the same code, so the two cannot be told apart.
    case SDL_SCANCODE_KP_ENTER: return vk::enter;
    case SDL_SCANCODE_RETURN: return vk::enter;
    case SDL_SCANCODE_ESCAPE: return vk::escape;
    case SDL_SCANCODE_BACKSPACE: return vk::back;
    case SDL_SCANCODE_TAB: return vk::tab;
    case SDL_SCANCODE_SPACE: return vk::space;
    case SDL_SCANCODE_MINUS: return vk::oem_minus;
    case SDL_SCANCODE_EQUALS: return vk::oem_plus;
    case SDL_SCANCODE_LEFTBRACKET: return vk::oem_4;
    case SDL_SCANCODE_RIGHTBRACKET: return vk::oem_6;
    case SDL_SCANCODE_BACKSLASH: return vk::oem_5;
    case SDL_SCANCODE_NONUSBACKSLASH: return vk::oem_102;
    case SDL_SCANCODE_SEMICOLON: return vk::oem_1;
    case SDL_SCANCODE_APOSTROPHE: return vk::oem_7;
    case SDL_SCANCODE_GRAVE: return vk::oem_3;
    case SDL_SCANCODE_COMMA: return vk::oem_comma;
    case SDL_SCANCODE_PERIOD: return vk::oem_period;
    case SDL_SCANCODE_SLASH: return vk::oem_2;
    case SDL_SCANCODE_CAPSLOCK: return vk::capital;
    case SDL_SCANCODE_PRINTSCREEN: return vk::snapshot;
    case SDL_SCANCODE_SCROLLLOCK: return vk::scroll;
    case SDL_SCANCODE_PAUSE: return vk::pause;
    case SDL_SCANCODE_INSERT: return vk::insert;
    case SDL_SCANCODE_HOME: return vk::home;
    case SDL_SCANCODE_PAGEUP: return vk::prior;
    case SDL_SCANCODE_DELETE: return vk::del;
    case SDL_SCANCODE_END: return vk::end;
    case SDL_SCANCODE_PAGEDOWN: return vk::next;
    case SDL_SCANCODE_RIGHT: return vk::right;
    case SDL_SCANCODE_LEFT: return vk::left;
    case SDL_SCANCODE_DOWN: return vk::down;
    case SDL_SCANCODE_UP: return vk::up;
    case SDL_SCANCODE_NUMLOCKCLEAR: return vk::numlock;
    case SDL_SCANCODE_LCTRL: return vk::lcontrol;
    case SDL_SCANCODE_RCTRL: return vk::rcontrol;
    case SDL_SCANCODE_LSHIFT: return vk::lshift;
    case SDL_SCANCODE_RSHIFT: return vk::rshift;
    case SDL_SCANCODE_LALT: return vk::lmenu;
    case SDL_SCANCODE_RALT: return vk::rmenu;
    // Any other key gives 0, which translate_key ignores.
    default: return 0;
    }
}

}  // namespace plat
