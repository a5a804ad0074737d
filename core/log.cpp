#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/text.h"

char log_text[log_capacity];

namespace {
std::string g_log_file;  // empty while lines are kept in memory only
}

void log_clear() {
    std::memset(log_text, 0, sizeof log_text);
}

void log_printf(const char* fmt, ...) {
    char line[260];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line, 259, fmt, ap);  // keeps at most 258 characters
    va_end(ap);
    if (n < 0)
        return;
    size_t len = std::strlen(line);
    line[len] = '\n';
    line[len + 1] = '\0';
    size_t have = strnlen(log_text, sizeof log_text);
    if (have + len + 1 >= static_cast<size_t>(log_capacity))
        return;
    std::memcpy(log_text + have, line, len + 2);
    if (!g_log_file.empty())
        plat::append_file(g_log_file, std::string_view(line, len + 1));
    // Started from a terminal, the user reads the log there as it comes.
    plat::write_to_terminal(std::string_view(line, len + 1));
}

bool log_open_file(const char* name) {
    g_log_file.clear();
    if (!plat::write_file_atomic(name, std::string_view(log_text, strnlen(log_text, sizeof log_text))))
        return false;
    g_log_file = name;
    return true;
}

bool log_write_file(const char* name) {
    g_log_file.clear();
    return plat::write_file_atomic(name, std::string_view(log_text, strnlen(log_text, sizeof log_text)));
}

bool check_hresult(plat::result result, const char* file, int line) {
    if (result == 0)
        return true;
    char msg[244];
    std::snprintf(msg, sizeof msg, "%s %s line %d", plat::result_name(result), file ? file : "", line);
    log_printf("%s", msg);
    return false;
}
