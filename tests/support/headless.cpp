// Every test program runs headless unless the caller chose otherwise:
// offscreen video, the software rasteriser, silent sound. Set before main so
// that any library started by a test sees it.
#include <dlfcn.h>
#include <sched.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>

namespace {
constexpr const char* asan_options = "intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1";

// Puts options in front of a sanitizer's environment variable: the runtime
// reads the flags in order and the last setting of a flag counts, so what
// the caller set there still wins.
void add_sanitizer_options(const char* variable, const char* options) {
    std::string value = options;
    if (const char* caller = getenv(variable); caller && *caller)
        value += std::string(":") + caller;
    setenv(variable, value.c_str(), 1);
}

struct headless_environment {
    headless_environment() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        // One rasteriser thread per core the test may run on (taskset, a
        // container's CPU set). The driver here takes that count from the
        // processor affinity itself; drivers that count the machine's
        // processors instead would have every test program's threads
        // fight over the few cores.
        cpu_set_t cores;
        if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
            setenv("LP_NUM_THREADS", std::to_string(CPU_COUNT(&cores)).c_str(), 0);
        // The sanitizer options below hold for this program; the programs
        // a test starts (the built program, the content generator) are
        // given the same through the environment, added to any options
        // the caller set.
        add_sanitizer_options("ASAN_OPTIONS", asan_options);
        add_sanitizer_options("LSAN_OPTIONS",
                              "use_tls=0:suppressions=" QX_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0");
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
// The allocator keeps the memory it frees instead of handing pages back to
// the system every few seconds: those hand-backs (and the page faults that
// follow) cost the frame loop's tests about a quarter of their time, most
// of it in stopping the software rasteriser's threads; no check is lost.
extern "C" const char* __asan_default_options() { return asan_options; }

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
