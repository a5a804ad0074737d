// The start-up report the start-up benchmark reads: with QX_START_REPORT
// set the program times its start-up stages, prints them after the first
// start screen frame and quits cleanly by itself; sound and speech start
// after that frame.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/settings.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

using program_run::in_child;
using testing_support::temp_dir;

TEST(StartReport, ProgramQuitsAfterTheFirstStartScreenFrameWithItsStages) {
    temp_dir d;
    int rc = in_child([&] {
        // A settings file of a clean run: no first-start dialog.
        d.chdir_into();
        save_settings(settings_file_name);
        if (!std::freopen(d.file("report.txt").c_str(), "w", stdout))
            return 9;
        setenv("QX_START_REPORT", "1", 1);
        if (app_main({d.path()}) != 0)
            return 2;
        // The quit came right after the first frame.
        if (frames_presented.load() != 1)
            return 3;
        return 0;
    });
    ASSERT_EQ(rc, 0);
    const std::string report = d.read("report.txt");
    for (const char* stage : {"  video and start-up panel ", "  3D device ", "  gui (fonts, pictures) ",
                              "  first start screen frame ", "start screen "})
        EXPECT_NE(report.find(stage), std::string::npos) << stage << "\n" << report;
    EXPECT_NE(report.find(" ms after launch\n"), std::string::npos) << report;
    // A clean end: the settings were saved and the run's mark removed.
    EXPECT_TRUE(d.exists(settings_file_name));
    EXPECT_FALSE(d.exists(settings_run_marker(settings_file_name)));
    // Sound started after the first frame, before the quit was taken: the
    // standard sounds are missing from this folder.
    EXPECT_NE(d.read("Logfile.txt").find("Failed to load sounds\\thunder.wav"), std::string::npos);
}
