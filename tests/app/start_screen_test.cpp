#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "graphics/d3d_app.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "tests/support/program.h"

// A start-screen frame clears the view to the start screen colour and
// presents it.
TEST(StartScreen, FrameShowsTheStartScreenColour) {
    // The window at the size start-up creates it.
    std::string failures;
    ASSERT_TRUE(program_test::open_window("start", main_window_width, main_window_height, failures)) << failures;
    app_minimized = false;
    start_screen_up = true;
    frame_sleep_ms = 0;
    // Paint something else first so that the frame's clear is what we see.
    plat::gl_clear(plat::clear_target, 0xFF000000, 1.0f, 0);
    uint64_t before = frames_presented.load();
    run_frame();
    EXPECT_EQ(frames_presented.load(), before + 1);
    // The frame is read back before another clear; with the offscreen
    // driver the presented image stays in the drawable.
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    plat::gl_drawable_size(w, h);
    ASSERT_TRUE(plat::gl_read_pixels(0, 0, w, h, px));
    size_t matching = 0;
    for (uint32_t p : px)
        matching += (p & 0x00FFFFFF) == (start_screen_color & 0x00FFFFFF);
    EXPECT_EQ(matching, px.size());
    program_test::close_program();
    plat::video_shutdown();
}
