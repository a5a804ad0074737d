#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/math3d.h"

namespace gfx {
class texture;
}

// The retained window tree of the on-screen windows: gui_window objects
// nested under the root, each holding gui_rect controls.
//
// Coordinates are window units: floats in which a caption bar is 0.08 high,
// y upwards (a window's caption lies along its top edge y2). Colours are
// integer components 0-255.

struct gui_window;
struct font;
// A dialog is a handler function known by its address; see gui_message.
using dialog_handler = int32_t (*)(gui_window* window, int32_t message);

// The messages a handler receives.
enum gui_message : int32_t {
    msg_build = 0,           // create the window and its controls
    msg_press = 1,           // a control was pressed
    msg_click = 2,           // a control was clicked (press and release)
    msg_drag = 3,            // a control was dragged
    msg_draw = 4,            // draw own content now (custom draw)
    msg_tick = 5,            // once a frame (wants tick)
    msg_shown_again = 6,     // an existing dialog was made visible again
    msg_closed = 7,          // closed by its close button or by the one-screen root
    msg_enter = 8,           // the Enter key
    msg_yes = 9,             // the user answered "Yes" in the message dialog
    msg_child_pressed = 10,  // a child window without handler was pressed
    msg_child_clicked = 11,  // ... clicked
    msg_child_dragged = 12,  // ... changed by dragging or by a track press
};

// Control kinds (gui_rect::kind).
enum gui_kind : int32_t {
    kind_background = 0, kind_caption = 1, kind_close_button = 2, kind_second_caption_button = 3,
    kind_up_arrow = 4, kind_down_arrow = 5, kind_left_arrow = 6, kind_right_arrow = 7,
    kind_latching_button = 8, kind_push_button = 9, kind_text_area = 10, kind_label = 11,
    kind_horizontal_thumb = 12, kind_vertical_thumb = 13, kind_track = 14, kind_list_area = 15,
    kind_list_item = 16, kind_picture_frame = 17, kind_menu_bar = 18, kind_caption_text = 19,
    kind_menu_item = 20, kind_inactive_caption = 21, kind_marker = 22, kind_knob = 23, kind_long_text = 24,
    kind_picture = 25, kind_text_button = 26, kind_check_box = 27, kind_corner_top_left = 28,
    kind_corner_top_right = 29, kind_corner_bottom_left = 30, kind_corner_bottom_right = 31,
    kind_edge_left = 32, kind_edge_right = 33, kind_edge_bottom = 34, kind_edge_top = 35,
    kind_picture_button = 36, kind_plain = 37,
};
constexpr int32_t gui_kind_count = 38;  // 0-36 and the plain area 37

// Window styles (gui_window::style).
enum gui_style : int32_t {
    style_dialog = 0, style_text_view = 1, style_list = 2, style_drop_down = 3, style_horizontal_slider = 4,
    style_vertical_slider = 5, style_horizontal_slider_coloured = 6, style_vertical_slider_coloured = 7,
    style_menu_bar = 8, style_pull_down = 9, style_one_screen = 10, style_none = 11,
};

// A rect's flag bytes, numbered from 1 (flag n is flags[n - 1]).
enum gui_flag : int {
    flag_shown = 1,                // drawn and reachable
    flag_clickable = 2,            // a press or release can hit it
    flag_hover = 3,                // hover-sensitive
    flag_highlight = 4,            // drawn in the active colours when active
    flag_filled = 5,               // face filled
    flag_framed = 6,               // outline in the mark colour
    flag_on = 7,                   // checked, open or toggled (latched state)
    flag_bevelled = 8,             // bevel, sunk while active
    flag_latches = 9,              // kinds 9 and 36 latch; highlighted while on
    flag_second_font = 10,         // text on font 2
    flag_text_centred = 11,        // text centred in the box (the default)
    flag_text_left = 12,           // text left, centred vertically
    flag_text_multiline = 13,      // wrapped from the top left; a long entry takes several lines
    flag_bold = 14,                // text on font 1
    flag_text_entry = 15,          // typed into; shows a blinking cursor while active
    flag_arrow_x2 = 16,            // a triangle pointing to x2
    flag_arrow_x1 = 17,            // a triangle pointing to x1
    flag_square_picture = 18,      // the skin at the right-hand end in its own shape (a square picture a square)
    flag_point_sampled = 19,       // the skin drawn with point sampling
    flag_prompt = 20,              // a text entry's text is a prompt: the first key typed (or any text set) replaces it
};
constexpr int gui_flag_count = 24;

struct gui_rgba {
    int32_t r = 0, g = 0, b = 0, a = 255;
};
struct gui_rgb {
    int32_t r = 0, g = 0, b = 0;
};

// Text buffer sizes by kind.
constexpr uint32_t gui_text_small = 128;
constexpr uint32_t gui_text_area = 16384;
constexpr uint32_t gui_text_long = 1024;

// Where and how a rect's text is drawn (step 9 of its drawing): the font,
// the start point and the clip box's other corner, the font flags, the
// offsets and the scale. A one-line text is fitted into its box: where it
// is wider than the box, it is drawn from a smaller size of its face (never
// below the legible size, gui/text_fit.h), and over several lines where it
// still does not fit and the box is high enough. A wrapped text steps down
// the same sizes when its lines do not fit the box's height. A text view's
// text wraps at the view's width and keeps its size.
// The room a text view's lines keep free at the text area's right end, so
// that no line needs the horizontal scroll.
constexpr float text_view_margin = 0.04f;

struct gui_text_layout {
    font* f = nullptr;
    const char* text = nullptr;
    float x = 0, y = 0, box_x = 0, box_y = 0;
    uint32_t flags = 0;
    float dx = 0, dy = 0, scale_x = 1, scale_y = 1;
};

// One control. Owned by the window that holds it.
struct gui_rect {
    char* text = nullptr;          // owned, zero-filled, text_capacity bytes, or null
    uint32_t text_capacity = 0;
    gfx::texture* skin = nullptr;  // one use held (given back through release_texture), or null
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float position_x = 0, position_y = 0;  // a thumb's offset along its travel; a marker's midpoint
    float spare = 0;
    float position_2 = 0;  // a second position (scroll thumbs: the top)
    float range = 0;       // a thumb's travel in window units
    float value_factor = 1.0f;   // slider thumbs: 255 / travel
    float second_factor = 1.0f;  // a text entry's cursor-blink timer
    int32_t kind = kind_plain;
    gui_rgba face{214, 211, 206, 255};
    gui_rgba text_colour{0, 0, 0, 255};
    gui_rgba text2_colour{0, 0, 0, 255};
    gui_rgb highlight{255, 255, 255};
    gui_rgb shadow{127, 127, 127};
    gui_rgb text_copy, text_copy_inverse, text2_copy, text2_copy_inverse;
    uint8_t flags[gui_flag_count] = {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};

    gui_rect() = default;
    ~gui_rect();
    gui_rect(const gui_rect&) = delete;
    gui_rect& operator=(const gui_rect&) = delete;

    bool flag(int n) const { return n >= 1 && n <= gui_flag_count && flags[n - 1] != 0; }
    void set_flag(int n, bool on) {
        if (n >= 1 && n <= gui_flag_count)
            flags[n - 1] = on ? 1 : 0;
    }
    // Stores the rectangle and the kind and applies the kind's preset,
    // flags and text buffer (kinds above 37 take 37's row).
    void set(float x1, float y1, float x2, float y2, int32_t kind);
    // Copies text into the buffer, cut to its size; nothing without one.
    void set_text(const char* s);
    // Gives the rect a text buffer of at least capacity bytes, its text
    // kept (a label that shows a longer text than its kind holds); false
    // when the memory is not there (the buffer stays as it was).
    bool hold_text(uint32_t capacity);
    // The font its text is drawn on before any fitting: font 1 when bold,
    // else font 2 with the second-font flag, else font 0.
    font* text_font() const;
    // The width of the picture a square-picture rect draws at its right-hand
    // end: its height on the screen times the picture's shape.
    float picture_end_width() const;
    // Draws the control (window drawing); scale_x/y are the window's.
    void draw(bool active, bool hovered, float scale_x, float scale_y);
    // The layout of a text (the rect's own, or the text entry's copy with
    // its cursor) as the drawing places it; false when no text is drawn.
    // entry: the rect is an active text entry.
    bool text_layout(bool entry, float scale_x, float scale_y, const char* shown, gui_text_layout& out) const;
};

// Applies skin preset 0-7 to the rect's colour sets (presets 0-5 derive
// highlight, shadow and the text copies from the face).
void apply_skin_preset(gui_rect& r, int preset);

// A handler's own slot: the toolkit never touches these.
union gui_state_slot {
    void* pointer;
    gui_rect* rect;
    gui_window* window;
    int32_t integer;
    float number;
};
constexpr int gui_state_slot_count = 112;
constexpr int32_t gui_array_step = 64;  // rect and child arrays grow by this many entries

// What a pointer press found in a window: nothing of it, a child window
// where it has no control (the press is the window's all the same), or a
// control.
enum class press_found : uint8_t { nothing, window, control };

struct gui_window {
    gui_window* parent = nullptr;
    // The own 2D transform (scale on the diagonal, offset in the last row)
    // and the three working transforms window drawing keeps: world = own x
    // the parent's world; screen_to_window = inverse(world x view);
    // panel_to_window = inverse(world).
    mat4 own, world, screen_to_window, panel_to_window;
    int32_t style = style_none;
    uint8_t visible = 1;
    uint8_t framed = 0;           // sets the window alpha and text colour for what it holds
    uint8_t has_fade_slider = 0;  // style 0 adds a transparency slider to the caption
    uint8_t custom_draw = 0;      // the handler gets msg_draw while the window is drawn
    uint8_t wants_tick = 0;       // the handler gets msg_tick each frame
    uint8_t auto_hide = 0;        // fades out after the pointer leaves it
    uint8_t fading_in = 0;        // fades in from alpha 0
    uint8_t transform_set = 1;    // the working transforms are rebuilt on the next draw
    uint8_t spare_byte = 1;
    float width = 0, height = 0;  // of the last create
    float depth = 0;              // along a pointer ray, for windows on a 3D panel
    float scale_x = 1.0f, scale_y = 1.0f;  // GUI scale over the world transform's row lengths
    float last_pointer_x = 0, last_pointer_y = 0;
    float mapped_x = 0, mapped_y = 0;      // the pointer in the window's own frame
    float drag_x = 0, drag_y = 0;          // last mapped position of a drag
    float grab_scale_x = 0, grab_scale_y = 0;
    struct {
        float scale = 0;         // the scale keep_on_screen gave, 0 none
        float x = 0, y = 0;      // and the offset
        float own_x = 0, own_y = 0;  // the offset before it
    } fitted;
    float alpha = 255.0f;        // drawn opacity 0..255
    float fade_counter = 0;      // seconds
    int32_t rect_count = 0, child_count = 0;
    // 1-based numbers, 0 = none.
    int32_t clicked_rect_number = 0, selected_number = 0, clicked_child_number = 0, hovered_rect_number = 0,
            hovered_child_number = 0;
    int32_t column_count = 0, line_count = 0;  // text views
    uint8_t scroll_up = 0;  // lists: 1 after a key moved the selection up, 0 after a move down
    int32_t rect_capacity = gui_array_step, child_capacity = gui_array_step;
    gui_rect** rects = nullptr;       // rect_capacity entries, the first rect_count used
    gui_window** children = nullptr;  // child_capacity entries, the first child_count used
    gui_state_slot state[gui_state_slot_count] = {};
    dialog_handler handler = nullptr;

    gui_window();
    virtual ~gui_window();
    gui_window(const gui_window&) = delete;
    gui_window& operator=(const gui_window&) = delete;

    // Clears the window, stores the style and size, builds the style's
    // rects when build is set and the style is below 11, clears the five
    // numbers and the fade counter.
    void create(float x1, float y1, float x2, float y2, int32_t style, bool build);
    // Deletes every child window (depth first) and every rect; the arrays
    // keep their capacity.
    void clear();
    // Appends a default rect (kind 37) or child window; null only when no
    // memory could be had (nothing is appended then).
    gui_rect* add_rect();
    gui_window* add_window();
    // Appends a rect of this kind at this place, with its text when given
    // (null when no memory could be had).
    gui_rect* add_rect(float x1, float y1, float x2, float y2, int32_t kind, const char* text = nullptr);
    // Takes the last rect off and destroys it; nothing on an empty window.
    void remove_last_rect();
    void set_caption(const char* text);
    void set_inactive();
    void set_offset(float x, float y);
    void set_scale(float x, float y);
    // A window larger than the screen is scaled down to fit and centred
    // (its texts keep their pixel size); one partly off the screen moves
    // onto it. Dialogs take this when they open or show again.
    void keep_on_screen();
    // A drop-down's list as it opens: below its field, or lifted where the
    // screen ends above its foot, so that every row it shows is on the
    // screen.
    void place_drop_down_list();

    gui_rect* find_rect_by_kind(int32_t kind) const;
    gui_rect* find_rect_by_kind_from_end(int32_t kind) const;
    gui_rect* last_rect() const { return rect_count > 0 ? rects[rect_count - 1] : nullptr; }
    gui_window* last_window() const { return child_count > 0 ? children[child_count - 1] : nullptr; }
    gui_window* find_window_by_style(int32_t style) const;
    gui_rect* clicked_rect() const { return rect_at(clicked_rect_number); }
    gui_window* clicked_window() const { return window_at(clicked_child_number); }
    bool clicked_text_is(const char* s) const;
    // The rect or child of a 1-based number, null when out of range.
    gui_rect* rect_at(int32_t number) const;
    gui_window* window_at(int32_t number) const;
    // 1-based number of a child, 0 when it is not one.
    int32_t child_number(const gui_window* child) const;
    // 1-based number of a rect of this window, 0 when it is not one.
    int32_t rect_number(const gui_rect* r) const;

    // ---- dialog protocol (on a window of style 8 or 10: the root, or a
    // dialog presenting style 8 for the duration of the call)
    // Clears the input state, installs the handler and sends it msg_build;
    // returns the handler's result.
    int32_t set_handler(dialog_handler h);
    int32_t open_dialog(dialog_handler h);
    void close_dialog(dialog_handler h);
    int32_t toggle_dialog(dialog_handler h);
    bool is_open(dialog_handler h) const;
    void close_top();
    // A dialog opening a child dialog of its own: it presents style 8 for
    // the duration of the open call and its own style again after.
    int32_t open_own_dialog(dialog_handler h);
    // Tells the parent of this (list) window that an item was chosen:
    // the parent's clicked child := this window, then msg_child_pressed and
    // msg_child_clicked to the parent's handler.
    void notify_selection();

    // Draws the window and its visible children (window drawing).
    void draw();
    // Rebuilds world, screen_to_window and panel_to_window and the scales
    // when transform_set is on, over the device's view (drawing) or the
    // given one (pointer input: the GUI view).
    void update_transforms(const mat4* view = nullptr);
    // The tick pass: msg_tick to every visible window with a handler that
    // wants it, children before their parent.
    void tick();

    // ---- lists, sliders, menus and text views (gui/controls.cpp). An
    // operation on a window of another style does nothing (beyond the
    // layout step where noted).
    // Adds an item (kind 16, 0.08 high) below the last one; other styles
    // only run the layout.
    void add_list_item(const char* text);
    int32_t count_items() const;
    void clear_list();
    // The index-th item (0-based) becomes selected and clicked; the list
    // scrolls it into view when it lies outside the list area.
    void select_item(int32_t index);
    // The first item with exactly this text, scrolled to the top.
    void select_item_by_text(const char* text);
    int32_t get_selected_index() const;
    const char* get_selected_text() const;
    // Sorts the item texts in byte order; the rects (and the selection) stay.
    void sort_list();
    int32_t get_slider_value() const;
    void set_slider_value(int32_t value);
    // A pull-down menu's next item, below the title area.
    void add_menu_item(const char* text);
    // A menu bar's next menu: a title rect and a pull-down child window.
    void add_menu(const char* text, dialog_handler h);
    // A text view shows the text after the file's first "@" and its line
    // end; with whole_file the whole file. Tabs expand to 16-column stops;
    // at most 16,382 characters. False when the file cannot be read (the
    // view is unchanged).
    bool load_text_file(const char* path, bool whole_file = false);
    void set_view_text(const char* text);
    bool drop_down_choice_is(const char* text) const;
    void drop_down_select(const char* text);
    // The layout step after every change of a list, slider or text view.
    void update_layout();
    gui_window* find_window_by_style_first(int32_t style) const;
    // The steps of arrows, tracks and keys (window input): a list's or text
    // view's vertical thumb moved by `lines` lines (negative: up), the
    // horizontal thumb by `columns` columns.
    void scroll_lines(float lines);
    void scroll_columns(float columns);
    // The lines a press on the bar beside the thumb scrolls: a list's
    // whole rows in view (at least 1), so that a page skips none; 5 lines
    // of a text view.
    int32_t page_lines() const;

    // ---- pointer input (gui/window_input.cpp). Positions are the pointer
    // in -1..1 view units (y up), mapped through screen_to_window.
    // The pointer belongs to the top-most shown child window under it
    // (any of its shown rects or children), whether or not it lies on one
    // of that window's controls: the passes stop there, so that nothing
    // beneath it (a window lower down, this window's own rects) is hovered
    // or pressed through it.
    bool hover_pass(float px, float py);
    // True when a control was hit.
    bool press_pass(float px, float py);
    // The press pass, telling also a press that fell on a child window
    // where it has no control.
    press_found press_window(float px, float py);
    // What lies under the pointer, without pressing: a shown child window,
    // a clickable rect of this window, or nothing.
    press_found find_under(float px, float py);
    // The deepest list or text view of the top-most child window under the
    // pointer (null when the pointer lies on no child window, or on a
    // window with no such view under it).
    gui_window* scroll_view_under(float px, float py);
    void drag_step(float px, float py);
    void release_pass();
    // The release pass on the root, when it is visible.
    void on_mouse_up_if_visible();
    // Windows on a 3D panel (a cockpit panel's mounted screens), with a
    // pointer ray in the frame the window's transform maps from: the
    // pointer is where the ray meets the window's surface. on_mouse_move
    // hovers and drags the pressed control; on_mouse_release is the press
    // test (true when a control was hit); on_mouse_up the button release,
    // which makes the pressed control act.
    void on_mouse_move(const vec3& direction, const vec3& origin);
    bool on_mouse_release(const vec3& direction, const vec3& origin);
    void on_mouse_up();

    // Removes a child from the array and destroys it (deferred while a
    // handler or pass runs, see gui_pass).
    void remove_child_at(int32_t index, bool swap_with_last);
    // The index of the k-th child (0-based) as children are drawn, and met
    // by the pointer in reverse: the array's order, but a drop-down whose
    // list is open comes after the others, so that its list lies over the
    // window's other controls and takes the pointer first.
    int32_t child_in_drawing_order(int32_t k) const;
    void move_child_to_top(int32_t index);
};

// Sends a message to a window's handler (none: 0). While it runs, windows
// and rects removed from the tree are destroyed only after it returns, so a
// handler may close its own dialog.
int32_t gui_send(gui_window* w, int32_t message);

// Marks a pass over the tree (the pointer passes of window input): while
// one is alive, removed windows and rects stay allocated until the last
// one ends.
struct gui_pass {
    gui_pass();
    ~gui_pass();
    gui_pass(const gui_pass&) = delete;
    gui_pass& operator=(const gui_pass&) = delete;
};
// Windows and rects waiting for the end of the running passes.
size_t gui_deferred_count();
