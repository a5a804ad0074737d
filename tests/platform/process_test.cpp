#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A process the trial's stand-in started: it lingers two minutes at most.
[[noreturn]] void linger() {
    for (int i = 0; i < 120; ++i)
        ::sleep(1);
    ::_exit(0);
}

// What the stand-in says of a process it started that lingers: "lingering
// <pid>", its last line.
void say_lingering(pid_t pid) {
    char line[40];
    const int n = std::snprintf(line, sizeof line, "lingering %d\n", static_cast<int>(pid));
    (void)!::write(STDERR_FILENO, line, static_cast<size_t>(n));
}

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
    // A process started in the trial's group that lingers, the trial ending
    // by itself or killed.
    if (std::strcmp(what, "a fork lingers") == 0 || std::strcmp(what, "a fork lingers, the trial killed") == 0) {
        const pid_t lingering = ::fork();
        if (lingering == 0)
            linger();
        say_lingering(lingering);
        if (std::strcmp(what, "a fork lingers, the trial killed") == 0)
            ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    // A daemon: a process that leaves the group and the session (setsid)
    // and starts one that lingers, then ends.
    if (std::strcmp(what, "a daemon lingers") == 0) {
        int told[2];
        if (::pipe(told) != 0)
            ::_exit(9);
        const pid_t first = ::fork();
        if (first == 0) {
            ::setsid();
            if (::fork() == 0) {
                say_lingering(::getpid());
                (void)!::write(told[1], "!", 1);
                linger();
            }
            char c = 0;
            (void)!::read(told[0], &c, 1);
            ::_exit(0);
        }
        ::waitpid(first, nullptr, 0);
        ::_exit(0);
    }
    ::_exit(0);
}

bool stop_now() { return true; }

// How a trial run ends, as run_self tells it, with the last line of its
// standard error kept to what a log may hold; and that nothing the trial
// started outlives it, whether it stayed in the trial's process group or
// left it as a daemon does, the trial ending by itself or killed (the
// process the stand-in names in its last line runs no more, not even as a
// zombie), and the program is no reaper of orphans after it.
TEST(Process, RunSelfTellsHowTheTrialEnded) {
    struct row {
        const char* child;
        uint32_t bound_ms;
        bool (*stop)();
        plat::child_end::kind_t kind;
        int code;
        const char* last_line;  // null: "lingering <pid>"
    } rows[] = {
        {"passes", 60000, nullptr, plat::child_end::passed, 0, ""},
        {"damaged words", 60000, nullptr, plat::child_end::failed, 3,
         "undefined symbol: _ZN7Q?\?[0m??W \xC3\xA9t\xC3\xA9 \xE2\x9C\x93 ??? ? end"},
        {"killed", 60000, nullptr, plat::child_end::killed_by_signal, SIGKILL, "going"},
        {"waits", 300, nullptr, plat::child_end::timed_out, 0, ""},
        {"waits", 60000, stop_now, plat::child_end::stopped, 0, ""},
        {"a fork lingers", 60000, nullptr, plat::child_end::passed, 0, nullptr},
        {"a fork lingers, the trial killed", 60000, nullptr, plat::child_end::killed_by_signal, SIGKILL, nullptr},
        {"a daemon lingers", 60000, nullptr, plat::child_end::passed, 0, nullptr},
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
        if (r.last_line && r.kind != plat::child_end::passed) {
            EXPECT_EQ(end.last_line, r.last_line);
        }
        int reaper = -1;
        ::prctl(PR_GET_CHILD_SUBREAPER, &reaper, 0, 0, 0);
        EXPECT_EQ(reaper, 0);
        if (r.last_line)
            continue;
        int lingering = 0;
        ASSERT_EQ(std::sscanf(end.last_line.c_str(), "lingering %d", &lingering), 1) << end.last_line;
        ASSERT_GT(lingering, 1);
        const bool gone = ::kill(lingering, 0) != 0 && errno == ESRCH;
        EXPECT_TRUE(gone) << "process " << lingering << " runs on";
        if (!gone)
            ::kill(lingering, SIGKILL);
    }
}

}  // namespace
