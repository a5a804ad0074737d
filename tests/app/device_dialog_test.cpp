// The device settings dialog's choice of the screen mode it shows first:
// the desktop's on a first start, the stored one where the list has it.
#include <gtest/gtest.h>

#include <vector>

#include "app/device_dialog.h"

namespace {

TEST(DeviceDialog, TheModeShownFirst) {
    const std::vector<screen_mode> modes = {
        {800, 600, 60, format_r5g6b5},     {1024, 768, 60, format_r5g6b5}, {800, 600, 60, format_x8r8g8b8},
        {1024, 768, 60, format_x8r8g8b8}, {1024, 768, 75, format_x8r8g8b8},
    };
    const screen_mode desktop{1024, 768, 60, format_x8r8g8b8};
    struct row {
        const char* what;
        screen_mode stored;
        int want;
    } rows[] = {
        {"stored and listed", {800, 600, 60, format_r5g6b5}, 0},
        {"stored 75 Hz", {1024, 768, 75, format_x8r8g8b8}, 4},
        {"a window's size, not a mode", {813, 547, 0, format_x8r8g8b8}, 3},
        {"listed size at another rate", {800, 600, 85, format_x8r8g8b8}, 3},
    };
    for (const row& r : rows)
        EXPECT_EQ(select_stored_mode(modes, r.stored, desktop), r.want) << r.what;
    EXPECT_EQ(select_desktop_mode(modes, desktop), 3);
    EXPECT_EQ(select_stored_mode({}, desktop, desktop), -1);
}

}  // namespace
