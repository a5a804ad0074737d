#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace plat {

namespace {

// What the child wrote on its standard error, its last kilobyte.
struct error_tail {
    std::string text;
    void add(const char* data, size_t n) {
        text.append(data, n);
        if (text.size() > 1024)
            text.erase(0, text.size() - 1024);
    }
    std::string last_line() const {
        const size_t end = text.find_last_not_of("\r\n");
        if (end == std::string::npos)
            return {};
        const size_t newline = text.find_last_of('\n', end);
        const size_t start = newline == std::string::npos ? 0 : newline + 1;
        // What a damaged library makes the loader say may hold any byte
        // (a symbol's name read off the damaged file): no control
        // character and nothing that is not UTF-8 reaches the log, while a
        // path's own letters stay as they are.
        const std::string raw = text.substr(start, end + 1 - start);
        std::string line;
        for (size_t i = 0; i < raw.size();) {
            const size_t n = utf8_length(raw, i);
            if (n == 0) {
                line += '?';
                ++i;
                continue;
            }
            line.append(raw, i, n);
            i += n;
        }
        return line;
    }

    // The length of the well-formed UTF-8 character (not a control
    // character) at i, 0 when there is none.
    static size_t utf8_length(const std::string& s, size_t i) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char c = byte(i);
        if (c < 0x80)
            return c >= 32 && c != 127 ? 1 : 0;
        size_t n = 0;
        unsigned lowest = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            lowest = 0x10000;
        } else {
            return 0;
        }
        if (i + n > s.size())
            return 0;
        unsigned code = c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return 0;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        return n;
    }
};

// Reads what is waiting on the pipe; false at its end.
bool drain(int fd, error_tail& tail) {
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            tail.add(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Waits for the child to end, through the interruptions of signals.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The processes this process started, or that came to it as their parents
// ended, and that are not reaped yet: from every one of its threads, which
// each have their own.
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return children;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] < '0' || task->d_name[0] > '9')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%.20s/children", task->d_name);
        FILE* list = std::fopen(path, "re");
        if (!list)
            continue;
        for (long child = 0; std::fscanf(list, "%ld", &child) == 1 && children.size() < 4096;)
            children.push_back(static_cast<pid_t>(child));
        std::fclose(list);
    }
    ::closedir(tasks);
    return children;
}

// The end of a trial, however it ended: its process group killed (the
// trial's own process, not reaped yet, holds the group's number), the trial
// reaped (its wait status), then whatever of its descendants came to this
// process as their parents ended: each killed with its own group (a
// daemon's), and reaped, until no new one comes. A tree that forks without
// end is given up after a fixed number of rounds.
int end_trial(pid_t pid, const std::vector<pid_t>& before) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    const int status = reap(pid);
    for (int round = 0; round < 64; ++round) {
        bool found = false;
        for (const pid_t child : own_children()) {
            if (std::find(before.begin(), before.end(), child) != before.end())
                continue;
            found = true;
            ::kill(-child, SIGKILL);
            ::kill(child, SIGKILL);
            reap(child);
        }
        if (!found)
            break;
    }
    return status;
}

}  // namespace

child_end run_self(const std::vector<std::string>& args, uint32_t bound_ms, bool (*stop)()) {
    child_end end;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        end.last_line = std::strerror(errno);
        return end;
    }
    std::vector<std::string> words;
    words.push_back("qx");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    // The child starts with the signals as a fresh program has them (a
    // hang-up the program was started to ignore, nohup, it ignores too), in
    // a process group of its own (pgroup 0: its own number).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all_default;
    sigemptyset(&none);
    sigemptyset(&all_default);
    sigaddset(&all_default, SIGTERM);
    sigaddset(&all_default, SIGINT);
    struct sigaction hang_up{};
    if (::sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN)
        sigaddset(&all_default, SIGHUP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all_default);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    // The trial's orphans come here from its start; the children of before
    // are not the trial's.
    int was_reaper = 0;
    ::prctl(PR_GET_CHILD_SUBREAPER, &was_reaper, 0, 0, 0);
    const std::vector<pid_t> before = own_children();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, was_reaper, 0, 0, 0);
        ::close(pipe_fds[0]);
        end.last_line = std::strerror(spawned);
        return end;
    }
    ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);

    error_tail tail;
    bool pipe_open = true;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (pipe_open) {
            pollfd p{pipe_fds[0], POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                pipe_open = drain(pipe_fds[0], tail);
        } else {
            ::usleep(20000);
        }
        // Its end is seen without reaping it: until then its number, which
        // is its group's, cannot go to another process.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            if (pipe_open)
                drain(pipe_fds[0], tail);
            const int status = end_trial(pid, before);
            if (WIFEXITED(status)) {
                end.code = WEXITSTATUS(status);
                end.kind = end.code == 0 ? child_end::passed : child_end::failed;
            } else {
                end.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                end.kind = child_end::killed_by_signal;
            }
            break;
        }
        if (stop && stop()) {
            end_trial(pid, before);
            end.kind = child_end::stopped;
            break;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited >= static_cast<long long>(bound_ms)) {
            end_trial(pid, before);
            end.kind = child_end::timed_out;
            break;
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, was_reaper, 0, 0, 0);
    ::close(pipe_fds[0]);
    end.last_line = tail.last_line();
    return end;
}

void begin_trial_run() {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::string describe(const child_end& end) {
    char text[96];
    switch (end.kind) {
    case child_end::passed: std::snprintf(text, sizeof text, "it came through"); break;
    case child_end::failed: std::snprintf(text, sizeof text, "exit status %d", end.code); break;
    case child_end::killed_by_signal:
        std::snprintf(text, sizeof text, "signal %d (%s)", end.code, strsignal(end.code));
        break;
    case child_end::timed_out: std::snprintf(text, sizeof text, "no end in time"); break;
    case child_end::stopped: std::snprintf(text, sizeof text, "stopped"); break;
    case child_end::not_started: std::snprintf(text, sizeof text, "not started"); break;
    }
    std::string out = text;
    if (!end.last_line.empty())
        out += ": " + end.last_line;
    return out;
}

namespace {

std::atomic<void (*)(bool)> g_last_words{nullptr};
pthread_t g_guarding_thread{};
bool g_registered = false;

void on_exit_call() {
    void (*last_words)(bool) = g_last_words.exchange(nullptr);
    if (!last_words)
        return;
    last_words(pthread_equal(pthread_self(), g_guarding_thread) != 0);
    end_process_now(1);
}

}  // namespace

void guard_exit(void (*last_words)(bool on_guarding_thread)) {
    g_guarding_thread = pthread_self();
    g_last_words = last_words;
    // Registered once, when the program's own static objects exist: it runs
    // before their destructors.
    if (!g_registered)
        g_registered = std::atexit(on_exit_call) == 0;
}

void release_exit_guard() { g_last_words = nullptr; }

namespace {

volatile sig_atomic_t g_end_signal = 0;

void note_end_signal(int signal) {
    if (g_end_signal == 0)
        g_end_signal = signal;
}

}  // namespace

void watch_end_signals() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now{};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction taken{};
        taken.sa_handler = note_end_signal;
        sigemptyset(&taken.sa_mask);
        taken.sa_flags = SA_RESTART;
        ::sigaction(signal, &taken, nullptr);
    }
}

int end_signal() { return g_end_signal; }

void end_process_now(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

void wait_for_process_end() {
    for (;;)
        ::pause();
}

}  // namespace plat
