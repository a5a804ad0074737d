// A stand-in for the dialogs' library, for the tests of the program's trial
// of that library and of the marker that guards its dialog. As it is loaded
// it does what the environment's QX_STAND_IN says, as a broken library may:
//   "crashes":           writes what a crash would find (the process's core
//                        size, whether it may dump) to stand-in.txt in the
//                        working folder, then dies of SIGSEGV;
//   "forks":             starts a process that lingers (two minutes at
//                        most), in the loading process's group;
//   "daemon":            starts one that leaves the group and the session
//                        (setsid) and lingers, its parent gone;
//   "exits":             calls exit(0);
//   "exits when loaded": calls exit(0), but not in the program's trial run
//                        (told by the trial's switch among its arguments);
//   else nothing.
// Its form comes through at once with "Start >>", but where it forks.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/dialogs/device_settings_form.h"

namespace {

bool is(const char* kind) {
    const char* asked = std::getenv("QX_STAND_IN");
    return asked && std::strcmp(asked, kind) == 0;
}

// Whether the process is the program's trial run of the library.
bool in_the_trial() {
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f)
        return false;
    std::string words;
    char buffer[512];
    for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && words.size() < 65536;)
        words.append(buffer, n);
    std::fclose(f);
    return words.find(std::string("--try-dialogs-library") + '\0') != std::string::npos;
}

[[noreturn]] void linger() {
    for (int i = 0; i < 120; ++i)
        sleep(1);
    _exit(0);
}

__attribute__((constructor)) void on_load() {
    if (is("crashes")) {
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        if (FILE* f = std::fopen("stand-in.txt", "w")) {
            std::fprintf(f, "core size %llu dumpable %d\n", static_cast<unsigned long long>(core.rlim_cur),
                         prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
            std::fclose(f);
        }
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    }
    if (is("forks") && fork() == 0)
        linger();
    if (is("daemon")) {
        const pid_t first = fork();
        if (first == 0) {
            setsid();
            if (fork() == 0)
                linger();
            _exit(0);
        }
        waitpid(first, nullptr, 0);
    }
    if (is("exits") || (is("exits when loaded") && !in_the_trial()))
        std::exit(0);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int qx_try_device_form(qx_device_form*) {
    return is("forks") || is("daemon") ? 0 : 1;
}

__attribute__((visibility("default"))) int qx_run_device_form(qx_device_form*) { return 1; }

}  // extern "C"
