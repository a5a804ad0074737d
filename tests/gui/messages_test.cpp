#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/clock.h"
#include "gui/gui.h"

namespace {

int yes_seen = 0;
int32_t root_handler(gui_window*, int32_t m) {
    if (m == msg_yes)
        ++yes_seen;
    return 0;
}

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
    static gui_window* top_dialog() {
        for (int32_t i = gui_root.child_count; i-- > 0;)
            if (gui_root.children[i]->handler == message_dialog)
                return gui_root.children[i];
        return nullptr;
    }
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

TEST_F(Messages, LogKeepsTwentyFiveNewestLinesEachWithinItsLine) {
    time_of_day = 6.2625f;  // 06:15:45
    for (int i = 1; i <= 26; ++i)
        add_message_line(("line " + std::to_string(i)).c_str());
    EXPECT_STREQ(message_log[0], "06:15:45 line 26");
    EXPECT_STREQ(message_log[24], "06:15:45 line 2");  // line 1 dropped
    EXPECT_EQ(message_log[25][0], '\0');
    const std::string long_text(200, 'x');
    add_message_line(long_text.c_str());
    EXPECT_EQ(std::strlen(message_log[0]), static_cast<size_t>(message_line_size - 1));
    EXPECT_STREQ(message_log[1], "06:15:45 line 26");
    time_of_day = 12.0f;
}

TEST_F(Messages, DialogReplacesItsTextAndYesReachesTheRoot) {
    show_message_dialog("First", "one", false);
    gui_window* d = top_dialog();
    ASSERT_NE(d, nullptr);
    const gui_rect* label = d->find_rect_by_kind_from_end(kind_label);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->text, "one");
    show_message_dialog("Second", "two", false);
    EXPECT_EQ(top_dialog(), d);
    EXPECT_STREQ(d->find_rect_by_kind_from_end(kind_label)->text, "two");
    EXPECT_NE(std::string(message_caption).find(" - Second"), std::string::npos);
    click(d, "Yes");
    EXPECT_EQ(d->visible, 0);
    EXPECT_EQ(yes_seen, 1);
}

TEST_F(Messages, OkOnlyShowsOneButton) {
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
    EXPECT_STREQ(menu_bar_hint(0), "Map");
    EXPECT_STREQ(menu_bar_hint(12), "Telescope");
    EXPECT_STREQ(menu_bar_hint(16), "Flood light");
    EXPECT_STREQ(menu_bar_hint(-1), "Map");
}

}  // namespace
