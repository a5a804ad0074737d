#pragma once
// The built program (QX_RUNTIME_DIR/qx) started as a process of its own, as
// a user starts it: copied into a test's folder with the dialogs' library it
// loads from beside itself, run there with the headless drivers (or on an X
// server of the test's own), and watched from outside: its log, its files,
// the signals it takes, how it ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plugins/dialogs/device_settings_form.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace built_program {

namespace fs = std::filesystem;

// The names of the files in a folder, sorted.
inline std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> r;
    for (auto& e : fs::directory_iterator(dir))
        r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

// Whether the process has its handler for the signal in place (the
// program's, set as it starts: from then on the signal is a request to end).
inline bool catches(pid_t pid, int signal) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}
inline bool catches_term(pid_t pid) { return catches(pid, SIGTERM); }

// The processes the process started that run now (its trial of the
// dialogs' library, say), from every one of its threads.
inline std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> r;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child = 0; in >> child;)
            r.push_back(child);
    }
    return r;
}

// The processes that run the program copied into d now, from whatever
// process they started (a trial of the program, a process a library forked
// in it): those whose program is that file. A zombie runs nothing.
inline std::vector<pid_t> running_copies(const testing_support::temp_dir& d) {
    std::error_code ec;
    const fs::path program = fs::canonical(d.file("qx"), ec);
    std::vector<pid_t> r;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code gone;
        if (fs::read_symlink(entry.path() / "exe", gone) == program && !gone)
            r.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return r;
}

// The program folder d gets the built program and, with_dialogs, the
// dialogs' library beside it.
inline void copy_program(const testing_support::temp_dir& d, bool with_dialogs = true) {
    fs::copy_file(std::string(QX_RUNTIME_DIR) + "/qx", d.file("qx"));
    fs::permissions(d.file("qx"), fs::perms::owner_exec, fs::perm_options::add);
    if (with_dialogs)
        fs::copy_file(std::string(QX_RUNTIME_DIR) + "/" QX_DIALOGS_LIBRARY_FILE, d.file(QX_DIALOGS_LIBRARY_FILE));
}

// The built program copied into d with the dialogs' library it loads from
// beside itself, and started there as a process of its own, with the
// headless drivers and the termination and hang-up signals as a desktop
// starts it with (caught by the program's handler, whatever the test's own
// shell ignores). copy: false when the folder holds the program already (a
// later start). environment: called in the child before the program
// starts, to change what it runs with. output: where its standard output
// and error go, as the files stdout.txt and stderr.txt of that folder
// (null: the test's own).
inline pid_t start(const testing_support::temp_dir& d, bool with_dialogs = true, bool copy = true,
                   const std::function<void()>& environment = {}, const testing_support::temp_dir* output = nullptr) {
    if (copy)
        copy_program(d, with_dialogs);
    const std::string out = output ? output->file("stdout.txt") : "", err = output ? output->file("stderr.txt") : "";
    const pid_t pid = fork();
    if (pid == 0) {
        program_run::headless_env();
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (environment)
            environment();
        if (output && (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)))
            _exit(126);
        const std::string prog = d.file("qx");
        execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits for the process to end, at most bound (then it is killed); its
// wait status, or -1 when it had to be killed.
inline int wait_for_end(pid_t pid, std::chrono::seconds bound = program_run::default_bound) {
    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - started > bound) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// "exit 0", "signal 11", "still running" for a wait status.
inline std::string ending(int status) {
    if (status == -1)
        return "still running at the bound (killed)";
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// An X server of the test's own (Xvfb) on a display number it picks
// itself, ended with the object (or earlier, by end()). options: more of
// the server's options ("-extension", "GLX" turns its OpenGL off).
class x_server {
public:
    explicit x_server(const std::vector<std::string>& options = {}) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::vector<std::string> words = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                              "1024x768x24", "-nolisten", "tcp"};
            words.insert(words.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it listens.
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~x_server() { end(); }
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    // ":N", empty when the server did not start.
    const std::string& display() const { return display_; }
    // Ends the server as a session's end does, and waits for it.
    void end() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Whether an X server program is there to start.
inline bool x_server_available() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/Xvfb").c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace built_program
