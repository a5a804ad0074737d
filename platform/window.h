#pragma once
#include <cstdint>
#include <string>

#include "platform/messages.h"

struct SDL_Window;

// The main window and its message loop over SDL. SDL events are turned into
// the program's message records in the order a desktop window receives them
// (key down, then its character; a lone Alt or F10 released gives the
// system-menu key command). Timers are messages the loop posts itself on the
// calling thread when their time is due.
namespace plat {

// Once; false when no display can be opened: no video driver starts, or
// only one that shows nothing (offscreen, dummy) where SDL_VIDEODRIVER did
// not ask for it. video_error() then says why.
bool video_init();
const std::string& video_error();
// The event queue alone, before the video: it connects to the desktop's
// bus, the one library SDL loads while it starts; video_init after it
// loads none (the 3D driver can load on a helper meanwhile). video_shutdown
// ends it too.
bool events_init();
void video_shutdown();
bool video_ready();
// Whether the desktop asked the program to end (a termination signal or the
// session closing) while no window loop reads the events, e.g. during a Qt
// dialog, or the display went away (display_loss.h). The request stays
// queued for the loop.
bool quit_requested();
// A look at the display: its events taken into the queue (the loop hands
// them out later), where a display that went away is found gone. False
// then (display_lost()); where a loss ends the program at once, it ends
// here. The answer to its loss is the program's again first (a toolkit
// shown meanwhile may have put its own).
bool display_answers();

// Size of the desktop mode of a display (the "screen").
bool screen_size(int display, int& w, int& h);

window* create_window(const char* title, int x, int y, int w, int h, window_procedure proc);
// Maximised or normal; a hidden window shows.
void show_window(window* w, bool maximized);
// Sends wm::destroy to the procedure at once, then removes the window.
void destroy_window(window* w);
SDL_Window* sdl_window(window* w);
void client_size(window* w, int& cx, int& cy);
void set_window_title(window* w, const char* title);

// Takes one message (the program's posted messages first, then window
// input, then the quit message, then due timers). False when none is waiting.
// Once the display went away (display_loss.h) the quit message, every time.
bool peek_message(message& out);
// Hands the message to the window's procedure; a message without a window
// (quit, or a thread message) returns 0.
intptr_t dispatch_message(const message& m);
// Default handling: close destroys the window; the system key release of a
// lone Alt or F10 becomes the system command sc::keymenu; the system
// command sc::close posts wm::close.
intptr_t def_window_proc(window* w, uint32_t id, uintptr_t wp, intptr_t lp);

void post_message(window* w, uint32_t id, uintptr_t wp, intptr_t lp);
// The same from any thread (music and speech workers): the message joins
// the posted ones at the main thread's next peek_message.
void post_message_from_thread(window* w, uint32_t id, uintptr_t wp, intptr_t lp);
void post_quit_message(int code);

void set_timer(window* w, uintptr_t id, uint32_t interval_ms);
void kill_timer(window* w, uintptr_t id);

// Current state of a virtual key (keyboard keys and the three mouse buttons).
bool key_is_down(int vk);

// The mouse cursor over the window: the arrow, or the double arrow that
// shows how a pressed control is dragged (left-right or up-down), or the
// four-way arrow of a window's corner or a knob. The system cursors are
// made once and freed with the video; without video the choice is only
// remembered.
enum class cursor_kind { arrow, size_we, size_ns, size_all };
void set_cursor(cursor_kind kind);
// The cursor set last (the arrow until one is set).
cursor_kind current_cursor();

// The start-up panel's window: a picture without a frame, centred on the
// primary display, outside the task bar (a splash screen to the window
// manager), drawn by the desktop's 2D path (no OpenGL, so that showing it
// loads nothing of the 3D driver). Needs the video (video_init); nullptr when it cannot open.
// Input and window events of the panel never reach the main window.
struct splash;
splash* open_splash(int width, int height);
// Shows the picture: width x height ARGB pixels, top row first.
void show_splash(splash* s, const uint32_t* argb);
void close_splash(splash* s);
SDL_Window* splash_sdl_window(splash* s);

// The SDL scancode of a key translated to its virtual-key code (0 = none).
int virtual_key_from_scancode(int sdl_scancode);

// The desktop clipboard's text (SDL keeps it itself under the offscreen
// driver). set_clipboard_text is false when the clipboard cannot be had.
bool set_clipboard_text(const char* text);
std::string clipboard_text();

}  // namespace plat
