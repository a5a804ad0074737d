#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "platform/timing.h"
#include "tests/support/temp_dir.h"

using testing_support::temp_dir;

namespace {
void fill_log_to(size_t n) {
    log_clear();
    std::memset(log_text, 'x', n);
    log_text[n] = '\0';
}

// The limiter's clock, moved by the tests.
uint32_t fake_now = 0;
uint32_t fake_clock() { return fake_now; }

struct fake_clock_scope {
    fake_clock_scope() {
        fake_now = 1000;
        log_clock = fake_clock;
        log_clear();
    }
    ~fake_clock_scope() {
        log_clock = plat::tick_count;
        log_clear();
    }
};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Two places of the program that log: a peer's flood and a rare fault.
void flood_line(int k) { log_printf("netplay: chat line %d", k); }
void fault_line() { log_printf("Failed to load boats\\Gone\\boat.cfg"); }
// One place that logs for its senders.
void sender_line(uint64_t sender, int k) { log_printf_for(sender, "sender %d - line %d", static_cast<int>(sender), k); }
}  // namespace

TEST(Log, LineThatWouldReachTheCapacityIsDroppedWhole) {
    fill_log_to(10230);
    log_printf("%s", "12345678901");  // 11 characters + "\n" = 12: 10242 >= 10240
    EXPECT_EQ(std::strlen(log_text), 10230u);
    log_printf("%s", "abcd");  // 4 + "\n" = 5: fits
    EXPECT_EQ(std::strlen(log_text), 10235u);
    EXPECT_EQ(std::string(log_text + 10230), "abcd\n");
    log_printf("%s", "abcd");  // 10240 would be reached: dropped
    EXPECT_EQ(std::strlen(log_text), 10235u);
    log_printf("%s", "abc");  // 10239 fits exactly
    EXPECT_EQ(std::strlen(log_text), 10239u);
}

TEST(Log, LongLinesKeep258Characters) {
    log_clear();
    std::string big(600, 'y');
    log_printf("%s", big.c_str());
    EXPECT_EQ(std::strlen(log_text), 259u);
    EXPECT_EQ(log_text[258], '\n');
}

TEST(Log, CheckResult) {
    log_clear();
    EXPECT_TRUE(check_hresult(0, "d3d_app", 10));
    EXPECT_STREQ(log_text, "");
    EXPECT_FALSE(check_hresult(1, "d3d_app", 12));
    EXPECT_STREQ(log_text, "S_FALSE d3d_app line 12\n");
    EXPECT_FALSE(check_hresult(plat::err_device_lost, "scene", 99));
    EXPECT_NE(std::strstr(log_text, "DEVICELOST scene line 99\n"), nullptr);
    EXPECT_FALSE(check_hresult(0x12345678, std::string(400, 'f').c_str(), 1));  // long name is cut, no overrun
    EXPECT_LT(std::strlen(log_text), 300u + 60u);
}

TEST(Log, LinesReachTheFileAsTheyAreLogged) {
    temp_dir d;
    d.chdir_into();
    log_clear();
    log_printf("before %d", 1);
    d.write("Logfile.txt", "old run\n");
    ASSERT_TRUE(log_open_file("Logfile.txt"));
    EXPECT_EQ(d.read("Logfile.txt"), "before 1\n");
    EXPECT_EQ(d.read("Logfile.old.txt"), "old run\n");  // the previous run's file is kept
    log_printf("during %s", "run");
    // Without any exit step, the file already holds the line (a crash keeps it).
    EXPECT_EQ(d.read("Logfile.txt"), "before 1\nduring run\n");
    ASSERT_TRUE(log_write_file("Logfile.txt"));
    EXPECT_EQ(d.read("Logfile.txt"), std::string(log_text));
    log_printf("after");  // no longer appended
    EXPECT_EQ(d.read("Logfile.txt"), "before 1\nduring run\n");
    EXPECT_FALSE(d.exists("Logfile.txt.tmp"));
}

// Started from a terminal, the user sees each log line there as it is
// logged; with standard error going elsewhere (a pipe, a file) nothing is
// written to it. In a child process, whose standard error is replaced.
TEST(Log, LinesGoToTheTerminalWhenStandardErrorIsOne) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0)
            _exit(2);
        dup2(slave, STDERR_FILENO);
        log_clear();
        log_printf("to the terminal %d", 1);
        dup2(pipe_fds[1], STDERR_FILENO);
        log_printf("not to a pipe %d", 2);
        _exit(0);
    }
    close(pipe_fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char buffer[256] = {};
    const ssize_t n = read(master, buffer, sizeof buffer - 1);
    EXPECT_GT(n, 0);
    EXPECT_NE(std::string(buffer).find("to the terminal 1"), std::string::npos);
    char piped[64] = {};
    EXPECT_EQ(read(pipe_fds[0], piped, sizeof piped), 0);
    close(pipe_fds[0]);
    close(master);
}

// A flood from one place writes its first lines, then one line that counts
// the rest when its window ends; other places are not held back meanwhile.
TEST(Log, RepeatedLinesFromOnePlaceAreCountedNotWritten) {
    fake_clock_scope clock;
    for (int k = 0; k < 1000; ++k)
        flood_line(k);
    std::string text = log_text;
    EXPECT_EQ(count_of(text, "netplay: chat line"), static_cast<size_t>(log_repeat_limit));
    EXPECT_NE(text.find("netplay: chat line 59\n"), std::string::npos);
    EXPECT_EQ(text.find("netplay: chat line 60\n"), std::string::npos);
    fault_line();
    EXPECT_NE(std::string(log_text).find("Failed to load boats\\Gone\\boat.cfg\n"), std::string::npos);
    // The window ends: the count comes first, then the place writes again.
    fake_now += log_repeat_window_ms;
    flood_line(5000);
    text = log_text;
    const size_t counted = text.find("(940 more lines like this were left out of the log: netplay: chat line 999)\n");
    ASSERT_NE(counted, std::string::npos) << text.substr(text.size() - 300);
    EXPECT_LT(counted, text.find("netplay: chat line 5000\n"));
    // Lines left out at the end of the run are counted at its end.
    for (int k = 0; k < 100; ++k)
        flood_line(k);
    EXPECT_EQ(std::string(log_text).find("(41 more"), std::string::npos);
    temp_dir d;
    d.chdir_into();
    ASSERT_TRUE(log_write_file("Logfile.txt"));
    EXPECT_NE(d.read("Logfile.txt").find("(41 more lines like this were left out of the log: netplay: chat line 99)"),
              std::string::npos);
}

// One place that logs for several senders: a sender that logs a line a
// second keeps its own first lines within the limit, and the lines of the
// others go on; each sender's lines left out are counted apart.
TEST(Log, EachSenderOfAPlaceHasItsOwnLimit) {
    fake_clock_scope clock;
    for (int k = 0; k < 90; ++k, fake_now += 1000) {
        sender_line(1, k);
        if (k % 10 == 0)
            sender_line(2, k);
    }
    for (int k = 0; k < 100; ++k)
        sender_line(3, k);
    const std::string text = log_text;
    EXPECT_EQ(count_of(text, "sender 2 - line"), 9u);
    EXPECT_NE(text.find("sender 2 - line 80\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "sender 3 - line"), static_cast<size_t>(log_repeat_limit));
    // Sender 1's window of a minute ended after its 60 lines: the rest of
    // its lines, a line a second, are in too.
    EXPECT_EQ(count_of(text, "sender 1 - line"), 90u);
    temp_dir d;
    d.chdir_into();
    ASSERT_TRUE(log_write_file("Logfile.txt"));
    EXPECT_NE(d.read("Logfile.txt").find("(40 more lines like this were left out of the log: sender 3 - line 99)"),
              std::string::npos);
}

// A run whose settings dialog was left with "Exit": the file it opened is
// gone and the previous run's file is back in its place.
TEST(Log, ADiscardedFileLeavesThePreviousRunsFile) {
    temp_dir d;
    d.chdir_into();
    log_clear();
    d.write("Logfile.txt", "old run\n");
    ASSERT_TRUE(log_open_file("Logfile.txt"));
    log_printf("the dialog was left");
    log_discard_file("Logfile.txt");
    log_printf("after");  // no longer appended
    EXPECT_EQ(d.read("Logfile.txt"), "old run\n");
    EXPECT_FALSE(d.exists("Logfile.old.txt"));
    // Without a previous file nothing is left.
    std::filesystem::remove(d.file("Logfile.txt"));
    ASSERT_TRUE(log_open_file("Logfile.txt"));
    log_discard_file("Logfile.txt");
    EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

// One line a second from one place for ten minutes and lines of other
// places: the run's file holds them within its limit, and the error after
// the flood is in it.
TEST(Log, TheFirstErrorAfterAFloodReachesTheFile) {
    fake_clock_scope clock;
    temp_dir d;
    d.chdir_into();
    ASSERT_TRUE(log_open_file("Logfile.txt"));
    for (int k = 0; k < 600; ++k, fake_now += 1000)
        flood_line(k);
    // And a far faster flood of 200,000 lines in one second.
    for (int k = 0; k < 200000; ++k)
        flood_line(k);
    fault_line();
    const std::string file = d.read("Logfile.txt");
    EXPECT_NE(file.find("netplay: chat line 599\n"), std::string::npos);
    EXPECT_NE(file.find("Failed to load boats\\Gone\\boat.cfg\n"), std::string::npos);
    EXPECT_LT(file.size(), 64u * 1024u);
    ASSERT_TRUE(log_write_file("Logfile.txt"));
}

// A run that logs without end: past the limit the file starts again with
// the run's first lines, the lines before are in the old file, and the two
// stay within twice the limit.
TEST(Log, ALongRunKeepsLoggingWithinItsLimit) {
    fake_clock_scope clock;
    temp_dir d;
    d.chdir_into();
    log_printf("adapter: the first line of the run");
    ASSERT_TRUE(log_open_file("Logfile.txt"));
    const std::string long_text(200, 'z');
    const int lines = static_cast<int>(22 * log_file_limit / 10 / 230);  // two turns of the file
    for (int k = 0; k < lines; ++k) {
        if (k % log_repeat_limit == 0)
            fake_now += log_repeat_window_ms;
        log_printf("line %d %s", k, long_text.c_str());
    }
    fault_line();
    ASSERT_TRUE(log_write_file("Logfile.txt"));
    namespace fs = std::filesystem;
    const uintmax_t now_size = fs::file_size(d.file("Logfile.txt"));
    const uintmax_t old_size = fs::file_size(d.file("Logfile.old.txt"));
    EXPECT_LE(now_size, log_file_limit);
    EXPECT_LE(old_size, log_file_limit);
    EXPECT_GT(old_size, log_file_limit - 300);
    const std::string file = d.read("Logfile.txt");
    EXPECT_EQ(file.rfind("adapter: the first line of the run\n", 0), 0u);
    EXPECT_NE(file.find("the lines before this one are in Logfile.old.txt"), std::string::npos);
    EXPECT_NE(file.find("line " + std::to_string(lines - 1) + " z"), std::string::npos);
    EXPECT_NE(file.find("Failed to load boats\\Gone\\boat.cfg\n"), std::string::npos);
}

TEST(Log, OldFileNames) {
    char out[64];
    EXPECT_STREQ(log_old_name("Logfile.txt", out, sizeof out), "Logfile.old.txt");
    EXPECT_STREQ(log_old_name("run/Logfile.txt", out, sizeof out), "run/Logfile.old.txt");
    EXPECT_STREQ(log_old_name("Logfile", out, sizeof out), "Logfile.old");
    EXPECT_STREQ(log_old_name("a.b/Logfile", out, sizeof out), "a.b/Logfile.old");
}

// A gate of one line a second lets nothing through twice in one
// millisecond, whatever the millisecond, nor at the tick count's wrap.
TEST(Log, AGateOpensOnceAPeriod) {
    for (uint32_t start : {1000u, 1001u, 0u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        log_gate g;
        EXPECT_TRUE(g.open(start, 1000));
        EXPECT_FALSE(g.open(start, 1000));
        EXPECT_FALSE(g.open(start + 999, 1000));
        EXPECT_TRUE(g.open(start + 1000, 1000));
        EXPECT_FALSE(g.open(start + 1000, 1000));
    }
}
