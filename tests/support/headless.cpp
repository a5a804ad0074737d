// Every test program runs headless unless the caller chose otherwise:
// offscreen video, the software rasteriser, silent sound. Set before main so
// that any library started by a test sees it.
#include <dlfcn.h>
#include <stdlib.h>

#include <initializer_list>

namespace {
struct headless_environment {
    headless_environment() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("LSAN_OPTIONS", "suppressions=" QX_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
        // The software GL driver is unloaded with the last context; kept
        // loaded, its own allocations stay attributable (and suppressed) when
        // the leak check runs at exit.
        for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                   "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
            if (dlopen(driver, RTLD_NOW | RTLD_NODELETE))
                break;
    }
} g_headless;
}  // namespace

// The leak check's thread stop-the-world crashed at exit (after tests that
// passed) while reading the dynamic thread-local storage that the sanitizer
// follows through __tls_get_addr once the program links the TLS stacks of
// the network libraries; without that interception the check runs cleanly.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// Leaks inside system libraries (drivers, fonts, toolkits) that the program
// cannot free; the same list as tests/lsan.supp, for the test programs.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\n"
           "leak:libdbus\nleak:libfontconfig\nleak:libQt6\nleak:libSDL2\nleak:libX11\nleak:libxcb\n"
           "leak:libglib\nleak:libgobject\nleak:libfreetype\n"
           "leak:libpulse\nleak:libcrypto\nleak:libssl\nleak:_dl_map_object_deps\nleak:add_to_global_resize\n";
}

// The leak check at exit does not scan the threads' thread-local blocks:
// walking the dynamically loaded libraries' blocks (the GL drivers') crashes
// its thread tracer now and then ("Tracer caught signal 11"), depending on
// where things lie in memory. The program keeps no heap memory reachable
// only from thread-local storage; what the dynamic loader keeps there is
// suppressed above.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
