// Lists, sliders, menus and text views: the operations and the layout step.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui.h"
#include "tests/support/temp_dir.h"

namespace {

struct Controls : ::testing::Test {
    gui_window w;
    // Resets the global scale factors to 1 before each test, so the exact coordinates expected
    // below, such as 0.24f - gui_scale_x, are computed at unit scale.
    void SetUp() override { gui_scale_x = gui_scale_y = 1.0f; }
    gui_rect* thumb() const { return w.find_rect_by_kind(kind_vertical_thumb); }
    // Re-creates the shared window on each call, so a test can build several lists in a row; item
    // i is labelled "Item " followed by 100 + i, so "Item 135" is index 35.
    void make_list(int n) {
        w.create(-0.5f, -0.5f, 0.5f, 0.5f, style_list, true);
        for (int i = 0; i < n; ++i)
            w.add_list_item(("Item " + std::to_string(100 + i)).c_str());
        w.update_layout();
    }
    // Rects are numbered from 1 to rect_count inclusive; each list item whose shown flag is set
    // adds 1.
    int items_shown() const {
        int n = 0;
        for (int32_t i = 1; i <= w.rect_count; ++i)
            n += w.rect_at(i)->kind == kind_list_item && w.rect_at(i)->flag(flag_shown);
        return n;
    }
};

TEST_F(Controls, ListsOfZeroOrOneItemScrollNothing) {
    for (int n : {0, 1}) {
        make_list(n);
        // A value factor of 0 means moving the thumb shifts no item, which the loop below checks
        // after scrolling.
        EXPECT_EQ(thumb()->value_factor, 0.0f);
        w.scroll_lines(3);
        EXPECT_LT(thumb()->position_y, thumb()->range);  // the thumb moves
        for (int32_t i = 1; i <= w.rect_count; ++i)
            if (w.rect_at(i)->kind == kind_list_item)
                EXPECT_EQ(w.rect_at(i)->position_y, 0.0f);
    }
}

TEST_F(Controls, SelectingScrollsOnlyHiddenItems) {
    make_list(40);
    // Later steps rely on this count: more than 3 rows keeps index 2 in view, and fewer than 40
    // leaves index 30 hidden, so only the second selection scrolls.
    const int shown = items_shown();
    ASSERT_GT(shown, 3);
    ASSERT_LT(shown, 40);
    w.select_item(2);  // visible: no scroll
    EXPECT_FLOAT_EQ(thumb()->position_y, thumb()->range);
    EXPECT_EQ(w.get_selected_index(), 2);
    w.select_item(30);  // below: scrolled so that it shows at the bottom
    EXPECT_LT(thumb()->position_y, thumb()->range);
    gui_rect* item = w.rect_at(w.selected_number);
    EXPECT_TRUE(item->flag(flag_shown));
    const gui_rect* area = w.find_rect_by_kind(kind_list_area);
    // y1 is the lower edge here: after scrolling, the selected item's lower edge sits 0.008 above
    // the list area's lower edge.
    EXPECT_NEAR(item->y1 + item->position_y, area->y1 + 0.008f, 1e-4f);
    // Valid indices for 40 items are 0 to 39, so 40 is out of range and the selection stays at 30.
    w.select_item(40);  // past the end: nothing
    EXPECT_EQ(w.get_selected_index(), 30);
    w.select_item_by_text("Item 135");
    EXPECT_EQ(w.get_selected_index(), 35);
    EXPECT_STREQ(w.get_selected_text(), "Item 135");
    w.select_item_by_text("none");
    EXPECT_EQ(w.get_selected_index(), 35);
    // Clearing also drops the selection, so the index reads -1 and the text reads null.
    w.clear_list();
    EXPECT_EQ(w.count_items(), 0);
    EXPECT_EQ(w.get_selected_index(), -1);
    EXPECT_EQ(w.get_selected_text(), nullptr);
}

// Index 1 holds "Bravo" before sorting; afterwards the same row holds "Charlie", so the selection
// follows the row, not the text.
TEST_F(Controls, SortingKeepsTheRow) {
    w.create(-0.5f, -0.5f, 0.5f, 0.5f, style_list, true);
    for (const char* t : {"delta", "Bravo", "alpha", "Charlie"})
        w.add_list_item(t);
    w.select_item(1);
    w.sort_list();
    EXPECT_EQ(w.get_selected_index(), 1);
    EXPECT_STREQ(w.get_selected_text(), "Charlie");
    // Uppercase sorts before lowercase, as in a byte-wise compare: 'B' (66) and 'C' (67) come
    // before 'a' (97).
    const char* order[] = {"Bravo", "Charlie", "alpha", "delta"};
    for (int i = 0; i < 4; ++i) {
        w.select_item(i);
        EXPECT_STREQ(w.get_selected_text(), order[i]);
    }
}

TEST_F(Controls, SliderValuesAndFills) {
    for (int32_t style : {style_horizontal_slider, style_vertical_slider}) {
        w.create(-0.5f, -0.5f, 0.5f, 0.5f, style, true);
        w.set_slider_value(100);
        EXPECT_NEAR(w.get_slider_value(), 100, 1);
        // Values clamp to 0..255: 1000 reads back as 255 and -5 as 0.
        w.set_slider_value(1000);
        EXPECT_EQ(w.get_slider_value(), 255);
        const gui_rect* t = style == style_horizontal_slider ? w.find_rect_by_kind(kind_horizontal_thumb)
                                                              : w.find_rect_by_kind(kind_vertical_thumb);
        const gui_rect* fill = w.find_rect_by_kind(kind_track);
        // The first track rect is the filled part and the last is the remainder; at 255 the fill
        // ends and the rest begins one range past the thumb's edges.
        const gui_rect* rest = w.find_rect_by_kind_from_end(kind_track);
        if (style == style_horizontal_slider) {
            EXPECT_FLOAT_EQ(t->position_x, t->range);
            EXPECT_FLOAT_EQ(fill->x2, t->x1 + t->range);
            EXPECT_FLOAT_EQ(rest->x1, t->x2 + t->range);
        } else {
            EXPECT_FLOAT_EQ(t->position_y, t->range);
            EXPECT_FLOAT_EQ(fill->y2, t->y1 + t->range);
        }
        w.set_slider_value(-5);
        EXPECT_EQ(w.get_slider_value(), 0);
    }
    // Every value set reads back as itself, whatever the slider's length.
    for (float x2 : {-0.12f, 0.5f, 0.74f, 0.7f})
        for (int32_t style : {style_horizontal_slider, style_vertical_slider}) {
            w.create(-0.74f, -0.74f, x2, x2, style, true);
            for (int32_t v = 0; v <= 255; ++v) {
                w.set_slider_value(v);
                ASSERT_EQ(w.get_slider_value(), v) << x2;
            }
        }
    w.create(-0.5f, -0.5f, 0.5f, 0.5f, style_list, true);
    // A window that is not a slider reports 0.
    EXPECT_EQ(w.get_slider_value(), 0);
}

TEST_F(Controls, FadeSliderKeepsAlphaAbove31) {
    w.has_fade_slider = 1;
    w.create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    gui_window* s = w.find_window_by_style_first(style_horizontal_slider);
    ASSERT_NE(s, nullptr);
    s->set_slider_value(0);
    // Alpha only changes when the layout is updated, so each value is followed by update_layout.
    w.update_layout();
    // A slider value of 0 still gives alpha 31, while 200 passes through to about 200.
    EXPECT_EQ(w.alpha, 31.0f);
    s->set_slider_value(200);
    w.update_layout();
    EXPECT_NEAR(w.alpha, 200.0f, 1.0f);
}

TEST_F(Controls, MenusStackTheirItems) {
    gui_window bar;
    bar.create(-1, 0.92f, 1, 1, style_menu_bar, true);
    bar.add_menu("File", nullptr);
    bar.add_menu("View", nullptr);
    ASSERT_EQ(bar.child_count, 2);
    // Children are numbered from 1, so 2 is the "View" menu.
    gui_window* view = bar.window_at(2);
    EXPECT_EQ(view->style, style_pull_down);
    const gui_rect* title = bar.find_rect_by_kind_from_end(kind_menu_item);
    // At unit scale this is -0.76.
    EXPECT_FLOAT_EQ(title->x1, 0.24f - gui_scale_x);
    EXPECT_FALSE(title->flag(flag_shown));
    view->add_menu_item("One");
    view->add_menu_item("Two");
    const gui_rect* two = view->find_rect_by_kind_from_end(kind_menu_item);
    EXPECT_STREQ(two->text, "Two");
    // 1.0 - 2 * 0.08 = 0.84: each item steps down by 0.08.
    EXPECT_FLOAT_EQ(two->y2, 1.0f - 2 * 0.08f);
    // The background is last and reaches the last item's bottom.
    EXPECT_EQ(view->last_rect()->kind, kind_plain);
    EXPECT_FLOAT_EQ(view->last_rect()->y1, two->y1);
    // Hovering the menu shows its items; leaving hides them.
    gui_view_matrix = mat4{};
    // The point lies within the bar's y range of 0.92 to 1, so the hover pass reports a hit and
    // shows the menu's items.
    EXPECT_TRUE(bar.hover_pass(-0.6f, 0.96f));
    EXPECT_TRUE(two->flag(flag_shown));
    EXPECT_FALSE(bar.hover_pass(0.9f, -0.5f));
    EXPECT_FALSE(two->flag(flag_shown));
}

TEST_F(Controls, DropDownSelectCopiesTheChoice) {
    w.create(-0.5f, 0.0f, 0.5f, 0.08f, style_drop_down, true);
    // The drop-down's list is its last child window, and the choices are added there.
    gui_window* list = w.last_window();
    for (const char* t : {"Low", "Medium", "High"})
        list->add_list_item(t);
    w.drop_down_select("Medium");
    // The chosen text is copied into the drop-down's first rect.
    EXPECT_STREQ(w.rect_at(1)->text, "Medium");
    EXPECT_TRUE(w.drop_down_choice_is("Medium"));
    EXPECT_FALSE(w.drop_down_choice_is("High"));
}

// The bytes are written to a file, "shown" is the expected text-area contents, and "whole" is
// passed to load_text_file.
struct text_case {
    const char* name;
    std::string bytes;
    std::string shown;
    bool whole = false;
};

// Unless "whole" is set, only the text after the line holding '@' is shown, and with no mark
// nothing is shown; tabs pad to stops every 16 columns, so "abc" plus a tab becomes "abc" and 13
// spaces.
TEST_F(Controls, TextFileTable) {
    std::string tabs;
    for (int i = 0; i < 20000; ++i)
        tabs += "a\t";  // 16 characters each
    const text_case cases[] = {
        {"crlf", "head\r\n@\r\nline one\r\nline two\r\n", "line one\r\nline two\r\n"},
        {"lf only", "head\n@\nline one\nline two\n", "line one\nline two\n"},
        {"cr only", "@\rA\rB", "A\rB"},
        {"no final line end", "@\nlast", "last"},
        {"no mark", "text without a mark\n", ""},
        {"tab at a stop adds nothing", "@\n\tX", "X"},
        {"tab off a stop", "@\nabc\tX\n\tY", "abc" + std::string(13, ' ') + "X\nY"},
        {"whole file", "a@b\tc", "a@b" + std::string(13, ' ') + "c", true},
        {"20,000 tabs", "@\n" + tabs, [] {
             std::string s;
             // Each "a" and tab expands to 16 characters, and 20,000 of them far exceed the text
             // limit, so the expected text is cut to 16382 characters.
             while (s.size() < 16382)
                 s += "a" + std::string(15, ' ');
             return s.substr(0, 16382);
         }()},
    };
    testing_support::temp_dir dir;
    for (const text_case& c : cases) {
        // The window is re-created for each case, so no case sees another case's text.
        w.create(-0.5f, -0.5f, 0.5f, 0.5f, style_text_view, true);
        const std::string path = dir.file("view.txt");
        dir.write("view.txt", c.bytes);
        EXPECT_TRUE(w.load_text_file(path.c_str(), c.whole)) << c.name;
        EXPECT_EQ(std::string(w.find_rect_by_kind(kind_text_area)->text), c.shown) << c.name;
    }
    // A missing file changes nothing.
    w.set_view_text("kept");
    // With no flag given, load_text_file returns false for a missing file and leaves the text as
    // it was.
    EXPECT_FALSE(w.load_text_file(dir.file("missing.txt").c_str()));
    EXPECT_STREQ(w.find_rect_by_kind(kind_text_area)->text, "kept");
}

TEST_F(Controls, TextViewScrollSteps) {
    w.create(-0.5f, -0.5f, 0.5f, 0.5f, style_text_view, true);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "A fairly long line of text that runs past the view's right edge " + std::to_string(i) + "\n";
    w.set_view_text(text.c_str());
    gui_rect* v = w.find_rect_by_kind(kind_vertical_thumb);
    // Positive line counts move the thumb down; 1000 lines clamps it at 0, and -1000 returns it to
    // its range at the top.
    w.scroll_lines(1000);
    EXPECT_FLOAT_EQ(v->position_y, 0.0f);
    w.scroll_lines(-1000);
    EXPECT_FLOAT_EQ(v->position_y, v->range);
    gui_rect* h = w.find_rect_by_kind(kind_horizontal_thumb);
    // Scrolling left from the start clamps the horizontal thumb at 0.
    w.scroll_columns(-3);
    EXPECT_FLOAT_EQ(h->position_x, 0.0f);
}

}  // namespace
