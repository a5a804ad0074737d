#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
