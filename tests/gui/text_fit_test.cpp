// Text fitted into its boxes: the sizes of a face a caption steps down to,
// the legible floor, wrapping where the box is high enough, the check
// mark's room at a list row's end, text views that wrap and keep their
// size, and drop-down lists that widen for their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/font.h"
#include "gui/draw2d.h"
#include "gui/text_fit.h"
#include "tests/gui/gui_frame.h"

using namespace gui_test;

namespace {

struct TextFit : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(640, 480)); }
    static void TearDownTestSuite() {
        gui_root.clear();
        close_gui_device();
    }
    void SetUp() override {
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
    }
    // The width of a text on a font in window units at the root's scale.
    static float width_of(const font* f, const char* text) { return text_width_units(f, text, gui_scale_x); }
    static float line_px(const font* f) {
        return (f->glyphs[0].bottom_v - f->glyphs[0].top_v) * static_cast<float>(f->texture_height);
    }
};

}  // namespace

TEST_F(TextFit, EachFaceStepsDownItsOwnSizesToTheLegibleOne) {
    struct {
        int font_number;
        std::vector<int32_t> heights;
    } cases[] = {
        {0, {10, 9, 8}}, {1, {10, 9, 8}}, {2, {10, 9, 8}}, {3, {18, 12, 10, 9, 8}}, {4, {12, 10, 9, 8}}, {5, {8}},
    };
    for (const auto& c : cases) {
        font* f = gui_fonts[c.font_number];
        font* ladder[16];
        const int n = text_font_ladder(f, ladder, 16);
        ASSERT_EQ(n, static_cast<int>(c.heights.size())) << c.font_number;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(ladder[i]->height, c.heights[i]) << c.font_number << " step " << i;
            EXPECT_EQ(ladder[i]->flags, f->flags) << c.font_number << " step " << i;
            // Each rendered for itself, its lines lower than the step above.
            if (i > 0)
                EXPECT_LT(line_px(ladder[i]), line_px(ladder[i - 1])) << c.font_number << " step " << i;
        }
        // The floor is the line of the smallest: the 8-point size.
        EXPECT_FLOAT_EQ(legible_text_height(f), line_px(ladder[n - 1])) << c.font_number;
    }
}

TEST_F(TextFit, ACaptionTakesTheLargestSizeThatFitsAndNoneBelowTheFloor) {
    font* f = gui_fonts[0];
    font* ladder[8];
    ASSERT_EQ(text_font_ladder(f, ladder, 8), 3);
    const char* text = "Ballast Pressure";
    const float full = width_of(ladder[0], text), nine = width_of(ladder[1], text), eight = width_of(ladder[2], text);
    ASSERT_GT(full, nine);
    ASSERT_GT(nine, eight);
    const float snap = 2 * gui_pixel_size_x;
    struct {
        float width;
        font* expected;
        bool fits;
    } cases[] = {
        {full + snap + 0.01f, ladder[0], true},
        {(full + nine) / 2 + snap, ladder[1], true},
        {(nine + eight) / 2 + snap, ladder[2], true},
        {eight / 2, ladder[2], false},
    };
    for (const auto& c : cases) {
        const text_fit fit = fit_text(f, text, c.width, gui_scale_x);
        EXPECT_EQ(fit.f, c.expected) << c.width;
        EXPECT_EQ(fit.fits, c.fits) << c.width;
    }

    // A label too wide even at the floor wraps where its box holds two
    // lines, and stays on one line (at the floor) where it does not.
    gui_window* w = gui_root.add_window();
    w->create(-0.9f, -0.9f, 0.9f, 0.9f, style_dialog, true);
    const float line = line_height_units(f, w->scale_y);
    gui_rect* tall = w->add_rect(0, 0, eight * 0.7f, 2.2f * line, kind_label, text);
    gui_rect* low = w->add_rect(0, 0.5f, eight * 0.7f, 0.5f + 0.9f * line, kind_label, text);
    gui_text_layout l;
    ASSERT_TRUE(tall->text_layout(false, w->scale_x, w->scale_y, tall->text, l));
    EXPECT_TRUE(l.flags & text_wrap);
    EXPECT_EQ(l.f, ladder[0]);  // two lines hold it at its own size
    EXPECT_EQ(l.scale_x, w->scale_x);
    ASSERT_TRUE(low->text_layout(false, w->scale_x, w->scale_y, low->text, l));
    EXPECT_FALSE(l.flags & text_wrap);
    EXPECT_EQ(l.f, ladder[2]);
    EXPECT_EQ(l.scale_y, w->scale_y);  // never drawn smaller than its face
}

TEST_F(TextFit, AListRowLeavesTheCheckMarkItsRoom) {
    gui_window* list = gui_root.add_window();
    list->create(-0.5f, -0.5f, 0.5f, 0.5f, style_list, true);
    list->add_list_item("Me (me)");
    list->select_item(0);
    const gui_rect* row = list->find_rect_by_kind(kind_list_item);
    ASSERT_TRUE(row);
    gui_text_layout l;
    ASSERT_TRUE(row->text_layout(false, list->scale_x, list->scale_y, row->text, l));
    // The check mark is drawn from x2 - 0.07; the text ends before it.
    EXPECT_LE(std::max(l.x, l.box_x), row->x2 - 0.07f);
    // A check box's caption likewise; a menu item's while it is checked.
    gui_rect item;
    item.set(0, 0, 0.5f, 0.08f, kind_menu_item);
    item.set_text("Echosound");
    ASSERT_TRUE(item.text_layout(false, 1, 1, item.text, l));
    EXPECT_FLOAT_EQ(std::max(l.x, l.box_x), 0.5f);
    item.set_flag(flag_on, true);
    ASSERT_TRUE(item.text_layout(false, 1, 1, item.text, l));
    EXPECT_LE(std::max(l.x, l.box_x), 0.5f - 0.07f);
}

TEST_F(TextFit, ATextViewWrapsAtItsWidthAndKeepsItsSize) {
    gui_window* view = gui_root.add_window();
    view->create(-0.6f, -0.5f, 0.2f, 0.5f, style_text_view, true);
    std::string paragraph;
    for (int i = 0; i < 12; ++i)
        paragraph += "one long paragraph of the news on a single line ";
    view->set_view_text(paragraph.c_str());
    const gui_rect* area = view->find_rect_by_kind(kind_text_area);
    ASSERT_TRUE(area);
    gui_text_layout l;
    ASSERT_TRUE(area->text_layout(false, view->scale_x, view->scale_y, area->text, l));
    EXPECT_TRUE(l.flags & text_wrap);
    EXPECT_EQ(l.f, gui_fonts[0]);
    EXPECT_EQ(l.scale_x, view->scale_x);
    EXPECT_EQ(l.scale_y, view->scale_y);
    // The layout counts the wrapped lines (the vertical scroll reaches the
    // last) and nothing is wider than the view: no horizontal scrolling.
    const float wrap_texels = (area->x2 - text_view_margin - area->x1 - 0.02f) * 640.0f / 2;
    text_extent e;
    ASSERT_EQ(gui_fonts[0]->get_text_extent(area->text, &e, wrap_texels), plat::ok);
    EXPECT_GT(view->line_count, 5);
    EXPECT_EQ(view->line_count, e.cy / static_cast<int>(line_px(gui_fonts[0])));
    const gui_rect* h = view->find_rect_by_kind(kind_horizontal_thumb);
    const gui_rect* v = view->find_rect_by_kind(kind_vertical_thumb);
    ASSERT_TRUE(h && v);
    EXPECT_EQ(h->value_factor, 0.0f);
    EXPECT_GT(v->value_factor, 0.0f);
}

TEST_F(TextFit, ADropDownsListWidensForItsRowsWithinItsDialog) {
    gui_window* dialog = gui_root.add_window();
    dialog->create(-0.6f, -0.6f, 0.6f, 0.6f, style_dialog, true);
    gui_window* dd = dialog->add_window();
    dd->create(0.1f, 0.2f, 0.4f, 0.28f, style_drop_down, true);
    gui_window* list = dd->last_window();
    ASSERT_TRUE(list);
    const char* row = "Ballast Pressure and more";
    list->add_list_item("Short");
    const gui_rect* area = list->find_rect_by_kind(kind_list_area);
    ASSERT_TRUE(area);
    EXPECT_FLOAT_EQ(area->x2 - area->x1, 0.3f - 0.06f);  // a short row needs nothing more
    list->add_list_item(row);
    const float need = width_of(gui_fonts[0], row) + 0.02f + check_box_room;
    EXPECT_GE(area->x2 - area->x1, need);
    // To the right first, then to the left, within the dialog's client
    // area; the scroll bar moved with the area's end, the rows with it.
    const gui_rect* track = list->find_rect_by_kind(kind_track);
    ASSERT_TRUE(track);
    EXPECT_FLOAT_EQ(track->x1, area->x2);
    EXPECT_LE(track->x2, 0.6f - 0.02f + 1e-5f);
    EXPECT_GE(area->x1, -0.6f + 0.02f - 1e-5f);
    for (int32_t i = 1; i <= list->rect_count; ++i)
        if (const gui_rect* r = list->rect_at(i); r->kind == kind_list_item) {
            EXPECT_FLOAT_EQ(r->x1, area->x1);
            EXPECT_FLOAT_EQ(r->x2, area->x2);
        }
    // The field keeps its size.
    EXPECT_FLOAT_EQ(dd->rect_at(1)->x1, 0.1f);
    EXPECT_FLOAT_EQ(dd->rect_at(1)->x2, 0.4f - 0.06f);
}

// A window drawn smaller than its size draws its texts from the smaller
// sizes of their faces with it, never below the legible one; a window on a
// cockpit panel's screen (the drawing scales set) keeps its texts' sizes.
TEST_F(TextFit, AWindowDrawnSmallerDrawsItsTextsSmallerToTheFloor) {
    struct case_ {
        int font_number;
        float zoom;
        int32_t height;
    };
    const case_ cases[] = {
        {0, 1.0f, 10}, {0, 1.3f, 10}, {0, 0.95f, 9}, {0, 0.9f, 9}, {0, 0.85f, 8},
        {0, 0.5f, 8},  {1, 0.8f, 8},  {3, 0.9f, 12}, {3, 0.6f, 10}, {5, 0.9f, 8},
    };
    for (const case_& c : cases) {
        const font* f = zoomed_font(gui_fonts[c.font_number], c.zoom);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->height, c.height) << c.font_number << " at " << c.zoom;
        EXPECT_EQ(f->flags, gui_fonts[c.font_number]->flags) << c.font_number << " at " << c.zoom;
    }
    // The zoom from a window's vertical text scale.
    EXPECT_FLOAT_EQ(text_zoom(gui_scale_y / 0.8f), 0.8f);
    EXPECT_FLOAT_EQ(text_zoom(gui_scale_y), 1.0f);
    gui_draw_scale_y = 1.35f;
    EXPECT_FLOAT_EQ(text_zoom(gui_scale_y / 0.8f), 1.0f);
    gui_draw_scale_y = 1.0f;

    // A dialog drawn at 0.8 of its size: its rows' texts on the 8-point
    // size, each within its row.
    gui_window* w = gui_root.add_window();
    w->create(-0.9f, -0.9f, 0.9f, 0.9f, style_dialog, true);
    w->set_scale(smallest_window_scale, smallest_window_scale);
    gui_window* list = w->add_window();
    list->create(-0.8f, -0.8f, 0.2f, 0.5f, style_list, true);
    list->add_list_item("2. Seaplane (me)");
    w->update_transforms(&gui_view_matrix);
    list->update_transforms(&gui_view_matrix);
    const gui_rect* row = list->find_rect_by_kind(kind_list_item);
    gui_text_layout l;
    ASSERT_TRUE(row->text_layout(false, list->scale_x, list->scale_y, row->text, l));
    EXPECT_EQ(l.f->height, 8);
    EXPECT_LE(line_height_units(l.f, list->scale_y), row->y2 - row->y1);
}

// Where a wrapped text's lines break, as the drawing wraps them.
TEST_F(TextFit, WrappedLinesBreakAtTheBlankBeforeTheWordThatPassesTheWidth) {
    const font* f = gui_fonts[1];
    const char* text = "Session is active you are logged in";
    const float all = width_of(f, text);
    EXPECT_EQ(wrapped_line_count(f, text, all + 0.01f, gui_scale_x), 1);
    const float part = std::max(width_of(f, "Session is active"), width_of(f, "you are logged in"));
    size_t next = 0;
    const size_t n = first_wrapped_line(f, text, part + 0.01f, gui_scale_x, &next);
    EXPECT_EQ(std::string(text, n), "Session is active");
    EXPECT_EQ(std::string(text + next), "you are logged in");
    EXPECT_EQ(wrapped_line_count(f, text, part + 0.01f, gui_scale_x), 2);
    // A line feed ends a line; the last line's next is the end.
    const size_t m = first_wrapped_line(f, "one\ntwo", 10.0f, gui_scale_x, &next);
    EXPECT_EQ(m, 3u);
    EXPECT_EQ(next, 4u);
    first_wrapped_line(f, "two", 10.0f, gui_scale_x, &next);
    EXPECT_EQ(next, 3u);
}

// A message box shows its whole text (over 127 characters too) at its
// face's size: a long message makes the box taller, the buttons staying
// under the text; a short one keeps the usual box.
TEST_F(TextFit, AMessageBoxGrowsToShowItsWholeText) {
    const char* long_text =
        "The web site https://www.brinemark.org/qx could not be opened: no web browser opener (xdg-open) is "
        "installed on this computer, and the help pages can be read in the program's own manual window instead";
    for (const char* text : {"done", long_text}) {
        show_message_dialog("Website", text, true);
        gui_window* d = gui_root.last_window();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->handler, message_dialog);
        d->update_transforms(&gui_view_matrix);
        const gui_rect* label = d->find_rect_by_kind_from_end(kind_label);
        ASSERT_NE(label, nullptr);
        // The label holds the whole text, longer than a label's usual one.
        EXPECT_STREQ(label->text, text);
        gui_text_layout l;
        ASSERT_TRUE(label->text_layout(false, d->scale_x, d->scale_y, label->text, l));
        EXPECT_EQ(l.f, gui_fonts[0]) << text;
        const int lines = wrapped_line_count(l.f, text, label->x2 - (label->x1 + 0.02f), d->scale_x);
        const float line = line_height_units(l.f, d->scale_y);
        EXPECT_GE(label->y2 - 0.08f - label->y1 + 1e-4f, static_cast<float>(lines - 1) * line) << text;
        for (int32_t i = 1; i <= d->rect_count; ++i)
            if (const gui_rect* r = d->rect_at(i); r->kind == kind_push_button)
                EXPECT_LE(r->y2, label->y1) << text;
        const gui_rect* bg = d->find_rect_by_kind(kind_background);
        ASSERT_NE(bg, nullptr);
        if (text == long_text)
            EXPECT_LT(bg->y1, -0.23f);
        else
            EXPECT_FLOAT_EQ(bg->y1, -0.23f);
        gui_root.close_dialog(message_dialog);
    }
}
