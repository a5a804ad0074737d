#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The trial's stand-in: this test program run again by run_self on this one
// test, which then does what PROCESS_TEST_CHILD says and ends. Run alone it
// does nothing.
TEST(ProcessChild, DISABLED_DoesWhatItIsTold) {
    const char* what = std::getenv("PROCESS_TEST_CHILD");
    if (!what)
        return;
    const auto say = [](const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); };
    if (std::strcmp(what, "damaged words") == 0) {
        // What a loader may say of a damaged file: control characters,
        // bytes that are no UTF-8, and letters of a path that are.
        say("a first line\nundefined symbol: _ZN7Q\x01\x1b[0m\xCC\xFFW \xC3\xA9t\xC3\xA9 \xE2\x9C\x93 \xE0\x80\x80 \xC3 end\n");
        ::_exit(3);
    }
    if (std::strcmp(what, "killed") == 0) {
        say("going\n");
        ::kill(::getpid(), SIGKILL);
    }
    if (std::strcmp(what, "waits") == 0)
        for (;;)
            ::pause();
    ::_exit(0);
}

bool stop_now() { return true; }

// How a trial run ends, as run_self tells it, with the last line of its
// standard error kept to what a log may hold.
TEST(Process, RunSelfTellsHowTheTrialEnded) {
    struct row {
        const char* child;
        uint32_t bound_ms;
        bool (*stop)();
        plat::child_end::kind_t kind;
        int code;
        const char* last_line;
    } rows[] = {
        {"passes", 60000, nullptr, plat::child_end::passed, 0, ""},
        {"damaged words", 60000, nullptr, plat::child_end::failed, 3,
         "undefined symbol: _ZN7Q?\?[0m??W \xC3\xA9t\xC3\xA9 \xE2\x9C\x93 ??? ? end"},
        {"killed", 60000, nullptr, plat::child_end::killed_by_signal, SIGKILL, "going"},
        {"waits", 300, nullptr, plat::child_end::timed_out, 0, ""},
        {"waits", 60000, stop_now, plat::child_end::stopped, 0, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.child);
        ::setenv("PROCESS_TEST_CHILD", r.child, 1);
        const plat::child_end end = plat::run_self(
            {"--gtest_filter=ProcessChild.DISABLED_DoesWhatItIsTold", "--gtest_also_run_disabled_tests"},
            r.bound_ms, r.stop);
        ::unsetenv("PROCESS_TEST_CHILD");
        EXPECT_EQ(end.kind, r.kind) << plat::describe(end);
        EXPECT_EQ(end.code, r.code);
        if (r.kind != plat::child_end::passed) {
            EXPECT_EQ(end.last_line, r.last_line);
        }
    }
}

}  // namespace
