#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "tests/support/temp_dir.h"

using testing_support::temp_dir;

namespace {
void fill_log_to(size_t n) {
    log_clear();
    std::memset(log_text, 'x', n);
    log_text[n] = '\0';
}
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
    EXPECT_EQ(d.read("Logfile.txt"), "before 1\n");  // the old run's text is replaced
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
