#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/window.h"
#include "platform/gfx.h"
#include "platform/messages.h"

struct font;

// The window toolkit: the root window (the desktop or the one screen), the
// dialog protocol, the shared input state and request flags, and the
// per-frame GUI pass. The program's windows are built on it (windows/).

// The six fonts of the windows: 10 plain, 10 bold, 10 fixed pitch, 18 bold,
// 12 bold, 8 plain. Made with the root, deleted by release_fonts.
constexpr int gui_font_count = 6;
extern font* gui_fonts[gui_font_count];
// The step fonts: the faces of fonts 0-2 at the smaller sizes a caption
// too wide for its box steps down to (9 plain; 9 and 8 bold; 9 and 8
// fixed pitch; 8 plain is font 5). They have no font number; made, given
// device objects and deleted with the six.
constexpr int gui_step_font_count = 5;
extern font* gui_step_fonts[gui_step_font_count];
// Makes the fonts that do not exist (the root's constructor).
void create_gui_fonts();

struct gui : gui_window {
    float mouse_x = 0, mouse_y = 0;  // the pointer in GUI units
    // Set from a press that fell on a window (or on a control of the root)
    // until every button is up: the windows hold the pointer, and the
    // press, its drag and its release are theirs alone.
    uint8_t pointer_held = 0;
    // What the last press found under the pointer.
    press_found last_press = press_found::nothing;

    gui();
    ~gui() override;
    // Starts rendering the fonts' glyphs (the six and the step fonts) and
    // decoding the splash picture on a helper thread, so that init finds
    // them made while the program was busy with its window and device.
    // Nothing else changes: without it init renders and decodes them
    // itself.
    void prepare_fonts();
    // Device objects of the fonts (with the glyphs prepare_fonts made,
    // waited for) and the splash texture, then the layout for the current
    // view size.
    void init();
    // Destroys and deletes the fonts (after the helper of
    // prepare_fonts has ended).
    void release_fonts();
    // Drops the fonts' device objects before a device reset.
    void release_font_objects();
    // Once a frame while the root is visible: the tick pass, then
    // process_dialog_requests.
    void update();
    // Keeps the GUI scale (viewport over 640 x 480) and the GUI view matrix
    // for the current viewport; the fonts' device objects are restored.
    void on_resize();
    // Every message of the program's window comes here first; true when
    // the windows took it, and then nothing behind them (the scene's and
    // the boat's keys, the mouse, the camera) may see it: a key or
    // character while a window types or has the key focus, a press on a
    // window with its drag and release, the wheel over a window.
    bool on_message(plat::window* w, uint32_t msg, uintptr_t wp, intptr_t lp);
    // The mouse messages of on_message.
    bool on_pointer_message(uint32_t msg, uintptr_t wp, intptr_t lp);
    // The wheel: the focused list or text view, else the list or text view
    // under the pointer scrolls; true when a window took it.
    bool on_wheel(uintptr_t wp);
    // The pointer at back-buffer pixel (x, y); buttons is the mouse
    // message's key-state word (mk::lbutton: a drag).
    void on_mouse_move(int32_t x, int32_t y, uint32_t buttons);
    // The left button pressed: true when a control was hit. A pressed plain
    // dialog comes to the top.
    bool on_mouse_down(int32_t x, int32_t y, uint32_t buttons);
    // The keys and characters of window input (wm::keydown, wm::character).
    // A typed character goes into the field or chat line that types:
    // backspace takes the last one back; Enter's carriage return is a line
    // break in a field of several lines (flag_text_multiline, stored as
    // LF), ends the chat line (stored, the status line sends it) and ends a
    // one-line field's typing without being stored; no other control
    // character is stored (the click sounds, as for the 121st character).
    bool on_key(uint32_t key);
    bool on_char(uint32_t ch);
    // A key no window control uses, while a window takes the keyboard:
    // true when it is the window's all the same (see the definition).
    bool keeps_key(uint32_t key);
    // Whether a list with the key focus takes typed characters (its
    // type-ahead): while the pointer is on the list's window. With the
    // pointer elsewhere (over the 3D view) letters are the program's keys.
    bool type_ahead_here();
};

extern gui gui_root;

// gui_keyboard_capture and gui_zoom_block, which the windows set for the
// camera: graphics/camera.h.

// The input state the window input shares with the dialog protocol. Every
// open, close_top and set_handler, and every close that removes a dialog,
// clears the three flags (clear_gui_input).
struct gui_input_state {
    uint8_t text_entry = 0;              // a text-entry rect takes typed characters
    uint8_t key_focus = 0;               // a list takes the arrow keys
    gui_window* focus_window = nullptr;  // the list with key focus
    uint8_t keyed_selection = 0;         // a keyed list choice waits to be delivered
    uint32_t keyed_time_ms = 0;          // tick of the last key of that choice
    uint8_t entry_refused = 0;           // a field too long to edit was pressed: keys only click
};
extern gui_input_state gui_input;

// The text-entry buffers: the chat line (which the status line shows in
// chat mode) and, apart from it, the entry of a long-text field. Each holds
// at most chat_text_max typed characters, always terminated.
constexpr int chat_text_size = 128;
constexpr int chat_text_max = 120;
extern char chat_text[chat_text_size];
extern char field_entry_text[chat_text_size];
// The window and rect that started the text entry: typed text goes into
// field_entry_text and that field only (none: the chat line).
extern gui_window* text_entry_window;
extern gui_rect* text_entry_rect;
// Starts text entry into a long-text rect of a window: its text, when it
// fits the buffer, becomes the entry; a longer text is not taken into
// text entry (false).
bool begin_text_entry(gui_window* w, gui_rect* r);
// Opens the chat line for typing, empty.
void start_chat_line();
// Whether the chat line takes the typing (text entry with no field).
bool typing_chat_line();
// The GUI scale as the pointer sees it: pixel size in GUI units.
extern float gui_pixel_width, gui_pixel_height;
// Set while the pointer changed the cursor (edges, corners, knobs).
extern uint8_t gui_cursor_changed;
// The click that accompanies keys and refused characters.
void play_click();
void clear_gui_input();
// Sets gui_keyboard_capture from the text-entry and key-focus flags.
void sync_keyboard_capture();

// A keyed list choice is delivered once this long has passed without keys.
constexpr uint32_t keyed_selection_delay_ms = 500;

// Request flags: a dialog never closes itself or its siblings while its
// handler runs; it sets one of these with `pending`, and
// process_dialog_requests serves one request a frame.
struct dialog_request_flags {
    uint8_t pending = 0;
    uint8_t fullscreen_toggle = 0;
    uint8_t menu_bar_screen = 0;
    uint8_t start_screen = 0;
    uint8_t current_weather = 0;
    uint8_t date_and_time = 0;
    uint8_t forecast = 0;
    uint8_t joystick_axes = 0;
    uint8_t joystick_buttons = 0;
    uint8_t water_settings = 0;
    uint8_t land_settings = 0;
    uint8_t boat_settings = 0;
    uint8_t select_boat = 0;
    uint8_t boats_in_scene = 0;
    uint8_t boat_views = 0;
    uint8_t select_animals = 0;  // the menu bar's Change > Animals
    uint8_t speech_pending = 0;  // speak_message's own: spoken by render_gui
};
extern dialog_request_flags dialog_requests;

// One row of the request table: the flag, the dialogs it closes, the
// dialog it opens (null entries: none, or not entered by the program yet).
struct dialog_request_row {
    uint8_t dialog_request_flags::*flag;
    dialog_handler close[2];
    dialog_handler open;
};
// The dialog rows, in the order they are served (the fullscreen, menu-bar
// screen and start screen requests come before them and act on the root).
// The program enters the handlers of its windows above the toolkit (the
// weather, settings and boat windows) at start-up; the menus open those.
constexpr int dialog_request_row_count = 12;
extern dialog_request_row dialog_request_table[dialog_request_row_count];
// The row of a request flag (null when the table has none).
dialog_request_row* find_request_row(uint8_t dialog_request_flags::*flag);

// Once a frame (from gui::update): a pending request, the first flag set in
// table order, or else a keyed selection that has waited long enough.
void process_dialog_requests(gui_window* root);

// ---- drawing state ---------------------------------------------------------
// The GUI scale: viewport width / 640 and height / 480 (the screen spans
// -ex..ex by -ey..ey in GUI units), and the view matrix of the GUI pass (a
// scaling by 640 / width and 480 / height, so that the 640 x 480 reference
// frame keeps its size in pixels).
extern float gui_scale_x, gui_scale_y;
extern mat4 gui_view_matrix;
// Text scale factors: the GUI scale over the current world transform's row
// lengths, so that text inside a scaled window keeps its pixel size.
extern float gui_text_scale_x, gui_text_scale_y;
// The drawing scales (1 and 1): they multiply the text scales above and the
// scales windows draw their rects' texts with. The cockpit panel sets them
// around each mounted screen it draws and puts them back after.
extern float gui_draw_scale_x, gui_draw_scale_y;
// The alpha (0..255) and the text colour (ARGB) of the framed window being
// drawn; custom drawing and the text code read them.
extern float gui_window_alpha;
extern uint32_t gui_window_text_colour;
// The material set before all GUI drawing (white, lit by nothing).
extern gfx::material gui_plain_material;

// Recomputes the text scale from the device's world transform.
void update_text_scale();

// The device's state for drawing windows: no culling, depth, lighting or
// fog, the plain material and no texture, the GUI view with identity
// projection and world, and the text scale that follows.
void set_gui_2d_state(gfx::device* d);

// The GUI's share of the frame: the window tree (and while sailing
// gui_sailing_underlay under it) over the 3D view, the device's 3D state
// restored after.
void render_gui(gui* root);

// ---- the program above the toolkit ----------------------------------------------
// The root's two screens and the start screen's news hand-over belong to
// the program's windows above the toolkit, which enter them here
// (install_program_windows, windows/program_windows.h). Null: the root
// keeps its screen on a resize and on a screen request, and no news is
// taken.
struct root_screen_entries {
    dialog_handler menu_bar = nullptr;      // the root while a cruise runs (style_menu_bar)
    dialog_handler start_screen = nullptr;  // the one-screen start screen (style_one_screen)
    // Once a frame while the root is visible, after its requests.
    void (*take_news)(gui_window* root) = nullptr;
    // The windows the scene's keys open: the quit question, the keys
    // window, and the weather window's toggle (which also closes the
    // forecast and date windows).
    dialog_handler quit = nullptr;
    dialog_handler keys = nullptr;
    void (*toggle_weather)(gui_window* root) = nullptr;
};
extern root_screen_entries root_screens;

// The program's settings windows whose handlers live with the program
// (sound, video, water, land): the program enters them at start-up. The
// water and land pages are also the handlers of their request rows.
// Null until entered; their openers then do nothing.
struct settings_window_entries {
    dialog_handler sound = nullptr;
    dialog_handler video = nullptr;
    dialog_handler water = nullptr;
    dialog_handler land = nullptr;
};
extern settings_window_entries settings_windows;
// What render_gui draws while sailing (the root in style_menu_bar), in the
// GUI's 2D state before the window tree: the status overlay and the status
// line, entered with the status line's world (install_status_world,
// app/status_world.h). Null: nothing.
extern void (*gui_sailing_underlay)();

// ---- messages ----------------------------------------------------------------------
// The message log: newest line first, "hh:mm:ss text" of the simulated
// time of day; 25 of its lines are filled, each cut to its 150 bytes. The
// scene clears it when it is constructed.
constexpr int message_log_lines = 30;
constexpr int message_log_filled = 25;
constexpr int message_line_size = 150;
extern char message_log[message_log_lines][message_line_size];
void clear_message_log();
void add_message_line(const char* text);
// The message dialog's caption and text; show_message_dialog fills them
// and opens (or shows again) the dialog on the root; ok_only leaves one
// "OK" button. "Yes" sends msg_yes to the dialog's parent.
constexpr int message_caption_size = 128;
constexpr int message_dialog_text_size = 512;
extern char message_caption[message_caption_size];
extern char message_dialog_text[message_dialog_text_size];
void show_message_dialog(const char* title, const char* text, bool ok_only);
int32_t message_dialog(gui_window* window, int32_t message);
// The yes/no box the message dialog and the quit question build: the
// dialog with its caption, "No" and "Yes" push buttons, the text label
// (wrapped over lines where multiline) beside the question picture; an
// opaque box hides the view behind it. The handler keeps the meaning of
// the buttons and the keys.
struct yes_no_box {
    const char* caption = "";
    const char* text = "";
    bool opaque = false;
    bool multiline = false;
};
void build_yes_no_box(gui_window* window, const yes_no_box& box);
// The text to speak while dialog_requests.speech_pending is set (the
// sound dialog sets both; the GUI pass speaks it).
constexpr int speech_text_size = 256;
extern char speech_pending_text[speech_text_size];
// Speaks text when speech runs and is switched on; clears the pending byte.
void speak_message(const char* text);

// Chat: typed text goes to the chat line; the message log is shown.
extern uint8_t chat_mode;
extern uint8_t show_message_log;

// The start-up panel shown while the program loads, before the main window:
// a 256 x 320 picture centred on the screen in a window of its own, drawn
// without the 3D device (the video must be up: plat::video_init).
void open_startup_panel();
// A message of at most 119 characters, left-aligned in the panel's strip.
void show_startup_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void close_startup_panel();
// The panel's last message (for tests), empty when none.
const char* startup_panel_text();
// The panel's picture with a message in its strip: 256 x 320 ARGB pixels,
// top row first (the program's name over a sea-coloured gradient, the
// white strip at (20, 152)-(230, 176) with the text at its top left).
constexpr int startup_panel_width = 256;
constexpr int startup_panel_height = 320;
void draw_startup_panel(const char* text, std::vector<uint32_t>& argb);

// ---- toolkit services -------------------------------------------------------
// The splash picture (resource 238), loaded by gui::init, released with the
// fonts; the busy display and the start screen draw it.
extern gfx::texture* gui_splash_texture;

// The busy display that long loads draw over a cleared screen: nothing
// shows until the delay has passed, then show_progress draws one frame at
// most every 500 ms. begin_busy while armed keeps the earlier due time.
void begin_busy(uint32_t delay_ms);
void show_progress(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void end_busy();
// Whether the busy display is armed (between begin_busy and end_busy).
bool busy_armed();
// Arms the busy display for one rebuild unless it is armed already, and
// ends it again only when it armed it: a rebuild inside a longer load
// leaves the load's display running.
struct busy_scope {
    explicit busy_scope(uint32_t delay_ms = 0) : began(!busy_armed()) {
        if (began)
            begin_busy(delay_ms);
    }
    ~busy_scope() {
        if (began)
            end_busy();
    }
    busy_scope(const busy_scope&) = delete;
    busy_scope& operator=(const busy_scope&) = delete;
    bool began;
};
// The clock of the busy display (tests replace it); the system tick count
// by default.
extern uint32_t (*busy_clock)();
// Busy frames drawn so far.
extern uint32_t busy_frames_drawn;
// Draws one busy frame with the message at the given time (used by
// show_progress; the bar shows the elapsed time in a 3-second cycle).
void draw_busy_frame(const char* message);

// Text on the windows' fonts, inside a font_begin / font_end batch of the
// same font; sizes times the text scale. Font numbers above 5 draw nothing.
void draw_text(float x, float y, float box_x, float box_y, const char* text, uint32_t flags, float dx, float dy,
               float scale_x, float scale_y, uint32_t colour, bool bold);
void draw_text_with_font(float x, float y, float box_x, float box_y, const char* text, uint32_t flags, float dx,
                         float dy, float scale_x, float scale_y, uint32_t colour, int32_t font_number);
void draw_text_scaled(float x, float y, const char* text, uint32_t colour, float scale_x, float scale_y,
                      int32_t font_number);
void font_begin(int32_t font_number);
void font_end(int32_t font_number);

// The clip box of 2D drawing, in GUI units of the current world transform:
// clip planes with options.clip_captive_dialogs, else a narrowed viewport
// with the view adjusted so that everything keeps its place.
// clear_clip_rect puts the full view back.
void set_clip_rect(float x1, float y1, float x2, float y2);
void clip_to_rect(const gui_rect& r);
void clear_clip_rect();

// The text onto the desktop clipboard; false when it cannot be had.
bool copy_to_clipboard(const char* text);

// Releases *out and loads a BINARY resource's picture into it from memory
// (the file name gives its type); false when there is no such resource
// (*out untouched) or it cannot be decoded (*out empty).
bool load_texture_resource(int32_t id, const char* file_name, gfx::texture** out);
// Releases *out and makes it the texture of a BINARY resource's picture
// decoded already (shared with load_texture_resource's of the same id).
bool texture_from_resource_picture(int32_t id, const gfx::image& picture, gfx::texture** out);
// Copies a TEXT resource up to its first zero byte into buffer, cut to
// capacity - 1 characters, always terminated; false when not found.
bool load_text_resource(int32_t id, char* buffer, size_t capacity);
// The copy behind it, for any bytes.
void copy_resource_text(const uint8_t* data, size_t size, char* buffer, size_t capacity);
// Releases *out and loads the named texture; true when it loaded.
bool reload_texture(const char* name, gfx::texture** out);
