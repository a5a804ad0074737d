// Pointer and keyboard input of the windows, driven through the passes at
// view coordinates (the GUI view at 640 x 480: view units = GUI units).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "graphics/camera.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

std::vector<int32_t> dialog_messages;
std::vector<int32_t> dialog_child_messages;

// A plain dialog (-0.5..0.5) with a list (3 items), a slider, a long text
// field and two overlapping push buttons.
int32_t input_dialog(gui_window* w, int32_t message) {
    if (message == msg_build) {
        w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
        w->set_caption("Input");
        gui_window* list = w->add_window();
        list->create(-0.45f, -0.1f, 0.0f, 0.3f, style_list, true);
        for (const char* t : {"Alpha", "Bravo", "Charlie"})
            list->add_list_item(t);
        gui_window* slider = w->add_window();
        slider->create(0.05f, 0.2f, 0.45f, 0.3f, style_horizontal_slider, true);
        gui_rect* field = w->add_rect();
        field->set(0.05f, -0.2f, 0.45f, -0.1f, kind_long_text);
        field->set_text("abc");
        gui_rect* a = w->add_rect();
        a->set(0.05f, -0.45f, 0.3f, -0.3f, kind_push_button);
        a->set_text("First");
        gui_rect* b = w->add_rect();
        b->set(0.2f, -0.45f, 0.45f, -0.3f, kind_push_button);
        b->set_text("Second");
        return 1;
    }
    dialog_messages.push_back(message);
    if (message == msg_child_pressed || message == msg_child_clicked || message == msg_child_dragged)
        dialog_child_messages.push_back(message);
    return 0;
}

class WindowInput : public ::testing::Test {
protected:
    gui_window root;
    gui_window* dialog = nullptr;

    void SetUp() override {
        gui_scale_x = gui_scale_y = 1.0f;
        gui_view_matrix = mat4{};
        gui_pixel_width = 2.0f / 640.0f;
        gui_pixel_height = 2.0f / 480.0f;
        clear_gui_input();
        dialog_messages.clear();
        dialog_child_messages.clear();
        root.style = style_menu_bar;
        root.open_dialog(input_dialog);
        dialog = root.last_window();
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        root.clear();
        clear_gui_input();
    }
    gui_window* list() const { return dialog->window_at(1); }
    gui_window* slider() const { return dialog->window_at(2); }
    gui_rect* field() const { return dialog->find_rect_by_kind(kind_long_text); }
    void click(float x, float y) {
        // The pointer where the press is (the type-ahead follows it).
        gui_root.mouse_x = x;
        gui_root.mouse_y = y;
        root.press_pass(x, y);
        root.release_pass();
    }
    void type(const char* s) {
        for (; *s; ++s)
            gui_root.on_char(static_cast<unsigned char>(*s));
    }
};

TEST_F(WindowInput, CaptionDragMovesTheWindow) {
    EXPECT_TRUE(root.press_pass(0.0f, 0.45f));
    EXPECT_EQ(dialog->clicked_rect()->kind, kind_caption);
    root.drag_step(0.1f, 0.5f);
    root.drag_step(0.2f, 0.55f);
    EXPECT_NEAR(dialog->own.m[3][0], 0.2f, 1e-5f);
    EXPECT_NEAR(dialog->own.m[3][1], 0.1f, 1e-5f);
    root.release_pass();
    EXPECT_EQ(dialog->clicked_rect_number, 0);
    // The moved window is hit where it now is.
    EXPECT_TRUE(root.press_pass(0.65f, 0.0f));
    root.release_pass();
}

// A corner drag shrinks a window no further than the scale its texts read
// at (their faces' sizes step down with it to the legible one).
TEST_F(WindowInput, CornerResizeNeverBelowTheScaleItsTextsReadAt) {
    ASSERT_TRUE(root.press_pass(0.5f, -0.5f));
    EXPECT_EQ(dialog->clicked_rect()->kind, kind_corner_bottom_right);
    root.drag_step(0.7f, -0.7f);  // grows right and down
    EXPECT_GT(dialog->own.m[0][0], 1.0f);
    EXPECT_GT(dialog->own.m[1][1], 1.0f);
    for (int i = 0; i < 20; ++i)
        root.drag_step(0.7f - 0.2f * static_cast<float>(i), -0.7f + 0.2f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(dialog->own.m[0][0], smallest_window_scale);
    EXPECT_FLOAT_EQ(dialog->own.m[1][1], smallest_window_scale);
    root.release_pass();
}

// The second caption button enlarges a window to 1.5 times the screen's
// half size, but never makes it smaller: on a small screen a window larger
// than that keeps its size; the button again gives back its own size.
TEST_F(WindowInput, TheEnlargeButtonNeverMakesAWindowSmaller) {
    struct case_ {
        float screen;  // the screen's half size
        float enlarged;
    };
    for (const case_ c : {case_{1.0f, 1.5f}, case_{0.6f, 1.0f}}) {
        gui_scale_x = gui_scale_y = c.screen;
        dialog->set_scale(1, 1);
        dialog->set_offset(0, 0);
        const gui_rect* b = dialog->find_rect_by_kind(kind_second_caption_button);
        ASSERT_NE(b, nullptr);
        click(0.5f * (b->x1 + b->x2), 0.5f * (b->y1 + b->y2));
        EXPECT_TRUE(b->flag(flag_on)) << c.screen;
        EXPECT_NEAR(dialog->own.m[0][0], c.enlarged, 1e-4f) << c.screen;
        EXPECT_EQ(dialog->own.m[0][0], dialog->own.m[1][1]);
        // Back: its own size, on the screen.
        const float s = dialog->own.m[0][0];
        const float bx = 0.5f * (b->x1 + b->x2) * s + dialog->own.m[3][0];
        const float by = 0.5f * (b->y1 + b->y2) * s + dialog->own.m[3][1];
        click(bx, by);
        EXPECT_FALSE(b->flag(flag_on)) << c.screen;
        EXPECT_FLOAT_EQ(dialog->own.m[0][0], 1.0f) << c.screen;
    }
    gui_scale_x = gui_scale_y = 1.0f;
}

TEST_F(WindowInput, ThumbStopsAtTheEndOfItsTravel) {
    gui_rect* t = slider()->find_rect_by_kind(kind_horizontal_thumb);
    const float x = 0.05f + 0.03f, y = 0.3f - 0.04f;
    ASSERT_TRUE(root.press_pass(x, y));
    EXPECT_EQ(slider()->clicked_rect(), t);
    root.drag_step(x + 2.0f, y);
    EXPECT_FLOAT_EQ(t->position_x, t->range);
    EXPECT_EQ(slider()->get_slider_value(), 255);
    root.drag_step(x - 3.0f, y);
    EXPECT_FLOAT_EQ(t->position_x, 0.0f);
    root.release_pass();
    EXPECT_FLOAT_EQ(t->position_2, 0.0f);
    // The slider has no handler: its parent heard of the drags.
    EXPECT_NE(std::count(dialog_child_messages.begin(), dialog_child_messages.end(), msg_child_dragged), 0);
}

TEST_F(WindowInput, OverlappingRectsGiveTheLastAdded) {
    click(0.25f, -0.4f);
    ASSERT_FALSE(dialog_messages.empty());
    // The press is seen by the handler with the clicked rect still set.
    EXPECT_TRUE(root.press_pass(0.25f, -0.4f));
    EXPECT_TRUE(dialog->clicked_text_is("Second"));
    root.release_pass();
    EXPECT_TRUE(root.press_pass(0.1f, -0.4f));
    EXPECT_TRUE(dialog->clicked_text_is("First"));
    root.release_pass();
}

TEST_F(WindowInput, TextEntryTakes120CharactersIntoItsOwnField) {
    click(0.2f, -0.15f);
    ASSERT_TRUE(gui_input.text_entry);
    EXPECT_STREQ(field_entry_text, "abc");
    EXPECT_STREQ(chat_text, "");  // the chat line is not the field's
    type("\b\bX");
    EXPECT_STREQ(field()->text, "aX");
    type(std::string(130, 'q').c_str());
    EXPECT_EQ(std::strlen(field()->text), 120u);  // the 121st is refused
    EXPECT_EQ(std::strlen(field_entry_text), 120u);
    EXPECT_STREQ(chat_text, "");
    // Another dialog on top does not receive what the field's entry types.
    type("\b");
    gui_window* other = root.add_window();
    other->create(-0.2f, -0.2f, 0.2f, 0.2f, style_dialog, true);
    gui_rect* o = other->add_rect();
    o->set(-0.1f, -0.1f, 0.1f, 0.0f, kind_long_text);
    other->selected_number = other->rect_count;
    type("Z");
    EXPECT_EQ(o->text[0], 0);
    EXPECT_EQ(field()->text[119], 'Z');
}

TEST_F(WindowInput, LongTextIsNotTakenIntoEntry) {
    // A field holding 128 characters or more keeps its text; the previous
    // field's entry does not leak into it.
    click(0.2f, -0.15f);
    type("12");
    gui_rect* big = dialog->add_rect();
    big->set(-0.45f, -0.45f, 0.0f, -0.3f, kind_long_text);
    const std::string text(300, 'L');
    big->set_text(text.c_str());
    click(-0.2f, -0.4f);
    EXPECT_FALSE(gui_input.text_entry);
    EXPECT_TRUE(gui_input.entry_refused);  // keys only click
    EXPECT_TRUE(gui_keyboard_capture);
    EXPECT_TRUE(gui_root.on_char('k'));
    EXPECT_EQ(std::string(big->text), text);
    EXPECT_STREQ(field()->text, "abc12");
}

TEST_F(WindowInput, MultilineFieldTurnsCarriageReturnsIntoLineFeeds) {
    field()->set_flag(flag_text_multiline, true);
    click(0.2f, -0.15f);
    type("a\rb");
    EXPECT_STREQ(field()->text, "abca\nb");
}

// The character rule where it types: in a field of one line, a field of
// several lines and the chat line, each control character after an "X":
// what the text holds then, and whether the typing goes on (a field's
// next key lands in the field only while it does).
TEST_F(WindowInput, ControlCharactersByWhereTheyAreTyped) {
    enum class at { one_line, lines, chat_line };
    struct row {
        at where;
        uint32_t ch;
        const char* text;
        bool typing;
    };
    const row rows[] = {
        {at::one_line, '\r', "abcX", false},  // Enter ends the typing
        {at::one_line, '\n', "abcX", true},
        {at::one_line, '\t', "abcX", true},
        {at::one_line, 27, "abcX", true},  // Escape
        {at::one_line, 1, "abcX", true},   // Ctrl+A
        {at::one_line, 26, "abcX", true},  // Ctrl+Z
        {at::one_line, 127, "abcX", true},
        {at::one_line, 8, "abc", true},    // backspace
        {at::lines, '\r', "abcX\n", true},  // a line break
        {at::lines, '\n', "abcX\n", true},
        {at::lines, '\t', "abcX", true},
        {at::lines, 27, "abcX", true},
        {at::lines, 1, "abcX", true},
        {at::lines, 127, "abcX", true},
        {at::lines, 8, "abc", true},
        {at::chat_line, '\r', "X\r", true},  // the line is sent with it
        {at::chat_line, '\n', "X", true},
        {at::chat_line, '\t', "X", true},
        {at::chat_line, 27, "X", true},
        {at::chat_line, 1, "X", true},
        {at::chat_line, 127, "X", true},
        {at::chat_line, 8, "", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.where == at::one_line ? "one line" : r.where == at::lines ? "lines" : "chat") +
                     ", character " + std::to_string(r.ch));
        clear_gui_input();
        std::memset(chat_text, 0, sizeof chat_text);
        field()->set_text("abc");
        field()->set_flag(flag_text_multiline, r.where == at::lines);
        if (r.where == at::chat_line)
            start_chat_line();
        else
            click(0.2f, -0.15f);
        ASSERT_TRUE(gui_input.text_entry);
        type("X");
        EXPECT_TRUE(gui_root.on_char(r.ch));
        EXPECT_EQ(gui_input.text_entry != 0, r.typing);
        if (r.where == at::chat_line) {
            EXPECT_EQ(std::string(chat_text), r.text);
            continue;
        }
        EXPECT_EQ(std::string(field()->text), r.text);
        EXPECT_EQ(std::string(field_entry_text), r.text);
        EXPECT_STREQ(chat_text, "");
        type("Y");
        EXPECT_EQ(std::string(field()->text), std::string(r.text) + (r.typing ? "Y" : ""));
    }
    field()->set_flag(flag_text_multiline, false);
    clear_gui_input();
}

TEST_F(WindowInput, EnterOnAFocusedListClicksItsItemAndEndsFocus) {
    gui_window* l = list();
    click(-0.3f, 0.25f);  // the first item
    ASSERT_TRUE(gui_input.key_focus);
    EXPECT_EQ(gui_input.focus_window, l);
    EXPECT_EQ(l->get_selected_index(), 0);
    tick_ms = 1000;
    EXPECT_TRUE(gui_root.on_key(plat::vk::down));
    EXPECT_EQ(l->get_selected_index(), 1);
    EXPECT_TRUE(gui_input.keyed_selection);
    EXPECT_TRUE(gui_root.on_key(plat::vk::next));  // PgDn: clamped to the last
    EXPECT_EQ(l->get_selected_index(), 2);
    EXPECT_TRUE(gui_root.on_key(plat::vk::up));
    EXPECT_EQ(l->get_selected_index(), 1);
    dialog_child_messages.clear();
    EXPECT_TRUE(gui_root.on_key(plat::vk::enter));
    EXPECT_FALSE(gui_input.key_focus);
    ASSERT_EQ(dialog_child_messages.size(), 1u);
    EXPECT_EQ(dialog_child_messages[0], msg_child_clicked);
    EXPECT_EQ(dialog->clicked_window(), nullptr);  // cleared after the release
    EXPECT_STREQ(l->get_selected_text(), "Bravo");
}

TEST_F(WindowInput, TypeAheadPicksTheNextItemStartingSo) {
    click(-0.3f, 0.25f);
    ASSERT_TRUE(gui_input.key_focus);
    gui_root.on_char('c');  // lower case finds "Charlie"
    EXPECT_EQ(list()->get_selected_index(), 2);
    gui_root.on_char('A');
    EXPECT_EQ(list()->get_selected_index(), 0);
}

TEST_F(WindowInput, WheelNeedsFocus) {
    gui_root.visible = 1;
    const uintptr_t down = static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16;
    EXPECT_FALSE(gui_root.on_message(nullptr, plat::wm::mousewheel, down, 0));
    EXPECT_EQ(list()->get_selected_index(), -1);
    click(-0.3f, 0.25f);
    EXPECT_TRUE(gui_root.on_message(nullptr, plat::wm::mousewheel, down, 0));
    EXPECT_EQ(list()->get_selected_index(), 1);
    EXPECT_TRUE(gui_root.on_message(nullptr, plat::wm::mousewheel, uintptr_t{120} << 16, 0));
    EXPECT_EQ(list()->get_selected_index(), 0);
}

TEST_F(WindowInput, WheelWithoutFocusScrollsTheViewUnderThePointerOnly) {
    gui_root.visible = 1;
    gui_root.style = style_menu_bar;
    gui_root.open_dialog(input_dialog);
    gui_window* d = gui_root.last_window();
    ASSERT_NE(d, nullptr);
    gui_window* l = d->window_at(1);
    for (int i = 0; i < 20; ++i)
        l->add_list_item("Item");
    const gui_rect* t = l->find_rect_by_kind(kind_vertical_thumb);
    const float top = t->position_y;
    const uintptr_t down = static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16;
    struct row {
        float x, y;
        bool taken, scrolls;
    };
    // Over the list; over the dialog's background; away from the windows.
    for (const row r : {row{-0.3f, 0.1f, true, true}, row{0.3f, 0.05f, true, false}, row{0.8f, 0.8f, false, false}}) {
        gui_root.mouse_x = r.x;
        gui_root.mouse_y = r.y;
        const float before = t->position_y;
        EXPECT_EQ(gui_root.on_message(nullptr, plat::wm::mousewheel, down, 0), r.taken) << r.x << "," << r.y;
        EXPECT_EQ(t->position_y < before, r.scrolls) << r.x << "," << r.y;
    }
    EXPECT_LT(t->position_y, top);
    // The list scrolled without a choice or the key focus.
    EXPECT_EQ(l->get_selected_index(), -1);
    EXPECT_FALSE(gui_input.key_focus);
    gui_root.clear();
}

// A window over another window's controls and over a control of the root:
// a press, hover or wheel where it shows is its, even where it has no
// control (a label), and nothing beneath it reacts.
TEST_F(WindowInput, AWindowHidesTheControlsBeneathIt) {
    // The root as the start screen: its own controls under its windows.
    root.style = style_one_screen;
    gui_rect* behind = root.add_rect();
    behind->set(0.55f, 0.6f, 0.95f, 0.7f, kind_text_button);
    behind->set_text("Behind");
    gui_window* cover = root.add_window();
    cover->create(0.0f, -0.6f, 1.0f, 0.8f, style_none, false);
    gui_rect* label = cover->add_rect();
    label->set(0.1f, -0.42f, 0.9f, 0.75f, kind_label);
    label->set_text("Over");
    struct row {
        float x, y;
    };
    // Over the dialog's "First" button, over its caption, over the root's
    // text button.
    for (const row r : {row{0.175f, -0.375f}, row{0.2f, 0.46f}, row{0.75f, 0.65f}}) {
        dialog_messages.clear();
        EXPECT_EQ(root.find_under(r.x, r.y), press_found::window) << r.x << "," << r.y;
        EXPECT_FALSE(root.hover_pass(r.x, r.y)) << r.x << "," << r.y;
        EXPECT_EQ(root.hovered_rect_number, 0);
        EXPECT_EQ(dialog->hovered_rect_number, 0);
        EXPECT_EQ(root.press_window(r.x, r.y), press_found::window) << r.x << "," << r.y;
        EXPECT_EQ(root.clicked_rect_number, 0);
        EXPECT_EQ(dialog->clicked_rect_number, 0);
        EXPECT_EQ(root.clicked_child_number, root.child_number(cover));
        root.release_pass();
        EXPECT_TRUE(dialog_messages.empty()) << r.x << "," << r.y;
    }
    // Without it the same points are the controls'.
    cover->visible = 0;
    EXPECT_EQ(root.find_under(0.75f, 0.65f), press_found::control);
    EXPECT_TRUE(root.hover_pass(0.75f, 0.65f));
    EXPECT_EQ(root.hovered_rect_number, root.rect_number(behind));
    EXPECT_EQ(root.press_window(0.175f, -0.375f), press_found::control);
    EXPECT_TRUE(dialog->clicked_text_is("First"));
    root.release_pass();
    // Off every window, and off the root's controls: nothing.
    EXPECT_EQ(root.find_under(-0.9f, 0.9f), press_found::nothing);
}

// The keys the windows keep while one types or has the key focus; the rest
// is the program's.
TEST_F(WindowInput, TypingAndFocusKeepTheirKeys) {
    gui_root.visible = 1;
    auto down = [](int key) { return gui_root.on_message(nullptr, plat::wm::keydown, static_cast<uintptr_t>(key), 0); };
    // A field typing: all keys but the function keys; Escape ends it.
    ASSERT_TRUE(begin_text_entry(dialog, field()));
    for (int key : {int{'A'}, int{'1'}, plat::vk::numpad0 + 4, plat::vk::add, plat::vk::left, plat::vk::space, plat::vk::tab,
                    plat::vk::back})
        EXPECT_TRUE(down(key)) << key;
    EXPECT_FALSE(down(plat::vk::f1 + 3));
    EXPECT_FALSE(down(plat::vk::f1 + 8));
    EXPECT_TRUE(down(plat::vk::escape));
    EXPECT_FALSE(gui_input.text_entry);
    EXPECT_STREQ(field()->text, "abc");
    EXPECT_FALSE(down('A'));
    EXPECT_FALSE(down(plat::vk::escape));
    // The chat line: Escape closes it, and also once a press ended its
    // typing; Enter is the line's, not the top dialog's.
    chat_mode = 1;
    start_chat_line();
    EXPECT_TRUE(down('A'));
    dialog_messages.clear();
    gui_root.style = style_menu_bar;
    gui_root.open_dialog(input_dialog);
    dialog_messages.clear();
    start_chat_line();
    EXPECT_TRUE(down(plat::vk::enter));
    EXPECT_TRUE(dialog_messages.empty());
    EXPECT_TRUE(down(plat::vk::escape));
    EXPECT_FALSE(chat_mode);
    EXPECT_FALSE(gui_input.text_entry);
    chat_mode = 1;
    EXPECT_TRUE(down(plat::vk::escape));
    EXPECT_FALSE(chat_mode);
    // Without the chat line Enter is the top dialog's again.
    EXPECT_TRUE(down(plat::vk::enter));
    ASSERT_FALSE(dialog_messages.empty());
    EXPECT_EQ(dialog_messages.back(), msg_enter);
    gui_root.clear();
    // A focused list: its arrows and the keys that type (type-ahead); not
    // the function keys, Escape or Tab.
    click(-0.3f, 0.25f);
    ASSERT_TRUE(gui_input.key_focus);
    for (int key : {plat::vk::down, plat::vk::left, int{'B'}, int{'7'}, plat::vk::space})
        EXPECT_TRUE(down(key)) << key;
    for (int key : {plat::vk::f1, plat::vk::escape, plat::vk::tab, plat::vk::home})
        EXPECT_FALSE(down(key)) << key;
    // With the pointer off its window the letters are the program's again,
    // and its type-ahead takes none; its arrows stay its own.
    gui_root.mouse_x = 0.8f;
    gui_root.mouse_y = 0.8f;
    EXPECT_FALSE(down('B'));
    EXPECT_TRUE(down(plat::vk::down));
    const int32_t chosen = list()->get_selected_index();
    ASSERT_GT(chosen, 0);
    EXPECT_FALSE(gui_root.on_char('a'));  // "Alpha" stays unchosen
    EXPECT_EQ(list()->get_selected_index(), chosen);
    // A focused text view keeps only its scrolling keys.
    gui_input.focus_window = nullptr;
    gui_window view;
    view.create(-0.5f, -0.5f, 0.5f, 0.5f, style_text_view, true);
    gui_input.focus_window = &view;
    EXPECT_TRUE(down(plat::vk::down));
    EXPECT_FALSE(down('B'));
    clear_gui_input();
}

TEST_F(WindowInput, HoverCursorsFollowEdgesAndCorners) {
    struct row {
        float x, y;
        plat::cursor_kind shape;
    } table[] = {
        {-0.5f, 0.0f, plat::cursor_kind::size_we},
        {0.5f, 0.0f, plat::cursor_kind::size_we},
        {0.0f, -0.5f, plat::cursor_kind::size_ns},
        {0.5f, -0.5f, plat::cursor_kind::size_all},
    };
    for (const row& r : table) {
        plat::set_cursor(plat::cursor_kind::arrow);
        gui_cursor_changed = 0;
        EXPECT_TRUE(root.hover_pass(r.x, r.y));
        EXPECT_EQ(plat::current_cursor(), r.shape) << r.x << "," << r.y;
        EXPECT_TRUE(gui_cursor_changed);
    }
}

TEST_F(WindowInput, ClosingAndLatching) {
    gui_rect* a = dialog->find_rect_by_kind(kind_push_button);
    a->set_flag(flag_latches, true);
    click(0.1f, -0.4f);
    EXPECT_TRUE(a->flag(flag_on));
    click(0.1f, -0.4f);
    EXPECT_FALSE(a->flag(flag_on));
    dialog_messages.clear();
    click(0.47f, 0.46f);  // the close button
    EXPECT_FALSE(dialog->visible);
    ASSERT_GE(dialog_messages.size(), 2u);
    EXPECT_EQ(dialog_messages[dialog_messages.size() - 2], msg_closed);
    EXPECT_EQ(dialog_messages.back(), msg_click);
}

TEST_F(WindowInput, ListArrowsScrollAndHideItems) {
    gui_window* l = list();
    for (int i = 0; i < 20; ++i)
        l->add_list_item("Item");
    gui_rect* t = l->find_rect_by_kind(kind_vertical_thumb);
    const float top = t->position_y;
    // The down arrow at the list's bottom right.
    click(-0.03f, -0.05f);
    EXPECT_LT(t->position_y, top);
    int shown = 0;
    for (int32_t i = 1; i <= l->rect_count; ++i)
        shown += l->rect_at(i)->kind == kind_list_item && l->rect_at(i)->flag(flag_shown);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, l->count_items());
}

TEST_F(WindowInput, DropDownListCopiesItsChoice) {
    gui_window* drop = dialog->add_window();
    drop->create(-0.45f, -0.3f, -0.1f, -0.22f, style_drop_down, true);
    gui_window* l = drop->last_window();
    for (const char* t : {"Low", "High"})
        l->add_list_item(t);
    click(-0.12f, -0.26f);  // the arrow opens the list with the key focus
    ASSERT_TRUE(l->visible);
    EXPECT_EQ(gui_input.focus_window, l);
    dialog_child_messages.clear();
    click(-0.3f, -0.3f - 0.008f - 0.12f);  // the second item
    EXPECT_FALSE(l->visible);
    EXPECT_STREQ(drop->rect_at(1)->text, "High");
    ASSERT_FALSE(dialog_child_messages.empty());
    EXPECT_EQ(dialog_child_messages.back(), msg_child_clicked);
}

TEST_F(WindowInput, PanelWindowsTakeTheRayAtTheirDepth) {
    gui_window panel;
    panel.create(-0.5f, -0.5f, 0.5f, 0.5f, style_none, false);
    gui_rect* r = panel.add_rect();
    r->set(0.1f, 0.1f, 0.3f, 0.3f, kind_text_button);
    panel.depth = 2.0f;
    // origin - direction x depth = (0.2, 0.2, 0).
    panel.on_mouse_move(vec3{-0.1f, -0.1f, 1.0f}, vec3{0.0f, 0.0f, 2.0f});
    EXPECT_EQ(panel.hovered_rect_number, 1);
    panel.on_mouse_move(vec3{0.1f, 0.1f, 1.0f}, vec3{0.0f, 0.0f, 2.0f});
    EXPECT_EQ(panel.hovered_rect_number, 0);
}

}  // namespace

namespace {

// The rows of a list shown now, as "1" (shown) or "0" per row.
std::string shown_rows(const gui_window* l) {
    std::string s;
    for (int32_t i = 1; i <= l->rect_count; ++i)
        if (l->rect_at(i)->kind == kind_list_item)
            s += l->rect_at(i)->flag(flag_shown) ? '1' : '0';
    return s;
}

// A drop-down built with each of its rows chosen (the chosen row scrolled
// to the top as far as the rows go) reaches every row with the pointer:
// each press of an arrow or of the bar beside the thumb brings the next
// rows in, a row is clicked where it is drawn, and no blank rows open
// below the last one.
TEST_F(WindowInput, EveryDropDownRowIsReachedWhateverRowWasChosen) {
    for (int n : {1, 3, 4, 5, 7, 14}) {
        for (int chosen = 0; chosen < n; ++chosen) {
            for (bool bar : {false, true}) {
                const std::string where = std::to_string(n) + " rows, row " + std::to_string(chosen) +
                                          (bar ? " chosen, with the bar" : " chosen, with the arrows");
                for (int target = 0; target < n; ++target) {
                    gui_window* drop = dialog->add_window();
                    drop->create(-0.45f, 0.2f, -0.1f, 0.28f, style_drop_down, true);
                    gui_window* l = drop->last_window();
                    for (int i = 0; i < n; ++i)
                        l->add_list_item(("Row " + std::to_string(i)).c_str());
                    drop->drop_down_select(("Row " + std::to_string(chosen)).c_str());
                    const gui_rect* area = l->find_rect_by_kind(kind_list_area);
                    const gui_rect* thumb = l->find_rect_by_kind(kind_vertical_thumb);
                    gui_rect* row = l->rect_at(l->rect_count - n + 1 + target);
                    const gui_rect* arrow = drop->find_rect_by_kind(kind_down_arrow);
                    click((arrow->x1 + arrow->x2) / 2, (arrow->y1 + arrow->y2) / 2);
                    ASSERT_TRUE(l->visible) << where;
                    // The rows in view are one block.
                    const std::string in_view = shown_rows(l);
                    EXPECT_EQ(in_view.find_last_of('1') - in_view.find('1') + 1,
                              static_cast<size_t>(std::count(in_view.begin(), in_view.end(), '1')))
                        << where << ": " << in_view;
                    const bool fits = n * 0.08f + 0.008f <= area->y2 - area->y1;
                    if (fits)
                        EXPECT_EQ(shown_rows(l), std::string(static_cast<size_t>(n), '1')) << where;
                    else
                        EXPECT_TRUE(l->rect_at(l->rect_count - n + 1 + chosen)->flag(flag_shown)) << where;
                    for (int presses = 0; presses <= n && !row->flag(flag_shown); ++presses) {
                        const bool up = row->y2 + row->position_y > area->y2;
                        const std::string before = shown_rows(l);
                        const float x = (thumb->x1 + thumb->x2) / 2;
                        if (bar) {
                            // Between the thumb and the arrow, as drawn.
                            const gui_rect* a = l->find_rect_by_kind(up ? kind_up_arrow : kind_down_arrow);
                            const float t_edge = (up ? thumb->y2 : thumb->y1) + thumb->position_y;
                            click(x, (t_edge + (up ? a->y1 : a->y2)) / 2);
                        } else {
                            const gui_rect* a = l->find_rect_by_kind(up ? kind_up_arrow : kind_down_arrow);
                            click(x, (a->y1 + a->y2) / 2);
                        }
                        // Each press brings a row in that was not shown.
                        EXPECT_NE(shown_rows(l), before) << where << ", reaching row " << target;
                    }
                    ASSERT_TRUE(row->flag(flag_shown)) << where << ": row " << target << " is out of reach";
                    // Shown rows lie inside the list's area, one row below the other.
                    EXPECT_GE(row->y1 + row->position_y, area->y1 - 1e-3f) << where;
                    EXPECT_LE(row->y2 + row->position_y, area->y2 + 1e-3f) << where;
                    click((row->x1 + row->x2) / 2, (row->y1 + row->y2) / 2 + row->position_y);
                    EXPECT_FALSE(l->visible) << where;
                    EXPECT_STREQ(drop->rect_at(1)->text, row->text) << where << ", reaching row " << target;
                    dialog->remove_child_at(dialog->child_count - 1, false);
                }
                // Scrolled to its end the last row sits at the bottom.
                gui_window* drop = dialog->add_window();
                drop->create(-0.45f, 0.2f, -0.1f, 0.28f, style_drop_down, true);
                gui_window* l = drop->last_window();
                for (int i = 0; i < n; ++i)
                    l->add_list_item(("Row " + std::to_string(i)).c_str());
                drop->drop_down_select(("Row " + std::to_string(chosen)).c_str());
                l->scroll_lines(static_cast<float>(n));
                const gui_rect* area = l->find_rect_by_kind(kind_list_area);
                const gui_rect* last = l->rect_at(l->rect_count);
                EXPECT_TRUE(last->flag(flag_shown)) << where;
                if (n * 0.08f + 0.008f > area->y2 - area->y1)
                    EXPECT_LT(last->y1 + last->position_y - area->y1, 0.02f) << where << ": blank rows under the last";
                else
                    EXPECT_EQ(shown_rows(l), std::string(static_cast<size_t>(n), '1')) << where;
                dialog->remove_child_at(dialog->child_count - 1, false);
            }
        }
    }
}

}  // namespace

namespace {

// An open drop-down's list lies over the window's later controls and on
// the screen: opened near the screen's foot it lifts until its last row is
// on the screen, and a click on a row that lies over a later child window
// chooses the row.
TEST_F(WindowInput, AnOpenDropDownListLiesOverTheOthersAndOnTheScreen) {
    dialog->set_offset(0.0f, -0.45f);  // the dialog's foot at the screen's
    gui_window* drop = dialog->add_window();
    drop->create(-0.45f, -0.4f, -0.1f, -0.32f, style_drop_down, true);
    gui_window* l = drop->last_window();
    for (const char* t : {"Low", "Medium", "High"})
        l->add_list_item(t);
    // A later child under the list's place (left of the drop-down's
    // arrow), with a button of its own.
    gui_window* later = dialog->add_window();
    later->create(-0.5f, -0.55f, -0.2f, -0.3f, style_none, false);
    gui_rect* under = later->add_rect(-0.5f, -0.55f, -0.2f, -0.3f, kind_latching_button, "Under");
    root.update_transforms(&gui_view_matrix);
    dialog->update_transforms(&gui_view_matrix);
    const gui_rect* arrow = drop->find_rect_by_kind(kind_down_arrow);
    click((arrow->x1 + arrow->x2) / 2, (arrow->y1 + arrow->y2) / 2 - 0.45f);
    ASSERT_TRUE(l->visible);
    // The list's foot on the screen (its own offset lifts it).
    const gui_rect* area = l->find_rect_by_kind(kind_list_area);
    const float foot = area->y1 + l->own.m[3][1] - 0.45f;
    EXPECT_NEAR(foot, -1.0f, 1e-4f);
    EXPECT_GT(l->own.m[3][1], 0.0f);
    // Drawn last among the dialog's children while open.
    EXPECT_EQ(dialog->child_in_drawing_order(dialog->child_count - 1), dialog->child_number(drop) - 1);
    // The last row, drawn where the later child's button lies.
    gui_rect* high = l->rect_at(l->rect_count);
    const float row_y = (high->y1 + high->y2) / 2 + high->position_y + l->own.m[3][1] - 0.45f;
    ASSERT_GT(row_y, -0.55f - 0.45f);
    ASSERT_LT(row_y, -0.3f - 0.45f);
    click(-0.3f, row_y);
    EXPECT_FALSE(l->visible);
    EXPECT_STREQ(drop->rect_at(1)->text, "High");
    EXPECT_FALSE(under->flag(flag_on));
}

// An open drop-down's list that lost the key focus (a press elsewhere on
// its window) still lies over the later child beneath it: the wheel over
// its rows there scrolls the list, not what lies beneath.
TEST_F(WindowInput, TheWheelOverAnOpenDropDownListScrollsItOverALaterChild) {
    gui_root.visible = 1;
    gui_root.style = style_menu_bar;
    gui_root.open_dialog(input_dialog);
    gui_window* d = gui_root.last_window();
    ASSERT_NE(d, nullptr);
    gui_window* drop = d->add_window();
    drop->create(-0.45f, -0.1f, -0.1f, -0.02f, style_drop_down, true);
    gui_window* l = drop->last_window();
    for (int i = 0; i < 20; ++i)
        l->add_list_item("Row");
    // A later list under the drop-down's list, itself able to scroll.
    gui_window* later = d->add_window();
    later->create(-0.5f, -0.5f, -0.2f, -0.05f, style_list, true);
    for (int i = 0; i < 20; ++i)
        later->add_list_item("Beneath");
    gui_root.update_transforms(&gui_view_matrix);
    d->update_transforms(&gui_view_matrix);
    const gui_rect* arrow = drop->find_rect_by_kind(kind_down_arrow);
    gui_root.press_pass((arrow->x1 + arrow->x2) / 2, (arrow->y1 + arrow->y2) / 2);
    gui_root.release_pass();
    ASSERT_TRUE(l->visible);
    // A press on the dialog's background ends the list's key focus; the
    // list stays open.
    gui_root.press_pass(0.3f, 0.05f);
    gui_root.release_pass();
    ASSERT_TRUE(l->visible);
    ASSERT_FALSE(gui_input.key_focus);
    // A point of the list's rows over the later list.
    l->update_transforms(&gui_view_matrix);
    const gui_rect* area = l->find_rect_by_kind(kind_list_area);
    const float off = l->own.m[3][1];
    const float y1 = std::max(area->y1 + off, -0.5f), y2 = std::min(area->y2 + off, -0.05f);
    ASSERT_LT(y1, y2);
    gui_root.mouse_x = -0.3f;
    gui_root.mouse_y = (y1 + y2) / 2;
    const gui_rect* own_thumb = l->find_rect_by_kind(kind_vertical_thumb);
    const gui_rect* beneath_thumb = later->find_rect_by_kind(kind_vertical_thumb);
    ASSERT_NE(own_thumb, nullptr);
    ASSERT_NE(beneath_thumb, nullptr);
    const float own_at = own_thumb->position_y, beneath_at = beneath_thumb->position_y;
    const uintptr_t down = static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16;
    EXPECT_TRUE(gui_root.on_message(nullptr, plat::wm::mousewheel, down, 0));
    EXPECT_LT(own_thumb->position_y, own_at);
    EXPECT_EQ(beneath_thumb->position_y, beneath_at);
    gui_root.clear();
}

}  // namespace
