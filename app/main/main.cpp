#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/device_dialog.h"
#include "platform/process.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

namespace {
// In sanitizer builds the software GL driver stays loaded to the end (as in
// the test programs): the driver's own allocations then keep their stacks
// and the leak check at exit can tell them from the program's.
void keep_gl_driver_loaded() {
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                               "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
        if (dlopen(driver, RTLD_NOW | RTLD_NODELETE))
            break;
}
}  // namespace

// As in the test programs: the leak check at exit must not follow dynamic
// thread-local storage through __tls_get_addr (its thread stop crashed).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
// Nor walk the threads' thread-local blocks (the GL driver's among them),
// whose walk crashed its thread tracer now and then; the program keeps no
// heap memory reachable only from there.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
#endif

namespace {
// The trial ends through end_process_now, never through exit(): an exit()
// in it is the library's (or one it uses), which did not come through,
// whatever status it gave.
void trial_ended_by_exit() {
    std::fputs("the library ended the process as it was tried\n", stderr);
    plat::end_process_now(dialogs_trial_ended_by_exit);
}
}  // namespace

int main(int argc, char** argv) {
    // The trial of the dialogs' library, in a process of its own: nothing
    // else of the program runs, a library that kills it leaves no core
    // file, one that calls exit() fails it, and it ends without its exit
    // handlers.
    if (argc == 4 && std::strcmp(argv[1], dialogs_trial_switch) == 0) {
        plat::begin_trial_run();
        std::atexit(trial_ended_by_exit);
        plat::end_process_now(try_dialogs_library(argv[2], argv[3]));
    }
#if defined(__SANITIZE_ADDRESS__)
    keep_gl_driver_loaded();
#endif
    app_start start;
    if (char* base = SDL_GetBasePath()) {
        start.root = base;
        SDL_free(base);
    }
    return app_main(start);
}
