// The reference card of keys and controls (resource 109) and its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/key_table.h"
#include "core/resources.h"
#include "windows/input_dialogs.h"
#include "tests/gui/gui_frame.h"

using namespace gui_test;

namespace {

std::string card() {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!find_resource("TEXT", resource_keys_card, &data, &size))
        return "";
    return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
}

struct card_section {
    std::string title;
    std::vector<std::pair<std::string, std::string>> rows;
};
// The card's rows as name and key, by section, as the key table holds them.
std::vector<card_section> table_card() {
    std::vector<card_section> out;
    for (size_t s = 0; s < static_cast<size_t>(key_section::count); ++s) {
        card_section sec{key_section_title(static_cast<key_section>(s)), {}};
        for (size_t i = 0; i < key_binding_count; ++i)
            if (static_cast<size_t>(key_bindings[i].section) == s)
                sec.rows.emplace_back(key_bindings[i].name, key_label(key_bindings[i]));
        out.push_back(sec);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

}  // namespace

TEST(KeysCard, HoldsEveryRowInItsSectionWithCrLfLineEnds) {
    const std::string text = card();
    ASSERT_FALSE(text.empty());
    EXPECT_LT(text.size() + 1, static_cast<size_t>(gui_text_area));
    EXPECT_GT(text.size(), 2000u);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
        if (text[i] == '\r')
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << i;
    }
    const std::vector<std::string> lines = lines_of(text);
    size_t at = 0;
    size_t key_column = 0;
    const std::vector<card_section> expected_card = table_card();
    ASSERT_EQ(expected_card.size(), 8u);
    for (size_t s = 0; s < expected_card.size(); ++s) {
        const card_section& sec = expected_card[s];
        if (s > 0) {
            // Two blank lines before the next section.
            ASSERT_LT(at + 1, lines.size());
            EXPECT_EQ(lines[at], "");
            EXPECT_EQ(lines[at + 1], "");
            at += 2;
        }
        ASSERT_LT(at + 2, lines.size());
        EXPECT_EQ(lines[at], sec.title);
        EXPECT_EQ(lines[at + 1], std::string(27, '-'));
        EXPECT_EQ(lines[at + 2], "");
        at += 3;
        for (const auto& [name, key] : sec.rows) {
            // Blank lines may group the rows.
            while (at < lines.size() && lines[at].empty() && at + 1 < lines.size() && !lines[at + 1].empty() &&
                   lines[at + 1].rfind(std::string(name), 0) == 0)
                ++at;
            ASSERT_LT(at, lines.size()) << name;
            const std::string& line = lines[at++];
            ASSERT_EQ(line.rfind(std::string(name), 0), 0u) << sec.title << ": " << line;
            const size_t k = line.find_first_not_of(' ', name.size());
            ASSERT_NE(k, std::string::npos) << line;
            EXPECT_GT(k, name.size()) << line;
            EXPECT_EQ(line.substr(k), key) << line;
            // The keys stand in one column.
            if (key_column == 0)
                key_column = k;
            EXPECT_EQ(k, key_column) << line;
        }
    }
    EXPECT_EQ(at, lines.size());
}

// Every key row of the table is the one its key finds with each state of
// Shift and Ctrl the row takes, and no key with one state of the modifiers
// is taken by two rows (of one handler or of two): the card shows one
// meaning a key.
TEST(KeyTable, EachKeyFindsItsOwnRowAndNoKeyMeansTwoThings) {
    for (size_t i = 0; i < key_binding_count; ++i) {
        const key_binding& b = key_bindings[i];
        if (b.key == 0) {
            EXPECT_NE(b.mouse_text, nullptr) << b.name;
            continue;
        }
        EXPECT_FALSE(key_name(b.key).empty()) << b.name;
        for (int state = 0; state < 4; ++state) {
            const bool shift = (state & 1) != 0, ctrl = (state & 2) != 0;
            if (!key_modifier_matches(b.modifier, shift, ctrl))
                continue;
            if (b.handler != key_handler::window)
                EXPECT_EQ(find_key_command(b.handler, b.key, shift, ctrl), b.command)
                    << b.name << " " << key_label(b) << " shift " << shift << " ctrl " << ctrl;
            for (size_t j = i + 1; j < key_binding_count; ++j)
                EXPECT_FALSE(key_bindings[j].key == b.key &&
                             key_modifier_matches(key_bindings[j].modifier, shift, ctrl))
                    << b.name << " and " << key_bindings[j].name << " both on " << key_label(b);
        }
    }
    // A key no row names does nothing.
    EXPECT_EQ(find_key_command(key_handler::scene, 'V', false, false), key_command::none);
    EXPECT_EQ(find_key_command(key_handler::boat, 0, false, false), key_command::none);
}

namespace {

int keys_messages[16];
// The keys window's handler, counting what it is sent.
int32_t counted_keys(gui_window* w, int32_t m) {
    if (m >= 0 && m < 16)
        ++keys_messages[m];
    return keys_dialog(w, m);
}

struct KeysWindow : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(1024, 768)); }
    static void TearDownTestSuite() {
        gui_root.clear();
        close_gui_device();
    }
    void SetUp() override {
        std::fill(std::begin(keys_messages), std::end(keys_messages), 0);
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.create(-gui_scale_x, -gui_scale_y, gui_scale_x, gui_scale_y, style_menu_bar, false);
        gui_root.visible = 1;
        gui_root.framed = 1;
        gui_root.alpha = 255;
    }
    static frame_pixels frame() {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        return read_frame();
    }
};

// The text lines of a pixel box: rows holding a pixel unlike the box's
// commonest colour, grouped; per line the x where the keys column starts
// (after a gap of at least min_gap pixels), or -1.
struct text_line {
    int top, bottom, key_x;
};
std::vector<text_line> text_lines(const frame_pixels& f, int x1, int y1, int x2, int y2, int min_gap) {
    std::map<uint32_t, int> counts;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            ++counts[f.at(x, y) & 0xFFFFFF];
    uint32_t bg = 0;
    int best = -1;
    for (const auto& [c, n] : counts)
        if (n > best) {
            best = n;
            bg = c;
        }
    auto ink = [&](int x, int y) { return !near_colour(f.at(x, y), bg, 60); };
    std::vector<text_line> out;
    for (int y = y1; y < y2;) {
        bool any = false;
        for (int x = x1; x < x2 && !any; ++x)
            any = ink(x, y);
        if (!any) {
            ++y;
            continue;
        }
        text_line l{y, y, -1};
        while (l.bottom + 1 < y2) {
            bool more = false;
            for (int x = x1; x < x2 && !more; ++x)
                more = ink(x, l.bottom + 1);
            if (!more)
                break;
            ++l.bottom;
        }
        // Columns with ink on this line.
        std::vector<bool> col(static_cast<size_t>(x2 - x1), false);
        for (int x = x1; x < x2; ++x)
            for (int yy = l.top; yy <= l.bottom; ++yy)
                if (ink(x, yy))
                    col[static_cast<size_t>(x - x1)] = true;
        int last_ink = -1;
        for (int x = 0; x < x2 - x1; ++x) {
            if (!col[static_cast<size_t>(x)])
                continue;
            if (last_ink >= 0 && x - last_ink > min_gap) {
                l.key_x = x + x1;
                break;
            }
            last_ink = x;
        }
        out.push_back(l);
        y = l.bottom + 1;
    }
    return out;
}

}  // namespace

TEST_F(KeysWindow, ShowsTheCardInTheFixedPitchFontAndASecondOpenKeepsItsPlace) {
    gui_root.open_dialog(counted_keys);
    gui_window* w = gui_root.last_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(keys_messages[msg_build], 1);
    EXPECT_EQ(w->style, style_dialog);
    gui_window* view = w->last_window();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->style, style_text_view);
    gui_rect* area = view->find_rect_by_kind_from_end(kind_text_area);
    ASSERT_TRUE(area && area->text);
    EXPECT_EQ(std::string(area->text), card());
    EXPECT_TRUE(area->flag(flag_second_font));
    EXPECT_GT(view->line_count, 40);

    // Drawn in the fixed-pitch font: the rows' keys start at the same pixel
    // column (within the glyphs' own offsets in their cells), and the same text in the plain font looks different.
    const float inset = 0.04f;
    const frame_pixels fixed = frame();
    const int x1 = fixed.gui_x(-1.46f + inset), x2 = fixed.gui_x(-0.14f - 0.1f);
    const int y1 = fixed.gui_y(1.16f - inset), y2 = fixed.gui_y(-1.16f + 0.1f);
    const std::vector<text_line> lines = text_lines(fixed, x1, y1, x2, y2, 20);
    ASSERT_GT(lines.size(), 20u);
    std::map<int, int> key_columns;
    for (const text_line& l : lines)
        if (l.key_x >= 0)
            ++key_columns[l.key_x];
    int rows_in_column = 0;
    for (const auto& [x, n] : key_columns)
        rows_in_column = std::max(rows_in_column, n + (key_columns.count(x + 1) ? key_columns.at(x + 1) : 0) +
                                                      (key_columns.count(x + 2) ? key_columns.at(x + 2) : 0));
    std::string found;
    for (const auto& [x, n] : key_columns)
        found += std::to_string(x) + ":" + std::to_string(n) + " ";
    EXPECT_GE(rows_in_column, 20) << "keys columns found: " << found;

    area->set_flag(flag_second_font, false);
    const frame_pixels plain = frame();
    area->set_flag(flag_second_font, true);
    int differing = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            differing += !near_colour(fixed.at(x, y), plain.at(x, y), 30);
    EXPECT_GT(differing, 500);

    // A second open shows the same window again: text and scroll kept.
    view->scroll_lines(10);
    const gui_rect* thumb = view->find_rect_by_kind(kind_vertical_thumb);
    ASSERT_NE(thumb, nullptr);
    const float scrolled = thumb->position_y;
    area->text[0] = 'X';
    const int32_t windows = gui_root.child_count;
    gui_root.open_dialog(counted_keys);
    EXPECT_EQ(gui_root.child_count, windows);
    EXPECT_EQ(keys_messages[msg_build], 1);
    EXPECT_EQ(keys_messages[msg_shown_again], 1);
    EXPECT_EQ(area->text[0], 'X');
    EXPECT_EQ(thumb->position_y, scrolled);
}
