#include "core/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/timing.h"

char log_text[log_capacity];
uint32_t (*log_clock)() = plat::tick_count;

namespace {

std::string g_log_file;   // empty while lines are kept in memory only
size_t g_file_bytes = 0;  // what this run wrote to it
bool g_kept_old = false;  // opening it moved the previous run's file aside

// The lines of one place of the program (and one sender of its) in its
// present window.
struct source_count {
    const void* source = nullptr;  // the return address of the logging call
    uint64_t sender = 0;
    uint32_t window_start = 0;
    uint32_t last_ms = 0;          // its latest line (the least used place gives way)
    int32_t lines = 0;             // written in this window
    int32_t dropped = 0;           // left out in this window
    char last_dropped[160] = {};
};
constexpr int tracked_sources = 128;
source_count g_sources[tracked_sources];

// A formatted line of at most 258 characters and its "\n".
struct log_line {
    char text[260] = {};
    size_t size = 0;  // with the "\n"; 0 when the text could not be formatted
    void vformat(const char* fmt, va_list ap) {
        if (std::vsnprintf(text, 259, fmt, ap) < 0) {
            size = 0;
            return;
        }
        size = std::strlen(text);
        text[size++] = '\n';
        text[size] = '\0';
    }
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, fmt);
        vformat(fmt, ap);
        va_end(ap);
    }
    std::string_view view() const { return {text, size}; }
};

void to_memory(std::string_view line) {
    const size_t have = strnlen(log_text, sizeof log_text);
    if (have + line.size() >= static_cast<size_t>(log_capacity))
        return;
    std::memcpy(log_text + have, line.data(), line.size());
    log_text[have + line.size()] = '\0';
}

// A run's file past its limit becomes the old file; the new one begins with
// the run's first lines (its start-up), then goes on.
bool start_next_file() {
    char old[512];
    log_old_name(g_log_file.c_str(), old, sizeof old);
    plat::rename_file(g_log_file, old);
    g_kept_old = false;
    log_line note;
    note.format("(The log went past %zu bytes; the lines before this one are in %s)", log_file_limit, old);
    std::string head(log_text, strnlen(log_text, sizeof log_text));
    head += note.view();
    if (!plat::write_file_atomic(g_log_file, head)) {
        g_log_file.clear();
        return false;
    }
    g_file_bytes = head.size();
    return true;
}

void to_file(std::string_view line) {
    if (g_log_file.empty())
        return;
    if (g_file_bytes + line.size() > log_file_limit && !start_next_file())
        return;
    if (plat::append_file(g_log_file, line))
        g_file_bytes += line.size();
}

void put(std::string_view line) {
    to_memory(line);
    to_file(line);
    // Started from a terminal, the user reads the log there as it comes.
    plat::write_to_terminal(line);
}

void put_left_out(source_count& s) {
    if (s.dropped > 0) {
        log_line l;
        l.format("(%d more lines like this were left out of the log: %s)", s.dropped, s.last_dropped);
        put(l.view());
    }
    s.dropped = 0;
}

// Whether a line of this source goes to the log now. A window that ended
// with lines left out first says how many.
bool admit(const void* source, uint64_t sender, std::string_view text) {
    const uint32_t now = log_clock ? log_clock() : 0;
    for (source_count& s : g_sources)
        if (s.source && s.dropped > 0 && now - s.window_start >= log_repeat_window_ms) {
            put_left_out(s);
            s.lines = 0;
            s.window_start = now;
        }
    source_count* e = nullptr;
    source_count* spare = nullptr;  // a free place, else the least recently used
    for (source_count& s : g_sources) {
        if (s.source == source && s.sender == sender) {
            e = &s;
            break;
        }
        if (!spare || (spare->source && (!s.source || now - s.last_ms > now - spare->last_ms)))
            spare = &s;
    }
    if (!e) {
        put_left_out(*spare);
        *spare = source_count{};
        spare->source = source;
        spare->sender = sender;
        spare->window_start = now;
        e = spare;
    }
    e->last_ms = now;
    if (now - e->window_start >= log_repeat_window_ms) {
        e->window_start = now;
        e->lines = 0;
    }
    if (e->lines < log_repeat_limit) {
        ++e->lines;
        return true;
    }
    if (e->dropped < INT32_MAX)
        ++e->dropped;
    const size_t n = std::min(text.size(), sizeof e->last_dropped - 1);
    std::memcpy(e->last_dropped, text.data(), n);
    e->last_dropped[n] = '\0';
    return false;
}

void log_from(const void* source, uint64_t sender, const log_line& line) {
    if (line.size == 0)
        return;
    if (admit(source, sender, std::string_view(line.text, line.size - 1)))
        put(line.view());
}

}  // namespace

void log_clear() {
    std::memset(log_text, 0, sizeof log_text);
    for (source_count& s : g_sources)
        s = source_count{};
}

__attribute__((noinline)) void log_printf(const char* fmt, ...) {
    log_line line;
    va_list ap;
    va_start(ap, fmt);
    line.vformat(fmt, ap);
    va_end(ap);
    log_from(__builtin_return_address(0), 0, line);
}

__attribute__((noinline)) void log_printf_for(uint64_t sender, const char* fmt, ...) {
    log_line line;
    va_list ap;
    va_start(ap, fmt);
    line.vformat(fmt, ap);
    va_end(ap);
    log_from(__builtin_return_address(0), sender, line);
}

const char* log_old_name(const char* name, char* out, size_t size) {
    const std::string_view n(name ? name : "");
    const size_t slash = n.find_last_of("/\\");
    const size_t dot = n.rfind('.');
    std::string old;
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        old = std::string(n) + ".old";
    else
        old = std::string(n.substr(0, dot)) + ".old" + std::string(n.substr(dot));
    plat::copy_bounded(out, size, old);
    return out;
}

bool log_open_file(const char* name) {
    g_log_file.clear();
    g_kept_old = false;
    if (plat::file_exists(name)) {
        char old[512];
        g_kept_old = plat::rename_file(name, log_old_name(name, old, sizeof old));
    }
    const std::string_view text(log_text, strnlen(log_text, sizeof log_text));
    if (!plat::write_file_atomic(name, text))
        return false;
    g_log_file = name;
    g_file_bytes = text.size();
    return true;
}

void log_discard_file(const char* name) {
    if (g_log_file.empty() || g_log_file != name)
        return;
    g_log_file.clear();
    plat::delete_file(name);
    if (g_kept_old) {
        char old[512];
        plat::rename_file(log_old_name(name, old, sizeof old), name);
    }
    g_kept_old = false;
}

bool log_write_file(const char* name) {
    for (source_count& s : g_sources)
        put_left_out(s);
    if (!g_log_file.empty() && g_log_file == name) {
        g_log_file.clear();
        return true;
    }
    g_log_file.clear();
    return plat::write_file_atomic(name, std::string_view(log_text, strnlen(log_text, sizeof log_text)));
}

bool log_gate::open(uint32_t now_ms, uint32_t period_ms) {
    if (used && now_ms - last_ms < period_ms)
        return false;
    used = true;
    last_ms = now_ms;
    return true;
}

__attribute__((noinline)) bool check_hresult(plat::result result, const char* file, int line) {
    if (result == 0)
        return true;
    log_line l;
    char msg[244];
    std::snprintf(msg, sizeof msg, "%s %s line %d", plat::result_name(result), file ? file : "", line);
    l.format("%s", msg);
    log_from(__builtin_return_address(0), 0, l);
    return false;
}
