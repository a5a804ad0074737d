#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/gui.h"

// The start-up panel's message holds at most 119 characters, formatted
// printf-style, shown with the panel open or not.
TEST(StartupPanel, MessagesAreFormattedAndBounded) {
    open_startup_panel();
    show_startup_message("Loading %s (%d of %d)", "Demo", 2, 5);
    EXPECT_STREQ(startup_panel_text(), "Loading Demo (2 of 5)");
    const std::string long_text(300, 'x');
    show_startup_message("%s", long_text.c_str());
    EXPECT_EQ(std::strlen(startup_panel_text()), 119u);
    close_startup_panel();
    show_startup_message("after %d", 1);
    EXPECT_STREQ(startup_panel_text(), "after 1");
}

namespace {
uint32_t at(const std::vector<uint32_t>& p, int x, int y) {
    return p[static_cast<size_t>(y) * startup_panel_width + static_cast<size_t>(x)];
}
int luma(uint32_t c) { return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3; }
}  // namespace

// The panel's picture: the sea-coloured gradient (its stops at the top, at
// six tenths and at the bottom), the program's name in white centred in its
// box, the white strip with the message in black at its top left, and a
// message too long for the strip cut at its right edge.
TEST(StartupPanel, PictureOfTheNameTheGradientAndTheStrip) {
    std::vector<uint32_t> p;
    draw_startup_panel("Indexing Boats", p);
    ASSERT_EQ(p.size(), static_cast<size_t>(startup_panel_width * startup_panel_height));
    EXPECT_EQ(at(p, 0, 0), 0xFF205090u);
    EXPECT_EQ(at(p, 255, 191), 0xFF60A0D0u);  // at the middle stop
    EXPECT_EQ(at(p, 128, 319), 0xFF103060u);
    for (uint32_t c : p)
        EXPECT_EQ(c >> 24, 0xFFu);

    // The name: white ink between rows 40 and 100, spread evenly about the
    // middle column, none in the corners of its box.
    int left = startup_panel_width, right = -1, white = 0;
    for (int y = 40; y < 100; ++y)
        for (int x = 0; x < startup_panel_width; ++x)
            if (at(p, x, y) == 0xFFFFFFFFu) {
                ++white;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(white, 300);
    EXPECT_GT(right - left, 100);
    EXPECT_LE(std::abs((left + right) / 2 - startup_panel_width / 2), 2);
    EXPECT_NE(at(p, 5, 45), 0xFFFFFFFFu);

    // The strip: white, dark ink in its first twelve rows from its left
    // edge, the rest of it and the picture around it untouched.
    int ink_left = startup_panel_width, ink_right = -1, ink_bottom = -1;
    for (int y = 152; y < 176; ++y)
        for (int x = 20; x < 230; ++x)
            if (luma(at(p, x, y)) < 100) {
                ink_left = std::min(ink_left, x);
                ink_right = std::max(ink_right, x);
                ink_bottom = std::max(ink_bottom, y);
            }
    EXPECT_LE(ink_left, 23);
    EXPECT_GT(ink_right, 80);
    EXPECT_LT(ink_right, 200);
    EXPECT_LT(ink_bottom, 168);
    EXPECT_EQ(at(p, 228, 174), 0xFFFFFFFFu);
    EXPECT_NE(at(p, 19, 160), 0xFFFFFFFFu);
    EXPECT_NE(at(p, 230, 160), 0xFFFFFFFFu);

    // A long message ends at the strip's edge; the picture beside it is as
    // without a message.
    std::vector<uint32_t> empty, full;
    draw_startup_panel("", empty);
    draw_startup_panel(std::string(119, 'W').c_str(), full);
    bool inked_edge = false;
    for (int y = 152; y < 176; ++y) {
        inked_edge = inked_edge || luma(at(full, 229, y)) < 128;
        for (int x = 230; x < startup_panel_width; ++x)
            ASSERT_EQ(at(full, x, y), at(empty, x, y)) << x << "," << y;
    }
    EXPECT_TRUE(inked_edge);
    for (int y = 152; y < 176; ++y)
        for (int x = 20; x < 230; ++x)
            ASSERT_EQ(at(empty, x, y), 0xFFFFFFFFu);
}
