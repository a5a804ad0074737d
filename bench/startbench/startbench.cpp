// The start-up benchmark: launches the program N times (default 10) on the
// starter content, each launch from a clean process, and reports the time
// from launch to the first presented start screen: each launch's total, the
// median of the totals and the median of each start-up stage. The program
// measures itself when QX_START_REPORT holds its launch time (it prints its
// stages after the first start screen frame and quits).
//
// The launches run in a temporary program folder: a copy of the program,
// links to the content beside it and a settings file with the default
// values, so that no first-start dialog is shown and the build's own folder
// keeps no settings. One launch before the timed ones fills the file caches.
//
// With --x the launches take the path a user's launch takes on a desktop
// (scripts/run under an X server): the X server of DISPLAY for the window,
// the start-up panel and the dialogs, instead of drawing offscreen. The
// benchmark stays connected to that server through the launches, as a
// desktop's own clients do: a server left without clients resets itself
// (Xvfb does), and a launch right after would wait for the reset, some
// 100 ms that no launch on a desktop or on a fresh server waits.
//
// Usage: qx_startbench [launches] [program] [--x]
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"

namespace fs = std::filesystem;

namespace {

struct launch_result {
    bool ok = false;
    double total_ms = 0.0;
    std::vector<std::pair<std::string, double>> stages;
    std::string output;
};

int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads the program's report: "  <stage> <ms> ms" lines and the total line.
void parse_report(launch_result& r) {
    size_t pos = 0;
    while (pos < r.output.size()) {
        size_t end = r.output.find('\n', pos);
        if (end == std::string::npos)
            end = r.output.size();
        std::string line = r.output.substr(pos, end - pos);
        pos = end + 1;
        double ms = 0.0;
        if (std::sscanf(line.c_str(), "start screen %lf ms after launch", &ms) == 1) {
            r.total_ms = ms;
            r.ok = true;
            continue;
        }
        if (line.size() < 4 || line.compare(0, 2, "  ") != 0 || line.compare(line.size() - 3, 3, " ms") != 0)
            continue;
        std::string body = line.substr(2, line.size() - 5);
        size_t cut = body.find_last_of(' ');
        if (cut == std::string::npos)
            continue;
        std::string name = body.substr(0, cut);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (std::sscanf(body.c_str() + cut + 1, "%lf", &ms) == 1)
            r.stages.emplace_back(name, ms);
    }
}

// One launch: the program's output until it ends (at most 120 s).
launch_result launch(const std::string& program) {
    launch_result r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    const std::string launch_ns = std::to_string(monotonic_ns());
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("QX_START_REPORT", launch_ns.c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char buf[4096];
    bool timed_out = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int n = poll(&p, 1, 200);
        if (n > 0) {
            ssize_t got = read(fds[0], buf, sizeof buf);
            if (got <= 0)
                break;
            r.output.append(buf, static_cast<size_t>(got));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    parse_report(r);
    if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r.ok = false;
    return r;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The temporary program folder; empty on failure.
std::string make_program_folder(const fs::path& program) {
    char pattern[] = "/tmp/qx_startbench.XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const fs::path root = pattern;
    std::error_code ec;
    fs::copy_file(program, root / "qx", ec);
    if (ec) {
        std::fprintf(stderr, "qx_startbench: cannot copy %s: %s\n", program.c_str(), ec.message().c_str());
        fs::remove_all(root, ec);
        return {};
    }
    for (const auto& e : fs::directory_iterator(program.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name == "qx" || name == settings_file_name || name == "Logfile.txt")
            continue;
        std::error_code link_ec;
        fs::create_symlink(e.path(), root / name, link_ec);
    }
    // The settings file of a run that ended cleanly, with the default values.
    const fs::path here = fs::current_path(ec);
    fs::current_path(root, ec);
    save_settings(settings_file_name);
    fs::current_path(here, ec);
    return root.string();
}

}  // namespace

int main(int argc, char** argv) {
    long launches = 10;
    bool on_x = false;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--x") == 0)
            on_x = true;
        else
            args.push_back(argv[i]);
    }
    if (!args.empty()) {
        char* end = nullptr;
        launches = std::strtol(args[0], &end, 10);
        if (!end || *end != '\0' || launches < 1 || launches > 1000 || args.size() > 2) {
            std::fprintf(stderr, "usage: qx_startbench [launches] [program] [--x]\n");
            return 2;
        }
    }
    if (on_x && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "qx_startbench: --x needs an X server in DISPLAY (xvfb-run -a qx_startbench ... --x)\n");
        return 2;
    }
    std::string program = args.size() > 1 ? args[1] : std::string(QX_RUNTIME_DIR) + "/qx";
    std::error_code ec;
    program = fs::absolute(program, ec).string();
    if (!fs::is_regular_file(program, ec)) {
        std::fprintf(stderr, "qx_startbench: no program %s\n", program.c_str());
        return 2;
    }
    Display* session = nullptr;
    if (on_x) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        session = XOpenDisplay(nullptr);
        if (!session) {
            std::fprintf(stderr, "qx_startbench: cannot connect to the X server of DISPLAY\n");
            return 2;
        }
    } else {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    setenv("ALSOFT_DRIVERS", "null", 0);

    const std::string root = make_program_folder(program);
    if (root.empty())
        return 1;
    const std::string copy = root + "/qx";
    int failed = 0;
    std::vector<double> totals;
    std::vector<std::string> names;
    std::vector<std::vector<double>> per_stage;
    for (long i = 0; i <= launches; ++i) {
        launch_result r = launch(copy);
        if (!r.ok) {
            std::fprintf(stderr, "qx_startbench: launch %ld gave no report\n%s", i, r.output.c_str());
            ++failed;
            continue;
        }
        if (i == 0) {
            std::printf("warm-up launch %.1f ms\n", r.total_ms);
            continue;
        }
        std::printf("launch %2ld: %.1f ms\n", i, r.total_ms);
        totals.push_back(r.total_ms);
        for (const auto& [name, ms] : r.stages) {
            auto it = std::find(names.begin(), names.end(), name);
            if (it == names.end()) {
                names.push_back(name);
                per_stage.emplace_back();
                it = names.end() - 1;
            }
            per_stage[static_cast<size_t>(it - names.begin())].push_back(ms);
        }
    }
    fs::remove_all(root, ec);
    if (session)
        XCloseDisplay(session);
    if (!totals.empty()) {
        std::printf("median of each stage (ms):\n");
        for (size_t k = 0; k < names.size(); ++k)
            std::printf("  %-32s %8.1f\n", names[k].c_str(), median(per_stage[k]));
        std::printf("median launch to first start screen: %.1f ms (%zu launches)\n", median(totals), totals.size());
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}
