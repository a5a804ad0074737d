#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "gui/gui.h"
#include "state/program_state.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"

namespace {

int yes_seen = 0;
// Installed on gui_root by the fixture; a dialog's Yes shows up here only if it is passed up to
// the root.
int32_t root_handler(gui_window*, int32_t m) {
    if (m == msg_yes)
        ++yes_seen;
    return 0;
}

// SetUp empties the log and resets gui_root and the counter so no test sees another's windows or
// Yes clicks; TearDown removes root_handler so later tests run with no handler on the root.
struct Messages : testing::Test {
    void SetUp() override {
        clear_message_log();
        gui_root.clear();
        gui_root.handler = root_handler;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
        yes_seen = 0;
    }
    void TearDown() override {
        gui_root.clear();
        gui_root.handler = nullptr;
    }
    // Walks the children from the end, so it returns the newest message dialog, or null when none
    // is open.
    static gui_window* top_dialog() {
        for (int32_t i = gui_root.child_count; i-- > 0;)
            if (gui_root.children[i]->handler == message_dialog)
                return gui_root.children[i];
        return nullptr;
    }
    // Sets the 1-based number of the first rect whose text matches exactly, skipping rects with no
    // text, then sends the click; a missing text fails the test instead of clicking nothing.
    static void click(gui_window* w, const char* text) {
        for (int32_t i = 0; i < w->rect_count; ++i)
            if (w->rects[i]->text && std::strcmp(w->rects[i]->text, text) == 0) {
                w->clicked_rect_number = i + 1;
                gui_send(w, msg_click);
                return;
            }
        ADD_FAILURE() << "no " << text;
    }
};

// The quit question is built as the message box is: the same rects in the
// same places, with the same buttons and picture. It keeps the product
// name as its caption, its one-line question and a dialog's usual
// background, where the message box's is opaque and its text wraps.
TEST_F(Messages, TheQuitQuestionHasTheMessageBoxLayout) {
    // A copy of each rect's kind, place, text, flags and face alpha, so two windows can be
    // compared field by field.
    struct rect_view {
        int32_t kind;
        float x1, y1, x2, y2;
        std::string text;
        bool multiline, framed, shown;
        int alpha;
    };
    auto view = [](const gui_window* w) {
        std::vector<rect_view> v;
        for (int32_t i = 0; w && i < w->rect_count; ++i) {
            const gui_rect& r = *w->rects[i];
            v.push_back({r.kind, r.x1, r.y1, r.x2, r.y2, r.text ? r.text : "", r.flag(flag_text_multiline),
                         r.flag(flag_framed), r.flag(flag_shown), r.face.a});
        }
        return v;
    };
    // The message box is copied first and the root cleared before the quit question opens, so each
    // window is built alone; the strings in the copy outlive the cleared rects.
    show_message_dialog("Title", "Text", false);
    const std::vector<rect_view> box = view(top_dialog());
    gui_root.clear();
    gui_root.open_dialog(quit_dialog);
    gui_window* quit = gui_root.last_window();
    ASSERT_TRUE(quit && quit->handler == quit_dialog);
    const std::vector<rect_view> question = view(quit);
    // Rects are paired by index, so both builders must create their rects in the same order.
    ASSERT_EQ(question.size(), box.size());
    ASSERT_FALSE(box.empty());
    for (size_t i = 0; i < box.size(); ++i) {
        const rect_view &a = box[i], &b = question[i];
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_EQ(a.x1, b.x1) << i;
        EXPECT_EQ(a.y1, b.y1) << i;
        EXPECT_EQ(a.x2, b.x2) << i;
        EXPECT_EQ(a.y2, b.y2) << i;
        EXPECT_EQ(a.framed, b.framed) << i;
        EXPECT_EQ(a.shown, b.shown) << i;
        if (a.kind == kind_caption) {
            EXPECT_EQ(a.text, std::string(window_title) + " - Title");
            EXPECT_EQ(b.text, window_title);
        } else if (a.kind == kind_label) {
            EXPECT_EQ(a.text, "Text");
            EXPECT_EQ(b.text, "Do you really want to quit");
            EXPECT_TRUE(a.multiline);
            EXPECT_FALSE(b.multiline);
        } else {
            EXPECT_EQ(a.text, b.text) << i;
            EXPECT_EQ(a.multiline, b.multiline) << i;
        }
        if (a.kind == kind_background) {
            EXPECT_EQ(a.alpha, 255);
            EXPECT_LT(b.alpha, 255);
        } else {
            EXPECT_EQ(a.alpha, b.alpha) << i;
        }
    }
}

TEST_F(Messages, LogKeepsTwentyFiveNewestLinesEachWithinItsLine) {
    // 0.2625 hours is 15.75 minutes, that is 15 minutes and 45 seconds, giving the stamp every
    // line below carries.
    time_of_day = 6.2625f;  // 06:15:45
    for (int i = 1; i <= 26; ++i)
        add_message_line(("line " + std::to_string(i)).c_str());
    EXPECT_STREQ(message_log[0], "06:15:45 line 26");
    EXPECT_STREQ(message_log[24], "06:15:45 line 2");  // line 1 dropped
    EXPECT_EQ(message_log[25][0], '\0');
    const std::string long_text(200, 'x');
    // Stamp plus 200 characters overflows the line, so it is cut to message_line_size - 1
    // characters, leaving room for the terminator, and the previous newest line moves down to
    // index 1.
    add_message_line(long_text.c_str());
    EXPECT_EQ(std::strlen(message_log[0]), static_cast<size_t>(message_line_size - 1));
    EXPECT_STREQ(message_log[1], "06:15:45 line 26");
    // Puts the clock back so later tests do not inherit the stamp time.
    time_of_day = 12.0f;
}

TEST_F(Messages, DialogReplacesItsTextAndYesReachesTheRoot) {
    show_message_dialog("First", "one", false);
    gui_window* d = top_dialog();
    ASSERT_NE(d, nullptr);
    const gui_rect* label = d->find_rect_by_kind_from_end(kind_label);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->text, "one");
    // A second call reuses the open dialog instead of adding one: same window, new label text, and
    // the caption gains the new title.
    show_message_dialog("Second", "two", false);
    EXPECT_EQ(top_dialog(), d);
    EXPECT_STREQ(d->find_rect_by_kind_from_end(kind_label)->text, "two");
    EXPECT_NE(std::string(message_caption).find(" - Second"), std::string::npos);
    // Yes both hides the dialog and passes msg_yes up to the root exactly once.
    click(d, "Yes");
    EXPECT_EQ(d->visible, 0);
    EXPECT_EQ(yes_seen, 1);
}

TEST_F(Messages, OkOnlyShowsOneButton) {
    // With the OK-only argument set, only one push button is shown and it reads OK; clicking it
    // hides the dialog without sending Yes to the root.
    show_message_dialog("Note", "done", true);
    gui_window* d = top_dialog();
    ASSERT_NE(d, nullptr);
    int shown = 0;
    for (int32_t i = 0; i < d->rect_count; ++i)
        if (d->rects[i]->kind == kind_push_button && d->rects[i]->flag(flag_shown)) {
            ++shown;
            EXPECT_STREQ(d->rects[i]->text, "OK");
        }
    EXPECT_EQ(shown, 1);
    click(d, "OK");
    EXPECT_EQ(d->visible, 0);
    EXPECT_EQ(yes_seen, 0);
}

TEST(MenuBar, HintIndexIsClamped) {
    // Index -1 gives the same hint as index 0.
    EXPECT_STREQ(menu_bar_hint(0), "Map");
    EXPECT_STREQ(menu_bar_hint(12), "Telescope");
    EXPECT_STREQ(menu_bar_hint(16), "Flood light");
    EXPECT_STREQ(menu_bar_hint(-1), "Map");
}

}  // namespace

#include "graphics/camera.h"

namespace {

int32_t stand_in_boat_window(gui_window* w, int32_t m) {
    if (m == msg_build)
        w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    return 0;
}
int32_t stand_in_sibling(gui_window* w, int32_t m) {
    if (m == msg_build)
        w->create(-0.4f, -0.4f, 0.4f, 0.4f, style_dialog, true);
    return 0;
}

// Visibility of the first child with handler h; a window that was never opened counts as not
// shown.
bool shown(gui_window& root, dialog_handler h) {
    for (int32_t i = 0; i < root.child_count; ++i)
        if (root.children[i]->handler == h)
            return root.children[i]->visible != 0;
    return false;
}

// The strip's buttons and the menus' items act by the menu bar's table on
// the windows that exist; a window whose handler the program has not
// entered is not opened.
TEST(MenuBar, ButtonsAndItemsActOnTheirWindows) {
    dialog_request_row* select = find_request_row(&dialog_request_flags::select_boat);
    dialog_request_row* animals = find_request_row(&dialog_request_flags::select_animals);
    ASSERT_TRUE(select && animals);
    const dialog_request_row saved_select = *select, saved_animals = *animals;
    *select = {&dialog_request_flags::select_boat, {stand_in_sibling, nullptr}, stand_in_boat_window};
    animals->open = nullptr;

    gui_window& root = gui_root;
    root.clear();
    root.handler = nullptr;
    root.set_handler(menu_bar_dialog);
    // Six menus exist as children of the root; setting the same handler again must rebuild to the
    // same counts, not add to them.
    const int32_t rects = root.rect_count, menus = root.child_count;
    EXPECT_EQ(menus, 6);
    // Installed again: rebuilt from scratch.
    root.set_handler(menu_bar_dialog);
    EXPECT_EQ(root.rect_count, rects);
    EXPECT_EQ(root.child_count, menus);

    // Maps a strip button index to its rect through state[i].rect and clicks it.
    const auto press_button = [&](int i) {
        root.clicked_rect_number = root.rect_number(root.state[i].rect);
        gui_send(&root, msg_click);
    };
    // 5 "Boats": closes the sibling, toggles the boat selection.
    root.open_dialog(stand_in_sibling);
    press_button(5);
    EXPECT_TRUE(shown(root, stand_in_boat_window));
    EXPECT_FALSE(shown(root, stand_in_sibling));
    press_button(5);
    EXPECT_FALSE(shown(root, stand_in_boat_window));
    // 7 "Chat" toggles the chat entry, 15 "Flood light" the camera's light.
    const uint8_t chat = chat_mode;
    // Each toggle button is pressed twice, so chat mode and the camera light end as they began.
    press_button(7);
    EXPECT_NE(chat_mode, chat);
    press_button(7);
    EXPECT_EQ(chat_mode, chat);
    const uint8_t light = main_camera.light_on;
    press_button(15);
    EXPECT_NE(main_camera.light_on, light);
    press_button(15);
    EXPECT_EQ(main_camera.light_on, light);

    // Menu items are clicked by their 1-based rect number, so item 4 is rect 5.
    const auto choose = [&](int menu, int item) {
        gui_window* m = root.children[menu];
        m->clicked_rect_number = item + 1;
        gui_send(m, msg_click);
    };
    const int32_t before_animals = root.child_count;
    choose(1, 4);  // Change > Animals: no handler entered, nothing opens
    EXPECT_EQ(root.child_count, before_animals);
    choose(1, 1);  // Change > Boats
    EXPECT_TRUE(shown(root, stand_in_boat_window));
    // 4 "Weather" and Change > Weather act on the current weather row: the
    // sibling closes, the window toggles, or opens from the menu.
    dialog_request_row* weather = find_request_row(&dialog_request_flags::current_weather);
    ASSERT_NE(weather, nullptr);
    const dialog_request_row saved_weather = *weather;
    *weather = {&dialog_request_flags::current_weather, {stand_in_sibling, nullptr}, stand_in_boat_window};
    root.close_dialog(stand_in_boat_window);
    root.open_dialog(stand_in_sibling);
    press_button(4);
    EXPECT_TRUE(shown(root, stand_in_boat_window));
    EXPECT_FALSE(shown(root, stand_in_sibling));
    press_button(4);
    EXPECT_FALSE(shown(root, stand_in_boat_window));
    root.open_dialog(stand_in_sibling);
    choose(1, 3);  // Change > Weather
    EXPECT_TRUE(shown(root, stand_in_boat_window));
    EXPECT_FALSE(shown(root, stand_in_sibling));
    // From the menu the weather window only opens, so a second choice leaves it shown; only the
    // button and the W key toggle it.
    choose(1, 3);  // opens, never hides
    EXPECT_TRUE(shown(root, stand_in_boat_window));
    toggle_weather_window(&root);  // the W key's toggle
    EXPECT_FALSE(shown(root, stand_in_boat_window));
    *weather = saved_weather;
    choose(5, 2);  // Help > About
    EXPECT_TRUE(shown(root, about_dialog));
    choose(0, 3);  // Program > Exit
    EXPECT_TRUE(shown(root, quit_dialog));
    choose(3, 2);  // Network > Chat
    EXPECT_EQ(chat_mode, 1);
    // Chat was switched on by the menu, so its mode and text entry are reset and the keyboard
    // capture updated to match before the root is cleared.
    chat_mode = 0;
    gui_input.text_entry = 0;
    sync_keyboard_capture();

    root.clear();
    root.handler = nullptr;
    *select = saved_select;
    *animals = saved_animals;
}

}  // namespace
