/*
 * Checks the window procedure and the frame step through the program's shared globals. It covers
 * the maximise rule for two pairs of sizes, the lone-Alt system command that freezes and restores
 * time_scale, size messages that set app_minimized, and whether run_frame advances the tick clock
 * while minimised. Every test sets the globals it reads, because they are shared with the rest of
 * the test binary.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/app.h"
#include "core/clock.h"
#include "core/options.h"
#include "platform/window.h"

TEST(Spine, MaximiseRuleAt39And40Pixels) {
    // The first two numbers are compared with the last two. Against 1024x768, a 985x729 pair (39
    // short in each) still maximises, but 984 or 728 (40 short) does not. A pair larger than the
    // first, such as 1024x768 against 800x600, maximises.
    struct { int sw, sh, dw, dh; bool max; } table[] = {
        {1024, 768, 1024, 768, true}, {1024, 768, 985, 729, true}, {1024, 768, 984, 768, false},
        {1024, 768, 1024, 728, false}, {1024, 768, 640, 480, false}, {800, 600, 1024, 768, true},
    };
    for (auto& t : table)
        EXPECT_EQ(window_should_maximize(t.sw, t.sh, t.dw, t.dh), t.max) << t.dw << "x" << t.dh;
}

TEST(Spine, LoneAltTogglesFreezeAndRestoresOne) {
    messages_enabled = true;
    time_scale = 3.0f;
    // The lone-Alt command is answered with 0 and sets time_scale to 0, whatever the earlier scale
    // was.
    EXPECT_EQ(window_proc(nullptr, plat::wm::syscommand, plat::sc::keymenu, 0), 0);
    EXPECT_EQ(time_scale, 0.0f);
    EXPECT_STREQ(status_text, "Simulation is frozen !");
    window_proc(nullptr, plat::wm::syscommand, plat::sc::keymenu, 0);
    EXPECT_EQ(time_scale, 1.0f);  // not the earlier 3.0
    EXPECT_STREQ(status_text, "Simulation is restored !");
    // Messages before the loop starts are not taken.
    messages_enabled = false;
    // Without messages_enabled the same command leaves the scale at 1.0 instead of freezing it.
    window_proc(nullptr, plat::wm::syscommand, plat::sc::keymenu, 0);
    EXPECT_EQ(time_scale, 1.0f);
}

TEST(Spine, SizeMessagesFollowMinimising) {
    messages_enabled = true;
    app_minimized = false;
    window_proc(nullptr, plat::wm::size, plat::size_kind::minimized, 0);
    EXPECT_TRUE(app_minimized);
    // The restored message carries a 600x400 size packed with make_lparam.
    window_proc(nullptr, plat::wm::size, plat::size_kind::restored, plat::make_lparam(600, 400));
    EXPECT_FALSE(app_minimized);
    messages_enabled = false;
}

TEST(Spine, MinimisedSteppingFollowsRunWhenMinimized) {
    app_minimized = true;
    start_screen_up = false;
    time_scale = 1.0f;
    frame_sleep_ms = 0;
    // Off: no clock step.
    options.run_when_minimized = 0;
    // Setting last_tick_ms and tick_ms to the same value makes any clock step show up as a change
    // in tick_ms.
    last_tick_ms = tick_ms = 12345;
    run_frame();
    EXPECT_EQ(tick_ms, 12345u);
    // On: the clock (and with it the world) keeps stepping.
    options.run_when_minimized = 1;
    run_frame();
    EXPECT_NE(tick_ms, 12345u);
    // Never while the start screen is up.
    start_screen_up = true;
    last_tick_ms = tick_ms = 12345;
    run_frame();
    EXPECT_EQ(tick_ms, 12345u);
    // These shared flags are put back so that later tests do not run minimised or with a zero
    // frame sleep.
    app_minimized = false;
    start_screen_up = false;
    frame_sleep_ms = 10;
}
