// Starts that meet trouble outside the program, through the built program
// as a user starts it: no display at all.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <string>

#include "tests/support/built_program.h"
#include "tests/support/temp_dir.h"

namespace {

using built_program::ending;
using built_program::wait_for_end;
using testing_support::temp_dir;

// No display at all (no X display, no Wayland display, the video driver
// left to SDL's choice or x11 asked for): the program says so on standard
// error and in its log and ends with a status that is not 0, and not by
// an abort.
TEST(StartTroubles, WithoutADisplayTheProgramSaysSoAndEnds) {
    for (const char* driver : {static_cast<const char*>(nullptr), "x11"}) {
        SCOPED_TRACE(driver ? driver : "SDL's choice");
        temp_dir d, output;
        // A start that ends before it began: a short bound.
        const int status = wait_for_end(built_program::start(
            d, true, true,
            [driver] {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("QT_QPA_PLATFORM");
                if (driver)
                    setenv("SDL_VIDEODRIVER", driver, 1);
                else
                    unsetenv("SDL_VIDEODRIVER");
            },
            &output),
            std::chrono::seconds(120));
        ASSERT_TRUE(WIFEXITED(status)) << ending(status) << "\n" << output.read("stderr.txt");
        EXPECT_NE(WEXITSTATUS(status), 0);
        const std::string said = "qx cannot start: no display could be opened";
        EXPECT_NE(output.read("stderr.txt").find(said), std::string::npos) << output.read("stderr.txt");
        EXPECT_NE(d.read("Logfile.txt").find(said), std::string::npos) << d.read("Logfile.txt");
        EXPECT_FALSE(d.exists("qx.ini"));
    }
}

}  // namespace
