/*
 * Tests how the window toolkit builds its layouts. gui_window::create turns a style into an
 * ordered list of gui_rect entries, with each corner placed relative to the window's edges, and
 * may also add child windows. gui_rect::set applies a kind's preset colours, text buffer and
 * flags. One window is reused across many create calls, so every call must replace the previous
 * rects rather than add to them. Later tests cover array growth, the finders, captions, inactive
 * windows and the window's own transform.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/gui.h"

namespace {

// Expected kind and corners of one rect; kinds are raw table numbers, so a change in the toolkit's
// kind numbering breaks these tables.
struct rect_spec {
    int32_t kind;
    float x1, y1, x2, y2;
};

// The ASSERT on the count returns before the loop can index past rect_count, and rects are
// compared by position, so creation order is part of what is tested.
void expect_rects(const gui_window& w, const std::vector<rect_spec>& want) {
    ASSERT_EQ(w.rect_count, static_cast<int32_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        // Traces count from 1, matching the 1-based numbering that clicked_rect_number uses.
        SCOPED_TRACE(testing::Message() << "rect " << i + 1);
        const gui_rect* r = w.rects[i];
        EXPECT_EQ(r->kind, want[i].kind);
        EXPECT_NEAR(r->x1, want[i].x1, 1e-5f);
        EXPECT_NEAR(r->y1, want[i].y1, 1e-5f);
        EXPECT_NEAR(r->x2, want[i].x2, 1e-5f);
        EXPECT_NEAR(r->y2, want[i].y2, 1e-5f);
    }
}

}  // namespace

// The rectangles each style builds, for the window (x1, y1, x2, y2) =
// (-0.5, -0.4, 0.5, 0.6).
TEST(WindowTypes, StylesBuildTheirRects) {
    // c is the 0.08 caption height. The window is 1.0 wide and 1.0 high, so offsets such as 0.054
    // read directly as fractions of it.
    const float x1 = -0.5f, y1 = -0.4f, x2 = 0.5f, y2 = 0.6f, c = 0.08f;
    gui_window w;
    w.create(x1, y1, x2, y2, style_dialog, true);
    // Dialog layout: background below the caption strip, then two 0.048-wide caption buttons (kind
    // 2 spans 0.446 to 0.494 in x), then four side handles and four corner handles, each 0.04
    // across and straddling an edge.
    expect_rects(w, {{0, x1, y1, x2, y2 - c},
                     {1, x1, y2 - c, x2, y2},
                     {2, x2 - 0.054f, y2 - 0.072f, x2 - 0.006f, y2 - 0.008f},
                     {3, x2 - 0.114f, y2 - 0.072f, x2 - 0.066f, y2 - 0.008f},
                     {32, x1 - 0.02f, y1 + 0.02f, x1 + 0.02f, y2 - c},
                     {33, x2 - 0.02f, y1 + 0.02f, x2 + 0.02f, y2 - c},
                     {34, x1 + 0.02f, y1 - 0.02f, x2, y1 + 0.02f},
                     {35, x1 + 0.02f, y2 - 0.02f, x2, y2 + 0.02f},
                     {30, x1 - 0.02f, y1 - 0.02f, x1 + 0.02f, y1 + 0.02f},
                     {31, x2 - 0.02f, y1 - 0.02f, x2 + 0.02f, y1 + 0.02f},
                     {28, x1 - 0.02f, y2 - 0.02f, x1 + 0.02f, y2 + 0.02f},
                     {29, x2 - 0.02f, y2 - 0.02f, x2 + 0.02f, y2 + 0.02f}});
    // The size comes from the corners: width 0.5 - (-0.5) = 1.0 and height 0.6 - (-0.4) = 1.0.
    EXPECT_EQ(w.framed, 1);
    EXPECT_EQ(w.child_count, 0);
    EXPECT_FLOAT_EQ(w.width, 1.0f);
    EXPECT_FLOAT_EQ(w.height, 1.0f);

    w.create(x1, y1, x2, y2, style_text_view, true);
    // Text view: text area right of a 0.06 scroll column and above a 0.08 bottom strip, with
    // tracks, a corner piece, end buttons and a thumb on each scroll axis.
    expect_rects(w, {{10, x1, y1 + c, x2 - 0.06f, y2},
                     {14, x1, y1, x2 - 0.06f, y1 + c},
                     {14, x2 - 0.06f, y1 + c, x2, y2},
                     {37, x2 - 0.06f, y1, x2, y1 + c},
                     {5, x2 - 0.054f, y1 + 0.088f, x2 - 0.006f, y1 + 0.168f},
                     {4, x2 - 0.054f, y2 - 0.088f, x2 - 0.006f, y2 - 0.008f},
                     {13, x2 - 0.054f, y1 + 0.176f, x2 - 0.006f, y1 + 0.256f},
                     {6, x1 + 0.006f, y1 + 0.008f, x1 + 0.066f, y1 + 0.072f},
                     {7, x2 - 0.126f, y1 + 0.008f, x2 - 0.066f, y1 + 0.072f},
                     {12, x1 + 0.072f, y1 + 0.008f, x1 + 0.132f, y1 + 0.072f}});
    // Thumb travel is the height minus 0.352, here 0.648; a position equal to the range puts it at
    // the top.
    EXPECT_FLOAT_EQ(w.rects[6]->range, 1.0f - 0.352f);
    EXPECT_FLOAT_EQ(w.rects[6]->position_y, w.rects[6]->range);  // at the top
    EXPECT_FLOAT_EQ(w.rects[6]->position_2, w.rects[6]->range);
    // Horizontal travel is the width minus 0.264, here 0.736.
    EXPECT_FLOAT_EQ(w.rects[9]->range, 1.0f - 0.264f);

    w.create(x1, y1, x2, y2, style_list, true);
    expect_rects(w, {{15, x1, y1, x2 - 0.06f, y2},
                     {14, x2 - 0.06f, y1, x2, y2},
                     {5, x2 - 0.054f, y1 + 0.008f, x2 - 0.006f, y1 + 0.088f},
                     {4, x2 - 0.054f, y2 - 0.088f, x2 - 0.006f, y2 - 0.008f},
                     {13, x2 - 0.054f, y1 + 0.096f, x2 - 0.006f, y1 + 0.176f}});
    // 0.08 more travel than the text view (0.352 - 0.272), because a list has no bottom strip.
    EXPECT_FLOAT_EQ(w.rects[4]->range, 1.0f - 0.272f);

    w.create(x1, y1, x2, y2, style_drop_down, true);
    // Drop-down: a left-aligned field plus a button in the top-right corner.
    expect_rects(w, {{21, x1, y1, x2 - 0.06f, y2}, {5, x2 - 0.054f, y2 - c, x2, y2}});
    EXPECT_TRUE(w.rects[0]->flag(flag_text_left));
    ASSERT_EQ(w.child_count, 1);
    EXPECT_EQ(w.children[0]->style, style_list);
    EXPECT_EQ(w.children[0]->visible, 0);
    EXPECT_EQ(w.children[0]->parent, &w);
    // The hidden list hangs under the window, from 0.008 below y1 to 0.36 below it, with the same
    // layout as a list of that height.
    expect_rects(*w.children[0], {{15, x1, y1 - 0.36f, x2 - 0.06f, y1 - 0.008f},
                                  {14, x2 - 0.06f, y1 - 0.36f, x2, y1 - 0.008f},
                                  {5, x2 - 0.054f, y1 - 0.352f, x2 - 0.006f, y1 - 0.272f},
                                  {4, x2 - 0.054f, y1 - 0.096f, x2 - 0.006f, y1 - 0.016f},
                                  {13, x2 - 0.054f, y1 - 0.264f, x2 - 0.006f, y1 - 0.184f}});

    w.create(x1, y1, x2, y2, style_horizontal_slider, true);
    // The first track runs from x1 to x1 and so has zero width; the thumb starts at the left end.
    expect_rects(w, {{14, x1, y2 - 0.048f, x1, y2 - 0.032f},
                     {14, x1 + 0.06f, y2 - 0.048f, x2, y2 - 0.032f},
                     {12, x1, y2 - 0.072f, x1 + 0.06f, y2 - 0.008f}});
    EXPECT_FLOAT_EQ(w.rects[2]->range, 0.94f);
    // value_factor maps the 0.94 travel (width minus the 0.06 thumb) onto 0..255.
    EXPECT_FLOAT_EQ(w.rects[2]->value_factor, 255.0f / 0.94f);

    w.create(x1, y1, x2, y2, style_vertical_slider, true);
    // Vertical slider: thin tracks near the right edge and a 0.08-high thumb at the bottom, so the
    // travel is 1 - 0.08.
    expect_rects(w, {{14, x2 - 0.036f, y1, x2 - 0.024f, y1},
                     {14, x2 - 0.036f, y1 + c, x2 - 0.024f, y2},
                     {13, x2 - 0.054f, y1, x2 - 0.006f, y1 + c}});
    EXPECT_FLOAT_EQ(w.rects[2]->range, 1.0f - c);

    w.create(x1, y1, x2, y2, style_menu_bar, true);
    expect_rects(w, {{18, x1, y1, x2, y2}, {37, x1, y2 - c, x2, y2}});
    // The menu bar's body takes no clicks, and its top strip is neither shown nor framed.
    EXPECT_FALSE(w.rects[0]->flag(flag_clickable));
    EXPECT_FALSE(w.rects[1]->flag(flag_shown));
    EXPECT_FALSE(w.rects[1]->flag(flag_framed));
    EXPECT_EQ(w.framed, 1);

    w.create(x1, y1, x2, y2, style_pull_down, true);
    // Pull-down: both rects cover the whole window; the first is bevelled but not filled.
    expect_rects(w, {{37, x1, y1, x2, y2}, {18, x1, y1, x2, y2}});
    EXPECT_FALSE(w.rects[0]->flag(flag_filled));
    EXPECT_TRUE(w.rects[0]->flag(flag_bevelled));

    // framed is cleared first, to show that create sets it to 1 again for this style.
    w.framed = 0;
    w.create(x1, y1, x2, y2, style_one_screen, true);
    expect_rects(w, {{0, x1, y1, x2, y2}});
    EXPECT_FALSE(w.rects[0]->flag(flag_framed));
    EXPECT_EQ(w.framed, 1);
}

// Styles 6 and 7 are the sliders with red and green tracks that read 4 and
// 5 afterwards; build false or style 11 leave the window empty but sized;
// a short travel hides the thumb; create clears the numbers.
TEST(WindowTypes, CreateEdgeCases) {
    gui_window w;
    // Coloured slider styles are stored as the plain slider style, with a red first track and a
    // green second one.
    w.create(0, 0, 0.5f, 0.1f, style_horizontal_slider_coloured, true);
    EXPECT_EQ(w.style, style_horizontal_slider);
    EXPECT_EQ(w.rects[0]->face.r, 255);
    EXPECT_EQ(w.rects[0]->face.g, 0);
    EXPECT_EQ(w.rects[1]->face.g, 255);
    EXPECT_EQ(w.rects[1]->face.r, 0);
    w.create(0, 0, 0.1f, 0.5f, style_vertical_slider_coloured, true);
    EXPECT_EQ(w.style, style_vertical_slider);
    EXPECT_EQ(w.rects[0]->face.r, 255);

    // Non-zero values set here show that create resets them even when it builds nothing.
    w.clicked_rect_number = 3;
    w.hovered_child_number = 2;
    w.fade_counter = 1.5f;
    // With build false no rects are made, but the size is still taken: 0.3 - (-0.2) = 0.5 wide,
    // 0.2 - (-0.1) = 0.3 high.
    w.create(-0.2f, -0.1f, 0.3f, 0.2f, style_dialog, false);
    EXPECT_EQ(w.rect_count, 0);
    EXPECT_EQ(w.style, style_dialog);
    EXPECT_FLOAT_EQ(w.width, 0.5f);
    EXPECT_FLOAT_EQ(w.height, 0.3f);
    EXPECT_EQ(w.clicked_rect_number, 0);
    EXPECT_EQ(w.hovered_child_number, 0);
    EXPECT_EQ(w.fade_counter, 0.0f);
    // style_none builds nothing even with build true.
    w.create(0, 0, 1, 1, style_none, true);
    EXPECT_EQ(w.rect_count, 0);
    EXPECT_EQ(w.style, style_none);

    // A list 0.28 high leaves a travel of 0.008: no thumb.
    w.create(0, 0, 0.5f, 0.28f, style_list, true);
    // 0.28 - 0.272 leaves 0.008 of travel, and the thumb is hidden; at 0.3 high the travel is
    // 0.028 and the thumb is shown.
    EXPECT_FALSE(w.find_rect_by_kind(kind_vertical_thumb)->flag(flag_shown));
    w.create(0, 0, 0.5f, 0.3f, style_list, true);
    EXPECT_TRUE(w.find_rect_by_kind(kind_vertical_thumb)->flag(flag_shown));

    // The fade slider of a dialog shows the window's alpha, at least 63.
    w.has_fade_slider = 1;
    // An alpha below 63 is shown on the fade slider as 63; value_factor times position gives the
    // slider value back.
    w.alpha = 20;
    w.create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    ASSERT_EQ(w.child_count, 1);
    const gui_rect* t = w.children[0]->find_rect_by_kind(kind_horizontal_thumb);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->value_factor * t->position_x, 63.0f, 1e-3f);
}

// The kind table: presets with their derived colours, buffers and flags.
TEST(WindowTypes, KindsApplyPresetsBuffersAndFlags) {
    gui_rect r;
    EXPECT_EQ(r.kind, kind_plain);
    // Defaults for all gui_flag_count flags, in flag order.
    const uint8_t defaults[gui_flag_count] = {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < gui_flag_count; ++i)
        EXPECT_EQ(r.flags[i], defaults[i]) << "flag " << i + 1;

    struct row {
        int32_t kind;
        int face_r, face_g, face_b, face_a;
        uint32_t buffer;
    };
    // Per kind: preset face colour and text buffer size. Only kinds 10 (16384) and 24 (1024)
    // differ from 128 or 0.
    const row rows[] = {
        {0, 225, 245, 255, 235, 0},   {1, 50, 100, 150, 255, 128},   {2, 214, 211, 206, 255, 0},
        {8, 255, 255, 255, 255, 128}, {10, 255, 255, 255, 255, 16384}, {11, 127, 127, 127, 255, 128},
        {14, 225, 225, 225, 255, 0},  {22, 50, 100, 150, 255, 0},    {23, 255, 255, 255, 255, 128},
        {24, 255, 255, 255, 255, 1024}, {25, 255, 255, 255, 255, 0}, {36, 255, 255, 255, 255, 128},
        {37, 225, 225, 225, 255, 0},  {60, 225, 225, 225, 255, 0},
    };
    for (const row& e : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << e.kind);
        gui_rect k;
        k.set(0, 0, 0.2f, 0.1f, e.kind);
        EXPECT_EQ(k.face.r, e.face_r);
        EXPECT_EQ(k.face.g, e.face_g);
        EXPECT_EQ(k.face.b, e.face_b);
        EXPECT_EQ(k.face.a, e.face_a);
        EXPECT_EQ(k.text_capacity, e.buffer);
        // A buffer exists exactly when the capacity is non-zero, and it starts zero-filled.
        EXPECT_EQ(k.text != nullptr, e.buffer != 0);
        if (k.text)
            for (uint32_t i = 0; i < k.text_capacity; ++i)
                ASSERT_EQ(k.text[i], 0);
    }

    // Preset 1 (caption): highlight capped face + 50, shadow max(50/100/150,
    // 255 - face), white second text and the inverses.
    gui_rect cap;
    cap.set(0, 0, 1, 0.08f, kind_caption);
    // Caption face 50/100/150 plus 50 gives 100/150/200 with no capping needed.
    EXPECT_EQ(cap.highlight.r, 100);
    EXPECT_EQ(cap.highlight.g, 150);
    EXPECT_EQ(cap.highlight.b, 200);
    // Shadow: 255 - face gives 205/155/105, and the floor of 50/100/150 raises blue to 150.
    EXPECT_EQ(cap.shadow.r, 205);
    EXPECT_EQ(cap.shadow.g, 155);
    EXPECT_EQ(cap.shadow.b, 150);
    EXPECT_EQ(cap.text2_colour.r, 255);
    EXPECT_EQ(cap.text2_copy.r, 255);
    EXPECT_EQ(cap.text2_copy_inverse.r, 0);
    EXPECT_EQ(cap.text_copy_inverse.g, 255);
    EXPECT_TRUE(cap.flag(flag_bold));
    EXPECT_TRUE(cap.flag(flag_text_left));
    EXPECT_FALSE(cap.flag(flag_highlight));
    // Preset 0: highlight capped at 255.
    gui_rect bg;
    bg.set(0, 0, 1, 1, kind_background);
    // Background face 225/245/255: face + 50 is capped at 255; 255 - face (30, 10, 0) falls below
    // the floors 50 and 150.
    EXPECT_EQ(bg.highlight.g, 255);
    EXPECT_EQ(bg.highlight.r, 255);
    EXPECT_EQ(bg.shadow.r, 50);
    EXPECT_EQ(bg.shadow.b, 150);
    // Preset 7: fixed highlight and shadow.
    gui_rect knob;
    knob.set(0, 0, 0.1f, 0.1f, kind_picture_button);
    EXPECT_EQ(knob.highlight.r, 165);
    EXPECT_EQ(knob.shadow.b, 0);
    // Flags of a few kinds.
    gui_rect lbl, pic, entry;
    lbl.set(0, 0, 1, 1, kind_label);
    EXPECT_FALSE(lbl.flag(flag_clickable));
    pic.set(0, 0, 1, 1, kind_picture);
    EXPECT_FALSE(pic.flag(flag_filled));
    EXPECT_TRUE(pic.flag(flag_hover));
    entry.set(0, 0, 1, 1, kind_long_text);
    EXPECT_TRUE(entry.flag(flag_text_entry));
    // A marker keeps its midpoint; the text is cut to its buffer.
    gui_rect m;
    m.set(0.1f, 0.2f, 0.5f, 0.4f, kind_marker);
    // Marker (0.1,0.2)-(0.5,0.4): the position is half the width (0.4 / 2) and half the height
    // (0.2 / 2).
    EXPECT_FLOAT_EQ(m.position_x, 0.2f);
    EXPECT_FLOAT_EQ(m.position_y, 0.1f);
    std::string long_text(300, 'a');
    cap.set_text(long_text.c_str());
    // A 128-byte buffer keeps 127 characters and the terminator.
    EXPECT_EQ(std::strlen(cap.text), 127u);
}

// The 65th rect and child grow the arrays by 64 and keep every pointer;
// finders on an empty window yield nothing.
TEST(WindowTypes, ArraysGrowAndFindersWork) {
    gui_window w;
    // An empty window: every finder returns null, and no clicked text matches, not even an empty
    // string.
    EXPECT_EQ(w.find_rect_by_kind(0), nullptr);
    EXPECT_EQ(w.find_rect_by_kind_from_end(37), nullptr);
    EXPECT_EQ(w.last_rect(), nullptr);
    EXPECT_EQ(w.last_window(), nullptr);
    EXPECT_EQ(w.find_window_by_style(11), nullptr);
    EXPECT_EQ(w.clicked_rect(), nullptr);
    EXPECT_EQ(w.clicked_window(), nullptr);
    EXPECT_FALSE(w.clicked_text_is(""));
    w.remove_last_rect();  // nothing
    EXPECT_EQ(w.rect_count, 0);

    std::vector<gui_rect*> rects;
    std::vector<gui_window*> kids;
    // 65 additions pass the first 64 slots; the test then checks that earlier pointers still
    // compare equal.
    for (int i = 0; i < 65; ++i) {
        rects.push_back(w.add_rect());
        kids.push_back(w.add_window());
        EXPECT_EQ(w.last_rect(), rects.back());
        EXPECT_EQ(w.last_window(), kids.back());
    }
    EXPECT_EQ(w.rect_capacity, 128);
    EXPECT_EQ(w.child_capacity, 128);
    for (int i = 0; i < 65; ++i) {
        EXPECT_EQ(w.rects[i], rects[i]);
        EXPECT_EQ(w.children[i], kids[i]);
        EXPECT_EQ(kids[i]->parent, &w);
    }

    rects[3]->set(0, 0, 1, 1, kind_push_button);
    rects[3]->set_text("OK");
    rects[9]->set(0, 0, 1, 1, kind_push_button);
    kids[2]->style = style_list;
    kids[7]->style = style_list;
    // The forward finder returns the first match; the from-end finder and find_window_by_style
    // both return the later match.
    EXPECT_EQ(w.find_rect_by_kind(kind_push_button), rects[3]);
    EXPECT_EQ(w.find_rect_by_kind_from_end(kind_push_button), rects[9]);
    EXPECT_EQ(w.find_window_by_style(style_list), kids[7]);
    // clicked_rect_number counts from 1, so 4 is rects[3]; the match is case-sensitive.
    w.clicked_rect_number = 4;
    EXPECT_TRUE(w.clicked_text_is("OK"));
    EXPECT_FALSE(w.clicked_text_is("ok"));
    // 6 is rects[5], a rect with no text buffer, so even "" does not match.
    w.clicked_rect_number = 6;  // a plain area has no text
    EXPECT_FALSE(w.clicked_text_is(""));
    // 10 is rects[9], a push button whose buffer holds an empty string.
    w.clicked_rect_number = 10;  // an empty text
    EXPECT_TRUE(w.clicked_text_is(""));
    // A number past child_count (65) gives null.
    w.clicked_child_number = 66;
    EXPECT_EQ(w.clicked_window(), nullptr);

    w.remove_last_rect();
    EXPECT_EQ(w.rect_count, 64);
    EXPECT_EQ(w.last_rect(), rects[63]);

    // clear empties both arrays but keeps the grown capacity.
    w.clear();
    EXPECT_EQ(w.rect_count, 0);
    EXPECT_EQ(w.child_count, 0);
    EXPECT_EQ(w.rect_capacity, 128);
}

// Captions, inactive windows and the own transform.
TEST(WindowTypes, CaptionInactiveAndTransform) {
    gui_window w;
    // A window with no caption rect ignores set_caption.
    w.set_caption("nothing");  // no caption: nothing happens
    w.create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    w.set_caption("Sound");
    EXPECT_STREQ(w.find_rect_by_kind(kind_caption)->text, "Sound");
    // set_inactive swaps the caption for an inactive caption that keeps its text, and hides the
    // caption buttons and all eight handles.
    w.set_inactive();
    EXPECT_EQ(w.find_rect_by_kind(kind_caption), nullptr);
    EXPECT_STREQ(w.find_rect_by_kind(kind_inactive_caption)->text, "Sound");
    for (int k : {2, 3, 28, 29, 30, 31, 32, 33, 34, 35})
        EXPECT_FALSE(w.find_rect_by_kind(k)->flag(flag_shown)) << k;
    EXPECT_TRUE(w.find_rect_by_kind(kind_background)->flag(flag_shown));

    gui_window t;
    t.create(0, 0, 1, 1, style_none, false);
    // set_caption also writes into a caption-text rect.
    t.add_rect()->set(0, 0, 1, 0.1f, kind_caption_text);
    t.set_caption("Text");
    EXPECT_STREQ(t.rects[0]->text, "Text");

    // transform_set is cleared first, to show that the setters raise it. Offset goes to m[3][0..1]
    // and scale to the diagonal.
    t.transform_set = 0;
    t.set_offset(0.25f, -0.5f);
    t.set_scale(2.0f, 3.0f);
    EXPECT_EQ(t.transform_set, 1);
    EXPECT_FLOAT_EQ(t.own.m[3][0], 0.25f);
    EXPECT_FLOAT_EQ(t.own.m[3][1], -0.5f);
    EXPECT_FLOAT_EQ(t.own.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(t.own.m[1][1], 3.0f);
}
