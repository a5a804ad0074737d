#include "platform/process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace plat {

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

void end_process_now(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace plat
