// The game controller windows: "Joystick properties" (axes) and "Joystick
// buttons". Both edit the controller tables in place; the controller poll
// reads them each frame and the settings file keeps them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "devices/controllers.h"
#include "devices/headtracker.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "graphics/font.h"
#include "windows/input_dialogs.h"

// The controller the axes window edits. build_axes resets it to 0 and controller_chosen sets it
// from the list row; every use checks it against max_controllers before indexing the controller
// tables.
int32_t joystick_current_controller = 0;

// The index is the axis function number that axis_assignment and the drop-down rows share, and the
// last entry is the row shown for an axis that drives nothing.
const char* const axis_choice_names[axis_choice_count] = {
    "Rudder", "Elevator", "Engine", "Sails", "Yaw Camera", "Tilt Camera", "Zoom Camera", "ALL Engines",
    "Left Engine", "Right Engine", "Bow Thruster", "Stern Thruster", "Ballast Pressure", "[Empty]",
};

// build_buttons fills this on each build: the named actions in their first slots and empty strings
// in the rest. fill_actions reads it afterwards.
char joystick_action_names[joystick_action_slots][joystick_action_name_size];

int32_t axis_factor_slider(float factor) {
    if (!std::isfinite(factor))
        return 0;
    // For example, a factor of -1.2 gives 180, and 2.0 gives 300, which is clamped to 255. A NaN
    // or infinite factor has already returned 0 above.
    const float v = std::fabs(factor) * 150.0f;
    return v >= 255.0f ? 255 : static_cast<int32_t>(v);
}

namespace {

// Returns null when the window gives no child, so every caller tests the result before using it.
gui_window* add_child(gui_window* w, float x1, float y1, float x2, float y2, int32_t style) {
    gui_window* c = w->add_window();
    if (c)
        c->create(x1, y1, x2, y2, style, true);
    return c;
}

bool headtracker_present() { return headtracker_running != 0; }

// ---- axes --------------------------------------------------------------------

// The axes window's own slots.
enum axes_slot {
    // Axis a's controls sit at base slot + a in each group of five, so one index addresses a row's
    // box, Reverse box, slider and drop-down.
    axes_box = 0,        // 0-4: the axis boxes X, Y, Z, Z rotation, slider 1
    axes_reverse = 5,    // 5-9: their Reverse boxes
    axes_slider = 10,    // 10-14: their sliders
    axes_drop_down = 15, // 15-19: their function drop-downs
    axes_hat = 20,
    axes_enable = 21,
    axes_list = 22,
    axes_buttons = 23,
    axes_defaults = 24,
};

// The y of each row's box and Reverse box; that axis's slider lies in the 0.1 band just below it.
constexpr float axis_row_y[axes_per_controller] = {0.31f, 0.11f, -0.09f, -0.29f, -0.49f};
const char* const axis_box_text[axes_per_controller] = {"X Axis", "Y Axis", "Z Axis", "Z Rotation", "Slider 1"};
// The bottom and top y of each axis's drop-down, in axis order.
constexpr float drop_down_y[axes_per_controller][2] = {
    {0.32f, 0.4f}, {0.12f, 0.2f}, {-0.08f, 0.0f}, {-0.28f, -0.2f}, {-0.48f, -0.4f}};

// The controller whose stored values the window shows: the current one,
// controller 0 when there is none.
int32_t shown_controller() {
    const int32_t c = joystick_current_controller;
    // Clamping keeps the show functions from indexing past the tables when the stored number is
    // out of range.
    return c >= 0 && c < max_controllers ? c : 0;
}

void set_on(gui_window* w, int slot, bool on) {
    if (gui_rect* r = w->state[slot].rect)
        r->set_flag(flag_on, on);
}

bool is_on(gui_window* w, int slot) {
    const gui_rect* r = w->state[slot].rect;
    return r && r->flag(flag_on);
}

// Steps 1 and 2: the boxes, the sliders and the Reverse boxes.
void show_boxes(gui_window* w, int32_t c) {
    // Bit a of the stored flags marks axis a as in use; for example, flags 0b00101 turn on the X
    // and Z boxes.
    const uint16_t flags = controller_stored_flags[c];
    for (int a = 0; a < axes_per_controller; ++a)
        set_on(w, axes_box + a, (flags & (1u << a)) != 0);
    // While a head tracker runs, the hat box stands for head tracking (headtracker_tracking)
    // instead of the controller's hat flag.
    set_on(w, axes_hat, headtracker_present() ? headtracker_tracking != 0 : (flags & controller_has_hat) != 0);
}

void show_factors(gui_window* w, int32_t c) {
    for (int a = 0; a < axes_per_controller; ++a) {
        const float f = axis_factor[c][a];
        if (gui_window* s = w->state[axes_slider + a].window)
            s->set_slider_value(axis_factor_slider(f));
        // The slider shows only the size of the factor, so a negative factor turns its Reverse box
        // on instead.
        set_on(w, axes_reverse + a, std::isfinite(f) && f < 0.0f);
    }
}

// Step 3: each drop-down shows the function its axis drives.
void show_functions(gui_window* w, int32_t c) {
    // Every axis starts at the empty row, and the loop over functions fills in the axes that a
    // function of this controller uses.
    int32_t row[axes_per_controller];
    for (int32_t& r : row)
        r = axis_choice_empty;
    for (int f = 0; f < axis_function_count; ++f) {
        // A code holds the controller in its high byte and the 1-based axis in its low byte, with
        // 0 meaning unassigned. For example, 260 (0x104) is controller 1's Z rotation. When two
        // functions name one axis, the later function is shown.
        const uint16_t code = axis_assignment[f];
        const int axis = code & 0xFF;
        if ((code >> 8) == c && axis >= 1 && axis <= axes_per_controller)
            row[axis - 1] = f;
    }
    for (int a = 0; a < axes_per_controller; ++a) {
        gui_window* dd = w->state[axes_drop_down + a].window;
        // A drop-down's rows are its last child window, and its rect 1 is the field that shows the
        // chosen name.
        gui_window* list = dd ? dd->last_window() : nullptr;
        if (!list)
            continue;
        list->select_item(row[a]);
        if (gui_rect* field = dd->rect_at(1))
            field->set_text(axis_choice_names[row[a]]);
    }
}

void show_controller(gui_window* w, int32_t c) {
    show_boxes(w, c);
    show_factors(w, c);
    show_functions(w, c);
}

// The factor of axis a from its slider and its Reverse box.
void store_factor(gui_window* w, int32_t c, int a) {
    const gui_window* s = w->state[axes_slider + a].window;
    if (!s)
        return;
    const float v = static_cast<float>(s->get_slider_value());
    // For example, a slider at 150 with Reverse on stores -1.0, and a slider at 75 with Reverse
    // off stores 0.5.
    axis_factor[c][a] = is_on(w, axes_reverse + a) ? v / -150.0f : v / 150.0f;
}

// The update: the current controller's flags from the boxes, and the factor
// of the axis whose slider or Reverse box was used (-1: none). The other
// factors keep their stored values, which may lie beyond what a slider
// shows. Without controllers nothing is written.
void update_controller(gui_window* w, int used_axis) {
    const int32_t c = joystick_current_controller;
    if (controller_count <= 0 || c < 0 || c >= max_controllers)
        return;
    uint16_t flags = 0;
    for (int a = 0; a < axes_per_controller; ++a)
        if (is_on(w, axes_box + a))
            flags |= static_cast<uint16_t>(1u << a);
    // With a head tracker the hat box goes to tracking, and the hat bit is never set in the flags.
    if (headtracker_present())
        headtracker_tracking = is_on(w, axes_hat) ? 1 : 0;
    else if (is_on(w, axes_hat))
        flags |= controller_has_hat;
    controller_stored_flags[c] = flags;
    // Only the used axis's factor is read back, so factors stored above 1.7 (255/150) are not cut
    // to what their sliders show.
    if (used_axis >= 0 && used_axis < axes_per_controller)
        store_factor(w, c, used_axis);
}

void build_axes(gui_window* w) {
    w->clear();
    w->visible = 1;
    w->create(-0.65f, -0.78f, 0.65f, 0.84f, style_dialog, true);
    w->set_caption("Joystick properties");
    // Cleared first, so that a slot whose child could not be created reads null, which every
    // helper tests for.
    for (gui_state_slot& s : w->state)
        s.pointer = nullptr;
    w->state[axes_buttons].rect = w->add_rect(0.31f, 0.6f, 0.61f, 0.7f, kind_push_button, "Buttons >>");
    w->state[axes_defaults].rect = w->add_rect(0.31f, 0.45f, 0.61f, 0.55f, kind_push_button, "Defaults");
    for (int a = 0; a < axes_per_controller; ++a) {
        const float y = axis_row_y[a];
        w->state[axes_box + a].rect = w->add_rect(-0.61f, y, -0.25f, y + 0.1f, kind_latching_button, axis_box_text[a]);
        w->state[axes_reverse + a].rect = w->add_rect(0.31f, y, 0.61f, y + 0.1f, kind_latching_button, "Reverse");
        w->state[axes_slider + a].window = add_child(w, -0.61f, y - 0.1f, 0.25f, y, style_horizontal_slider);
    }
    w->state[axes_hat].rect =
        w->add_rect(-0.61f, -0.69f, -0.25f, -0.59f, kind_latching_button, headtracker_present() ? "TrackIR" : "POV Hat");
    w->state[axes_enable].rect = w->add_rect(0.0f, -0.69f, 0.6f, -0.59f, kind_latching_button, "Joystick Enabled");
    // The box starts from the options, and axes_click writes it back on each click.
    set_on(w, axes_enable, options.joystick_enabled != 0);
    gui_window* list = add_child(w, -0.61f, 0.45f, 0.25f, 0.7f, style_list);
    w->state[axes_list].window = list;
    // Built slider 1 first, X last.
    for (int a = axes_per_controller - 1; a >= 0; --a) {
        gui_window* dd = add_child(w, -0.1f, drop_down_y[a][0], 0.25f, drop_down_y[a][1], style_drop_down);
        w->state[axes_drop_down + a].window = dd;
        if (gui_window* rows = dd ? dd->last_window() : nullptr)
            for (const char* name : axis_choice_names)
                rows->add_list_item(name);
    }
    if (list) {
        // One row per controller up to max_controllers, then the head tracker's row;
        // controller_chosen maps the rows back to controllers.
        for (int32_t i = 0; i < controller_count && i < max_controllers; ++i) {
            char row[128];
            controller_name(row, i, static_cast<int32_t>(sizeof row));
            list->add_list_item(row);
        }
        if (headtracker_present())
            list->add_list_item(headtracker_version_text);
        list->select_item(0);
    }
    // Row 0 is selected and controller 0 is shown, so the list and the controls agree from the
    // start.
    joystick_current_controller = 0;
    show_controller(w, 0);
}

// A row of the controller list: the head tracker's row and anything beyond
// edit the last controller; without controllers no row is valid.
void controller_chosen(gui_window* w, gui_window* list) {
    const int32_t row = list->get_selected_index();
    if (row < 0 || controller_count <= 0)
        return;
    // For example, with 2 controllers the head tracker's row 2 edits controller 1.
    int32_t c = row < controller_count ? row : controller_count - 1;
    if (c >= max_controllers)
        c = max_controllers - 1;
    joystick_current_controller = c;
    show_controller(w, c);
}

void function_chosen(gui_window* w, int a) {
    gui_window* dd = w->state[axes_drop_down + a].window;
    const gui_window* list = dd ? dd->last_window() : nullptr;
    const int32_t f = list ? list->get_selected_index() : -1;
    const int32_t c = joystick_current_controller;
    if (f >= 0 && f < axis_choice_count && controller_count > 0 && c >= 0 && c < max_controllers) {
        // For example, controller 1's Z axis (a = 2) gives (1 << 8) + 3 = 259.
        const uint16_t code = static_cast<uint16_t>((c << 8) + a + 1);
        axis_assignment[f] = code;
        // The same code is removed from every other function, so each axis drives at most one
        // function.
        for (int g = 0; g < axis_function_count; ++g)
            if (g != f && axis_assignment[g] == code)
                axis_assignment[g] = 0;
    }
    // The drop-downs are redrawn even when nothing was stored, so a refused choice shows the
    // stored function again.
    show_functions(w, shown_controller());
}

void restore_defaults(gui_window* w) {
    for (int c = 0; c < max_controllers; ++c)
        controller_stored_flags[c] = controller_detected_flags[c];
    for (uint16_t& code : axis_assignment)
        code = 0;
    // Functions 0-3 (Rudder, Elevator, Engine, Sails) go to controller 0's X, Y, Z and Z rotation,
    // codes 1-4.
    axis_assignment[0] = 1;
    axis_assignment[1] = 2;
    axis_assignment[2] = 3;
    axis_assignment[3] = 4;
    // Bit 4 is the Z axis (axis 3) and bit 8 is Z rotation (axis 4), as the box flags use them.
    if (!(controller_detected_flags[0] & 4))
        axis_assignment[2] = 5;  // "Engine": controller 0's slider
    if (!(controller_detected_flags[0] & 8))
        axis_assignment[3] = 260;  // "Sails": controller 1's Z rotation
    const int32_t c = shown_controller();
    show_boxes(w, c);
    show_functions(w, c);
    // Only the shown controller's factors are reset, to 1.0, which a slider shows at 150.
    for (int a = 0; a < axes_per_controller; ++a) {
        axis_factor[c][a] = 1.0f;
        if (gui_window* s = w->state[axes_slider + a].window)
            s->set_slider_value(150);
        set_on(w, axes_reverse + a, false);
    }
}

void axes_click(gui_window* w) {
    const gui_rect* r = w->clicked_rect();
    // This click only sets the request flags for the buttons window and changes nothing here.
    if (r && r == w->state[axes_buttons].rect) {
        dialog_requests.joystick_buttons = 1;
        dialog_requests.pending = 1;
        return;
    }
    if (r && r == w->state[axes_defaults].rect) {
        restore_defaults(w);
        return;
    }
    // Every other click re-reads the enable box and the flags. Only a Reverse click passes its
    // axis, so that factor takes its new sense from the slider.
    options.joystick_enabled = is_on(w, axes_enable) ? 1 : 0;
    int used = -1;
    for (int a = 0; a < axes_per_controller; ++a)
        if (r && r == w->state[axes_reverse + a].rect)
            used = a;
    update_controller(w, used);
}

// The axis whose child, among the five windows starting at first_slot, is c; -1 for null or for
// any other window.
int child_axis(gui_window* w, int first_slot, const gui_window* c) {
    for (int a = 0; c && a < axes_per_controller; ++a)
        if (w->state[first_slot + a].window == c)
            return a;
    return -1;
}

}  // namespace

int32_t joystick_axes_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_axes(w); break;
    case msg_click: axes_click(w); break;
    case msg_child_clicked: {
        gui_window* c = w->clicked_window();
        if (!c)
            break;
        if (c == w->state[axes_list].window)
            controller_chosen(w, c);
        else if (const int a = child_axis(w, axes_drop_down, c); a >= 0)
            function_chosen(w, a);
        break;
    }
    // A drag of an axis slider stores that axis's factor; a drag of anything else passes -1 and
    // only rewrites the flags.
    case msg_child_dragged: update_controller(w, child_axis(w, axes_slider, w->clicked_window())); break;
    default: break;
    }
    return 0;
}

// ---- buttons -----------------------------------------------------------------

namespace {

// Each name is padded to 14 characters, so " - Button" starts in the same column on every
// fixed-pitch row.
const char* const action_names[joystick_action_count] = {
    "SHOOT         ", "SELECT WEAPON ", "TELESCOPE     ", "REVERSE       ", "LIGHTS        ", "HORN          ",
    "THROTTLE UP   ", "THROTTLE DOWN ", "FILL BALLAST  ", "EMPTY BALLAST ", "LEFT BOW TH   ", "RIGHT BOW TH  ",
    "LEFT STERN TH ", "RIGHT STERN TH", "COMPASS       ", "PANEL         ", "SAILS         ", "DIVE          ",
    "MAP           ", "GPS           ", "RADAR         ", "ECHOSOUND     ", "WEATHER       ", "BOATS         ",
    "GRAPHICS      ", "PILOT VIEW    ", "CHASE VIEW    ", "LEFT THROT UP ", "LEFT THROT DN ", "RIGHT THROT UP",
    "RIGHT THROT DN",
};

enum buttons_slot { buttons_list = 0 };

// One row per named action; the codes of the slots beyond them stay in the
// table (and the settings file) but have no action to show.
void fill_actions(gui_window* w) {
    // Without the list nothing is drawn; the assignments stay as they are.
    gui_window* list = w->state[buttons_list].window;
    if (!list)
        return;
    list->clear_list();
    for (int32_t i = 0; i < joystick_action_count; ++i) {
        char row[96];
        joystick_button_row(row, static_cast<int32_t>(sizeof row), joystick_action_names[i], button_assignment[i]);
        list->add_list_item(row);
        // The second (fixed-pitch) font is set only on the row just added, and only when it is a
        // list item.
        if (gui_rect* item = list->last_rect(); item && item->kind == kind_list_item)
            item->set_flag(flag_second_font, true);
    }
}

void build_buttons(gui_window* w) {
    w->clear();
    w->visible = 1;
    // The list is as wide as its longest row needs at its face's size (an
    // action with the highest button of the last controller, beside the
    // check mark and the scroll bar), 0.61 at least; the buttons, the hint
    // and the window grow to the right with it.
    char longest[96];
    // The widest row: the last controller with its highest button. For example, with 8 controllers
    // and 16 buttons it ends "- Button 16 - Joystick 8".
    joystick_button_row(longest, static_cast<int32_t>(sizeof longest), "RIGHT STERN TH",
                        static_cast<uint16_t>(((max_controllers - 1) << 8) + controller_buttons));
    const float row = text_width_units(gui_fonts[2], longest, gui_scale_x);
    const float list_x2 = std::max(0.0f, -0.61f + row + 0.02f + check_box_room + 0.06f + 2 * gui_pixel_size_x);
    // The grow is the list's right edge itself, so the push buttons at 0.05 + grow always stand
    // right of the list.
    const float grow = list_x2;
    w->create(-0.65f, -0.5f, 0.4f + grow, 0.84f, style_dialog, true);
    w->set_caption("Joystick buttons");
    w->add_rect(0.05f + grow, 0.6f, 0.35f + grow, 0.7f, kind_push_button, "<< Axes");
    w->add_rect(0.05f + grow, 0.45f, 0.35f + grow, 0.55f, kind_push_button, "Clear All");
    w->add_rect(0.05f + grow, 0.3f, 0.35f + grow, 0.4f, kind_push_button, "Defaults");
    if (gui_rect* hint = w->add_rect(-0.61f, -0.45f, 0.35f + grow, -0.35f, kind_label,
                                     "Select action and press Joystick button to assign."))
        hint->set_flag(flag_filled, true);
    w->state[buttons_list].window = add_child(w, -0.61f, -0.3f, list_x2, 0.7f, style_list);
    // Filled before fill_actions, which builds the rows from these slots.
    for (int32_t i = 0; i < joystick_action_slots; ++i)
        std::snprintf(joystick_action_names[i], joystick_action_name_size, "%s",
                      i < joystick_action_count ? action_names[i] : "");
    fill_actions(w);
    // custom_draw is set, and the msg_draw handler below is where held buttons are assigned.
    w->custom_draw = 1;
}

// While an action is selected: the first pressed of buttons 1-16 over the
// controllers in order becomes its button, and no other action keeps it.
void assign_pressed_button(gui_window* w) {
    gui_window* list = w->state[buttons_list].window;
    const int32_t r = list ? list->get_selected_index() : -1;
    // With no action selected, pressed buttons are ignored.
    if (r < 0 || r >= joystick_action_count)
        return;
    uint16_t code = 0;
    // The loop stops at the first controller with a pressed button; a controller that cannot be
    // polled is skipped.
    for (int32_t d = 0; d < controller_count && d < max_controllers && code == 0; ++d) {
        controller_state state;
        if (!poll_controller(d, &state))
            continue;
        for (int b = 0; b < controller_buttons; ++b)
            if (state.buttons[b]) {
                // The button index is stored 1-based; for example, controller 1's third button
                // gives (1 << 8) + 3 = 259.
                code = static_cast<uint16_t>((d << 8) + b + 1);
                break;
            }
    }
    if (code == 0)
        return;
    // All assignment_count slots are scanned, including those with no named action, so the button
    // ends up on one action only.
    for (int32_t i = 0; i < assignment_count; ++i)
        if (button_assignment[i] == code)
            button_assignment[i] = 0;
    // A button held across frames is assigned again on each draw, with the same result.
    button_assignment[r] = code;
    fill_actions(w);
}

}  // namespace

void joystick_button_row(char* out, int32_t size, const char* name, uint16_t code) {
    if (!out || size <= 0)
        return;
    if (!name)
        name = "";
    // For example, code 261 (0x105) gives "SHOOT ... - Button 5 - Joystick 2". snprintf cuts the
    // row at size.
    if (code)
        std::snprintf(out, static_cast<size_t>(size), "%s - Button %d - Joystick %d", name, code & 255,
                      (code >> 8) + 1);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

int32_t joystick_buttons_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_buttons(w); break;
    case msg_click:
        // Buttons are matched by their text, so a caption changed in build_buttons must also be
        // changed here.
        if (w->clicked_text_is("<< Axes")) {
            dialog_requests.joystick_axes = 1;
            dialog_requests.pending = 1;
        } else if (w->clicked_text_is("Clear All")) {
            // Clears every slot, including those beyond the named actions.
            for (uint16_t& code : button_assignment)
                code = 0;
            fill_actions(w);
        } else if (w->clicked_text_is("Defaults")) {
            for (int32_t i = 0; i < assignment_count; ++i)
                button_assignment[i] = i < 8 ? static_cast<uint16_t>(i + 1) : 0;
            fill_actions(w);
        }
        break;
    // Each draw polls the controllers for the selected action.
    case msg_draw: assign_pressed_button(w); break;
    default: break;
    }
    return 0;
}
