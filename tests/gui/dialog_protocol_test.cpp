#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "windows/input_dialogs.h"
#include "windows/menu_bar.h"
#include "windows/program_windows.h"
#include "windows/start_screen.h"

// Message traces of recording handlers through the dialog protocol.
namespace {

std::vector<std::string> trace;
gui_window* one_screen_root = nullptr;

void record(const char* name, gui_window* w, int32_t m) {
    std::string line = std::string(name) + std::to_string(m);
    if (m >= msg_child_pressed && m <= msg_child_dragged)
        line += "@" + std::to_string(w->clicked_child_number);
    trace.push_back(line);
}

int32_t dialog_a(gui_window* w, int32_t m) {
    record("A", w, m);
    if (m == msg_build)
        w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    return m == msg_build ? 70 : 60 + m;
}
int32_t dialog_b(gui_window* w, int32_t m) {
    record("B", w, m);
    if (m == msg_build)
        w->create(-0.4f, -0.4f, 0.4f, 0.4f, style_dialog, true);
    return 1;
}
// Not plain: a slider window.
int32_t panel_c(gui_window* w, int32_t m) {
    record("C", w, m);
    if (m == msg_build)
        w->create(-0.9f, -0.9f, -0.6f, -0.8f, style_horizontal_slider, true);
    return 1;
}
// A plain dialog on the one-screen root whose click opens another dialog,
// which closes this one while its handler runs.
int32_t dialog_opener(gui_window* w, int32_t m) {
    record("P", w, m);
    if (m == msg_build)
        w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    if (m == msg_click) {
        one_screen_root->open_dialog(dialog_b);
        // Still this handler's window: written after it was closed.
        w->state[0].integer = 42;
        w->clicked_rect_number = 0;
    }
    return 1;
}

struct Protocol : testing::Test {
    void SetUp() override {
        trace.clear();
        clear_gui_input();
        dialog_requests = {};
    }
    void TearDown() override {
        clear_gui_input();
        dialog_requests = {};
    }
};

}  // namespace

// On the desktop a dialog opened again is shown and told 6, not rebuilt,
// and a plain one comes to the top.
TEST_F(Protocol, DesktopOpensOnceAndRaises) {
    gui_window root;
    root.style = style_menu_bar;
    EXPECT_EQ(root.open_dialog(dialog_a), 70);
    EXPECT_EQ(root.open_dialog(dialog_b), 1);
    gui_window* a = root.children[0];
    a->visible = 0;
    a->fade_counter = 3;
    EXPECT_EQ(root.open_dialog(dialog_a), 66);
    EXPECT_EQ(trace, (std::vector<std::string>{"A0", "B0", "A6"}));
    EXPECT_EQ(root.child_count, 2);
    EXPECT_EQ(root.last_window(), a);
    EXPECT_EQ(a->visible, 1);
    EXPECT_EQ(a->fade_counter, 0.0f);
    EXPECT_TRUE(root.is_open(dialog_a));
    EXPECT_FALSE(root.is_open(panel_c));

    // Any other root style: nothing opens, the style comes back.
    gui_window plain;
    plain.style = style_dialog;
    EXPECT_EQ(plain.open_dialog(dialog_a), style_dialog);
    EXPECT_EQ(plain.child_count, 0);
}

// On the one screen a second plain dialog closes the first (7, then gone)
// and fades in; a window of another style stops the closing.
TEST_F(Protocol, OneScreenKeepsOnePlainDialog) {
    gui_window root;
    root.style = style_one_screen;
    root.open_dialog(panel_c);
    root.open_dialog(dialog_a);
    EXPECT_EQ(root.last_window()->alpha, 0.0f);
    EXPECT_EQ(root.last_window()->fading_in, 1);
    root.open_dialog(dialog_b);
    EXPECT_EQ(trace, (std::vector<std::string>{"C0", "A0", "A7", "B0"}));
    ASSERT_EQ(root.child_count, 2);
    EXPECT_EQ(root.children[0]->handler, panel_c);
    EXPECT_EQ(root.children[1]->handler, dialog_b);
    // Even an open dialog is built anew on the one screen.
    trace.clear();
    root.open_dialog(dialog_b);
    EXPECT_EQ(trace, (std::vector<std::string>{"B7", "B0"}));
    EXPECT_EQ(root.child_count, 2);
}

// Close sends nothing and swaps a plain dialog with the last; toggle opens,
// hides and shows with 6; close_top removes the last.
TEST_F(Protocol, CloseToggleAndCloseTop) {
    gui_window root;
    root.style = style_menu_bar;
    root.open_dialog(dialog_a);
    root.open_dialog(panel_c);
    root.open_dialog(dialog_b);
    trace.clear();
    gui_window* c = root.children[1];
    gui_window* b = root.children[2];
    gui_input.text_entry = 1;
    sync_keyboard_capture();
    EXPECT_EQ(gui_keyboard_capture, 1);
    root.close_dialog(dialog_a);
    EXPECT_TRUE(trace.empty());
    ASSERT_EQ(root.child_count, 2);
    EXPECT_EQ(root.children[0], b);  // swapped with the last before it went
    EXPECT_EQ(root.children[1], c);
    EXPECT_EQ(gui_input.text_entry, 0);
    EXPECT_EQ(gui_keyboard_capture, 0);
    root.close_dialog(dialog_a);  // none: nothing
    EXPECT_EQ(root.child_count, 2);

    EXPECT_EQ(root.toggle_dialog(dialog_b), 0);
    EXPECT_FALSE(root.is_open(dialog_b));
    EXPECT_EQ(root.toggle_dialog(dialog_b), 1);
    EXPECT_EQ(root.last_window(), b);  // a hidden plain dialog comes to the top
    EXPECT_EQ(root.toggle_dialog(dialog_a), 1);  // not open: opened
    EXPECT_EQ(trace, (std::vector<std::string>{"B6", "B6", "A0"}));

    root.close_top();
    EXPECT_FALSE(root.is_open(dialog_a));
    EXPECT_EQ(root.child_count, 2);

    // A dialog opens a child dialog of its own as a desktop, and keeps its
    // style.
    trace.clear();
    EXPECT_EQ(b->open_own_dialog(dialog_a), 70);
    EXPECT_EQ(b->style, style_dialog);
    EXPECT_TRUE(b->is_open(dialog_a));
    EXPECT_EQ(b->last_window()->parent, b);
    EXPECT_EQ(trace, (std::vector<std::string>{"A0"}));
}

// The tick pass reaches visible windows that want it, children first.
TEST_F(Protocol, TickPassChildrenFirst) {
    gui_window root;
    root.style = style_menu_bar;
    root.open_dialog(dialog_a);
    root.open_dialog(dialog_b);
    gui_window* a = root.children[0];
    gui_window* inner = a->add_window();
    inner->handler = panel_c;
    inner->wants_tick = 1;
    a->wants_tick = 1;
    root.children[1]->wants_tick = 1;
    root.children[1]->visible = 0;
    trace.clear();
    root.tick();
    EXPECT_EQ(trace, (std::vector<std::string>{"C5", "A5"}));
}

// A keyed list choice is delivered 500 ms after the last key; every key
// restarts the wait. Key focus lasts while the list's parent is visible.
TEST_F(Protocol, KeyedSelectionWaitsForQuiet) {
    gui_window root;
    root.style = style_menu_bar;
    root.open_dialog(dialog_a);
    gui_window* a = root.children[0];
    a->add_window();
    gui_window* list = a->add_window();
    trace.clear();

    update_clock_at(100000);
    gui_input.key_focus = 1;
    gui_input.focus_window = list;
    gui_input.keyed_selection = 1;
    gui_input.keyed_time_ms = tick_ms;
    update_clock_at(100400);
    process_dialog_requests(&root);
    EXPECT_TRUE(trace.empty());
    gui_input.keyed_time_ms = tick_ms;  // another key
    update_clock_at(100900);
    process_dialog_requests(&root);
    EXPECT_TRUE(trace.empty());
    update_clock_at(100901);
    process_dialog_requests(&root);
    EXPECT_EQ(trace, (std::vector<std::string>{"A10@2", "A11@2"}));
    EXPECT_EQ(gui_input.keyed_selection, 0);
    EXPECT_EQ(gui_input.key_focus, 1);

    a->visible = 0;
    process_dialog_requests(&root);
    EXPECT_EQ(gui_input.key_focus, 0);

    // A focused list that is destroyed leaves no focus behind.
    gui_input.key_focus = 1;
    gui_input.focus_window = list;
    a->clear();
    EXPECT_EQ(gui_input.focus_window, nullptr);
    EXPECT_EQ(gui_input.key_focus, 0);
}

// One request a frame, in table order; a flag set beside another waits for
// the next request and is then served first when it stands earlier.
TEST_F(Protocol, RequestsServedOneAFrameInTableOrder) {
    dialog_request_row saved[dialog_request_row_count];
    std::copy(std::begin(dialog_request_table), std::end(dialog_request_table), saved);
    // Rows 0 (current weather) and 2 (forecast) and 10 (boat views) for the test.
    dialog_request_table[0].open = dialog_a;
    dialog_request_table[2].open = dialog_b;
    dialog_request_table[2].close[0] = dialog_a;
    dialog_request_table[10].open = panel_c;

    gui_window root;
    root.style = style_menu_bar;
    dialog_requests.forecast = 1;
    dialog_requests.current_weather = 1;
    dialog_requests.pending = 1;
    process_dialog_requests(&root);
    EXPECT_EQ(trace, (std::vector<std::string>{"A0"}));
    EXPECT_EQ(dialog_requests.pending, 0);
    EXPECT_EQ(dialog_requests.forecast, 1);
    process_dialog_requests(&root);  // nothing pending
    EXPECT_EQ(trace.size(), 1u);

    dialog_requests.boat_views = 1;
    dialog_requests.pending = 1;
    process_dialog_requests(&root);
    EXPECT_EQ(trace, (std::vector<std::string>{"A0", "B0"}));
    EXPECT_FALSE(root.is_open(dialog_a));  // closed by the forecast row, without a message
    dialog_requests.pending = 1;
    process_dialog_requests(&root);
    EXPECT_EQ(trace.back(), "C0");
    EXPECT_EQ(dialog_requests.boat_views, 0);

    // The root's own requests: the start screen handler is installed (the
    // program's windows entered as at start-up).
    install_program_windows();
    dialog_requests.start_screen = 1;
    dialog_requests.pending = 1;
    process_dialog_requests(&root);
    EXPECT_EQ(root.handler, start_screen_dialog);
    EXPECT_EQ(root.style, style_one_screen);
    // No dialog: only the news view, hidden until a page arrives.
    ASSERT_EQ(root.child_count, 1);
    EXPECT_EQ(root.window_at(1)->style, style_text_view);
    EXPECT_FALSE(root.window_at(1)->visible);
    start_screen_up = false;
    dialog_requests.menu_bar_screen = 1;
    dialog_requests.pending = 1;
    root.set_offset(0.5f, 0.5f);
    root.set_scale(2, 2);
    process_dialog_requests(&root);
    EXPECT_EQ(root.own.m[3][0], 0.0f);
    EXPECT_EQ(root.own.m[0][0], 1.0f);

    std::copy(std::begin(saved), std::end(saved), dialog_request_table);
}

// A plain dialog on the one screen whose click opens another dialog closes
// itself while its handler runs: the window lives until the handler (and
// any pass around it) has returned. AddressSanitizer checks the writes.
TEST_F(Protocol, HandlerClosingItsOwnWindowIsSafe) {
    gui_window root;
    root.style = style_one_screen;
    one_screen_root = &root;
    root.open_dialog(dialog_opener);
    gui_window* p = root.children[0];
    {
        gui_pass release_pass;  // as the pointer release runs
        gui_send(p, msg_click);
        EXPECT_EQ(p->state[0].integer, 42);
        p->clicked_child_number = 0;  // the pass's own write after the handler
        EXPECT_GT(gui_deferred_count(), 0u);
    }
    EXPECT_EQ(gui_deferred_count(), 0u);
    EXPECT_EQ(trace, (std::vector<std::string>{"P0", "P2", "P7", "B0"}));
    ASSERT_EQ(root.child_count, 1);
    EXPECT_EQ(root.children[0]->handler, dialog_b);

    // Without an outer pass the handler's own call keeps its window alive.
    trace.clear();
    root.close_top();
    root.open_dialog(dialog_opener);
    gui_send(root.children[0], msg_click);
    EXPECT_EQ(gui_deferred_count(), 0u);
    EXPECT_EQ(trace, (std::vector<std::string>{"P0", "P2", "P7", "B0"}));
    one_screen_root = nullptr;
}

// The root's screens come from the program's windows: before they are
// entered a screen request is used up and the root keeps its handler; once
// entered, the requests put up the menu bar and the start screen.
TEST_F(Protocol, RootScreensComeFromTheProgramWindows) {
    const root_screen_entries saved = root_screens;
    root_screens = {};
    gui_window root;
    root.style = style_menu_bar;
    root.handler = dialog_a;
    for (uint8_t dialog_request_flags::*flag : {&dialog_request_flags::start_screen,
                                                &dialog_request_flags::menu_bar_screen}) {
        dialog_requests.*flag = 1;
        dialog_requests.pending = 1;
        process_dialog_requests(&root);
        EXPECT_EQ(dialog_requests.*flag, 0);
        EXPECT_EQ(dialog_requests.pending, 0);
        EXPECT_EQ(root.handler, dialog_a);
    }
    EXPECT_TRUE(trace.empty());

    install_program_windows();
    EXPECT_EQ(root_screens.menu_bar, menu_bar_dialog);
    EXPECT_EQ(root_screens.start_screen, start_screen_dialog);
    EXPECT_EQ(root_screens.take_news, start_screen_take_news);
    EXPECT_EQ(root_screens.quit, quit_dialog);
    EXPECT_EQ(root_screens.keys, keys_dialog);
    EXPECT_EQ(root_screens.toggle_weather, toggle_weather_window);
    EXPECT_EQ(find_request_row(&dialog_request_flags::joystick_axes)->open, joystick_axes_dialog);
    EXPECT_EQ(find_request_row(&dialog_request_flags::joystick_buttons)->open, joystick_buttons_dialog);
    root_screens = saved;
}

// The root's update ticks and serves requests only while it is visible.
TEST_F(Protocol, UpdateOnlyWhileVisible) {
    dialog_request_row saved = dialog_request_table[3];
    dialog_request_table[3].open = dialog_a;  // joystick axes
    const int32_t old_style = gui_root.style;
    gui_root.style = style_menu_bar;
    gui_root.visible = 0;
    dialog_requests.joystick_axes = 1;
    dialog_requests.pending = 1;
    gui_root.update();
    EXPECT_TRUE(trace.empty());
    gui_root.visible = 1;
    gui_root.update();
    EXPECT_EQ(trace, (std::vector<std::string>{"A0"}));
    gui_root.close_dialog(dialog_a);
    gui_root.style = old_style;
    dialog_request_table[3] = saved;
}

namespace {

// A dialog of the rectangle held here, built on 0 and on 6 (as windows
// that refill themselves do).
float sized_x1, sized_y1, sized_x2, sized_y2;
int32_t sized_dialog(gui_window* w, int32_t m) {
    if (m == msg_build || m == msg_shown_again)
        w->create(sized_x1, sized_y1, sized_x2, sized_y2, style_dialog, true);
    return 1;
}

// The window's frame (its shown rects) on the screen.
struct extent {
    float x1 = 1e9f, y1 = 1e9f, x2 = -1e9f, y2 = -1e9f;
};
extent on_screen(const gui_window* w) {
    extent e;
    const float s = w->own.m[0][0], t = w->own.m[1][1], ox = w->own.m[3][0], oy = w->own.m[3][1];
    for (int32_t i = 1; i <= w->rect_count; ++i) {
        const gui_rect* r = w->rect_at(i);
        if (!r->flag(flag_shown))
            continue;
        e.x1 = std::min(e.x1, r->x1 * s + ox), e.x2 = std::max(e.x2, r->x2 * s + ox);
        e.y1 = std::min(e.y1, r->y1 * t + oy), e.y2 = std::max(e.y2, r->y2 * t + oy);
    }
    return e;
}

struct screen_scale {
    float x = gui_scale_x, y = gui_scale_y;
    ~screen_scale() { gui_scale_x = x, gui_scale_y = y; }
};

}  // namespace

// A dialog opens on the screen whatever its size and place: one larger
// than the screen is scaled down evenly and centred, but never below the
// scale its texts read at (a window larger than the screen even so keeps
// its top left corner on it), one partly off it only moved; a window
// scaled down grows back when it shows again on a larger screen, and one
// the user moved stays where it was put.
TEST_F(Protocol, DialogsOpenOnTheScreen) {
    screen_scale keep;
    struct case_ {
        const char* what;
        float ex, ey;            // the screen's half sizes
        float x1, y1, x2, y2;    // the dialog as built
        float scale;             // expected
    };
    const case_ cases[] = {
        {"fits, centred", 1.0f, 1.0f, -0.5f, -0.5f, 0.5f, 0.5f, 1.0f},
        {"fits, off the left", 1.0f, 1.0f, -1.54f, -0.6f, -0.06f, 0.6f, 1.0f},
        {"fits, off the top", 0.9375f, 0.8333f, -0.5f, -0.2f, 0.5f, 0.9f, 1.0f},
        {"too high", 0.9375f, 0.8333f, -0.89f, -0.83f, 0.89f, 0.91f, 1.6667f / 1.78f},
        {"too high and off the left", 1.0f, 1.0f, -1.54f, -1.26f, -0.06f, 1.04f, 2.0f / 2.34f},
        {"too wide", 0.5f, 1.0f, -0.6f, -0.2f, 0.6f, 0.2f, 1.0f / 1.24f},
        {"too high to read smaller", 1.0f, 1.0f, -0.5f, -1.4f, 0.5f, 1.4f, smallest_window_scale},
        {"too wide to read smaller", 0.5f, 1.0f, -0.7f, -0.2f, 0.7f, 0.2f, smallest_window_scale},
    };
    for (const case_& c : cases) {
        gui_scale_x = c.ex, gui_scale_y = c.ey;
        sized_x1 = c.x1, sized_y1 = c.y1, sized_x2 = c.x2, sized_y2 = c.y2;
        gui_window root;
        root.style = style_menu_bar;
        root.open_dialog(sized_dialog);
        const gui_window* w = root.last_window();
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_NEAR(w->own.m[0][0], c.scale, 1e-3f) << c.what;
        EXPECT_EQ(w->own.m[0][0], w->own.m[1][1]) << c.what;
        const extent e = on_screen(w);
        if (c.scale == smallest_window_scale) {
            // Its top left corner, where the caption starts, on the screen.
            if (e.x2 - e.x1 > 2 * c.ex)
                EXPECT_NEAR(e.x1, -c.ex, 1e-4f) << c.what;
            if (e.y2 - e.y1 > 2 * c.ey)
                EXPECT_NEAR(e.y2, c.ey, 1e-4f) << c.what;
            continue;
        }
        EXPECT_GE(e.x1, -c.ex - 1e-4f) << c.what;
        EXPECT_LE(e.x2, c.ex + 1e-4f) << c.what;
        EXPECT_GE(e.y1, -c.ey - 1e-4f) << c.what;
        EXPECT_LE(e.y2, c.ey + 1e-4f) << c.what;
        if (c.scale < 1.0f) {
            // Centred on the axis it fills.
            EXPECT_NEAR(e.x1 + e.x2, 0.0f, 1e-4f) << c.what;
            EXPECT_NEAR(e.y1 + e.y2, 0.0f, 1e-4f) << c.what;
        } else if (c.x1 - 0.02f >= -c.ex && c.y2 + 0.02f <= c.ey) {
            // Already on the screen: left where it was built.
            EXPECT_EQ(w->own.m[3][0], 0.0f) << c.what;
            EXPECT_EQ(w->own.m[3][1], 0.0f) << c.what;
        }
    }

    // Scaled down at 600 x 400, shown again at 1280 x 1024: its own size.
    gui_scale_x = 0.9375f, gui_scale_y = 0.8333f;
    sized_x1 = -0.89f, sized_y1 = -0.83f, sized_x2 = 0.89f, sized_y2 = 0.91f;
    gui_window root;
    root.style = style_menu_bar;
    root.open_dialog(sized_dialog);
    gui_window* w = root.last_window();
    ASSERT_NE(w, nullptr);
    EXPECT_LT(w->own.m[0][0], 1.0f);
    root.toggle_dialog(sized_dialog);
    gui_scale_x = 2.0f, gui_scale_y = 2.1333f;
    root.toggle_dialog(sized_dialog);
    EXPECT_EQ(w->own.m[0][0], 1.0f);
    EXPECT_EQ(w->own.m[3][0], 0.0f);
    EXPECT_EQ(w->own.m[3][1], 0.0f);

    // Moved by the user (its caption dragged) and shown again: kept.
    w->set_offset(0.4f, -0.3f);
    root.toggle_dialog(sized_dialog);
    root.open_dialog(sized_dialog);
    EXPECT_EQ(w->own.m[3][0], 0.4f);
    EXPECT_EQ(w->own.m[3][1], -0.3f);
}
