// The sea costs the same from the first frame after Start as after a window
// has been opened and closed: the program's own loop from the start screen's
// start button, the sea's page faults (memory the system hands out anew
// while the sea is drawn) counted over frames before the radar window was
// ever opened and again after it was opened and closed. A drawing whose
// memory went back to the system after every frame showed thousands of page
// faults a frame until a window's large free happened to change how the
// allocator kept freed memory. In a child process so that the program's
// globals and the allocator start clean.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/radar_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "core/frame_stages.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/radar.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/start_screen.h"

namespace {

program_test::loop main_loop{program_test::on_quit::drop};

bool radar_shown() {
    for (int32_t i = 1; i <= gui_root.child_count; ++i)
        if (gui_window* w = gui_root.window_at(i); w && w->handler == radar_dialog && w->visible)
            return true;
    return false;
}

void sync_device() {
    if (d3d_device)
        d3d_device->finish();
}

// The page faults of the sea's drawing over n frames, each stage waiting for
// its drawing so that the rasteriser's work is counted with the stage that
// issued it.
int64_t sea_page_faults(uint64_t n) {
    frame_stage_sync = sync_device;
    frame_stages_on = true;
    frame_stages_reset();
    main_loop.run_frames(n);
    frame_stage_mark(stage_other);
    frame_stages_on = false;
    frame_stage_sync = nullptr;
    return frame_stage_page_faults[stage_render_sea];
}

void sea_before_and_after_a_window(std::string& failures) {
    if (!program_test::open_window("sea cost", 640, 480, failures))
        return;
    list_sceneries();
    list_boats();
    options.show_the_news = 0;
    frame_sleep_ms = 0;
    program_test::show_start_screen({register_boat_dialogs, install_radar_world});
    gui_events::pusher in;

    // The start screen, then its start button (button 5).
    main_loop.run_frames(3);
    CHECK(start_screen_up);
    in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    CHECK(main_loop.run_until([] { return !start_screen_up; }));
    main_loop.run_frames(5);  // the cruise's first frames drawn before the sea is measured
    CHECK(scene.initialized);
    CHECK(scene.own_boat != nullptr);
    CHECK(scene.sea.maximal_sea);

    constexpr uint64_t frames = 12;
    const int64_t before = sea_page_faults(frames);
    CHECK(scene.sea.last_tiles_drawn > 0);

    // R opens the radar window, R again closes it.
    CHECK(!radar_shown());
    in.press_key(SDL_SCANCODE_R);
    CHECK(main_loop.run_until([] { return radar_shown(); }));
    main_loop.run_frames(2);  // the window drawn over the sea
    in.press_key(SDL_SCANCODE_R);
    CHECK(main_loop.run_until([] { return !radar_shown(); }));
    const int64_t after = sea_page_faults(frames);

    // The same drawing takes no more memory anew than it does once a window
    // has come and gone (slack of a quarter megabyte a frame for the
    // driver's own growth; the fault cost thousands of pages a frame). The
    // address sanitizer's allocator stands in for the C library's, whose
    // way of keeping freed memory this is about, and recycles by its own
    // quarantine: there the counts say nothing of the program.
#if !defined(__SANITIZE_ADDRESS__)
    const int64_t slack = 64 * static_cast<int64_t>(frames);
    if (before > after + slack)
        failures += "the sea took " + std::to_string(before) + " page faults in " + std::to_string(frames) +
                    " frames before a window was opened, " + std::to_string(after) + " after\n";
#else
    (void)before;
    (void)after;
#endif

    program_test::close_program();
    plat::video_shutdown();
}

TEST(SeaDrawCost, SameBeforeAndAfterAWindowWasOpened) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"}, sea_before_and_after_a_window);
    EXPECT_EQ(failures, "");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the page faults are compared in builds without the address sanitizer";
#endif
}

}  // namespace
